// Text functions of the wire format.
#pragma once

#include <cstdint>
#include <memory>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"

class ATKStringUtil {
public:
    ATKStringUtil() = delete;

    // The text after the first "?"; "" when there is none.
    static std::shared_ptr<NSString> urlParams(const std::shared_ptr<NSString>& text);
    // Without leading and trailing white space and line breaks.
    static std::shared_ptr<NSString> trim(const std::shared_ptr<NSString>& text);
    static std::shared_ptr<NSString> intString(int64_t value);
    static std::shared_ptr<NSString> uintString(uint64_t value);
    // "%.*f", then trailing zeros after the "." removed (and the "." when nothing remains).
    static std::shared_ptr<NSString> decimalString(double value, int decimals);
    // A signed amount in millionths as a decimal text: 1500000 -> "1.5", 250000 -> ".25".
    static std::shared_ptr<NSString> currencyMicrosString(int64_t micros);
    // The wire encoding of keys and values: A-Z, a-z, 0-9, "-", ".", "_", "~"
    // and the ASCII apostrophe stay, a space becomes "+", and every other byte
    // of the UTF-8 form becomes "%XX" (upper-case hex). The "%" is escaped as
    // well, so that "100%" and a value holding "%20" arrive as they were.
    static std::shared_ptr<NSString> percentEncode(const std::shared_ptr<NSString>& text);
    // "+" becomes a space, then "%XX" escapes are undone as UTF-8. A text whose
    // escapes are malformed is returned with only the "+" replaced, so nothing
    // of it is lost.
    static std::shared_ptr<NSString> percentDecode(const std::shared_ptr<NSString>& text);
    // The pairs of a query: split at "&", then at the first "="; both halves
    // decoded; a segment without "=" maps to "". Later duplicates win.
    static std::shared_ptr<NSMutableDictionary> decodeParametersFromQuery(const std::shared_ptr<NSString>& query);
    // nil when the text is no URL; the pairs of its query; empty without query.
    static std::shared_ptr<NSMutableDictionary> decodeParametersFromUrl(const std::shared_ptr<NSString>& url);
    // Without one leading "&".
    static std::shared_ptr<NSString> stripLeadingAmpersand(const std::shared_ptr<NSString>& text);
};

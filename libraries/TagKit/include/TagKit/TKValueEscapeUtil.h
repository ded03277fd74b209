// Escaping of values: the escapings a macro reference carries, applied to the
// macro's result, and the percent-encoding of text for URLs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Foundation/NSString.h"

class TKPValue;
class TKPValueAndStatic;

class TKValueEscapeUtil {
public:
    TKValueEscapeUtil() = delete;

    // Applies the codes in order; the given record itself for no codes.
    static std::shared_ptr<TKPValueAndStatic> applyEscapings(const std::vector<int32_t>& escapings,
                                                             const std::shared_ptr<TKPValueAndStatic>& value);
    // Only EscapeUri (12) is implemented; another code, or a value that is not
    // a valid string type, logs an error and returns the record unchanged.
    static std::shared_ptr<TKPValueAndStatic> applyEscaping(int escaping,
                                                            const std::shared_ptr<TKPValueAndStatic>& value);
    // A new record with the URL-encoded string and the same static flag.
    static std::shared_ptr<TKPValueAndStatic> escapeUri(const std::shared_ptr<TKPValueAndStatic>& value);
    // Type present and String, and a string present.
    static bool isValidStringType(const TKPValue* value);

    // The UTF-8 form with every byte written as "%XX" (upper-case hex) except
    // the ASCII letters, digits and "-", ".", "_", "~". A space becomes "%20".
    // nil for nil.
    static std::shared_ptr<NSString> urlEncode(const std::shared_ptr<NSString>& text);
    // "%XX" (either case) becomes its byte; "+" stays. nil when a "%" is not
    // followed by two hex digits or the bytes are not UTF-8.
    static std::shared_ptr<NSString> urlDecode(const std::shared_ptr<NSString>& text);
};

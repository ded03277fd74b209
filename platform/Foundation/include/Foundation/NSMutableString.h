// Text that can change in place. Indexes and ranges count UTF-16 code units.
#pragma once

#include "Foundation/NSString.h"

class NSMutableString : public NSString {
public:
    explicit NSMutableString(std::string utf8 = {}) : NSString(std::move(utf8)) {}

    static std::shared_ptr<NSMutableString> string();
    static std::shared_ptr<NSMutableString> stringWithString(std::string_view utf8);

    void appendString(std::string_view text);
    template <class... Args>
    void appendFormat(std::string_view format, const Args&... args) {
        const NSFormatArg list[] = {NSFormatArg(args)..., NSFormatArg()};
        appendString(NSFormatText(format, list, sizeof...(Args)));
    }
    void setString(std::string_view text);
    // Raises NSRangeException for an index past the end.
    void insertString(std::string_view text, std::size_t index);
    // Raises NSRangeException for a range past the end.
    void deleteCharactersInRange(NSRange range);
    void replaceCharactersInRange(NSRange range, std::string_view text);
    // Replaces every occurrence in range and returns how many there were.
    std::size_t replaceOccurrencesOfString(std::string_view target, std::string_view replacement,
                                           NSStringCompareOptions options, NSRange searchRange);

    std::string className() const override { return "NSMutableString"; }
};

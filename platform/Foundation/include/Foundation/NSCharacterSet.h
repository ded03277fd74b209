// Sets of Unicode characters for trimming, splitting and searching text.
#pragma once

#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSCharacterSet : public NSObject {
public:
    // Space separators (Unicode category Zs) and the tab.
    static std::shared_ptr<NSCharacterSet> whitespaceCharacterSet();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static std::shared_ptr<NSCharacterSet> newlineCharacterSet();
    // Both of the above.
    static std::shared_ptr<NSCharacterSet> whitespaceAndNewlineCharacterSet();
    // Decimal digits of any script (category Nd).
    static std::shared_ptr<NSCharacterSet> decimalDigitCharacterSet();
    // Letters and marks of any script (categories L and M).
    static std::shared_ptr<NSCharacterSet> letterCharacterSet();
    // The characters of the given UTF-8 text.
    static std::shared_ptr<NSCharacterSet> characterSetWithCharactersInString(std::string_view utf8);

    // Every character not in this set.
    std::shared_ptr<NSCharacterSet> invertedSet() const;

    bool characterIsMember(char16_t character) const { return longCharacterIsMember(character); }
    bool longCharacterIsMember(char32_t character) const;

    std::string className() const override { return "NSCharacterSet"; }

    enum class Kind { Whitespace, Newline, WhitespaceAndNewline, DecimalDigit, Letter, Explicit };
    NSCharacterSet(Kind kind, std::u32string members, bool inverted);

private:
    Kind kind_;
    std::u32string members_;  // sorted, for Kind::Explicit
    bool inverted_;
};

// Trimming one end of a text, or both.
#include <gtest/gtest.h>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"
#include "UIExtentions/NSString+TrimWhiteSpace.h"

namespace {

// Checks trimming at the start, at the end and at both ends, first for white space and newlines,
// then for a character set passed in. One table feeds the same text to all three white space
// functions, so each row shows that trimming one end leaves the other alone, and that white space
// inside the text stays.
TEST(TrimWhiteSpace, EachEndAndBoth) {
    struct Case {
        const char* text;
        const char* leading;
        const char* trailing;
        const char* both;
    } cases[] = {
        {"  Gate B12 \n", "Gate B12 \n", "  Gate B12", "Gate B12"},
        {"\t\n \r", "", "", ""},
        {"", "", "", ""},
        {"OSL", "OSL", "OSL", "OSL"},
        {" a b ", "a b ", " a b", "a b"},
        // A no-break space and a line separator are white space too; the
        // astral character is kept whole at either end.
        {"\xC2\xA0\xF0\x9F\x9B\xAB\xE2\x80\xA8", "\xF0\x9F\x9B\xAB\xE2\x80\xA8", "\xC2\xA0\xF0\x9F\x9B\xAB",
         "\xF0\x9F\x9B\xAB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto text = NSStr(c.text);
        EXPECT_EQ(stringByTrimmingLeadingWhitespaceAndNewlineCharacters(*text)->text(), c.leading);
        EXPECT_EQ(stringByTrimmingTrailingWhitespaceAndNewlineCharacters(*text)->text(), c.trailing);
        EXPECT_EQ(stringByTrimmingLeadingAndTrailingWhitespaceAndNewlineCharacters(*text)->text(), c.both);
    }
}

// Digits stand at both ends of the flight code, so a trim that touched the wrong end would show.
TEST(TrimWhiteSpace, AnyCharacterSet) {
    auto digits = NSCharacterSet::decimalDigitCharacterSet();
    EXPECT_EQ(stringByTrimmingLeadingCharactersInSet(*NSStr("0042SK1"), *digits)->text(), "SK1");
    EXPECT_EQ(stringByTrimmingTrailingCharactersInSet(*NSStr("0042SK1"), *digits)->text(), "0042SK");
    // A text made up wholly of the set's characters becomes an empty string, not nil.
    EXPECT_EQ(stringByTrimmingLeadingCharactersInSet(*NSStr("0042"), *digits)->text(), "");
    EXPECT_EQ(stringByTrimmingTrailingCharactersInSet(*NSStr("0042"), *digits)->text(), "");
}

}  // namespace

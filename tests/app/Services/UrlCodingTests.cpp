// Percent escaping for paths and query values, and its reverse.
#include <gtest/gtest.h>

#include "Foundation/NSString.h"
#include "HTTPClient/NSString+UrlCoding.h"

namespace {

// Runs tables of texts through URLEncodedString and URLDecodedString. The first test encodes each
// text, compares the escapes and decodes the result back to the original; the second feeds the
// decoder directly, including input that no encoder produced, such as lower-case hex digits or a
// cut-off escape.
TEST(UrlCoding, EncodingEscapesEverythingButTheUnreservedCharacters) {
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"plain-text_1.0~", "plain-text_1.0~"},
        {"van Dyke", "van%20Dyke"},
        {"a/b?c#d", "a%2Fb%3Fc%23d"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"\xC3\x98stb\xC3\xB8", "%C3%98stb%C3%B8"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Escaping works on the UTF-8 bytes, not on characters: one two-byte letter such as
        // "\xC3\x98" becomes two escapes, "%C3%98".
        auto encoded = URLEncodedString(*NSString::stringWithText(c.text));
        ASSERT_NE(encoded, nullptr);
        EXPECT_EQ(encoded->text(), c.encoded);
        auto decoded = URLDecodedString(*encoded);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->text(), c.text);
    }
}

TEST(UrlCoding, DecodingLeavesPlusAloneAndRefusesBrokenText) {
    struct Case {
        const char* text;
        const char* decoded;  // nullptr: nil
    } cases[] = {
        {"Gate%20changed%3A%20B12", "Gate changed: B12"},
        {"a+b", "a+b"},
        {"%c3%a6", "\xC3\xA6"},
        {"no escapes", "no escapes"},
        {"%zz", nullptr},
        {"50%", nullptr},
        {"%C3", nullptr},  // a broken UTF-8 sequence
        {"%FF%FE", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = URLDecodedString(*NSString::stringWithText(c.text));
        // Broken input gives null as a whole, not the part that could be read: "50%" has no digits
        // after its sign, and "%C3" decodes to a lead byte without its continuation byte.
        if (c.decoded) {
            ASSERT_NE(decoded, nullptr);
            EXPECT_EQ(decoded->text(), c.decoded);
        } else {
            EXPECT_EQ(decoded, nullptr);
        }
    }
}

}  // namespace

// NSString's searches, replacements, trims, substrings and upper-casing take
// shorter roads on the UTF-8 bytes where the text allows; each must give what
// the general road through UTF-16 (and the folded text) gives on the same
// input. The tables mix texts that take the short road with texts that must
// not (combining marks, decomposed or singleton-decomposing letters, Hangul
// jamo, malformed bytes), and say which is which.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSString.h"
#include "NSStringGeneral.h"

namespace string_roads_tests {

const NSRange kNone = NSMakeRange(NSNotFound, 0);

struct SearchCase {
    const char* text;
    const char* target;
    const char* replacement;
    bool plain;  // both text and target take the short road
};

// Searched with no options: canonical equivalence applies.
const SearchCase kSearchCases[] = {
    {"\u00D8STER DAL", "\u00D8", "OE", true},
    {"", "\u00D8", "OE", true},
    {"\u00D8\u00D8\u00D8", "\u00D8\u00D8", "X", true},  // overlapping occurrences: from the front
    {"\u00C5SE \u00C5", "\u00C5", "AA", true},          // at both ends
    {"M\u00DCLLER \u00C9MILE", "\u00C9", "E", true},
    {"TROMS\u00D8 \U0001F600 \u00D8", "\u00D8", "OE", true},  // past the BMP
    {"\u00C6\u00D8\u00C5\u00C6\u00D8", "\u00C6\u00D8", "AEOE", true},
    {"\u00D8STBY", "\u00D8X", "", true},
    {"\u00D8", "\u00D8", "", true},
    {"\u0133sselmeer", "\u0133", "ij", true},         // compatibility letters stay as they are
    {"A\u030ASE", "\u00C5", "AA", false},             // decomposed in the text
    {"\u00C5SE", "A\u030A", "AA", false},             // decomposed in the target
    {"\u212BSE", "\u00C5", "AA", false},              // the angstrom sign decomposes to Å
    {"\u00C5\u0323SE \u00C5", "\u00C5", "X", false},  // a mark after the letter: not that letter
    {"cafe\u0301 caf\u00E9", "\u00E9", "e", false},
    {"caf\u00E9", "e", "x", true},                  // a base letter is not found inside a precomposed one
    {"\u1100\u1161 \uAC00", "\uAC00", "X", false},  // jamo that compose to the syllable
    {"\uAC00", "\u1100", "X", true},                // the syllable's first jamo is not found in it
    {"\u03AC \u03AC", "\u1F71", "a", false},        // a singleton decomposition in the target
    {"\xF0\x9F\u00D8", "\u00D8", "OE", false},      // malformed bytes in the text
};

std::u16string unitsOf(const std::string& text) { return NSStr(text)->utf16(); }

TEST(StringRoads, PlainTextIsTold) {
    for (const auto& c : kSearchCases) {
        const bool plain = NSStringGeneral::isPlainText(std::string_view(c.text)) &&
                           NSStringGeneral::isPlainText(std::string_view(c.target));
        EXPECT_EQ(plain, c.plain) << c.text << " / " << c.target;
        if (NSString::isValidUTF8(c.text, std::char_traits<char>::length(c.text))) {
            EXPECT_EQ(NSStringGeneral::isPlainText(std::u16string_view(unitsOf(c.text))),
                      NSStringGeneral::isPlainText(std::string_view(c.text)))
                << c.text;
        }
    }
    EXPECT_FALSE(NSStringGeneral::isPlainText(std::u16string_view(u"a\xD800")));  // a lone surrogate
}

TEST(StringRoads, ReplacingMatchesTheFoldedSearch) {
    for (const auto& c : kSearchCases) {
        auto text = NSStr(c.text);
        std::size_t expectedCount = 0;
        const std::string expected = NSStringGeneral::replacedByFolding(c.text, c.target, c.replacement, 0,
                                                                        NSMakeRange(0, text->length()), &expectedCount);
        EXPECT_EQ(text->stringByReplacingOccurrencesOfString(c.target, c.replacement)->text(), expected)
            << c.text << " / " << c.target;
        auto mutableText = NSMutableString::stringWithString(c.text);
        EXPECT_EQ(
            mutableText->replaceOccurrencesOfString(c.target, c.replacement, 0, NSMakeRange(0, mutableText->length())),
            expectedCount)
            << c.text << " / " << c.target;
        EXPECT_EQ(mutableText->text(), expected) << c.text << " / " << c.target;
    }
    // The pieces the short road must get right, spelled out.
    EXPECT_EQ(NSStr("\u00D8\u00D8\u00D8")->stringByReplacingOccurrencesOfString("\u00D8\u00D8", "X")->text(),
              "X\u00D8");
    EXPECT_EQ(NSStr("A\u030ASE")->stringByReplacingOccurrencesOfString("\u00C5", "AA")->text(), "AASE");
    EXPECT_EQ(NSStr("\u00C5\u0323")->stringByReplacingOccurrencesOfString("\u00C5", "X")->text(), "\u00C5\u0323");
    // A malformed replacement comes out as the UTF-16 round trip gives it.
    EXPECT_EQ(NSStr("\u00D8b")->stringByReplacingOccurrencesOfString("b", "\xC3")->text(),
              NSStringGeneral::replacedByFolding("\u00D8b", "b", "\xC3", 0, NSMakeRange(0, 2), nullptr));
}

TEST(StringRoads, RangeOfStringMatchesTheFoldedSearch) {
    const NSStringCompareOptions optionSets[] = {0, NSBackwardsSearch, NSAnchoredSearch,
                                                 NSAnchoredSearch | NSBackwardsSearch};
    for (const auto& c : kSearchCases) {
        auto text = NSStr(c.text);
        const std::u16string units = text->utf16();
        const std::u16string target = unitsOf(c.target);
        for (auto options : optionSets) {
            // The whole text, and every range that starts after its first unit.
            for (std::size_t from = 0; from <= (units.empty() ? 0 : 1); ++from) {
                const NSRange range = NSMakeRange(from, units.size() - from);
                const auto folded = NSStringGeneral::foldedMatches(units, range, target, options, false);
                const NSRange expected = folded.empty() ? kNone : folded.front();
                EXPECT_EQ(text->rangeOfString(c.target, options, range), expected)
                    << c.text << " / " << c.target << " options " << options << " from " << from;
            }
        }
    }
}

TEST(StringRoads, CharacterRangesAndTrimsMatchTheUTF16Walk) {
    const auto& spaces = *NSCharacterSet::whitespaceAndNewlineCharacterSet();
    const auto kept = spaces.invertedSet();
    const auto letters = NSCharacterSet::letterCharacterSet();
    const char* const texts[] = {
        "",
        "   ",
        "  \u00F8deg\u00E5rd ",
        "\u00A0\u00F8\u2028",
        "\t\U0001F600 x \U0001F600\n",
        "\u3000wide\u0085",
        "\xF0\x9F a \xF0\x9F",  // malformed ends
        "a \xE2\x82 b",         // malformed inside
        " \xED\xA0\x80 ",       // an encoded surrogate
        "M\u00FCller",
    };
    const NSStringCompareOptions optionSets[] = {0, NSBackwardsSearch, NSAnchoredSearch,
                                                 NSAnchoredSearch | NSBackwardsSearch};
    for (const char* raw : texts) {
        auto text = NSStr(raw);
        EXPECT_EQ(text->stringByTrimmingCharactersInSet(spaces)->text(), NSStringGeneral::trimmed(raw, spaces)) << raw;
        EXPECT_EQ(text->stringByTrimmingCharactersInSet(*letters)->text(), NSStringGeneral::trimmed(raw, *letters))
            << raw;
        for (auto options : optionSets)
            for (const NSCharacterSet* set : std::vector<const NSCharacterSet*>{kept.get(), letters.get(), &spaces})
                EXPECT_EQ(text->rangeOfCharacterFromSet(*set, options),
                          NSStringGeneral::characterRange(raw, *set, options))
                    << raw << " options " << options;
    }
    EXPECT_EQ(NSStr("  \u00F8deg\u00E5rd ")->stringByTrimmingCharactersInSet(spaces)->text(), "\u00F8deg\u00E5rd");
}

TEST(StringRoads, SubstringsMatchTheUTF16Form) {
    const char* const texts[] = {"plain",
                                 "\u00D8ster",
                                 "h\U0001F600llo\u00E5",
                                 "\xF0\xF0\xF0"
                                 "a",
                                 "a\xE2\x82z",
                                 ""};
    for (const char* raw : texts) {
        auto text = NSStr(raw);
        const std::size_t length = text->length();
        for (std::size_t from = 0; from <= length; ++from)
            for (std::size_t count = 0; from + count <= length; ++count)
                EXPECT_EQ(text->substringWithRange(NSMakeRange(from, count))->text(),
                          NSStringGeneral::substring(raw, NSMakeRange(from, count)))
                    << raw << " {" << from << ", " << count << "}";
    }
}

TEST(StringRoads, UpperCasingMatchesTheUTF16Mapping) {
    const char* const texts[] = {
        "",
        "plain ascii 123",
        "  \u00F8deg\u00E5rd ",
        "stra\u00DFe",                    // ß becomes SS
        "\u0149",                         // ŉ becomes two code points
        "\u0390",                         // ΐ becomes three
        "\uFB01le",                       // the fi ligature
        "\u01C6",                         // ǆ
        "\u0587",                         // the Armenian ligature
        "istanbul",                       // the root locale has no dotted capital I
        "\u03BF\u03B4\u03CC\u03C2",       // Greek with a final sigma and a tonos
        "e\u0301 \U0001F600 \U00010428",  // a mark, an emoji, a Deseret letter
        "\xF0\x9F a",                     // malformed bytes
    };
    for (const char* raw : texts)
        EXPECT_EQ(NSStr(raw)->uppercaseString()->text(), NSStringGeneral::upperCased(raw)) << raw;
    EXPECT_EQ(NSStr("stra\u00DFe \u00F8")->uppercaseString()->text(), "STRASSE \u00D8");

    // ASCII goes eight bytes at a time: the bytes around 'a' to 'z' ("`", "{",
    // "@", "[", DEL) in every place of a word, then a two-byte code point.
    const std::string edges = "`az{@AZ[\x7F";
    for (std::size_t shift = 0; shift < edges.size(); ++shift) {
        const std::string raw = edges.substr(shift) + edges.substr(0, shift) + "mixed \u00E6\u00DF tail";
        EXPECT_EQ(NSStr(raw)->uppercaseString()->text(), NSStringGeneral::upperCased(raw)) << raw;
    }
    // Every one- and two-byte code point after a word of ASCII, and a text too
    // long for the short buffer, growing on the way (ß, ΐ).
    std::string all;
    for (char32_t c = 1; c < 0x800; ++c) {
        std::string one = "ascii w ";
        if (c < 0x80) {
            one += static_cast<char>(c);
        } else {
            one += static_cast<char>(0xC0 | (c >> 6));
            one += static_cast<char>(0x80 | (c & 0x3F));
        }
        ASSERT_EQ(NSStr(one)->uppercaseString()->text(), NSStringGeneral::upperCased(one))
            << std::hex << static_cast<unsigned>(c);
        all += one;
    }
    EXPECT_EQ(NSStr(all)->uppercaseString()->text(), NSStringGeneral::upperCased(all));
}

}  // namespace string_roads_tests

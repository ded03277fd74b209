/*
 * Checks the Foundation string class against fixed expectations: comparison, case mapping,
 * trimming, number parsing, splitting, searching, slicing, composed characters and encodings. Most
 * tests walk a local table of inputs and expected results and stream the input into the failure
 * message, so a new case is usually one more row. Results come back as UTF-8 through text(), while
 * indexes, lengths and ranges count UTF-16 units, which is why many rows mix in accents and
 * characters outside the BMP. Absent results are expected as null objects or NSNotFound, and
 * out-of-range arguments as raised exceptions. The tests share no mutable state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "Foundation/CFStringEncoding.h"
#include "Foundation/Foundation.h"
#include "TestSupport/Raises.h"
#include "platform/Foundation/ArrayTexts.h"

namespace {

using R = NSComparisonResult;
constexpr auto Asc = NSComparisonResult::NSOrderedAscending;
constexpr auto Same = NSComparisonResult::NSOrderedSame;
constexpr auto Desc = NSComparisonResult::NSOrderedDescending;

// ---------------------------------------------------------------------------
// Comparison

TEST(StringCompare, OptionsTable) {
    // The expected value is the order of a relative to b. Without options accents compare by
    // canonical equivalence, whereas NSLiteralSearch compares raw units: U+00E9 against "e" plus a
    // mark starts with 0xE9 against 0x65, hence descending. NSNumericSearch weighs a run of digits
    // as one number, so "1.10" follows "1.9" because 10 > 9; without it the character 1 sorts
    // before 9 and the order flips.
    struct Case {
        const char* a;
        const char* b;
        NSStringCompareOptions options;
        R expected;
    } cases[] = {
        {"B", "a", 0, Asc},  // upper case before lower case
        {"a", "B", 0, Desc},
        {"abc", "abd", 0, Asc},
        {"abc", "abc", 0, Same},
        {"ab", "abc", 0, Asc},
        {"", "a", 0, Asc},
        {"\u00E9", "e\u0301", 0, Same},  // canonically equivalent
        {"\u00E9", "e\u0301", NSLiteralSearch, Desc},
        {"\U0001F600", "\uFFFD", NSLiteralSearch, Asc},  // UTF-16 order: a surrogate sorts below U+E000
        {"HELLO", "hello", NSCaseInsensitiveSearch, Same},
        {"Stra\u00DFe", "STRASSE", NSCaseInsensitiveSearch, Same},
        {"apple", "Banana", NSCaseInsensitiveSearch, Asc},
        {"caf\u00E9", "cafe", NSDiacriticInsensitiveSearch, Same},
        {"caf\u00E9", "cafe", 0, Desc},
        {"C\u00C5F\u00C9", "cafe", NSDiacriticInsensitiveSearch | NSCaseInsensitiveSearch, Same},
        {"1.10", "1.9", NSNumericSearch, Desc},
        {"1.10", "1.9", 0, Asc},
        {"7.0", "7.0.1", NSNumericSearch, Asc},
        {"file2", "file10", NSNumericSearch, Asc},
        {"file02", "file2", NSNumericSearch, Same},
        {"v10b", "V9B", NSNumericSearch | NSCaseInsensitiveSearch, Desc},
        {"12345678901234567890", "9", NSNumericSearch, Desc},  // longer than any integer type
    };
    // Each row is checked in one direction, with a as the receiver. A case whose mirror image
    // matters needs a second row, as "B" and "a" have.
    for (const auto& c : cases) {
        EXPECT_EQ(NSStr(c.a)->compare(c.b, c.options), c.expected) << c.a << " vs " << c.b << " options " << c.options;
    }
}

TEST(StringCompare, SortingByCompareOrdersUpperCaseFirst) {
    std::vector<std::string> names = {"bravo", "Alpha", "charlie", "Delta"};
    // std::sort needs a strict ordering, so the predicate is true for ascending alone. Accepting
    // equal strings as well would break that requirement and make the sort undefined.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NSStr(a)->compare(b) == Asc; });
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Delta", "bravo", "charlie"}));
}

TEST(StringCompare, CaseInsensitiveVariants) {
    EXPECT_EQ(NSStr("ABC")->caseInsensitiveCompare("abc"), Same);
    EXPECT_EQ(NSStr("abc")->caseInsensitiveCompare("ABD"), Asc);
    EXPECT_EQ(NSStr("ABC")->localizedCaseInsensitiveCompare("abc"), Same);
    EXPECT_EQ(NSStr("apple")->localizedCaseInsensitiveCompare("Banana"), Asc);
    EXPECT_EQ(NSStr("Zebra")->localizedCaseInsensitiveCompare("apple"), Desc);
}

// ---------------------------------------------------------------------------
// Case and trimming

TEST(StringCase, UnicodeMapping) {
    // Both mappings start from text, not from each other, because they don't undo one another: the
    // sharp s becomes "SS" in upper case, which also makes the string longer.
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"\u00E5se", "\u00C5SE", "\u00E5se"},
        {"M\u00FCller", "M\u00DCLLER", "m\u00FCller"},
        {"\u00C6\u00D8\u00C5", "\u00C6\u00D8\u00C5", "\u00E6\u00F8\u00E5"},
        {"stra\u00DFe", "STRASSE", "stra\u00DFe"},
        {"\u03A9\u03BC\u03AD\u03B3\u03B1", "\u03A9\u039C\u0388\u0393\u0391", "\u03C9\u03BC\u03AD\u03B3\u03B1"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSStr(c.text)->uppercaseString()->text(), c.upper) << c.text;
        EXPECT_EQ(NSStr(c.text)->lowercaseString()->text(), c.lower) << c.text;
    }
}

TEST(StringTrim, WhitespaceAndNewlineSet) {
    // The reference owns nothing, so the set has to stay alive by other means for the whole test.
    const auto& set = *NSCharacterSet::whitespaceAndNewlineCharacterSet();
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {" \t\n a b \r\n", "a b"},          {"\u00A0x\u2028", "x"},  // no-break space and line separator
        {"\u3000\u2003wide\u0085", "wide"}, {" \n\t ", ""},         {"", ""}, {"none", "none"},
    };
    // Trimming works inward from both ends and stops at the first character outside the set, so
    // the space within "a b" survives.
    for (const auto& c : cases)
        EXPECT_EQ(NSStr(c.text)->stringByTrimmingCharactersInSet(set)->text(), c.trimmed) << c.text;
    // Without the newlines only white space goes.
    EXPECT_EQ(NSStr("\n x \n")->stringByTrimmingCharactersInSet(*NSCharacterSet::whitespaceCharacterSet())->text(),
              "\n x \n");
    // Of the five hyphens the two at each end go and the one between the letters stays.
    EXPECT_EQ(NSStr("--a-b--")
                  ->stringByTrimmingCharactersInSet(*NSCharacterSet::characterSetWithCharactersInString("-"))
                  ->text(),
              "a-b");
}

// The last-name pipeline of the booking form: trim, upper-case, spell out the
// Nordic letters, percent-escape.
TEST(StringCase, LastNameForBookingPath) {
    // A letter without a spelled-out form is left to the last step: the upper-case U+00DC is
    // escaped as its two UTF-8 bytes, giving %C3%9C.
    struct Case {
        const char* typed;
        const char* sent;
    } cases[] = {
        {"  \u00F8ster dal ", "OESTER%20DAL"}, {"\u00C5s", "AAS"},           {"M\u00FCller", "M%C3%9CLLER"},
        {"h\u00E6gstad", "HAEGSTAD"},          {"\u00E9mile", "%C3%89MILE"},
    };
    for (const auto& c : cases) {
        auto name = NSStr(c.typed)
                        ->stringByTrimmingCharactersInSet(*NSCharacterSet::whitespaceAndNewlineCharacterSet())
                        ->uppercaseString()
                        ->stringByReplacingOccurrencesOfString("\u00C5", "AA")
                        ->stringByReplacingOccurrencesOfString("\u00C6", "AE")
                        ->stringByReplacingOccurrencesOfString("\u00D8", "OE")
                        ->stringByAddingPercentEscapesUsingEncoding(NSUTF8StringEncoding);
        // The escaping step can yield null, and the next line dereferences the result. A failure
        // here ends the whole test, so later rows are not run.
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), c.sent) << c.typed;
    }
}

// ---------------------------------------------------------------------------
// Numbers

TEST(StringNumbers, IntegerValues) {
    // Parsing skips leading white space, takes at most one sign and stops at the first character
    // that is not a digit, so "3.9" reads 3 and "0x1A" reads 0. Values too large for the type
    // clamp to its nearest limit instead of wrapping: 123456789012 becomes INT_MAX as an int but
    // fits a long long, and 9223372036854775808, one above LLONG_MAX, clamps in both.
    struct Case {
        const char* text;
        int intValue;
        long long longLongValue;
    } cases[] = {
        {"42", 42, 42},
        {"  42abc", 42, 42},
        {"\n\t-17", -17, -17},
        {"+8", 8, 8},
        {"3.9", 3, 3},
        {"007", 7, 7},
        {"123456789012", INT_MAX, 123456789012LL},
        {"-123456789012", INT_MIN, -123456789012LL},
        {"9223372036854775807", INT_MAX, LLONG_MAX},
        {"9223372036854775808", INT_MAX, LLONG_MAX},
        {"-9223372036854775808", INT_MIN, LLONG_MIN},
        {"-99999999999999999999999", INT_MIN, LLONG_MIN},
        // Malformed: no leading integer reads 0.
        {"", 0, 0},
        {"abc", 0, 0},
        {"- 5", 0, 0},
        {"+-5", 0, 0},
        {"x12", 0, 0},
        {"0x1A", 0, 0},
        {"\uFF11\uFF12", 0, 0},  // full-width digits are not decimal digits here
        {".5", 0, 0},
    };
    for (const auto& c : cases) {
        auto s = NSStr(c.text);
        EXPECT_EQ(s->intValue(), c.intValue) << c.text;
        // integerValue shares the column of longLongValue because it must have the same 64-bit
        // range; clamping it like intValue would fail the 123456789012 row.
        EXPECT_EQ(s->integerValue(), c.longLongValue) << c.text;
        EXPECT_EQ(s->longLongValue(), c.longLongValue) << c.text;
    }
}

TEST(StringNumbers, DoubleValues) {
    // The longest valid number at the start counts: "1e" has no digits after the exponent sign and
    // reads 1, and "1,5" stops at the comma. Overflow gives a signed HUGE_VAL and underflow 0. The
    // words "nan" and "inf" must read 0, although the C function strtod accepts both.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"3.5", 3.5},
        {" -2.5e3x", -2500},
        {".5", 0.5},
        {"5.", 5},
        {"1e", 1},
        {"2E+2", 200},
        {"1,5", 1},
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
        {"1e-400", 0},
        // Malformed.
        {"e5", 0},
        {"abc", 0},
        {"", 0},
        {"nan", 0},
        {"inf", 0},
        {"-", 0},
        {".", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStr(c.text)->doubleValue(), c.value) << c.text;
    // The comparison is exact, so the result has to be the same float as the literal 0.1f and not
    // merely close to it.
    EXPECT_EQ(NSStr("0.1")->floatValue(), 0.1f);
}

TEST(StringNumbers, BoolValue) {
    // The rows fit one scan: skip white space, one optional sign and any zeros, then look at a
    // single character. Y, T in either case or a digit from 1 to 9 means true. So "001" and
    // "Yellow" are true, while "0.5" stops at the point and "--1" at the second sign, and both are
    // false.
    struct Case {
        const char* text;
        bool value;
    } cases[] = {
        {"YES", true}, {"yes", true}, {"true", true}, {"T", true},      {"1", true},    {"9", true},
        {"  y", true}, {"\tt", true}, {"001", true},  {"-1", true},     {"+5", true},   {"Yellow", true},
        {"0", false},  {"00", false}, {"+0", false},  {"false", false}, {"NO", false},  {"no", false},
        {"", false},   {"x", false},  {"-", false},   {" ", false},     {"--1", false}, {"0.5", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStr(c.text)->boolValue(), c.value) << '"' << c.text << '"';
}

// ---------------------------------------------------------------------------
// Splitting, prefixes, searching

TEST(StringSplit, BySeparator) {
    // The number of parts is the number of separators found plus one, so neighbouring or outer
    // separators leave empty strings: "a;b;;c" has three and gives four parts. Empty text
    // therefore gives one empty part, not an empty array. An empty separator matches nothing and
    // returns the text whole.
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    } cases[] = {
        {"a;b;;c", ";", {"a", "b", "", "c"}},
        {"", ";", {""}},
        {"abc", "|", {"abc"}},
        {";a;", ";", {"", "a", ""}},
        {"1.2.3", ".", {"1", "2", "3"}},
        {"a--b-c", "--", {"a", "b-c"}},
        {"x|\u00E5|y", "|", {"x", "\u00E5", "y"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(NSStr(c.text)->componentsSeparatedByString(c.separator)), c.parts) << c.text;
}

TEST(StringSplit, ByCharacterSet) {
    const auto& space = *NSCharacterSet::whitespaceCharacterSet();
    EXPECT_EQ(texts(NSStr("a b\tc")->componentsSeparatedByCharactersInSet(space)),
              (std::vector<std::string>{"a", "b", "c"}));
    // Each character of the set separates on its own and runs are not merged, so two spaces leave
    // an empty part between them.
    EXPECT_EQ(texts(NSStr("a  b")->componentsSeparatedByCharactersInSet(space)),
              (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(texts(NSStr("")->componentsSeparatedByCharactersInSet(space)), (std::vector<std::string>{""}));
    // The middle dot takes two bytes in UTF-8. A set matched byte by byte would split twice there
    // and add an empty part between "b" and "c".
    auto punct = NSCharacterSet::characterSetWithCharactersInString(";|\u00B7");
    EXPECT_EQ(texts(NSStr("a;b\u00B7c|d")->componentsSeparatedByCharactersInSet(*punct)),
              (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(StringSearch, PrefixAndSuffix) {
    auto s = NSStr("log_entries.plist");
    EXPECT_TRUE(s->hasPrefix("log_"));
    EXPECT_TRUE(s->hasSuffix(".plist"));
    EXPECT_FALSE(s->hasSuffix(".PLIST"));
    // An empty prefix or suffix does not match, unlike in std::string, so callers can't treat it
    // as trivially true.
    EXPECT_FALSE(s->hasPrefix(""));
    EXPECT_FALSE(s->hasSuffix(""));
    // The suffix is longer than the text, so the lengths must be compared before an offset is
    // computed by subtraction.
    EXPECT_FALSE(NSStr("ab")->hasSuffix("xab"));
    EXPECT_TRUE(NSStr("\u00E9t\u00E9")->hasPrefix("\u00E9"));
}

TEST(StringSearch, RangeOfStringTable) {
    // A failed search is the pair NSNotFound and 0; the length is checked too, so both halves
    // belong to the contract.
    const NSRange none = NSMakeRange(NSNotFound, 0);
    // NSAnchoredSearch accepts a match at the start only, or at the end when combined with
    // NSBackwardsSearch. The length returned is that of the text matched, not of the search
    // string: the one-unit sharp s matches the two units "SS" at index 4 of "STRASSE".
    struct Case {
        const char* text;
        const char* search;
        NSStringCompareOptions options;
        NSRange expected;
    } cases[] = {
        {"hello world", "world", 0, {6, 5}},
        {"hello world", "moon", 0, none},
        {"hello", "", 0, none},
        {"", "a", 0, none},
        {"a-b-c", "-", 0, {1, 1}},
        {"a-b-c", "-", NSBackwardsSearch, {3, 1}},
        {"abc", "bc", NSAnchoredSearch, none},
        {"abc", "ab", NSAnchoredSearch, {0, 2}},
        {"abc", "bc", NSAnchoredSearch | NSBackwardsSearch, {1, 2}},
        {"Hello WORLD", "world", NSCaseInsensitiveSearch, {6, 5}},
        {"B\u00CDGipServer", "bigip", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, {0, 5}},
        {"B\u00CDGipServer", "bigip", NSCaseInsensitiveSearch, none},
        // Ranges count UTF-16 units, past characters outside the BMP.
        {"\U0001F600ab", "ab", 0, {2, 2}},
        {"\U0001F600ab\U0001F600", "\U0001F600", NSBackwardsSearch, {4, 2}},
        // Canonical equivalence: the decomposed é spans two units.
        {"cafe\u0301 au lait", "caf\u00E9", 0, {0, 5}},
        {"cafe\u0301 au lait", "caf\u00E9", NSLiteralSearch, none},
        // A base letter is not found inside a letter with a mark, unless marks are ignored.
        {"caf\u00E9", "e", 0, none},
        {"caf\u00E9", "e", NSDiacriticInsensitiveSearch, {3, 1}},
        {"STRASSE", "\u00DF", NSCaseInsensitiveSearch, {4, 2}},
    };
    for (const auto& c : cases) {
        NSRange r = NSStr(c.text)->rangeOfString(c.search, c.options);
        // Location and length are compared separately so that a failure tells a wrong position
        // from a wrong extent.
        EXPECT_EQ(r.location, c.expected.location) << c.text << " / " << c.search;
        EXPECT_EQ(r.length, c.expected.length) << c.text << " / " << c.search;
    }
}

TEST(StringSearch, SearchRange) {
    auto s = NSStr("abcabc");
    // The search is confined to the range, but the result is still counted from the start of the
    // whole string: "bcabc" is searched and the answer is 3, not 2.
    EXPECT_EQ(s->rangeOfString("abc", 0, NSMakeRange(1, 5)), NSMakeRange(3, 3));
    // This range ends at index 5, one unit before the second "abc" is complete, and a match may
    // not run past the end.
    EXPECT_EQ(s->rangeOfString("abc", 0, NSMakeRange(1, 4)).location, NSNotFound);
    EXPECT_RAISES(NSRangeException, s->rangeOfString("a", 0, NSMakeRange(4, 3)));
    // SIZE_MAX + 2 wraps round to 1, which looks in bounds. The range check must therefore not
    // rely on the plain sum of location and length.
    EXPECT_RAISES(NSRangeException, s->rangeOfString("a", 0, NSMakeRange(SIZE_MAX, 2)));
    EXPECT_TRUE(s->containsString("ca"));
    EXPECT_FALSE(s->containsString("CA"));
}

TEST(StringSearch, RangeOfCharacterFromSet) {
    auto letters = NSCharacterSet::letterCharacterSet();
    EXPECT_EQ(NSStr("1.10b3")->rangeOfCharacterFromSet(*letters), NSMakeRange(4, 1));
    EXPECT_EQ(NSStr("1.10")->rangeOfCharacterFromSet(*letters).location, NSNotFound);
    EXPECT_EQ(NSStr("12\u00E52")->rangeOfCharacterFromSet(*letters), NSMakeRange(2, 1));
    EXPECT_EQ(NSStr("a1b2")->rangeOfCharacterFromSet(*letters, NSBackwardsSearch), NSMakeRange(2, 1));
    // Anchored, the search looks only at the first character, here a digit.
    EXPECT_EQ(NSStr("1a")->rangeOfCharacterFromSet(*letters, NSAnchoredSearch).location, NSNotFound);
    // Inverting twice must give back the same set, including letters outside the BMP. The letter
    // found is a surrogate pair, hence a length of 2.
    EXPECT_EQ(NSStr("x\U0001D400")->rangeOfCharacterFromSet(*letters->invertedSet()->invertedSet(), NSBackwardsSearch),
              NSMakeRange(1, 2));
    EXPECT_EQ(NSStr("ab 1")->rangeOfCharacterFromSet(*NSCharacterSet::decimalDigitCharacterSet()), NSMakeRange(3, 1));
}

// ---------------------------------------------------------------------------
// Substrings and replacing

TEST(StringSubstring, UTF16Indexes) {
    auto s = NSStr("h\U0001F600llo");
    // One unit for "h", two for the emoji and three for "llo". The indexes below depend on this
    // count, so the test stops if it is wrong.
    ASSERT_EQ(s->length(), 6u);
    EXPECT_EQ(s->substringFromIndex(1)->text(), "\U0001F600llo");
    EXPECT_EQ(s->substringToIndex(3)->text(), "h\U0001F600");
    EXPECT_EQ(s->substringWithRange(NSMakeRange(1, 2))->text(), "\U0001F600");
    EXPECT_EQ(s->substringWithRange(NSMakeRange(1, 1))->text(), "\uFFFD");  // half a pair
    // An index equal to the length is valid and gives the empty string; one more raises, as the
    // next test checks.
    EXPECT_EQ(s->substringFromIndex(6)->text(), "");
    EXPECT_EQ(NSStr("plain")->substringWithRange(NSMakeRange(1, 3))->text(), "lai");
}

TEST(StringSubstring, OutOfRangeRaises) {
    auto s = NSStr("h\U0001F600llo");
    EXPECT_RAISES(NSRangeException, s->substringFromIndex(7));
    EXPECT_RAISES(NSRangeException, s->substringToIndex(7));
    EXPECT_RAISES(NSRangeException, s->substringWithRange(NSMakeRange(5, 2)));
    // 2 + SIZE_MAX wraps to 1, so a check on the sum alone would let this range through.
    EXPECT_RAISES(NSRangeException, s->substringWithRange(NSMakeRange(2, SIZE_MAX)));
    // The location equals the length, which would be allowed for an empty range, but one unit is
    // asked for and none is left.
    EXPECT_RAISES(NSRangeException, s->stringByReplacingCharactersInRange(NSMakeRange(6, 1), "x"));
}

// Text made from unchecked bytes counts each malformed sequence as one U+FFFD.
TEST(StringSubstring, MalformedBytesStayInBounds) {
    // The literal is split because a hex escape takes in every hex digit that follows, and "a" is
    // one. Each 0xF0 opens a four-byte sequence that never continues, so the three count as three
    // units and "a" lands at index 3.
    auto s = NSStr(
        "\xF0\xF0\xF0"
        "a");
    ASSERT_EQ(s->length(), 4u);
    // length() and the UTF-16 form must agree on malformed text too, because indexes checked
    // against the one are used on the other.
    EXPECT_EQ(s->utf16().size(), 4u);
    EXPECT_EQ(s->substringWithRange(NSMakeRange(3, 1))->text(), "a");
    EXPECT_EQ(s->rangeOfString("a", NSCaseInsensitiveSearch), NSMakeRange(3, 1));
    EXPECT_EQ(s->substringToIndex(1)->text(), "\uFFFD");
    EXPECT_RAISES(NSRangeException, s->substringWithRange(NSMakeRange(3, 2)));
}

TEST(StringReplace, Occurrences) {
    EXPECT_EQ(NSStr("a.b.c")->stringByReplacingOccurrencesOfString(".", "-")->text(), "a-b-c");
    // Matches are taken from left to right without overlap: the first two letters become "b" and
    // the third has no partner left.
    EXPECT_EQ(NSStr("aaa")->stringByReplacingOccurrencesOfString("aa", "b")->text(), "ba");
    EXPECT_EQ(NSStr("Abc abc")->stringByReplacingOccurrencesOfString("ABC", "x", NSCaseInsensitiveSearch)->text(),
              "x x");
    // An empty search string matches nothing, so the text comes back unchanged.
    EXPECT_EQ(NSStr("abc")->stringByReplacingOccurrencesOfString("", "x")->text(), "abc");
    // Both the single-character and the decomposed accent match, and the mark is replaced together
    // with its base letter.
    EXPECT_EQ(NSStr("caf\u00E9 cafe\u0301")->stringByReplacingOccurrencesOfString("\u00E9", "e")->text(), "cafe cafe");
    // The range covers "bab", so only the second pair is replaced; the text before the range is
    // kept in the result.
    EXPECT_EQ(NSStr("abab")->stringByReplacingOccurrencesOfString("ab", "x", 0, NSMakeRange(1, 3))->text(), "abx");
    // Anchoring holds for the start of the text alone. The second "ab" stays, even though it
    // directly follows the replaced one.
    EXPECT_EQ(NSStr("abab")->stringByReplacingOccurrencesOfString("ab", "x", NSAnchoredSearch)->text(), "xab");
    EXPECT_EQ(NSStr("\U0001F600 ok \U0001F600")->stringByReplacingOccurrencesOfString("\U0001F600", ":)")->text(),
              ":) ok :)");
}

TEST(StringReplace, CharactersInRangeSplicesByUTF16Units) {
    auto s = NSStr("\U0001F600<a>");
    // The emoji fills units 0 and 1, so the three units from index 2 are exactly "<a>". The
    // replacement need not have the length of the range.
    EXPECT_EQ(s->stringByReplacingCharactersInRange(NSMakeRange(2, 3), "[b]")->text(), "\U0001F600[b]");
    EXPECT_EQ(s->stringByAppendingString("!")->text(), "\U0001F600<a>!");
}

// ---------------------------------------------------------------------------
// Composed character sequences

// é (decomposed), a thumb with a skin tone, a flag, x.
const char* const kClusters = "e\u0301\U0001F44D\U0001F3FD\U0001F1F3\U0001F1F4x";

TEST(StringComposed, RangeAtIndex) {
    // In UTF-16 units the accented letter covers 0 to 1, the thumb with its skin tone 2 to 5, the
    // flag 6 to 9 and x 10, which makes 11. The ranges in the composed-character tests follow from
    // this layout.
    auto s = NSStr(kClusters);
    ASSERT_EQ(s->length(), 11u);
    struct Case {
        std::size_t index;
        NSRange range;
    } cases[] = {{0, {0, 2}}, {1, {0, 2}}, {3, {2, 4}}, {5, {2, 4}}, {7, {6, 4}}, {10, {10, 1}}};
    // An index in the middle of a sequence, even between the halves of a surrogate pair, gives the
    // whole sequence: index 3 yields the range from 2 with length 4.
    for (const auto& c : cases) EXPECT_EQ(s->rangeOfComposedCharacterSequenceAtIndex(c.index), c.range) << c.index;
    // The length itself is not a valid index here, in contrast to substringFromIndex, since there
    // is no character to report on.
    EXPECT_RAISES(NSRangeException, s->rangeOfComposedCharacterSequenceAtIndex(11));
}

TEST(StringComposed, EnumerateForwardAndReverse) {
    auto s = NSStr(kClusters);
    std::vector<std::string> forward, reverse;
    std::vector<NSRange> ranges;
    s->enumerateSubstringsInRange(NSMakeRange(0, s->length()), NSStringEnumerationByComposedCharacterSequences,
                                  [&](const NSStringRef& sub, NSRange r, NSRange enclosing, bool&) {
                                      forward.push_back(sub->text());
                                      ranges.push_back(r);
                                      // Composed characters leave nothing between them, so the
                                      // enclosing range equals the range of the substring.
                                      EXPECT_EQ(r, enclosing);
                                  });
    EXPECT_EQ(forward, (std::vector<std::string>{"e\u0301", "\U0001F44D\U0001F3FD", "\U0001F1F3\U0001F1F4", "x"}));
    EXPECT_EQ(ranges, (std::vector<NSRange>{{0, 2}, {2, 4}, {6, 4}, {10, 1}}));

    // From the last to the first, taking the first UTF-16 unit of each.
    std::vector<unichar> firstUnits;
    // Reversing changes the order of the calls only. Each range still counts from the start of the
    // string, so its location leads to the first unit, such as 0xD83C for the flag.
    s->enumerateSubstringsInRange(NSMakeRange(0, s->length()),
                                  NSStringEnumerationByComposedCharacterSequences | NSStringEnumerationReverse,
                                  [&](const NSStringRef& sub, NSRange r, NSRange, bool&) {
                                      reverse.push_back(sub->text());
                                      firstUnits.push_back(s->characterAtIndex(r.location));
                                  });
    EXPECT_EQ(reverse, (std::vector<std::string>{"x", "\U0001F1F3\U0001F1F4", "\U0001F44D\U0001F3FD", "e\u0301"}));
    EXPECT_EQ(firstUnits, (std::vector<unichar>{u'x', 0xD83C, 0xD83D, u'e'}));
}

TEST(StringComposed, EnumerateStopsAndHonoursRange) {
    auto s = NSStr(kClusters);
    int calls = 0;
    // The flag is read after each call: it is false after the first and true after the second, so
    // the remaining two sequences are not visited.
    s->enumerateSubstringsInRange(NSMakeRange(0, s->length()), NSStringEnumerationByComposedCharacterSequences,
                                  [&](const NSStringRef&, NSRange, NSRange, bool& stop) { stop = ++calls == 2; });
    EXPECT_EQ(calls, 2);

    std::vector<NSRange> ranges;
    // Units 2 to 9 hold the thumb and the flag. With NSStringEnumerationSubstringNotRequired the
    // callback receives a null substring and must work from the range alone.
    s->enumerateSubstringsInRange(
        NSMakeRange(2, 8), NSStringEnumerationByComposedCharacterSequences | NSStringEnumerationSubstringNotRequired,
        [&](const NSStringRef& sub, NSRange r, NSRange, bool&) {
            EXPECT_FALSE(sub);
            ranges.push_back(r);
        });
    EXPECT_EQ(ranges, (std::vector<NSRange>{{2, 4}, {6, 4}}));

    EXPECT_RAISES(NSRangeException,
                  s->enumerateSubstringsInRange(NSMakeRange(0, 12), NSStringEnumerationByComposedCharacterSequences,
                                                [](const NSStringRef&, NSRange, NSRange, bool&) {}));
    // The range is valid here, so the exception comes from the unsupported enumeration kind.
    EXPECT_RAISES(NSInvalidArgumentException,
                  s->enumerateSubstringsInRange(NSMakeRange(0, 1), 3 /* by words */,
                                                [](const NSStringRef&, NSRange, NSRange, bool&) {}));
}

// ---------------------------------------------------------------------------
// Encodings

TEST(StringEncoding, DataRoundTrips) {
    auto oslo = NSStr("\u00D8sl\u00F8");
    EXPECT_EQ(oslo->dataUsingEncoding(NSUTF8StringEncoding)->vector(),
              (std::vector<uint8_t>{0xC3, 0x98, 's', 'l', 0xC3, 0xB8}));
    EXPECT_EQ(oslo->dataUsingEncoding(NSISOLatin1StringEncoding)->vector(),
              (std::vector<uint8_t>{0xD8, 's', 'l', 0xF8}));
    // A character the encoding cannot hold makes the whole conversion return null; nothing is
    // dropped or replaced. The euro sign fails likewise for Latin-1, which ends at U+00FF.
    EXPECT_FALSE(oslo->dataUsingEncoding(NSASCIIStringEncoding));
    EXPECT_FALSE(NSStr("\u20AC")->dataUsingEncoding(NSISOLatin1StringEncoding));
    EXPECT_EQ(NSStr("ok")->dataUsingEncoding(NSASCIIStringEncoding)->view(), "ok");

    // The byte count is passed explicitly and covers four Latin-1 characters, which become six
    // bytes of UTF-8 in text().
    EXPECT_EQ(NSString::stringWithData(NSData::dataWithBytes("\xD8sl\xF8", 4), NSISOLatin1StringEncoding)->text(),
              "\u00D8sl\u00F8");
    EXPECT_EQ(NSString::stringWithData(oslo->dataUsingEncoding(NSUTF8StringEncoding), NSUTF8StringEncoding)->text(),
              oslo->text());
}

TEST(StringEncoding, InvalidBytesGiveNil) {
    struct Case {
        std::string bytes;
        NSStringEncoding encoding;
    } cases[] = {
        {"\xff", NSUTF8StringEncoding},         {"\xC3", NSUTF8StringEncoding},  // cut short
        {"\xC0\xAF", NSUTF8StringEncoding},                                      // overlong
        {"\xED\xA0\x80", NSUTF8StringEncoding},                                  // a surrogate
        {"\x80", NSASCIIStringEncoding},        {"abc", 99},                     // unknown encoding
    };
    // Raw bytes and a data object are two ways in and must reject the same input. Here malformed
    // UTF-8 gives null, whereas text built straight from a C string gets U+FFFD instead.
    for (const auto& c : cases) {
        EXPECT_FALSE(NSString::stringWithBytes(c.bytes.data(), c.bytes.size(), c.encoding)) << c.bytes;
        EXPECT_FALSE(NSString::stringWithData(NSData::dataWithString(c.bytes), c.encoding)) << c.bytes;
    }
    EXPECT_FALSE(NSString::stringWithData(nullptr, NSUTF8StringEncoding));
    // No bytes at all are valid and give an empty string, which callers can tell apart from the
    // null of a failed conversion.
    EXPECT_EQ(NSString::stringWithBytes("", 0, NSUTF8StringEncoding)->text(), "");
}

// Character-set names as HTTP headers carry them, both ways.
TEST(StringEncoding, CharacterSetNames) {
    // The name is reached in two steps, through the Core Foundation encoding id. An id without a
    // name gives null, turned into a marker here so that it can be compared as text.
    auto name = [](NSStringEncoding encoding) {
        auto text = CFStringConvertEncodingToIANACharSetName(CFStringConvertNSStringEncodingToEncoding(encoding));
        return text ? text->text() : std::string("<nil>");
    };
    EXPECT_EQ(name(NSUTF8StringEncoding), "utf-8");
    EXPECT_EQ(name(NSASCIIStringEncoding), "us-ascii");
    EXPECT_EQ(name(NSISOLatin1StringEncoding), "iso-8859-1");
    EXPECT_EQ(name(99), "<nil>");

    struct Case {
        const char* charset;
        NSStringEncoding encoding;
    } cases[] = {
        {"utf-8", NSUTF8StringEncoding},
        {"UTF-8", NSUTF8StringEncoding},
        {"utf8", NSUTF8StringEncoding},
        {"US-ASCII", NSASCIIStringEncoding},
        {"ascii", NSASCIIStringEncoding},
        {"ANSI_X3.4-1968", NSASCIIStringEncoding},
        {"ISO-8859-1", NSISOLatin1StringEncoding},
        {"latin1", NSISOLatin1StringEncoding},
        {"ISO_8859-1:1987", NSISOLatin1StringEncoding},
    };
    // The way back also takes two steps. Letter case is ignored and several aliases lead to one
    // encoding, so a name read in need not be the name written out.
    for (const auto& c : cases) {
        EXPECT_EQ(CFStringConvertEncodingToNSStringEncoding(CFStringConvertIANACharSetNameToEncoding(c.charset)),
                  c.encoding)
            << c.charset;
    }
    // Names of encodings text cannot be read in, and names of nothing.
    const char* unknown[] = {"windows-1252", "utf-16", "shift_jis", "bogus", ""};
    for (const char* charset : unknown) {
        EXPECT_EQ(CFStringConvertIANACharSetNameToEncoding(charset), kCFStringEncodingInvalidId) << charset;
    }
    // The explicit length of 7 keeps the zero byte and the "x" in the view. Code that stopped at
    // the zero byte would see "utf-8" and accept the name.
    EXPECT_EQ(CFStringConvertIANACharSetNameToEncoding(std::string_view("utf-8\0x", 7)), kCFStringEncodingInvalidId);
    // Reading with the encoding of an unknown name fails rather than guessing.
    auto encoding = CFStringConvertEncodingToNSStringEncoding(CFStringConvertIANACharSetNameToEncoding("windows-1252"));
    // The invalid id passes through the conversion as an encoding that nothing can be read in, so
    // checking the final string for null is enough to notice an unknown name.
    EXPECT_FALSE(NSString::stringWithData(NSData::dataWithString("caf\xE9"), encoding));
}

}  // namespace

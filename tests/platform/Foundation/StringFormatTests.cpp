/*
 * Checks the platform's printf-style formatter against exact expected text. Each table row wraps
 * one format call in a function, and a single parameterized test body runs it and compares the
 * result; the tables are grouped into integers, hex, floating point, text and malformed formats.
 * Separate tests cover the width limit, the log line and appending to a mutable string.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "Foundation/Foundation.h"

namespace {

// One row of a table. The call is kept in a function so that formatting runs inside the test body
// and not while the tables are being built, where a crash would not be tied to a test.
struct FormatCase {
    const char* name;
    std::function<std::shared_ptr<NSString>()> make;
    const char* expected;
};

// GoogleTest finds this through the argument's type and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class StringFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StringFormat, PrintsAsThePlatform) {
    const auto& c = GetParam();
    auto s = c.make();
    // Stops here on a null result, since the next line dereferences it.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text(), c.expected);
}

// Takes the name and expected text first, then the format and its arguments. The lambda captures
// nothing, so the arguments cannot refer to local variables. The name becomes part of the test
// name, so it must be unique within its table and use only letters, digits and underscores.
#define FMT(name, expected, ...)                                               \
    FormatCase {                                                               \
        name, [] { return NSString::stringWithFormat(__VA_ARGS__); }, expected \
    }

// The conversion decides how many bits are read, whatever the type of the argument. 5000000000
// under %d keeps its low 32 bits, 5000000000 - 4294967296 = 705032704; 300 under %hhd keeps 300 -
// 256 = 44; and -1 under %u becomes 4294967295.
INSTANTIATE_TEST_SUITE_P(Integers, StringFormat,
                         ::testing::Values(FMT("i", "42", "%i", 42), FMT("zeroPadded", "07", "%02i", 7),
                                           FMT("d", "-5", "%d", -5), FMT("u", "4000000000", "%u", 4000000000u),
                                           FMT("uOfNegative", "4294967295", "%u", -1),
                                           FMT("ld", "1234567890123", "%ld", 1234567890123L),
                                           FMT("lldMin", "-9223372036854775808", "%lld", LLONG_MIN),
                                           FMT("lluMax", "18446744073709551615", "%llu", ULLONG_MAX),
                                           FMT("leftAligned", "3   |", "%-4ld|", 3L), FMT("plus", "+3", "%+d", 3),
                                           // %d reads an int, as printf does; %hhd a char.
                                           FMT("dTruncatesToInt", "705032704", "%d", 5000000000LL),
                                           FMT("hhd", "44", "%hhd", 300), FMT("boolAsInt", "1 0", "%d %d", true, false),
                                           FMT("sizeT", "12", "%zu", std::size_t{12})),
                         [](const auto& info) { return std::string(info.param.name); });

// The "0x" prefix counts towards the width: 0x100000 takes 8 characters, so a width of 18 adds 10
// spaces. Zero gets no prefix, even with the # flag. A negative star width means left alignment,
// so -4 pads "ab" on the right to four characters.
INSTANTIATE_TEST_SUITE_P(
    Hex, StringFormat,
    ::testing::Values(FMT("x", "ff", "%x", 255), FMT("macByte", "0A:", "%02X:", 10), FMT("md5Byte", "0b", "%02x", 11),
                      FMT("alternate", "0x1f", "%#llx", 0x1fULL), FMT("alternateZero", "0", "%#llx", 0ULL),
                      FMT("starWidth", "    beef", "%*llx", 8, 0xbeefULL),
                      FMT("zeroStarWidth", "000000000000beef", "%0*llx", 16, 0xbeefULL),
                      FMT("negativeStarWidthLeftAligns", "ab  |", "%*x|", -4, 0xab),
                      // Flags after the width are read as flags.
                      FMT("flagAfterWidth", "          0x100000", "%18#llx", 0x100000ULL),
                      FMT("flagAfterWidthZero", "         0", "%10#llx", 0ULL),
                      FMT("registerCell", "    r1: 0x00000000000000ff ", "%6s: 0x%016llx ", "r1", 0xffULL)),
    [](const auto& info) { return std::string(info.param.name); });

// Arguments are converted between integer and floating types to suit the conversion: 2 under %f
// prints as 2.000000, and -2.9 under %d is cut towards zero to -2. In the positional row the value
// is argument 1, the width 6 comes from argument 2 and the precision 2 from argument 3, so "3.14"
// gets two leading spaces.
INSTANTIATE_TEST_SUITE_P(
    Floating, StringFormat,
    ::testing::Values(FMT("f", "3.141590", "%f", 3.14159), FMT("oneDecimal", "1.0", "%.1f", 1.04),
                      FMT("noDecimals", "1431009910", "%.0f", 1431009909.6),
                      FMT("g17", "0.10000000000000001", "%.17g", 0.1), FMT("double16g", "0.1", "%0.16g", 0.1),
                      FMT("float7g", "0.1", "%0.7g", static_cast<double>(0.1f)),
                      FMT("starPrecision", "1.50", "%.*f", 2, 1.5), FMT("intForF", "2.000000", "%f", 2),
                      // Positional stars name the argument that holds the width or precision.
                      FMT("positionalStars", "  3.14|", "%1$*2$.*3$f|", 3.14159, 6, 2),
                      FMT("floatForD", "-2", "%d", -2.9), FMT("exponent", "1.500000e+10", "%e", 1.5e10)),
    [](const auto& info) { return std::string(info.param.name); });

// An emoji takes two UTF-16 units, so a width of 3 adds one space before it. With a precision of
// 2, "a" plus the emoji would be cut in the middle of the surrogate pair, so only "a" is kept. The
// null rows cover a bare nullptr, an empty shared_ptr and a null C string, which each print
// "(null)", whereas %p prints a null pointer as 0x0.
INSTANTIATE_TEST_SUITE_P(
    Text, StringFormat,
    ::testing::Values(FMT("object", "x=5", "%@=%@", NSStr("x"), NSNum(5)), FMT("doubleNumber", "2.5", "%@", NSNum(2.5)),
                      FMT("nil", "(null)", "%@", nullptr),
                      FMT("nilString", "(null)", "%@", std::shared_ptr<NSString>()),
                      FMT("nilCString", "(null)", "%s", static_cast<const char*>(nullptr)),
                      FMT("cString", "abc", "%s", "abc"), FMT("rightAligned", "   r12", "%6s", "r12"),
                      FMT("stdString", "text", "%@", std::string("text")),
                      FMT("utf16", "wide\u00E9", "%S", u"wide\u00E9"), FMT("wchar", "w\u00E9", "%S", L"w\u00E9"),
                      FMT("utf16Padded", "ab  |", "%-4S|", u"ab"), FMT("char", "A", "%c", 'A'),
                      FMT("unichar", "\u00C5", "%C", u'\u00C5'), FMT("percent", "100%", "%d%%", 100),
                      FMT("positional", "b a", "%2$@ %1$@", NSStr("a"), NSStr("b")),
                      FMT("objectWidth", "ab   |", "%-5@|", NSStr("ab")),
                      // Width and precision count UTF-16 units and never split a character.
                      FMT("widthInUnits", " \U0001F600|", "%3@|", NSStr("\U0001F600")),
                      FMT("precisionKeepsPairs", "a|", "%.2@|", NSStr("a\U0001F600")),
                      FMT("array", "(\n    1\n)", "%@", NSArr({NSNum(1)})), FMT("numberForObject", "7", "%@", 7),
                      FMT("nullPointer", "0x0", "%p", nullptr)),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong format never reads past the arguments or writes anywhere.
INSTANTIATE_TEST_SUITE_P(
    Malformed, StringFormat,
    ::testing::Values(FMT("trailingPercent", "100%", "100%"), FMT("unknownConversion", "%y", "%y", 1),
                      FMT("missingNumber", "0", "%d"), FMT("missingObject", "(null)", "%@"),
                      FMT("textForNumber", "0", "%d", NSStr("12")), FMT("neverWrites", "ab", "a%nb", 1),
                      FMT("invalidUTF8", "\uFFFD", "%s", "\xff"), FMT("positionPastEnd", "(null)", "%3$@", 1),
                      FMT("incompleteSpec", "%-", "%-")),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringFormatLimits, HugeWidthIsCut) {
    auto s = NSString::stringWithFormat("%99999999999999d", 1);
    // The width is capped at 1 << 20, or 1048576 units, which bounds the memory a bad format can
    // claim. The digit still ends the text, so padding is cut and not the value.
    EXPECT_EQ(s->length(), 1u << 20);
    EXPECT_EQ(s->text().back(), '1');
}

TEST(NSLogFormat, WritesTheFormattedLine) {
    ::testing::internal::CaptureStderr();
    NSLogFormat("%@ has %d items", NSStr("cart"), 3);
    std::string line = ::testing::internal::GetCapturedStderr();
    // Only the end is matched, which leaves the text up to the closing bracket open. The newline
    // is added by the log call, as the format has none.
    EXPECT_THAT(line, ::testing::EndsWith("] cart has 3 items\n"));
}

TEST(MutableString, AppendFormatExtendsText) {
    auto s = NSMutableString::stringWithString("n=");
    s->appendFormat("%d, %@", 3, NSStr("\u00E5"));
    EXPECT_EQ(s->text(), "n=3, \u00E5");
    // Six UTF-16 units; the same text is seven bytes in UTF-8, because the last letter takes two.
    EXPECT_EQ(s->length(), 6u);
}

}  // namespace

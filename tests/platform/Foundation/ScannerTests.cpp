/*
 * Pins down how NSScanner reads numbers from text. A small helper turns a whole string into an
 * integer, a double or nothing by trying two scans in turn, and a table runs it over well-formed,
 * overflowing and malformed input. The remaining tests call the scanner directly to fix what a
 * failed scan leaves behind, how its location is counted, and how the skip set and the bounds
 * behave.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <variant>

#include "Foundation/Foundation.h"
#include "TestSupport/Raises.h"

namespace {

// Loose number reading as the tag values need it: a 64-bit integer when the
// integer scan consumes the whole text, else a double when the double scan
// does, else nothing.
using Number = std::variant<long long, double>;
std::optional<Number> numberWithString(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // The length is in UTF-16 units because scanLocation() counts those; text.size() would count
    // UTF-8 bytes and differ for non-ASCII text.
    auto length = NSStr(text)->length();
    NSScanner ints(text);
    long long i = 0;
    // Success alone is not enough: "2.7" scans as 2 but stops at location 1 of 3, so it falls
    // through to the double scan.
    if (ints.scanLongLong(&i) && ints.scanLocation() == length) return Number(i);
    // A new scanner starts at 0 again, since the integer scan may already have moved past leading
    // digits.
    NSScanner doubles(text);
    double d = 0;
    if (doubles.scanDouble(&d) && doubles.scanLocation() == length) return Number(d);
    return std::nullopt;
}

TEST(Scanner, NumberWithStringTable) {
    struct Case {
        const char* text;
        std::optional<Number> expected;
    } cases[] = {
        {"42", Number(42LL)},
        {" 42", Number(42LL)},
        {"\n\t42", Number(42LL)},
        {"-7", Number(-7LL)},
        {"+7", Number(7LL)},
        {"007", Number(7LL)},
        {"99999999999999999999", Number(LLONG_MAX)},
        {"-99999999999999999999", Number(LLONG_MIN)},
        {"2.7", Number(2.7)},
        {"-2.7", Number(-2.7)},
        {"1e3", Number(1000.0)},
        {"1E-2", Number(0.01)},
        {".5", Number(0.5)},
        {"5.", Number(5.0)},
        // Malformed: nothing, or text left over.
        {"", std::nullopt},
        {"42 ", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"- 5", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"\U0001F600", std::nullopt},
    };
    // Comparing the variants also compares which alternative is held, so "5." must give the double
    // 5.0 and not the integer 5.
    for (const auto& c : cases) EXPECT_EQ(numberWithString(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Scanner, FailureLeavesLocationAndResult) {
    NSScanner scanner("  abc");
    long long value = 99;
    double d = 99;
    EXPECT_FALSE(scanner.scanLongLong(&value));
    EXPECT_FALSE(scanner.scanDouble(&d));
    // The skipped spaces are not kept as progress: the location stays 0, not 2, when no number
    // follows.
    EXPECT_EQ(scanner.scanLocation(), 0u);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(d, 99);
    EXPECT_FALSE(scanner.isAtEnd());
}

TEST(Scanner, LocationCountsUTF16UnitsAndSkipsUnicodeSpaces) {
    // In UTF-16 units the ideographic space and the space take 0 and 1 and "12" takes 2 and 3, so
    // the first scan ends at 4. The no-break space and the space take 4 and 5, and "34" ends at 8
    // of 9.
    NSScanner scanner("\u3000 12\u00A0 34 ");
    long long a = 0, b = 0;
    ASSERT_TRUE(scanner.scanLongLong(&a));
    EXPECT_EQ(a, 12);
    EXPECT_EQ(scanner.scanLocation(), 4u);
    ASSERT_TRUE(scanner.scanLongLong(&b));
    EXPECT_EQ(b, 34);
    EXPECT_EQ(scanner.scanLocation(), 8u);
    EXPECT_TRUE(scanner.isAtEnd());  // only white space remains
    EXPECT_FALSE(scanner.scanLongLong(nullptr));
}

TEST(Scanner, SkipSetAndBounds) {
    NSScanner scanner(" 5");
    // With no skip set the leading space stops the scan, so the test has to step over it by hand.
    scanner.setCharactersToBeSkipped(nullptr);
    EXPECT_FALSE(scanner.scanInt(nullptr));
    scanner.setScanLocation(1);
    int v = 0;
    EXPECT_TRUE(scanner.scanInt(&v));
    EXPECT_EQ(v, 5);
    EXPECT_RAISES(NSRangeException, scanner.setScanLocation(3)) << "location past the end accepted";

    NSScanner big("3000000000 -3000000000");
    int i = 0;
    // Values beyond int are clamped, yet all their digits are consumed, so the next scan starts
    // cleanly at the second number.
    ASSERT_TRUE(big.scanInt(&i));
    EXPECT_EQ(i, INT_MAX);
    ASSERT_TRUE(big.scanInt(&i));
    EXPECT_EQ(i, INT_MIN);
    EXPECT_EQ(NSScanner::scannerWithString("x")->string()->text(), "x");
}

}  // namespace

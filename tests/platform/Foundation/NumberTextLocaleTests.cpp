// The texts Foundation makes of numbers (NSNumber's, stringWithFormat's,
// descriptions, property lists, predicates) and reads back are the same under a
// locale with a decimal comma as under the C locale: they go to servers and
// into stored files. Checked in a child program, which sets the locale for its
// whole process.
#include <gtest/gtest.h>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/CommaLocale.h"

namespace {

TEST(NumberTextLocale, NumbersAreWrittenAndReadWithADecimalPointUnderACommaLocale) {
    CommaLocale comma;
    ASSERT_EQ(comma.failure(), "") << "could not make " << CommaLocale::kName << " (package \"locales\")";
    const std::string expected =
        "1.5\n"
        "-2.25e-10\n"
        "0.3333333333333333\n"
        "0.1\n"
        "1e+21\n"
        "1.500000 2.25 0.125 1.234500e+03 1234567 7.75\n"
        "{\n    half = 0.5;\n}\n"
        "<real>0.5</real>\n"
        "3.25\n"
        "date < CAST(0.500000, \"NSDate\")\n";
    auto inC = runChild(testChildPath("FoundationNumberTextsChild"));
    ASSERT_TRUE(inC.exitedWith(0)) << inC.describe();
    EXPECT_EQ(inC.output, expected);
    auto inComma = runChild(testChildPath("FoundationNumberTextsChild"), {{CommaLocale::kName}, {}});
    ASSERT_TRUE(inComma.exitedWith(0)) << inComma.describe();
    EXPECT_EQ(inComma.output, expected);
}

}  // namespace

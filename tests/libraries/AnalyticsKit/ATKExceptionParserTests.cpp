// Short descriptions of exceptions from their call-stack symbols.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsKit/ATKExceptionParser.h"
#include "AnalyticsKit/ATKUtil.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSError.h"

namespace {

// The symbol is what follows the address, up to the " + offset" if there is one. Runs of spaces
// count as one separator, yet "-[Booking refresh]" keeps its inner space. Lines that mention
// NSException give no symbol, nor do lines with nothing after the address.
TEST(ATKExceptionParser, SymbolOfAFrameLine) {
    struct Case {
        const char* line;
        const char* symbol;  // nullptr: none
    };
    for (const Case& c : {
             Case{"3   AnalyticsKitTests  0x000055d1c0a1b2c3 checkIn   +  42", "checkIn"},
             Case{"3 AnalyticsKitTests 0x000055d1c0a1b2c3 checkIn + 42", "checkIn"},
             Case{"12 libFoundation.so 0x7f00 NSException::raise + 17", nullptr},
             Case{"1 app 0x7f00 std::make_shared<NSException,std::string> + 17", nullptr},
             Case{"4 app 0x1 -[Booking refresh] + 5", "-[Booking refresh]"},
             Case{"4 app 0x1 lonelyFunction", "lonelyFunction"},
             Case{"4 app 0x1", nullptr},
             Case{"", nullptr},
             Case{"  \t ", nullptr},
         }) {
        SCOPED_TRACE(c.line);
        auto symbol = ATKExceptionParser::symbolFromStackFrame(NSStr(c.line));
        if (c.symbol) {
            ASSERT_TRUE(symbol);
            EXPECT_EQ(symbol->text(), c.symbol);
        } else {
            // The streamed text is evaluated only when the check fails, which is when symbol is
            // not null.
            EXPECT_EQ(symbol, nullptr) << symbol->text();
        }
    }
}

}  // namespace

// Kept out of line and with external linkage, so that the exported frame has a name.
__attribute__((noinline)) void atkTestRaiseInvalidArgument() {
    NSException::raise("NSInvalidArgumentException", "bad seat");
}

namespace {

// Raises for real instead of building an exception, so that the trace holds the frame of
// atkTestRaiseInvalidArgument. The returned pointer keeps the exception alive after the catch;
// nullptr means nothing was thrown.
__attribute__((noinline)) std::shared_ptr<NSException> thrownException() {
    try {
        atkTestRaiseInvalidArgument();
    } catch (const NSExceptionError& error) {
        return error.exception();
    }
    return nullptr;
}

TEST(ATKExceptionParser, DescriptionStartsWithNameAndTrace) {
    auto exception = thrownException();
    ASSERT_TRUE(exception);
    // A limit of 0 means no cut, which gives the full text to compare the shortened one with.
    auto full = ATKExceptionParser::exceptionDescription(exception, 0)->text();
    EXPECT_THAT(full, ::testing::StartsWith("NSInvalidArgumentException\nTrace:\n"));
    // The newlines on both sides show that the symbol stands alone on its line, without frame
    // number, address or offset.
    EXPECT_THAT(full, ::testing::HasSubstr("\natkTestRaiseInvalidArgument\n"));
    // Frames that make or raise the exception are not the app's.
    EXPECT_THAT(full, ::testing::Not(::testing::HasSubstr("NSException")));
    auto shortened = ATKUtil::descriptionFromException(exception)->text();
    EXPECT_LE(NSStr(shortened)->length(), 150u);
    // The short form is the first 150 characters of the full one. The minimum keeps the index
    // within the text when the trace is shorter than that.
    EXPECT_EQ(shortened, NSStr(full)->substringToIndex(std::min<std::size_t>(150, NSStr(full)->length()))->text());
}

TEST(ATKExceptionParser, LimitCutsTheNameToo) {
    auto exception = NSException::exceptionWithName("NSRangeException", "index 3 beyond bounds");
    // The limit counts from the first letter of the name, so 5 leaves "NSRan".
    EXPECT_EQ(ATKExceptionParser::exceptionDescription(exception, 5)->text(), "NSRan");
    EXPECT_EQ(ATKExceptionParser::exceptionDescription(nullptr, 150), nullptr);
}

TEST(ATKUtil, DescriptionOfAnError) {
    auto error = NSError::errorWithDescription("NSSQLiteErrorDomain", 11, "database disk image is malformed");
    EXPECT_EQ(ATKUtil::descriptionFromError(error)->text(), "NSSQLiteErrorDomain 11: database disk image is malformed");
    EXPECT_EQ(ATKUtil::descriptionFromError(nullptr), nullptr);
}

}  // namespace

/*
 * Checks that the framework's string constants work both at compile time and as ordinary text at
 * run time. The static assertions fail the build if a constant's text or comparison is wrong,
 * while the test sends constants through conversion, comparison, concatenation, dictionary lookup
 * and stream output.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"

namespace {

// Constants are made by the compiler: usable in constant expressions, so nothing runs before main().
constexpr NSStringConstant kKey{"Key"};
static_assert(kKey == std::string_view("Key"));
static_assert(NSRangeException.view() == "NSRangeException");
// The text of a constant may differ from its C++ name, as here, so code that compares or stores it
// must go by the text.
static_assert(NSUndefinedKeyException == std::string_view("NSUnknownKeyException"));
static_assert(!(NSDefaultRunLoopMode == NSRunLoopCommonModes));

// A constant stands wherever its text did: as std::string and std::string_view,
// in comparisons either way round, as a dictionary key and in printed output.
TEST(StringConstant, StandsForItsText) {
    const std::string text = NSCocoaErrorDomain;
    EXPECT_EQ(text, "NSCocoaErrorDomain");
    EXPECT_TRUE(text == NSCocoaErrorDomain);
    EXPECT_TRUE(NSCocoaErrorDomain == text);
    // Equality covers the whole length: sharing the constant's text as a prefix does not make a
    // string equal.
    EXPECT_FALSE(std::string("NSCocoaErrorDomainX") == NSCocoaErrorDomain);
    EXPECT_TRUE(std::string_view("NSCocoaErrorDomain") == NSCocoaErrorDomain);
    EXPECT_NE(NSCocoaErrorDomain, "NSCocoaError");
    EXPECT_STREQ(NSCocoaErrorDomain.c_str(), "NSCocoaErrorDomain");
    EXPECT_EQ(NSRangeException + ": " + text, "NSRangeException: NSCocoaErrorDomain");
    EXPECT_EQ("*** " + NSRangeException, "*** NSRangeException");
    // Neither operand is a std::string, so the standard string operators would not apply here.
    EXPECT_EQ(NSRangeException + NSCocoaErrorDomain, "NSRangeExceptionNSCocoaErrorDomain");

    const std::vector<std::string> modes{NSDefaultRunLoopMode, UITrackingRunLoopMode};
    EXPECT_EQ(modes, (std::vector<std::string>{"kCFRunLoopDefaultMode", "UITrackingRunLoopMode"}));

    auto error = NSError::errorWithDescription(NSPOSIXErrorDomain, 2, "gone");
    EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
    auto description = as<NSString>(error->userInfo()->objectForKey(NSLocalizedDescriptionKey));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->text(), "gone");
    // The plain text finds the same entry as the constant did, so both forms work as one key.
    EXPECT_TRUE(error->userInfo()->objectForKey("NSLocalizedDescription"));

    std::ostringstream out;
    out << NSRangeException << '/' << NSRunLoopCommonModes;
    EXPECT_EQ(out.str(), "NSRangeException/kCFRunLoopCommonModes");
}

}  // namespace

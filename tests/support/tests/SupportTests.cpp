/*
 * Tests the exception assertions, the restoring of environment variables and the temporary home.
 * The first test gives the macros functions that raise, do nothing or throw something foreign, and
 * checks the text of each expected failure. The other two end a helper's life with an inner block
 * and then look at what it left behind.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Foundation/NSException.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"

namespace {

// EXPECT_NONFATAL_FAILURE cannot use a test's local variables in its statement, and calls to these
// free functions need none.
void raiseRange() { NSException::raise(NSRangeException, "index 4 beyond bounds 3"); }
void raiseNothing() {}
void throwForeign() { throw std::runtime_error("not an NSException"); }

TEST(Raises, PassesOnlyForTheNamedExceptionAndReason) {
    EXPECT_RAISES(NSRangeException, raiseRange());
    // A plain string must equal the whole reason, while HasSubstr accepts a part of it.
    EXPECT_RAISES_REASON(NSRangeException, "index 4 beyond bounds 3", raiseRange());
    EXPECT_RAISES_REASON(NSRangeException, ::testing::HasSubstr("beyond"), raiseRange());

    EXPECT_NONFATAL_FAILURE(EXPECT_RAISES(NSRangeException, raiseNothing()), "raised nothing");
    EXPECT_NONFATAL_FAILURE(EXPECT_RAISES(NSInvalidArgumentException, raiseRange()),
                            "raised NSRangeException (index 4 beyond bounds 3)\n  expected NSInvalidArgumentException");
    EXPECT_NONFATAL_FAILURE(EXPECT_RAISES_REASON(NSRangeException, "index 5", raiseRange()),
                            "with reason \"index 4 beyond bounds 3\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_RAISES(NSRangeException, throwForeign()), "no NSException: not an NSException");
}

TEST(ScopedEnvironment, PutsBackWhatItChanged) {
    ::setenv("WAYMINDER_SUPPORT_SET", "before", 1);
    ::unsetenv("WAYMINDER_SUPPORT_UNSET");
    {
        // A null value removes the variable, so getenv finds nothing inside the block although it
        // was "before" outside.
        ScopedEnvironment environment("WAYMINDER_SUPPORT_SET", nullptr);
        environment.set("WAYMINDER_SUPPORT_UNSET", "during");
        environment.set("WAYMINDER_SUPPORT_UNSET", "again");  // the first old value is the one put back
        EXPECT_EQ(std::getenv("WAYMINDER_SUPPORT_SET"), nullptr);
        EXPECT_STREQ(std::getenv("WAYMINDER_SUPPORT_UNSET"), "again");
    }
    EXPECT_STREQ(std::getenv("WAYMINDER_SUPPORT_SET"), "before");
    EXPECT_EQ(std::getenv("WAYMINDER_SUPPORT_UNSET"), nullptr);
    ::unsetenv("WAYMINDER_SUPPORT_SET");
}

TEST(TemporaryHome, IsTheAppsHomeWhileItLives) {
    // Gives the variable a known earlier value, so that the last check tells putting it back from
    // merely unsetting it.
    ScopedEnvironment outer("WAYMINDER_HOME", "/nonexistent/home");
    std::string root;
    {
        TemporaryHome temporary;
        root = temporary.root();
        EXPECT_TRUE(std::filesystem::is_directory(root));
        EXPECT_EQ(temporary.home(), root + "/home");
        EXPECT_EQ(std::getenv("WAYMINDER_HOME"), temporary.home());
        // Puts nested folders under the root, so its disappearance shows that the contents are
        // removed too.
        std::filesystem::create_directories(temporary.home() + "/Library");
    }
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_STREQ(std::getenv("WAYMINDER_HOME"), "/nonexistent/home");
}

}  // namespace

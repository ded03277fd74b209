/*
 * Runs a font-printing child program twice, once with the suite's normal environment and once with
 * a fontconfig setup that turns each family into DejaVu Serif, and requires both outputs to match.
 * A separate process per run means font setup starts afresh under the environment given to it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

// Waits up to 30 seconds for the child; callers check the exit status before they compare output.
ChildResult runFontChild(const ChildProcess::Options& options) {
    ChildProcess child(testChildPath("CoreTextFontChild"), options);
    return child.wait(std::chrono::seconds(30));
}

}  // namespace

TEST(PinnedFonts, TheEnvironmentsFontConfigurationChangesNothing) {
    ChildProcess::Options plain;
    // The suite's leak suppressions, without their statistics, which would differ.
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
        plain.environment.emplace_back("LSAN_OPTIONS", std::string(lsan) + ":print_suppressions=0");
    }
    ChildResult pinned = runFontChild(plain);
    ASSERT_TRUE(pinned.exitedWith(0)) << pinned.describe();
    EXPECT_THAT(pinned.output, ::testing::HasSubstr("HelveticaNeue: Nimbus Sans "));

    // A configuration that offers only a serif font and maps every family to it.
    TemporaryFolder folder;
    std::ofstream(folder.path() + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
           "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
           "  <match target=\"pattern\"><edit name=\"family\" mode=\"assign\" binding=\"strong\">"
           "<string>DejaVu Serif</string></edit></match>\n</fontconfig>\n";
    // Starting from a copy of plain keeps the leak options equal in both runs, so the two
    // fontconfig variables are the only difference between them.
    ChildProcess::Options hostile = plain;
    hostile.environment.emplace_back("FONTCONFIG_FILE", folder.path() + "/fonts.conf");
    hostile.environment.emplace_back("FONTCONFIG_PATH", folder.path());
    ChildResult other = runFontChild(hostile);
    ASSERT_TRUE(other.exitedWith(0)) << other.describe();
    EXPECT_EQ(other.output, pinned.output);
}

// run-app without any display: truly headless when xvfb-run is not on PATH either (the web engine
// cannot start, so no user agent is registered, and run-app says so), the first screen still drawn
// as in process; and a run whose demo servers cannot start ends with their reason before the app is
// started.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "RunAppSupport.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"

namespace run_app_headless_tests {

namespace fs = std::filesystem;

// No display and no xvfb-run: the environment's changes for runApp, with a folder of links to every
// program on PATH but xvfb-run made inside `out`.
std::vector<std::pair<std::string, std::optional<std::string>>> withoutAnyDisplay(const std::string& out) {
    const std::string programs = out + "/programs";
    fs::create_directories(programs);
    linkProgramsExcept(programs, {"xvfb-run"});
    return {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"PATH", programs}};
}

TEST(RunApp, WithoutDisplayOrXvfbRunsTrulyHeadlessOnAnEmptiedHome) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    // Something left in the fresh home by an earlier run.
    fs::create_directories(out + "/fresh-home/Documents");
    std::ofstream(out + "/fresh-home/Documents/left-over") << "x";

    const ChildResult result = runApp({"--headless", "--fresh", "--out", out}, withoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_NE(result.output.find("No display found"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Web pages do not work"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(out + "/first-screen.png"), std::string::npos) << result.output;

    // Drawn without any display as on one.
    EXPECT_TRUE(pictureMatchesTourGolden(out + "/first-screen.png", "first-screen"));
    EXPECT_FALSE(fs::exists(out + "/fresh-home/Documents/left-over"));
    const auto keys = defaultsKeys(out + "/fresh-home");
    ASSERT_TRUE(keys) << "the launch writes its defaults";
    EXPECT_NE(std::find(keys->begin(), keys->end(), "version"), keys->end());
    EXPECT_EQ(std::find(keys->begin(), keys->end(), "UserAgent"), keys->end());
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers"));
}

// The options that choose the phone and the home reach the app.
TEST(RunApp, TheSmallScreenOnAChosenHome) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const std::string home = out + "/chosen-home";

    const ChildResult result =
        runApp({"--headless", "--out", out, "--home", home, "--screen", "3.5"}, withoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    // The 3.5-inch screen at scale 2.
    EXPECT_EQ(pngSize(out + "/first-screen.png"), std::make_pair(640u, 960u));
    const auto keys = defaultsKeys(home);
    ASSERT_TRUE(keys) << "the launch writes its defaults into the chosen home";
    EXPECT_NE(std::find(keys->begin(), keys->end(), "version"), keys->end());
    EXPECT_FALSE(fs::exists(out + "/fresh-home"));
}

TEST(RunApp, ServersThatCannotStartEndTheRunWithTheirReason) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    // A file where the request logs' folder would be made.
    std::ofstream(out + "/servers") << "not a folder";

    const ChildResult result = runApp({"--headless", "--out", out}, {{"DISPLAY", std::nullopt}});
    EXPECT_FALSE(result.exitedWith(0)) << result.describe();
    ASSERT_TRUE(result.exitStatus) << result.describe();
    EXPECT_NE(result.output.find("wayminder-demo-servers: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("the demo servers did not start"), std::string::npos) << result.output;
    // The app was never started.
    EXPECT_FALSE(fs::exists(out + "/app.log"));
    EXPECT_FALSE(fs::exists(out + "/first-screen.png"));
}

// --now holds the app's clock: the status bar of the first screen shows the instant given, in the
// time zone and locale of the environment, whatever the machine's date.
TEST(RunApp, NowHoldsTheTimeTheStatusBarShows) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    auto environment = withoutAnyDisplay(out);
    environment.insert(environment.end(), {{"TZ", "UTC"}, {"LC_ALL", "en_US.UTF-8"}});

    const ChildResult result =
        runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z"}, environment);
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    const auto picture = wayminder::testing::readPNGImage(out + "/first-screen.png");
    ASSERT_NE(picture, nullptr);
    // The time in the middle of the bar (the activity glyph on its left turns while the app loads).
    EXPECT_TRUE(wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(picture, CGRectMake(200, 0, 240, 40)),
                                                  std::string(RUN_APP_GOLDENS) + "/status-bar-time-0941.png"))
        << "9:41 AM in white on the bar's black band";
}

// An instant out of form is refused before the servers start; one the calendar does not have, by
// the app, whose status run-app gives back.
TEST(RunApp, RefusesAnInstantItCannotHold) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult badForm =
        runApp({"--headless", "--out", out, "--now", "2026-12-15 09:41"}, withoutAnyDisplay(out));
    EXPECT_TRUE(badForm.exitedWith(2)) << badForm.describe();
    EXPECT_NE(badForm.output.find("--now takes an instant in UTC"), std::string::npos) << badForm.output;
    EXPECT_FALSE(fs::exists(out + "/app.log")) << "nothing was started";

    const ChildResult noSuchDay =
        runApp({"--headless", "--out", out, "--now", "2026-02-30T09:41:00Z"}, withoutAnyDisplay(out));
    EXPECT_TRUE(noSuchDay.exitedWith(2)) << noSuchDay.describe();
    EXPECT_NE(noSuchDay.output.find("UIApplicationMain: --now takes an instant in UTC such as "
                                    "2026-12-15T09:41:00Z, not \"2026-02-30T09:41:00Z\""),
              std::string::npos)
        << noSuchDay.output;
    EXPECT_FALSE(fs::exists(out + "/first-screen.png"));
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers")) << "the servers were stopped";
}

}  // namespace run_app_headless_tests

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

#include "RunAppSupport.h"
#include "TestSupport/Environment.h"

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

}  // namespace run_app_headless_tests

// run-app with --headless under a display (the Xvfb of the display tests): the app uses the display
// without a window, so the web engine runs; the first screen is written and looks as in process,
// the servers see the start-up's requests, and they are gone when run-app returns. A second run
// follows the tour script and writes its three pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "RunAppSupport.h"
#include "TestSupport/Environment.h"

namespace run_app_display_tests {

bool contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(RunApp, HeadlessOnTheDisplayWritesTheFirstScreenAndStopsTheServers) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the display tests' Xvfb";
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());

    const ChildResult result = runApp({"--headless", "--fresh", "--out", folder.path()});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_NE(result.output.find("the app uses the display"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(out + "/first-screen.png"), std::string::npos) << result.output;

    // The 4-inch screen at scale 2, as the in-process tour shows it.
    EXPECT_EQ(pngSize(out + "/first-screen.png"), std::make_pair(640u, 1136u));
    EXPECT_TRUE(pictureMatchesTourGolden(out + "/first-screen.png", "first-screen"));
    // The banner, in the log as on the terminal.
    const std::string log = fileText(out + "/app.log");
    EXPECT_NE(log.find("hash: "), std::string::npos) << log;
    EXPECT_NE(result.output.find("hash: "), std::string::npos);

    const std::string api = fileText(out + "/servers/apps-api.jsonl");
    EXPECT_NE(api.find("V1/Config/GetConfiguration"), std::string::npos) << api;
    EXPECT_NE(api.find("V1/Notification/RegisterDevice"), std::string::npos) << api;
    // The version checker asks by the app's store identifier.
    const std::string lookup = fileText(out + "/servers/store-lookup.jsonl");
    EXPECT_NE(lookup.find("lookup?id=" RUN_APP_STORE_ID), std::string::npos) << lookup;

    // The launch's defaults reach the fresh home. The web views' user agent is not among them: it is
    // registered, for the process only (the start-up tests check it in process).
    const auto keys = defaultsKeys(out + "/fresh-home");
    ASSERT_TRUE(keys);
    EXPECT_TRUE(contains(*keys, "version"));
    EXPECT_TRUE(contains(*keys, "deviceToken"));

    // The servers' process (the only one naming this run's log folder) has ended.
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers"));

    // The tour script on a fresh home again: its shots land in the output folder.
    const ChildResult tour = runApp({"--fresh", "--out", folder.path(), "--script", RUN_APP_TOUR_SCRIPT});
    ASSERT_TRUE(tour.exitedWith(0)) << tour.describe();
    for (const char* picture : {"welcome", "menu", "contact"}) {
        SCOPED_TRACE(picture);
        EXPECT_TRUE(pictureMatchesTourGolden(out + "/" + picture + ".png", picture));
    }
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers"));
}

}  // namespace run_app_display_tests

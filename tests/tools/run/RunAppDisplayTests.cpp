// run-app with --headless under a display (the Xvfb of the display tests): the app uses the display
// without a window, so the web engine runs; the first screen is written and looks as in process,
// the servers see the start-up's requests, and they are gone when run-app returns. A second run
// follows the tour script and writes its three pictures. The web script shows a portal page in the
// web view screen and then the error dialog of a page that fails. The flight status script searches
// for an airport and pages its board, asking the servers for the UTC days of the run. The offline
// script opens a booking's trip page online, then again with the network switched off. The change-of-flight
// script changes a booking's flight from its folder to the refreshed folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "RunAppSupport.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"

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

TEST(RunApp, TheWebScriptShowsAPortalPageUnderTheBarAndThenTheErrorDialog) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the display tests' Xvfb";
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult web = runApp({"--fresh", "--out", folder.path(), "--script", RUN_APP_WEB_SCRIPT});
    ASSERT_TRUE(web.exitedWith(0)) << web.describe();

    // The page: the web screen's bar as in process (logo and close button), the page by its colour
    // blocks (the portal's striped bar, the help pages' title block, white below), as a guest.
    const auto page = wayminder::testing::readPNGImage(out + "/web-page.png");
    ASSERT_TRUE(page);
    EXPECT_TRUE(wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(page, CGRectMake(0, 40, 640, 88)),
                                                  std::string(RUN_APP_WEB_GOLDENS) + "/web-screen-bar.png"));
    struct Probe {
        const char* what;
        std::size_t x, y;  // in points
        uint32_t lowest, highest;
    } probes[] = {
        {"the page's bar", 160, 64 + 24, 0xff0b3d91, 0xff0e4aa8},
        {"the help title block", 310, 64 + 60, 0xff00a3e0, 0xff00a3e0},
        {"the page below", 310, 64 + 200, 0xffffffff, 0xffffffff},
    };
    for (const auto& probe : probes) {
        const uint32_t shown = page->pixelAt(probe.x * 2, probe.y * 2);
        EXPECT_TRUE(pixelWithin(shown, probe.lowest, probe.highest)) << probe.what << ": " << std::hex << shown;
    }

    // The failure: the error box over the contact screen, as in process.
    const auto error = wayminder::testing::readPNGImage(out + "/web-error.png");
    ASSERT_TRUE(error);
    EXPECT_TRUE(wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(error, CGRectMake(40, 374, 560, 430)),
                                                  std::string(RUN_APP_WEB_GOLDENS) + "/web-error-dialog.png"));
    const std::string portal = fileText(out + "/servers/portal.jsonl");
    EXPECT_NE(portal.find("\"/help/baggage\""), std::string::npos) << portal;
    EXPECT_NE(portal.find("\"/demo/broken\""), std::string::npos) << portal;
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers"));
}

// The offline script on the logged-in demo profile held at one instant: WMRT01's folder's trip-details
// button stores the portal's page and shows it (online.png); closed, the network switched off and
// opened again, the stored copy shows (offline.png) and the portal hears nothing more.
TEST(RunApp, TheOfflineScriptShowsTheStoredTripPageWithoutTheNetwork) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the display tests' Xvfb";
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult run = runApp({"--fresh", "--out", folder.path(), "--now", "2026-12-15T09:41:00Z", "--login",
                                    "demo@wayminder.test", "Fjord-Demo-42", "--script", RUN_APP_OFFLINE_SCRIPT},
                                   {{"TZ", "UTC"}, {"LC_ALL", "en_US.UTF-8"}});
    ASSERT_TRUE(run.exitedWith(0)) << run.describe();

    // Below the 64-point bar: the page's striped bar, its title block in the reservation page's colour,
    // the pale block of the line its script writes.
    struct Probe {
        const char* what;
        std::size_t x, y;  // in points
        uint32_t lowest, highest;
    } probes[] = {
        {"the page's bar", 200, 64 + 24, 0xff0b3d91, 0xff0e4aa8},
        {"the title block", 100, 64 + 112, 0xff0f7b6c, 0xff0f7b6c},
        {"the scripted line", 300, 64 + 140, 0xffe6f4f1, 0xffe6f4f1},
    };
    for (const char* shot : {"online", "offline"}) {
        SCOPED_TRACE(shot);
        const auto page = wayminder::testing::readPNGImage(out + "/" + shot + ".png");
        ASSERT_TRUE(page);
        EXPECT_TRUE(
            wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(page, CGRectMake(0, 40, 640, 88)),
                                              std::string(RUN_APP_CACHED_PAGE_GOLDENS) + "/cached-page-bar.png"));
        for (const auto& probe : probes) {
            const uint32_t shown = page->pixelAt(probe.x * 2, probe.y * 2);
            EXPECT_TRUE(pixelWithin(shown, probe.lowest, probe.highest)) << probe.what << ": " << std::hex << shown;
        }
    }
    // The page was asked for once, online; both opens showed the stored file.
    const std::string portal = fileText(out + "/servers/portal.jsonl");
    const std::string page = "\"path\":\"/uk/reservation/WMRT01/Nordvik\"";
    const auto first = portal.find(page);
    EXPECT_NE(first, std::string::npos) << portal;
    EXPECT_EQ(portal.find(page, first + 1), std::string::npos) << "asked for again offline";
    const std::string log = fileText(out + "/app.log");
    const std::string shown = "Cached page exists: ";
    const auto once = log.find(shown);
    ASSERT_NE(once, std::string::npos) << log;
    EXPECT_NE(log.find(shown, once + 1), std::string::npos) << "the offline open showed no stored page";
    EXPECT_EQ(log.find("Cached page is not found"), std::string::npos);
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers"));
}

// The change-of-flight script on the change profile held at the front page script's instant, on a stepped
// clock: WMCH21's folder's change button opens the choose-flight box (change-choose), its first flight the
// change screen with the window of the day's departures on the original (change-window); the last
// departure of the window and OK, the confirm box (change-confirm); confirmed, the message seven seconds
// later over the front page (change-done); its OK, the folder fetched again with the new departure
// (change-refreshed). The request log: the search for both travellers' seats, one change of WMCH21 and
// then the refresh, in that order.
TEST(RunApp, TheChangeOfFlightScriptChangesAFlightFromItsFolderToTheRefreshedFolder) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the display tests' Xvfb";
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult run =
        runApp({"--fresh", "--out", folder.path(), "--now", "2026-12-15T09:41:00Z", "--login", "changes@wayminder.test",
                "Fjord-Change-31", "--script", RUN_APP_CHANGE_OF_FLIGHT_SCRIPT},
               {{"TZ", "UTC"}, {"LC_ALL", "en_US.UTF-8"}});
    ASSERT_TRUE(run.exitedWith(0)) << run.describe();
    for (const char* shot : {"change-choose", "change-window", "change-confirm", "change-done", "change-refreshed"}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ(pngSize(out + "/" + shot + ".png"), std::make_pair(640u, 1136u));
        EXPECT_TRUE(
            pictureMatchesGolden(out + "/" + shot + ".png", std::string(RUN_APP_GOLDENS) + "/" + shot + ".png"));
    }

    std::vector<std::string> flow;
    std::string search, change;
    for (const auto& line : logLinesOf(out + "/servers/apps-api.jsonl")) {
        const std::string path = logField(line, "path");
        if (path == "/V1/Travel/AvailabilityDay") search = line;
        if (path == "/V1/Travel/UpgradeAccept") change = line;
        if (path == "/V1/Travel/AvailabilityDay" || path == "/V1/Travel/UpgradeAccept" ||
            (path == "/V1/Travel/ActiveFullBookings" && !change.empty()))
            flow.push_back(path);
    }
    EXPECT_EQ(flow, (std::vector<std::string>{"/V1/Travel/AvailabilityDay", "/V1/Travel/UpgradeAccept",
                                              "/V1/Travel/ActiveFullBookings"}));
    EXPECT_NE(search.find(R"(\"numberOfSeats\":\"2\")"), std::string::npos) << search;
    EXPECT_NE(change.find(R"(\"pnr\":\"WMCH21\")"), std::string::npos) << change;
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers"));
}

// The UTC date ("2026-12-15") of an instant and of the day after it.
std::string utcDate(std::time_t instant, int days = 0) {
    instant += std::time_t(days) * 86400;
    std::tm parts{};
    gmtime_r(&instant, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

TEST(RunApp, TheFlightStatusScriptSearchesPagesAnAirportsBoardAndAsksForTheUTCDaysOfTheRun) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the display tests' Xvfb";
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    // The app's clock is the system's: the day asked is the run's UTC day (the one it began or, across
    // midnight, the one it ended on).
    const std::time_t began = std::time(nullptr);
    const ChildResult run = runApp({"--fresh", "--out", folder.path(), "--script", RUN_APP_FLIGHT_STATUS_SCRIPT});
    const std::time_t ended = std::time(nullptr);
    ASSERT_TRUE(run.exitedWith(0)) << run.describe();
    for (const char* picture :
         {"flight-status-search", "flight-status-arrivals", "flight-status-departures", "flight-status-tomorrow"}) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(pngSize(out + "/" + picture + ".png"), std::make_pair(640u, 1136u));
    }
    const std::string api = fileText(out + "/servers/apps-api.jsonl");
    const std::string airport = "V1/Travel/DelayInfoAirport/OSL/";
    auto asked = [&](int days, const char* direction) {
        for (const std::time_t instant : {began, ended}) {
            if (api.find(airport + utcDate(instant, days) + "/" + direction + "/") != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(asked(0, "Arrivals")) << api;
    EXPECT_TRUE(asked(0, "Departures")) << api;
    EXPECT_TRUE(asked(1, "Departures")) << api;
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers"));
}

}  // namespace run_app_display_tests

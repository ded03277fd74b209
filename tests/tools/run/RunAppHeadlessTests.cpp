// run-app without any display: truly headless when xvfb-run is not on PATH either (the web engine
// cannot start, so no user agent is registered, and run-app says so), the first screen still drawn
// as in process; a run whose demo servers cannot start ends with their reason before the app is
// started; and, logged in and held at one instant, the front-page and ticket scripts' pictures match their
// goldens and the notification and check-in scripts' show what they must by pixel probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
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

// withoutAnyDisplay, in UTC and the en_US locale: the times and dates a run held at one instant shows.
std::vector<std::pair<std::string, std::optional<std::string>>> inUtcWithoutAnyDisplay(const std::string& out) {
    auto environment = withoutAnyDisplay(out);
    environment.insert(environment.end(), {{"TZ", "UTC"}, {"LC_ALL", "en_US.UTF-8"}});
    return environment;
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

    const ChildResult result =
        runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z"}, inUtcWithoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    const auto picture = wayminder::testing::readPNGImage(out + "/first-screen.png");
    ASSERT_NE(picture, nullptr);
    // The time in the middle of the bar (the activity glyph on its left turns while the app loads).
    EXPECT_TRUE(wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(picture, CGRectMake(200, 0, 240, 40)),
                                                  std::string(RUN_APP_GOLDENS) + "/status-bar-time-0941.png"))
        << "9:41 AM in white on the bar's black band";
}

// An instant out of form, or one the calendar does not have, is refused before anything starts: the
// servers and the app take one instant or none.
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
    EXPECT_NE(noSuchDay.output.find("run-app: --now takes an instant in UTC such as "
                                    "2026-12-15T09:41:00Z, not \"2026-02-30T09:41:00Z\""),
              std::string::npos)
        << noSuchDay.output;
    EXPECT_FALSE(fs::exists(out + "/app.log")) << "nothing was started";
    EXPECT_FALSE(fs::exists(out + "/servers"));
}

// --login logs the demo profile in on the run's home before the app starts, through the app's own
// log-in (one LoginUser, by the helper); the app then finds the logged-in user, takes its restore road to
// the front page (not the welcome screen, whose road sets the crash-reporting default) and fetches the
// bookings itself, from the same device, whose log-in the apps API still holds (no log-in of its own).
TEST(RunApp, LogInStartsTheAppLoggedInOnTheFrontPage) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult result = runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z",
                                       "--login", "demo@wayminder.test", "Fjord-Demo-42"},
                                      withoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    const std::string home = out + "/fresh-home";
    EXPECT_NE(result.output.find("wayminder-log-in: demo@wayminder.test is logged in on " + home), std::string::npos)
        << result.output;
    EXPECT_NE(fileText(out + "/log-in.log").find("is logged in on"), std::string::npos);

    // The helper's log-in and the app's requests after it, in the order they came.
    const auto lines = logLinesOf(out + "/servers/apps-api.jsonl");
    std::vector<std::string> paths;
    for (const auto& line : lines) paths.push_back(logField(line, "path"));
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), "/V1/Profile/LoginUser") << "the log-in comes first, before the app starts";
    EXPECT_NE(lines.front().find("demo@wayminder.test"), std::string::npos) << lines.front();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/V1/Profile/LoginUser"), 1) << "the app logs in no more";
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/V1/Profile/RetryLogin"), 0);
    const auto refresh = std::find(paths.begin(), paths.end(), "/V1/Travel/ActiveFullBookings");
    ASSERT_NE(refresh, paths.end()) << "the app fetches the bookings itself";
    const std::string device = logField(lines.front(), "X-UDID");
    EXPECT_FALSE(device.empty());
    EXPECT_EQ(logField(lines[refresh - paths.begin()], "X-UDID"), device) << "the same device as the log-in";

    // The home holds the user: its hash token in the keychain, and the front page's road was taken.
    EXPECT_NE(fileText(home + "/Library/Keychains/keychain.plist").find("demo@wayminder.test"), std::string::npos);
    const auto keys = defaultsKeys(home);
    ASSERT_TRUE(keys);
    EXPECT_EQ(std::find(keys->begin(), keys->end(), "useAutomaticCrashReporting"), keys->end())
        << "the welcome screen's road was not taken";
}

// A log-in the apps API refuses ends the run with the helper's reason; the app is never started and the
// servers are stopped.
TEST(RunApp, ARefusedLogInEndsTheRunBeforeTheApp) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult result = runApp(
        {"--headless", "--fresh", "--out", out, "--login", "demo@wayminder.test", "wrong"}, withoutAnyDisplay(out));
    EXPECT_TRUE(result.exitedWith(1)) << result.describe();
    EXPECT_NE(result.output.find("wayminder-log-in: the log-in of demo@wayminder.test failed: The user name or the "
                                 "password is wrong. (status -10)"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("run-app: the log-in of demo@wayminder.test failed (status 1)"), std::string::npos)
        << result.output;
    EXPECT_FALSE(fs::exists(out + "/app.log"));
    EXPECT_FALSE(processWithArgumentRuns(out + "/servers")) << "the servers were stopped";

    const ChildResult incomplete = runApp({"--headless", "--out", out, "--login", "demo@wayminder.test"});
    EXPECT_TRUE(incomplete.exitedWith(2)) << incomplete.describe();
    EXPECT_NE(incomplete.output.find("usage: run-app"), std::string::npos) << incomplete.output;
}

// The pager's row of dots in a screen picture below its status bar: a dot on the wrong page is too small
// for the whole screen's tolerance, so the row is compared on its own.
CGImageRef pagerDots(const CGImageRef& belowStatusBar) {
    return CGImageCreateWithImageInRect(belowStatusBar, CGRectMake(176, 100, 300, 34));
}

// The front-page script on a logged-in demo profile, held at one instant: it swipes back to the front
// banner and then forward through every page, one shot each. The banner with the pager on its first
// dot; the folders of the profile's active bookings in order of departure, each with its route, dates,
// cover photograph (the default cover for a destination without one) and the buttons its booking
// allows; the add-booking page last. The dates on the folders follow the time zone and locale.
TEST(RunApp, TheFrontPageScriptShowsEveryPageOfALoggedInProfile) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());

    const ChildResult result =
        runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z", "--login",
                "demo@wayminder.test", "Fjord-Demo-42", "--script", RUN_APP_FRONTPAGE_SCRIPT},
               inUtcWithoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    for (const char* shot :
         {"frontpage-1-banner", "frontpage-2-folder", "frontpage-3-folder", "frontpage-4-folder", "frontpage-5-folder",
          "frontpage-6-folder", "frontpage-7-folder", "frontpage-8-folder", "frontpage-9-add-booking"}) {
        SCOPED_TRACE(shot);
        const std::string picture = out + "/" + shot + ".png";
        const std::string golden = std::string(RUN_APP_GOLDENS) + "/" + shot + ".png";
        EXPECT_TRUE(pictureMatchesGolden(picture, golden));
        const auto actualDots =
            pagerDots(wayminder::testing::screenBelowStatusBar(wayminder::testing::readPNGImage(picture)));
        const auto goldenDots = pagerDots(wayminder::testing::readPNGImage(golden));
        ASSERT_TRUE(actualDots && goldenDots);
        EXPECT_TRUE(wayminder::testing::compareImages(*actualDots, *goldenDots).matches())
            << "the pager's dot is on another page";
    }
}

// The ticket scripts, each on its own logged-in profile held at the front page script's instant: a tap on
// a folder opens its tickets, the close button brings the front page back. The demo profile's cover deck
// in the middle of its opening, the open ticket's front (a mobile ticket), its card flip in the middle of
// the turn (the back turning in), its back side at rest and the deck in the middle of its closing, all on a
// stepped clock so that the frames midway are the same on every run; then the fronts of a cancelled and a
// checked-in ticket (a boarding pass) and the wallet's add screen the checked-in one's button opens; the
// ticket profile's delayed, cancelled and delayed, completed and no-show tickets (the last a sideways
// swipe in the completed one's collection), on a stepped clock too: on the system's clock its first wait
// could end before the bookings had come on a loaded machine.
TEST(RunApp, TheTicketScriptsShowEachLookOfATicket) {
    struct ScriptRun {
        const char* script;
        const char* user;
        const char* password;
        std::vector<std::string> shots;
    };
    const ScriptRun runs[] = {
        {RUN_APP_TICKETS_SCRIPT,
         "demo@wayminder.test",
         "Fjord-Demo-42",
         {"tickets-1-deck-opening", "tickets-2-open-front", "tickets-3-flip-middle", "tickets-4-open-back",
          "tickets-5-deck-closing", "tickets-6-cancelled-front", "tickets-7-checked-in-front", "tickets-8-add-pass"}},
        {RUN_APP_TICKET_LOOKS_SCRIPT,
         "tickets@wayminder.test",
         "Fjord-Tickets-7",
         {"ticket-looks-1-delayed", "ticket-looks-2-cancelled-and-delayed", "ticket-looks-3-completed",
          "ticket-looks-4-no-show"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.script);
        TemporaryFolder folder("wayminder-run-app");
        const std::string out = resolvedPath(folder.path());
        const ChildResult result = runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z",
                                           "--login", run.user, run.password, "--script", run.script},
                                          inUtcWithoutAnyDisplay(out));
        ASSERT_TRUE(result.exitedWith(0)) << result.describe();
        for (const auto& shot : run.shots) {
            SCOPED_TRACE(shot);
            EXPECT_TRUE(
                pictureMatchesGolden(out + "/" + shot + ".png", std::string(RUN_APP_GOLDENS) + "/" + shot + ".png"));
        }
    }
}

// A pixel a script's shot must show: its colour between two bounds, channel by channel.
struct ShotProbe {
    const char* shot;
    const char* what;
    std::size_t x, y;  // in pixels of the whole screen, status bar included
    uint32_t lowest, highest;
};

// The shots of a run's output folder, by name (without ".png"); a fatal failure for one that cannot be read.
void readShots(const std::string& out, std::initializer_list<const char*> names,
               std::map<std::string, CGImageRef>& shots) {
    for (const char* name : names) {
        shots[name] = wayminder::testing::readPNGImage(out + "/" + name + ".png");
        ASSERT_TRUE(shots[name]) << name;
    }
}

template <std::size_t N>
void expectProbes(std::map<std::string, CGImageRef>& shots, const ShotProbe (&probes)[N]) {
    for (const auto& probe : probes) {
        const uint32_t shown = shots[probe.shot]->pixelAt(probe.x, probe.y);
        EXPECT_TRUE(pixelWithin(shown, probe.lowest, probe.highest))
            << probe.shot << ", " << probe.what << ": " << std::hex << shown;
    }
}

// The notification script on the logged-in demo profile with a newer version offered, held at the front
// page script's instant, on a stepped clock: the banner down with a check-in reminder's title over the
// front page once the reminders have fired; the banner tapped, the right panel open on that reminder (one
// open cell, its check-in button showing); its button tapped, the panel closed onto the front page on the
// reminder's booking (WMOJ08, the pager's third page). Probed by pixel for what each must show, not
// compared whole: the banner's flips and titles follow the reminders' timing, which may change.
TEST(RunApp, TheNotificationScriptShowsTheBannerThePanelAndTheBooking) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult result =
        runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z", "--login",
                "demo@wayminder.test", "Fjord-Demo-42", "--newer-version", "--script", RUN_APP_NOTIFICATIONS_SCRIPT},
               inUtcWithoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_NE(fileText(out + "/app.log").find("Tapped notification nr 2 with title Check-in is open"),
              std::string::npos);

    const ShotProbe probes[] = {
        {"notifications-1-banner", "the banner's base beside its flip view", 1, 240, 0xff0a2038, 0xff1c3450},
        {"notifications-1-banner", "the flip view", 320, 250, 0xff123050, 0xff24446c},
        {"notifications-1-banner", "the front page's card below the banner", 320, 300, 0xff5a91bf, 0xff78adda},
        {"notifications-2-panel", "the open cell's check-in button", 500, 798, 0xffcc7420, 0xffe89036},
        {"notifications-2-panel", "the panel below its cells", 600, 1000, 0xff0a2038, 0xff1c3450},
        {"notifications-2-panel", "the front page in the strip beside the panel", 60, 600, 0xffe4d8c0, 0xfff4ecd4},
        {"notifications-3-booking", "the front page where the panel was", 600, 1000, 0xffd8dee4, 0xffe0e8ee},
    };
    std::map<std::string, CGImageRef> shots;
    ASSERT_NO_FATAL_FAILURE(
        readShots(out, {"notifications-1-banner", "notifications-2-panel", "notifications-3-booking"}, shots));
    expectProbes(shots, probes);

    // One open cell: one run of the check-in button's orange down the panel.
    const auto& panel = shots["notifications-2-panel"];
    int buttons = 0;
    bool inButton = false;
    for (std::size_t y = 0; y < 1136; ++y) {
        const bool orange = pixelWithin(panel->pixelAt(500, y), 0xffcc7420, 0xffe89036);
        buttons += orange && !inButton;
        inButton = orange;
    }
    EXPECT_EQ(buttons, 1);

    // The booking's folder: of the pager's nine dots the third is the chosen one.
    const auto& booking = shots["notifications-3-booking"];
    for (std::size_t dot = 0; dot < 9; ++dot) {
        SCOPED_TRACE(dot);
        const uint32_t shown = booking->pixelAt(196 + 32 * dot, 156);
        EXPECT_EQ(pixelWithin(shown, 0xff286096, 0xff3678b0), dot == 2) << std::hex << shown;
    }
}

// Whether any pixel of a rectangle (in pixels of the whole screen) is as dark as text.
bool anyTextIn(const CGImageRef& shot, std::size_t left, std::size_t top, std::size_t width, std::size_t height) {
    for (std::size_t y = top; y < top + height; ++y)
        for (std::size_t x = left; x < left + width; ++x)
            if (pixelWithin(shot->pixelAt(x, y), 0xff000000, 0xff606060)) return true;
    return false;
}

// The check-in script on the family profile with the native screens (the web pages' setting off), held at
// one instant on a stepped clock: the check-in screen from the folder's button with Brede unticked, the
// dangerous-goods overlay its button opens, Yes: Ada alone is checked in, the bookings refresh and her
// boarding pass opens; closed, the folder's whole-trip button opens the trip summary, where Ada's row
// now has a seat and Brede's none. The requests and the app's screen hits tell what was done; pixel
// probes that each picture shows what it must.
TEST(RunApp, TheCheckinScriptChecksOneTravellerInAndShowsThePassAndTheTrip) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult result =
        runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z", "--login", "demo.family",
                "Fjord-Family-7", "--setting", "webcontentviewsenabled=false", "--script", RUN_APP_CHECKIN_SCRIPT},
               inUtcWithoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();

    // One check-in, of Ada alone on the first flight, then the refresh that brings her boarding pass.
    const auto lines = logLinesOf(out + "/servers/apps-api.jsonl");
    std::vector<std::string> checkins;
    std::size_t checkinAt = lines.size(), refreshesAfter = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string path = logField(lines[i], "path");
        if (path == "/V1/Travel/Checkin") {
            checkins.push_back(lines[i]);
            checkinAt = std::min(checkinAt, i);
        }
        refreshesAfter += i > checkinAt && path == "/V1/Travel/ActiveFullBookings";
    }
    ASSERT_EQ(checkins.size(), 1u);
    EXPECT_EQ(logField(checkins.front(), "method"), "POST");
    for (const char* part : {R"(\"pnr\":\"WMFC14\")", R"(\"flightcode\":\"WM616\")", R"(\"origin\":\"BGO\")",
                             R"(\"firstname\":\"Ada\")", "0742100000141"})
        EXPECT_NE(checkins.front().find(part), std::string::npos) << part << " in " << checkins.front();
    EXPECT_EQ(checkins.front().find("0742100000142"), std::string::npos) << "Brede was unticked";
    EXPECT_EQ(refreshesAfter, 1u);

    const std::string log = fileText(out + "/app.log");
    for (const char* screen : {"screen Checkin - PaxList", "screen Checkin - Dangerous goods",
                               "screen Checkin - Success", "screen Booking - Barcode"})
        EXPECT_NE(log.find(screen), std::string::npos) << screen;
    EXPECT_EQ(log.find("Checkin - Fail"), std::string::npos);

    const ShotProbe probes[] = {
        {"checkin", "Ada's ticked box", 40, 494, 0xff1e5080, 0xff366898},
        {"checkin", "Brede's unticked box", 40, 604, 0xfff0f0f0, 0xffffffff},
        {"checkin", "the enabled confirm button", 100, 960, 0xff3c7020, 0xff548c34},
        {"dangerous-goods", "the overlay's white panel", 100, 260, 0xfff0f0f0, 0xffffffff},
        {"dangerous-goods", "the radioactive pictogram", 230, 490, 0xfff0c800, 0xffffe410},
        {"dangerous-goods", "the Yes button", 150, 790, 0xff3c7020, 0xff548c34},
        {"dangerous-goods", "the screen dimmed beside the panel", 20, 600, 0xff4c4f52, 0xff64676a},
        {"boarding-pass", "the boarding pass's green header", 30, 300, 0xff5c8e3c, 0xff74a654},
        {"boarding-pass", "a bar of the barcode", 60, 560, 0xff000000, 0xff202020},
        {"trip-summary", "the reference banner", 10, 160, 0xff184878, 0xff285a8c},
        {"trip-summary", "Ada's row, dark", 300, 520, 0xffe4dccc, 0xfff4ece0},
        {"trip-summary", "Brede's row, light", 300, 720, 0xfff4f0e8, 0xffffffff},
        {"trip-summary", "Sigrid's row, dark", 300, 820, 0xffe4dccc, 0xfff4ece0},
    };
    std::map<std::string, CGImageRef> shots;
    ASSERT_NO_FATAL_FAILURE(readShots(out, {"checkin", "dangerous-goods", "boarding-pass", "trip-summary"}, shots));
    for (const auto& [name, shot] : shots) {
        ASSERT_EQ(shot->width(), 640u) << name;
        ASSERT_EQ(shot->height(), 1136u) << name;
    }
    expectProbes(shots, probes);

    // The seats on the first flight: Ada's new one, none for Brede.
    const auto& trip = shots["trip-summary"];
    EXPECT_TRUE(anyTextIn(trip, 550, 450, 70, 40)) << "Ada's seat";
    EXPECT_FALSE(anyTextIn(trip, 550, 665, 70, 40)) << "Brede's seat";
}

// The retrieval script, on a fresh home: from the welcome screen's log-in, the retrieval box asks for
// Kari's password by her address. One reset by e-mail goes out and its mail is in the servers'
// outbox.jsonl: her address, her user name and a new password of ten letters and digits, which the body
// holds. The box with the address typed, and the answer's box, by probes.
TEST(RunApp, TheRetrievalScriptMailsANewPasswordToTheOutbox) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult result = runApp(
        {"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z", "--script", RUN_APP_RETRIEVE_SCRIPT},
        inUtcWithoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();

    std::vector<std::string> paths;
    for (const auto& line : logLinesOf(out + "/servers/apps-api.jsonl")) paths.push_back(logField(line, "path"));
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/V1/Profile/ResetPasswordByEmail"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/V1/Profile/LoginUser"), 0);

    const auto mails = logLinesOf(out + "/servers/outbox.jsonl");
    ASSERT_EQ(mails.size(), 1u) << fileText(out + "/servers/outbox.jsonl");
    EXPECT_EQ(logField(mails[0], "address"), "kari.lund@wayminder.test");
    EXPECT_EQ(logField(mails[0], "userName"), "kari.lund@wayminder.test");
    const std::string password = logField(mails[0], "password");
    EXPECT_EQ(password.size(), 10u) << mails[0];
    EXPECT_TRUE(std::all_of(password.begin(), password.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c));
    })) << password;
    EXPECT_NE(logField(mails[0], "body").find(password), std::string::npos) << mails[0];

    std::map<std::string, CGImageRef> shots;
    ASSERT_NO_FATAL_FAILURE(readShots(out, {"retrieval", "password-sent"}, shots));
}

// The re-validation script on Kari logged in beforehand: her profile's age (30 s of real time since
// that log-in) passes, the app goes to the background and comes back, and the refresh that becoming
// active sends is refused with -12, so the re-validation box shows over the front page. No log-in
// follows the helper's: the box waits for her password.
TEST(RunApp, TheRevalidationScriptAsksForThePasswordAgainOnceTheProfilesAgeHasPassed) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult result =
        runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z", "--login",
                "kari.lund@wayminder.test", "Fjord-Kari-30", "--script", RUN_APP_REVALIDATE_SCRIPT},
               inUtcWithoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();

    std::vector<std::string> paths;
    for (const auto& line : logLinesOf(out + "/servers/apps-api.jsonl")) paths.push_back(logField(line, "path"));
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), "/V1/Profile/LoginUser");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/V1/Profile/LoginUser"), 1);
    EXPECT_GE(std::count(paths.begin(), paths.end(), "/V1/Travel/ActiveFullBookings"), 2)
        << "the start-up's refresh and the one of becoming active";

    std::map<std::string, CGImageRef> shots;
    ASSERT_NO_FATAL_FAILURE(readShots(out, {"revalidate"}, shots));
}

// The add-booking script on a fresh home held at one instant: without a profile, the no-booking page's
// button leads to the add-booking page, where "Ødegård" and "wman07" are typed (the page up over the
// keyboard), and Return in the reference saves. One request asks for the booking with the folded name
// escaped once; the answer's booking, WMAN07, shows as a folder in place of the no-booking page.
TEST(RunApp, TheAddBookingScriptAddsABookingByReferenceAndLastName) {
    TemporaryFolder folder("wayminder-run-app");
    const std::string out = resolvedPath(folder.path());
    const ChildResult result = runApp({"--headless", "--fresh", "--out", out, "--now", "2026-12-15T09:41:00Z",
                                       "--script", RUN_APP_ADD_BOOKING_SCRIPT},
                                      inUtcWithoutAnyDisplay(out));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();

    std::vector<std::string> adds;
    for (const auto& line : logLinesOf(out + "/servers/apps-api.jsonl")) {
        const std::string target = logField(line, "target");
        if (target.rfind("/V1/Travel/AnonymousBooking/", 0) == 0) adds.push_back(target);
    }
    ASSERT_FALSE(adds.empty()) << "no booking was asked for";
    EXPECT_EQ(adds.front().rfind("/V1/Travel/AnonymousBooking/wman07/OEDEGAARD/", 0), 0u) << adds.front();
    EXPECT_EQ(std::count(adds.begin(), adds.end(), adds.front()), 1) << "the add is sent once";

    for (const char* shot : {"add-booking", "added-folder"}) {
        SCOPED_TRACE(shot);
        EXPECT_TRUE(
            pictureMatchesGolden(out + "/" + shot + ".png", std::string(RUN_APP_GOLDENS) + "/" + shot + ".png"));
    }
}

}  // namespace run_app_headless_tests

// The headless runner: UIApplicationMain's options, the script's steps and
// their errors, and a script followed on a small app.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "DriverTestViews.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIApplicationLaunch.h"
#include "UIApplicationRunner.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace driver_runner_tests {

using Kind = UIRunnerStep::Kind;

TEST(DriverRunner, ReadsItsOptionsAndLeavesTheOthers) {
    struct Case {
        std::vector<const char*> arguments;
        bool headless;
        std::optional<std::string> script;
        UIEmulatedScreen screen;
    };
    const std::vector<Case> cases = {
        {{"app"}, false, std::nullopt, UIEmulatedScreen::Phone4Inch},
        {{"app", "--headless", "--script", "steps.txt", "--screen", "3.5"},
         true,
         "steps.txt",
         UIEmulatedScreen::Phone35Inch},
        {{"app", "-NSDebug", "YES", "--screen", "4", "--other"}, false, std::nullopt, UIEmulatedScreen::Phone4Inch},
        // The run's instant comes from the environment (WAYMINDER_NOW): "--now" is left to the app.
        {{"app", "--now", "2026-12-15T09:41:00Z", "--headless"}, true, std::nullopt, UIEmulatedScreen::Phone4Inch},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.arguments) argv.push_back(const_cast<char*>(a));
        std::string error;
        const auto parsed = UIApplicationParseArguments(static_cast<int>(argv.size()), argv.data(), error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->headless, c.headless);
        EXPECT_EQ(parsed->scriptPath, c.script);
        EXPECT_EQ(parsed->screen, c.screen);
    }
    const std::vector<std::pair<std::vector<const char*>, std::string>> bad = {
        {{"app", "--script"}, "--script needs a value"},
        {{"app", "--screen", "5.5"}, "--screen takes 3.5 or 4, not \"5.5\""},
    };
    for (const auto& [arguments, message] : bad) {
        std::vector<char*> argv;
        for (const char* a : arguments) argv.push_back(const_cast<char*>(a));
        std::string error;
        EXPECT_FALSE(UIApplicationParseArguments(static_cast<int>(argv.size()), argv.data(), error));
        EXPECT_EQ(error, message);
    }
}

TEST(DriverRunner, ParsesEveryStep) {
    std::string error;
    const auto steps = UIRunnerParseScript(
        "tap 10 20.5\n"
        "tap-text \"Check \\\"in\\\" \\\\ now\"\n"
        "\n"
        "  drag 1 2 3 4 0.5  \n"
        "type \"\"\n"
        "key return\r\n"
        "key backspace\n"
        "wait 1.25\n"
        "shot out/screen.png\n"
        "background\n"
        "foreground\n"
        "memory-warning\n"
        "network off\n"
        "network on",
        error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 13u);
    const auto& s = *steps;
    EXPECT_EQ(s[0].kind, Kind::Tap);
    EXPECT_EQ(s[0].from.x, 10);
    EXPECT_EQ(s[0].from.y, 20.5);
    EXPECT_EQ(s[1].kind, Kind::TapText);
    EXPECT_EQ(s[1].text, "Check \"in\" \\ now");
    EXPECT_EQ(s[2].kind, Kind::Drag);
    EXPECT_EQ(s[2].line, 4) << "lines are counted with the blank ones";
    EXPECT_EQ(s[2].to.x, 3);
    EXPECT_EQ(s[2].to.y, 4);
    EXPECT_EQ(s[2].seconds, 0.5);
    EXPECT_EQ(s[3].kind, Kind::Type);
    EXPECT_EQ(s[3].text, "");
    EXPECT_EQ(s[4].key, UIKeyboardKey::Return);
    EXPECT_EQ(s[5].key, UIKeyboardKey::Backspace);
    EXPECT_EQ(s[6].kind, Kind::Wait);
    EXPECT_EQ(s[6].seconds, 1.25);
    EXPECT_EQ(s[7].kind, Kind::Shot);
    EXPECT_EQ(s[7].text, "out/screen.png");
    EXPECT_EQ(s[8].kind, Kind::Background);
    EXPECT_EQ(s[9].kind, Kind::Foreground);
    EXPECT_EQ(s[10].kind, Kind::MemoryWarning);
    EXPECT_EQ(s[11].kind, Kind::Network);
    EXPECT_FALSE(s[11].networkOn);
    EXPECT_EQ(s[12].kind, Kind::Network);
    EXPECT_TRUE(s[12].networkOn);
}

TEST(DriverRunner, NamesTheFirstBadLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tap 1", "line 1: tap takes X Y"},
        {"wait 1\ntap one 2", "line 2: \"one\" is not a number (tap takes X Y)"},
        {"tap 1 2px", "line 1: \"2px\" is not a number (tap takes X Y)"},
        {"wait -1", "line 1: wait takes SECONDS of 0 or more"},
        {"wait nan", "line 1: \"nan\" is not a number (wait takes SECONDS)"},
        {"drag 0 0 1 1", "line 1: drag takes X1 Y1 X2 Y2 SECONDS"},
        {"tap-text Board", "line 1: tap-text takes \"TEXT\" in double quotes"},
        {"type \"open", "line 1: a quoted text is not closed"},
        {"type \"a\\nb\"", "line 1: unknown escape in a quoted text (only \\\" and \\\\)"},
        {"key enter", "line 1: key takes return or backspace, not \"enter\""},
        {"shot screen.jpg", "line 1: shot takes a FILE.png, not \"screen.jpg\""},
        {"background now", "line 1: background takes nothing"},
        {"network", "line 1: network takes off or on"},
        {"network down", "line 1: network takes off or on, not \"down\""},
        {"network off now", "line 1: network takes off or on"},
        {"\n\nswipe 1 2", "line 3: unknown step \"swipe\""},
        {"stepped-clock now", "line 1: stepped-clock takes nothing"},
        {"\ntap 1 2\nstepped-clock", "line 3: stepped-clock comes before every other step"},
    };
    for (const auto& [script, message] : cases) {
        std::string error;
        EXPECT_FALSE(UIRunnerParseScript(script, error)) << script;
        EXPECT_EQ(error, message) << script;
    }
}

using Field = driver_test_views::FieldView;

// A label that counts the taps it gets.
class TapLabel : public UILabel {
public:
    int taps = 0;
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { ++taps; }
};

std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

class RunnerDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        label = UIView::make<TapLabel>(CGRectMake(20, 40, 200, 30));
        label->setText(NSStr("Board"));
        label->setUserInteractionEnabled(true);
        window->addSubview(label);
        field = UIView::make<Field>(CGRectMake(20, 100, 200, 30));
        window->addSubview(field);
        window->makeKeyAndVisible();
        field->becomeFirstResponder();
        events().push_back("launched");
        return true;
    }
    void applicationDidEnterBackground(const std::shared_ptr<UIApplication>&) override {
        events().push_back("background");
    }
    void applicationWillEnterForeground(const std::shared_ptr<UIApplication>&) override {
        events().push_back("foreground");
    }
    // Tells whether the network is away then (the network step's switch).
    void applicationDidReceiveMemoryWarning(const std::shared_ptr<UIApplication>&) override {
        events().push_back(SCNetworkIsOfflineForTesting() ? "memory warning offline" : "memory warning");
    }
    void applicationWillTerminate(const std::shared_ptr<UIApplication>&) override {
        events().push_back("terminate taps " + std::to_string(label->taps) + " text " + field->text);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TapLabel> label;
    std::shared_ptr<Field> field;
};

// A paging scroll view of three pages across the screen, under a white
// status bar area; tells where it rests when the application ends.
class PagerDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setBackgroundColor(UIColor::whiteColor());
        pager = UIView::make<UIScrollView>(CGRectMake(0, 100, 320, 200));
        pager->setPagingEnabled(true);
        pager->setContentSize(CGSizeMake(960, 200));
        for (int page = 0; page < 3; ++page) {
            auto card = UIView::make<UIView>(CGRectMake(320 * page + 20, 20, 280, 160));
            card->setBackgroundColor(page == 1 ? UIColor::blueColor() : UIColor::redColor());
            pager->addSubview(card);
        }
        window->addSubview(pager);
        window->makeKeyAndVisible();
        return true;
    }
    void applicationWillTerminate(const std::shared_ptr<UIApplication>&) override {
        events().push_back("terminate offset " + std::to_string(std::lround(pager->contentOffset().x)));
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIScrollView> pager;
};

// A list of twelve rows of 44 points, "Row 0" to "Row 11", in a scroll view
// 200 points high: rows 0 to 4 show at first. Tells which rows were tapped
// when the application ends.
class ListDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setBackgroundColor(UIColor::whiteColor());
        list = UIView::make<UIScrollView>(CGRectMake(0, 100, 320, 200));
        list->setContentSize(CGSizeMake(320, 12 * 44));
        for (int row = 0; row < 12; ++row) {
            auto label = UIView::make<TapLabel>(CGRectMake(0, row * 44, 320, 44));
            label->setText("Row " + std::to_string(row));
            label->setUserInteractionEnabled(true);
            list->addSubview(label);
            rows.push_back(label);
        }
        window->addSubview(list);
        window->makeKeyAndVisible();
        return true;
    }
    void applicationWillTerminate(const std::shared_ptr<UIApplication>&) override {
        std::string tapped = "terminate tapped";
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row]->taps > 0) tapped += " " + std::to_string(row);
        events().push_back(tapped);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIScrollView> list;
    std::vector<std::shared_ptr<TapLabel>> rows;
};

// A text field, for the edit steps; tells its text and whether the edit
// menu was up when the application ends.
class EditDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        field = UIView::make<UITextField>(CGRectMake(20, 100, 280, 31));
        field->setText("Kari");
        window->addSubview(field);
        window->makeKeyAndVisible();
        return true;
    }
    void applicationWillTerminate(const std::shared_ptr<UIApplication>&) override {
        events().push_back("terminate text " + field->text()->text() +
                           (UIMenuController::sharedMenuController()->isMenuVisible() ? " menu" : ""));
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITextField> field;
};

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "DriverRunnerTestsEditDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<EditDelegate>();
                         }});
        NSRegisterClass({.name = "DriverRunnerTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<RunnerDelegate>();
                         }});
        NSRegisterClass({.name = "DriverRunnerTestsPagerDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<PagerDelegate>();
                         }});
        NSRegisterClass({.name = "DriverRunnerTestsListDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<ListDelegate>();
                         }});
    });
}

// Runs UIApplicationMain with the script and options; answers its status and
// what it wrote on the standard error.
std::pair<int, std::string> runScript(const TemporaryFolder& folder, const std::string& script,
                                      std::vector<const char*> options = {},
                                      const char* delegate = "DriverRunnerTestsDelegate") {
    registerClasses();
    events().clear();
    const std::string path = folder.path() + "/steps.txt";
    std::ofstream(path) << script;
    std::vector<char*> argv{const_cast<char*>("runner"), const_cast<char*>("--headless"), const_cast<char*>("--script"),
                            const_cast<char*>(path.c_str())};
    for (const char* option : options) argv.push_back(const_cast<char*>(option));
    std::ostringstream errors;
    auto* saved = std::cerr.rdbuf(errors.rdbuf());
    int status = -1;
    try {
        status = UIApplicationMain(static_cast<int>(argv.size()), argv.data(), nullptr, NSStr(delegate));
    } catch (...) {
        std::cerr.rdbuf(saved);
        UIApplicationDiscard();
        UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone4Inch);
        throw;
    }
    std::cerr.rdbuf(saved);
    UIApplicationDiscard();
    UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone4Inch);
    return {status, errors.str()};
}

TEST(DriverRunner, FollowsAScriptAndWritesTheScreen) {
    TemporaryFolder folder;
    const std::string shot = folder.path() + "/screen.png";
    const auto [status, errors] = runScript(folder,
                                            "tap-text \"Board\"\n"
                                            "tap 30 50\n"
                                            "type \"Gate 77\"\n"
                                            "key backspace\n"
                                            "wait 0\n"
                                            "shot \"" +
                                                shot +
                                                "\"\n"
                                                "background\n"
                                                "foreground\n"
                                                "memory-warning\n",
                                            {"--screen", "3.5"});
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(events(), (std::vector<std::string>{"launched", "background", "foreground", "memory warning",
                                                  "terminate taps 2 text Gate 7"}));
    const auto image = UIImage::imageWithContentsOfFile(shot);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 640u);
    EXPECT_EQ(image->pixelHeight(), 960u) << "the 3.5-inch screen";
}

// The network steps flip SystemConfiguration's network-away switch for the
// steps after them; the environment's override is not theirs to end.
TEST(DriverRunner, TheNetworkStepsTakeTheNetworkAwayAndBringItBack) {
    TemporaryFolder folder;
    struct SwitchBack {
        ~SwitchBack() { SCNetworkSetOfflineForTesting(false); }
    } switchBack;
    ScopedEnvironment online("WAYMINDER_NETWORK_OFFLINE", nullptr);
    auto [status, errors] =
        runScript(folder, "memory-warning\nnetwork off\nmemory-warning\nnetwork on\nmemory-warning\nnetwork off\n");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(events(), (std::vector<std::string>{"launched", "memory warning", "memory warning offline",
                                                  "memory warning", "terminate taps 0 text "}));
    EXPECT_TRUE(SCNetworkIsOfflineForTesting()) << "the switch stays where the script left it";

    ScopedEnvironment offline("WAYMINDER_NETWORK_OFFLINE", "1");
    std::tie(status, errors) = runScript(folder, "network on\nmemory-warning\n");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(events()[1], "memory warning offline");
}

TEST(DriverRunner, LongPressAndPasteEditTheTextField) {
    std::string error;
    const auto steps = UIRunnerParseScript("long-press 30 40.5\npaste \"Fjord \\\"Kari\\\"\"\n", error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 2u);
    EXPECT_EQ((*steps)[0].kind, Kind::LongPress);
    EXPECT_EQ((*steps)[0].from.y, 40.5);
    EXPECT_EQ((*steps)[1].kind, Kind::Paste);
    EXPECT_EQ((*steps)[1].text, "Fjord \"Kari\"");
    for (const auto& [script, message] : std::vector<std::pair<std::string, std::string>>{
             {"long-press 1", "line 1: long-press takes X Y"},
             {"paste Kari", "line 1: paste takes \"TEXT\" in double quotes"},
         }) {
        EXPECT_FALSE(UIRunnerParseScript(script, error)) << script;
        EXPECT_EQ(error, message);
    }

    // A long press on the field: editing, the caret at the finger, the menu up.
    TemporaryFolder folder;
    auto [status, errors] = runScript(folder, "long-press 200 115\n", {}, "DriverRunnerTestsEditDelegate");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(events().back(), "terminate text Kari menu");

    // A paste goes where the caret is; without a first responder that can paste the script stops.
    std::tie(status, errors) = runScript(folder, "tap 200 115\npaste \" Lund\"\n", {}, "DriverRunnerTestsEditDelegate");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(events().back(), "terminate text Kari Lund");
    std::tie(status, errors) = runScript(folder, "paste \"Lund\"\n", {}, "DriverRunnerTestsEditDelegate");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, "line 1: no first responder can paste\n");
}

// The keyboard's letter alternates through the script's touches: a drag from
// "o" (on the key at the half second) to the callout's "ø", and a long press
// on "a" released in place.
TEST(DriverRunner, DragAndLongPressReachTheLetterAlternates) {
    TemporaryFolder folder;
    const auto [status, errors] =
        runScript(folder, "tap 200 115\nwait 0.3\ndrag 272 379 240 329 2\nlong-press 32 433\n", {},
                  "DriverRunnerTestsEditDelegate");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(events().back(), "terminate text Kariøa");
}

TEST(DriverRunner, StopsAtAStepThatCannotBeDone) {
    TemporaryFolder folder;
    const auto [status, errors] = runScript(folder, "type \"a\"\ntap-text \"Nowhere\"\ntype \"b\"\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, "line 2: no view shows \"Nowhere\"\n");
    EXPECT_EQ(events().back(), "terminate taps 0 text a");
}

// tap-text taps only a text a tap reaches: a row scrolled out of its list (or
// below it) is not shown there, and the script stops rather than tap
// whatever lies at the row's centre; once a drag has scrolled it into view
// and the list has come to rest (a tap on a list still gliding only stops
// it), the row itself is tapped.
TEST(DriverRunner, TapTextReachesOnlyRowsScrolledIntoView) {
    TemporaryFolder folder;
    auto [status, errors] =
        runScript(folder, "tap-text \"Row 1\"\ntap-text \"Row 7\"\n", {}, "DriverRunnerTestsListDelegate");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, "line 2: no view shows \"Row 7\"\n");
    EXPECT_EQ(events().back(), "terminate tapped 1");

    std::tie(status, errors) =
        runScript(folder, "drag 160 290 160 110 2\nwait 3\ntap-text \"Row 7\"\n", {}, "DriverRunnerTestsListDelegate");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(events().back(), "terminate tapped 7");
}

// An instant in WAYMINDER_NOW that names no instant is refused before anything
// is launched (the forms are Foundation's, tested there).
TEST(DriverRunner, RefusesAnInstantItCannotHoldBeforeLaunching) {
    TemporaryFolder folder;
    ScopedEnvironment now("WAYMINDER_NOW", "2026-02-30T09:41:00Z");
    const auto [status, errors] = runScript(folder, "tap 1 2\n");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(errors,
              "UIApplicationMain: WAYMINDER_NOW takes an instant in UTC such as 2026-12-15T09:41:00Z, not "
              "\"2026-02-30T09:41:00Z\"\n");
    EXPECT_TRUE(events().empty());
}

// A bad script is reported before anything is launched.
TEST(DriverRunner, RefusesABadScriptBeforeLaunching) {
    TemporaryFolder folder;
    const auto [status, errors] = runScript(folder, "tap 1 2\nwait\n");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(errors, "UIApplicationMain: script \"" + folder.path() + "/steps.txt\", line 2: wait takes SECONDS\n");
    EXPECT_TRUE(events().empty());
}

// On a manual clock (as a test or a fixed-time run has) the steps let virtual
// time pass, and a drag's moves carry the times of its steps: a flick turns
// the page, as a finger's would, and the same way taken slowly does not.
TEST(DriverRunner, ADragsMovesCarryTheTimesOfItsStepsOnTheRunLoopClock) {
    Watchdog watchdog("the scripted drags");
    NSManualClock clock;
    TemporaryFolder folder;
    const struct Case {
        const char* drag;
        const char* rest;
    } cases[] = {
        {"drag 250 200 170 200 0.1", "terminate offset 320"},  // 800 points a second
        {"drag 250 200 170 200 1.6", "terminate offset 0"},    // 50 points a second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drag);
        const NSTimeInterval before = clock.now();
        const auto [status, errors] =
            runScript(folder, std::string(c.drag) + "\nwait 2\n", {}, "DriverRunnerTestsPagerDelegate");
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(events(), std::vector<std::string>{c.rest});
        EXPECT_GE(clock.now() - before, 2) << "the wait passed on the manual clock";
    }
}

// A shot shows the status bar as the window does, its time from the run's
// clock, whatever the machine's date: a date the test gives the manual clock,
// or the instant of the run's WAYMINDER_NOW, from which NSDate moves on with
// the run. A golden holds it fixed (in the default time zone).
TEST(DriverRunner, AShotShowsTheStatusBarAtTheRunsTime) {
    constexpr double k0941 = 1773481260;  // 14 March 2026, 09:41:00 UTC
    for (const bool byVariable : {false, true}) {
        SCOPED_TRACE(byVariable ? "WAYMINDER_NOW" : "the clock's date");
        NSManualClock clock;
        ScopedEnvironment now("WAYMINDER_NOW", byVariable ? "2026-03-14T09:41:00Z" : nullptr);
        if (!byVariable) clock.setDate(NSDate::dateWithTimeIntervalSince1970(k0941));
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
        TemporaryFolder folder;
        const std::string shot = folder.path() + "/screen.png";
        const auto [status, errors] =
            runScript(folder, "wait 30\nshot \"" + shot + "\"\n", {}, "DriverRunnerTestsPagerDelegate");
        const double after = NSDate::date()->timeIntervalSince1970();
        NSTimeZone::setDefaultTimeZone(nullptr);
        NSLocale::setCurrentLocale(nullptr);
        EXPECT_EQ(status, 0) << errors;
        EXPECT_GE(after, k0941 + 30) << "the date moved on with the wait";
        EXPECT_LT(after, k0941 + 60);
        const auto image = UIImage::imageWithContentsOfFile(shot);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(
            wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(image->CGImage(), CGRectMake(0, 0, 640, 40)),
                                              wayminder::testing::goldenPath("status-bar-default")))
            << "09:41 and the battery, in white on the bar's black band over the app's white";
    }
}

}  // namespace driver_runner_tests

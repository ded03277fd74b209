// The checker on the main thread of a running app: the outcome of a check
// handed to the delegate, its alert and the user's three answers, the store
// page, the local notes, the resize in landscape and the delegate's fallback to
// the application's delegate. Checks here start no thread: the results are
// handed over as the check's thread would hand them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary+PropertyList.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "StoreKit/SKStoreProductViewController.h"
#include "StoreKit/StoreKitClasses.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "VersionChecker/VersionChecker.h"

namespace {

// Drives a version checker inside a test app without any network: a test launches the app, hands
// the checker a store dictionary or an error, then reads the delegate's recorded calls, the alert,
// the opened links and the saved defaults. The launch helper has to run first, since it creates
// both the app and the checker that the other helpers use. Advancing the app's clock lets queued
// steps and animations finish before the next expectation. Answers are kept in the user defaults,
// so they outlive a relaunch within one test.
std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// An application delegate that adopts the checker's protocol and records what it was told. Like
// the app shell's it answers "window" and has no "viewController" key.
class RecordingAppDelegate : public UIResponder, public UIApplicationDelegate, public VersionCheckerDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        // The window needs a root controller and must be key and visible, because the store sheet
        // test presents over this root.
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setRootViewController(UIViewController::make<UIViewController>());
        window_->makeKeyAndVisible();
        return true;
    }

    bool VersionCheckerDidNotDetectNewVersion() override { return record("did-not-detect"); }
    bool VersionCheckerVersionCheckDidFailWithError(const std::shared_ptr<NSError>& error) override {
        return record("failed " + (error ? std::to_string(error->code()) : std::string("nil")));
    }
    bool VersionCheckerDidDetectNewVersion(const std::shared_ptr<NSString>& version,
                                           const std::shared_ptr<NSString>& details) override {
        return record("did-detect " + textOf(version) + " " + textOf(details));
    }
    bool VersionCheckerUserDidAttemptToDownloadUpdate(const std::shared_ptr<NSString>& version) override {
        return record("download " + textOf(version));
    }
    bool VersionCheckerUserDidRequestReminderForUpdate(const std::shared_ptr<NSString>& version) override {
        return record("remind " + textOf(version));
    }
    bool VersionCheckerUserDidIgnoreUpdate(const std::shared_ptr<NSString>& version) override {
        return record("ignore " + textOf(version));
    }
    // Three answers are possible: unset leaves the choice to the checker, which then goes on to
    // the store page, while false declines it. The question is recorded in either case.
    std::optional<bool> VersionCheckerShouldOpenAppStore() override {
        record("should-open-store");
        return openStore;
    }
    bool VersionCheckerDidPresentStoreKitModal() override { return record("presented-sheet"); }
    bool VersionCheckerDidDismissStoreKitModal() override { return record("dismissed-sheet"); }

    std::vector<std::string> calls;
    std::optional<bool> openStore;

private:
    // The calls land in one list in order of arrival, so a test can compare the whole sequence;
    // returning true lets the overrides record and answer in one statement.
    bool record(const std::string& call) {
        calls.push_back(call);
        return true;
    }
    std::shared_ptr<UIWindow> window_;
};

// An application delegate that does not adopt the protocol.
class PlainAppDelegate : public UIResponder, public UIApplicationDelegate {};

// A delegate with only the older selectors.
class OlderDelegate : public VersionCheckerDelegate {
public:
    // The older methods return void and so can't tell the checker whether they are implemented;
    // this separate answer does that for them.
    bool respondsToVersionCheckerDetectedNewVersion() const override { return true; }
    void VersionCheckerDetectedNewVersion(const std::shared_ptr<NSString>& version,
                                          const std::shared_ptr<NSString>&) override {
        calls.push_back("detected " + textOf(version));
    }
    bool respondsToVersionCheckerVersionCheckFailed() const override { return true; }
    void VersionCheckerVersionCheckFailed(const std::shared_ptr<NSError>& error) override {
        // A nil error is written as 0 here, whereas the recording app delegate writes "nil".
        calls.push_back("failed " + std::to_string(error ? error->code() : 0));
    }
    std::vector<std::string> calls;
};

// SetUp calls this for every test, but the class registry belongs to the process, so the flag lets
// the registration happen once. The names given here are the ones that launch passes to the test
// app.
void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        StoreKitRegisterClasses();
        NSRegisterClass({.name = "VersionCheckerRecordingApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<RecordingAppDelegate>();
                         }});
        NSRegisterClass({.name = "VersionCheckerPlainApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<PlainAppDelegate>();
                         }});
    });
}

class VersionCheckerAlerts : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        // The defaults are dropped after the base's set-up, so that nothing read earlier carries
        // over into this test.
        NSUserDefaults::resetStandardUserDefaults();
        registerClasses();
    }
    void TearDown() override {
        checker.reset();
        app.reset();
        NSUserDefaults::resetStandardUserDefaults();
        // Just one test changes the bundle path, yet it is put back here, because a fatal
        // assertion there would return before any clean-up at the end of its body.
        NSBundle::setMainBundlePath("");
        TemporaryHomeTest::TearDown();
    }

    // Builds the app before the checker, whose delegate may be the app's own. The checker's launch
    // step is only queued at this point, so turning off the check at launch must come before the
    // clock advances, or that step could start a real check. Version 1.9 is what the store
    // versions in these tests are compared with: 2.0 is newer, 1.9 is equal.
    void launch(const std::string& delegateClass = "VersionCheckerRecordingApp") {
        app = std::make_unique<UITestApp>(delegateClass);
        checker = VersionChecker::create();
        checker->setCheckAtLaunch(false);
        checker->setApplicationVersion(NSStr("1.9"));
        checker->setAppStoreID(904052407);
        app->advance(0.1);  // the queued launch step runs (and does nothing)
    }
    std::shared_ptr<RecordingAppDelegate> appDelegate() const { return app->delegateAs<RecordingAppDelegate>(); }

    // What the check's thread hands over for a store record of this version.
    void handOver(const std::shared_ptr<NSDictionary>& versions, const std::shared_ptr<NSError>& error = nullptr) {
        checker->setDownloadError(error);
        checker->setRemoteVersionsDict(versions);
        checker->setLastChecked(NSDate::date());
        checker->downloadedVersionsData();
        app->advance(0.5);  // the alert's show animation
    }
    static std::shared_ptr<NSDictionary> store(const char* version, const char* notes) {
        // The store's answer takes the same form as a list of notes, with the version as key and
        // its notes as value, here with a single entry.
        return NSDictionary::dictionaryWithPairs({{NSStr(version), NSStr(notes)}});
    }
    void tapButton(const std::string& title) {
        auto button = app->findText(title);
        // A fatal assertion leaves only this helper, not the test that called it, so the test's
        // later expectations still run after a missing button.
        ASSERT_TRUE(button) << title << " in\n" << app->tree();
        app->tap(button);
        app->advance(0.5);
    }
    std::vector<std::string> buttonTitles(const UIAlertView& alert) const {
        std::vector<std::string> titles;
        // textOf turns a nil title into "(nil)", so a missing title shows up as a mismatch in the
        // list instead of a crash.
        for (long i = 0; i < alert.numberOfButtons(); ++i) titles.push_back(textOf(alert.buttonTitleAtIndex(i)));
        return titles;
    }

    std::unique_ptr<UITestApp> app;
    std::shared_ptr<VersionChecker> checker;
};

TEST_F(VersionCheckerAlerts, TheDelegateFallsBackToAnApplicationDelegateThatAdoptsTheProtocol) {
    launch();
    // The cast brings the app delegate to the protocol type, so both sides point to the same base
    // part of the object when they are compared.
    EXPECT_EQ(checker->delegate(), std::dynamic_pointer_cast<VersionCheckerDelegate>(appDelegate()));
    app.reset();
    checker.reset();
    launch("VersionCheckerPlainApp");
    EXPECT_FALSE(checker->delegate());
    // Told nothing, and nothing fails, without a delegate.
    handOver(store("1.9", "Same"));
}

TEST_F(VersionCheckerAlerts, ANewerVersionIsDetectedThenShownWithThreeButtons) {
    launch();
    handOver(store("2.0", "Faster boarding passes"));
    // One entry is expected, so showing the alert must not by itself add a call to the delegate.
    EXPECT_EQ(appDelegate()->calls, std::vector<std::string>{"did-detect 2.0 Faster boarding passes"});
    auto alert = checker->visibleRemoteAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(textOf(alert->title()), "New version available (2.0)");
    EXPECT_EQ(textOf(alert->message()), "Faster boarding passes");
    EXPECT_EQ(buttonTitles(*alert), (std::vector<std::string>{"Ignore", "Download", "Remind Me Later"}));
    // Index 0 is "Ignore" here, as it comes first; the order of the titles decides which button
    // cancels.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    // No second alert while one is up.
    handOver(store("2.0", "Faster boarding passes"));
    // The pointers are compared, not the titles, so an alert replaced by an equal one would fail
    // as well.
    EXPECT_EQ(checker->visibleRemoteAlert(), alert);
}

TEST_F(VersionCheckerAlerts, TheThreeAnswersKeepTheirState) {
    struct Case {
        const char* button;
        const char* call;
        bool ignored;
        bool reminded;
    };
    for (const Case& c : {Case{"Ignore", "ignore 2.0", true, false}, Case{"Remind Me Later", "remind 2.0", false, true},
                          Case{"Download", "download 2.0", false, false}}) {
        SCOPED_TRACE(c.button);
        launch();
        // Declining the store page keeps the "Download" case to its own effect on the saved state,
        // with no sheet or link to follow.
        appDelegate()->openStore = false;
        // A reminder from five days ago is put in place so that each answer has something to
        // change: "Ignore" and "Download" must clear it, and "Remind Me Later" must replace it.
        checker->setLastReminded(NSDate::dateWithTimeIntervalSinceNow(-86400 * 5));
        handOver(store("2.0", "Notes"));
        appDelegate()->calls.clear();
        tapButton(c.button);
        // Only the first call is compared, because "Download" is followed by the question whether
        // to open the store.
        EXPECT_EQ(appDelegate()->calls.front(), c.call);
        EXPECT_EQ(textOf(checker->ignoredVersion()), c.ignored ? "2.0" : "(nil)");
        EXPECT_EQ(static_cast<bool>(checker->lastReminded()), c.reminded);
        // The old reminder lies 432000 seconds back, so a tolerance of 5 seconds tells a fresh
        // date from one that was left as it was.
        if (c.reminded) {
            EXPECT_NEAR(checker->lastReminded()->timeIntervalSinceNow(), 0, 5);
        }
        EXPECT_FALSE(checker->visibleRemoteAlert());
        // Kept on disk: a fresh read of the defaults sees the same.
        NSUserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(textOf(checker->ignoredVersion()), c.ignored ? "2.0" : "(nil)");
        app.reset();
        checker.reset();
        // The ignored version is on disk and outlives the checker. Without this removal the
        // "Ignore" case would leave 2.0 ignored, and the next case would get no alert to tap.
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("VersionCheckerIgnoreVersion");
    }
}

TEST_F(VersionCheckerAlerts, WithoutAnIgnoreLabelDownloadIsTheCancelButtonAndRecordsNoIgnore) {
    launch();
    appDelegate()->openStore = false;
    // An empty label leaves the button out altogether, so the ones behind it move up by one index.
    checker->setIgnoreButtonLabel(NSStr(""));
    handOver(store("2.0", "Notes"));
    auto alert = checker->visibleRemoteAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(buttonTitles(*alert), (std::vector<std::string>{"Download", "Remind Me Later"}));
    tapButton("Download");
    // "Download" now sits at index 0, where "Ignore" was. An answer judged by a fixed index would
    // record 2.0 as ignored here.
    EXPECT_FALSE(checker->ignoredVersion());
    // The question is the last call, so nothing was presented after the delegate had said no.
    EXPECT_EQ(appDelegate()->calls.back(), "should-open-store");

    // Remind Me Later moved to index 1 and still reminds.
    handOver(store("2.0", "Notes"));
    tapButton("Remind Me Later");
    // No reminder was set beforehand in this test, so its presence comes from this tap.
    EXPECT_TRUE(checker->lastReminded());
    EXPECT_FALSE(checker->ignoredVersion());
}

TEST_F(VersionCheckerAlerts, WithoutARemindLabelTheAlertHasIgnoreAndDownloadOnly) {
    launch();
    checker->setRemindButtonLabel(NSStr(""));
    // Grouping moves the version from the title into the message: the title ends without "(2.0)",
    // and the notes follow a "Version 2.0" heading and a blank line.
    checker->setGroupNotesByVersion(true);
    handOver(store("2.0", "Notes"));
    auto alert = checker->visibleRemoteAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(textOf(alert->title()), "New version available");
    EXPECT_EQ(textOf(alert->message()), "Version 2.0\n\nNotes");
    EXPECT_EQ(buttonTitles(*alert), (std::vector<std::string>{"Ignore", "Download"}));
}

TEST_F(VersionCheckerAlerts, DownloadPresentsTheStoreSheetOverTheTopmostController) {
    launch();
    auto root = appDelegate()->window()->rootViewController();
    auto cover = UIViewController::make<UIViewController>();
    // Presented without animation so that the cover is the topmost controller straight away. The
    // sheet must then appear over the cover, not over the root, which is already presenting.
    root->presentViewController(cover, false, nullptr);
    handOver(store("2.0", "Notes"));
    // Drops the detection call, so the sequence below starts with the tap.
    appDelegate()->calls.clear();
    tapButton("Download");
    app->advance(1);  // the sheet's presentation
    auto sheet = as<SKStoreProductViewController>(cover->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(textOf(sheet->itemIdentifier()), "904052407");
    EXPECT_EQ(appDelegate()->calls, (std::vector<std::string>{"download 2.0", "should-open-store", "presented-sheet"}));
    // The sheet and the link exclude each other: once the sheet is presented, no link may be
    // opened too.
    EXPECT_TRUE(app->application()->openedURLs().empty());
    // Calls the checker as the sheet's delegate, in place of a user closing the sheet; the checker
    // itself has to dismiss it and then tell its own delegate.
    checker->productViewControllerDidFinish(*sheet);
    app->advance(0.5);
    EXPECT_FALSE(cover->presentedViewController());
    EXPECT_EQ(appDelegate()->calls.back(), "dismissed-sheet");
}

TEST_F(VersionCheckerAlerts, DownloadWithoutTheSheetOpensTheFullStoreLink) {
    struct Case {
        uint64_t id;
        const char* link;
    };
    // The second identifier is 2 to the power of 32 plus 7, or 4294967303. Cut to 32 bits it would
    // be 7, so the link shows that the full width is kept.
    for (const Case& c : {Case{904052407, "itms-apps://itunes.apple.com/app/id904052407"},
                          Case{4294967296ULL + 7, "itms-apps://itunes.apple.com/app/id4294967303"}}) {
        SCOPED_TRACE(c.link);
        launch();
        checker->setAppStoreID(c.id);
        // With the sheet turned off, the checker falls back to opening a link, which the test
        // application records.
        checker->setDisplayAppUsingStorekitIfAvailable(false);
        handOver(store("2.0", "Notes"));
        tapButton("Download");
        auto opened = app->application()->openedURLs();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0]->absoluteString()->text(), c.link);
        app.reset();
        checker.reset();
    }
    // An update link of the app's own wins; the store page is not opened when the delegate declines.
    launch();
    checker->setDisplayAppUsingStorekitIfAvailable(false);
    checker->setUpdateURL(NSURL::URLWithString("https://example.org/get"));
    handOver(store("2.0", "Notes"));
    tapButton("Download");
    ASSERT_EQ(app->application()->openedURLs().size(), 1u);
    EXPECT_EQ(app->application()->openedURLs()[0]->absoluteString()->text(), "https://example.org/get");
    appDelegate()->openStore = false;
    handOver(store("2.1", "Notes"));
    tapButton("Download");
    // The list keeps growing while the app lives, so a count that stays at 1 means that the second
    // tap opened nothing.
    EXPECT_EQ(app->application()->openedURLs().size(), 1u);
}

TEST_F(VersionCheckerAlerts, OutcomesWithoutAnAlert) {
    launch();
    // Equal version: did-not-detect.
    handOver(store("1.9", "Same"));
    EXPECT_EQ(appDelegate()->calls, std::vector<std::string>{"did-not-detect"});
    // Ignored: detected, then nothing; in preview mode the alert shows anyway.
    appDelegate()->calls.clear();
    // The ignored version stops only the alert: the delegate still hears of 2.0, as the single
    // call below shows.
    checker->setIgnoredVersion(NSStr("2.0"));
    handOver(store("2.0", "Notes"));
    EXPECT_EQ(appDelegate()->calls, std::vector<std::string>{"did-detect 2.0 Notes"});
    EXPECT_FALSE(checker->visibleRemoteAlert());
    // Preview mode overrides the ignored version, which is still 2.0 at this point.
    checker->setPreviewMode(true);
    handOver(store("2.0", "Notes"));
    EXPECT_TRUE(checker->visibleRemoteAlert());
    // A failure: no dictionary, the error handed to the delegate.
    appDelegate()->calls.clear();
    testing::internal::CaptureStderr();
    handOver(nullptr, NSError::errorWithDescription(VersionCheckerErrorDomain, 2, "not there"));
    // The explicit null replaces the error of the line before, so this failure has no reason to
    // report and takes the log text for an unknown error.
    handOver(nullptr, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(appDelegate()->calls, (std::vector<std::string>{"failed 2", "failed nil"}));
    EXPECT_NE(log.find("VersionChecker update check failed because: not there"), std::string::npos);
    EXPECT_NE(log.find("VersionChecker update check failed because an unknown error occured"), std::string::npos);
}

TEST_F(VersionCheckerAlerts, OlderSelectorsAreAskedAfterTheirNotice) {
    launch();
    auto older = std::make_shared<OlderDelegate>();
    // A delegate set by hand takes the place of the application's delegate, which would otherwise
    // answer as the fallback.
    checker->setDelegate(older);
    checker->setRemindButtonLabel(NSStr(""));
    testing::internal::CaptureStderr();
    handOver(store("2.0", "Notes"));
    handOver(nullptr, NSError::errorWithDescription(VersionCheckerErrorDomain, 1, "mismatch"));
    const std::string log = testing::internal::GetCapturedStderr();
    // One entry per hand-over: this delegate overrides none of the newer methods, so both outcomes
    // have to arrive through the older ones.
    EXPECT_EQ(older->calls, (std::vector<std::string>{"detected 2.0", "failed 1"}));
    EXPECT_NE(log.find("VersionCheckerDetectedNewVersion:details: delegate method is deprecated, use "
                       "VersionCheckerDidDetectNewVersion:details: instead"),
              std::string::npos);
    EXPECT_NE(log.find("VersionCheckerVersionCheckFailed: delegate method is deprecated, use "
                       "VersionCheckerVersionCheckDidFailWithError: instead"),
              std::string::npos);
}

TEST_F(VersionCheckerAlerts, LongNotesAreFittedInLandscapeOnly) {
    std::string notes;
    for (int i = 0; i < 40; ++i) notes += "Line " + std::to_string(i) + " of what is new in this version\n";
    // Runs the same notes through a new app for each orientation and returns the alert's height
    // with the line limit of its message label. The orientation is set before the hand-over,
    // because the alert is fitted before it shows.
    auto heightIn = [&](UIInterfaceOrientation orientation) {
        launch();
        app->application()->setStatusBarOrientation(orientation);
        handOver(store("2.0", notes.c_str()));
        auto alert = checker->visibleRemoteAlert();
        // Fatal assertions need a function that returns void, and this lambda returns a pair. It
        // therefore goes on after a failure, and the fallbacks of 0 and -1 keep the null pointers
        // from being used.
        EXPECT_TRUE(alert);
        const CGFloat height = alert ? alert->frame().size.height : 0;
        std::shared_ptr<UILabel> message;
        // The label has no name to look it up by, so it is found by its text, which must equal the
        // alert's message.
        for (const auto& view : alert->subviews())
            if (auto label = std::dynamic_pointer_cast<UILabel>(view);
                label && label->text() && label->text()->text() == alert->message()->text())
                message = label;
        EXPECT_TRUE(message);
        const long lines = message ? message->numberOfLines() : -1;
        app.reset();
        checker.reset();
        return std::make_pair(height, lines);
    };
    const auto portrait = heightIn(UIInterfaceOrientation::Portrait);
    const auto landscape = heightIn(UIInterfaceOrientation::LandscapeRight);
    // Notes taller than the screen: in landscape the alert is cut to the window's height less 10
    // points before it shows, its message label set to wrap without a line limit.
    const CGFloat window = UIScreen::mainScreen()->bounds().size.height;
    // Shows that the notes really are too tall when nothing is cut; otherwise the landscape height
    // would prove little.
    EXPECT_GT(portrait.first, window - 10);
    EXPECT_EQ(landscape.first, window - 10);
    // A limit of 0 lines means no limit for a UILabel, so the text wraps as far as its frame
    // allows.
    EXPECT_EQ(landscape.second, 0);
}

// An alert shown upright is fitted again when the phone turns to landscape while it shows (the
// device's notice, then the fit on the main queue); one that fits already is left alone.
TEST_F(VersionCheckerAlerts, TurningThePhoneFitsTheShownAlert) {
    std::string notes;
    for (int i = 0; i < 40; ++i) notes += "Line " + std::to_string(i) + " of what is new in this version\n";
    launch();
    handOver(store("2.0", notes.c_str()));
    auto alert = checker->visibleRemoteAlert();
    ASSERT_TRUE(alert);
    const CGFloat window = UIScreen::mainScreen()->bounds().size.height;
    const CGFloat upright = alert->frame().size.height;
    // A precondition of the test: an alert that already fitted would be left alone, and the last
    // expectation would not show a new fit.
    ASSERT_GT(upright, window - 10);

    // Turned while the status bar still stands upright: nothing to fit yet.
    NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification, nullptr);
    // Advancing by zero runs what is queued on the main queue without moving the clock on.
    app->advance(0);
    EXPECT_EQ(alert->frame().size.height, upright);

    // The status bar is turned before the notice is posted, since the fit goes by the status bar's
    // orientation; the notice alone changed nothing above.
    app->application()->setStatusBarOrientation(UIInterfaceOrientation::LandscapeLeft);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification, nullptr);
    EXPECT_EQ(alert->frame().size.height, upright);  // the fit waits for the main queue
    app->advance(0);
    EXPECT_EQ(alert->frame().size.height, window - 10);
}

// The notes of what is new in the version just installed, from the app's own list.
TEST_F(VersionCheckerAlerts, LocalNotesShowOnceAfterAnUpdate) {
    const std::string bundle = path("App");
    std::filesystem::create_directories(bundle);
    ASSERT_TRUE(writeToFile(
        *NSDictionary::dictionaryWithPairs(
            {{NSStr("1.9"), NSStr("Seat maps")}, {NSStr("1.8"), NSStr("Gate alerts")}, {NSStr("1.7"), NSStr("Older")}}),
        bundle + "/versions.plist", true));
    // Set before the checker is used, because the path given to it below is just a file name,
    // looked up in the main bundle.
    NSBundle::setMainBundlePath(bundle);
    launch();
    checker->setLocalVersionsPlistPath(NSStr("versions.plist"));
    // The first launch only records the version.
    checker->checkIfNewVersion();
    EXPECT_EQ(textOf(checker->lastVersion()), "1.9");
    // With no earlier version on record there is nothing to call an update, so a new user sees no
    // notes.
    EXPECT_FALSE(checker->visibleLocalAlert());
    app.reset();
    checker.reset();

    // After an update from 1.7: the notes of 1.8 and 1.9, the reminder cleared.
    NSUserDefaults::standardUserDefaults()->setObjectForKey(NSStr("1.7"), "VersionCheckerLastVersionChecked");
    launch();
    checker->setLocalVersionsPlistPath(NSStr("versions.plist"));
    // A reminder is set so that its clearing can be seen: one left from the old version would
    // concern an update that is now installed.
    checker->setLastReminded(NSDate::date());
    checker->checkIfNewVersion();
    app->advance(0.5);
    EXPECT_FALSE(checker->lastReminded());
    auto alert = checker->visibleLocalAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(textOf(alert->title()), "New in this version");
    // Of the list 1.9, 1.8 and 1.7, the entries above the last version seen are taken, newest
    // first. 1.7 itself is left out, since its user has already had it.
    EXPECT_EQ(textOf(alert->message()), "Seat maps\nGate alerts");
    EXPECT_EQ(textOf(checker->lastVersion()), "1.7");  // advances only when dismissed
    tapButton("OK");
    // Dismissing the alert records 1.9, so the same notes are not due again at the next launch.
    EXPECT_EQ(textOf(checker->lastVersion()), "1.9");
    EXPECT_FALSE(checker->visibleLocalAlert());
}

}  // namespace

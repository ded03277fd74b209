// Tracked screens: a screen view each time the screen has come on screen,
// with its name kept in the tracker for later hits; nothing but an info line
// without a name; the facade's default tracker when the screen has none, down
// to the hit store. Driven as an app on the manual clock, with no display.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKDataStore.h"
#include "AnalyticsKit/ATKThread.h"
#include "AnalyticsKit/ATKTrackedViewController.h"
#include "AnalyticsKit/ATKTrackerImpl.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "RecordingATKLogger.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace atk_tracked_view_tests {

// The first screen of the test app's navigation stack.
std::shared_ptr<UIViewController>& rootScreen() {
    // The app delegate is created by a factory without arguments, so a test passes its first
    // screen through this static. It has to be set before the UITestApp is constructed, and
    // cleared afterwards, or the screen would live on into the next test.
    static std::shared_ptr<UIViewController> root;
    return root;
}

// Builds the smallest app the tests need: a window whose root is a navigation controller around
// rootScreen(). It reads rootScreen() once, during launch, so a later change to the static has no
// effect on a running app. It holds the window and the navigation controller so that a test can
// push and pop screens.
class TrackedScreenAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        navigation_ = UINavigationController::makeWithRootViewController(rootScreen());
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }
    std::shared_ptr<UINavigationController> navigation() const { return navigation_; }

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> navigation_;
};

void registerTrackedScreenApp() {
    // Both fixtures call this from SetUp, so it runs once per test, while the class name should be
    // registered once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "TrackedScreenApp", .superclassName = "UIResponder", .factory = [] {
                             // Each call makes a new delegate, so a second launch in the same
                             // process does not see the window of the first.
                             return std::make_shared<TrackedScreenAppDelegate>();
                         }});
    });
}

// Takes the trackers' hits instead of a dispatcher.
class RecordingSender : public ATKDispatchSender {
public:
    void queueDispatch(const std::shared_ptr<NSDictionary>& parameters) override { maps.push_back(parameters); }
    void queueModel(const std::shared_ptr<ATKTrackerModel>& model) override {
        // The model is turned into its hit map on arrival, so hits() can treat both ways of
        // queueing alike and later changes to the tracker do not alter what was recorded.
        maps.push_back(model->buildDictionary());
    }
    // "type screen" of each hit, "-" for a missing value.
    std::vector<std::string> hits() const {
        std::vector<std::string> out;
        for (const auto& map : maps) {
            out.push_back(value(map, "&t") + " " + value(map, "&cd"));
        }
        return out;
    }
    // Static because the facade fixture also uses it, to read stored hits in the same format
    // without having a sender.
    static std::string value(const std::shared_ptr<NSDictionary>& map, const char* key) {
        id found = map->objectForKey(NSStr(key));
        return found ? found->descriptionText() : "-";
    }
    std::vector<std::shared_ptr<NSDictionary>> maps;
};

std::shared_ptr<ATKTrackedViewController> trackedScreen(const char* name) {
    auto screen = UIViewController::make<ATKTrackedViewController>();
    // Null leaves the name unset instead of setting an empty one; the test for unnamed screens
    // depends on that.
    if (name) {
        screen->setScreenName(NSStr(name));
    }
    return screen;
}

// Gives each test a tracker whose dispatcher is the recording sender, so hits end in memory and
// neither the facade nor the hit store takes part. Tests hand the tracker to their screens
// themselves.
class TrackedViewController : public ::testing::Test {
protected:
    void SetUp() override {
        registerTrackedScreenApp();
        sender_ = std::make_shared<RecordingSender>();
        tracker_ = ATKTrackerImpl::trackerWithDispatcher(sender_, NSStr("UA-12345678-9"));
        ASSERT_TRUE(tracker_);
    }
    // The static outlives the fixture, so its reference to the screen is dropped here.
    void TearDown() override { rootScreen() = nullptr; }

    std::unique_ptr<UITestApp> launch(const std::shared_ptr<UIViewController>& root) {
        // The root has to be in place before the next line, because constructing the app leads to
        // the delegate that reads it.
        rootScreen() = root;
        auto app = std::make_unique<UITestApp>("TrackedScreenApp");
        // Lets the launch finish without moving the manual clock, so the first screen view can be
        // checked as soon as this returns.
        app->advance(0);
        return app;
    }

    std::shared_ptr<RecordingSender> sender_;
    std::shared_ptr<ATKTrackerImpl> tracker_;
};

TEST_F(TrackedViewController, SendsAScreenViewEachTimeItComesOnScreen) {
    auto front = trackedScreen("Front page");
    front->setTracker(tracker_);
    auto app = launch(front);
    EXPECT_EQ(sender_->hits(), std::vector<std::string>{"appview Front page"});

    // The name stays in the tracker for later hits.
    tracker_->send(NSDictionary::dictionaryWithPairs({{NSStr("&t"), NSStr("event")}}));
    EXPECT_EQ(sender_->hits().back(), "event Front page");

    // Covered by a pushed screen and shown again when it is popped.
    auto navigation = app->delegateAs<TrackedScreenAppDelegate>()->navigation();
    auto details = trackedScreen("Flight details");
    // Both screens share one tracker, so the order of their hits can be read from a single list.
    details->setTracker(tracker_);
    navigation->pushViewController(details, true);
    // The push is animated; moving the clock lets the transition end before the pop begins. The
    // pop below needs the same.
    app->advance(1);
    navigation->popViewControllerAnimated(true);
    app->advance(1);
    // The last entry is the point of the test: the front screen was not created again, just
    // uncovered, and still sent a second screen view.
    EXPECT_EQ(sender_->hits(), (std::vector<std::string>{"appview Front page", "event Front page",
                                                         "appview Flight details", "appview Front page"}));
}

TEST_F(TrackedViewController, WithoutANameOnlyLogs) {
    ScopedRecordingLogger logger;
    auto unnamed = trackedScreen(nullptr);
    // The tracker is set, so the missing name is the one reason left for sending nothing.
    unnamed->setTracker(tracker_);
    auto app = launch(unnamed);
    EXPECT_TRUE(sender_->maps.empty());
    EXPECT_EQ(logger->texts(), std::vector<std::string>{"info|Tracked view controller missing view name."});
}

TEST_F(TrackedViewController, TheTrackerIsNotOwned) {
    auto screen = trackedScreen("Front page");
    screen->setTracker(tracker_);
    // The weak pointer has to be taken while the tracker is alive. The fixture holds the only
    // strong reference, so after reset() a lock that succeeds would mean the screen had kept the
    // tracker.
    std::weak_ptr<ATKTrackerImpl> weak = tracker_;
    tracker_.reset();
    EXPECT_EQ(weak.lock(), nullptr);
    // The screen then answers null instead of a pointer to a destroyed tracker.
    EXPECT_EQ(screen->tracker(), nullptr);
}

// The facade's default tracker, its dispatcher and the hit store in a home of
// the test's own.
class TrackedViewControllerWithFacade : public TemporaryHomeTest {
protected:
    void SetUp() override {
        // The base class runs first because home() is used below; TearDown mirrors this and calls
        // the base last.
        TemporaryHomeTest::SetUp();
        registerTrackedScreenApp();
        std::filesystem::create_directories(home() + "/Library");
    }
    void TearDown() override {
        rootScreen() = nullptr;
        // The facade is one shared object, so it is reset to keep this test's tracker out of later
        // ones. The main loop is drained after that and before the base TearDown, so that work
        // still queued runs before the test's home is given up.
        ATK::sharedInstance()->reset();
        drainMainRunLoop();
        TemporaryHomeTest::TearDown();
    }
    // The stored hits' "screen type" pairs, read once the worker thread has
    // handled what the main thread gave it.
    static std::vector<std::string> storedHits() {
        std::vector<std::string> out;
        // One pass waits for the work queued before it. That work may itself queue more on the
        // worker, so a few passes are made before the store is read.
        for (int pass = 0; pass < 3; ++pass) {
            performOnThread(
                ATKWorkerThread(), [] {}, true);
        }
        // The store is read on the worker thread. The call waits for the block to finish, which is
        // what makes it valid to capture the local list by reference.
        performOnThread(
            ATKWorkerThread(),
            [&] {
                // A limit of 0 does not mean no hits: the test below gets its stored hit back
                // through this call.
                auto hits = ATK::sharedInstance()->dispatcher()->dataStore()->fetchHitsWithLimit(0, nullptr);
                // ASSERT leaves just this block, not storedHits(). The caller then gets a shorter
                // list and its own comparison fails too. Inside storedHits() itself ASSERT would
                // not compile, as that function returns a value.
                ASSERT_TRUE(hits);
                for (const id& hit : hits->allObjects()) {
                    auto parameters = as<NSDictionary>(hit->valueForKey("parameters"));
                    ASSERT_TRUE(parameters);
                    out.push_back(RecordingSender::value(parameters, "&t") + " " +
                                  RecordingSender::value(parameters, "&cd"));
                }
            },
            true);
        return out;
    }
};

TEST_F(TrackedViewControllerWithFacade, TheDefaultTrackersScreenViewReachesTheHitStore) {
    auto atk = ATK::sharedInstance();
    atk->setDispatchInterval(0);
    auto tracker = atk->trackerWithTrackingId(NSStr("UA-12345678-9"));
    ASSERT_TRUE(tracker);
    // The first tracker created becomes the default one. The screen below is given no tracker, so
    // its hit can reach the store only if it asks the facade for this one.
    ASSERT_EQ(atk->defaultTracker(), tracker);

    rootScreen() = trackedScreen("Front page");
    UITestApp app("TrackedScreenApp");
    app.advance(0);
    EXPECT_EQ(storedHits(), std::vector<std::string>{"appview Front page"});
    // As with a tracker set by hand, the screen's name stays behind as a value of the tracker.
    EXPECT_EQ(tracker->get(NSStr("&cd"))->text(), "Front page");
}

}  // namespace atk_tracked_view_tests

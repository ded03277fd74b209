// The application's life cycle: the order of the delegate's callbacks and the
// notifications, background tasks running out, the significant time change,
// and launching by class name.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationStateName.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"

namespace lifecycle_tests {

using Log = std::vector<std::string>;

Log& log() {
    static Log entries;
    return entries;
}

// Logs each callback with the application's state at the time.
class RecordingDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                  const std::shared_ptr<NSDictionary>& options) override {
        record("didFinishLaunching", application);
        EXPECT_EQ(options, nullptr);
        return true;
    }
    void applicationDidBecomeActive(const std::shared_ptr<UIApplication>& application) override {
        record("didBecomeActive", application);
    }
    void applicationWillResignActive(const std::shared_ptr<UIApplication>& application) override {
        record("willResignActive", application);
    }
    void applicationDidEnterBackground(const std::shared_ptr<UIApplication>& application) override {
        record("didEnterBackground", application);
    }
    void applicationWillEnterForeground(const std::shared_ptr<UIApplication>& application) override {
        record("willEnterForeground", application);
    }
    void applicationWillTerminate(const std::shared_ptr<UIApplication>& application) override {
        record("willTerminate", application);
    }
    void applicationDidReceiveMemoryWarning(const std::shared_ptr<UIApplication>& application) override {
        record("didReceiveMemoryWarning", application);
    }
    void applicationSignificantTimeChange(const std::shared_ptr<UIApplication>& application) override {
        record("significantTimeChange", application);
    }

private:
    static void record(const std::string& callback, const std::shared_ptr<UIApplication>& application) {
        EXPECT_EQ(application, UIApplication::sharedApplication());
        log().push_back(callback + " (" + applicationStateName(application->applicationState()) + ")");
    }
};

// A class of the registry that is no application delegate.
class NotADelegate : public NSObject {};

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "LifecycleTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<RecordingDelegate>();
                         }});
        NSRegisterClass({.name = "LifecycleTestsNotADelegate", .superclassName = "NSObject", .factory = [] {
                             return std::make_shared<NotADelegate>();
                         }});
        NSRegisterClass({.name = "LifecycleTestsNoFactory", .superclassName = "NSObject"});
    });
}

const std::vector<std::string> kLifecycleNotifications = {
    UIApplicationDidFinishLaunchingNotification,      UIApplicationDidBecomeActiveNotification,
    UIApplicationWillResignActiveNotification,        UIApplicationDidEnterBackgroundNotification,
    UIApplicationWillEnterForegroundNotification,     UIApplicationWillTerminateNotification,
    UIApplicationDidReceiveMemoryWarningNotification, UIApplicationSignificantTimeChangeNotification,
};

// Logs the life-cycle notifications (the name without its "UIApplication"
// prefix and "Notification" suffix) while it lives, and checks they come from
// the shared application.
class NotificationRecorder {
public:
    NotificationRecorder() {
        for (const auto& name : kLifecycleNotifications) {
            NSNotificationCenter::defaultCenter()->addObserver(
                token_,
                [name](const std::shared_ptr<NSNotification>& notification) {
                    EXPECT_EQ(notification->object(), UIApplication::sharedApplication());
                    log().push_back(name.substr(13, name.size() - 13 - 12));
                },
                name, nullptr);
        }
    }
    ~NotificationRecorder() { NSNotificationCenter::defaultCenter()->removeObserver(token_); }

private:
    id token_ = std::make_shared<NSObject>();
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        log().clear();
    }
    void TearDown() override { log().clear(); }

    NotificationRecorder recorder_;
};

TEST_F(Lifecycle, LaunchTellsTheDelegateThenBecomesActive) {
    UITestApp app("LifecycleTestsDelegate");
    EXPECT_EQ(log(), (Log{"didFinishLaunching (inactive)", "DidFinishLaunching", "didBecomeActive (active)",
                          "DidBecomeActive"}));
    EXPECT_EQ(app.application()->applicationState(), UIApplicationState::Active);
    EXPECT_NE(app.delegateAs<RecordingDelegate>(), nullptr);
    // The delegate is the application's next responder.
    EXPECT_EQ(app.application()->nextResponder(), app.delegateAs<RecordingDelegate>());
}

// The device's events after launch, in order, and what the application reports.
TEST_F(Lifecycle, DeviceEventsInThePlatformsOrder) {
    struct Case {
        const char* name;
        std::vector<void (UITestApp::*)()> steps;
        Log expected;
        UIApplicationState finalState;
    };
    const std::vector<Case> cases = {
        {"minimise",
         {&UITestApp::background},
         {"willResignActive (active)", "WillResignActive", "didEnterBackground (background)", "DidEnterBackground"},
         UIApplicationState::Background},
        {"minimise and restore",
         {&UITestApp::background, &UITestApp::foreground},
         {"willResignActive (active)", "WillResignActive", "didEnterBackground (background)", "DidEnterBackground",
          "willEnterForeground (background)", "WillEnterForeground", "didBecomeActive (active)", "DidBecomeActive"},
         UIApplicationState::Active},
        {"terminate while active",
         {&UITestApp::terminate},
         {"willResignActive (active)", "WillResignActive", "willTerminate (inactive)", "WillTerminate"},
         UIApplicationState::Inactive},
        {"terminate in the background",
         {&UITestApp::background, &UITestApp::terminate},
         {"willResignActive (active)", "WillResignActive", "didEnterBackground (background)", "DidEnterBackground",
          "willTerminate (background)", "WillTerminate"},
         UIApplicationState::Background},
        {"steps that do not apply change nothing",
         {&UITestApp::foreground, &UITestApp::background, &UITestApp::background, &UITestApp::terminate,
          &UITestApp::terminate, &UITestApp::foreground},
         {"willResignActive (active)", "WillResignActive", "didEnterBackground (background)", "DidEnterBackground",
          "willTerminate (background)", "WillTerminate"},
         UIApplicationState::Background},
        {"memory warning",
         {&UITestApp::memoryWarning},
         {"didReceiveMemoryWarning (active)", "DidReceiveMemoryWarning"},
         UIApplicationState::Active},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UITestApp app("LifecycleTestsDelegate");
        log().clear();
        for (const auto step : c.steps) (app.*step)();
        EXPECT_EQ(log(), c.expected);
        EXPECT_EQ(app.application()->applicationState(), c.finalState);
    }
}

// Background tasks run out 180 s after the application entered the
// background: their handlers run then, once, and the tasks end.
TEST_F(Lifecycle, BackgroundTasksRunOutAfter180SecondsInTheBackground) {
    UITestApp app("LifecycleTestsDelegate");
    const auto application = app.application();
    Log expired;
    std::vector<NSTimeInterval> times;
    auto handler = [&](const std::string& name) {
        return [&, name] {
            expired.push_back(name);
            times.push_back(NSRunLoopClock::now());
        };
    };
    const auto early = application->beginBackgroundTaskWithExpirationHandler(handler("early"));
    const auto ended = application->beginBackgroundTaskWithExpirationHandler(handler("ended"));
    EXPECT_NE(early, UIBackgroundTaskInvalid);
    EXPECT_NE(ended, early);

    app.advance(500);  // active: tasks do not run out
    EXPECT_TRUE(expired.empty());
    app.background();
    const NSTimeInterval enteredAt = NSRunLoopClock::now();
    app.advance(100);
    const auto late = application->beginBackgroundTaskWithExpirationHandler(handler("late"));
    application->endBackgroundTask(ended);
    app.advance(79.9);
    EXPECT_TRUE(expired.empty());
    app.advance(0.1);
    // A task begun in the background has only what is left of the time.
    EXPECT_EQ(expired, (Log{"early", "late"}));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_DOUBLE_EQ(times[0], enteredAt + UIBackgroundTaskTimeLimit);
    app.advance(1000);
    EXPECT_EQ(expired.size(), 2u) << "each handler runs once";
    application->endBackgroundTask(late);  // already ended: ignored
    application->endBackgroundTask(UIBackgroundTaskInvalid);

    // Coming back stops the count; the next stay in the background starts it again.
    const auto again = application->beginBackgroundTaskWithExpirationHandler(handler("again"));
    EXPECT_NE(again, late);
    app.foreground();
    app.advance(1000);
    EXPECT_EQ(expired.size(), 2u);
    app.background();
    app.advance(179);
    EXPECT_EQ(expired.size(), 2u);
    app.advance(1);
    EXPECT_EQ(expired.back(), "again");
}

// A handler may end other tasks or begin new ones: a task ended by an earlier
// handler does not run out, and a new one waits for the next stay in the background.
TEST_F(Lifecycle, ExpirationHandlersMayEndAndBeginTasks) {
    UITestApp app("LifecycleTestsDelegate");
    const auto application = app.application();
    Log expired;
    UIBackgroundTaskIdentifier second = UIBackgroundTaskInvalid;
    application->beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back("first");
        application->endBackgroundTask(second);
        application->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("new"); });
    });
    second = application->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("second"); });
    app.background();
    app.advance(UIBackgroundTaskTimeLimit);
    EXPECT_EQ(expired, (Log{"first"}));
    app.foreground();
    app.background();
    app.advance(UIBackgroundTaskTimeLimit);
    EXPECT_EQ(expired, (Log{"first", "new"}));
}

// Local midnight on the run-loop clock's date is a significant time change.
TEST_F(Lifecycle, LocalMidnightIsASignificantTimeChange) {
    std::tm evening{};
    evening.tm_year = 2026 - 1900;
    evening.tm_mon = 2;  // 10 to 12 March: no daylight-saving change in the common zones
    evening.tm_mday = 10;
    evening.tm_hour = 23;
    evening.tm_min = 59;
    evening.tm_isdst = -1;
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<NSTimeInterval>(std::mktime(&evening)));
    UITestApp app("LifecycleTestsDelegate", options);
    log().clear();
    app.advance(59.9);
    EXPECT_TRUE(log().empty());
    app.advance(0.1);
    EXPECT_EQ(log(), (Log{"significantTimeChange (active)", "SignificantTimeChange"}));
    log().clear();
    app.advance(12 * 3600);
    EXPECT_TRUE(log().empty());
    app.advance(12 * 3600);
    EXPECT_EQ(log().size(), 2u) << "the next midnight";

    // The clock set forward while the application is away: it hears of it
    // when it comes back, and the next midnight follows the new date.
    app.background();
    const auto midnight = NSDate::dateWithTimeIntervalSince1970(NSDate::date()->timeIntervalSince1970());
    app.clock().setDate(NSDate::dateWithTimeIntervalSince1970(midnight->timeIntervalSince1970() + 10 * 3600));
    log().clear();
    app.foreground();
    EXPECT_EQ(log(), (Log{"willEnterForeground (background)", "WillEnterForeground", "didBecomeActive (active)",
                          "DidBecomeActive", "significantTimeChange (active)", "SignificantTimeChange"}));
    log().clear();
    app.advance(14 * 3600 - 0.1);
    EXPECT_TRUE(log().empty());
    app.advance(0.1);
    EXPECT_EQ(log().size(), 2u);
    // Coming back without a jump is no time change.
    log().clear();
    app.background();
    app.foreground();
    EXPECT_EQ(std::count(log().begin(), log().end(), "SignificantTimeChange"), 0);
}

// The clock set while the application stays active: a jump of more than a minute, forwards or
// backwards, is a significant time change at the next pass of the main run loop, and the next midnight
// follows the new date; a smaller one is none.
TEST_F(Lifecycle, AClockJumpWhileActiveIsASignificantTimeChangeAtTheNextPass) {
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 2;  // 10 to 12 March: no daylight-saving change in the common zones
    noon.tm_mday = 10;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const auto start = static_cast<NSTimeInterval>(std::mktime(&noon));
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(start);
    UITestApp app("LifecycleTestsDelegate", options);
    app.advance(1);
    log().clear();
    // Seconds from the date now to the next local midnight.
    auto toMidnight = [] {
        const NSTimeInterval now = NSDate::date()->timeIntervalSince1970();
        const auto seconds = static_cast<std::time_t>(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        local.tm_sec = local.tm_min = local.tm_hour = 0;
        local.tm_mday += 1;
        local.tm_isdst = -1;
        return static_cast<NSTimeInterval>(std::mktime(&local)) - now;
    };
    const struct {
        const char* name;
        NSTimeInterval jump;  // seconds the date moves
        bool noticed;
    } cases[] = {
        {"half a minute forwards", 30, false},
        {"two hours forwards", 2 * 3600, true},
        {"five hours backwards", -5 * 3600, true},
        {"a minute backwards", -60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.clock().setDate(NSDate::dateWithTimeIntervalSince1970(NSDate::date()->timeIntervalSince1970() + c.jump));
        EXPECT_TRUE(log().empty()) << "nothing before the run loop's pass";
        app.advance(0.5);
        if (!c.noticed) {
            EXPECT_TRUE(log().empty());
            continue;
        }
        EXPECT_EQ(log(), (Log{"significantTimeChange (active)", "SignificantTimeChange"}));
        log().clear();
        app.advance(toMidnight() - 0.5);
        EXPECT_TRUE(log().empty());
        app.advance(1);
        EXPECT_EQ(log().size(), 2u) << "midnight on the new date";
        log().clear();
        app.advance(12 * 3600);  // noon again
    }
}

TEST_F(Lifecycle, LaunchingByAClassNameThatMakesNoDelegateRaises) {
    for (const char* name : {"LifecycleTestsUnknown", "LifecycleTestsNotADelegate", "LifecycleTestsNoFactory"}) {
        SCOPED_TRACE(name);
        EXPECT_RAISES(NSInvalidArgumentException, UITestApp app(name));
        EXPECT_TRUE(log().empty());
    }
    // Nothing was left behind: a launch works afterwards.
    UITestApp app("LifecycleTestsDelegate");
    EXPECT_EQ(app.application()->applicationState(), UIApplicationState::Active);
}

TEST_F(Lifecycle, LaunchingTwiceRaises) {
    UITestApp app("LifecycleTestsDelegate");
    EXPECT_RAISES(NSInternalInconsistencyException,
                  UIApplicationMain(0, nullptr, nullptr, NSStr("LifecycleTestsDelegate")));
    EXPECT_EQ(app.delegateAs<RecordingDelegate>(), app.application()->delegate());
}

TEST_F(Lifecycle, TheApplicationIsMainThreadOnly) {
    UITestApp app("LifecycleTestsDelegate");
    const auto application = app.application();
    std::thread([&] {
        EXPECT_RAISES(NSInternalInconsistencyException, UIApplication::sharedApplication());
        EXPECT_RAISES(NSInternalInconsistencyException, application->beginIgnoringInteractionEvents());
        EXPECT_RAISES(NSInternalInconsistencyException, application->applicationState());
    }).join();
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
}

}  // namespace lifecycle_tests

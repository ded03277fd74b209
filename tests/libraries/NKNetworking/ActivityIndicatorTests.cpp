// The network activity indicator against real operations: the counting on the
// threads that post the operations' notices, the immediate show and the
// delayed hide on the main run loop (on the manual clock), a disabled manager,
// and counts driven below zero.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSTimer.h"
#include "Loading.h"
#include "NKNetworking/NKNetworkActivityIndicatorManager.h"
#include "TestSupport/KeyValueRecorder.h"
#include "UIKit/UIApplication.h"

namespace {

::testing::Environment* const warmUp = ::testing::AddGlobalTestEnvironment(new TestServerWarmUp);

constexpr char kVisibleKey[] = "networkActivityIndicatorVisible";

class NetworkActivityIndicator : public ::testing::Test {
protected:
    void SetUp() override {
        drainMainRunLoop();
        manager->setEnabled(false);
        manager->setActivityCount(0);
        app->setNetworkActivityIndicatorVisible(false);
        shown->observe(app, {kVisibleKey}, NSKeyValueObservingOptionNew);
    }
    void TearDown() override {
        app->removeObserver(shown.get(), kVisibleKey);
        manager->setEnabled(false);
        if (auto timer = manager->activityIndicatorVisibilityTimer()) timer->invalidate();
        manager->setActivityCount(0);
        app->setNetworkActivityIndicatorVisible(false);
        drainMainRunLoop();
    }

    // The values the application's indicator was given, in order.
    static std::vector<bool> values(const KeyValueRecorder& recorder) {
        std::vector<bool> result;
        for (const auto& notice : recorder.notices())
            result.push_back(as<NSNumber>(notice.change->objectForKey(NSKeyValueChangeNewKey))->boolValue());
        return result;
    }
    // Runs the main run loop until the count has reached n: every change of
    // the count queues a perform or adds a timer there, which wakes it.
    void waitForCount(int64_t n) {
        runCurrentLoopUntil([&] { return manager->activityCount() == n; }, "the count " + std::to_string(n));
    }
    // Starts a request the server holds and waits until it is counted and
    // the main thread has handled what its start queued.
    std::shared_ptr<NKURLConnectionOperation> startHeld(const std::string& path) {
        server.answer(path, TestAnswer().withHold().withBody(path));
        auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url(path)));
        queue->addOperation(operation);
        EXPECT_TRUE(server.waitForRequest(++requests)) << path;
        waitForCount(1);
        drainMainRunLoop();
        return operation;
    }
    // Lets the held request go and waits until its finish is counted and,
    // when the manager is on, the delayed hide is made: the count drops on the
    // thread that posted the finish, which makes the hide timer (and fixes
    // its fire date) only after that, so a clock advanced before then would
    // move the hide along with it.
    void finish(const std::string& path, const std::shared_ptr<NKURLConnectionOperation>& operation) {
        server.release(path);
        runUntilFinished(operation);
        runCurrentLoopUntil(
            [&] {
                return manager->activityCount() == 0 &&
                       (!manager->isEnabled() || manager->activityIndicatorVisibilityTimer());
            },
            "the count 0 and its delayed hide");
    }

    NSManualClock clock;
    TestServer server;
    std::size_t requests = 0;  // started so far
    std::shared_ptr<NSOperationQueue> queue = std::make_shared<NSOperationQueue>();
    std::shared_ptr<NKNetworkActivityIndicatorManager> manager = NKNetworkActivityIndicatorManager::sharedManager();
    std::shared_ptr<UIApplication> app = UIApplication::sharedApplication();
    std::shared_ptr<KeyValueRecorder> shown = std::make_shared<KeyValueRecorder>();
};

TEST_F(NetworkActivityIndicator, BackToBackRequestsKeepItOnUntilTheDelayAfterTheLastOne) {
    auto counted = std::make_shared<KeyValueRecorder>();
    counted->observe(manager, {"isNetworkActivityIndicatorVisible"}, NSKeyValueObservingOptionNew);
    manager->setEnabled(true);
    auto first = startHeld("/first");
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    finish("/first", first);
    EXPECT_TRUE(manager->activityIndicatorVisibilityTimer());
    clock.advance(0.1);
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());

    auto second = startHeld("/second");
    EXPECT_FALSE(manager->activityIndicatorVisibilityTimer());  // the start ended the pending hide
    clock.advance(0.1);                                         // past the time the first hide was due
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());

    finish("/second", second);
    clock.advance(0.16);
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    clock.advance(0.01);
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());

    // One show per start, one hide at the end: never off between the requests.
    EXPECT_EQ(values(*shown), (std::vector<bool>{true, true, false}));
    // The dependent key is announced with every change of the count, on the
    // threads that posted the operations' notices.
    EXPECT_EQ(values(*counted), (std::vector<bool>{true, false, true, false}));
    manager->removeObserver(counted.get(), "isNetworkActivityIndicatorVisible");
}

TEST_F(NetworkActivityIndicator, AShowQueuedBeforeTheCountDroppedHidesNothing) {
    manager->setEnabled(true);
    manager->incrementActivityCount();
    drainMainRunLoop();
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    // A second operation comes and goes, and the first ends, before the main
    // thread handles the show the second one queued: the hide still waits.
    manager->incrementActivityCount();
    manager->decrementActivityCount();
    manager->decrementActivityCount();
    drainMainRunLoop();
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    clock.advance(kNKNetworkActivityIndicatorInvisibilityDelay);
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
    EXPECT_EQ(values(*shown), (std::vector<bool>{true, false}));
}

TEST_F(NetworkActivityIndicator, DisabledItCountsButNeverTouchesTheIndicator) {
    auto operation = startHeld("/held");
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
    finish("/held", operation);
    clock.advance(1.0);

    EXPECT_FALSE(manager->activityIndicatorVisibilityTimer());
    EXPECT_TRUE(shown->notices().empty());
}

TEST_F(NetworkActivityIndicator, CountsBelowZeroReadAsHidden) {
    manager->setEnabled(true);
    // Finishes without their starts, posted from another thread as the
    // network thread would.
    std::thread poster([] {
        auto sender = std::make_shared<NSObject>();
        for (int i = 0; i < 2; ++i)
            NSNotificationCenter::defaultCenter()->postNotificationName(NKNetworkingOperationDidFinishNotification,
                                                                        sender);
    });
    poster.join();
    EXPECT_EQ(manager->activityCount(), -2);
    EXPECT_FALSE(manager->isNetworkActivityIndicatorVisible());

    struct Step {
        const char* what;
        std::function<void()> change;
        bool visible;
    };
    const std::vector<Step> steps = {
        {"set -5", [&] { manager->setActivityCount(-5); }, false},
        {"increment to -4", [&] { manager->incrementActivityCount(); }, false},
        {"set 1", [&] { manager->setActivityCount(1); }, true},
        {"set 0", [&] { manager->setActivityCount(0); }, false},
        {"increment to 1", [&] { manager->incrementActivityCount(); }, true},
        {"decrement to 0", [&] { manager->decrementActivityCount(); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(manager->isNetworkActivityIndicatorVisible(), step.visible);
        clock.advance(kNKNetworkActivityIndicatorInvisibilityDelay);
        EXPECT_EQ(app->isNetworkActivityIndicatorVisible(), step.visible);
    }
}

}  // namespace

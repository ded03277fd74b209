// The reachability monitor: its decisions as functions of the flags, and its
// blocks and main-thread broadcast when the network is taken away and given back.
#include <gtest/gtest.h>

#include <atomic>

#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Reachability/Reachability.h"
#include "TestSupport/Watchdog.h"

namespace {

// Checks the monitor at two levels: a table feeds flag combinations to the pure decision
// functions, then real monitors watch a loopback host while a test switch takes the network away
// and returns it. A started monitor reports a change twice, through its reachable or unreachable
// block off the main thread and through a notification on the main thread, so the tests run the
// main loop to receive the latter. The switch is not tied to one monitor, which is why the fixture
// turns it back after each test.
constexpr SCNetworkReachabilityFlags T = kSCNetworkReachabilityFlagsTransientConnection;
constexpr SCNetworkReachabilityFlags R = kSCNetworkReachabilityFlagsReachable;
constexpr SCNetworkReachabilityFlags C = kSCNetworkReachabilityFlagsConnectionRequired;
constexpr SCNetworkReachabilityFlags OT = kSCNetworkReachabilityFlagsConnectionOnTraffic;
constexpr SCNetworkReachabilityFlags I = kSCNetworkReachabilityFlagsInterventionRequired;
constexpr SCNetworkReachabilityFlags OD = kSCNetworkReachabilityFlagsConnectionOnDemand;
constexpr SCNetworkReachabilityFlags L = kSCNetworkReachabilityFlagsIsLocalAddress;
constexpr SCNetworkReachabilityFlags D = kSCNetworkReachabilityFlagsIsDirect;
constexpr SCNetworkReachabilityFlags W = kSCNetworkReachabilityFlagsIsWWAN;

TEST(ReachabilityFlags, DecisionsFollowTheFlags) {
    struct Case {
        SCNetworkReachabilityFlags flags;
        // Matters only when W is set: R | W is reachable with true and not with false, while R
        // alone stays reachable with false.
        bool reachableOnWWAN;
        bool reachable;
        NetworkStatus status;
        const char* text;
    } cases[] = {
        {0, true, false, NotReachable, "-- -------"},
        {R, true, true, ReachableViaWiFi, "-R -------"},
        {R | L | D, true, true, ReachableViaWiFi, "-R -----ld"},
        {R | W, true, true, ReachableViaWWAN, "WR -------"},
        // WWAN that does not count.
        {R | W, false, false, NotReachable, "WR -------"},
        {R, false, true, ReachableViaWiFi, "-R -------"},
        // A transient connection that must first be made is not reachable ...
        {R | T | C, true, false, NotReachable, "-R ct-----"},
        // ... while either alone is.
        {R | C, true, true, ReachableViaWiFi, "-R c------"},
        {R | T, true, true, ReachableViaWiFi, "-R -t-----"},
        {R | C | W, true, true, ReachableViaWWAN, "WR c------"},
        {C | OT | OD | I, true, false, NotReachable, "-- c-iCD--"},
        {W, true, false, NotReachable, "W- -------"},
        {T | R | C | OT | I | OD | L | D | W, true, false, NotReachable, "WR ctiCDld"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReachabilityFlagsAreReachable(c.flags, c.reachableOnWWAN), c.reachable);
        EXPECT_EQ(ReachabilityStatusForFlags(c.flags, c.reachableOnWWAN), c.status);
        EXPECT_EQ(ReachabilityFlagsText(c.flags), c.text);
    }
}

class ReachabilityMonitorTest : public testing::Test {
protected:
    void TearDown() override {
        // Done here so that the network also comes back when a fatal check ends a test early. It
        // precedes the drain, so that main-thread work caused by coming back is run before the
        // next test.
        SCNetworkSetOfflineForTesting(false);
        drainMainRunLoop();
    }
};

TEST_F(ReachabilityMonitorTest, ALoopbackHostIsReachableUntilTheNetworkIsTakenAway) {
    auto reachability = Reachability::reachabilityWithHostname("127.0.0.1");
    ASSERT_NE(reachability, nullptr);
    EXPECT_TRUE(reachability->isReachable());
    EXPECT_EQ(reachability->currentReachabilityStatus(), ReachableViaWiFi);
    EXPECT_EQ(reachability->currentReachabilityString(), "WiFi");
    // The loopback address carries the local and direct flags besides R, the same set as R | L | D
    // in the table, hence WiFi as its status.
    EXPECT_EQ(reachability->currentReachabilityFlags(), "-R -----ld");
    EXPECT_FALSE(reachability->isConnectionRequired());

    // The notifier was never started, so the answers below must come from asking for the flags
    // afresh, not from a delivered change.
    SCNetworkSetOfflineForTesting(true);
    EXPECT_FALSE(reachability->isReachable());
    EXPECT_EQ(reachability->currentReachabilityStatus(), NotReachable);
    EXPECT_EQ(reachability->currentReachabilityString(), "No Connection");
    // Offline clears every flag, local and direct included, which is the table's first row.
    EXPECT_EQ(reachability->reachabilityFlags(), 0u);
    EXPECT_EQ(Reachability::reachabilityWithHostname(""), nullptr);
}

TEST_F(ReachabilityMonitorTest, ChangesReachTheBlocksOnTheQueueAndTheBroadcastOnTheMainThread) {
    auto reachability = Reachability::reachabilityWithHostname("127.0.0.1");
    ASSERT_NE(reachability, nullptr);
    // Atomic because the blocks count on another thread while the test reads on the main one.
    std::atomic<int> reachable{0}, unreachable{0};
    std::atomic<bool> blockOnMain{false};
    reachability->setReachableBlock([&](const std::shared_ptr<Reachability>&) {
        // Keeps a true once seen, so a single call on the main thread fails the check at the end,
        // whichever block it was.
        blockOnMain = blockOnMain || NSThread::isMainThread();
        ++reachable;
    });
    reachability->setUnreachableBlock([&](const std::shared_ptr<Reachability>&) {
        blockOnMain = blockOnMain || NSThread::isMainThread();
        ++unreachable;
    });
    // A plain vector is enough as long as broadcasts arrive on the main thread, the same one that
    // reads it in the wait conditions.
    std::vector<bool> broadcasts;  // whether each arrived on the main thread
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kReachabilityChangedNotification, reachability, nullptr,
        [&](const std::shared_ptr<NSNotification>& notification) {
            EXPECT_EQ(notification->object(), reachability);
            broadcasts.push_back(NSThread::isMainThread());
        });
    ASSERT_TRUE(reachability->startNotifier());

    SCNetworkSetOfflineForTesting(true);
    runCurrentLoopUntil([&] { return broadcasts.size() == 1; }, "the broadcast of going offline");
    // Read without a further wait, so this relies on the block having run by the time the
    // broadcast is received.
    EXPECT_EQ(unreachable.load(), 1);
    EXPECT_EQ(reachable.load(), 0);
    SCNetworkSetOfflineForTesting(false);
    runCurrentLoopUntil([&] { return broadcasts.size() == 2; }, "the broadcast of coming back");
    EXPECT_EQ(reachable.load(), 1);
    EXPECT_EQ(broadcasts, (std::vector<bool>{true, true}));
    EXPECT_FALSE(blockOnMain.load());

    // Stopped: no more callbacks.
    reachability->stopNotifier();
    // A change that would have raised both counts had the notifier still been running; they must
    // stay at 1 and 2.
    SCNetworkSetOfflineForTesting(true);
    drainMainRunLoop();
    EXPECT_EQ(unreachable.load(), 1);
    EXPECT_EQ(broadcasts.size(), 2u);
    // The observer's block refers to locals of this test, so it must be gone before they are.
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(ReachabilityMonitorTest, AReleasedMonitorGetsNoCallback) {
    // Shared with the block by value, so the count outlives the monitor and can still be read
    // after the release.
    auto counted = std::make_shared<std::atomic<int>>(0);
    {
        auto reachability = Reachability::reachabilityWithHostname("127.0.0.1");
        ASSERT_NE(reachability, nullptr);
        reachability->setUnreachableBlock([counted](const std::shared_ptr<Reachability>&) { ++*counted; });
        ASSERT_TRUE(reachability->startNotifier());
    }
    // The monitor went out of scope while its notifier was running, with no call to stopNotifier,
    // so its release alone has to end the callbacks.
    SCNetworkSetOfflineForTesting(true);
    drainMainRunLoop();
    EXPECT_EQ(counted->load(), 0);
}

}  // namespace

// Opening containers by id on the manual clock: the time-out, both waiting
// policies, openers that share one load, and the future's get on a thread of
// its own. The shared list of waiting notifiers is empty after every test
// (the harness checks it).
#include <gtest/gtest.h>

#include <thread>

#include "TKContainerHarness.h"

namespace tkcontainer_tests {
namespace {

class TKOpenerTest : public TKContainerHarness {
protected:
    void SetUp() override {
        TKContainerHarness::SetUp();
        makeManager();
    }
    // Opens with a notifier, and closes the container at the end of the test.
    std::shared_ptr<RecordingNotifier> openWith(const std::string& id, int openType, std::optional<double> timeout,
                                                std::shared_ptr<RecordingNotifier> notifier = nullptr) {
        if (!notifier) notifier = std::make_shared<RecordingNotifier>();
        TKContainerOpener::openContainerWithId(text(id), manager_, openType, timeout, notifier);
        closeAtEnd(manager_->getContainerById(text(id)));
        return notifier;
    }
    // Holds the container requests until the test releases them.
    void holdRequests(const tkp::TKPResource& resource) {
        holdNext(TestAnswer().withBody(answerBody(resource, "net")), 10);
    }
    bool logged(const std::string& line) {
        for (const auto& each : log_.takeLines()) seen_.push_back(each);
        return std::find(seen_.begin(), seen_.end(), line) != seen_.end();
    }
    std::vector<std::string> seen_;
};

TEST_F(TKOpenerTest, WithoutALoadTheTimeoutDeliversTheDefaultContainerAtTwoSeconds) {
    holdRequests(sampleResource("late"));
    const auto notifier = openWith("TK-T", TKContainerOpener::kOpenTypePreferNonDefault, std::nullopt);
    drainMainQueue();
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 1; }, "the network request after the disk miss");
    advanceTo(1.9);
    EXPECT_EQ(notifier->calls(), 0u);
    advanceTo(2.0);
    ASSERT_EQ(notifier->calls(), 1u);
    EXPECT_DOUBLE_EQ(notifier->time(), kNow + 2.0);
    EXPECT_TRUE(notifier->container()->isDefault());
    EXPECT_EQ(notifier->container(), manager_->getContainerById(text("TK-T")));
    clock_.advance(10);
    EXPECT_EQ(notifier->calls(), 1u);
}

TEST_F(TKOpenerTest, InDefaultContainerModeEveryOpenEndsByItsTimer) {
    serve("TK-D1", sampleResource("unused"));
    serve("TK-D2", sampleResource("unused"));
    manager_->setRefreshMode(TKManager::kRefreshModeDefaultContainer);
    const auto fresh = openWith("TK-D1", TKContainerOpener::kOpenTypePreferFresh, 3.0);
    const auto nonDefault = openWith("TK-D2", TKContainerOpener::kOpenTypePreferNonDefault, 1.0);
    drainMainQueue();
    clock_.advance(0.99);
    EXPECT_EQ(nonDefault->calls(), 0u);
    clock_.advance(0.01);
    EXPECT_EQ(nonDefault->calls(), 1u);
    clock_.advance(2);
    ASSERT_EQ(fresh->calls(), 1u);
    EXPECT_DOUBLE_EQ(fresh->time(), kNow + 3.0);
    EXPECT_TRUE(fresh->container()->isDefault());
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(TKOpenerTest, TwoOpenersOfOneIdShareTheFirstOnesLoadAndTimer) {
    holdRequests(sampleResource("late"));
    std::vector<std::string> order;
    const auto first = openWith("TK-2", 0, 2.0, std::make_shared<RecordingNotifier>("first", &order));
    // The second one's shorter time-out arms no timer: it joins the first open.
    const auto second = openWith("TK-2", 1, 0.5, std::make_shared<RecordingNotifier>("second", &order));
    EXPECT_EQ(TKContainerOpener::waitingContainerIds(), std::vector<std::string>{"TK-2"});
    clock_.advance(1.9);
    EXPECT_TRUE(order.empty());
    clock_.advance(0.1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first->container(), second->container());
    // A later open of the delivered container delivers at once, on this thread.
    const auto third = openWith("TK-2", 0, 5.0);
    EXPECT_EQ(third->calls(), 1u);
    EXPECT_EQ(third->container(), first->container());
    clock_.advance(10);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(third->calls(), 1u);
}

// Wait-for-fresh: a saved copy 13 hours old is not fresh, so the disk success
// does not deliver and the network success does; one 2 hours old is.
TEST_F(TKOpenerTest, WaitForFreshDeliversOnTheNetworkAnswerForAStaleCopyAndOnTheDiskForAFreshOne) {
    writeCache("TK-OLD", sampleResource("from disk"), 13 * kHour);
    writeCache("TK-NEW", sampleResource("from disk"), 2 * kHour);
    holdRequests(sampleResource("from network", "2"));
    const auto stale = openWith("TK-OLD", TKContainerOpener::kOpenTypePreferFresh, 10.0);
    const auto recent = openWith("TK-NEW", TKContainerOpener::kOpenTypePreferFresh, 10.0);
    const auto staleContainer = manager_->getContainerById(text("TK-OLD"));

    pumpUntil([&] { return recent->calls() == 1 && !staleContainer->isDefault(); }, "both disk loads");
    EXPECT_EQ(recent->container()->stringForKey(text("greeting"))->text(), "from disk");
    EXPECT_EQ(stale->calls(), 0u);
    EXPECT_EQ(staleContainer->stringForKey(text("greeting"))->text(), "from disk");

    // The stale copy asks the network at once; the recent one waits 10 hours.
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 1; }, "the stale container's request");
    release();
    pumpUntil([&] { return stale->calls() == 1; }, "the network answer");
    EXPECT_EQ(stale->container()->stringForKey(text("greeting"))->text(), "from network");
    EXPECT_NEAR(stale->time(), kNow, 0.01);
    EXPECT_EQ(server_.requestCount(), 1u);
}

// Wait-for-non-default: the disk's failure (no saved copy) leads to the
// network and does not deliver; the network's failure does, with the default.
TEST_F(TKOpenerTest, WaitForNonDefaultSkipsADiskFailureButDeliversOnANetworkFailure) {
    holdNext(TestAnswer().withStatus(500));
    const auto notifier = openWith("TK-F", TKContainerOpener::kOpenTypePreferNonDefault, 10.0);
    drainMainQueue();
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 1; }, "the request after the disk failure");
    EXPECT_EQ(notifier->calls(), 0u);
    release();
    pumpUntil([&] { return notifier->calls() == 1; }, "the network failure");
    EXPECT_TRUE(notifier->container()->isDefault());
    clock_.advance(10);
    EXPECT_EQ(notifier->calls(), 1u);
}

TEST_F(TKOpenerTest, AnExcessiveTimeoutIsWarnedAboutAndStillUsed) {
    holdRequests(sampleResource("late"));
    const auto notifier = openWith("TK-150", 0, 150.0);
    EXPECT_TRUE(logged("warning|Excessive timeout detected (150.000000). Timeout should be in seconds."));
    drainMainQueue();
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 1; }, "the request");
    advanceTo(149.9);
    EXPECT_EQ(notifier->calls(), 0u);
    advanceTo(150);
    EXPECT_EQ(notifier->calls(), 1u);
}

TEST_F(TKOpenerTest, MissingArgumentsAreLoggedAndOpenNothing) {
    const auto notifier = std::make_shared<RecordingNotifier>();
    EXPECT_EQ(TKContainerOpener::openContainerWithId(nullptr, manager_, 0, std::nullopt), nullptr);
    EXPECT_EQ(TKContainerOpener::openContainerWithId(text("TK-N"), nullptr, 0, std::nullopt), nullptr);
    TKContainerOpener::openContainerWithId(text("TK-N"), manager_, 0, std::nullopt, nullptr);
    EXPECT_EQ(log_.takeLines(),
              (std::vector<std::string>{"error|containerId must be non-nil", "error|tagManager must be non-nil",
                                        "error|notifier must be non-nil"}));
    EXPECT_EQ(manager_->getContainerById(text("TK-N")), nullptr);
}

// The future's get runs its own thread's run loop, where the opener's timer
// is: a worker thread blocks in get while this thread moves the clock.
TEST_F(TKOpenerTest, AFutureOpenedOnAWorkerThreadIsDeliveredByItsOwnRunLoop) {
    holdRequests(sampleResource("late"));
    std::shared_ptr<TKContainerFuture> future;
    std::shared_ptr<TKContainer> got;
    std::atomic<bool> opened{false};
    std::thread worker([&] {
        future = TKContainerOpener::openContainerWithId(text("TK-W"), manager_, 0, 2.0);
        opened = true;
        got = future->get();
    });
    pumpUntil([&] { return opened.load(); }, "the worker's open");
    drainMainQueue();
    EXPECT_FALSE(future->isDone());
    advanceTo(2);
    worker.join();
    EXPECT_TRUE(future->isDone());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got, manager_->getContainerById(text("TK-W")));
    closeAtEnd(got);
}

}  // namespace
}  // namespace tkcontainer_tests

/*
 * Puts key-value observing, the notification centre and the object cache under use from several
 * threads at once. Observers are registered and removed in loops while other threads change a
 * value or post a notice, and one steady observer counts what reaches it, so a lost or doubled
 * delivery shows up as a wrong total. Worker threads share a stop flag that is raised only after
 * the threads with a fixed number of steps are joined. Plain variables written on a worker are
 * read only after its join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSCache.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "TestSupport/KeyValueRecorder.h"
#include "TestSupport/Watchdog.h"

namespace {

class ObservedCounter : public NSObject {
public:
    void setValue(int value) { setAndNotify("value", value_, value); }
    id valueForKey(const std::string& key) override {
        if (key == "value") return NSNum(value_.load());
        return NSObject::valueForKey(key);
    }

private:
    // Atomic because two threads set it while observing code may read it through valueForKey.
    std::atomic<int> value_{0};
};

class ObservingConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
};

}  // namespace

TEST_F(ObservingConcurrencyTest, NoticesRunOnTheThreadThatMadeTheChange) {
    auto counter = std::make_shared<ObservedCounter>();
    auto recorder = std::make_shared<KeyValueRecorder>();
    counter->addObserver(recorder, "value", NSKeyValueObservingOptionNew, nullptr);
    std::thread::id changer;
    std::thread([&] {
        changer = std::this_thread::get_id();
        counter->setValue(1);
    }).join();
    // The join above orders the worker's writes before these reads, and the size must be asserted
    // first because the next line indexes the first notice.
    ASSERT_EQ(recorder->notices().size(), 1u);
    EXPECT_EQ(recorder->notices()[0].thread, changer);
}

TEST_F(ObservingConcurrencyTest, RegistrationsAndChangesFromManyThreads) {
    Watchdog watchdog("observing from many threads");
    auto counter = std::make_shared<ObservedCounter>();
    auto steady = std::make_shared<KeyValueRecorder>();
    counter->addObserver(steady, "value", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            auto transient = std::make_shared<KeyValueRecorder>();
            while (!stop) {
                // The Prior option asks for an extra notice before the change, so the transient
                // recorder also exercises that path. What it records is not checked.
                counter->addObserver(transient, "value", NSKeyValueObservingOptionPrior, nullptr);
                // The token lives for one turn of the loop, so registrations of this kind also
                // come and go while values change.
                auto token = NSKeyValueObservation::observe(counter, "value", NSKeyValueObservingOptionNew,
                                                            [](const id&, const auto&) {});
                counter->removeObserver(transient.get(), "value");
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // Thread 0 sets 0 to 499 and thread 1 sets 1000 to 1499. The steady observer has to
            // hear of each call, even of a set to 0 while the value is still 0.
            for (int i = 0; i < 500; ++i) counter->setValue(t * 1000 + i);
        });
    // Threads 0 to 2 loop until stop is set and threads 3 and 4 end by themselves. Joining one of
    // the first three before setting stop would hang.
    threads[3].join();
    threads[4].join();
    stop = true;
    for (int t = 0; t < 3; ++t) threads[t].join();
    EXPECT_EQ(steady->count(), 1000u);
}

TEST_F(ObservingConcurrencyTest, BlockObserversRunOnThePostingThreadOrOnTheMainQueue) {
    auto center = std::make_shared<NSNotificationCenter>();
    std::thread::id postingThread, directThread, mainQueueThread;
    std::atomic<int> mainQueueCalls{0};
    // With no queue given, the block runs inside the post, so directThread is already written when
    // the posting thread is joined.
    auto direct = center->addObserverForName("sync", nullptr, nullptr,
                                             [&](const auto&) { directThread = std::this_thread::get_id(); });
    auto viaMain = center->addObserverForName("sync", nullptr, NSOperationQueue::mainQueue(), [&](const auto&) {
        mainQueueThread = std::this_thread::get_id();
        ++mainQueueCalls;
    });
    std::thread([&] {
        postingThread = std::this_thread::get_id();
        center->postNotificationName("sync", nullptr);
    }).join();
    EXPECT_EQ(directThread, postingThread) << "ran during the post";
    EXPECT_EQ(mainQueueCalls.load(), 0) << "waits for the main run loop";
    runCurrentLoopUntil([&] { return mainQueueCalls.load() == 1; }, "main-queue observer");
    EXPECT_EQ(mainQueueThread, std::this_thread::get_id());
    EXPECT_TRUE(NSThread::isMainThread());

    // Removed before the main run loop got to it: not called.
    std::thread([&] { center->postNotificationName("sync", nullptr); }).join();
    // The second post has already queued a call for the main queue, so removal has to cancel a
    // delivery under way, not just future ones.
    center->removeObserver(viaMain);
    drainMainRunLoop();
    EXPECT_EQ(mainQueueCalls.load(), 1);
    center->removeObserver(direct);
}

TEST_F(ObservingConcurrencyTest, PostingWhileObserversComeAndGo) {
    Watchdog watchdog("notification centre under load");
    auto center = std::make_shared<NSNotificationCenter>();
    std::atomic<int> steadyCalls{0};
    auto steady = std::make_shared<NSObject>();
    center->addObserver(
        steady, [&](const auto&) { ++steadyCalls; }, "tick", nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            bool removeExplicitly = false;
            while (!stop) {
                auto transient = std::make_shared<NSObject>();
                center->addObserver(
                    transient, [](const auto&) {}, "tick", nullptr);
                // This observer asks for notices sent by transient, while the posts name no
                // sender, so it adds load on the table without being called.
                auto token = center->addObserverForName("tick", transient, nullptr, [](const auto&) {});
                center->removeObserver(token);
                // Half of them just go away, which must be as good as removing them.
                if ((removeExplicitly = !removeExplicitly)) center->removeObserver(transient);
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) center->postNotificationName("tick", nullptr);
        });
    threads[2].join();
    threads[3].join();
    stop = true;
    threads[0].join();
    threads[1].join();
    // Two threads post 500 times each, and the steady observer is registered before either starts.
    EXPECT_EQ(steadyCalls.load(), 1000);
}

TEST_F(ObservingConcurrencyTest, TheCacheStaysWithinItsLimitsUnderConcurrentUse) {
    auto cache = std::make_shared<NSCache>();
    cache->setCountLimit(50);
    cache->setTotalCostLimit(1000);
    std::vector<id> keys;
    for (int i = 0; i < 200; ++i) keys.push_back(NSNum(i));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // 7 and 200 share no factor, so each thread touches all 200 keys in every 200
                // steps. The offset t keeps threads at the same step on different keys.
                const auto& key = keys[(i * 7 + t) % keys.size()];
                // Storing is tested first: i = 33 divides by both 3 and 11 and stores with cost
                // 33, while i = 11 removes. Costs run from 0 to 39, so 50 costly entries could
                // reach 1950 and the cost limit of 1000 can bite before the count limit.
                if (i % 3 == 0)
                    cache->setObjectForKey(NSNum(i), key, static_cast<std::size_t>(i % 40));
                else if (i % 11 == 0)
                    cache->removeObjectForKey(key);
                else
                    cache->objectForKey(key);
            }
        });
    for (auto& t : threads) t.join();
    int present = 0;
    for (const auto& key : keys) present += cache->objectForKey(key) != nullptr;
    EXPECT_LE(present, 50);
    // An upper bound alone would also hold for a cache that keeps nothing.
    EXPECT_GT(present, 0);
}

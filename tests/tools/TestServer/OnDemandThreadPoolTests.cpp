// The test server's worker pool: no thread before the first connection, one more
// only while every worker is busy and the limit allows, the rest queued for the
// first worker that is done, and every queued job run before shutdown returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "OnDemandThreadPool.h"

namespace {

// Jobs that hold their worker until the gate opens, counting how many are inside.
class Gate {
public:
    std::function<void()> job() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++inside_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            --inside_;
            ++done_;
            changed_.notify_all();
        };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits (a generous deadline: a failure, not a timer) until `inside` jobs hold their workers.
    bool waitInside(int inside) {
        return waitFor([&] { return inside_ == inside; });
    }
    bool waitDone(int done) {
        return waitFor([&] { return done_ == done; });
    }
    int inside() {
        std::lock_guard lock(mutex_);
        return inside_;
    }

private:
    template <class Predicate>
    bool waitFor(Predicate predicate) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), predicate);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0, done_ = 0;
    bool open_ = false;
};

TEST(OnDemandThreadPool, StartsAWorkerOnlyWhenAJobFindsNoneIdle) {
    OnDemandThreadPool pool(4);
    EXPECT_EQ(pool.workerCount(), 0u);
    Gate gate;
    pool.enqueue(gate.job());
    ASSERT_TRUE(gate.waitInside(1));
    EXPECT_EQ(pool.workerCount(), 1u);
    pool.enqueue(gate.job());
    ASSERT_TRUE(gate.waitInside(2));
    EXPECT_EQ(pool.workerCount(), 2u);
    gate.open();
    pool.shutdown();
    EXPECT_TRUE(gate.waitDone(2));
}

TEST(OnDemandThreadPool, JobsBeyondTheLimitWaitForTheFirstWorkerThatIsDone) {
    OnDemandThreadPool pool(3);
    Gate gate;
    for (int i = 0; i < 5; ++i) pool.enqueue(gate.job());
    ASSERT_TRUE(gate.waitInside(3));
    EXPECT_EQ(pool.workerCount(), 3u);
    EXPECT_EQ(gate.inside(), 3);
    gate.open();
    ASSERT_TRUE(gate.waitDone(5));
    EXPECT_EQ(pool.workerCount(), 3u);
    pool.shutdown();
}

TEST(OnDemandThreadPool, ShutdownRunsTheQueuedJobsAndJoinsItsWorkers) {
    std::atomic<int> ran{0};
    {
        OnDemandThreadPool pool(1);
        Gate gate;
        pool.enqueue(gate.job());
        ASSERT_TRUE(gate.waitInside(1));
        for (int i = 0; i < 3; ++i) pool.enqueue([&] { ++ran; });
        EXPECT_EQ(ran, 0);
        gate.open();
        pool.shutdown();
        EXPECT_EQ(ran, 3);
        EXPECT_EQ(pool.workerCount(), 0u);
    }  // the destructor after a shutdown has nothing left to join
    EXPECT_EQ(ran, 3);
}

}  // namespace

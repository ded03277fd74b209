/*
 * Checks that the main run loop works together with an event pump: it hands out the pump's events,
 * waits inside the pump instead of on its own, and is woken through it. A fake pump stands in for
 * a toolkit and counts dispatches, waits and wake-ups. The usual pattern is a helper thread that
 * calls awaitWait, so it acts only once the loop is blocked in the pump, and then posts, signals
 * or moves the clock while the main thread runs the loop. The fixture installs a new pump for each
 * test and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSRunLoopEventPump.h"
#include "Foundation/NSRunLoopSource.h"
#include "Foundation/NSTimer.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"

namespace run_loop_event_pump_tests {

// Used as a run limit that never expires, so only a wake-up can end the wait.
constexpr NSTimeInterval kForever = std::numeric_limits<double>::infinity();

// A toolkit's event loop in miniature: events arrive from any thread (post),
// dispatchPending hands them to the test, and waitUntil blocks on a condition
// variable until an event, a wake-up or a real-clock deadline. It counts what
// the run loop asks of it.
class FakePump : public NSRunLoopEventPump {
public:
    bool dispatchPending() override {
        int events;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++dispatchCalls_;
            // Takes the whole batch under the lock and calls the handler outside it, so the
            // handler may post again or read the counters without locking itself out. Events
            // posted by the handler wait for the next call.
            events = pending_;
            pending_ = 0;
        }
        for (int i = 0; i < events; ++i) {
            if (onEvent) onEvent();
        }
        // True when there were events, even if no handler is set.
        return events > 0;
    }

    void waitUntil(NSTimeInterval deadline) override {
        std::unique_lock<std::mutex> lock(mutex_);
        deadlines_.push_back(deadline);
        // The mutex is held from here until the condition wait releases it, so a thread returning
        // from awaitWait knows the loop is really waiting and that its next post or wake-up will
        // be seen.
        inWait_ = true;
        condition_.notify_all();
        // Tested before sleeping too, so a wake-up or event that came before the wait makes it
        // return at once.
        auto ready = [this] { return woken_ || pending_ > 0; };
        if (std::isinf(deadline)) {
            condition_.wait(lock, ready);
        } else {
            // A deadline already past gives 0 instead of a negative time, so the call only checks
            // and returns.
            const double seconds = std::max(0.0, deadline - NSRunLoopClock::now());
            condition_.wait_for(lock, std::chrono::duration<double>(seconds), ready);
        }
        // One return uses up any number of earlier wake-ups. Pending events are left alone, for
        // dispatchPending to take.
        woken_ = false;
        inWait_ = false;
    }

    void wakeUp() override {
        std::lock_guard<std::mutex> guard(mutex_);
        // The flag keeps the wake-up until a wait consumes it, which covers a call made just
        // before the loop starts to wait.
        woken_ = true;
        ++wakeUps_;
        // Wakes all waiters because awaitWait sleeps on the same condition. Waking just one could
        // pick the wrong thread.
        condition_.notify_all();
    }

    // An event arrives (any thread).
    void post(int events = 1) {
        std::lock_guard<std::mutex> guard(mutex_);
        pending_ += events;
        condition_.notify_all();
    }

    // Blocks the calling (other) thread until the run loop waits in the pump.
    void awaitWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return inWait_; });
    }

    int dispatchCalls() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return dispatchCalls_;
    }
    int wakeUps() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return wakeUps_;
    }
    std::vector<NSTimeInterval> deadlines() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return deadlines_;
    }

    // Set and called without the mutex, so tests must assign it on the main thread before the loop
    // can dispatch an event.
    std::function<void()> onEvent;  // runs on the main thread

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    int pending_ = 0;
    bool woken_ = false;
    // True only during a wait, so a thread calling awaitWait between two waits blocks until the
    // next one begins.
    bool inWait_ = false;
    int dispatchCalls_ = 0;
    int wakeUps_ = 0;
    // One entry for each wait, so its size also tells how often the loop waited.
    std::vector<NSTimeInterval> deadlines_;
};

class RunLoopEventPump : public ::testing::Test {
protected:
    void SetUp() override {
        // Leftover work is run off before the pump goes in, so its counters start at zero for the
        // test.
        drainMainRunLoop();
        NSRunLoop::mainRunLoop()->setEventPump(pump);
    }
    void TearDown() override {
        // The main run loop outlives the test, so the pump is taken off before the final drain.
        NSRunLoop::mainRunLoop()->setEventPump(nullptr);
        drainMainRunLoop();
    }

    std::shared_ptr<FakePump> pump = std::make_shared<FakePump>();
    std::shared_ptr<NSRunLoop> main = NSRunLoop::mainRunLoop();
};

TEST_F(RunLoopEventPump, PendingEventsAreDispatchedOncePerPassInTheCommonModesOnly) {
    // A fresh mode each time: the main run loop keeps the modes made common.
    static int runs = 0;
    const std::string custom = "PumpTestCustomMode" + std::to_string(++runs);
    auto keep = std::make_shared<NSRunLoopSource>([] {});  // gives the custom mode something
    main->addSource(keep, custom);
    int events = 0;
    pump->onEvent = [&] { ++events; };

    struct Case {
        std::string mode;
        int dispatchCalls;
    };
    for (const auto& c : std::vector<Case>{{NSDefaultRunLoopMode, 1}, {UITrackingRunLoopMode, 1}, {custom, 0}}) {
        SCOPED_TRACE(c.mode);
        // Taken anew for each case, because the clean-up at the end of the loop body calls
        // dispatchPending directly and raises the counter as well.
        const int callsBefore = pump->dispatchCalls();
        pump->post(2);
        EXPECT_EQ(main->runInMode(c.mode, 0, false), NSRunLoopRunResult::TimedOut);  // one pass
        EXPECT_EQ(pump->dispatchCalls() - callsBefore, c.dispatchCalls);
        // Both events in the one call of a common mode; none in the custom mode.
        EXPECT_EQ(events, c.dispatchCalls ? 2 : 0);
        events = 0;
        // In the custom case the two events are still pending here, and this call runs the handler
        // for them. That is why events is reset once more below.
        pump->dispatchPending();  // drops what the custom mode left
        events = 0;
    }

    // A mode made common takes the pump's events too.
    main->addCommonMode(custom);
    pump->post();
    EXPECT_EQ(main->runInMode(custom, 0, false), NSRunLoopRunResult::TimedOut);
    EXPECT_EQ(events, 1);

    // Dispatched events count as a handled source.
    pump->post();
    // The limit of 1000 seconds is not used up: the pending event is handled in the first pass and
    // ends the run.
    EXPECT_EQ(main->runInMode(NSDefaultRunLoopMode, 1000, true), NSRunLoopRunResult::HandledSource);
    EXPECT_EQ(events, 2);
    EXPECT_TRUE(pump->deadlines().empty()) << "nothing had to wait";
    // Takes the source off the main run loop, which would otherwise keep it after the test.
    keep->invalidate();
}

TEST_F(RunLoopEventPump, TheLoopWaitsInThePumpUntilItsNextTimer) {
    Watchdog watchdog("waiting in the pump");
    bool fired = false;
    // The timer is created between the two clock readings, so its due time must lie from before +
    // 1000 to after + 1000. This avoids guessing the exact value.
    const NSTimeInterval before = NSRunLoopClock::now();
    auto timer = NSTimer::timerWithTimeInterval(1000, false, [&](const std::shared_ptr<NSTimer>&) { fired = true; });
    main->addTimer(timer, NSDefaultRunLoopMode);
    const NSTimeInterval after = NSRunLoopClock::now();

    std::thread sender([&] {
        pump->awaitWait();
        pump->post();  // an event ends the wait
    });
    int events = 0;
    // Assigned after the sender has started, which is early enough: the sender posts only once the
    // loop below waits in the pump.
    pump->onEvent = [&] { ++events; };
    EXPECT_TRUE(main->runMode(NSDefaultRunLoopMode, NSDate::distantFuture()));
    sender.join();
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(fired);
    const auto deadlines = pump->deadlines();
    ASSERT_FALSE(deadlines.empty());
    EXPECT_GE(deadlines.front(), before + 1000);
    EXPECT_LE(deadlines.front(), after + 1000);
    // The timer has not fired and refers to a local variable, so it must not stay on the main run
    // loop.
    timer->invalidate();
}

TEST_F(RunLoopEventPump, UnderAManualClockThePumpWaitsWithoutADeadlineAndEveryAdvanceWakesIt) {
    Watchdog watchdog("manual clock and pump");
    NSManualClock clock;
    NSTimeInterval firedAt = 0;
    auto timer = NSTimer::timerWithTimeInterval(5, false, [&](const std::shared_ptr<NSTimer>&) {
        firedAt = clock.now();
        main->stop();
    });
    main->addTimer(timer, NSDefaultRunLoopMode);
    const NSTimeInterval start = clock.now();

    // Another thread moves virtual time while the main thread waits in the pump.
    std::thread mover([&] {
        pump->awaitWait();
        // Brings virtual time exactly to the timer's due time. The pump has no deadline to run
        // out, so the advance itself must wake it for the timer to fire.
        clock.advance(5);
    });
    EXPECT_TRUE(main->runMode(NSDefaultRunLoopMode, NSDate::distantFuture()));  // stopped by the timer
    mover.join();
    EXPECT_DOUBLE_EQ(firedAt - start, 5);
    EXPECT_GE(pump->wakeUps(), 1);
    // The timer was due in 5 virtual seconds, which says nothing about real time, so none of the
    // waits may carry a finite deadline.
    for (NSTimeInterval deadline : pump->deadlines()) EXPECT_TRUE(std::isinf(deadline)) << deadline;
}

TEST_F(RunLoopEventPump, EveryWayOfWakingTheLoopReachesThePump) {
    Watchdog watchdog("wake-ups reaching the pump");
    auto source = std::make_shared<NSRunLoopSource>([] {});
    main->addSource(source, NSDefaultRunLoopMode);
    struct Case {
        const char* name;
        std::function<void()> wake;  // runs on another thread
        NSRunLoopRunResult result;
    };
    std::atomic<bool> ran{false};
    const std::vector<Case> cases{
        {"a block performed", [&] { main->performBlock([&] { ran = true; }); }, NSRunLoopRunResult::HandledSource},
        {"a main-queue block", [&] { dispatch_async(dispatch_get_main_queue(), [&] { ran = true; }); },
         NSRunLoopRunResult::HandledSource},
        {"a source signalled", [&] { source->signal(); }, NSRunLoopRunResult::HandledSource},
        // A timer due at once, added from another thread; it stops the loop when it fires.
        {"a timer added",
         [&] {
             main->addTimer(NSTimer::timerWithTimeInterval(0, false,
                                                           [&](const std::shared_ptr<NSTimer>&) {
                                                               ran = true;
                                                               main->stop();
                                                           }),
                            NSDefaultRunLoopMode);
         },
         NSRunLoopRunResult::Stopped},
        {"stop", [&] { main->stop(); }, NSRunLoopRunResult::Stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int wakeUpsBefore = pump->wakeUps();
        const size_t waitsBefore = pump->deadlines().size();
        std::thread waker([&] {
            // The previous wait cleared the flag this looks at, so each case acts during a wait of
            // its own.
            pump->awaitWait();
            c.wake();
        });
        // With no limit and a wake-up only from the other thread, a way of waking that missed the
        // pump would hang here until the watchdog steps in.
        EXPECT_EQ(main->runInMode(NSDefaultRunLoopMode, kForever, true), c.result);
        waker.join();
        EXPECT_GT(pump->deadlines().size(), waitsBefore) << "the loop waited in the pump";
        EXPECT_GT(pump->wakeUps(), wakeUpsBefore);
        ran = false;
    }
    source->invalidate();
}

TEST_F(RunLoopEventPump, NoWakeUpIsLostWhenThreadsPostWhileTheLoopWaitsInThePump) {
    constexpr int kThreads = 4;
    constexpr int kPosts = 250;
    int count = 0;  // main thread only
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                // Each thread switches between the two ways of posting, and neighbouring threads
                // start with different ones, so 500 of the 1000 blocks go each way.
                if ((i + t) % 2) {
                    dispatch_async(dispatch_get_main_queue(), [&count] { ++count; });
                } else {
                    main->performBlock([&count] { ++count; });
                }
            }
        });
    }
    // Each run waits in the pump without a time limit: a lost wake-up hangs.
    runCurrentLoopUntil([&] { return count == kThreads * kPosts; }, "posting to the main run loop with a pump");
    // Joined only after the loop has run, so that posting and waiting overlap. Joining first would
    // queue all blocks beforehand and leave no race to test.
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(count, kThreads * kPosts);
}

TEST_F(RunLoopEventPump, RemovingThePumpRestoresThePlainWait) {
    Watchdog watchdog("the plain wait");
    main->setEventPump(nullptr);
    EXPECT_EQ(main->eventPump(), nullptr);
    // This event reaches a pump that is not installed, so the run below must not see it. It stays
    // pending for the check at the end.
    pump->post();
    bool ran = false;
    std::thread poster([&] { main->performBlock([&] { ran = true; }); });
    EXPECT_EQ(main->runInMode(NSDefaultRunLoopMode, kForever, true), NSRunLoopRunResult::HandledSource);
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(pump->dispatchCalls(), 0);
    EXPECT_TRUE(pump->deadlines().empty());
    EXPECT_EQ(pump->wakeUps(), 0);

    main->setEventPump(pump);
    EXPECT_EQ(main->eventPump(), pump);
    // The event posted while the pump was off is still there, and one pass with no waiting hands
    // it out now.
    EXPECT_EQ(main->runInMode(NSDefaultRunLoopMode, 0, true), NSRunLoopRunResult::HandledSource);
    EXPECT_EQ(pump->dispatchCalls(), 1);
}

TEST_F(RunLoopEventPump, OnlyTheMainThreadInstallsAPumpOnTheMainRunLoop) {
    std::thread([&] {
        // Refused because of the calling thread, although this pump is already the installed one.
        EXPECT_RAISES(NSInternalInconsistencyException, main->setEventPump(pump));
        // A thread cannot put a pump on its own run loop either.
        EXPECT_RAISES(NSInternalInconsistencyException,
                      NSRunLoop::currentRunLoop()->setEventPump(std::make_shared<FakePump>()));
    }).join();
    EXPECT_EQ(main->eventPump(), pump);
}

}  // namespace run_loop_event_pump_tests

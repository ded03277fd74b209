/*
 * Runs the dispatch functions against real worker threads, with the test body on the main thread.
 * Blocks for other queues run on workers, while those for the main queue run only when the test
 * drives the main run loop, through runCurrentLoopUntil, drainMainRunLoop or a manual clock's
 * advance. Blocks mostly capture the test's locals by reference, so a test has to wait for them,
 * by a sync block, group, semaphore or flag, before it returns. Tests about delays and deadlines
 * put virtual time in place of real time, and a Watchdog ends the process if a wait hangs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSException.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSThread.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"

namespace {

// The main queue and its run loop outlive a test, so both are drained before and after each one. A
// block left over could otherwise run in a later test and write to locals that are gone.
class ConcurrencyDispatch : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
};
}  // namespace

TEST_F(ConcurrencyDispatch, ASerialQueueRunsOneBlockAtATimeInOrder) {
    auto queue = dispatch_queue_create("com.harrowgate.reachability", DISPATCH_QUEUE_SERIAL);
    EXPECT_STREQ(dispatch_queue_get_label(queue), "com.harrowgate.reachability");
    std::vector<int> order;  // touched only by the queue's blocks
    // Counts the blocks now running. A block that finds it other than 0 on entry has overlapped
    // another.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    constexpr int kBlocks = 2000;
    // Submitted from several threads: each thread's blocks keep their order.
    std::vector<std::thread> submitters;
    // Like order, filled without a lock: the queue's promise to run one block at a time is the
    // only protection.
    std::vector<std::vector<int>> perThread(4);
    for (int t = 0; t < 4; ++t) {
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kBlocks / 4; ++i) {
                dispatch_async(queue, [&, t, i] {
                    if (inside.fetch_add(1) != 0) overlapped.store(true);
                    // Each thread submits 500 blocks, so steps of 100000 keep the values distinct:
                    // block 7 of thread 2 writes 200007.
                    order.push_back(t * 100000 + i);
                    perThread[static_cast<std::size_t>(t)].push_back(i);
                    inside.fetch_sub(1);
                });
            }
        });
    }
    // Joined first, so that all 2000 blocks are in the queue before the empty sync block goes
    // behind them.
    for (auto& submitter : submitters) submitter.join();
    Watchdog watchdog("serial queue");
    dispatch_sync(queue, [] {});  // after everything submitted before it
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(order.size(), static_cast<std::size_t>(kBlocks));
    // Only the order within a thread is checked, as the mix between threads differs from run to
    // run.
    for (const auto& blocks : perThread) {
        ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kBlocks / 4));
        for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i], static_cast<int>(i));
    }
}

TEST_F(ConcurrencyDispatch, MainQueueCompletionsRunAfterTheWorkInOrder) {
    // Background saves: each task works on the serial queue, then sends its
    // completion to the main queue; completions see their work done, in order.
    auto queue = dispatch_queue_create("com.brambleloft.coredatakit.backgroundsaves", DISPATCH_QUEUE_SERIAL);
    // Guards saved, which the worker appends to while completions on the main thread read its
    // size.
    std::mutex mutex;
    std::vector<int> saved;
    std::vector<int> completions;  // main thread only
    bool completionsOnMain = true;
    for (int i = 0; i < 5; ++i) {
        dispatch_async(queue, [&, i] {
            EXPECT_FALSE(NSThread::isMainThread());
            {
                std::lock_guard<std::mutex> guard(mutex);
                saved.push_back(i);
            }
            dispatch_async(dispatch_get_main_queue(), [&, i] {
                completionsOnMain = completionsOnMain && NSThread::isMainThread();
                std::lock_guard<std::mutex> guard(mutex);
                // At least, not exactly: completion 2 needs three saves, but the worker may have
                // gone on to the fourth by then.
                EXPECT_GE(saved.size(), static_cast<std::size_t>(i + 1));  // its own save and the earlier ones are done
                completions.push_back(i);
            });
        });
    }
    // The completions run inside this call, on the main thread. Waiting for all five also keeps
    // the captured locals alive long enough.
    runCurrentLoopUntil([&] { return completions.size() == 5; }, "main-queue completions");
    EXPECT_EQ(completions, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(completionsOnMain);
}

TEST_F(ConcurrencyDispatch, TheMainQueueRunsOnlyInCommonModes) {
    bool ran = false;
    dispatch_async(dispatch_get_main_queue(), [&] { ran = true; });
    auto runLoop = NSRunLoop::mainRunLoop();
    // A mode of its own (the main run loop outlives the test).
    static int uses = 0;
    const std::string mode = "DispatchTestMode" + std::to_string(++uses);
    runLoop->performBlock({mode}, [] {});  // so that the mode is not empty
    // With no time to wait, the loop handles what is due in this mode and returns. The block must
    // stay queued, not get lost.
    runLoop->runInMode(mode, 0, false);
    EXPECT_FALSE(ran);
    // Tracking is a common mode, so the same pending block runs now.
    runLoop->runInMode(UITrackingRunLoopMode, 0, false);
    EXPECT_TRUE(ran);
}

TEST_F(ConcurrencyDispatch, DispatchSyncRunsOnTheCallerAfterEarlierBlocks) {
    auto queue = dispatch_queue_create("sync", DISPATCH_QUEUE_SERIAL);
    // Holds the first block back, so that the sync call below can arrive while the queue is still
    // busy.
    auto gate = dispatch_semaphore_create(0);
    std::vector<std::string> events;
    std::mutex mutex;
    auto log = [&](const std::string& event) {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
    };
    dispatch_async(queue, [&] {
        dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER);
        log("earlier");
    });
    std::thread opener([&] {
        // Only makes it likelier that the sync call is already waiting; the expected order holds
        // without it.
        std::this_thread::yield();
        dispatch_semaphore_signal(gate);
    });
    Watchdog watchdog("dispatch_sync");
    bool onMain = false;
    // Waits for "earlier", then runs on the calling thread, so onMain becomes true although the
    // queue is not the main one.
    dispatch_sync(queue, [&] {
        onMain = NSThread::isMainThread();
        log("sync");
    });
    opener.join();
    dispatch_async(queue, [&] { log("later"); });
    // Waits for "later", after which events can be read without the lock.
    dispatch_sync(queue, [] {});
    EXPECT_TRUE(onMain);
    EXPECT_EQ(events, (std::vector<std::string>{"earlier", "sync", "later"}));

    // On a concurrent queue the block runs at once on the caller.
    onMain = false;
    dispatch_sync(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT),
                  [&] { onMain = NSThread::isMainThread(); });
    EXPECT_TRUE(onMain);
}

TEST_F(ConcurrencyDispatch, DispatchSyncThatWouldWaitForItselfRaises) {
    // The main queue's blocks need the main thread, which would be stuck in this very call, so it
    // raises instead of hanging.
    EXPECT_RAISES(NSInternalInconsistencyException, dispatch_sync(dispatch_get_main_queue(), [] {}));

    auto queue = dispatch_queue_create("self", DISPATCH_QUEUE_SERIAL);
    dispatch_sync(queue, [&] { EXPECT_RAISES(NSInternalInconsistencyException, dispatch_sync(queue, [] {})); });
    auto other = dispatch_queue_create("other", DISPATCH_QUEUE_SERIAL);
    // The indirect case: queue waits for other, whose block asks for queue again. All of it runs
    // on one thread, so the check must know every queue the thread is inside, not just the
    // innermost.
    dispatch_sync(queue, [&] {
        dispatch_sync(other, [&] { EXPECT_RAISES(NSInternalInconsistencyException, dispatch_sync(queue, [] {})); });
    });
    // The queue still works afterwards.
    bool ran = false;
    // The raises above must not leave the queue marked as busy.
    dispatch_sync(queue, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(ConcurrencyDispatch, DispatchSyncToTheMainQueueFromAnotherThreadRunsOnMain) {
    // Plain bools are enough, as both are written and read on the main thread only.
    bool onMain = false;
    bool done = false;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW), [&] {
        dispatch_sync(dispatch_get_main_queue(), [&] { onMain = NSThread::isMainThread(); });
        // Submitted after the sync call has returned, so done also means that onMain has been
        // written.
        dispatch_async(dispatch_get_main_queue(), [&] { done = true; });
    });
    runCurrentLoopUntil([&] { return done; }, "dispatch_sync to main");
    EXPECT_TRUE(onMain);
}

TEST_F(ConcurrencyDispatch, GlobalQueuesByPriorityRunBlocksSideBySide) {
    for (long priority : {DISPATCH_QUEUE_PRIORITY_HIGH, DISPATCH_QUEUE_PRIORITY_DEFAULT, DISPATCH_QUEUE_PRIORITY_LOW,
                          DISPATCH_QUEUE_PRIORITY_BACKGROUND}) {
        EXPECT_NE(dispatch_get_global_queue(priority), nullptr) << priority;
        // Asking twice for a priority gives the same queue, not a new one.
        EXPECT_EQ(dispatch_get_global_queue(priority), dispatch_get_global_queue(priority));
    }
    // An unknown priority, or flags other than 0, gives null and does not raise.
    EXPECT_EQ(dispatch_get_global_queue(1), nullptr);
    EXPECT_EQ(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 1), nullptr);

    // More blocks than workers, each waiting until all have started: only
    // works if a blocked worker makes room for another one.
    constexpr int kBlocks = 24;
    auto allStarted = dispatch_semaphore_create(0);
    auto group = dispatch_group_create();
    std::atomic<int> started{0};
    auto concurrent = dispatch_queue_create("concurrent", DISPATCH_QUEUE_CONCURRENT);
    for (int i = 0; i < kBlocks; ++i) {
        // Odd blocks go to the test's own concurrent queue and even ones to a global queue, 12
        // each, so room must be made for both kinds.
        dispatch_group_async(group, i % 2 ? concurrent : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND),
                             [&] {
                                 // The block that brings the count to 24 signals 24 times, once
                                 // for each waiting block, itself included.
                                 if (started.fetch_add(1) + 1 == kBlocks) {
                                     for (int j = 0; j < kBlocks; ++j) dispatch_semaphore_signal(allStarted);
                                 }
                                 dispatch_semaphore_wait(allStarted, DISPATCH_TIME_FOREVER);
                             });
    }
    Watchdog watchdog("blocked workers");
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
    EXPECT_EQ(started.load(), kBlocks);
}

TEST_F(ConcurrencyDispatch, DispatchAfterFollowsTheManualClock) {
    // From here time moves only by advance, which also runs the main queue's due blocks.
    // dispatch_time counts from this clock too.
    NSManualClock clock;
    std::vector<std::string> ran;
    // The later deadline is submitted first, to show that the deadline and not the order of
    // submission decides.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(2 * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [&] { ran.push_back("2s"); });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(500 * NSEC_PER_MSEC)),
                   dispatch_get_main_queue(), [&] { ran.push_back("0.5s"); });
    dispatch_after(DISPATCH_TIME_FOREVER, dispatch_get_main_queue(), [&] { ran.push_back("never"); });
    // The steps reach 0.4 s, before both deadlines, then 1.9 s, past the first only, then 2.0 s,
    // when the second is due.
    clock.advance(0.4);
    EXPECT_TRUE(ran.empty());
    clock.advance(1.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"0.5s"}));
    clock.advance(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"0.5s", "2s"}));
    // In a tracking mode too: the main queue's timers are in the common modes.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(NSEC_PER_SEC)), dispatch_get_main_queue(),
                   [&] { ran.push_back("tracking"); });
    clock.advance(1.0, UITrackingRunLoopMode);
    EXPECT_EQ(ran.back(), "tracking");

    // Other queues: the block is submitted when virtual time gets there.
    auto queue = dispatch_queue_create("after", DISPATCH_QUEUE_SERIAL);
    auto done = dispatch_semaphore_create(0);
    std::atomic<bool> fired{false};
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(30 * NSEC_PER_SEC)), queue, [&] {
        fired.store(true);
        dispatch_semaphore_signal(done);
    });
    clock.advance(29.0);
    // A wait with no time only polls: nonzero means that no signal has come, as 29 s is short of
    // the 30 s deadline.
    EXPECT_NE(dispatch_semaphore_wait(done, DISPATCH_TIME_NOW), 0);
    EXPECT_FALSE(fired.load());
    clock.advance(1.0);
    Watchdog watchdog("dispatch_after on a serial queue");
    // Virtual time is at the deadline, but the block runs on a worker, so its end has to be
    // awaited in real time.
    EXPECT_EQ(dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER), 0);
    EXPECT_TRUE(fired.load());
}

TEST_F(ConcurrencyDispatch, DispatchOnceRunsOnceUnderARace) {
    dispatch_once_t once;  // usually a static; a local one keeps the test repeatable
    std::atomic<int> runs{0};
    std::atomic<int> seen{0};
    // Not atomic on purpose of the check: dispatch_once itself must make the write visible to the
    // threads that did not run the block.
    int value = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            dispatch_once(&once, [&] {
                runs.fetch_add(1);
                value = 42;
            });
            // A thread that loses the race must be held until the winner's block has finished; one
            // let through early would read 0 and leave seen below 16.
            if (value == 42) seen.fetch_add(1);  // everybody sees the finished initialisation
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(seen.load(), 16);
}

TEST_F(ConcurrencyDispatch, GroupsWaitAndNotifyWhenTheirWorkIsDone) {
    auto group = dispatch_group_create();
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i) {
        dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT),
                             [&] { done.fetch_add(1); });
    }
    // Work that is not a block: enter now, leave from elsewhere.
    dispatch_group_enter(group);
    bool notified = false;
    int doneWhenNotified = -1;
    // Registered while the manual enter keeps the group open, so the block cannot be due yet. The
    // count it stores shows whether it ran too early.
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] {
        notified = true;
        doneWhenNotified = done.load();
    });
    EXPECT_NE(dispatch_group_wait(group, DISPATCH_TIME_NOW), 0);  // the manual enter is still open
    std::thread([&] { dispatch_group_leave(group); }).join();
    Watchdog watchdog("group");
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
    EXPECT_EQ(done.load(), 50);
    // The wait above ends when the group is empty, but the notify block sits on the main queue and
    // needs the run loop.
    runCurrentLoopUntil([&] { return notified; }, "group notify");
    EXPECT_EQ(doneWhenNotified, 50);

    // An empty group notifies at once and can be used again.
    bool again = false;
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] { again = true; });
    runCurrentLoopUntil([&] { return again; }, "notify on an empty group");
    // The group is empty again, so this leave has no enter to match and raises.
    EXPECT_RAISES(NSInternalInconsistencyException, dispatch_group_leave(group));
}

TEST_F(ConcurrencyDispatch, TimeoutsFollowTheManualClock) {
    NSManualClock clock;
    auto group = dispatch_group_create();
    dispatch_group_enter(group);
    auto semaphore = dispatch_semaphore_create(0);
    // The value -1 stands until the thread has stored a result.
    std::atomic<long> groupResult{-1}, semaphoreResult{-1};
    auto finished = dispatch_semaphore_create(0);
    // One absolute deadline serves both waits. The second starts when it has already passed and so
    // times out without a further advance.
    const auto deadline = dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(10 * NSEC_PER_SEC));
    NSThread::detachNewThread([&] {
        groupResult.store(dispatch_group_wait(group, deadline));
        semaphoreResult.store(dispatch_semaphore_wait(semaphore, deadline));
        dispatch_semaphore_signal(finished);
    });
    clock.advance(9.5);
    // Holds even if the thread has not begun to wait, since nothing can be stored before 10 s of
    // virtual time.
    EXPECT_EQ(groupResult.load(), -1);  // still waiting: virtual time has not reached the deadline
    clock.advance(0.5);
    Watchdog watchdog("timeouts on the manual clock");
    // A detached thread cannot be joined, so this signal tells that both results are stored.
    dispatch_semaphore_wait(finished, DISPATCH_TIME_FOREVER);
    EXPECT_NE(groupResult.load(), 0);
    EXPECT_NE(semaphoreResult.load(), 0);
    // Balances the enter, which was kept open so that the group wait could only time out.
    dispatch_group_leave(group);
}

TEST_F(ConcurrencyDispatch, SemaphoresCount) {
    EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
    // Starting at 2, two waits pass and the third, with no time to wait, fails.
    auto semaphore = dispatch_semaphore_create(2);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_NE(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_signal(semaphore), 0);  // nobody was waiting
    // Takes back the signal just given. The count must be 0 here, or the consumers' total would
    // not match the signals sent below.
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);

    // A producer and consumers: every signal lets exactly one wait through.
    constexpr int kItems = 500;
    std::atomic<int> consumed{0};
    std::vector<std::thread> consumers;
    for (int c = 0; c < 4; ++c) {
        consumers.emplace_back([&] {
            while (dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER) == 0) {
                // Takes 1 to 500 are items. Takes 501 to 504 each end the consumer that got them,
                // so all four stop and the total is 504.
                if (consumed.fetch_add(1) + 1 > kItems) break;  // the extra signals below end the consumers
            }
        });
    }
    Watchdog watchdog("semaphore consumers");
    for (int i = 0; i < kItems + 4; ++i) dispatch_semaphore_signal(semaphore);
    for (auto& consumer : consumers) consumer.join();
    EXPECT_EQ(consumed.load(), kItems + 4);
}

TEST_F(ConcurrencyDispatch, DispatchTimeArithmeticAndNilArguments) {
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER, -5), DISPATCH_TIME_FOREVER);
    EXPECT_EQ(dispatch_time(1000, 500), 1500u);
    EXPECT_EQ(dispatch_time(1000, -400), 600u);
    // The result stops at 1 because 0 is DISPATCH_TIME_NOW and would be read as the current time.
    // INT64_MIN gets its own check since its negation does not fit in 64 signed bits.
    EXPECT_EQ(dispatch_time(1000, -5000), 1u);  // never before the start of the clock
    EXPECT_EQ(dispatch_time(1000, INT64_MIN), 1u);
    // The sum would wrap past the largest 64-bit value to an early time, so it stays at FOREVER.
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER - 10, INT64_MAX), DISPATCH_TIME_FOREVER);
    const auto now = static_cast<double>(dispatch_time(DISPATCH_TIME_NOW, 0)) / NSEC_PER_SEC;
    // The tolerance covers the time between the two readings of the clock.
    EXPECT_NEAR(now, NSRunLoopClock::now(), 0.5);

    dispatch_queue_t none;
    EXPECT_RAISES(NSInvalidArgumentException, dispatch_async(none, [] {}));
    // On the main thread a sync to the main queue raises for inconsistency, so this exception
    // shows that the missing block is noticed first.
    EXPECT_RAISES(NSInvalidArgumentException, dispatch_sync(dispatch_get_main_queue(), nullptr));
    EXPECT_RAISES(NSInvalidArgumentException, dispatch_group_enter(nullptr));
    EXPECT_RAISES(NSInvalidArgumentException, dispatch_semaphore_signal(nullptr));
}

// Blocks on queues other than the main one are awaited work from dispatch_async until they have run, queued
// ones too; the main queue's are not (the main thread runs them itself); an operation on a background
// operation queue is awaited while it runs. A stepped clock holds still on that count, so none may end early
// or be left over.
TEST_F(ConcurrencyDispatch, BackgroundBlocksAndOperationsAreAwaitedUntilTheyHaveRun) {
    Watchdog watchdog("awaited work");
    // Polls for some 20 seconds at most and returns what is left, so a failure shows the number.
    const auto settled = [] {
        for (int i = 0; i < 20000 && NSAwaitedWorkCount() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return NSAwaitedWorkCount();
    };
    // Work left from an earlier test would spoil the exact count below.
    ASSERT_EQ(settled(), 0);
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    const auto blocked = [&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    };
    auto serial = dispatch_queue_create("awaited", DISPATCH_QUEUE_SERIAL);
    dispatch_async(serial, blocked);
    // Stuck behind the blocked one on the serial queue, it has to count although it has not
    // started.
    dispatch_async(serial, [&] { ++ran; });
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT), blocked);
    dispatch_async(dispatch_get_main_queue(), [] {});
    auto operations = std::make_shared<NSOperationQueue>();
    operations->addOperationWithBlock(blocked);
    // The operation counts only once it runs, so the total may need a moment to reach 4. The loop
    // also ends if a block gets through before its release.
    for (int i = 0; i < 2000 && ran.load() == 0 && NSAwaitedWorkCount() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Two serial blocks, one global block and the operation make 4. A failure here must not leave
    // the test, or the blocked work would never be released.
    EXPECT_EQ(NSAwaitedWorkCount(), 4) << "three blocks and the running operation; the main queue's not";
    release = true;
    EXPECT_EQ(settled(), 0);
    // The three blocked pieces and the short serial block have each added one.
    EXPECT_EQ(ran.load(), 4);
    drainMainRunLoop();
}

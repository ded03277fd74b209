/*
 * Runs the thread and lock classes with real threads, checking identity, naming, per-thread
 * storage, sleeping, mutual exclusion and hand-over of work. Results from another thread are read
 * after a join, a semaphore wait or an atomic load, which is what lets many of the shared
 * variables be plain ones. Blocks capture the test's locals by reference, so a test has to outwait
 * its threads before it returns. Tests of time install a scoped NSManualClock and move it by hand;
 * a second one raises while the first exists, so each has to end with its scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSCondition.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLock.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRecursiveLock.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSSynchronized.h"
#include "Foundation/NSThread.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"

namespace {

// The number in a thread's description ("... number = N, ...").
int numberOf(const std::shared_ptr<NSThread>& thread) {
    std::string text = thread->description()->text();
    auto at = text.find("number = ");
    // The searched text is 9 characters long, so at + 9 is the first digit, and stoi stops at the
    // comma: "number = 12, name" gives 12. The -1 for a missing field is below every real number,
    // so the comparisons with 1 fail on it.
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 9));
}

// Runs the block on a new NSThread and waits until it has returned.
void onNewThread(std::function<void()> block) {
    auto done = dispatch_semaphore_create(0);
    // The block and the semaphore are captured by reference; the wait below keeps both alive while
    // the new thread uses them.
    NSThread::detachNewThread([&] {
        block();
        dispatch_semaphore_signal(done);
    });
    dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
}

class Counter : public NSObject {
public:
    // A plain long on purpose: if a monitor let two threads in together, increments could be lost
    // and the final sum would show it.
    long value = 0;
};

}  // namespace

TEST(ConcurrencyThread, TheMainThreadIsNumberOneAndOthersCountUp) {
    auto main = NSThread::mainThread();
    EXPECT_TRUE(NSThread::isMainThread());
    EXPECT_EQ(NSThread::currentThread(), main);
    EXPECT_TRUE(main->isMain());
    EXPECT_EQ(numberOf(main), 1);
    EXPECT_NE(main->description()->text().find("<NSThread: 0x"), std::string::npos);

    std::shared_ptr<NSThread> first, second;
    // Starts as true, so the check below also fails if the block never ran.
    bool mainInside = true;
    onNewThread([&] {
        first = NSThread::currentThread();
        mainInside = NSThread::isMainThread() || first->isMain();
    });
    onNewThread([&] { second = NSThread::currentThread(); });
    EXPECT_FALSE(mainInside);
    EXPECT_NE(first, main);
    EXPECT_GT(numberOf(first), 1);
    // The first block has returned before the second thread is made, yet the second number is
    // still higher: a number is not handed out again here.
    EXPECT_GT(numberOf(second), numberOf(first));
    EXPECT_EQ(NSThread::mainThread(), main);
    EXPECT_TRUE(NSThread::isMultiThreaded());

    // Threads not made by NSThread get their object on first use.
    std::shared_ptr<NSThread> adopted;
    bool mainOnStdThread = true;
    // The join orders the writes in this thread before the reads below, so neither variable needs
    // a lock.
    std::thread([&] {
        adopted = NSThread::currentThread();
        mainOnStdThread = NSThread::isMainThread();
    }).join();
    EXPECT_FALSE(mainOnStdThread);
    EXPECT_GT(numberOf(adopted), numberOf(second));
    EXPECT_TRUE(adopted->isFinished());  // it ended with its thread
}

TEST(ConcurrencyThread, NamesDescriptionsAndStarting) {
    // The two semaphores hold the thread at a known point: after `started` is signalled it stays
    // in its block until `release`, so its executing state can be checked without a race.
    auto started = dispatch_semaphore_create(0);
    auto release = dispatch_semaphore_create(0);
    std::string nameInside;
    auto thread = std::make_shared<NSThread>([&] {
        nameInside = NSThread::currentThread()->name();
        dispatch_semaphore_signal(started);
        dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER);
    });
    // The closing brace in the searched text also pins the name as the last field of the
    // description.
    EXPECT_NE(thread->description()->text().find("name = (null)}"), std::string::npos);
    thread->setName("ATKThread");
    EXPECT_FALSE(thread->isExecuting());
    EXPECT_FALSE(thread->isFinished());
    thread->start();
    // A thread starts once: a second start raises even while the first is still running, and the
    // main thread counts as started already.
    EXPECT_RAISES(NSInvalidArgumentException, thread->start());
    EXPECT_RAISES(NSInvalidArgumentException, NSThread::mainThread()->start());
    // Besides showing that the block runs, this wait makes nameInside readable, as it was written
    // before the signal.
    dispatch_semaphore_wait(started, DISPATCH_TIME_FOREVER);
    EXPECT_EQ(nameInside, "ATKThread");
    EXPECT_TRUE(thread->isExecuting());
    const std::string description = thread->description()->text();
    EXPECT_NE(description.find("{number = " + std::to_string(numberOf(thread)) + ", name = ATKThread}"),
              std::string::npos)
        << description;
    EXPECT_FALSE(thread->isCancelled());
    // Cancelling sets a flag and does not stop the block, which is still waiting for `release` and
    // ends only after the signal below.
    thread->cancel();
    EXPECT_TRUE(thread->isCancelled());
    dispatch_semaphore_signal(release);
    // The signal only lets the block go on; the thread turns finished some time later, so the loop
    // polls for it and the watchdog bounds the polling.
    Watchdog watchdog("thread end");
    while (!thread->isFinished()) std::this_thread::yield();
    EXPECT_FALSE(thread->isExecuting());
}

TEST(ConcurrencyThread, EachThreadHasItsOwnDictionary) {
    const std::string key = "CoreDataKit_NSManagedObjectContextForThreadKey";
    auto mine = NSThread::currentThread()->threadDictionary();
    EXPECT_EQ(mine, NSThread::currentThread()->threadDictionary());
    mine->setObjectForKey(NSStr("main context"), key);
    // Starts as a non-null value, so that nullptr afterwards proves that the lookup ran on the
    // other thread and found nothing.
    id seenElsewhere = NSStr("unset");
    id keptAcrossCalls;
    onNewThread([&] {
        auto dictionary = NSThread::currentThread()->threadDictionary();
        seenElsewhere = dictionary->objectForKey(key);
        dictionary->setObjectForKey(NSStr("worker context"), key);
        keptAcrossCalls = NSThread::currentThread()->threadDictionary()->objectForKey(key);
    });
    EXPECT_EQ(seenElsewhere, nullptr);
    ASSERT_NE(keptAcrossCalls, nullptr);
    EXPECT_EQ(as<NSString>(keptAcrossCalls)->text(), "worker context");
    EXPECT_EQ(as<NSString>(mine->objectForKey(key))->text(), "main context");
    // This dictionary belongs to the thread that runs the tests and lives on after this one, so
    // the entry is taken out again.
    mine->removeObjectForKey(key);
}

TEST(ConcurrencyThread, SleepingFollowsTheManualClock) {
    NSManualClock clock;
    clock.setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(0));
    auto wake = NSDate::dateWithTimeIntervalSinceReferenceDate(30.0);
    std::atomic<int> woken{0};
    auto done = dispatch_semaphore_create(0);
    NSThread::detachNewThread([&] {
        // Sleeping to an absolute date keeps the test free of races: if this thread gets here only
        // after the clock has reached 30, it returns at once instead of sleeping another 30
        // seconds.
        NSThread::sleepUntilDate(wake);
        woken.fetch_add(1);
        NSThread::sleepForTimeInterval(0);  // returns at once
        dispatch_semaphore_signal(done);
    });
    // The clock starts at 0, so this leaves it at 29, one second short of the wake date; the next
    // step reaches 30 exactly, which is enough to wake.
    clock.advance(29.0);
    EXPECT_EQ(woken.load(), 0);
    clock.advance(1.0);
    Watchdog watchdog("sleeping thread");
    dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
    EXPECT_EQ(woken.load(), 1);
    EXPECT_RAISES(NSInternalInconsistencyException, NSManualClock second);
    EXPECT_RAISES(NSInvalidArgumentException, clock.advance(-1));
}

TEST(ConcurrencyThread, TimeNeverGoesBackWhenAManualClockIsRemoved) {
    double before = NSRunLoopClock::now();
    double reached;
    {
        NSManualClock clock;
        EXPECT_TRUE(NSRunLoopClock::isManual());
        clock.advance(3600.0);
        reached = NSRunLoopClock::now();
        EXPECT_GE(reached, before + 3600.0);
    }
    EXPECT_FALSE(NSRunLoopClock::isManual());
    // The real clock alone would read about `before` here, an hour less than `reached`, so the
    // time gained by the manual clock has to be carried on after its removal.
    EXPECT_GE(NSRunLoopClock::now(), reached);
    // NSDate reads the system clock again.
    EXPECT_NEAR(NSDate::date()->timeIntervalSince1970(),
                static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count()),
                5.0);
}

// The reset a test program runs between two tests: the next manual clock
// starts where the first one of a fresh process starts, however far the one
// before took the time; never while a manual clock is installed.
TEST(ConcurrencyThread, TheTestResetStartsTheNextManualClockWhereAFreshProcessStartsIt) {
    // Makes `first` a fresh start value, whatever earlier tests in the same process did to the
    // time.
    NSRunLoopClockResetForTesting();
    double first;
    {
        NSManualClock clock;
        first = clock.now();
        clock.advance(3 * 86400.0);
        // The refused reset must leave the clock untouched: the next check still finds it 259200
        // seconds past `first`.
        EXPECT_RAISES(NSInternalInconsistencyException, NSRunLoopClockResetForTesting());
        EXPECT_EQ(clock.now(), first + 3 * 86400.0);
    }
    {
        // Without the reset, time carries on.
        NSManualClock clock;
        EXPECT_GE(clock.now(), first + 3 * 86400.0);
    }
    // A date held on the real clock ends with the reset, as a fresh process reads the system's date.
    NSRunLoopClock::setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(0));
    // Less than a day past the reference date shows that the date set above is in force; the bound
    // leaves room for the real clock running on meanwhile.
    EXPECT_LT(NSDate::date()->timeIntervalSinceReferenceDate(), 86400.0);
    NSRunLoopClockResetForTesting();
    // That is 630720000 seconds, twenty years of 365 days after the start of 2001, which a system
    // date later than 2020 exceeds.
    EXPECT_GT(NSDate::date()->timeIntervalSinceReferenceDate(), 86400.0 * 365 * 20);
    EXPECT_LT(NSRunLoopClock::now(), first);
    NSManualClock clock;
    EXPECT_EQ(clock.now(), first);
}

// MARK: - Locks

TEST(ConcurrencyLocks, LocksExcludeEachOther) {
    NSLock lock;
    NSRecursiveLock recursive;
    recursive.setName("com.example.networking.operation.lock");
    NSCondition condition;
    // Plain counters, one for each kind of lock, so a lock that fails to exclude shows up in its
    // own sum: 8 threads times 2000 rounds make 16000.
    long plain = 0, nested = 0, conditioned = 0, synchronized = 0;
    auto object = std::make_shared<Counter>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.lock();
                ++plain;
                lock.unlock();

                recursive.lock();
                recursive.lock();  // the holder may take it again
                ++nested;
                // Each lock needs its own unlock; after only one, this thread would still be the
                // holder and the others would wait for ever.
                recursive.unlock();
                recursive.unlock();

                condition.lock();
                ++conditioned;
                condition.unlock();

                NSSynchronized(object, [&] { ++object->value; });
                // Locks the monitor of the class, not of the object, and keeps it to the end of
                // the loop body, so it covers the increment below.
                NSSynchronizedScope scope(typeid(Counter));
                ++synchronized;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(plain, 16000);
    EXPECT_EQ(nested, 16000);
    EXPECT_EQ(conditioned, 16000);
    EXPECT_EQ(object->value, 16000);
    EXPECT_EQ(synchronized, 16000);
    EXPECT_EQ(recursive.name(), "com.example.networking.operation.lock");
}

TEST(ConcurrencyLocks, MisuseGetsADefinedAnswer) {
    NSLock lock;
    lock.setName("plain");
    lock.lock();
    EXPECT_RAISES(NSInternalInconsistencyException, lock.lock());  // would deadlock
    EXPECT_FALSE(lock.tryLock());
    // Starts as true, so the check after the join also proves that the other thread set it. Its
    // tryLock fails because the ignored unlock left the lock with its holder.
    bool otherGotIt = true;
    std::thread([&] {
        lock.unlock();  // not the holder: logged and ignored
        otherGotIt = lock.tryLock();
    }).join();
    EXPECT_FALSE(otherGotIt);
    lock.unlock();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();

    NSRecursiveLock recursive;
    recursive.unlock();  // never locked: ignored
    EXPECT_TRUE(recursive.tryLock());
    recursive.unlock();

    NSCondition condition;
    // Waiting needs the condition's lock to be held first; without it the call raises instead of
    // blocking.
    EXPECT_RAISES(NSInternalInconsistencyException, condition.wait());
    condition.lock();
    // Unlike NSRecursiveLock, a condition cannot be taken twice by its holder.
    EXPECT_RAISES(NSInternalInconsistencyException, condition.lock());
    EXPECT_FALSE(condition.waitUntilDate(NSDate::distantPast()));  // the past: returns at once, still locked
    condition.unlock();
}

TEST(ConcurrencyLocks, AConditionHandsOverWork) {
    // A data layer that blocks pushes until its saved values are loaded.
    NSCondition loaded;
    bool isLoaded = false;
    std::vector<std::string> order;
    std::mutex orderMutex;
    // The log has a mutex of its own because pushers write to it after they have left the
    // condition's lock.
    auto log = [&](const std::string& event) {
        std::lock_guard<std::mutex> guard(orderMutex);
        order.push_back(event);
    };
    std::vector<std::thread> pushers;
    for (int i = 0; i < 3; ++i) {
        pushers.emplace_back([&] {
            loaded.lock();
            while (!isLoaded) loaded.wait();
            loaded.unlock();
            log("push");
        });
    }
    std::thread loader([&] {
        // Logged before isLoaded is set. A pusher logs only after it has seen isLoaded, so "load"
        // comes first in every run, also when a pusher starts late and never waits.
        log("load");
        loaded.lock();
        isLoaded = true;
        // Up to three pushers may be waiting, and all of them have to go on, so one signal would
        // not do.
        loaded.broadcast();
        loaded.unlock();
    });
    Watchdog watchdog("condition");
    loader.join();
    for (auto& pusher : pushers) pusher.join();
    EXPECT_EQ(order, (std::vector<std::string>{"load", "push", "push", "push"}));

    // signal() lets one waiter through per call.
    NSCondition queue;
    int items = 0, taken = 0;
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i) {
        consumers.emplace_back([&] {
            queue.lock();
            while (items == 0) queue.wait();
            --items;
            ++taken;
            queue.unlock();
        });
    }
    for (int i = 0; i < 4; ++i) {
        queue.lock();
        // The count, not the signal, carries the work: a consumer that arrives after the signal
        // finds items above 0 and does not wait. Four items for four consumers let every join
        // return.
        ++items;
        queue.signal();
        queue.unlock();
    }
    for (auto& consumer : consumers) consumer.join();
    EXPECT_EQ(taken, 4);
}

TEST(ConcurrencyLocks, ConditionTimeoutsFollowTheManualClock) {
    NSManualClock clock;
    clock.setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(100.0));
    NSCondition condition;
    // -1 means still waiting, 0 timed out and 1 signalled; nothing signals this condition, so 0 is
    // expected.
    std::atomic<int> result{-1};
    auto limit = NSDate::dateWithTimeIntervalSinceReferenceDate(105.0);
    NSThread::detachNewThread([&] {
        condition.lock();
        // The wait returns with the lock held, on a timeout too, hence the unlock after it.
        bool signalled = condition.waitUntilDate(limit);
        condition.unlock();
        result.store(signalled ? 1 : 0);
    });
    // From 100 this gives 104, before the limit of 105; the next second reaches it. The limit is
    // absolute, so a thread that starts late times out just the same.
    clock.advance(4.0);
    EXPECT_EQ(result.load(), -1);
    clock.advance(1.0);
    Watchdog watchdog("condition timeout");
    while (result.load() == -1) std::this_thread::yield();
    EXPECT_EQ(result.load(), 0);
}

TEST(ConcurrencyLocks, MonitorsAreReentrantAndPerObject) {
    auto a = std::make_shared<Counter>();
    // Re-entrant, through any pointer to the object.
    NSSynchronized(a, [&] {
        NSSynchronizedScope again(a.get());
        NSSynchronizedScope asBase(static_cast<const NSObject*>(a.get()));
        a->value = 1;
    });
    EXPECT_EQ(a->value, 1);
    // The result of the block is passed through: 1 + 1 gives 2.
    EXPECT_EQ(NSSynchronized(a, [&] { return a->value + 1; }), 2);
    NSSynchronizedScope nothing(static_cast<const NSObject*>(nullptr));  // nil locks nothing

    // While this thread holds a's monitor, other threads take the monitors of
    // many other objects (and classes): none of them waits for a.
    std::optional<NSSynchronizedScope> holding;
    holding.emplace(a);
    Watchdog watchdog("independent monitors");
    std::vector<std::shared_ptr<Counter>> others;
    // With this many objects, monitors shared through a small table would very likely put one of
    // them together with a's, and the join below would hang until the watchdog steps in.
    for (int i = 0; i < 500; ++i) others.push_back(std::make_shared<Counter>());
    std::thread([&] {
        for (auto& other : others) NSSynchronized(other, [&] { ++other->value; });
        NSSynchronizedScope cls(typeid(Counter));
        NSSynchronizedScope otherClass(typeid(NSObject));
    }).join();
    for (auto& other : others) EXPECT_EQ(other->value, 1);

    // ... and a's own monitor does keep others out.
    std::atomic<bool> entered{false};
    std::thread contender([&] { NSSynchronized(a, [&] { entered.store(true); }); });
    std::this_thread::yield();
    // Holds whether or not the contender has run yet, since the monitor is still taken here; the
    // reset below is what lets it in.
    EXPECT_FALSE(entered.load());
    holding.reset();
    contender.join();
    EXPECT_TRUE(entered.load());
}

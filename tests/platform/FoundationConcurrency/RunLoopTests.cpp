#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock+Environment.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSRunLoopSource.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"

namespace {

class ConcurrencyRunLoop : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
};

// An event seen by a test: what fired, and when (virtual seconds since the test's start).
struct Firing {
    std::string what;
    double at;
    bool operator==(const Firing& other) const { return what == other.what && std::fabs(at - other.at) < 1e-6; }
};

std::ostream& operator<<(std::ostream& out, const Firing& firing) { return out << firing.what << "@" << firing.at; }

class Target : public NSObject {
public:
    std::vector<std::string> calls;
};

// A thread that lives on its run loop (as the network and tracker threads do):
// it keeps a source in the default mode and runs until the source is removed.
class LoopThread {
public:
    LoopThread() {
        auto ready = dispatch_semaphore_create(0);
        thread_ = std::make_shared<NSThread>([this, ready] {
            runLoop_ = NSRunLoop::currentRunLoop();
            runLoop_->addSource(keepAlive_, NSDefaultRunLoopMode);
            dispatch_semaphore_signal(ready);
            runLoop_->run();
            dispatch_semaphore_signal(finished_);
        });
        thread_->setName("LoopThread");
        thread_->start();
        dispatch_semaphore_wait(ready, DISPATCH_TIME_FOREVER);
    }
    ~LoopThread() {
        keepAlive_->invalidate();
        dispatch_semaphore_wait(finished_, DISPATCH_TIME_FOREVER);
    }
    const std::shared_ptr<NSThread>& thread() const { return thread_; }
    const std::shared_ptr<NSRunLoop>& runLoop() const { return runLoop_; }

private:
    std::shared_ptr<NSRunLoopSource> keepAlive_ = std::make_shared<NSRunLoopSource>([] {});
    dispatch_semaphore_t finished_ = dispatch_semaphore_create(0);
    std::shared_ptr<NSThread> thread_;
    std::shared_ptr<NSRunLoop> runLoop_;
};

}  // namespace

TEST_F(ConcurrencyRunLoop, TimersFireInOrderAndRepeatingTimersKeepTheirCadence) {
    NSManualClock clock;
    const double start = clock.now();
    std::vector<Firing> firings;
    auto record = [&](std::string what) {
        return [&firings, &clock, start, what = std::move(what)](const std::shared_ptr<NSTimer>&) {
            firings.push_back({what, clock.now() - start});
        };
    };
    auto minute = NSTimer::scheduledTimerWithTimeInterval(60.0, true, record("60s"));
    auto five = NSTimer::scheduledTimerWithTimeInterval(5.0, true, record("5s"));
    auto ten = NSTimer::scheduledTimerWithTimeInterval(10.0, false, record("10s once"));
    auto quick = NSTimer::timerWithTimeInterval(0.17, false, record("0.17s once"));
    NSRunLoop::currentRunLoop()->addTimer(quick, NSRunLoopCommonModes);

    clock.advance(0.16);
    EXPECT_TRUE(firings.empty());
    clock.advance(20.0 - 0.16);
    std::vector<Firing> expected{{"0.17s once", 0.17}, {"5s", 5}, {"5s", 10}, {"10s once", 10}, {"5s", 15}, {"5s", 20}};
    EXPECT_EQ(firings, expected);
    EXPECT_FALSE(ten->isValid());
    EXPECT_FALSE(quick->isValid());

    firings.clear();
    clock.advance(100.0);  // to 120 s
    int fives = 0, minutes = 0;
    for (const auto& firing : firings) {
        if (firing.what == "5s") {
            ++fives;
            EXPECT_NEAR(std::fmod(firing.at, 5.0), 0.0, 1e-6) << firing;
        } else if (firing.what == "60s") {
            ++minutes;
        }
    }
    EXPECT_EQ(fives, 20);
    EXPECT_EQ(minutes, 2);
    // Timers due at the same time fire in the order they were made.
    ASSERT_GE(firings.size(), 2u);
    EXPECT_EQ(firings[firings.size() - 2], (Firing{"60s", 120}));
    EXPECT_EQ(firings.back(), (Firing{"5s", 120}));
    minute->invalidate();
    five->invalidate();
}

TEST_F(ConcurrencyRunLoop, DecimalStepsOfTheManualClockReachATimer) {
    NSManualClock clock;
    int fired = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, false, [&](const auto&) { ++fired; });
    for (int i = 0; i < 9; ++i) clock.advance(0.1);
    EXPECT_EQ(fired, 0);
    clock.advance(0.1);
    EXPECT_EQ(fired, 1);
}

TEST_F(ConcurrencyRunLoop, TimersDueAtTheSameTimeFireInTheOrderTheyWereMade) {
    NSManualClock clock;
    std::vector<int> order;
    const double at = clock.now() + 0.25;
    std::vector<std::shared_ptr<NSTimer>> timers;
    for (int i = 0; i < 5; ++i)
        timers.push_back(NSTimer::timerWithFireTime(at, 0, false, [&order, i](const auto&) { order.push_back(i); }));
    for (int i = 4; i >= 0; --i)
        NSRunLoop::currentRunLoop()->addTimer(timers[static_cast<std::size_t>(i)], NSDefaultRunLoopMode);
    clock.advance(0.25);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ConcurrencyRunLoop, ALateRepeatingTimerFiresOnceAndStaysOnItsGrid) {
    NSManualClock clock;
    // Dates follow the manual clock too, so the fire date is read without the
    // system clock moving underneath.
    clock.setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(2000.0));
    const double start = clock.now();
    std::vector<double> firedAt;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(
        1.0, true, [&](const std::shared_ptr<NSTimer>&) { firedAt.push_back(clock.now() - start); });
    // Time passes while the main run loop does not run: another thread moves the clock.
    std::thread([&clock] { clock.advance(2.5); }).join();
    NSRunLoop::currentRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
    ASSERT_EQ(firedAt.size(), 1u);  // the missed firings at 1 s and 2 s are not made up
    EXPECT_NEAR(firedAt[0], 2.5, 1e-9);
    EXPECT_NEAR(timer->fireDate()->timeIntervalSinceNow(), 0.5, 1e-9);  // next grid point: 3 s
    clock.advance(0.5);
    ASSERT_EQ(firedAt.size(), 2u);
    EXPECT_NEAR(firedAt[1], 3.0, 1e-9);
    timer->invalidate();
}

TEST_F(ConcurrencyRunLoop, TimersFireOnlyInTheirModes) {
    NSManualClock clock;
    auto runLoop = NSRunLoop::currentRunLoop();
    // A mode of its own: it becomes a common mode of the main run loop for good.
    static int uses = 0;
    const std::string custom = "CustomMode" + std::to_string(++uses);
    std::vector<std::string> fired;
    auto add = [&](const std::string& name, const std::string& mode) {
        auto timer = NSTimer::timerWithTimeInterval(1.0, false, [&fired, name](const auto&) { fired.push_back(name); });
        runLoop->addTimer(timer, mode);
        return timer;
    };
    add("default", NSDefaultRunLoopMode);
    add("common", NSRunLoopCommonModes);
    add("tracking", UITrackingRunLoopMode);
    add("custom", custom);

    clock.advance(2.0, UITrackingRunLoopMode);
    EXPECT_EQ(fired, (std::vector<std::string>{"common", "tracking"}));
    fired.clear();
    clock.advance(0.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"default"}));
    fired.clear();
    runLoop->addCommonMode(custom);  // a common mode too from now on
    auto late = add("common, added later", NSRunLoopCommonModes);
    clock.advance(1.0, custom);
    EXPECT_EQ(fired, (std::vector<std::string>{"custom", "common, added later"}));
    auto modes = runLoop->allModes();
    EXPECT_NE(std::find(modes.begin(), modes.end(), custom), modes.end());
}

TEST_F(ConcurrencyRunLoop, TimerActionsTargetsAndFireDates) {
    NSManualClock clock;
    clock.setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(1000.0));
    auto target = std::make_shared<Target>();
    std::weak_ptr<Target> weakTarget = target;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(
        2.0, target,
        [](const id& t, const std::shared_ptr<NSTimer>& timer) {
            as<Target>(t)->calls.push_back(as<NSString>(timer->userInfo())->text());
        },
        NSStr("info"), true);
    target.reset();  // the timer keeps the target alive
    EXPECT_DOUBLE_EQ(timer->fireDate()->timeIntervalSinceReferenceDate(), 1002.0);
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 2.0);

    timer->fire();  // an extra firing does not move a repeating timer's schedule
    ASSERT_FALSE(weakTarget.expired());
    EXPECT_EQ(weakTarget.lock()->calls.size(), 1u);
    EXPECT_DOUBLE_EQ(timer->fireDate()->timeIntervalSinceReferenceDate(), 1002.0);

    timer->setFireDate(NSDate::dateWithTimeIntervalSinceReferenceDate(1010.0));
    clock.advance(9.0);
    EXPECT_EQ(weakTarget.lock()->calls.size(), 1u);
    clock.advance(1.0);
    EXPECT_EQ(weakTarget.lock()->calls, (std::vector<std::string>{"info", "info"}));
    EXPECT_DOUBLE_EQ(NSDate::date()->timeIntervalSinceReferenceDate(), 1010.0);     // NSDate follows the clock
    EXPECT_DOUBLE_EQ(timer->fireDate()->timeIntervalSinceReferenceDate(), 1012.0);  // the grid restarts at 1010

    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(weakTarget.expired());  // invalidating releases the target and the user info
    EXPECT_EQ(timer->userInfo(), nullptr);
    timer->fire();  // an invalid timer does nothing
}

TEST_F(ConcurrencyRunLoop, ATimerMayInvalidateItselfAndOneShotTimersEnd) {
    NSManualClock clock;
    int repeats = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&](const std::shared_ptr<NSTimer>& self) {
        if (++repeats == 3) self->invalidate();
    });
    clock.advance(10.0);
    EXPECT_EQ(repeats, 3);
    EXPECT_FALSE(timer->isValid());

    int once = 0;
    auto oneShot = NSTimer::scheduledTimerWithTimeInterval(1.0, false, [&](const auto&) { ++once; });
    EXPECT_DOUBLE_EQ(oneShot->timeInterval(), 0.0);
    clock.advance(5.0);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(oneShot->isValid());
    // An invalid timer cannot be scheduled again.
    NSRunLoop::currentRunLoop()->addTimer(oneShot, NSDefaultRunLoopMode);
    clock.advance(5.0);
    EXPECT_EQ(once, 1);
}

TEST_F(ConcurrencyRunLoop, DelayedPerformsKeepTheirTargetAndAreCancelledByTarget) {
    NSManualClock clock;
    auto a = std::make_shared<Target>();
    auto b = std::make_shared<Target>();
    std::weak_ptr<Target> weakB = b;
    NSSelector note{"note:", [](const id& target, const id& argument) {
                        as<Target>(target)->calls.push_back(argument ? as<NSString>(argument)->text() : "nil");
                    }};
    NSSelector other{"other", [](const id& target, const id&) { as<Target>(target)->calls.push_back("other"); }};

    performAfterDelay(a, note, NSStr("a1"), 1.0);
    performAfterDelay(a, note, NSStr("a2"), 2.0);
    performAfterDelay(a, other, nullptr, 3.0);
    performAfterDelay(b, note, NSStr("b1"), 0.5);
    performAfterDelay(b, note, NSStr("b2"), 0.5);
    performAfterDelay(b, note, nullptr, 0.5);
    performAfterDelay(b, other, nullptr, 5.0);
    b.reset();

    cancelPreviousPerformRequests(a);
    // By selector and an equal (not identical) argument; nil matches nil.
    cancelPreviousPerformRequests(weakB.lock(), "note:", NSStr("b2"));
    cancelPreviousPerformRequests(weakB.lock(), "note:", nullptr);
    cancelPreviousPerformRequests(weakB.lock(), "other", NSStr("no such argument"));

    clock.advance(4.0);
    EXPECT_TRUE(a->calls.empty());
    ASSERT_FALSE(weakB.expired());  // still waited for by "other"
    EXPECT_EQ(weakB.lock()->calls, (std::vector<std::string>{"b1"}));
    clock.advance(1.0);
    EXPECT_TRUE(weakB.expired());  // released once the last request fired

    int zero = 0;
    performAfterDelay(a, {"zero", [&zero](const id&, const id&) { ++zero; }}, nullptr, 0);
    clock.advance(0);  // a delay of 0 fires on the next pass
    EXPECT_EQ(zero, 1);
    performAfterDelay(nullptr, note, nullptr, 0);  // nil target: nothing
}

TEST_F(ConcurrencyRunLoop, DelayedPerformsRunInTheirModes) {
    NSManualClock clock;
    auto target = std::make_shared<Target>();
    NSSelector mark{"mark", [](const id& t, const id&) { as<Target>(t)->calls.push_back("mark"); }};
    performAfterDelay(target, mark, nullptr, 0.15, {UITrackingRunLoopMode});
    clock.advance(1.0);
    EXPECT_TRUE(target->calls.empty());
    clock.advance(0.0, UITrackingRunLoopMode);
    EXPECT_EQ(target->calls.size(), 1u);
}

TEST_F(ConcurrencyRunLoop, AWorkerThreadsTimersAreDrivenByAdvancingTheClockOnThatThread) {
    // A tracker thread that lives on its run loop: a delayed first dispatch, a
    // change that cancels it and starts a repeating timer instead. Advancing the
    // clock from inside a block performed on the thread runs that thread's loop,
    // so its timers fire in order, with nothing left to race.
    NSManualClock clock;
    const double start = clock.now();
    LoopThread worker;
    auto onWorker = [&](std::function<void()> block) { performOnThread(worker.thread(), std::move(block), true); };
    auto dispatcher = std::make_shared<Target>();  // its calls are made and read on the worker, or while it waits
    std::vector<Firing> fired;
    NSSelector timerFired{"timerFired", [&](const id&, const id&) {
                              fired.push_back({"delayed", clock.now() - start});
                          }};
    std::shared_ptr<NSTimer> timer;

    onWorker([&] { performAfterDelay(dispatcher, timerFired, nullptr, 1.0); });
    onWorker([&] {
        cancelPreviousPerformRequests(dispatcher, "timerFired", nullptr);
        timer = NSTimer::scheduledTimerWithTimeInterval(5.0, true, [&](const auto&) {
            EXPECT_EQ(NSThread::currentThread(), worker.thread());
            fired.push_back({"tick", clock.now() - start});
        });
    });
    onWorker([&] { clock.advance(12.0); });
    EXPECT_EQ(fired, (std::vector<Firing>{{"tick", 5.0}, {"tick", 10.0}}));

    // Cancelling reaches only the requests of the calling thread.
    onWorker([&] { performAfterDelay(dispatcher, timerFired, nullptr, 1.0); });
    cancelPreviousPerformRequests(dispatcher);
    onWorker([&] { clock.advance(3.0); });
    EXPECT_EQ(fired, (std::vector<Firing>{{"tick", 5.0}, {"tick", 10.0}, {"delayed", 13.0}, {"tick", 15.0}}));
    onWorker([&] { timer->invalidate(); });
}

TEST_F(ConcurrencyRunLoop, RunInModeSaysWhyItReturned) {
    NSManualClock clock;
    auto runLoop = NSRunLoop::currentRunLoop();
    const std::string mode = "EmptyMode";
    EXPECT_EQ(runLoop->runInMode(mode, 0, false), NSRunLoopRunResult::Finished);
    EXPECT_FALSE(runLoop->runMode(mode, NSDate::distantFuture()));

    auto source = std::make_shared<NSRunLoopSource>([] {});
    runLoop->addSource(source, mode);
    EXPECT_TRUE(runLoop->containsSource(source, mode));
    EXPECT_EQ(runLoop->runInMode(mode, 0, true), NSRunLoopRunResult::TimedOut);
    source->signal();
    EXPECT_EQ(runLoop->runInMode(mode, 1000, true), NSRunLoopRunResult::HandledSource);
    runLoop->stop();
    EXPECT_EQ(runLoop->runInMode(mode, 1000, true), NSRunLoopRunResult::Stopped);

    bool ran = false;
    std::string modeInside;
    runLoop->performBlock({mode}, [&] {
        ran = true;
        modeInside = runLoop->currentMode();
    });
    EXPECT_EQ(runLoop->runInMode(mode, 1000, true), NSRunLoopRunResult::HandledSource);
    EXPECT_TRUE(ran);
    EXPECT_EQ(modeInside, mode);
    EXPECT_EQ(runLoop->currentMode(), "");

    runLoop->removeSource(source, mode);
    EXPECT_FALSE(runLoop->containsSource(source, mode));
    EXPECT_EQ(runLoop->runInMode(mode, 1000, false), NSRunLoopRunResult::Finished);
}

TEST_F(ConcurrencyRunLoop, RunningAnotherThreadsRunLoopRaises) {
    auto main = NSRunLoop::mainRunLoop();
    EXPECT_EQ(main, NSRunLoop::currentRunLoop());
    std::thread([&] {
        EXPECT_NE(NSRunLoop::currentRunLoop(), main);
        EXPECT_RAISES(NSInternalInconsistencyException, main->runInMode(NSDefaultRunLoopMode, 0, false));
    }).join();
}

TEST_F(ConcurrencyRunLoop, ASignalledSourceWakesASleepingThread) {
    // The remote logger's worker: it runs its loop in the default mode with
    // short waits and performs its source whenever a caller signals it.
    std::atomic<int> performed{0};
    auto finished = dispatch_semaphore_create(0);
    auto ready = dispatch_semaphore_create(0);
    std::shared_ptr<NSRunLoopSource> source;
    std::vector<NSRunLoopRunResult> results;
    NSThread::detachNewThread([&] {
        source = std::make_shared<NSRunLoopSource>([&] { performed.fetch_add(1); });
        NSRunLoop::currentRunLoop()->addSource(source, NSDefaultRunLoopMode);
        dispatch_semaphore_signal(ready);
        for (;;) {
            auto result = NSRunLoop::currentRunLoop()->runInMode(NSDefaultRunLoopMode, 1000.0, true);
            results.push_back(result);
            if (result == NSRunLoopRunResult::Finished || result == NSRunLoopRunResult::Stopped) break;
        }
        dispatch_semaphore_signal(finished);
    });
    Watchdog watchdog("signalled source");
    dispatch_semaphore_wait(ready, DISPATCH_TIME_FOREVER);
    for (int i = 0; i < 200; ++i) {
        source->signal();
        while (performed.load() == i) std::this_thread::yield();  // each signal wakes the thread
    }
    source->invalidate();  // the mode becomes empty: the loop ends
    dispatch_semaphore_wait(finished, DISPATCH_TIME_FOREVER);
    EXPECT_EQ(performed.load(), 200);
    EXPECT_EQ(results.back(), NSRunLoopRunResult::Finished);
    EXPECT_FALSE(source->isValid());
}

TEST_F(ConcurrencyRunLoop, NoWakeUpIsLostWhenManyThreadsPostToASleepingRunLoop) {
    constexpr int kThreads = 8;
    constexpr int kPosts = 1000;
    {
        // A background run-loop thread, posted to with performOnThread.
        LoopThread loop;
        std::atomic<int> count{0};
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&] {
                for (int i = 0; i < kPosts; ++i)
                    performOnThread(
                        loop.thread(), [&count] { count.fetch_add(1); }, false);
            });
        }
        for (auto& poster : posters) poster.join();
        Watchdog watchdog("posting to a background run loop");
        performOnThread(
            loop.thread(), [] {}, true);  // runs after everything posted before it
        EXPECT_EQ(count.load(), kThreads * kPosts);
    }
    {
        // The main run loop, posted to through the main queue and performBlock
        // while it sleeps without a time limit.
        int count = 0;  // touched only on the main thread
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, t] {
                for (int i = 0; i < kPosts; ++i) {
                    if ((i + t) % 2) {
                        dispatch_async(dispatch_get_main_queue(), [&count] { ++count; });
                    } else {
                        NSRunLoop::mainRunLoop()->performBlock([&count] { ++count; });
                    }
                }
            });
        }
        runCurrentLoopUntil([&] { return count == kThreads * kPosts; }, "posting to the main run loop");
        for (auto& poster : posters) poster.join();
        EXPECT_EQ(count, kThreads * kPosts);
    }
}

TEST_F(ConcurrencyRunLoop, AnEndlessThreadEndsWhenItsLastSourceGoes) {
    std::shared_ptr<NSThread> thread;
    std::shared_ptr<NSRunLoop> runLoop;
    {
        LoopThread loop;
        thread = loop.thread();
        runLoop = loop.runLoop();
        EXPECT_TRUE(thread->isExecuting());
        EXPECT_NE(thread->description()->text().find("name = LoopThread"), std::string::npos);
    }  // removes the keep-alive source and waits for run() to return
    Watchdog watchdog("thread end");
    while (!thread->isFinished()) std::this_thread::yield();
    // Work for a finished thread is dropped; waiting for it does not block.
    bool ran = false;
    performOnThread(
        thread, [&] { ran = true; }, true);
    runLoop->performBlock([&] { ran = true; });
    EXPECT_FALSE(ran);
}

// The system clock's now in seconds since the reference date, as NSDate counts.
double systemNow() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count() - NSTimeIntervalSince1970;
}

// A date set on the real clock (a run held at a fixed instant) is NSDate's now
// from then on, moving in real time; installing a manual clock carries it on
// from where it is (not from virtual time's jump ahead), removing it ends it.
TEST_F(ConcurrencyRunLoop, ADateSetOnTheRealClockRunsOnFromThere) {
    ASSERT_FALSE(NSRunLoopClock::isManual());
    constexpr double kFixed = 800000000.0;  // May 2026
    NSRunLoopClock::setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(kFixed));
    const double read = NSDate::date()->timeIntervalSinceReferenceDate();
    EXPECT_GE(read, kFixed);
    EXPECT_LT(read, kFixed + 5) << "the instant given, whatever the system's date";
    const double inAMinute =
        NSRunLoopClock::timeForDate(NSDate::dateWithTimeIntervalSinceReferenceDate(kFixed + 60).get()) -
        NSRunLoopClock::now();
    EXPECT_GT(inAMinute, 55);
    EXPECT_LE(inAMinute, 60) << "a date a minute on arrives a minute on";
    {
        NSManualClock clock;
        const double atInstall = NSRunLoopClock::dateNow();
        EXPECT_GE(atInstall, kFixed);
        EXPECT_LT(atInstall, kFixed + 5) << "the date carries on into virtual time";
        clock.advance(60);
        EXPECT_DOUBLE_EQ(NSRunLoopClock::dateNow(), atInstall + 60);
    }
    EXPECT_NEAR(NSRunLoopClock::dateNow(), systemNow(), 5) << "removing the manual clock ends the date";

    NSRunLoopClock::setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(kFixed));
    NSRunLoopClock::setDate(nullptr);
    EXPECT_NEAR(NSRunLoopClock::dateNow(), systemNow(), 5) << "nil goes back to the system clock";
}

// WAYMINDER_NOW holds a run at an instant given in UTC to the second, as
// written: NSDate's now starts there and runs on. Anything else is refused and
// changes nothing; without the variable nothing changes either.
TEST_F(ConcurrencyRunLoop, TheEnvironmentsInstantHoldsTheDate) {
    ASSERT_FALSE(NSRunLoopClock::isManual());
    const struct {
        const char* value;
        double since1970;
    } instants[] = {{"2026-12-15T09:41:00Z", 1797327660}, {"2024-02-29T23:59:59Z", 1709251199}};
    for (const auto& instant : instants) {
        SCOPED_TRACE(instant.value);
        ScopedEnvironment now(NSRunLoopClockNowVariable, instant.value);
        std::string error;
        ASSERT_TRUE(NSRunLoopClockSetDateFromEnvironment(error)) << error;
        const double read = NSDate::date()->timeIntervalSince1970();
        EXPECT_GE(read, instant.since1970);
        EXPECT_LT(read, instant.since1970 + 5) << "the instant given, whatever the system's date";
        NSRunLoopClock::setDate(nullptr);
    }
    for (const char* value :
         {"2026-12-15", "2026-12-15T09:41:00", "2026-12-15T09:41Z", "2026-12-15 09:41:00Z", "2026-12-15T09:41:00+01:00",
          "2026-12-15T09:41:00.5Z", "2026-02-30T09:41:00Z", "2026-13-01T09:41:00Z", "2026-12-15T24:00:00Z",
          "2026-12-15T09:60:00Z", "2026-12-15T09:41:00Zx", " 2026-12-15T09:41:00Z", "26-12-15T09:41:00Z", "tomorrow"}) {
        SCOPED_TRACE(value);
        ScopedEnvironment now(NSRunLoopClockNowVariable, value);
        std::string error;
        EXPECT_FALSE(NSRunLoopClockSetDateFromEnvironment(error));
        EXPECT_EQ(error, std::string("WAYMINDER_NOW takes an instant in UTC such as 2026-12-15T09:41:00Z, not \"") +
                             value + "\"");
        EXPECT_NEAR(NSRunLoopClock::dateNow(), systemNow(), 5) << "a refused value leaves the date alone";
    }
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironment now(NSRunLoopClockNowVariable, value);
        std::string error;
        EXPECT_TRUE(NSRunLoopClockSetDateFromEnvironment(error));
        EXPECT_EQ(error, "");
        EXPECT_NEAR(NSRunLoopClock::dateNow(), systemNow(), 5) << "the system clock stays";
    }
}

TEST_F(ConcurrencyRunLoop, ARunLoopWaitingBeforeADateReturnsWhenVirtualTimeGetsThere) {
    NSManualClock clock;
    clock.setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(5000.0));
    LoopThread loop;
    std::atomic<bool> returned{false};
    auto done = dispatch_semaphore_create(0);
    // The loop thread runs a nested loop "until 5030" from a performed block;
    // work that arrives meanwhile is handled by the nested loop.
    performOnThread(
        loop.thread(),
        [&] {
            NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceReferenceDate(5030.0));
            returned.store(true);
            dispatch_semaphore_signal(done);
        },
        false);
    Watchdog watchdog("waiting before a date");
    clock.advance(29.0);
    performOnThread(
        loop.thread(), [] {}, true);  // handled by the nested loop, which still runs
    EXPECT_FALSE(returned.load());
    clock.advance(1.0);
    dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
    EXPECT_TRUE(returned.load());
}

TEST_F(ConcurrencyRunLoop, ANestedRunDoesNotFireTheTimerThatIsFiring) {
    NSManualClock clock;
    int outer = 0, inner = 0;
    auto other = NSTimer::scheduledTimerWithTimeInterval(1.5, false, [&](const auto&) { ++inner; });
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, false, [&](const auto&) {
        ++outer;
        clock.advance(1.0);  // runs the loop again from inside the action
    });
    clock.advance(1.0);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 1);
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(other->isValid());
}

TEST_F(ConcurrencyRunLoop, ANestedRunInsideABlockRunsTheBlocksQueuedAfterIt) {
    // A future's get() pumps the run loop from inside a callout until a block
    // queued behind that callout has delivered.
    auto runLoop = NSRunLoop::currentRunLoop();
    Watchdog watchdog("nested run");
    for (bool mainQueue : {false, true}) {
        bool delivered = false;
        bool sawDelivery = false;
        auto post = [&](std::function<void()> block) {
            if (mainQueue) {
                dispatch_async(dispatch_get_main_queue(), std::move(block));
            } else {
                runLoop->performBlock(std::move(block));
            }
        };
        post([&] {
            while (!delivered) runLoop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
            sawDelivery = true;
        });
        post([&] { delivered = true; });
        runLoop->runInMode(NSDefaultRunLoopMode, 0, false);
        EXPECT_TRUE(sawDelivery) << (mainQueue ? "main queue" : "performed blocks");
    }
}

TEST_F(ConcurrencyRunLoop, AnExceptionInACalloutReachesTheCallerAndLosesNoQueuedWork) {
    auto runLoop = NSRunLoop::currentRunLoop();
    std::vector<int> ran;
    runLoop->performBlock([&] { ran.push_back(1); });
    runLoop->performBlock([&] {
        ran.push_back(2);
        NSException::raise(NSGenericException, "boom");
    });
    runLoop->performBlock([&] { ran.push_back(3); });
    try {
        runLoop->runInMode(NSDefaultRunLoopMode, 0, false);
        FAIL() << "the exception did not reach the caller";
    } catch (const NSExceptionError& e) {
        EXPECT_EQ(e.reason(), "boom");
    }
    EXPECT_EQ(runLoop->currentMode(), "");
    runLoop->runInMode(NSDefaultRunLoopMode, 0, false);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(ConcurrencyRunLoop, PerformOnMainThreadAndWaitWhileTheMainRunLoopRuns) {
    // A background save: the background task blocks until the main thread has
    // merged (a perform-and-wait), then its completion goes to the main queue.
    auto queue = dispatch_queue_create("com.brambleloft.coredatakit.backgroundsaves", DISPATCH_QUEUE_SERIAL);
    std::vector<std::string> events;  // appended on the main thread, or while the main thread waits
    std::mutex mutex;
    auto log = [&](const std::string& event) {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
    };
    bool completed = false;
    dispatch_async(queue, [&] {
        log("save");
        performOnMainThread(
            [&] {
                EXPECT_TRUE(NSThread::isMainThread());
                log("merge on main");
            },
            true);
        log("after merge");
        dispatch_async(dispatch_get_main_queue(), [&] {
            log("completion");
            completed = true;
        });
    });
    runCurrentLoopUntil([&] { return completed; }, "background save");
    EXPECT_EQ(events, (std::vector<std::string>{"save", "merge on main", "after merge", "completion"}));

    // Waiting from the main thread on itself runs the block at once.
    bool ranAtOnce = false;
    performOnMainThread([&] { ranAtOnce = true; }, true);
    EXPECT_TRUE(ranAtOnce);
}

TEST_F(ConcurrencyRunLoop, PerformOnThreadHonoursItsModes) {
    LoopThread loop;
    std::atomic<int> ran{0};
    performOnThread(loop.thread(), [&] { ran.fetch_add(1); }, false, {UITrackingRunLoopMode});
    performOnThread(loop.thread(), [] {}, true, {NSDefaultRunLoopMode});
    EXPECT_EQ(ran.load(), 0);  // the thread runs in the default mode only
    performOnThread(loop.thread(), [] { NSRunLoop::currentRunLoop()->runInMode(UITrackingRunLoopMode, 0, false); },
                    true, {NSDefaultRunLoopMode});
    EXPECT_EQ(ran.load(), 1);
}

// Holding for awaited work, an advance moves time on only once the background block a timer started has run
// and its result has been handled: the result lands at the timer's own time, before the next timer, however
// long the block takes in real time. Without the hold time jumps on and the result lands later.
TEST_F(ConcurrencyRunLoop, AHoldingAdvanceHandlesBackgroundResultsAtTheTimeTheyWereStarted) {
    for (const bool holding : {true, false}) {
        SCOPED_TRACE(holding ? "holding" : "not holding");
        NSManualClock clock;
        NSManualClock::setHoldsForAwaitedWork(holding ? 10 : 0);
        const double start = clock.now();
        std::vector<Firing> firings;
        auto first = NSTimer::scheduledTimerWithTimeInterval(0.1, false, [&](const std::shared_ptr<NSTimer>&) {
            firings.push_back({"started", clock.now() - start});
            dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT), [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                dispatch_async(dispatch_get_main_queue(), [&] { firings.push_back({"result", clock.now() - start}); });
            });
        });
        auto second = NSTimer::scheduledTimerWithTimeInterval(0.2, false, [&](const std::shared_ptr<NSTimer>&) {
            firings.push_back({"next timer", clock.now() - start});
        });
        clock.advance(1.0);
        for (int i = 0; i < 2000 && firings.size() < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clock.advance(0);
        }
        NSManualClock::setHoldsForAwaitedWork(0);
        ASSERT_EQ(firings.size(), 3u);
        EXPECT_EQ(firings[0].what, "started");
        if (holding) {
            EXPECT_EQ(firings[1].what, "result");
            EXPECT_NEAR(firings[1].at, 0.1, 1e-9);
        } else {
            EXPECT_EQ(firings[1].what, "next timer");
            EXPECT_GE(firings[2].at, 0.2);
        }
    }
}

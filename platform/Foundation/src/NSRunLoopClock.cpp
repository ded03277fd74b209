#include "Foundation/NSRunLoopClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "NSConcurrencyInternal.h"

namespace {

// The distant future's seconds since the reference date; dates from there on never arrive.
constexpr NSTimeInterval kDistantFuture = 63113904000.0;
// Timers due this little after the target of an advance count as due, so that
// sums of decimal steps (ten advances of 0.1 s) reach a timer at the sum.
constexpr NSTimeInterval kAdvanceTolerance = 1e-7;
// Longest single real-time wait; longer waits are made of slices, which keeps
// every duration far from the limits of the clock's integer representation.
constexpr NSTimeInterval kLongestRealWait = 3600.0;

struct ClockState {
    std::atomic<bool> manual{false};
    std::atomic<double> virtualNow{0};
    // Added to the monotonic clock so that time never goes back when a manual
    // clock that ran ahead is removed.
    std::atomic<double> skew{0};
    // Seconds of the monotonic clock taken back by NSRunLoopClockResetForTesting.
    std::atomic<double> rewound{0};

    std::mutex mutex;  // installing, removing, the date
    std::atomic<bool> dateFollows{false};
    NSTimeInterval dateBase = 0;   // NSDate's now at clockBase
    NSTimeInterval clockBase = 0;  // a reading of the run-loop clock (virtual while manual)

    // Everybody who waits with a deadline or watches the clock, by waitable, with a count of watches.
    std::mutex registryMutex;
    std::unordered_map<NSClockWaitable*, std::pair<std::weak_ptr<NSClockWaitable>, int>> waiters;
};

// Lives as long as the process: threads may still wait on it while the process ends.
ClockState& clockState() {
    static ClockState* state = new ClockState;
    return *state;
}

// The clock reads this when the process first reads it, and a manual clock starts at the next
// multiple of it: virtual time then starts at the same value in every run, whatever the
// machine's uptime, so that sums of timer intervals round alike and timers due at the same
// moment fire in the same order everywhere (an 18-hour power of two: small enough to keep the
// clock's sub-nanosecond resolution).
constexpr NSTimeInterval kClockOrigin = 65536.0;

// Real seconds since the process first read the clock.
NSTimeInterval secondsSinceFirstReading() {
    using namespace std::chrono;
    static const steady_clock::time_point origin = steady_clock::now();
    return duration_cast<duration<double>>(steady_clock::now() - origin).count();
}

NSTimeInterval monotonicSeconds() { return kClockOrigin + secondsSinceFirstReading() - clockState().rewound.load(); }

NSTimeInterval systemDateNow() {
    using namespace std::chrono;
    auto now = duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
    return now - NSTimeIntervalSince1970;
}

// Wakes everybody waiting with a deadline so that they look at the clock again.
void wakeClockWaiters() {
    std::vector<std::shared_ptr<NSClockWaitable>> targets;
    {
        std::lock_guard<std::mutex> guard(clockState().registryMutex);
        targets.reserve(clockState().waiters.size());
        for (auto& entry : clockState().waiters) {
            if (auto waitable = entry.second.first.lock()) targets.push_back(std::move(waitable));
        }
    }
    for (auto& waitable : targets) waitable->clockChanged();
}

void setVirtualNow(NSTimeInterval time) {
    clockState().virtualNow.store(time);
    wakeClockWaiters();
}

}  // namespace

void NSClockWaitable::clockChanged() {
    { std::lock_guard<std::mutex> guard(mutex); }
    condition.notify_all();
}

NSClockWatch::NSClockWatch(const std::shared_ptr<NSClockWaitable>& waitable) : key_(waitable.get()) {
    std::lock_guard<std::mutex> guard(clockState().registryMutex);
    auto& entry = clockState().waiters[key_];
    if (entry.second == 0) entry.first = waitable;
    ++entry.second;
}

NSClockWatch::~NSClockWatch() {
    std::lock_guard<std::mutex> guard(clockState().registryMutex);
    auto found = clockState().waiters.find(key_);
    if (found != clockState().waiters.end() && --found->second.second == 0) clockState().waiters.erase(found);
}

NSTimeInterval NSRunLoopClock::now() {
    auto& state = clockState();
    if (state.manual.load()) return state.virtualNow.load();
    return monotonicSeconds() + state.skew.load();
}

bool NSRunLoopClock::isManual() { return clockState().manual.load(); }

void NSRunLoopClock::setDate(const std::shared_ptr<NSDate>& date) {
    auto& state = clockState();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (!date) {
        state.dateFollows.store(false);
        return;
    }
    state.dateBase = date->timeIntervalSinceReferenceDate();
    state.clockBase = now();
    state.dateFollows.store(true);
}

NSTimeInterval NSRunLoopClock::dateNow() {
    auto& state = clockState();
    if (state.dateFollows.load()) {
        std::lock_guard<std::mutex> guard(state.mutex);
        if (state.dateFollows.load()) return state.dateBase + (now() - state.clockBase);
    }
    return systemDateNow();
}

NSTimeInterval NSRunLoopClock::timeForDate(const NSDate* date) {
    if (!date) return NSClockForever;
    NSTimeInterval when = date->timeIntervalSinceReferenceDate();
    if (std::isnan(when)) return now();
    if (when >= kDistantFuture) return NSClockForever;
    auto& state = clockState();
    if (state.dateFollows.load()) {
        // Exact, whatever the clock does meanwhile: dates and clock times differ by a constant.
        std::lock_guard<std::mutex> guard(state.mutex);
        if (state.dateFollows.load()) return when - state.dateBase + state.clockBase;
    }
    return now() + (when - dateNow());
}

NSTimeInterval NSRunLoopClock::dateForTime(NSTimeInterval time) {
    auto& state = clockState();
    if (state.dateFollows.load()) {
        std::lock_guard<std::mutex> guard(state.mutex);
        if (state.dateFollows.load()) return time - state.clockBase + state.dateBase;
    }
    return dateNow() + (time - now());
}

bool NSClockWaitUntil(const std::shared_ptr<NSClockWaitable>& waitable, std::unique_lock<std::mutex>& lock,
                      NSTimeInterval deadline, const std::function<bool()>& ready) {
    if (ready()) return true;
    NSDispatchBlockingScope blocking;
    if (!(deadline < NSClockForever)) {
        waitable->condition.wait(lock, ready);
        return true;
    }
    NSClockWatch watch(waitable);
    while (!ready()) {
        NSTimeInterval now = NSRunLoopClock::now();
        if (now >= deadline) return false;
        if (NSRunLoopClock::isManual()) {
            // Woken by work or by the clock moving.
            waitable->condition.wait(lock);
        } else {
            waitable->condition.wait_for(lock,
                                         std::chrono::duration<double>(std::min(deadline - now, kLongestRealWait)));
        }
    }
    return true;
}

void NSRunLoopClockResetForTesting() {
    auto& state = clockState();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.manual.load())
        NSException::raise(NSInternalInconsistencyException,
                           "The run-loop clock is reset while a manual clock is installed");
    {
        std::lock_guard<std::mutex> registry(state.registryMutex);
        if (!state.waiters.empty())
            NSException::raise(NSInternalInconsistencyException,
                               "The run-loop clock is reset while a thread waits on it with a deadline");
    }
    state.rewound.store(secondsSinceFirstReading());
    state.skew.store(0);
    state.dateFollows.store(false);  // a fresh process reads the system's date
}

NSManualClock::NSManualClock() {
    auto& state = clockState();
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        if (state.manual.load()) {
            NSException::raise(NSInternalInconsistencyException, "A manual run-loop clock is installed already");
        }
        // Virtual time starts at a whole second (whole-second timers land on exact values), the
        // same one in every run of the same tests.
        const NSTimeInterval real = monotonicSeconds() + state.skew.load();
        const NSTimeInterval start = std::ceil(real / kClockOrigin) * kClockOrigin;
        // A date set on the real clock carries on from where it is, not from the jump to virtual time.
        if (state.dateFollows.load()) {
            state.dateBase += real - state.clockBase;
            state.clockBase = start;
        }
        state.virtualNow.store(start);
        state.manual.store(true);
    }
    wakeClockWaiters();
}

NSManualClock::~NSManualClock() {
    auto& state = clockState();
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        double ahead = state.virtualNow.load() - monotonicSeconds();
        if (ahead > state.skew.load()) state.skew.store(ahead);
        state.dateFollows.store(false);
        state.manual.store(false);
    }
    wakeClockWaiters();
}

NSTimeInterval NSManualClock::now() const { return clockState().virtualNow.load(); }

void NSManualClock::setDate(const std::shared_ptr<NSDate>& date) { NSRunLoopClock::setDate(date); }

void NSManualClock::advance(NSTimeInterval seconds) { advance(seconds, NSDefaultRunLoopMode); }

void NSManualClock::advance(NSTimeInterval seconds, const std::string& mode) { advanceInstalled(seconds, mode); }

namespace {
std::atomic<double> awaitedWorkLimit{0};
thread_local bool awaitedWorkOverdue = false;
}  // namespace

void NSManualClock::setHoldsForAwaitedWork(double limit) { awaitedWorkLimit.store(limit > 0 ? limit : 0); }

void NSManualClock::advanceInstalled(NSTimeInterval seconds, const std::string& mode) {
    if (!clockState().manual.load()) {
        NSException::raise(NSInternalInconsistencyException, "No manual run-loop clock is installed to advance");
    }
    if (!(seconds >= 0) || std::isinf(seconds)) {
        NSException::raise(NSInvalidArgumentException,
                           "The manual clock advances by a finite, non-negative number of seconds");
    }
    auto runLoop = NSRunLoop::currentRunLoop();
    const NSTimeInterval target = clockState().virtualNow.load() + seconds;
    for (;;) {
        runLoop->runPendingWork(mode);
        // Work that outlasts the limit is not waited for again until none is under way.
        if (NSAwaitedWorkCount() == 0) awaitedWorkOverdue = false;
        if (const double limit = awaitedWorkLimit.load();
            limit > 0 && !awaitedWorkOverdue && NSAwaitedWorkCount() > 0) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
            while (NSAwaitedWorkCount() > 0 && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                runLoop->runPendingWork(mode);
            }
            awaitedWorkOverdue = NSAwaitedWorkCount() > 0;
            runLoop->runPendingWork(mode);
        }
        NSTimeInterval next = runLoop->nextTimerTime(mode);
        NSTimeInterval current = clockState().virtualNow.load();
        if (next <= target + kAdvanceTolerance && next > current) {
            setVirtualNow(next);
        } else if (current < target) {
            setVirtualNow(target);
        } else {
            break;
        }
    }
}

void NSClockEnqueueAndWait(const std::function<void(std::function<void()>)>& enqueue, std::function<void()> block) {
    struct Completion : NSClockWaitable {
        bool done = false;
    };
    // Signals the waiter when the last copy of the queued block is destroyed.
    struct Signal {
        std::shared_ptr<Completion> completion;
        ~Signal() {
            {
                std::lock_guard<std::mutex> guard(completion->mutex);
                completion->done = true;
            }
            completion->condition.notify_all();
        }
    };
    auto completion = std::make_shared<Completion>();
    auto signal = std::make_shared<Signal>();
    signal->completion = completion;
    enqueue([block = std::move(block), signal = std::move(signal)] { block(); });
    std::unique_lock<std::mutex> lock(completion->mutex);
    NSClockWaitUntil(completion, lock, NSClockForever, [&] { return completion->done; });
}

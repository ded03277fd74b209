/*
 * Implements one-shot and repeating timers whose fire times lie on the run-loop clock. Factories
 * build the timer, attach binds it to a run loop, and fireFromRunLoop moves a repeating timer to
 * its next time before running the action. Validity, fire time and the firing flag are atomics;
 * the action, target, user info and run loop sit behind a mutex that is released before the action
 * or the run loop is called. Invalidation happens once, releases what the timer holds and takes it
 * off its run loop.
 */
#include "Foundation/NSTimer.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"

namespace {

// The shortest interval a timer accepts, as on the platform.
constexpr NSTimeInterval kMinimumInterval = 0.0001;

// Zero, negative and NaN intervals become the minimum, because NaN fails the comparison too. A
// positive interval is also what the division in fireFromRunLoop relies on.
NSTimeInterval sanitizedInterval(NSTimeInterval interval) {
    return interval > kMinimumInterval ? interval : kMinimumInterval;
}

// Gives each timer made in the process a distinct, increasing number; threads may create timers at
// the same time.
std::uint64_t nextOrder() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1);
}

}  // namespace

// State that changes after construction. The atomics can be read without the mutex, while the
// members below it need it.
struct NSTimer::Core {
    Core(NSTimeInterval fireTime, Block block, id target, id userInfo)
        : fireTime(fireTime),
          block(block ? std::make_shared<const Block>(std::move(block)) : nullptr),
          target(std::move(target)),
          userInfo(std::move(userInfo)) {}

    std::atomic<double> fireTime;  // on the run-loop clock
    std::atomic<bool> valid{true};
    std::atomic<bool> firing{false};  // the action runs now

    mutable std::mutex mutex;  // guards what follows
    // Shared so that callAction can take a reference under the lock and run the action after
    // letting go of it.
    std::shared_ptr<const Block> block;
    id target;
    id userInfo;
    // Weak, so a timer does not keep its run loop alive.
    std::weak_ptr<NSRunLoop> runLoop;
    bool scheduled = false;
};

NSTimer::NSTimer(NSTimeInterval fireTime, NSTimeInterval interval, bool repeats, Block block, id target, id userInfo,
                 Private)
    : interval_(sanitizedInterval(interval)),
      repeats_(repeats),
      order_(nextOrder()),
      core_(std::make_unique<Core>(fireTime, std::move(block), std::move(target), std::move(userInfo))) {}

NSTimer::~NSTimer() = default;

bool NSTimer::isValid() const { return core_->valid.load(); }

NSTimeInterval NSTimer::fireTime() const { return core_->fireTime.load(); }

bool NSTimer::isFiring() const { return core_->firing.load(); }

// Binds the timer to one run loop. Attaching to the same loop again succeeds, as for another mode,
// but a different loop is refused. The scheduled flag is not cleared later, so the timer stays
// refused to others even after its loop is gone.
bool NSTimer::attach(const std::shared_ptr<NSRunLoop>& runLoop) {
    std::lock_guard<std::mutex> guard(core_->mutex);
    if (core_->scheduled && core_->runLoop.lock() != runLoop) return false;
    core_->runLoop = runLoop;
    core_->scheduled = true;
    return true;
}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block) {
    if (!block)
        NSException::raise(NSInvalidArgumentException, "+[NSTimer timerWithTimeInterval:repeats:block:]: nil block");
    // The first firing comes one interval from now, clamped just as the constructor clamps the
    // interval for later firings.
    return std::make_shared<NSTimer>(NSRunLoopClock::now() + sanitizedInterval(interval), interval, repeats,
                                     std::move(block), nullptr, nullptr, Private{});
}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(NSTimeInterval interval, const id& target, Action action,
                                                        const id& userInfo, bool repeats) {
    if (!target || !action) {
        NSException::raise(NSInvalidArgumentException,
                           "+[NSTimer timerWithTimeInterval:target:selector:userInfo:repeats:]: nil target or action");
    }
    // The action reads the target from the timer, so invalidating the timer releases it.
    Block block = [action = std::move(action)](const std::shared_ptr<NSTimer>& timer) {
        id target;
        {
            // Only the copy is made under the lock; the action may call invalidate or userInfo,
            // which lock the same mutex. After invalidation the target is empty and the action is
            // skipped.
            std::lock_guard<std::mutex> guard(timer->core_->mutex);
            target = timer->core_->target;
        }
        if (target) action(target, timer);
    };
    return std::make_shared<NSTimer>(NSRunLoopClock::now() + sanitizedInterval(interval), interval, repeats,
                                     std::move(block), target, userInfo, Private{});
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block) {
    auto timer = timerWithTimeInterval(interval, repeats, std::move(block));
    // Adds the timer to the run loop of the calling thread, so the action depends on that loop
    // being run in the default mode.
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, const id& target,
                                                                 Action action, const id& userInfo, bool repeats) {
    auto timer = timerWithTimeInterval(interval, target, std::move(action), userInfo, repeats);
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

std::shared_ptr<NSTimer> NSTimer::timerWithFireDate(const std::shared_ptr<NSDate>& date, NSTimeInterval interval,
                                                    bool repeats, Block block) {
    if (!date) NSException::raise(NSInvalidArgumentException, "-[NSTimer initWithFireDate:...]: nil date");
    return timerWithFireTime(NSRunLoopClock::timeForDate(date.get()), interval, repeats, std::move(block));
}

std::shared_ptr<NSTimer> NSTimer::timerWithFireTime(NSTimeInterval fireTime, NSTimeInterval interval, bool repeats,
                                                    Block block) {
    if (!block) NSException::raise(NSInvalidArgumentException, "+[NSTimer timerWithFireTime:...]: nil block");
    // NaN would fail the "still in the future" test in fireFromRunLoop and so look due, and adding
    // intervals to it would give NaN again.
    if (std::isnan(fireTime)) fireTime = NSRunLoopClock::now();
    return std::make_shared<NSTimer>(fireTime, interval, repeats, std::move(block), nullptr, nullptr, Private{});
}

void NSTimer::callAction() {
    std::shared_ptr<const Block> block;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        block = core_->block;
    }
    // The local reference keeps the action alive even if it invalidates the timer.
    if (block) (*block)(selfTimer());
}

// Runs the action at once without looking at or changing the fire time, so a repeating timer keeps
// its schedule. A one-shot timer is invalidated afterwards, even if the action throws or moves the
// fire date.
void NSTimer::fire() {
    if (!isValid()) return;
    struct OneShot {
        NSTimer* timer;
        ~OneShot() {
            if (!timer->repeats_) timer->invalidate();
        }
    } oneShot{this};
    callAction();
}

// The firing flag is exchanged last, so it is set only for a valid, due timer, and a nested call
// returns without clearing the outer call's flag. The caller must keep the timer alive throughout,
// since Done uses it after the action.
void NSTimer::fireFromRunLoop(NSTimeInterval now) {
    // A nested run may have fired the timer since the run loop found it due.
    if (!isValid() || core_->fireTime.load() > now || core_->firing.exchange(true)) return;
    const NSTimeInterval fired = core_->fireTime.load();
    if (repeats_) {
        // The next point of the grid after now; missed points are skipped.
        double steps = std::floor((now - fired) / interval_) + 1;
        // Written as a negation so that NaN, from an infinite delay divided by an infinite
        // interval, also becomes one step.
        if (!(steps >= 1)) steps = 1;
        // With interval 1, a timer due at 10 and fired at 12.5 gets 3 steps and is next due at 13.
        // Storing this before the action lets a setFireDate call inside the action win.
        core_->fireTime.store(fired + steps * interval_);
    }
    struct Done {
        NSTimer* timer;
        NSTimeInterval fired;
        // A destructor, so the flag is cleared even when the action throws.
        ~Done() {
            timer->core_->firing.store(false);
            // A one-shot timer ends unless its action has moved its fire date.
            if (!timer->repeats_ && timer->core_->fireTime.load() == fired) timer->invalidate();
        }
    } done{this, fired};
    callAction();
}

void NSTimer::invalidate() {
    std::shared_ptr<const Block> block;  // released outside the lock
    id target;
    id userInfo;
    std::shared_ptr<NSRunLoop> runLoop;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        // The exchange lets one caller through; later or concurrent calls find nothing left to do.
        if (!core_->valid.exchange(false)) return;
        // Moved out under the lock and destroyed on return, because releasing these objects may
        // run foreign code that calls back into the timer.
        block = std::move(core_->block);
        target = std::move(core_->target);
        userInfo = std::move(core_->userInfo);
        runLoop = core_->runLoop.lock();
    }
    // Called without the mutex, so the run loop can use the timer's locking methods without a
    // deadlock.
    if (runLoop) runLoop->removeTimer(this);
}

std::shared_ptr<NSDate> NSTimer::fireDate() const {
    NSTimeInterval time = core_->fireTime.load();
    if (std::isinf(time)) return NSDate::distantFuture();
    return std::make_shared<NSDate>(NSRunLoopClock::dateForTime(time));
}

void NSTimer::setFireDate(const std::shared_ptr<NSDate>& date) {
    if (!date) NSException::raise(NSInvalidArgumentException, "-[NSTimer setFireDate:]: nil date");
    // The new time is stored before the run loop is woken, so the loop sees it when it looks
    // again.
    core_->fireTime.store(NSRunLoopClock::timeForDate(date.get()));
    std::shared_ptr<NSRunLoop> runLoop;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        runLoop = core_->runLoop.lock();
    }
    // The run loop waits for the old date; let it look again.
    if (runLoop) runLoop->wakeUp();
}

// Empty once the timer has been invalidated.
id NSTimer::userInfo() const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    return core_->userInfo;
}

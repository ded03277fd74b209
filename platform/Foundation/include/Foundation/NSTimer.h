// Timers: an action that a run loop runs at a fire date, once or repeatedly.
// Times are on the run-loop clock (NSRunLoopClock). A repeating timer keeps its
// cadence: after firing, its next fire date is the first point of its original
// grid (fire date + n x interval) after now, so late firings do not shift later ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Foundation/NSDate.h"

class NSRunLoop;

class NSTimer : public NSObject {
    struct Private {};

public:
    using Block = std::function<void(const std::shared_ptr<NSTimer>& timer)>;
    // The target/selector form: the action gets the target, which the timer keeps
    // alive until it is invalidated, and the timer.
    using Action = std::function<void(const id& target, const std::shared_ptr<NSTimer>& timer)>;

    // Timers that are not scheduled yet (add them with NSRunLoop::addTimer); the
    // first fire date is `interval` seconds from now. An interval of 0 or less
    // (or not a number) counts as 0.1 ms, as on the platform.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block);
    static std::shared_ptr<NSTimer> timerWithTimeInterval(NSTimeInterval interval, const id& target, Action action,
                                                          const id& userInfo, bool repeats);
    // The same, scheduled on the calling thread's run loop in the default mode.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block);
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, const id& target,
                                                                   Action action, const id& userInfo, bool repeats);
    // A timer with an explicit first fire date (initWithFireDate:interval:repeats:block:).
    static std::shared_ptr<NSTimer> timerWithFireDate(const std::shared_ptr<NSDate>& date, NSTimeInterval interval,
                                                      bool repeats, Block block);

    // A timer that first fires exactly at `fireTime` on the run-loop clock (see
    // NSRunLoopClock::now()), not scheduled yet.
    static std::shared_ptr<NSTimer> timerWithFireTime(NSTimeInterval fireTime, NSTimeInterval interval, bool repeats,
                                                      Block block);

    // Runs the action now. A one-shot timer is invalidated afterwards; a repeating
    // timer keeps its schedule. An invalid timer does nothing.
    void fire();
    // Stops the timer for good and removes it from its run loop; releases the
    // action, the target and the user info. Callable from any thread, also from
    // inside the action.
    void invalidate();
    bool isValid() const;

    // The next fire date, as a date (converted at the time of the call).
    std::shared_ptr<NSDate> fireDate() const;
    // Moves the next firing; a repeating timer's grid starts again from there.
    void setFireDate(const std::shared_ptr<NSDate>& date);
    // The repeat interval; 0 for a one-shot timer.
    NSTimeInterval timeInterval() const { return repeats_ ? interval_ : 0; }
    id userInfo() const;

    std::string className() const override { return "NSTimer"; }

    NSTimer(NSTimeInterval fireTime, NSTimeInterval interval, bool repeats, Block block, id target, id userInfo,
            Private);
    ~NSTimer() override;

private:
    friend class NSRunLoop;
    // The fire time, the state flags, the lock and what it guards (NSTimer.cpp).
    struct Core;

    std::shared_ptr<NSTimer> selfTimer() { return std::static_pointer_cast<NSTimer>(self()); }
    // Called by the run loop for a due timer, on its thread.
    void fireFromRunLoop(NSTimeInterval now);
    void callAction();
    // For the run loop: the next fire time on the run-loop clock; whether the
    // action runs now (nested runs skip the timer); making runLoop the timer's
    // run loop, false when the timer is scheduled on another one.
    NSTimeInterval fireTime() const;
    bool isFiring() const;
    bool attach(const std::shared_ptr<NSRunLoop>& runLoop);

    const NSTimeInterval interval_;
    const bool repeats_;
    const std::uint64_t order_;  // ties between equal fire dates: creation order
    const std::unique_ptr<Core> core_;
};

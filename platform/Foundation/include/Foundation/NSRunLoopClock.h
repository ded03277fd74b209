// The one clock behind all run-loop timing: run-loop waits, timers, delayed
// performs, dispatch_after and dispatch timeouts, NSCondition's timed waits and
// NSThread's sleeps.
//
// In production it is the monotonic clock (counted from the process's first
// reading), and URL loading's idle time-outs run on it too. A test installs an
// NSManualClock: from then on time stands still until the test advances it, so
// a 60-second timer fires in microseconds, in order, without sleeping; virtual
// time starts at the same value in every run, so timers due together fire in
// the same order on every machine. NSDate's "now" follows the clock, real or
// manual, once it is given a date (setDate).
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSDate.h"
#include "Foundation/NSStringConstant.h"

// Posted on the main thread, at the main run loop's next pass, when the date
// has jumped against the run-loop clock by more than kNSSystemClockJumpThreshold
// since the pass before (the system clock was set, forwards or backwards, or a
// test's manual clock was given another date).
inline constexpr NSStringConstant NSSystemClockDidChangeNotification{"NSSystemClockDidChangeNotification"};
inline constexpr double kNSSystemClockJumpThreshold = 60;

class NSRunLoopClock {
public:
    NSRunLoopClock() = delete;

    // Seconds on the clock. Only differences mean something; it never goes back,
    // not even when a manual clock is removed (only a test's reset, below, takes it back).
    static NSTimeInterval now();
    // Whether a manual clock is installed.
    static bool isManual();
    // "Now" in seconds since the reference date, as NSDate reads it: the system
    // clock, or the date set last (setDate here or on the manual clock) moved on
    // by this clock since.
    static NSTimeInterval dateNow();
    // From now on NSDate's "now" reads `date` and moves with this clock, real or
    // manual (a run held at a fixed instant); nil follows the system clock again.
    // Installing a manual clock carries the date on; removing one ends it.
    static void setDate(const std::shared_ptr<NSDate>& date);
    // The clock time at which `date` arrives (dates are converted at the time of
    // the call); +infinity for nil and for dates at or beyond the distant future.
    static NSTimeInterval timeForDate(const NSDate* date);
    // The date (seconds since the reference date) at clock time `time`.
    static NSTimeInterval dateForTime(NSTimeInterval time);
};

// For test programs that run many tests in one process: puts the run-loop
// clock back as a fresh process has it, so that the next manual clock starts
// at the same virtual time as the first one of a process (every manual clock
// otherwise starts after the time the one before reached, and sums of timer
// intervals round differently at larger times). Time goes back, so nothing may
// be left scheduled on it: raises NSInternalInconsistencyException while a
// manual clock is installed or a thread waits on the clock with a deadline. A
// date set with setDate() ends, as in a fresh process.
void NSRunLoopClockResetForTesting();

// A virtual clock for tests. Constructing one installs it for the whole
// process; destroying it goes back to the monotonic clock (time carries on from
// the virtual time reached). Only one can be installed at a time; a second one
// raises NSInternalInconsistencyException.
//
// Threads that wait with a deadline (a run loop waiting for its next timer or
// "before date D", a semaphore or condition with a timeout, a sleeping thread)
// wait for virtual time to reach the deadline, or for work to arrive.
class NSManualClock {
public:
    NSManualClock();
    ~NSManualClock();
    NSManualClock(const NSManualClock&) = delete;
    NSManualClock& operator=(const NSManualClock&) = delete;

    // The virtual time (the same value as NSRunLoopClock::now()).
    NSTimeInterval now() const;

    // Lets `seconds` of virtual time pass while the calling thread's run loop
    // runs in the default mode (or `mode`): the clock jumps from one timer fire
    // date to the next, never beyond the target, and at each step the run loop
    // fires the due timers in firing order and handles what they queued (performs,
    // main-queue blocks, signalled sources) before time moves on. Nothing sleeps.
    // A timer due less than 100 ns after the target counts as due (decimal
    // steps do not add up exactly in binary).
    // Run loops of other threads are woken at every step and see the new time.
    // Negative or not-a-number seconds raise NSInvalidArgumentException.
    void advance(NSTimeInterval seconds);
    void advance(NSTimeInterval seconds, const std::string& mode);
    // The same on the manual clock installed now, for code that runs on
    // whichever clock is installed without owning it (the headless runner
    // under a test). Raises NSInternalInconsistencyException when none is.
    static void advanceInstalled(NSTimeInterval seconds, const std::string& mode);

    // While set, every advance of the installed clock moves time on only once
    // no awaited work is under way (NSAwaitedWorkCount), handling what arrives
    // meanwhile at the time reached, for at most `limit` seconds of real time
    // per step (then time moves on). So results of work off the main thread are
    // handled at the same virtual moment however long they take. The headless
    // runner's stepped clock sets it; 0 (the default) ends it.
    static void setHoldsForAwaitedWork(double limit);

    // From now on NSDate's "now" reads `date` and moves with this clock.
    // nil makes NSDate follow the system clock again.
    void setDate(const std::shared_ptr<NSDate>& date);
};

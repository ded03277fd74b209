// An event pump: the event loop of a desktop toolkit, driven by the main run
// loop (NSRunLoop::setEventPump). While one is installed, every pass of the main
// run loop in one of its common modes dispatches the pump's pending events, as
// it performs a signalled source, and the loop waits for work inside the pump
// instead of on its own condition, so that one wait covers the toolkit's events,
// the loop's timers and work posted from other threads. Whatever wakes the run
// loop while it waits in the pump (a block posted from another thread, a source
// signalled, a timer added, the manual clock moving, stop()) calls wakeUp().
//
// In a mode that is not a common mode the loop neither dispatches the pump's
// events nor waits in the pump: it waits on its own, as it does without a pump,
// and the toolkit's events wait for the next pass in a common mode.
#pragma once

#include "Foundation/NSDate.h"

class NSRunLoopEventPump {
public:
    virtual ~NSRunLoopEventPump() = default;

    // Dispatches the events that are pending now, without waiting for more.
    // True when it dispatched any (the run loop counts that as a handled source).
    // Called on the main thread.
    virtual bool dispatchPending() = 0;

    // Waits until an event is pending, wakeUp() is called, or the run-loop clock
    // (NSRunLoopClock::now()) reaches `deadline` (+infinity: no limit), and
    // dispatches nothing. It may return early; the run loop looks at its work
    // again after every return. Under a manual clock the run loop passes
    // +infinity: virtual time moves only when a test advances the clock, and
    // every advance calls wakeUp(), so a pump never sleeps for virtual time.
    // Called on the main thread.
    virtual void waitUntil(NSTimeInterval deadline) = 0;

    // Makes the wait in progress return, or the next one when none is in
    // progress (a wake-up is never lost between the run loop's last look at its
    // work and the start of the wait). Callable from any thread.
    virtual void wakeUp() = 0;
};

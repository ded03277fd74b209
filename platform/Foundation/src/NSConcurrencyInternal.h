// Internal to platform/Foundation: the pieces that the run-loop clock, run
// loops, threads, locks and dispatch share. Not for use outside this folder.
#pragma once

#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "Foundation/NSDate.h"

// No deadline.
constexpr NSTimeInterval NSClockForever = std::numeric_limits<double>::infinity();

// A mutex and a condition variable whose timed waits follow the run-loop clock
// (NSRunLoopClock). Always owned by a shared_ptr: the clock keeps a weak
// reference to it while somebody waits with a deadline, and wakes it when
// virtual time moves or a manual clock is installed or removed.
struct NSClockWaitable {
    virtual ~NSClockWaitable() = default;

    std::mutex mutex;
    std::condition_variable condition;

    // Called, on the thread that moves the clock, while the owner waits with a
    // deadline or holds an NSClockWatch: virtual time moved, or a manual clock
    // was installed or removed. By default it notifies the condition after
    // taking the mutex, which orders the notice after a waiter that read the old
    // time has begun to wait, so it cannot be lost.
    virtual void clockChanged();
};

// While it lives, the waitable hears of every change of the clock
// (clockChanged), also when it waits for something other than its condition.
// NSClockWaitUntil holds one while it waits with a deadline.
class NSClockWatch {
public:
    explicit NSClockWatch(const std::shared_ptr<NSClockWaitable>& waitable);
    ~NSClockWatch();
    NSClockWatch(const NSClockWatch&) = delete;
    NSClockWatch& operator=(const NSClockWatch&) = delete;

private:
    NSClockWaitable* key_;
};

// Waits on the waitable's condition (`lock` holds its mutex) until ready()
// answers true or the run-loop clock reaches `deadline` (NSClockForever: no
// limit). Returns ready(). Whoever makes ready() true must notify the condition
// after changing the state under the mutex. On a dispatch worker thread the
// pool is told that the worker blocks, so that it can start another one.
bool NSClockWaitUntil(const std::shared_ptr<NSClockWaitable>& waitable, std::unique_lock<std::mutex>& lock,
                      NSTimeInterval deadline, const std::function<bool()>& ready);

// Hands a wrapper of `block` to `enqueue` and waits until the wrapper is gone:
// after it has run, or when its queue dropped it unrun (its thread ended).
void NSClockEnqueueAndWait(const std::function<void(std::function<void()>)>& enqueue, std::function<void()> block);

// Marks the calling thread, when it is a dispatch worker, as blocked for the
// lifetime of the scope.
class NSDispatchBlockingScope {
public:
    NSDispatchBlockingScope();
    ~NSDispatchBlockingScope();
    NSDispatchBlockingScope(const NSDispatchBlockingScope&) = delete;
    NSDispatchBlockingScope& operator=(const NSDispatchBlockingScope&) = delete;

private:
    bool active_;
};

// The main queue's storage lives in the main run loop: it runs these blocks, in
// order, whenever it runs in one of its common modes.
void NSRunLoopEnqueueMainQueueBlock(std::function<void()> block);

// Called from a catch (...) block on a thread this layer runs code on (a
// detached NSThread, a dispatch worker): hands an NSException to the uncaught
// exception handler, logs the exception and ends the process, as the platform does.
[[noreturn]] void NSTerminateForUncaughtException();

// Installs, once, the terminate handler that sends an exception escaping main or a main
// run-loop callout down NSTerminateForUncaughtException, and aborts at once when no exception is
// active (NSTerminateHandler.cpp). NSSetUncaughtExceptionHandler calls it.
void NSInstallTerminateHandler();

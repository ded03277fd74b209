// A lock with a condition: a thread holding the lock waits until another thread
// signals (one waiter) or broadcasts (all waiters). As on the platform, a wait
// may also end without a signal, so waiters test their predicate in a loop.
// Timed waits follow the run-loop clock (NSRunLoopClock).
//
// Waiting without holding the lock, locking it again from the thread that holds
// it (it would deadlock) raise NSInternalInconsistencyException; unlocking it
// from a thread that does not hold it is logged and ignored.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSDate.h"

struct NSClockWaitable;

class NSCondition : public NSObject {
public:
    NSCondition();
    ~NSCondition() override;

    void lock();
    void unlock();
    [[nodiscard]] bool tryLock();

    // Releases the lock while it waits and holds it again when it returns.
    void wait();
    // False when the date came without a signal.
    bool waitUntilDate(const std::shared_ptr<NSDate>& limit);
    // Wakes one waiting thread, or every waiting thread. Callable with or without the lock.
    void signal();
    void broadcast();

    std::string name() const;
    void setName(std::string name);

    std::string className() const override { return "NSCondition"; }

private:
    // The lock, the waiters, the holder and the name (NSCondition.cpp).
    struct Core;
    bool waitUntil(double deadline, const char* method);
    std::shared_ptr<Core> core_;
};

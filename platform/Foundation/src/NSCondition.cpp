/*
 * Implements a condition variable joined with its own lock, whose waits can end at a deadline on
 * the run-loop clock. Signals are counted, not just notified: signal and broadcast raise wakeups,
 * and a waiter returns as signalled when it can take one. The owner id kept beside the mutex tells
 * the locking, waiting and signalling methods whether the calling thread holds the lock.
 */
#include "Foundation/NSCondition.h"

#include <atomic>
#include <thread>
#include <utility>

#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoopClock.h"
#include "NSConcurrencyInternal.h"

// wakeups never exceeds waiters while the mutex is free, so a signal with nobody waiting is lost.
// nameMutex is separate so that the name can be read for a message while this thread holds the
// mutex.
struct NSCondition::Core : NSClockWaitable {
    // Guarded by `mutex` (which is the condition's lock).
    long waiters = 0;
    long wakeups = 0;                      // signals not yet taken by a waiter
    std::atomic<std::thread::id> owner{};  // the thread that holds the lock
    std::mutex nameMutex;
    std::string name;
};

NSCondition::NSCondition() : core_(std::make_shared<Core>()) {}

NSCondition::~NSCondition() = default;

void NSCondition::lock() {
    // Needs no mutex: no other thread stores this thread's id, so the answer can't change
    // meanwhile.
    if (core_->owner.load() == std::this_thread::get_id()) {
        NSException::raise(NSInternalInconsistencyException, "-[NSCondition lock]: deadlock: the condition '" + name() +
                                                                 "' is held by this thread already");
    }
    core_->mutex.lock();
    core_->owner.store(std::this_thread::get_id());
}

void NSCondition::unlock() {
    if (core_->owner.load() != std::this_thread::get_id()) {
        NSLog("*** -[NSCondition unlock]: condition '" + name() + "' unlocked from a thread which did not lock it");
        return;
    }
    // Cleared before the mutex is released; afterwards it could wipe out the id of the next
    // holder.
    core_->owner.store(std::thread::id());
    core_->mutex.unlock();
}

bool NSCondition::tryLock() {
    if (core_->owner.load() == std::this_thread::get_id()) return false;
    if (!core_->mutex.try_lock()) return false;
    core_->owner.store(std::this_thread::get_id());
    return true;
}

void NSCondition::wait() { waitUntil(NSClockForever, "wait"); }

bool NSCondition::waitUntilDate(const std::shared_ptr<NSDate>& limit) {
    return waitUntil(NSRunLoopClock::timeForDate(limit.get()), "waitUntilDate");
}

bool NSCondition::waitUntil(double deadline, const char* method) {
    if (core_->owner.load() != std::this_thread::get_id()) {
        NSException::raise(NSInternalInconsistencyException,
                           std::string("-[NSCondition ") + method + "]: the condition is not locked by this thread");
    }
    auto core = core_;
    // Adopts the mutex the caller locked; release() below gives it back still locked instead of
    // unlocking it at the end of the scope.
    std::unique_lock<std::mutex> lock(core->mutex, std::adopt_lock);
    // The wait frees the mutex, so this thread must not pass for the owner meanwhile.
    core_->owner.store(std::thread::id());
    ++core->waiters;
    bool signalled = NSClockWaitUntil(core, lock, deadline, [&core] { return core->wakeups > 0; });
    --core->waiters;
    if (signalled) --core->wakeups;
    core_->owner.store(std::this_thread::get_id());
    lock.release();  // the caller holds the lock again
    return signalled;
}

void NSCondition::signal() {
    auto core = core_;
    bool held = core_->owner.load() == std::this_thread::get_id();
    {
        // A caller that holds the lock must not lock it again, so the guard stays empty in that
        // case.
        std::unique_lock<std::mutex> lock(core->mutex, std::defer_lock);
        if (!held) lock.lock();
        if (core->wakeups < core->waiters) ++core->wakeups;
    }
    // notify_all may wake every waiter; the wakeups count decides how many return.
    core->condition.notify_all();
}

void NSCondition::broadcast() {
    auto core = core_;
    bool held = core_->owner.load() == std::this_thread::get_id();
    {
        std::unique_lock<std::mutex> lock(core->mutex, std::defer_lock);
        if (!held) lock.lock();
        // Three waiters with one wakeup pending give 3, not 4: one for each waiting thread.
        core->wakeups = core->waiters;
    }
    core->condition.notify_all();
}

std::string NSCondition::name() const {
    std::lock_guard<std::mutex> guard(core_->nameMutex);
    return core_->name;
}

void NSCondition::setName(std::string name) {
    std::lock_guard<std::mutex> guard(core_->nameMutex);
    core_->name = std::move(name);
}

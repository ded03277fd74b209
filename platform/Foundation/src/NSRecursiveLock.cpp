/*
 * A lock that its holder may take again, built on std::recursive_mutex. Next to the mutex it
 * records the owning thread and the depth, which lets unlock refuse a call from a thread that does
 * not hold the lock: it logs a message and changes nothing.
 */
#include "Foundation/NSRecursiveLock.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "Foundation/NSLog.h"

struct NSRecursiveLock::Core {
    std::recursive_mutex mutex;
    // Atomic because unlock reads it before knowing whether the calling thread holds the mutex. A
    // default id stands for no owner.
    std::atomic<std::thread::id> owner{};
    long depth = 0;  // touched only by the thread that holds the lock
    // Separate from the lock itself, so that name() never waits for the lock's holder.
    std::mutex nameMutex;
    std::string name;
};

NSRecursiveLock::NSRecursiveLock() : core_(std::make_unique<Core>()) {}

NSRecursiveLock::~NSRecursiveLock() = default;

void NSRecursiveLock::lock() {
    core_->mutex.lock();
    core_->owner.store(std::this_thread::get_id());
    ++core_->depth;
}

void NSRecursiveLock::unlock() {
    if (core_->owner.load() != std::this_thread::get_id()) {
        NSLog("*** -[NSRecursiveLock unlock]: lock '" + name() + "' unlocked from a thread which did not lock it");
        return;
    }
    // Two calls of lock need two of unlock: the first brings depth from 2 to 1 and keeps the
    // owner. The owner is cleared before the mutex is released; done afterwards, it could wipe out
    // the id of the next holder.
    if (--core_->depth == 0) core_->owner.store(std::thread::id());
    core_->mutex.unlock();
}

bool NSRecursiveLock::tryLock() {
    // Also succeeds for the thread that already holds the lock, so depth goes up here as in lock,
    // and unlock is owed.
    if (!core_->mutex.try_lock()) return false;
    core_->owner.store(std::this_thread::get_id());
    ++core_->depth;
    return true;
}

std::string NSRecursiveLock::name() const {
    std::lock_guard<std::mutex> guard(core_->nameMutex);
    return core_->name;
}

void NSRecursiveLock::setName(std::string name) {
    std::lock_guard<std::mutex> guard(core_->nameMutex);
    core_->name = std::move(name);
}

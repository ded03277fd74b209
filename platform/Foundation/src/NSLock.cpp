/*
 * A non-recursive lock that records which thread holds it. Locking again on the owning thread
 * raises instead of hanging, and unlocking from any other thread is logged and ignored.
 */
#include "Foundation/NSLock.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"

struct NSLock::Core {
    std::mutex mutex;
    // A default id means nobody holds the lock. It is atomic because it is read without the mutex;
    // a thread finds its own id here only if it stored it itself.
    std::atomic<std::thread::id> owner{};
    // Separate from the main mutex, so the name can be read while the lock is held.
    std::mutex nameMutex;
    std::string name;
};

NSLock::NSLock() : core_(std::make_unique<Core>()) {}

NSLock::~NSLock() = default;

void NSLock::lock() {
    if (core_->owner.load() == std::this_thread::get_id()) {
        NSException::raise(NSInternalInconsistencyException,
                           "-[NSLock lock]: deadlock: the lock '" + name() + "' is held by this thread already");
    }
    core_->mutex.lock();
    core_->owner.store(std::this_thread::get_id());
}

void NSLock::unlock() {
    if (core_->owner.load() != std::this_thread::get_id()) {
        NSLog("*** -[NSLock unlock]: lock '" + name() + "' unlocked from a thread which did not lock it");
        return;
    }
    // Cleared while the mutex is still held; done after unlocking, it could wipe out the id of the
    // next owner.
    core_->owner.store(std::thread::id());
    core_->mutex.unlock();
}

bool NSLock::tryLock() {
    // Calling try_lock on a std::mutex the thread already owns is undefined, so this case is
    // answered first.
    if (core_->owner.load() == std::this_thread::get_id()) return false;
    if (!core_->mutex.try_lock()) return false;
    core_->owner.store(std::this_thread::get_id());
    return true;
}

std::string NSLock::name() const {
    std::lock_guard<std::mutex> guard(core_->nameMutex);
    return core_->name;
}

void NSLock::setName(std::string name) {
    std::lock_guard<std::mutex> guard(core_->nameMutex);
    core_->name = std::move(name);
}

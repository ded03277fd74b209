#include "Foundation/NSLock.h"

#include <utility>

#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"

void NSLock::lock() {
    if (owner_.load() == std::this_thread::get_id()) {
        NSException::raise(NSInternalInconsistencyException,
                           "-[NSLock lock]: deadlock: the lock '" + name() + "' is held by this thread already");
    }
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
}

void NSLock::unlock() {
    if (owner_.load() != std::this_thread::get_id()) {
        NSLog("*** -[NSLock unlock]: lock '" + name() + "' unlocked from a thread which did not lock it");
        return;
    }
    owner_.store(std::thread::id());
    mutex_.unlock();
}

bool NSLock::tryLock() {
    if (owner_.load() == std::this_thread::get_id()) return false;
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id());
    return true;
}

std::string NSLock::name() const {
    std::lock_guard<std::mutex> guard(nameMutex_);
    return name_;
}

void NSLock::setName(std::string name) {
    std::lock_guard<std::mutex> guard(nameMutex_);
    name_ = std::move(name);
}

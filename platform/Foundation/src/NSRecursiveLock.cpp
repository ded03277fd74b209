#include "Foundation/NSRecursiveLock.h"

#include <utility>

#include "Foundation/NSLog.h"

void NSRecursiveLock::lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    ++depth_;
}

void NSRecursiveLock::unlock() {
    if (owner_.load() != std::this_thread::get_id()) {
        NSLog("*** -[NSRecursiveLock unlock]: lock '" + name() + "' unlocked from a thread which did not lock it");
        return;
    }
    if (--depth_ == 0) owner_.store(std::thread::id());
    mutex_.unlock();
}

bool NSRecursiveLock::tryLock() {
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id());
    ++depth_;
    return true;
}

std::string NSRecursiveLock::name() const {
    std::lock_guard<std::mutex> guard(nameMutex_);
    return name_;
}

void NSRecursiveLock::setName(std::string name) {
    std::lock_guard<std::mutex> guard(nameMutex_);
    name_ = std::move(name);
}

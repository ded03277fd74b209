// A lock that the thread holding it may take again; it is free once every lock
// has its unlock. Unlocking from a thread that does not hold it is logged and ignored.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "Foundation/NSObject.h"

class NSRecursiveLock : public NSObject {
public:
    NSRecursiveLock() = default;

    void lock();
    void unlock();
    bool tryLock();

    std::string name() const;
    void setName(std::string name);

    std::string className() const override { return "NSRecursiveLock"; }

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    long depth_ = 0;  // touched only by the thread that holds the lock
    mutable std::mutex nameMutex_;
    std::string name_;
};

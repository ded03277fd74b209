// A lock that the thread holding it may take again; it is free once every lock
// has its unlock. Unlocking from a thread that does not hold it is logged and ignored.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSRecursiveLock : public NSObject {
public:
    NSRecursiveLock();
    ~NSRecursiveLock() override;

    void lock();
    void unlock();
    [[nodiscard]] bool tryLock();

    std::string name() const;
    void setName(std::string name);

    std::string className() const override { return "NSRecursiveLock"; }

private:
    // The lock, its holder and the name (NSRecursiveLock.cpp).
    struct Core;
    const std::unique_ptr<Core> core_;
};

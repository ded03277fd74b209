// A plain mutual-exclusion lock. Misuse that the platform leaves undefined gets
// a defined answer here: locking it again from the thread that holds it raises
// NSInternalInconsistencyException (it would deadlock), and unlocking it from a
// thread that does not hold it is logged and ignored.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSLock : public NSObject {
public:
    NSLock();
    ~NSLock() override;

    void lock();
    void unlock();
    // Takes the lock when it is free; false otherwise (also when this thread holds it).
    [[nodiscard]] bool tryLock();

    std::string name() const;
    void setName(std::string name);

    std::string className() const override { return "NSLock"; }

private:
    // The lock, its holder and the name (NSLock.cpp).
    struct Core;
    const std::unique_ptr<Core> core_;
};

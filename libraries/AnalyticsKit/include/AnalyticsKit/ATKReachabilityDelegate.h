// What the reachability checker tells the object that follows it.
#pragma once

#include <cstdint>
#include <memory>

class ATKReachabilityChecker;

// The states of reachability (ATKReachabilityChecker.h).
enum ATKReachabilityStatus : int32_t;

class ATKReachabilityDelegate {
public:
    virtual ~ATKReachabilityDelegate() = default;
    virtual void reachabilityStatusChanged(const std::shared_ptr<ATKReachabilityChecker>& checker,
                                           ATKReachabilityStatus status) = 0;
};

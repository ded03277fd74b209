// Who hears that the orderTravel watchdog fired.
#pragma once

#include <memory>

class ORBOrderTravelTimeout;

class ORBOrderTravelTimeoutListener {
public:
    virtual ~ORBOrderTravelTimeoutListener() = default;
    virtual void orderTravelTimeoutIsFired(const std::shared_ptr<ORBOrderTravelTimeout>& timeout) = 0;
};

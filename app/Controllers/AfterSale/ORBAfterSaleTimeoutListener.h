// Who hears that the afterSale watchdog fired.
#pragma once

#include <memory>

class ORBAfterSaleTimeout;

class ORBAfterSaleTimeoutListener {
public:
    virtual ~ORBAfterSaleTimeoutListener() = default;
    virtual void afterSaleTimeoutIsFired(const std::shared_ptr<ORBAfterSaleTimeout>& timeout) = 0;
};

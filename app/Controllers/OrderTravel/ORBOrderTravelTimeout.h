// The watchdog of one orderTravel visit (ORBWebPurchaseTimeout); its listener is
// held weakly and hears orderTravelTimeoutIsFired when the timer fires.
#pragma once

#include <memory>
#include <string>

#include "Controllers/OrderTravel/ORBOrderTravelTimeoutListener.h"
#include "Controllers/WebView/ORBWebPurchaseTimeout.h"

class ORBOrderTravelTimeout : public ORBWebPurchaseTimeout {
public:
    explicit ORBOrderTravelTimeout(NSTimeInterval duration) : ORBWebPurchaseTimeout(duration) {}
    std::string className() const override { return "ORBOrderTravelTimeout"; }

    std::shared_ptr<ORBOrderTravelTimeoutListener> listener() const { return listener_.lock(); }
    void setListener(const std::shared_ptr<ORBOrderTravelTimeoutListener>& listener) { listener_ = listener; }

    // Stops the timer: the visit has ended.
    void stoppedOrderTravelProcess() { stoppedProcess(); }

protected:
    void timerFired() override;

private:
    std::weak_ptr<ORBOrderTravelTimeoutListener> listener_;
};

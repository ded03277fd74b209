// The watchdog of one afterSale visit (ORBWebPurchaseTimeout); its listener is
// held weakly and hears afterSaleTimeoutIsFired when the timer fires.
#pragma once

#include <memory>
#include <string>

#include "Controllers/AfterSale/ORBAfterSaleTimeoutListener.h"
#include "Controllers/WebView/ORBWebPurchaseTimeout.h"

class ORBAfterSaleTimeout : public ORBWebPurchaseTimeout {
public:
    explicit ORBAfterSaleTimeout(NSTimeInterval duration) : ORBWebPurchaseTimeout(duration) {}
    std::string className() const override { return "ORBAfterSaleTimeout"; }

    std::shared_ptr<ORBAfterSaleTimeoutListener> listener() const { return listener_.lock(); }
    void setListener(const std::shared_ptr<ORBAfterSaleTimeoutListener>& listener) { listener_ = listener; }

    // Stops the timer: the visit has ended.
    void stoppedAfterSaleProcess() { stoppedProcess(); }

protected:
    void timerFired() override;

private:
    std::weak_ptr<ORBAfterSaleTimeoutListener> listener_;
};

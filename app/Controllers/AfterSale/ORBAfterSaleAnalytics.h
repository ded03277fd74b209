// The analytics events of one afterSale visit.
#pragma once

#include <memory>
#include <string>

#include "Controllers/WebView/ORBWebPurchaseAnalytics.h"

// Adds only its own class name to ORBWebPurchaseAnalytics; the process code goes to that base as
// given.
class ORBAfterSaleAnalytics : public ORBWebPurchaseAnalytics {
public:
    // initWithProcessCode
    explicit ORBAfterSaleAnalytics(const std::shared_ptr<NSString>& processCode)
        : ORBWebPurchaseAnalytics(processCode) {}
    std::string className() const override { return "ORBAfterSaleAnalytics"; }
};

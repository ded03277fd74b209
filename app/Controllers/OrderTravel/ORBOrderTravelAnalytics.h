// The analytics events of one orderTravel visit.
#pragma once

#include <memory>
#include <string>

#include "Controllers/WebView/ORBWebPurchaseAnalytics.h"

// Adds nothing but its class name: the process code goes straight to the shared base, and
// ORBOrderTravelController names this type to makeFlow.
class ORBOrderTravelAnalytics : public ORBWebPurchaseAnalytics {
public:
    // initWithProcessCode
    explicit ORBOrderTravelAnalytics(const std::shared_ptr<NSString>& processCode)
        : ORBWebPurchaseAnalytics(processCode) {}
    std::string className() const override { return "ORBOrderTravelAnalytics"; }
};

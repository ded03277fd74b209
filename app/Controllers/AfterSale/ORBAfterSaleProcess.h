// The description of one visit to the airline's web pages for buying extras for a booked flight (and the contact
// screen's self-help pages): its start address, analytics code and the success and fail patterns.
#pragma once

#include <memory>
#include <string>

#include "Controllers/WebView/ORBWebPurchaseProcess.h"

class PurchaseAncillaryButtonMO;

class ORBAfterSaleProcess : public ORBWebPurchaseProcess {
public:
    // The visit of an extras offer: its start address, analytics code and
    // success and fail signals. nil for a nil offer or a start address that
    // makes no URL: without a page there is no visit.
    static std::shared_ptr<ORBAfterSaleProcess> processWithButtonModel(
        const std::shared_ptr<PurchaseAncillaryButtonMO>& model);

    std::string className() const override { return "ORBAfterSaleProcess"; }
};

// The description of one visit to the airline's web pages for buying extras for a booked flight (and the contact
// screen's self-help pages): its start address, analytics code and the success and fail patterns.
#pragma once

#include <string>

#include "Controllers/WebView/ORBWebPurchaseProcess.h"

class ORBAfterSaleProcess : public ORBWebPurchaseProcess {
public:
    std::string className() const override { return "ORBAfterSaleProcess"; }
};

// The description of one visit to the airline's web pages for booking a trip (the front page's book-a-trip button):
// its start address, analytics code and the success and fail patterns.
#pragma once

#include <string>

#include "Controllers/WebView/ORBWebPurchaseProcess.h"

class ORBOrderTravelProcess : public ORBWebPurchaseProcess {
public:
    std::string className() const override { return "ORBOrderTravelProcess"; }
};

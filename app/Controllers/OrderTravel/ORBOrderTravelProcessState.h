// Where one orderTravel visit stands (success page seen, closed by the user).
#pragma once

#include <string>

#include "Controllers/WebView/ORBWebPurchaseProcessState.h"

class ORBOrderTravelProcessState : public ORBWebPurchaseProcessState {
public:
    std::string className() const override { return "ORBOrderTravelProcessState"; }
};

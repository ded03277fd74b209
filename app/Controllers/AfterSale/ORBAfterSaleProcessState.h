// Where one afterSale visit stands (success page seen, closed by the user).
#pragma once

#include <string>

#include "Controllers/WebView/ORBWebPurchaseProcessState.h"

class ORBAfterSaleProcessState : public ORBWebPurchaseProcessState {
public:
    std::string className() const override { return "ORBAfterSaleProcessState"; }
};

// Where one web visit stands: whether the success page was seen and whether
// the user closed the web view. Both flags only go from NO to YES. The base
// of ORBAfterSaleProcessState and ORBOrderTravelProcessState.
#pragma once

#include "Foundation/NSObject.h"

class ORBWebPurchaseProcessState : public NSObject {
public:
    bool processIsFinished() const { return processIsFinished_; }
    bool processIsClosedByUser() const { return processIsClosedByUser_; }
    // Closed by the user after the success page.
    bool succeeded() const { return processIsClosedByUser_ && processIsFinished_; }

    void webViewRedirectedToSuccessPage() { processIsFinished_ = true; }
    void userClosedWebView() { processIsClosedByUser_ = true; }

protected:
    ORBWebPurchaseProcessState() = default;

private:
    bool processIsFinished_ = false;
    bool processIsClosedByUser_ = false;
};

// The screen that shows the stored copy of one of the airline's web pages
// (the reservation details of a booking, ...), described by a cache request.
//
// A first form: useWebPagesInUI is complete; the screen keeps its request and
// shows an empty page from its interface file. The web view and the page
// cache grow this class in place. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class ReservationDetailsPageCacheRequest;

class ORBCachedWebViewController : public ORBViewController {
public:
    // The stored configuration's "webcontentviewsenabled" is exactly "true";
    // false without a configuration.
    static bool useWebPagesInUI();
    // The screen of the request (may be nil), logo title.
    static std::shared_ptr<ORBCachedWebViewController> initWithCacheRequest(
        const std::shared_ptr<ReservationDetailsPageCacheRequest>& request);

    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBCachedWebViewController"; }

    std::shared_ptr<ReservationDetailsPageCacheRequest> cacheRequest() const { return cacheRequest_; }

private:
    std::shared_ptr<ReservationDetailsPageCacheRequest> cacheRequest_;
};

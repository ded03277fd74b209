#include "Controllers/ORBCachedWebViewController.h"

#include "Foundation/NSString.h"
#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"
#include "HTTPClient/WebContent/WebPageCache.h"

bool ORBCachedWebViewController::useWebPagesInUI() { return WebPageCache::webContentViewIsEnabled(); }

std::shared_ptr<ORBCachedWebViewController> ORBCachedWebViewController::initWithCacheRequest(
    const std::shared_ptr<ReservationDetailsPageCacheRequest>& request) {
    auto screen = UIViewController::make<ORBCachedWebViewController>();
    screen->cacheRequest_ = request;
    return screen;
}

void ORBCachedWebViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                 const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

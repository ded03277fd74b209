#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"

#include "Foundation/NSString.h"

// Copied: a caller's later change of its string does not reach the request.
void ReservationDetailsPageCacheRequest::setPnr(const std::shared_ptr<NSString>& pnr) {
    pnr_ = pnr ? pnr->copy() : nullptr;
}

void ReservationDetailsPageCacheRequest::setTravellerName(const std::shared_ptr<NSString>& name) {
    travellerName_ = name ? name->copy() : nullptr;
}

#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"

#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "Foundation/NSString.h"
#include "Managers/ORBConfigManager.h"

// Copied: a caller's later change of its string does not reach the request.
void ReservationDetailsPageCacheRequest::setPnr(const std::shared_ptr<NSString>& pnr) {
    pnr_ = pnr ? pnr->copy() : nullptr;
}

void ReservationDetailsPageCacheRequest::setTravellerName(const std::shared_ptr<NSString>& name) {
    travellerName_ = name ? name->copy() : nullptr;
}

std::shared_ptr<NSString> ReservationDetailsPageCacheRequest::pageExternalUrl() const {
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    auto url = configuration ? configuration->reservationdetailsurl() : nullptr;
    if (url == nullptr || url->text().empty()) return nullptr;
    // The values are escaped: a name such as "van der Berg" or "Ødegård" put in
    // as it stands would make no valid address, and the page could never be fetched.
    url = replacePlaceholder("LANGUAGE", urlValue(languageId()), url);
    url = replacePlaceholder("PNR", urlValue(pnr_), url);
    return replacePlaceholder("TRAVELLERNAME", urlValue(travellerName_), url);
}

std::shared_ptr<NSString> ReservationDetailsPageCacheRequest::cachedPageRelativeFilePath() const {
    // The reference and the name are server data: a "/" in them would name a
    // folder elsewhere, and the update replaces the page's folder as a whole.
    return NSString::stringWithFormat("%@/%@/%@_%@/%@", NSString::stringWithText("ReservationDetails"), languageId(),
                                      pathComponentValue(pnr_), pathComponentValue(travellerName_),
                                      NSString::stringWithText("index.html"));
}

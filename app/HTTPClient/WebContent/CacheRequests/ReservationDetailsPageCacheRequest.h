// The stored copy of a booking's reservation-details web page: the booking's
// reference and the last name of its first traveller, filled into the
// configuration's `reservationdetailsurl`, and the page kept in
// "ReservationDetails/<language>/<reference>_<name>/index.html".
#pragma once

#include <memory>
#include <string>

#include "HTTPClient/WebContent/CacheRequests/WebPageCacheRequest.h"

class NSString;

class ReservationDetailsPageCacheRequest : public WebPageCacheRequest {
public:
    std::string className() const override { return "ReservationDetailsPageCacheRequest"; }

    std::shared_ptr<NSString> pnr() const { return pnr_; }
    void setPnr(const std::shared_ptr<NSString>& pnr);
    std::shared_ptr<NSString> travellerName() const { return travellerName_; }
    void setTravellerName(const std::shared_ptr<NSString>& name);

    // LANGUAGE, PNR and TRAVELLERNAME filled, each value escaped for the address.
    std::shared_ptr<NSString> pageExternalUrl() const override;
    // The reference and the name with "/", "\" and NUL made "_".
    std::shared_ptr<NSString> cachedPageRelativeFilePath() const override;

private:
    std::shared_ptr<NSString> pnr_;
    std::shared_ptr<NSString> travellerName_;
};

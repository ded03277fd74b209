// The request for the stored copy of a booking's reservation-details web
// page: the booking's reference and the last name of its first traveller.
//
// A first form: it carries the two values; the page downloader and the page
// cache that answer it grow beside it.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;

class ReservationDetailsPageCacheRequest : public NSObject {
public:
    std::string className() const override { return "ReservationDetailsPageCacheRequest"; }

    std::shared_ptr<NSString> pnr() const { return pnr_; }
    void setPnr(const std::shared_ptr<NSString>& pnr);
    std::shared_ptr<NSString> travellerName() const { return travellerName_; }
    void setTravellerName(const std::shared_ptr<NSString>& name);

private:
    std::shared_ptr<NSString> pnr_;
    std::shared_ptr<NSString> travellerName_;
};

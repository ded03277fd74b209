// The first row of the check-in list: where and when the direction of travel
// begins and ends ("<date and time> <airport>").
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;

class TripInfo : public NSObject {
public:
    std::string className() const override { return "TripInfo"; }

    std::shared_ptr<NSString> departureAndOriginDescription() const { return departureAndOriginDescription_; }
    void setDepartureAndOriginDescription(const std::shared_ptr<NSString>& text) {
        departureAndOriginDescription_ = text;
    }
    std::shared_ptr<NSString> arrivalAndDestinationDescription() const { return arrivalAndDestinationDescription_; }
    void setArrivalAndDestinationDescription(const std::shared_ptr<NSString>& text) {
        arrivalAndDestinationDescription_ = text;
    }

private:
    std::shared_ptr<NSString> departureAndOriginDescription_, arrivalAndDestinationDescription_;
};

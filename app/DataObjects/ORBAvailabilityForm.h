// One availability search of the change-of-flight screens: where from, where
// to, how many seats, on which days, and the phone's position when sent. The
// position does not take part in finding a stored answer.
#pragma once

#include <cstdint>
#include <memory>

#include "Foundation/NSObject.h"

class CLLocation;
class NSDate;
class NSString;

class ORBAvailabilityForm : public NSObject {
public:
    std::shared_ptr<NSString> origin() const { return origin_; }
    void setOrigin(std::shared_ptr<NSString> value) { origin_ = std::move(value); }
    std::shared_ptr<NSString> destination() const { return destination_; }
    void setDestination(std::shared_ptr<NSString> value) { destination_ = std::move(value); }
    int32_t numberOfSeats() const { return numberOfSeats_; }
    void setNumberOfSeats(int32_t value) { numberOfSeats_ = value; }
    std::shared_ptr<NSDate> departureDate() const { return departureDate_; }
    void setDepartureDate(std::shared_ptr<NSDate> value) { departureDate_ = std::move(value); }
    // nil for a one-way search.
    std::shared_ptr<NSDate> returnDate() const { return returnDate_; }
    void setReturnDate(std::shared_ptr<NSDate> value) { returnDate_ = std::move(value); }
    std::shared_ptr<CLLocation> location() const { return location_; }
    void setLocation(std::shared_ptr<CLLocation> value) { location_ = std::move(value); }

    std::string className() const override { return "ORBAvailabilityForm"; }

private:
    std::shared_ptr<NSString> origin_;
    std::shared_ptr<NSString> destination_;
    int32_t numberOfSeats_ = 0;
    std::shared_ptr<NSDate> departureDate_;
    std::shared_ptr<NSDate> returnDate_;
    std::shared_ptr<CLLocation> location_;
};

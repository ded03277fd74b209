// A position on the earth: a coordinate in degrees and the time it was taken.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSDate;

using CLLocationDegrees = double;
using CLLocationDistance = double;  // metres

struct CLLocationCoordinate2D {
    CLLocationDegrees latitude = 0;
    CLLocationDegrees longitude = 0;
};

inline CLLocationCoordinate2D CLLocationCoordinate2DMake(CLLocationDegrees latitude, CLLocationDegrees longitude) {
    return {latitude, longitude};
}

// Latitude within [-90, 90] and longitude within [-180, 180].
bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D coordinate);

class CLLocation : public NSObject {
public:
    // The coordinate, time stamped now.
    CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude);
    CLLocation(CLLocationCoordinate2D coordinate, std::shared_ptr<NSDate> timestamp);
    static std::shared_ptr<CLLocation> initWithLatitude(CLLocationDegrees latitude, CLLocationDegrees longitude);

    CLLocationCoordinate2D coordinate() const { return coordinate_; }
    std::shared_ptr<NSDate> timestamp() const { return timestamp_; }

    // The great-circle distance in metres (a sphere of the earth's mean radius, 6,371,009 m).
    CLLocationDistance distanceFromLocation(const CLLocation& other) const;

    std::string className() const override { return "CLLocation"; }
    // "<+59.91000000,+10.75000000> @ <time stamp>"
    std::shared_ptr<NSString> description() const override;

private:
    CLLocationCoordinate2D coordinate_;
    std::shared_ptr<NSDate> timestamp_;
};

/*
 * Builds locations, checks their range, measures the distance between them and prints them. The
 * constructors store a coordinate unchecked, so a caller that needs a valid one asks
 * CLLocationCoordinate2DIsValid itself.
 */
#include "CoreLocation/CLLocation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"

bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D coordinate) {
    // NaN fails these comparisons and infinities lie outside the bounds, so both are refused.
    return coordinate.latitude >= -90 && coordinate.latitude <= 90 && coordinate.longitude >= -180 &&
           coordinate.longitude <= 180;
}

CLLocation::CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude)
    : CLLocation(CLLocationCoordinate2DMake(latitude, longitude), NSDate::date()) {}

CLLocation::CLLocation(CLLocationCoordinate2D coordinate, std::shared_ptr<NSDate> timestamp)
    : coordinate_(coordinate), timestamp_(std::move(timestamp)) {}

std::shared_ptr<CLLocation> CLLocation::initWithLatitude(CLLocationDegrees latitude, CLLocationDegrees longitude) {
    return std::make_shared<CLLocation>(latitude, longitude);
}

CLLocationDistance CLLocation::distanceFromLocation(const CLLocation& other) const {
    constexpr double radius = 6371009.0;
    constexpr double toRadians = std::numbers::pi / 180.0;
    const double phi1 = coordinate_.latitude * toRadians;
    const double phi2 = other.coordinate_.latitude * toRadians;
    const double dPhi = phi2 - phi1;
    const double dLambda = (other.coordinate_.longitude - coordinate_.longitude) * toRadians;
    // Haversine, which stays exact for short distances.
    const double a = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
                     std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
    // The arctangent gives half the central angle: for points one degree of latitude apart it is
    // half a degree, and the result is about 111,195 m. The max keeps the root real when rounding
    // lifts a just above 1 for nearly opposite points.
    return 2 * radius * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1 - a)));
}

std::shared_ptr<NSString> CLLocation::description() const {
    // A location may have no time stamp.
    auto stamp = timestamp_ ? timestamp_->description() : NSStr("(null)");
    return NSString::stringWithFormat("<%+.8f,%+.8f> @ %@", coordinate_.latitude, coordinate_.longitude, stamp);
}

/*
 * Looks up stored flights and works out when they really leave. The scheduled local time first
 * gets the announced delay, then the offset between the device's and the origin's clock, and is
 * then compared with now to give seconds, hours or the countdown text. A missing departure passes
 * down this chain as nil and then NaN, so the range tests on the seconds are written to reject
 * NaN.
 */
#include "DataObjects/ManagedObjects/FlightMO.h"

#include <cmath>
#include <limits>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

namespace {
// Only a delay of one minute or more moves the time: 25 turns 10:00 into 10:25, while a missing
// delay, 0 or -5 returns the same date object.
std::shared_ptr<NSDate> delayed(const std::shared_ptr<NSDate>& date, const std::shared_ptr<NSNumber>& delay) {
    if (!date) return nullptr;
    int minutes = delay ? delay->intValue() : 0;
    return minutes >= 1 ? date->dateByAddingTimeInterval(minutes * 60.0) : date;
}

// A flight the traveller may be on: a booking's flight, a single-flight
// lookup's, or a flight stored on its own. A flight that hangs only from an
// airport's status answer (anybody's flight) or from a route without a
// booking (an offered alternative) is someone else's, so the countdown
// leaves it out. A booking's flight that an airport answer also lists is the
// same stored object and still counts.
bool mayBeTravellersFlight(FlightMO& flight) {
    auto route = flight.route();
    if (route && route->booking()) return true;
    if (flight.delayInfoFlight()) return true;
    return !route && !flight.delayInfoAirport();
}

}  // namespace

std::shared_ptr<FlightMO> FlightMO::findByFlightCode(const std::shared_ptr<NSString>& flightCode,
                                                     const std::shared_ptr<NSDate>& departureDate,
                                                     const Context& context) {
    // The match is on the scheduled departure, so an announced delay does not change which flight
    // is found.
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("flightCode == %@ AND departureLocalDateTime == %@",
                                                                   flightCode, departureDate),
                                  context);
}

std::shared_ptr<FlightMO> FlightMO::findByLegRef(const std::shared_ptr<NSNumber>& legRef, const Context& context) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("legRef == %@", legRef), context);
}

std::shared_ptr<FlightMO> FlightMO::findClosestCountdownFlight() {
    std::shared_ptr<FlightMO> closest;
    double closestSeconds = 0;
    for (auto& flight : objectsOfArray<FlightMO>(findAllInContext(CDK_defaultContext()))) {
        if (flight->isCancelledValue() || !flight->isActiveValue()) continue;
        if (!mayBeTravellersFlight(*flight)) continue;
        double seconds = flight->timeUntilDepartureInSeconds();
        // Written as a negated range so that NaN, from a flight without a departure, is skipped
        // too; testing for below 0 or above 86400 would let it through.
        if (!(seconds >= 0 && seconds <= 86400)) continue;
        // On a tie the flight met first stays.
        if (!closest || seconds < closestSeconds) {
            closest = std::move(flight);
            closestSeconds = seconds;
        }
    }
    return closest;
}

std::shared_ptr<NSDate> FlightMO::realDepartureLocalDateTime() {
    return delayed(departureLocalDateTime(), estimatedDepartureDelay());
}

std::shared_ptr<NSDate> FlightMO::realArrivalLocalDateTime() {
    return delayed(arrivalLocalDateTime(), estimatedArrivalDelay());
}

std::shared_ptr<NSDate> FlightMO::realDepartureDeviceDateTime() {
    auto departure = realDepartureLocalDateTime();
    if (!departure) return nullptr;
    auto synchronized = synchronizedCoreData();
    auto atOrigin = currentLocalTimeAtOrigin();
    // Without both clock readings no offset is known, so the local time is used unshifted.
    if (!synchronized || !atOrigin) return departure;
    // With 14:00 at the origin and 12:00 on the device, the offset is -7200 s and an 18:00
    // departure becomes 16:00 device time.
    return departure->dateByAddingTimeInterval(synchronized->timeIntervalSinceDate(*atOrigin));
}

double FlightMO::timeUntilDepartureInSeconds() {
    auto departure = realDepartureDeviceDateTime();
    return departure ? departure->timeIntervalSinceNow() : std::numeric_limits<double>::quiet_NaN();
}

double FlightMO::timeUntilDepartureInHours() { return timeUntilDepartureInSeconds() / 3600.0; }

std::shared_ptr<NSString> FlightMO::formatTimeToDeparture() {
    double t = timeUntilDepartureInSeconds();
    if (!(t >= 0)) return nullptr;
    // The fraction is cut, not rounded: 3725.9 gives 3725, then 1 hour and 2 minutes, shown as
    // "01:02"; 3599 still takes the short form with 59.
    long long s = static_cast<long long>(t);
    long long hours = s / 3600;
    long long minutes = (s - hours * 3600) / 60;
    if (s < 3600) {
        auto minutesText = NSString::stringWithFormat("%02i", static_cast<int>(minutes));
        auto format = ORBLocalizedText("APPBAR_COUNTDOWN_SHORT");
        return NSString::stringWithFormat(format->text(), minutesText);
    }
    return NSString::stringWithFormat("%@:%@", NSString::stringWithFormat("%02i", static_cast<int>(hours)),
                                      NSString::stringWithFormat("%02i", static_cast<int>(minutes)));
}

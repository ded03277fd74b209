// A flight (leg): its finders, and its times shifted by the announced delay
// and onto the device's clock.
#pragma once

#include <memory>

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_FlightMO.h"

class NSDate;
class NSNumber;

class FlightMO : public _FlightMO, public NSManagedObjectCDK<FlightMO> {
public:
    static std::shared_ptr<FlightMO> findByFlightCode(const std::shared_ptr<NSString>& flightCode,
                                                      const std::shared_ptr<NSDate>& departureDate,
                                                      const Context& context);
    static std::shared_ptr<FlightMO> findByLegRef(const std::shared_ptr<NSNumber>& legRef, const Context& context);
    // Of all active, not cancelled flights of the default context, the one
    // departing soonest within the next 24 hours (0 to 86400 s), or nil.
    // Flights known only from an airport's status answer or from a route
    // without a booking (offered alternatives) are not the traveller's and
    // do not count.
    static std::shared_ptr<FlightMO> findClosestCountdownFlight();

    // The scheduled time plus the estimated delay when that is at least a minute.
    std::shared_ptr<NSDate> realDepartureLocalDateTime();
    std::shared_ptr<NSDate> realArrivalLocalDateTime();
    // realDepartureLocalDateTime on the device's clock: shifted by
    // synchronizedCoreData - currentLocalTimeAtOrigin.
    std::shared_ptr<NSDate> realDepartureDeviceDateTime();
    // Seconds from now to realDepartureDeviceDateTime (negative after departure; NaN without a departure).
    double timeUntilDepartureInSeconds();
    double timeUntilDepartureInHours();
    // Under an hour: APPBAR_COUNTDOWN_SHORT filled with the minutes; else "HH:MM"; nil after departure.
    std::shared_ptr<NSString> formatTimeToDeparture();
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<FlightMO>;

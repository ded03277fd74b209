// A cached flight-status answer for one flight.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_DelayInfoFlightMO.h"

// A flight hanging from such an answer counts as the traveller's own in
// FlightMO::findClosestCountdownFlight, unlike one that hangs only from an airport's answer.
class DelayInfoFlightMO : public _DelayInfoFlightMO, public NSManagedObjectCDK<DelayInfoFlightMO> {
public:
    // The departure date is text here, while FlightMO::findByFlightCode takes an NSDate.
    static std::shared_ptr<DelayInfoFlightMO> findByFlightCode(const std::shared_ptr<NSString>& flightCode,
                                                               const std::shared_ptr<NSString>& departureDate,
                                                               const Context& context);
    // Newest search first.
    static std::shared_ptr<NSArray> findAllSortedBySearchDateInContex(const Context& context);
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<DelayInfoFlightMO>;

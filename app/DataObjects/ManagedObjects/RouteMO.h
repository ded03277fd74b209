// A route of a booking.
#pragma once

#include <memory>

#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/_RouteMO.h"

class FlightMO;

class RouteMO : public _RouteMO, public NSManagedObjectCDK<RouteMO> {
public:
    // The flight with the earliest departureLocalDateTime, or nil.
    std::shared_ptr<FlightMO> firstFlight();
};

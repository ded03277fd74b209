// A route of a booking.
#pragma once

#include <memory>

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_RouteMO.h"

class FlightMO;

class RouteMO : public _RouteMO, public NSManagedObjectCDK<RouteMO> {
public:
    // The flight with the earliest departureLocalDateTime, or nil.
    std::shared_ptr<FlightMO> firstFlight();
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<RouteMO>;

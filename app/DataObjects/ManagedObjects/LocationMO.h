// The position of an airport, in degrees as text.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_LocationMO.h"

class CLLocation;

class LocationMO : public _LocationMO, public NSManagedObjectCDK<LocationMO> {
public:
    // The position read as floating-point degrees (0 for a text without a number).
    std::shared_ptr<CLLocation> gpsLocation();
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<LocationMO>;

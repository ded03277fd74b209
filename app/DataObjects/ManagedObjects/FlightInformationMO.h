// The hand-written class of the entity FlightInformation: the generated accessors of _FlightInformationMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_FlightInformationMO.h"

class FlightInformationMO : public _FlightInformationMO, public NSManagedObjectCDK<FlightInformationMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<FlightInformationMO>;

// The hand-written class of the entity FlightInformation: the generated accessors of _FlightInformationMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/_FlightInformationMO.h"

class FlightInformationMO : public _FlightInformationMO, public NSManagedObjectCDK<FlightInformationMO> {};

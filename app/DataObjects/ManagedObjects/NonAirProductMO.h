// The hand-written class of the entity NonAirProduct: the generated accessors of _NonAirProductMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_NonAirProductMO.h"

class NonAirProductMO : public _NonAirProductMO, public NSManagedObjectCDK<NonAirProductMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<NonAirProductMO>;

// The hand-written class of the entity NonAirProduct: the generated accessors of _NonAirProductMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/_NonAirProductMO.h"

class NonAirProductMO : public _NonAirProductMO, public NSManagedObjectCDK<NonAirProductMO> {};

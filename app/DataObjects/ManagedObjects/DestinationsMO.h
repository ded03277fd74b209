// The hand-written class of the entity Destinations: the generated accessors of _DestinationsMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/_DestinationsMO.h"

class DestinationsMO : public _DestinationsMO, public NSManagedObjectCDK<DestinationsMO> {};

// The hand-written class of the entity Destinations: the generated accessors of _DestinationsMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_DestinationsMO.h"

class DestinationsMO : public _DestinationsMO, public NSManagedObjectCDK<DestinationsMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<DestinationsMO>;

// The hand-written class of the entity Search: the generated accessors of _SearchMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_SearchMO.h"

class SearchMO : public _SearchMO, public NSManagedObjectCDK<SearchMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<SearchMO>;

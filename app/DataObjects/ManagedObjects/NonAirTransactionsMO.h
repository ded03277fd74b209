// The hand-written class of the entity NonAirTransactions: the generated accessors of _NonAirTransactionsMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_NonAirTransactionsMO.h"

class NonAirTransactionsMO : public _NonAirTransactionsMO, public NSManagedObjectCDK<NonAirTransactionsMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<NonAirTransactionsMO>;

// The hand-written class of the entity NonAirTransactions: the generated accessors of _NonAirTransactionsMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/_NonAirTransactionsMO.h"

class NonAirTransactionsMO : public _NonAirTransactionsMO, public NSManagedObjectCDK<NonAirTransactionsMO> {};

// The hand-written class of the entity PurchaseAncillaryButton: the generated accessors of _PurchaseAncillaryButtonMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_PurchaseAncillaryButtonMO.h"

class PurchaseAncillaryButtonMO : public _PurchaseAncillaryButtonMO,
                                  public NSManagedObjectCDK<PurchaseAncillaryButtonMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<PurchaseAncillaryButtonMO>;

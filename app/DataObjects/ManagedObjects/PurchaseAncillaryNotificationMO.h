// The hand-written class of the entity PurchaseAncillaryNotification: the generated accessors of
// _PurchaseAncillaryNotificationMO and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_PurchaseAncillaryNotificationMO.h"

class PurchaseAncillaryNotificationMO : public _PurchaseAncillaryNotificationMO,
                                        public NSManagedObjectCDK<PurchaseAncillaryNotificationMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<PurchaseAncillaryNotificationMO>;

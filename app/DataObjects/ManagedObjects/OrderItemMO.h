// The hand-written class of the entity OrderItem: the generated accessors of _OrderItemMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_OrderItemMO.h"

class OrderItemMO : public _OrderItemMO, public NSManagedObjectCDK<OrderItemMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<OrderItemMO>;

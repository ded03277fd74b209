// The hand-written class of the entity Address: the generated accessors of _AddressMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_AddressMO.h"

class AddressMO : public _AddressMO, public NSManagedObjectCDK<AddressMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<AddressMO>;

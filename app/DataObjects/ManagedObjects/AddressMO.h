// The hand-written class of the entity Address: the generated accessors of _AddressMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/_AddressMO.h"

class AddressMO : public _AddressMO, public NSManagedObjectCDK<AddressMO> {};

// The hand-written class of Item in the helpers' tests: the generated
// accessors and the finders of the helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "_ItemMO.h"

class ItemMO : public _ItemMO, public NSManagedObjectCDK<ItemMO> {};

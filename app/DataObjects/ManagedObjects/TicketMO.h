// The hand-written class of the entity Ticket: the generated accessors of _TicketMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObject+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/_TicketMO.h"

class TicketMO : public _TicketMO, public NSManagedObjectCDK<TicketMO> {};

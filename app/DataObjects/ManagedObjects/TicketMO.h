// The hand-written class of the entity Ticket: the generated accessors of _TicketMO
// and the finders of the object-store helpers.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_TicketMO.h"

class TicketMO : public _TicketMO, public NSManagedObjectCDK<TicketMO> {};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<TicketMO>;

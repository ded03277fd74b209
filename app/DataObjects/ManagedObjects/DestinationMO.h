// An airport: of the destination list, or the end of a route or summary.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_DestinationMO.h"

class DestinationMO : public _DestinationMO, public NSManagedObjectCDK<DestinationMO> {
public:
    // The first airport with that IATA code, wherever it hangs, or nil.
    static std::shared_ptr<DestinationMO> findByIata(const std::shared_ptr<NSString>& code, const Context& context);
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<DestinationMO>;

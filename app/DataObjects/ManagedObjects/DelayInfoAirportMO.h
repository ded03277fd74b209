// A cached flight-status answer for one airport and day.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_DelayInfoAirportMO.h"

class DelayInfoAirportMO : public _DelayInfoAirportMO, public NSManagedObjectCDK<DelayInfoAirportMO> {
public:
    static std::shared_ptr<DelayInfoAirportMO> findByAirport(const std::shared_ptr<NSString>& airportCode,
                                                             const std::shared_ptr<NSString>& date,
                                                             const Context& context);
    // Newest search first.
    static std::shared_ptr<NSArray> findAllSortedBySearchDateInContex(const Context& context);
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<DelayInfoAirportMO>;

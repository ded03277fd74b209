// One past trip of the travel history.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_ArchivedBookingSummaryMO.h"

class ArchivedBookingSummaryMO : public _ArchivedBookingSummaryMO, public NSManagedObjectCDK<ArchivedBookingSummaryMO> {
public:
    // "flightCode == %@ AND pnr = %@".
    static std::shared_ptr<ArchivedBookingSummaryMO> findByPnr(const std::shared_ptr<NSString>& pnr,
                                                               const std::shared_ptr<NSString>& flightCode,
                                                               const Context& context);
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<ArchivedBookingSummaryMO>;

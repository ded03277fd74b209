// A short summary of one active booking of the profile.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_BookingSummaryMO.h"

class BookingSummaryMO : public _BookingSummaryMO, public NSManagedObjectCDK<BookingSummaryMO> {
public:
    // "flightCode == %@ AND pnr = %@".
    static std::shared_ptr<BookingSummaryMO> findByPnr(const std::shared_ptr<NSString>& pnr,
                                                       const std::shared_ptr<NSString>& flightCode,
                                                       const Context& context);
    // "pnr = %@".
    static std::shared_ptr<BookingSummaryMO> findByPnr(const std::shared_ptr<NSString>& pnr, const Context& context);
    std::shared_ptr<NSString> description() const override;
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<BookingSummaryMO>;

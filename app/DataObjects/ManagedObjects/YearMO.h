// A year of the travel history.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_YearMO.h"

class YearMO : public _YearMO, public NSManagedObjectCDK<YearMO> {
public:
    // The first row whose name equals the text.
    static std::shared_ptr<YearMO> findByYear(const std::shared_ptr<NSString>& year, const Context& context);
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<YearMO>;

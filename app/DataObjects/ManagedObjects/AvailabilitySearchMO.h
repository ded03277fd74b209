// A cached availability answer of the change-of-flight screens.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_AvailabilitySearchMO.h"

class ORBAvailabilityForm;

class AvailabilitySearchMO : public _AvailabilitySearchMO, public NSManagedObjectCDK<AvailabilitySearchMO> {
public:
    // The answer of the form's origin, destination, seats and days (the position does not count).
    static std::shared_ptr<AvailabilitySearchMO> findByForm(const std::shared_ptr<ORBAvailabilityForm>& form,
                                                            const Context& context);
    // Newest search first.
    static std::shared_ptr<NSArray> findAllSortedBySearchDateInContex(const Context& context);
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<AvailabilitySearchMO>;

// A slice: segments that check-in allows or refuses as one.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_SliceMO.h"

class SliceMO : public _SliceMO, public NSManagedObjectCDK<SliceMO> {
public:
    static std::shared_ptr<NSArray> findSlicesWhereCheckInIsAllowedInContext(const Context& context);
    // Some segment is no longer open for check-in (false for a slice without segments).
    bool hasSegmentInSliceBeenCheckedIn();
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<SliceMO>;

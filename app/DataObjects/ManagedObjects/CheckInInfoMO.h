// The check-in information of a segment.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_CheckInInfoMO.h"

class CheckInInfoMO : public _CheckInInfoMO, public NSManagedObjectCDK<CheckInInfoMO> {
public:
    // The sequence number without its prefix ("AB-012" gives "012"); nil when there is none.
    std::shared_ptr<NSString> formattedSequenceNumber();
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<CheckInInfoMO>;

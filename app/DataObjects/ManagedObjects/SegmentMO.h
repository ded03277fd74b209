// A passenger on a leg. A segment is open for check-in when its check-in
// information has checkinStatus 2; any other status, or none, counts as checked in.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_SegmentMO.h"

class NSDictionary;

class SegmentMO : public _SegmentMO, public NSManagedObjectCDK<SegmentMO> {
public:
    // Segments open for check-in of every check-in-allowed slice of the context.
    static std::vector<std::shared_ptr<SegmentMO>> fetchAllSegmentsEligibleForCheckinInContext(const Context& context);

    bool isOpenForCheckin();
    // The segments of the default context on this leg of the same booking (this one included).
    std::shared_ptr<NSArray> getListOfOtherSegmentsOnSameFlight();
    bool hasSegmentsOnSameFlightBeenCheckedIn();
    // Product name -> total units (NSNumber) of the extras bought on this segment's ticket.
    std::shared_ptr<NSDictionary> collectNonAirProductsFormattedNamesMap();
    // "%i x %@" per product of that map, by product name.
    std::vector<std::shared_ptr<NSString>> collectNonAirProductsFormattedNames();
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<SegmentMO>;

/*
 * Finds the slices that allow check-in and tells whether a slice has a segment no longer open for
 * it, leaving the test of each segment to SegmentMO::isOpenForCheckin.
 */
#include "DataObjects/ManagedObjects/SliceMO.h"

#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "Foundation/NSPredicate.h"

std::shared_ptr<NSArray> SliceMO::findSlicesWhereCheckInIsAllowedInContext(const Context& context) {
    return findAllWithPredicate(NSPredicate::predicateWithFormat("checkinAllowed == YES"), context);
}

bool SliceMO::hasSegmentInSliceBeenCheckedIn() {
    for (const auto& segment : objectsOfSet<SegmentMO>(segmentList())) {
        if (!segment->isOpenForCheckin()) return true;
    }
    return false;
}

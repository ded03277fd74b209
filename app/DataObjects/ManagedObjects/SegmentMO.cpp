/*
 * Answers check-in questions about segments and totals the extras bought on a segment's ticket.
 * Check-in goes from the slices that allow it down to their segments, and isOpenForCheckin is the
 * one test behind both the eligible list and the same-flight check. The extras are first summed by
 * product name into a map, which is then sorted and turned into lines of text.
 */
#include "DataObjects/ManagedObjects/SegmentMO.h"

#include <algorithm>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/FlightInformationMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NonAirProductMO.h"
#include "DataObjects/ManagedObjects/OrderItemMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

std::vector<std::shared_ptr<SegmentMO>> SegmentMO::fetchAllSegmentsEligibleForCheckinInContext(const Context& context) {
    std::vector<std::shared_ptr<SegmentMO>> eligible;
    for (const auto& slice : objectsOfArray<SliceMO>(SliceMO::findSlicesWhereCheckInIsAllowedInContext(context))) {
        for (auto& segment : sortedArrayByOrderProperty<SegmentMO>(slice->segmentList())) {
            if (segment->isOpenForCheckin()) eligible.push_back(std::move(segment));
        }
    }
    return eligible;
}

bool SegmentMO::isOpenForCheckin() {
    auto info = checkinInfo();
    return info && info->checkinStatusValue() == 2;
}

std::shared_ptr<NSArray> SegmentMO::getListOfOtherSegmentsOnSameFlight() {
    auto owner = slice();
    auto booking = owner ? owner->booking() : nullptr;
    auto reference = booking ? booking->reference() : nullptr;
    // A missing slice or booking leaves the reference nil, and the query still runs with it. The
    // search uses the default context, whichever context this segment belongs to.
    return findAllWithPredicate(
        NSPredicate::predicateWithFormat("legRef == %i AND slice.booking.reference == %@", legRefValue(), reference),
        CDK_defaultContext());
}

// The list includes this segment, so its own status counts too: statuses 2, 2 and 3 give true, as
// does a single segment without check-in information. An empty list gives false.
bool SegmentMO::hasSegmentsOnSameFlightBeenCheckedIn() {
    for (const auto& segment : objectsOfArray<SegmentMO>(getListOfOtherSegmentsOnSameFlight())) {
        if (!segment->isOpenForCheckin()) return true;
    }
    return false;
}

std::shared_ptr<NSDictionary> SegmentMO::collectNonAirProductsFormattedNamesMap() {
    auto totals = NSMutableDictionary::dictionary();
    auto lines = FlightInformationMO::findAllWithPredicate(
        NSPredicate::predicateWithFormat("ticketNumber == %@", ticketNumber()), CDK_defaultContext());
    for (const auto& line : objectsOfArray<FlightInformationMO>(lines)) {
        auto item = line->orderItem();
        auto product = item ? item->nonAirProduct() : nullptr;
        auto name = product ? product->name() : nullptr;
        // The name is the map's key, so a line without an order item, product or name cannot be
        // counted and is left out.
        if (!name || name->length() == 0) continue;
        auto total = as<NSNumber>(totals->objectForKey(name));
        // Lines for the same product add up: counts of 1 and 2 for "Bag" are stored as 3, which
        // later reads "3 x Bag".
        int units = (total ? total->intValue() : 0) + item->productCountValue();
        totals->setObjectForKey(NSNumber::numberWithInt(units), name);
    }
    return totals;
}

// By product name, so that the lines keep one order from run to run (the
// map's own order follows its hashing).
std::vector<std::shared_ptr<NSString>> SegmentMO::collectNonAirProductsFormattedNames() {
    std::vector<std::pair<std::shared_ptr<NSString>, int>> products;
    collectNonAirProductsFormattedNamesMap()->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        // The casts need no check, because the map method above stores only string keys and
        // NSNumber values.
        products.emplace_back(as<NSString>(key), as<NSNumber>(value)->intValue());
    });
    std::sort(products.begin(), products.end(), [](const auto& a, const auto& b) {
        return a.first->compare(b.first->text()) == NSComparisonResult::NSOrderedAscending;
    });
    std::vector<std::shared_ptr<NSString>> names;
    for (const auto& [name, units] : products) names.push_back(NSString::stringWithFormat("%i x %@", units, name));
    return names;
}

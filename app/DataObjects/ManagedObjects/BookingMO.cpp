/*
 * Answers questions about one booking by walking two trees: routes with their flights, and slices
 * with their segments and buttons. A flight is matched to segments by its leg number, legRef. The
 * relations are sets, so lists that need a steady order go through sortedArrayByOrderProperty,
 * while objectsOfSet takes the members as the set gives them. The check-in question runs down a
 * chain, from findFlightAvailableForCheckin through flightHasCheckinAllowedSlice and
 * findSegmentsWithLegRefAvailableForCheckin to compileSliceListWhereCheckinIsAllowed.
 */
#include "DataObjects/ManagedObjects/BookingMO.h"

#include <algorithm>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

namespace {
// Earlier departure first; a route without one goes last.
bool departsEarlier(const std::shared_ptr<RouteMO>& a, const std::shared_ptr<RouteMO>& b) {
    auto da = a->departureLocalDateTime();
    auto db = b->departureLocalDateTime();
    // With one date missing, the route that has a date comes first. With both missing the answer
    // is false either way round, so the sort treats the two as equal, as its ordering rules
    // require.
    if (!da || !db) return da && !db;
    return da->timeIntervalSinceReferenceDate() < db->timeIntervalSinceReferenceDate();
}
}  // namespace

std::shared_ptr<BookingMO> BookingMO::findByPnr(const std::shared_ptr<NSString>& pnr, const Context& context) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("reference == %@", pnr), context);
}

std::shared_ptr<BookingMO> BookingMO::findBookingWithPnr(const std::shared_ptr<NSString>& pnr) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("reference = %@", pnr), CDK_defaultContext());
}

std::shared_ptr<NSArray> BookingMO::findAnonymouslyAddedInContext(const Context& context) {
    return findAllWithPredicate(NSPredicate::predicateWithFormat("addedAnonymously == YES"), context);
}

std::shared_ptr<NSArray> BookingMO::findBookingsSynchedEarlierThen(const std::shared_ptr<NSDate>& date,
                                                                   const Context& context) {
    // The comparison is strict: a booking stamped with exactly this date is not returned.
    return findAllWithPredicate(NSPredicate::predicateWithFormat("synchronizedCoreData < %@", date), context);
}

std::shared_ptr<NSArray> BookingMO::findAllBookingsIncludeAnonymously(bool includeAnonymously, const Context& context) {
    if (includeAnonymously) return findAllInContext(context);
    return findAllWithPredicate(NSPredicate::predicateWithFormat("addedAnonymously == NO"), context);
}

std::shared_ptr<NSDate> BookingMO::findFirstDepartureLocalDateTime() {
    // Goes by the `order` property and not by the clock, so this first route can differ from the
    // front of getAllRoutesSorted.
    auto routes = sortedArrayByOrderProperty<RouteMO>(routeList());
    if (routes.empty()) return nullptr;
    auto flights = sortedArrayByOrderProperty<FlightMO>(routes.front()->flightList());
    if (flights.empty()) return nullptr;
    return flights.front()->departureLocalDateTime();
}

std::vector<std::shared_ptr<RouteMO>> BookingMO::getAllRoutesSorted() {
    auto routes = objectsOfSet<RouteMO>(routeList());
    // Stable, so routes that leave at the same time, or have no time, keep the order in which the
    // set gave them.
    std::stable_sort(routes.begin(), routes.end(), departsEarlier);
    return routes;
}

std::vector<std::shared_ptr<FlightMO>> BookingMO::compileFlightList() {
    std::vector<std::shared_ptr<FlightMO>> flights;
    for (const auto& route : objectsOfSet<RouteMO>(routeList())) {
        for (auto& flight : objectsOfSet<FlightMO>(route->flightList())) flights.push_back(std::move(flight));
    }
    return flights;
}

// Adds up the sizes of the sets without collecting the flights; a route without a flight set
// counts as 0.
int BookingMO::numberOfFlights() {
    int count = 0;
    for (const auto& route : objectsOfSet<RouteMO>(routeList())) {
        auto flights = route->flightList();
        count += flights ? static_cast<int>(flights->count()) : 0;
    }
    return count;
}

bool BookingMO::hasFlight(const std::shared_ptr<FlightMO>& flight) {
    auto flights = compileFlightList();
    // Compares pointers, not contents: another object that describes the same flight is not found.
    return std::find(flights.begin(), flights.end(), flight) != flights.end();
}

std::shared_ptr<FlightMO> BookingMO::findFlightWithLegRef(int legRef) {
    for (auto& flight : compileFlightList()) {
        // The null check keeps a flight without a leg number from matching through the plain value
        // of an unset number.
        if (flight->legRef() && flight->legRefValue() == legRef) return flight;
    }
    return nullptr;
}

// Slices and their segments by `order`, so that every list made from it (the
// back side's lines, the trip summary's rows) keeps one order from run to run.
std::vector<std::shared_ptr<SegmentMO>> BookingMO::compileSegmentList() {
    std::vector<std::shared_ptr<SegmentMO>> segments;
    for (const auto& slice : sortedArrayByOrderProperty<SliceMO>(sliceList())) {
        for (auto& segment : sortedArrayByOrderProperty<SegmentMO>(slice->segmentList()))
            segments.push_back(std::move(segment));
    }
    return segments;
}

std::vector<std::shared_ptr<SegmentMO>> BookingMO::compileSegmentListConformingToPredicate(
    const std::shared_ptr<NSPredicate>& predicate) {
    auto segments = compileSegmentList();
    // No predicate means no filter: the whole sorted list is returned.
    if (!predicate) return segments;
    std::erase_if(segments,
                  [&](const std::shared_ptr<SegmentMO>& segment) { return !predicate->evaluateWithObject(segment); });
    return segments;
}

// With two passengers on two legs there are four segments, and the two with paxRef 1 remain. A
// booking without a segment for passenger 1 gives an empty list.
std::vector<std::shared_ptr<SegmentMO>> BookingMO::compileSegmentListWithNoDuplicates() {
    return compileSegmentListConformingToPredicate(NSPredicate::predicateWithFormat("paxRef == %i", 1));
}

std::vector<std::shared_ptr<SliceMO>> BookingMO::compileSliceListWhereCheckinIsAllowed() {
    auto slices = sortedArrayByOrderProperty<SliceMO>(sliceList());
    std::erase_if(slices, [](const std::shared_ptr<SliceMO>& slice) { return !slice->checkinAllowedValue(); });
    return slices;
}

// A segment passes three tests besides its slice's permission: it has a leg number, the number is
// the one asked for, and it is itself open for check-in. The result can hold several segments for
// one leg, such as one for each passenger.
std::vector<std::shared_ptr<SegmentMO>> BookingMO::findSegmentsWithLegRefAvailableForCheckin(int legRef) {
    std::vector<std::shared_ptr<SegmentMO>> found;
    for (const auto& slice : compileSliceListWhereCheckinIsAllowed()) {
        for (auto& segment : sortedArrayByOrderProperty<SegmentMO>(slice->segmentList())) {
            if (segment->legRef() && segment->legRefValue() == legRef && segment->isOpenForCheckin()) {
                found.push_back(std::move(segment));
            }
        }
    }
    return found;
}

bool BookingMO::flightHasCheckinAllowedSlice(const std::shared_ptr<FlightMO>& flight) {
    // One open segment is enough, whoever the passenger is; a null flight gives false before its
    // leg number is read.
    return flight && !findSegmentsWithLegRefAvailableForCheckin(flight->legRefValue()).empty();
}

std::shared_ptr<FlightMO> BookingMO::findFlightAvailableForCheckin() {
    for (const auto& route : sortedArrayByOrderProperty<RouteMO>(routeList())) {
        auto flights = sortedArrayByOrderProperty<FlightMO>(route->flightList());
        // With a route of legs 1 and 2 and a route of leg 3, only legs 1 and 3 are tried; leg 2
        // being open does not count. The emptiness test must stay first, since front() of an empty
        // list is undefined.
        if (!flights.empty() && flightHasCheckinAllowedSlice(flights.front())) return flights.front();
    }
    return nullptr;
}

std::shared_ptr<SegmentMO> BookingMO::firstSegmentWithLegRef(int legRef) {
    for (const auto& slice : sortedArrayByOrderProperty<SliceMO>(sliceList())) {
        auto segments = sortedArrayByOrderProperty<SegmentMO>(slice->segmentList());
        bool holds = std::any_of(segments.begin(), segments.end(), [&](const std::shared_ptr<SegmentMO>& segment) {
            return segment->legRef() && segment->legRefValue() == legRef;
        });
        // The slice's first segment is returned, not the matching one: in a slice with legs 1 and
        // 2, asking for leg 2 gives the segment of leg 1.
        if (holds) return segments.front();
    }
    return nullptr;
}

std::shared_ptr<TravellerMO> BookingMO::firstTravellerWithPaxRef(int paxRef) {
    for (auto& traveller : sortedArrayByOrderProperty<TravellerMO>(travellerList())) {
        // A traveller without a paxRef is passed over, and if two share the number the lower
        // `order` wins.
        if (traveller->paxRef() && traveller->paxRefValue() == paxRef) return traveller;
    }
    return nullptr;
}

std::vector<std::shared_ptr<TravellerMO>> BookingMO::sortedTravellersBookingOwnerIsFirst() {
    auto travellers = objectsOfSet<TravellerMO>(travellerList());
    // Moves owners to the front and keeps the order within both groups: A, B, C with B as the
    // owner becomes B, A, C. Without an owner the list stays as it was.
    std::stable_partition(travellers.begin(), travellers.end(), [](const std::shared_ptr<TravellerMO>& traveller) {
        return traveller->isBookingOwnerValue();
    });
    return travellers;
}

// A single route AMS to JFK ends at its destination, JFK. AMS to JFK and JFK to AMS is a round
// trip, so the answer is the last route's origin, again JFK. AMS to JFK and JFK to LAX does not
// return to its start and ends at LAX. The routes are taken by departure time, so which one is
// last depends on the dates.
std::pair<std::shared_ptr<RouteMO>, bool> BookingMO::destinationEnd() {
    auto routes = getAllRoutesSorted();
    if (routes.empty()) return {nullptr, false};
    const auto& first = routes.front();
    const auto& last = routes.back();
    if (routes.size() == 1) return {first, false};
    const bool roundTrip = first->origin() && first->origin()->isEqualToString(last->destination());
    return {last, roundTrip};
}

std::shared_ptr<NSString> BookingMO::destinationAirportDisplayName() {
    const auto [route, atOrigin] = destinationEnd();
    if (!route) return nullptr;
    // The flag picks the matching end of the route; without stored airport data the name is null,
    // even where destinationAirportCode has a code.
    auto data = atOrigin ? route->originData() : route->destinationData();
    return data ? data->displayName() : nullptr;
}

std::shared_ptr<NSString> BookingMO::destinationAirportCode() {
    const auto [route, atOrigin] = destinationEnd();
    if (!route) return nullptr;
    return atOrigin ? route->origin() : route->destination();
}

// Slices and their buttons by `order`, so that of two buttons with one text
// the earliest slice's is kept, at every run.
std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> BookingMO::purchaseAncillaryButtonsWithUniqueTitles() {
    std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> kept;
    for (const auto& slice : sortedArrayByOrderProperty<SliceMO>(sliceList())) {
        for (auto& button : sortedArrayByOrderProperty<PurchaseAncillaryButtonMO>(slice->buttonList())) {
            // Disabled buttons are dropped before the title check, so a disabled one never hides a
            // later enabled button with the same text.
            if (!button->purchaseEnabledValue()) continue;
            auto text = button->text();
            bool seen =
                std::any_of(kept.begin(), kept.end(), [&](const std::shared_ptr<PurchaseAncillaryButtonMO>& other) {
                    auto otherText = other->text();
                    // Two buttons without text count as having the same title, so at most one of
                    // them is kept; a button with text never equals one without.
                    return text ? otherText && text->isEqualToString(otherText) : !otherText;
                });
            if (!seen) kept.push_back(std::move(button));
        }
    }
    return kept;
}

// A booking: its finders, and the lists and derived values the services and
// screens read from its tree. Nothing is kept: every answer is computed from
// the stored rows when asked. "By order" means sorted by the members' `order`.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_BookingMO.h"

class FlightMO;
class NSDate;
class NSPredicate;
class PurchaseAncillaryButtonMO;
class RouteMO;
class SegmentMO;
class SliceMO;
class TravellerMO;

class BookingMO : public _BookingMO, public NSManagedObjectCDK<BookingMO> {
public:
    // "reference == %@", in the context or (findBookingWithPnr) the default context.
    static std::shared_ptr<BookingMO> findByPnr(const std::shared_ptr<NSString>& pnr, const Context& context);
    static std::shared_ptr<BookingMO> findBookingWithPnr(const std::shared_ptr<NSString>& pnr);
    static std::shared_ptr<NSArray> findAnonymouslyAddedInContext(const Context& context);
    // Bookings a refresh that started at the date did not touch ("synchronizedCoreData < %@").
    static std::shared_ptr<NSArray> findBookingsSynchedEarlierThen(const std::shared_ptr<NSDate>& date,
                                                                   const Context& context);
    // All bookings, or only those of the profile ("addedAnonymously == NO").
    static std::shared_ptr<NSArray> findAllBookingsIncludeAnonymously(bool includeAnonymously, const Context& context);

    // departureLocalDateTime of the first flight of the first route (by order), or nil.
    std::shared_ptr<NSDate> findFirstDepartureLocalDateTime();
    // Routes by departureLocalDateTime, earliest first.
    std::vector<std::shared_ptr<RouteMO>> getAllRoutesSorted();
    // Flights of all routes, in the relations' own order.
    std::vector<std::shared_ptr<FlightMO>> compileFlightList();
    int numberOfFlights();
    bool hasFlight(const std::shared_ptr<FlightMO>& flight);
    std::shared_ptr<FlightMO> findFlightWithLegRef(int legRef);
    // Segments of all slices: the slices by `order`, each one's segments by `order`.
    std::vector<std::shared_ptr<SegmentMO>> compileSegmentList();
    std::vector<std::shared_ptr<SegmentMO>> compileSegmentListConformingToPredicate(
        const std::shared_ptr<NSPredicate>& predicate);
    // The segments of passenger 1: one per leg.
    std::vector<std::shared_ptr<SegmentMO>> compileSegmentListWithNoDuplicates();
    std::vector<std::shared_ptr<SliceMO>> compileSliceListWhereCheckinIsAllowed();
    // Segments of the leg open for check-in in check-in-allowed slices (slices and segments by order).
    std::vector<std::shared_ptr<SegmentMO>> findSegmentsWithLegRefAvailableForCheckin(int legRef);
    bool flightHasCheckinAllowedSlice(const std::shared_ptr<FlightMO>& flight);
    // Of the first flight (by order) of each route (by order), the first with a check-in-allowed slice.
    std::shared_ptr<FlightMO> findFlightAvailableForCheckin();
    // The first segment (by order) of the first slice (by order) holding a segment of the leg.
    std::shared_ptr<SegmentMO> firstSegmentWithLegRef(int legRef);
    std::shared_ptr<TravellerMO> firstTravellerWithPaxRef(int paxRef);
    std::vector<std::shared_ptr<TravellerMO>> sortedTravellersBookingOwnerIsFirst();
    // The displayName of where the trip goes: for a round trip the last route's origin.
    std::shared_ptr<NSString> destinationAirportDisplayName();
    // The IATA code of that airport (the route's own end), or nil.
    std::shared_ptr<NSString> destinationAirportCode();
    // Enabled buttons of all slices (slices and their buttons by order), the first of each title.
    std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> purchaseAncillaryButtonsWithUniqueTitles();

private:
    // The route whose end is where the trip goes, and whether that end is
    // its origin (a round trip); nil without routes.
    std::pair<std::shared_ptr<RouteMO>, bool> destinationEnd();
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<BookingMO>;

/*
 * Sends the travel requests and keeps their answers as Core Data rows. Calls that only act on the
 * server go through postAndCallBack and touch no row. The others build their success handler with
 * savingSuccess: it refuses a malformed answer, runs one of the save methods in a background
 * context, then reads the result from the default context for the callback. The saves find their
 * rows anew by reference or search values in the context they are given, because a managed object
 * belongs to its own context.
 */
#include "Services/ORBTravelService.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/Converters/ORBDateTimeConverter.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/BookingSummaryMO.h"
#include "DataObjects/ManagedObjects/DelayInfoAirportMO.h"
#include "DataObjects/ManagedObjects/DelayInfoFlightMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "DataObjects/ORBAvailabilityForm.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Services/ORBServiceAnswers.h"
#include "Services/ORBServiceHelper.h"
#include "Services/ORBTitleViewHooks.h"

namespace {

constexpr const char* kTravelTag = "TravelService";

using TravelOperation = std::shared_ptr<NKHTTPRequestOperation>;
using Context = std::shared_ptr<NSManagedObjectContext>;

// GET requests carry the position as the last part of their path, latitude first; POST requests
// carry it in their body through ORBLocationParameters.
std::string travelPosition(const std::shared_ptr<CLLocation>& location) {
    return ORBLocationPath(location, ORBCoordinateOrder::LatitudeFirst);
}

// The dictionaries of the answer's list under `key`, in order; other elements
// are logged and left out (an element that is no dictionary maps to nothing).
std::vector<std::shared_ptr<NSDictionary>> elementsOf(const id& answer, std::string_view key) {
    std::vector<std::shared_ptr<NSDictionary>> elements;
    auto dictionary = as<NSDictionary>(answer);
    // An answer that is no dictionary, a missing key and a value that is no list all leave `list`
    // nil. The loop condition then ends at once and the caller gets an empty vector.
    auto list = dictionary ? as<NSArray>(dictionary->objectForKey(key)) : nullptr;
    for (std::size_t i = 0; list && i < list->count(); ++i) {
        if (auto element = as<NSDictionary>(list->objectAtIndex(i))) {
            elements.push_back(std::move(element));
        } else {
            NSLogFormat("[%@] Skipped element %d of '%@': not a dictionary %s[#%d] ", NSStr(kTravelTag),
                        static_cast<int>(i), NSStr(key), __func__, __LINE__);
        }
    }
    return elements;
}

// The booking elements of an answer with a text "Reference". An element
// without one would be stored as a booking that no finder reaches again (and
// that the front page, sectioned by reference, cannot place), so it is logged
// and skipped instead of mapped.
std::vector<std::pair<std::shared_ptr<NSString>, std::shared_ptr<NSDictionary>>> bookingElementsOf(const id& answer) {
    std::vector<std::pair<std::shared_ptr<NSString>, std::shared_ptr<NSDictionary>>> bookings;
    for (auto& element : elementsOf(answer, "booking")) {
        auto reference = as<NSString>(element->objectForKey("Reference"));
        if (!reference) {
            NSLogFormat("[%@] Skipped a booking without a text 'Reference' %s[#%d] ", NSStr(kTravelTag), __func__,
                        __LINE__);
            continue;
        }
        bookings.emplace_back(std::move(reference), std::move(element));
    }
    return bookings;
}

// The stored bookings of the context by reference, the first of a reference
// as findByPnr finds it. A refresh looks its bookings up here instead of
// with one finder per element: a fetch in a save also searches the save's
// unsaved changes, which grow with every booking mapped, so the lookups of a
// refresh would cost the square of its size.
std::unordered_map<std::string, std::shared_ptr<BookingMO>> storedBookingsByReference(const Context& context) {
    // Keyed by the reference's text, because two NSString objects with equal text are different
    // pointers and would not meet as keys.
    std::unordered_map<std::string, std::shared_ptr<BookingMO>> stored;
    for (auto& booking : objectsOfArray<BookingMO>(BookingMO::findAllInContext(context))) {
        // try_emplace leaves an entry that is already there alone, so the first booking of a
        // reference wins over later ones. Bookings without a reference stay out of the map.
        if (auto reference = booking->reference()) stored.try_emplace(reference->text(), std::move(booking));
    }
    return stored;
}

// The element mapped onto the stored booking of its reference (a new one when there is none).
std::shared_ptr<BookingMO> mapBooking(const std::shared_ptr<NSDictionary>& element,
                                      const std::shared_ptr<BookingMO>& stored, const Context& context) {
    auto booking =
        as<BookingMO>(managedObjectFromJSON(element, stored, BookingMO::entityDescriptionInContext(context), context));
    // Worked out after the mapping, so that the stored first departure follows the booking as this
    // answer left it and not its earlier state.
    if (booking) booking->setFirstDepartureLocalDateTime(booking->findFirstDepartureLocalDateTime());
    return booking;
}

// True, after calling back NO with -333444, when a value the save relies on
// has the wrong shape: one of the lists is present but no list, or `object`
// is present but no dictionary.
bool refusedAnswer(const id& answer, std::initializer_list<std::string_view> lists, std::string_view object,
                   const ORBServiceCallBack& callBack) {
    // Stops at the first bad value, so the callback runs once even when several keys are
    // malformed. An absent key is no reason to refuse.
    for (auto key : lists) {
        if (ORBAnswerListIsUnusable(answer, key)) {
            ORBCallBackWithUnusableAnswer(kTravelTag, key, callBack);
            return true;
        }
    }
    // An empty `object` means that the answer has no dictionary to check.
    if (!object.empty() && ORBAnswerObjectIsUnusable(answer, object)) {
        ORBCallBackWithUnusableAnswer(kTravelTag, object, callBack, "a dictionary");
        return true;
    }
    return false;
}

// A call whose answer is only handed on: the callback with YES and the result.
void postAndCallBack(const std::string& path, const std::shared_ptr<NSDictionary>& parameters,
                     const ORBServiceCallBack& callBack) {
    ORBAPIClient::sharedClient()->postPath(
        path, parameters,
        [callBack](const TravelOperation&, const std::shared_ptr<ORBBaseObject>& result) {
            if (callBack) callBack(true, result);
        },
        ORBServiceFailure(callBack));
}

// Both upgrade requests send this body and differ only in their path. A nil argument leaves its
// key out.
std::shared_ptr<NSDictionary> upgradeParameters(const std::shared_ptr<NSString>& pnr,
                                                const std::shared_ptr<NSString>& originAirport,
                                                const std::shared_ptr<NSString>& destinationAirport,
                                                const std::shared_ptr<NSString>& departureLocalTime,
                                                const std::shared_ptr<NSString>& flightCode,
                                                const std::shared_ptr<CLLocation>& location) {
    auto parameters = ORBLocationParameters(location);
    ORBPutParameter(*parameters, "pnr", pnr);
    ORBPutParameter(*parameters, "originairport", originAirport);
    ORBPutParameter(*parameters, "destinationairport", destinationAirport);
    ORBPutParameter(*parameters, "newdeparturelocaldatetime", departureLocalTime);
    ORBPutParameter(*parameters, "flightcode", flightCode);
    return parameters;
}

// The row of a kept search: the one found, or a new one after the search
// with the newest search date has made room when the limit is reached (the
// newest goes, not the oldest: the rows searched longest ago stay).
template <class Row>
std::shared_ptr<Row> searchRow(std::shared_ptr<Row> found, const Context& context) {
    if (found) return found;
    // With the table exactly at the limit one row goes and one comes, so the count stays at the
    // limit. A table already above it gets no smaller here, since at most one row is deleted for
    // each new search. A search that was found returns earlier and costs no row.
    if (Row::countOfEntitiesWithContext(context) >= kORBStoredSearchLimit) {
        auto sorted = Row::findAllSortedBySearchDateInContex(context);
        if (auto newest = sorted && sorted->count() > 0 ? as<Row>(sorted->objectAtIndex(0)) : nullptr)
            context->deleteObject(newest);
    }
    return Row::createInContext(context);
}

// The stored flight of a flight-status element, mapped from it. Looked up by
// its "FlightCode" and "DepartureLocalDateTime" only when it has both (a
// lookup with a missing one would match any flight missing the same), and
// stored only then: a flight without them could never be found or listed.
std::shared_ptr<FlightMO> mapStatusFlight(const std::shared_ptr<NSDictionary>& element, const Context& context) {
    auto code = as<NSString>(element->objectForKey("FlightCode"));
    // A departure that the converter cannot turn into a date counts as missing, just like an
    // absent key.
    auto date = as<NSDate>(ORBDateTimeConverter::convertFromObject(element->objectForKey("DepartureLocalDateTime")));
    if (!code || !date) {
        NSLogFormat("[%@] Skipped a flight without 'FlightCode' or 'DepartureLocalDateTime' %s[#%d] ",
                    NSStr(kTravelTag), __func__, __LINE__);
        return nullptr;
    }
    // When the lookup finds a flight, the element is mapped onto it, so a status answer updates
    // the row the store already has instead of adding a second one for the same code and
    // departure.
    return as<FlightMO>(managedObjectFromJSON(element, FlightMO::findByFlightCode(code, date, context),
                                              FlightMO::entityDescriptionInContext(context), context));
}

// The answer with only the dictionaries of its route lists: the mapping
// would turn any other element into an empty route.
id withDictionaryRoutes(const id& answer) {
    auto dictionary = as<NSDictionary>(answer);
    if (!dictionary) return answer;
    // The received answer is still held by the result object that goes to the caller, so the
    // filtered lists are put into a copy and the original keeps its elements.
    auto copy = dictionary->mutableCopy();
    for (const char* key : {"OutboundRoutes", "ReturnRoutes"}) {
        // A key that is absent stays absent. Without this test it would turn into an empty list,
        // which the mapping could take as a statement that there are no routes.
        if (!as<NSArray>(copy->objectForKey(key))) continue;
        auto routes = NSMutableArray::array();
        for (auto& route : elementsOf(answer, key)) routes->addObject(route);
        copy->setObjectForKey(routes, std::string_view(key));
    }
    return copy;
}

// Summaries of "list" mapped onto their stored rows (found by "Pnr" and
// "FlightCode"), each stamped with `now`; every row once, in answer order.
template <class Row>
std::vector<std::shared_ptr<Row>> saveSummaries(const id& answer, const std::shared_ptr<NSDate>& now,
                                                const Context& context) {
    std::vector<std::shared_ptr<Row>> rows;
    for (const auto& element : elementsOf(answer, "list")) {
        auto stored = Row::findByPnr(as<NSString>(element->objectForKey("Pnr")),
                                     as<NSString>(element->objectForKey("FlightCode")), context);
        auto row = as<Row>(managedObjectFromJSON(element, stored, Row::entityDescriptionInContext(context), context));
        if (!row) continue;
        row->setLastUpdated(now);
        // Two elements with the same "Pnr" and "FlightCode" can map onto one row: elements A/1,
        // B/2, A/1 then give the rows A and B, with A holding the values of the third element.
        // Listing A twice would count it twice in the callers' ordering.
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(std::move(row));
    }
    return rows;
}

template <class Row>
std::shared_ptr<NSSet> setOf(const std::vector<std::shared_ptr<Row>>& rows) {
    auto set = NSMutableSet::set();
    for (const auto& row : rows) set->addObject(row);
    return set;
}

bool sameText(const std::shared_ptr<NSString>& a, const std::shared_ptr<NSString>& b) {
    // Two nil texts are equal, a nil and a text are not. In the history numbering, summaries
    // without a "Pnr" therefore form one group of their own.
    if (!a || !b) return !a && !b;
    return a->isEqualToString(b);
}

// The answer's success: refused when `refused` says so, else the save and the read-back.
ORBAPIClient::ResultSuccess savingSuccess(std::function<bool(const id& answer)> refused,
                                          std::function<void(const id& answer, const Context&)> save,
                                          std::function<id()> readBack, ORBServiceCallBack callBack) {
    return [refused = std::move(refused), save = std::move(save), readBack = std::move(readBack),
            callBack = std::move(callBack)](const TravelOperation&, const std::shared_ptr<ORBBaseObject>& result) {
        id answer = ORBAnswerJSON(result);
        // `refused` has already called back with the error when it returns true, so nothing more
        // may be called here. An empty function skips the check.
        if (refused && refused(answer)) return;
        // The save runs after this handler has returned, so the block holds its own copies of
        // `save` and `answer` instead of references to the handler's.
        ORBSaveThenCallBack([save, answer](const Context& context) { save(answer, context); }, readBack, result,
                            callBack);
    };
}

}  // namespace

void ORBTravelService::checkin(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<NSString>& flightCode,
                               const std::shared_ptr<NSString>& departurLocalTime,
                               const std::shared_ptr<NSString>& origin, const std::shared_ptr<NSArray>& travelers,
                               const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack) {
    auto parameters = ORBLocationParameters(location);
    ORBPutParameter(*parameters, "pnr", pnr);
    ORBPutParameter(*parameters, "flightcode", flightCode);
    ORBPutParameter(*parameters, "departuredate", departurLocalTime);
    ORBPutParameter(*parameters, "origin", origin);
    ORBPutParameter(*parameters, "paxlist", travelers);
    // The answer is not mapped, so the stored booking stays as it was until a request that saves
    // bookings brings its new state. The same holds for the upgrade and accept calls below.
    postAndCallBack("V1/Travel/Checkin", parameters, callBack);
}

void ORBTravelService::upgradeAcceptPnr(const std::shared_ptr<NSString>& pnr,
                                        const std::shared_ptr<NSString>& originAirport,
                                        const std::shared_ptr<NSString>& desinationAirport,
                                        const std::shared_ptr<NSString>& departureLocalTime,
                                        const std::shared_ptr<NSString>& flightCode,
                                        const std::shared_ptr<CLLocation>& location,
                                        const ORBServiceCallBack& callBack) {
    postAndCallBack("V1/Travel/UpgradeAccept",
                    upgradeParameters(pnr, originAirport, desinationAirport, departureLocalTime, flightCode, location),
                    callBack);
}

void ORBTravelService::upgradeAcceptNoChargePnr(const std::shared_ptr<NSString>& pnr,
                                                const std::shared_ptr<NSString>& originAirport,
                                                const std::shared_ptr<NSString>& desinationAirport,
                                                const std::shared_ptr<NSString>& departureLocalTime,
                                                const std::shared_ptr<NSString>& flightCode,
                                                const std::shared_ptr<CLLocation>& location,
                                                const ORBServiceCallBack& callBack) {
    postAndCallBack("V1/Travel/UpgradeAcceptNoCharge",
                    upgradeParameters(pnr, originAirport, desinationAirport, departureLocalTime, flightCode, location),
                    callBack);
}

void ORBTravelService::acceptChangedReservationPnr(const std::shared_ptr<NSString>& pnr,
                                                   const std::shared_ptr<CLLocation>& location,
                                                   const ORBServiceCallBack& callBack) {
    auto parameters = ORBLocationParameters(location);
    ORBPutParameter(*parameters, "pnr", pnr);
    postAndCallBack("V1/Travel/AcceptChangedReservation", parameters, callBack);
}

void ORBTravelService::anonymousBookingPnr(const std::shared_ptr<NSString>& pnr,
                                           const std::shared_ptr<NSString>& lastName,
                                           const std::shared_ptr<CLLocation>& location,
                                           const ORBServiceCallBack& callBack) {
    auto stored = BookingMO::findByPnr(pnr, CDK_defaultContext());
    // With threshold 0 a stored booking stamped 5 s ago gives -5 < 0 and is requested again. The
    // stored one is handed back without a request when its date is missing (0 < 0 is false) or
    // lies in the future. A booking that is not stored is requested.
    if (!ORBServiceHelper::shouldSyncObject(stored, 0)) {
        auto result = std::make_shared<ORBJsonObject>();
        result->setResult(stored);
        // This callback runs before the method returns, unlike the one after a request, so a
        // caller must have its own state ready before calling. The result object carries the
        // booking but no parsed answer.
        if (callBack) callBack(true, result);
        return;
    }
    ORBAPIClient::sharedClient()->getPath(
        "V1/Travel/AnonymousBooking/" + ORBEscapedPathSegment(pnr) + "/" + ORBEscapedPathSegment(lastName) + "/" +
            travelPosition(location),
        nullptr,
        savingSuccess(
            [callBack](const id& answer) { return refusedAnswer(answer, {"booking"}, "", callBack); },
            [lastName](const id& answer, const Context& context) { saveAnonymousBookings(answer, lastName, context); },
            [pnr] { return BookingMO::findByPnr(pnr, CDK_defaultContext()); }, callBack),
        [pnr, callBack](const TravelOperation&, const std::shared_ptr<NSError>& error) {
            ORBAPIClient::callBackOnError(error, callBack);
            // The screen has been told before the booking goes.
            if (!error || error->code() != kORBStatusUnknownBooking) return;
            // Only the unknown-booking status gets here; any other failure, such as a lost
            // connection, leaves the stored booking in place. The booking is looked up again
            // because the one found above belongs to the default context. Nobody is told when this
            // second save ends.
            CDKCoreDataAction::saveDataInBackgroundWithBlock([pnr](const Context& context) {
                if (auto booking = BookingMO::findByPnr(pnr, context)) context->deleteObject(booking);
            });
        });
}

// Unlike anonymousBookingPnr this sends the request whatever is stored, and its save leaves the
// anonymous flag and the locally stored last name alone. The read-back looks for the reference
// that was asked for, so an answer about another booking is saved but not returned.
void ORBTravelService::bookingPnr(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<CLLocation>& location,
                                  const ORBServiceCallBack& callBack) {
    auto parameters = ORBLocationParameters(location);
    ORBPutParameter(*parameters, "pnr", pnr);
    ORBAPIClient::sharedClient()->postPath(
        "V1/Travel/Booking", parameters,
        savingSuccess([callBack](const id& answer) { return refusedAnswer(answer, {"booking"}, "", callBack); },
                      &ORBTravelService::saveBookings,
                      [pnr] { return BookingMO::findByPnr(pnr, CDK_defaultContext()); }, callBack),
        ORBServiceFailure(callBack));
}

void ORBTravelService::bookingsLocation(const std::shared_ptr<CLLocation>& location,
                                        const ORBServiceCallBack& callBack) {
    // Serves both the shortcut below and the read-back after a save, so the caller gets the same
    // kind of result either way: the logged-in user's history, or nil when nobody is logged in.
    auto history = [] {
        auto user = UserMO::findLoggedInUser();
        return user ? id(user->history()) : nullptr;
    };
    // One archived summary decides for the whole list. An empty table gives no object and so leads
    // to a request.
    if (!ORBServiceHelper::shouldSyncObject(ArchivedBookingSummaryMO::findFirstInContext(CDK_defaultContext()), 0)) {
        auto result = std::make_shared<ORBJsonObject>();
        result->setResult(history());
        if (callBack) callBack(true, result);
        return;
    }
    ORBAPIClient::sharedClient()->getPath(
        "V1/Travel/Bookings/" + travelPosition(location), nullptr,
        savingSuccess([callBack](const id& answer) { return refusedAnswer(answer, {"list"}, "", callBack); },
                      &ORBTravelService::saveTravelHistory, history, callBack),
        ORBServiceFailure(callBack));
}

void ORBTravelService::activeBookingsFullWithLocation(const std::shared_ptr<CLLocation>& location,
                                                      const ORBServiceCallBack& callBack) {
    // The completion, in this order: the time of the refresh, the cancelled
    // flight for the title, then the read-back for the caller.
    auto completion = [] {
        // Reached only after an accepted answer has been saved: a failed request or a refused
        // answer leaves the earlier time standing. It also needs the result to be an
        // ORBJsonObject, because ORBSaveThenCallBack runs this function for no other class.
        NSUserDefaults::standardUserDefaults()->setObjectForKey(NSDate::date(), ORBLastSynchronizedDefault);
        auto bookings = BookingMO::findAllBookingsIncludeAnonymously(false, CDK_defaultContext());
        for (const auto& booking : objectsOfArray<BookingMO>(bookings)) {
            // A booking is announced when it has a cancelled flight that has not been handled and
            // its journey is not over. The loop stops at the first one, so of two such bookings
            // the second has to wait for a later refresh, after the first no longer qualifies.
            if (!booking->hasCancelledFlightsValue() || booking->handledCancelationValue() ||
                booking->isTraveledValue())
                continue;
            ORBTitleViewHooks::announceBookingWithCancelledFlights(booking);
            break;
        }
        // Fetched again instead of reusing `bookings`, so that the caller's list reflects whatever
        // a title hook or an observer changed during the announcement.
        return id(BookingMO::findAllBookingsIncludeAnonymously(false, CDK_defaultContext()));
    };
    ORBAPIClient::sharedClient()->postPath(
        "V1/Travel/ActiveFullBookings", ORBLocationParameters(location),
        savingSuccess([callBack](const id& answer) { return refusedAnswer(answer, {"booking"}, "", callBack); },
                      &ORBTravelService::saveActiveBookings, completion, callBack),
        ORBServiceFailure(callBack));
}

void ORBTravelService::activeBookingsWithLocation(const std::shared_ptr<CLLocation>& location,
                                                  const ORBServiceCallBack& callBack) {
    ORBAPIClient::sharedClient()->getPath(
        "V1/Travel/ActiveBookings/" + travelPosition(location), nullptr,
        savingSuccess([callBack](const id& answer) { return refusedAnswer(answer, {"list"}, "", callBack); },
                      &ORBTravelService::saveBookingSummaries,
                      [] {
                          // The summaries hang on the user, so without a logged-in user the
                          // callback still gets YES, but a nil result.
                          auto user = UserMO::findLoggedInUser();
                          return user ? id(user->ticketSummaries()) : nullptr;
                      },
                      callBack),
        ORBServiceFailure(callBack));
}

void ORBTravelService::delayInfoFlight(const std::shared_ptr<NSString>& flightCode,
                                       const std::shared_ptr<NSDate>& departureDate,
                                       const std::shared_ptr<CLLocation>& location,
                                       const ORBServiceCallBack& callBack) {
    // The day text is made once and used for the path, for the key of the stored row and for the
    // read-back. All three have to agree, or the read-back would miss the row just saved. The time
    // of day plays no part in the lookup.
    auto day = ORBDateTimeConverter::stringWithDateOnly(departureDate);
    ORBAPIClient::sharedClient()->getPath(
        "V1/Travel/DelayInfoFlight/" + ORBEscapedPathSegment(flightCode) + "/" + ORBEscapedPathSegment(day) + "/" +
            travelPosition(location),
        nullptr,
        savingSuccess(
            [callBack](const id& answer) { return refusedAnswer(answer, {}, "FlightData", callBack); },
            [flightCode, day](const id& answer, const Context& context) {
                saveFlightStatus(answer, flightCode, day, context);
            },
            [flightCode, day] { return DelayInfoFlightMO::findByFlightCode(flightCode, day, CDK_defaultContext()); },
            callBack),
        ORBServiceFailure(callBack));
}

void ORBTravelService::delayInfoAirport(const std::shared_ptr<NSString>& airportCode,
                                        const std::shared_ptr<NSDate>& date, const std::shared_ptr<NSString>& direction,
                                        const std::shared_ptr<CLLocation>& location,
                                        const ORBServiceCallBack& callBack) {
    // Day and airport code form the key of the stored row; the direction goes into the path alone.
    // Asking for the other direction on the same day therefore reuses the row and replaces its
    // flights. No refusal check is passed on: saveAirportStatus itself leaves the earlier flights
    // alone when the answer has no list.
    auto day = ORBDateTimeConverter::stringWithDateOnly(date);
    ORBAPIClient::sharedClient()->getPath(
        "V1/Travel/DelayInfoAirport/" + ORBEscapedPathSegment(airportCode) + "/" + ORBEscapedPathSegment(day) + "/" +
            ORBEscapedPathSegment(direction) + "/" + travelPosition(location),
        nullptr,
        savingSuccess(
            nullptr,
            [airportCode, day](const id& answer, const Context& context) {
                saveAirportStatus(answer, airportCode, day, context);
            },
            [airportCode, day] { return DelayInfoAirportMO::findByAirport(airportCode, day, CDK_defaultContext()); },
            callBack),
        ORBServiceFailure(callBack));
}

std::shared_ptr<NSDictionary> ORBTravelService::availabilityParameters(
    const std::shared_ptr<ORBAvailabilityForm>& form) {
    auto parameters = ORBLocationParameters(form ? form->location() : nullptr);
    // Without a form the body still holds what ORBLocationParameters gives for a nil location, but
    // none of the search values.
    if (!form) return parameters;
    ORBPutParameter(*parameters, "origin", NSString::stringWithFormat("%@", form->origin()));
    ORBPutParameter(*parameters, "destination", NSString::stringWithFormat("%@", form->destination()));
    // The number of seats travels as text: 2 seats become "2".
    ORBPutParameter(*parameters, "numberOfSeats", NSString::stringWithFormat("%i", form->numberOfSeats()));
    ORBPutParameter(*parameters, "departureDate", ORBDateTimeConverter::stringWithDateOnly(form->departureDate()));
    ORBPutParameter(*parameters, "returnDate", ORBDateTimeConverter::stringWithDateOnly(form->returnDate()));
    return parameters;
}

void ORBTravelService::availabilityDay(const std::shared_ptr<ORBAvailabilityForm>& form,
                                       const ORBServiceCallBack& callBack) {
    // The handlers share the form instead of copying it, and both the save and the read-back find
    // the row by its values. It must therefore stay unchanged until the callback has run.
    ORBAPIClient::sharedClient()->postPath(
        "V1/Travel/AvailabilityDay", availabilityParameters(form),
        savingSuccess(
            [callBack](const id& answer) {
                return refusedAnswer(answer, {"OutboundRoutes", "ReturnRoutes"}, "", callBack);
            },
            [form](const id& answer, const Context& context) { saveAvailability(answer, form, context); },
            [form] { return form ? AvailabilitySearchMO::findByForm(form, CDK_defaultContext()) : nullptr; }, callBack),
        ORBServiceFailure(callBack));
}

// Only reports: a booking without routes is logged and stays stored. A nil booking is accepted and
// not logged.
void ORBTravelService::validateBooking(const std::shared_ptr<BookingMO>& booking) {
    auto routes = booking ? booking->routeList() : nullptr;
    if (booking && (!routes || routes->count() == 0))
        NSLogFormat("[%@] Booking doesn't have routes: %@ %s[#%d] ", NSStr(kTravelTag), booking->reference(), __func__,
                    __LINE__);
}

void ORBTravelService::saveActiveBookings(const id& answer, const Context& context) {
    // The start is taken here, in the save, so that every booking the
    // mapping stamps below is at least as recent as it.
    auto start = NSDate::date();
    auto stored = storedBookingsByReference(context);
    for (const auto& [reference, element] : bookingElementsOf(answer)) {
        // A reference the answer repeats maps onto the booking made for its first element.
        auto& slot = stored[reference->text()];
        auto booking = mapBooking(element, slot, context);
        if (!booking) continue;
        slot = booking;
        validateBooking(booking);
        // The booking is now in the list of the user's active bookings, so one that was first
        // added anonymously loses that mark and falls under the clean-up below in later refreshes.
        booking->setAddedAnonymouslyValue(false);
    }
    // Has to run after the loop, when the bookings of the answer carry new stamps. With a start of
    // 10:00:00, a booking mapped at 10:00:01 stays and one last stamped at 09:30:00 is deleted as
    // missing from the answer. An empty list stamps nothing, so all earlier bookings are up for
    // deletion.
    for (const auto& booking : objectsOfArray<BookingMO>(BookingMO::findBookingsSynchedEarlierThen(start, context))) {
        // Bookings added anonymously are kept even when the answer does not name them.
        if (!booking->addedAnonymouslyValue()) context->deleteObject(booking);
    }
}

void ORBTravelService::saveAnonymousBookings(const id& answer, const std::shared_ptr<NSString>& lastName,
                                             const Context& context) {
    for (const auto& [reference, element] : bookingElementsOf(answer)) {
        auto stored = BookingMO::findByPnr(reference, context);
        // Read before the mapping and put back after it. A new booking is marked as anonymous,
        // while a known one keeps its mark: turning a booking of the user's own list into an
        // anonymous one would exempt it from the clean-up in saveActiveBookings.
        auto addedAnonymously = stored ? stored->addedAnonymously() : NSNumber::numberWithBool(true);
        auto booking = mapBooking(element, stored, context);
        if (!booking) continue;
        booking->setAddedAnonymously(addedAnonymously);
        // The last name comes from the request, not from the answer, and is set on each booking
        // that was mapped.
        booking->setLastNameLocallyStored(lastName);
    }
}

void ORBTravelService::saveBookings(const id& answer, const Context& context) {
    // The mapped booking itself is not needed. No flag is set here, and nothing is deleted,
    // because the answer speaks for one booking and not for the whole list.
    for (const auto& [reference, element] : bookingElementsOf(answer))
        (void)mapBooking(element, BookingMO::findByPnr(reference, context), context);
}

void ORBTravelService::saveTravelHistory(const id& answer, const Context& context) {
    // Looked up in the save's context, since Core Data can link only objects of the same context.
    // Without a user the summaries are still stored and numbered; just the link at the end is left
    // out.
    auto user = UserMO::findLoggedInUserInContext(context);
    auto rows = saveSummaries<ArchivedBookingSummaryMO>(answer, NSDate::date(), context);

    // Latest departure first; a summary without a departure goes last.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        auto da = a->departureScheduledLocalDateTime();
        auto db = b->departureScheduledLocalDateTime();
        // Exactly one date missing: the summary that has one goes first. Both missing: neither
        // goes first, which keeps the comparison consistent for the sort and leaves the two in
        // answer order.
        if (!da || !db) return da && !db;
        return da->timeIntervalSinceReferenceDate() > db->timeIntervalSinceReferenceDate();
    });
    // Group numbering: the counter moves on at every row, so the summaries of
    // one reservation share the position of its latest departure in the
    // sorted list (numbers can be skipped). A row numbered by an earlier
    // refresh (orderDone) keeps its number.
    int16_t counter = 0;
    // Sorted references A, B, A, C with nothing numbered yet: the first A gives both A rows 0, B
    // gets 1, the second A finds its group done and just moves the counter past 2, and C gets 3.
    for (const auto& row : rows) {
        for (const auto& other : rows) {
            if (other->orderDoneValue() || !sameText(other->pnr(), row->pnr())) continue;
            other->setOrderValue(counter);
            other->setOrderDoneValue(true);
        }
        ++counter;
    }
    // Replaces the whole set: a summary missing from this answer leaves the user's history, but
    // its row is not deleted here.
    if (user) user->setHistory(setOf(rows));
}

void ORBTravelService::saveBookingSummaries(const id& answer, const Context& context) {
    auto user = UserMO::findLoggedInUserInContext(context);
    // One time for the rows and the user, so the stamp of each summary equals the user's
    // ticketSummariesUpdated exactly.
    auto now = NSDate::date();
    auto rows = saveSummaries<BookingSummaryMO>(answer, now, context);
    // Without a logged-in user the summaries remain stored but are linked to nobody.
    if (!user) return;
    user->setTicketSummariesUpdated(now);
    user->setTicketSummaries(setOf(rows));
}

void ORBTravelService::saveFlightStatus(const id& answer, const std::shared_ptr<NSString>& flightCode,
                                        const std::shared_ptr<NSString>& day, const Context& context) {
    auto found = DelayInfoFlightMO::findByFlightCode(flightCode, day, context);
    auto row = searchRow<DelayInfoFlightMO>(found, context);
    if (!row) return;
    // A found row was found by these two values, so only a new one needs them. They must be set,
    // or the read-back could not find the row.
    if (!found) {
        row->setDepartureDate(day);
        row->setFlightCode(flightCode);
    }
    // Set before the data is looked at, so an answer without flight data still counts as a search
    // and moves the row in the order by search date.
    row->setSearchDate(NSDate::date());
    auto dictionary = as<NSDictionary>(answer);
    auto data = dictionary ? as<NSDictionary>(dictionary->objectForKey("FlightData")) : nullptr;
    if (!data) return;
    // A flight that mapStatusFlight skips, like missing data above, leaves the flight of an
    // earlier answer on the row.
    if (auto flight = mapStatusFlight(data, context)) row->setFlightData(flight);
}

void ORBTravelService::saveAirportStatus(const id& answer, const std::shared_ptr<NSString>& airportCode,
                                         const std::shared_ptr<NSString>& day, const Context& context) {
    auto found = DelayInfoAirportMO::findByAirport(airportCode, day, context);
    auto row = searchRow<DelayInfoAirportMO>(found, context);
    if (!row) return;
    if (!found) {
        row->setDate(day);
        row->setAirportCode(airportCode);
    }
    row->setSearchDate(NSDate::date());
    auto dictionary = as<NSDictionary>(answer);
    // No list means no news: the earlier flights stay and just the search date has moved. An empty
    // list goes on and clears them.
    if (!dictionary || !as<NSArray>(dictionary->objectForKey("FlighDataList"))) return;
    auto flights = NSMutableSet::set();
    for (const auto& element : elementsOf(answer, "FlighDataList")) {
        // Two elements with the same code and departure that map onto one flight count once in the
        // set.
        if (auto flight = mapStatusFlight(element, context)) flights->addObject(flight);
    }
    // Taken before the new set goes in, because afterwards the row no longer knows which flights
    // it held.
    const auto previous = objectsOfSet<FlightMO>(row->flightDataList());
    row->setFlightDataList(flights);
    // The airport's day is one row for both directions: a flight of the
    // previous answer that the new one leaves out, and that nothing else
    // holds (a booking's route, a single-flight lookup, another airport's
    // answer), would stay in the store as a bare flight, which the countdown
    // takes for the traveller's own.
    for (const auto& flight : previous) {
        // Previous flights A, B, C and a new answer with B and D: B is skipped here, A stays if a
        // booking's route holds it, and C is deleted if nothing does.
        if (flights->containsObject(flight)) continue;
        // Relies on the new set being in place already. Before that, a dropped flight would still
        // be linked to this very row through delayInfoAirport and would be kept every time.
        if (flight->route() || flight->delayInfoFlight() || flight->delayInfoAirport()) continue;
        context->deleteObject(flight);
    }
}

void ORBTravelService::saveAvailability(const id& answer, const std::shared_ptr<ORBAvailabilityForm>& form,
                                        const Context& context) {
    // The form supplies the values the row is found by, so without one there is nothing to store
    // the answer under.
    if (!form) return;
    auto found = AvailabilitySearchMO::findByForm(form, context);
    // searchRow runs before the mapping, so a new search has made room and has its row by the time
    // the JSON is mapped onto it.
    auto row = as<AvailabilitySearchMO>(
        managedObjectFromJSON(withDictionaryRoutes(answer), searchRow<AvailabilitySearchMO>(found, context),
                              AvailabilitySearchMO::entityDescriptionInContext(context), context));
    if (!row) return;
    // The form's values go in after the mapping, so they win over anything the answer may have set
    // on the same properties. The read-back in availabilityDay searches by the form and needs them
    // to match.
    row->setSearchDate(NSDate::date());
    row->setDestination(form->destination());
    row->setOrigin(form->origin());
    row->setNumberOfSeatsValue(form->numberOfSeats());
    row->setDepartureDate(form->departureDate());
    row->setReturnDate(form->returnDate());
}

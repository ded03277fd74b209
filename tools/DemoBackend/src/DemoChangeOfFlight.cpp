/*
 * Searches the routes of a day and moves a booking's direct flight to one of the departures found.
 * The availability answer and the change share routesOfDay, so a change goes through only for a
 * flight that search offers for the same day and number of travellers. The JSON holds times as
 * local texts; they are turned into instants with the airports' UTC offsets before they are
 * compared in time. An accepted change is written into the fixtures: the stored flight, its
 * check-ins and its schedule change.
 */
#include "DemoChangeOfFlight.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "DemoBackend/DemoBackend.h"
#include "DemoTimetable.h"

using nlohmann::json;
using Clock = std::chrono::system_clock;

namespace {

// The result codes of these calls besides 0.
constexpr int kChangeMalformedCall = -1;    // a parameter missing or malformed
constexpr int kChangeUnknownBooking = -21;  // no booking has the reference
constexpr int kChangeUnknownAirport = -41;  // an airport of no destination
constexpr int kChangeNotAllowed = -70;      // the booking does not allow a change of flight
constexpr int kNoSuchDeparture = -71;       // no route of the booking, or no offered departure, matches
// Unlike -70, which comes from the booking's own flag, this one depends on the state of the flight
// and its travellers.
constexpr int kNoLongerChangeable = -73;    // checked in, too close to departure, or not a flexible fare

// No departure closer than this to the reference instant is offered, and no
// flight that leaves within it is changed.
constexpr auto kLeastTimeBeforeDeparture = std::chrono::minutes(30);
// The time between the flights of a connection.
constexpr auto kShortestConnection = std::chrono::minutes(40);
constexpr auto kLongestConnection = std::chrono::hours(3);
// The same limit as the single digit demoAvailabilityDay accepts.
constexpr int kMostSeats = 9;

// An airport without an entry counts as offset 0, so code that must refuse unknown airports asks
// changeKnowsAirport first.
int changeOffsetOf(const DemoFixtures& fixtures, const std::string& code) {
    auto found = fixtures.utcOffsetMinutes.find(code);
    return found == fixtures.utcOffsetMinutes.end() ? 0 : found->second;
}

// The table of UTC offsets doubles as the list of known airports.
bool changeKnowsAirport(const DemoFixtures& fixtures, const std::string& code) {
    return fixtures.utcOffsetMinutes.count(code) != 0;
}

// A flight's departure or arrival instant (`key` read at the clock of the airport under `airportKey`).
std::optional<Clock::time_point> flightInstant(const DemoFixtures& fixtures, const json& flight, const char* key,
                                               const char* airportKey) {
    const auto text = flight.find(key);
    const auto airport = flight.find(airportKey);
    // A missing or non-text field gives no instant instead of an exception; candidateOf then drops
    // the flight.
    if (text == flight.end() || !text->is_string() || airport == flight.end() || !airport->is_string())
        return std::nullopt;
    return demoInstantOfServerText(text->get<std::string>(), changeOffsetOf(fixtures, airport->get<std::string>()));
}

// A flight that may be offered, with its instants.
struct Candidate {
    json flight;
    // Kept beside the JSON because local texts from airports with different offsets cannot be
    // compared directly.
    Clock::time_point departure, arrival;
};

// Whether the flight can be sold to `seats` travellers now: not cancelled,
// leaving at least 30 minutes after the reference instant, with the seats free.
bool isOfferable(const DemoTravelContext& context, const Candidate& candidate, int seats) {
    if (candidate.flight.value("IsCancelled", false)) return false;
    // The limit itself is still offered: at 12:00 a flight leaving at 12:30 passes and one at
    // 12:29 does not.
    if (candidate.departure < context.rendering.now + kLeastTimeBeforeDeparture) return false;
    const auto free = demoScheduledFreeSeats(context.fixtures.schedule, context.fixtures.utcOffsetMinutes,
                                             candidate.flight, context.rendering.now);
    // When the schedule gives no seat count, the flight passes for any number of travellers.
    return !free || *free >= seats;
}

// Takes the flight by value, so erasing a field touches only this copy. Both instants are
// required, since the window checks, the connection times and the sorting read them without a
// further test.
std::optional<Candidate> candidateOf(const DemoFixtures& fixtures, json flight) {
    auto departure = flightInstant(fixtures, flight, "DepartureLocalDateTime", "Origin");
    auto arrival = flightInstant(fixtures, flight, "ArrivalLocalDateTime", "Destination");
    if (!departure || !arrival) return std::nullopt;
    // An offer is no booking's flight: the leg number stays with the booking.
    flight.erase("LegRef");
    return Candidate{std::move(flight), *departure, *arrival};
}

// The scheduled flights that leave `origin` at an instant of [from, to).
std::vector<Candidate> scheduledDepartures(const DemoTravelContext& context, const std::string& origin,
                                           Clock::time_point from, Clock::time_point to) {
    std::vector<Candidate> found;
    for (auto& flight : demoScheduledFlightsAt(context.fixtures.schedule, context.fixtures.utcOffsetMinutes, origin,
                                               true, false, from, to, context.rendering.now))
        if (auto candidate = candidateOf(context.fixtures, std::move(flight))) found.push_back(std::move(*candidate));
    return found;
}

// The direct flights of the pair leaving in [from, to): the one-offs' and the
// bookings' (so that a booking's own flight is among its alternatives), then
// the schedule's, once per code and departure.
std::vector<Candidate> directFlights(const DemoTravelContext& context, const std::string& origin,
                                     const std::string& destination, Clock::time_point from, Clock::time_point to) {
    std::vector<Candidate> found;
    // The first flight added under a code and local departure wins. Known flights go in before
    // scheduled ones, so their version is the one kept.
    std::set<std::pair<std::string, std::string>> seen;
    auto add = [&](json flight) {
        if (flight.value("Origin", "") != origin || flight.value("Destination", "") != destination) return;
        auto candidate = candidateOf(context.fixtures, std::move(flight));
        // The window is half open: a departure exactly at `to` belongs to the next day. This test
        // comes before the entry in `seen`, so a flight outside the window cannot block another
        // one.
        if (!candidate || candidate->departure < from || candidate->departure >= to) return;
        if (!seen.emplace(candidate->flight.value("FlightCode", ""),
                          candidate->flight.value("DepartureLocalDateTime", ""))
                 .second)
            return;
        found.push_back(std::move(*candidate));
    };
    for (auto& flight : demoKnownFlights(context)) add(std::move(flight));
    for (auto& candidate : scheduledDepartures(context, origin, from, to)) add(std::move(candidate.flight));
    return found;
}

// The routes of one day: direct flights and the schedule's connections
// through a third airport, each of offerable flights, by departure.
json routesOfDay(const DemoTravelContext& context, const std::string& origin, const std::string& destination,
                 const std::string& day, int seats, int routeType) {
    json routes = json::array();
    // Unknown airports, equal airports or a day of the wrong length give an empty list, not an
    // error; callers that want a result code check these beforehand.
    if (origin == destination || !changeKnowsAirport(context.fixtures, origin) ||
        !changeKnowsAirport(context.fixtures, destination) || day.size() != 10)
        return routes;
    // The day is the origin's: it runs 24 hours from midnight on that airport's clock, also when
    // the destination has another offset.
    const auto from = demoInstantOfServerText(day + "T000000", changeOffsetOf(context.fixtures, origin));
    if (!from) return routes;
    const auto to = *from + std::chrono::hours(24);

    std::vector<std::vector<Candidate>> found;
    for (auto& flight : directFlights(context, origin, destination, *from, to))
        if (isOfferable(context, flight, seats)) found.push_back({std::move(flight)});
    // The first flight of a connection must leave within the day. Both flights come from the
    // schedule alone; the one-offs and the bookings' flights serve direct routes only.
    for (auto& first : scheduledDepartures(context, origin, *from, to)) {
        const std::string hub = first.flight.value("Destination", "");
        // A first flight that already ends at the destination is a direct route, handled above.
        if (hub == destination || !isOfferable(context, first, seats)) continue;
        // The added second makes the half-open window include the longest connection. After an
        // arrival at 10:00, departures from 10:40 up to and including 13:00 connect. The window
        // hangs on the arrival and not on `to`, so the second flight may leave after midnight.
        for (auto& second : scheduledDepartures(context, hub, first.arrival + kShortestConnection,
                                                first.arrival + kLongestConnection + std::chrono::seconds(1))) {
            if (second.flight.value("Destination", "") != destination || !isOfferable(context, second, seats)) continue;
            // The first flight is copied because several second flights may follow it.
            found.push_back({first, std::move(second)});
        }
    }
    // Earliest departure first, then earliest arrival, then fewest flights: of two routes leaving
    // at 08:00, the one arriving at 09:00 precedes the one arriving at 11:00. Full ties keep the
    // order in which they were found.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::forward_as_tuple(a.front().departure, a.back().arrival, a.size()) <
               std::forward_as_tuple(b.front().departure, b.back().arrival, b.size());
    });
    // Numbers are places in this one list, given after filtering and sorting. The first route from
    // OSL to BGO is "AV-OSLBGO-", the day and "-1", but another number of seats can put a
    // different route there.
    int number = 0;
    for (auto& flights : found) {
        ++number;
        json list = json::array();
        // The flights are moved out only now, when the sort no longer needs the candidates.
        for (auto& candidate : flights) list.push_back(std::move(candidate.flight));
        json route = {{"RouteId", "AV-" + origin + destination + "-" + day + "-" + std::to_string(number)},
                      {"RouteRef", number},
                      {"RouteType", routeType},
                      {"FlightList", std::move(list)}};
        demoCompleteRoute(route, context.fixtures, context.rendering.now);
        routes.push_back(std::move(route));
    }
    return routes;
}

// Anything but a text, such as the null that stands in for a missing fare type, counts as not
// flexible.
bool isFlexibleFareText(const json& fare) {
    return fare.is_string() && (fare.get<std::string>() == "FLEX" || fare.get<std::string>() == "FULLFLEX");
}

// Does the work of both accept calls, which differ only in whether the fare must be flexible. The
// checks run from the parameters through the booking, the route and its travellers to the offer.
// The stored flight, check-ins and schedule change are written only after the last check, so a
// refusal leaves them as they were.
DemoReply upgradeAccept(DemoTravelContext& context, const DemoCall& call, bool flexibleFareNeeded) {
    auto reference = demoTextParameter(call, "pnr");
    auto origin = demoTextParameter(call, "originairport");
    auto destination = demoTextParameter(call, "destinationairport");
    auto departure = demoTextParameter(call, "newdeparturelocaldatetime");
    auto flightCode = demoTextParameter(call, "flightcode");
    if (!reference || !origin || !destination || !departure || !flightCode)
        return demoEnvelope(kChangeMalformedCall, "The booking, the airports, the departure or the flight is missing.");
    DemoBookingFixture* booking = demoBookingNamed(context.fixtures, *reference);
    if (!booking) return demoEnvelope(kChangeUnknownBooking, "No booking has this reference.");
    // A booking without the flag counts as one that cannot be changed.
    if (!booking->booking.value("ChangeFlightEnabled", false))
        return demoEnvelope(kChangeNotAllowed, "This booking does not allow a change of flight.");
    if (!changeKnowsAirport(context.fixtures, *origin) || !changeKnowsAirport(context.fixtures, *destination))
        return demoEnvelope(kChangeMalformedCall, "The airports or the departure are malformed.");
    const auto newDeparture = demoInstantOfServerText(*departure, changeOffsetOf(context.fixtures, *origin));
    if (!newDeparture) return demoEnvelope(kChangeMalformedCall, "The airports or the departure are malformed.");

    // The booking may fly the pair more than once: the direct route whose
    // departure is nearest the new one moves.
    const json tree = demoRenderedBooking(*booking, context);
    // The place in the rendered RouteList is used again for the stored one when the change is
    // written, so both lists must hold the routes in the same order.
    std::optional<std::size_t> index;
    Clock::duration nearest = Clock::duration::max();
    for (std::size_t i = 0; i < tree["RouteList"].size(); ++i) {
        const json& route = tree["RouteList"][i];
        // Routes with a connection are passed over; only a single flight can be moved.
        if (route["Origin"] != *origin || route["Destination"] != *destination || route["FlightList"].size() != 1)
            continue;
        auto leaves = flightInstant(context.fixtures, route["FlightList"][0], "DepartureLocalDateTime", "Origin");
        if (!leaves) continue;
        // The distance counts both ways in time. With routes at 08:00 and 18:00 and a new
        // departure at 15:00, the distances are 7 and 3 hours, so the 18:00 flight moves. On a tie
        // the earlier route in the list stays chosen.
        const auto distance = *leaves > *newDeparture ? *leaves - *newDeparture : *newDeparture - *leaves;
        if (distance < nearest) {
            nearest = distance;
            index = i;
        }
    }
    if (!index) return demoEnvelope(kNoSuchDeparture, "The booking has no such route.");
    const json& current = tree["RouteList"][*index]["FlightList"][0];
    // Copied as a number, which ties together the segments, the check-ins and the schedule change
    // of this flight.
    const int leg = current["LegRef"];

    int seats = 0;
    // One checked-in traveller is enough to block the change, and one fare that is not flexible
    // makes the whole flight not flexible.
    bool checkedIn = false, flexible = true;
    for (const auto& slice : tree["SliceList"])
        for (const auto& segment : slice["SegmentList"]) {
            // Each segment with this leg number counts as one traveller, and so as one seat the
            // new flight must have.
            if (segment["LegRef"] != leg) continue;
            ++seats;
            // Status 2, or no status, means not checked in; any other value counts as checked in.
            checkedIn = checkedIn || segment["CheckinInfo"].value("CheckinStatus", 2) != 2;
            flexible = flexible && isFlexibleFareText(segment.value("FareType", json()));
        }
    // With no segments `flexible` would still be true, so an empty flight has to be turned away
    // here.
    if (seats < 1 || seats > kMostSeats)
        return demoEnvelope(kChangeMalformedCall, "The flight has no travellers, or more than nine.");
    // This limit is for the flight being given up; isOfferable applies the same limit to the new
    // one.
    const auto leaves = flightInstant(context.fixtures, current, "DepartureLocalDateTime", "Origin");
    if (checkedIn || !leaves || *leaves < context.rendering.now + kLeastTimeBeforeDeparture ||
        (flexibleFareNeeded && !flexible))
        return demoEnvelope(kNoLongerChangeable, "This flight can no longer be changed.");

    // Searches again at the moment of the change, for the day in the first ten characters of the
    // departure, so seats or time that have run out since the offer lead to a refusal.
    const json offers = routesOfDay(context, *origin, *destination, departure->substr(0, 10), seats, 1);
    const json* offered = nullptr;
    for (const auto& route : offers)
        if (route["FlightList"].size() == 1 && route["FlightList"][0]["FlightCode"] == *flightCode &&
            route["FlightList"][0]["DepartureLocalDateTime"] == *departure)
            offered = &route["FlightList"][0];
    if (!offered) return demoEnvelope(kNoSuchDeparture, "This departure is not offered.");

    // The route keeps its leg number: the segments still name it.
    json& stored = booking->booking["RouteList"][*index]["FlightList"][0];
    // The whole object is replaced, so a field of the old flight that is not listed here is gone.
    // A gate or registration the offer lacks becomes an empty text.
    stored = {{"FlightCode", (*offered)["FlightCode"]},
              {"LegRef", leg},
              {"Origin", *origin},
              {"Destination", *destination},
              {"DepartureLocalDateTime", (*offered)["DepartureLocalDateTime"]},
              {"ArrivalLocalDateTime", (*offered)["ArrivalLocalDateTime"]},
              {"OriginGate", (*offered).value("OriginGate", "")},
              {"AircraftRegNumber", (*offered).value("AircraftRegNumber", "")}};
    // The new flight has its own check-in and no schedule change of the old one.
    for (auto it = context.fixtures.checkins.begin(); it != context.fixtures.checkins.end();)
        it = std::get<0>(it->first) == booking->reference() && std::get<1>(it->first) == leg
                 ? context.fixtures.checkins.erase(it)
                 : std::next(it);
    // The object test must come first: indexing a null JSON value by key would turn it into an
    // object.
    if (booking->scheduleChange.is_object() && booking->scheduleChange["LegRef"] == leg)
        booking->scheduleChange = json();
    return demoEnvelope(0, "Your flight has been changed.");
}

}  // namespace

// The same search for other callers, with the routes marked as type 1, like the outbound routes
// below.
json demoOfferedRoutes(const DemoTravelContext& context, const std::string& origin, const std::string& destination,
                       const std::string& day, int seats) {
    return routesOfDay(context, origin, destination, day, seats, 1);
}

DemoReply demoAvailabilityDay(DemoTravelContext& context, const DemoCall& call) {
    auto origin = demoTextParameter(call, "origin");
    auto destination = demoTextParameter(call, "destination");
    auto seats = demoTextParameter(call, "numberOfSeats");
    auto departureDate = demoTextParameter(call, "departureDate");
    auto returnDate = demoTextParameter(call, "returnDate");
    // The return date is left out of this test because a one-way search has none.
    if (!origin || !destination || !seats || !departureDate)
        return demoEnvelope(kChangeMalformedCall, "The airports, the number of seats or the day is missing.");
    if (!changeKnowsAirport(context.fixtures, *origin) || !changeKnowsAirport(context.fixtures, *destination))
        return demoEnvelope(kChangeUnknownAirport, "We do not fly to this airport.");
    if (*origin == *destination) return demoEnvelope(kChangeMalformedCall, "The airports are the same.");
    // Once the length is one, comparing texts is a digit check: "0", "10" and "a" all fail. The
    // conversion to a number below relies on it.
    if (seats->size() != 1 || *seats < "1" || *seats > "9")
        return demoEnvelope(kChangeMalformedCall, "The number of seats is 1 to 9.");
    // Only whether the day can be read matters here, so any offset would do.
    auto isDay = [](const std::string& text) {
        return text.size() == 10 && demoInstantOfServerText(text + "T000000", 0).has_value();
    };
    // Days written year first sort as text in calendar order. A return on the day of departure is
    // accepted.
    if (!isDay(*departureDate) || (returnDate && (!isDay(*returnDate) || *returnDate < *departureDate)))
        return demoEnvelope(kChangeMalformedCall, "The days are malformed or the return is before the departure.");
    const int travellers = (*seats)[0] - '0';
    json answer = {{"OutboundRoutes", routesOfDay(context, *origin, *destination, *departureDate, travellers, 1)}};
    // The way back swaps the airports and marks its routes as type 2. Without a return date the
    // key is absent, while a day without routes gives an empty list and still result 0.
    if (returnDate) answer["ReturnRoutes"] = routesOfDay(context, *destination, *origin, *returnDate, travellers, 2);
    return demoEnvelope(0, "", std::move(answer));
}

// Needs FLEX or FULLFLEX for every traveller on the flight.
DemoReply demoUpgradeAccept(DemoTravelContext& context, const DemoCall& call) {
    return upgradeAccept(context, call, true);
}

// Leaves the fare out of account; the check-in, time and seat rules still hold.
DemoReply demoUpgradeAcceptNoCharge(DemoTravelContext& context, const DemoCall& call) {
    return upgradeAccept(context, call, false);
}

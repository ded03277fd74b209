/*
 * Answers the travel, barcode, pass and picture requests from fixtures that are loaded and checked
 * once, with a table that ties paths to handlers. A booking is kept unrendered: an answer that
 * shows one renders a fresh tree at the request's reference instant, derives route and flight
 * values from the scheduled times, delays and flags, and adds the check-in state. Check-ins live
 * beside the bookings, keyed by reference, leg and traveller, and are what the barcode and pass
 * are made from. The checks at loading let the handlers index the trees without testing again.
 * Users and UTC offsets must be in place before loading starts.
 */
#include "DemoTravel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "DemoBackend/DemoBackend.h"
#include "DemoBarcode.h"
#include "DemoBoardingPass.h"
#include "DemoChangeOfFlight.h"
#include "DemoPhotographs.h"
#include "DemoZip.h"
#include "Foundation/NSString.h"

using nlohmann::json;
using Clock = std::chrono::system_clock;

namespace {

// The result codes of the travel calls besides -1 (a parameter missing or
// malformed) and -100 (no log-in).
constexpr int kMalformedCall = -1;
constexpr int kUnknownBooking = -21;    // unknown reference, or a last name no traveller of the booking has
constexpr int kUnknownFlight = -40;     // no flight with this code on this day
constexpr int kUnknownAirport = -41;    // an airport of no destination
constexpr int kCheckinNotOpen = -60;    // the flight is not open for check-in (too early, too late, cancelled)
constexpr int kUnknownTraveller = -61;  // a traveller of the list has no ticket on that flight
constexpr int kNoScheduleChange = -72;  // the booking has no schedule change to accept
constexpr int kNoLogIn = -100;

// Check-in opens a day before departure and closes half an hour before it.
constexpr auto kCheckinOpens = std::chrono::hours(24);
constexpr auto kCheckinCloses = std::chrono::minutes(30);

// Serves as the default operating carrier, as the pass's organization and as the text given to
// demoAirportPNG for the pass icon, so a change shows in all three.
constexpr const char* kAirline = "Quillfare";
constexpr const char* kPassType = "pass.com.quillfare.wayminder";
constexpr const char* kTeam = "QF7DEMO42";
// The airports whose picture the server does not have (their image is 404).
const std::set<std::string> kAirportsWithoutPicture = {"DEL"};

// Keys the app keeps itself: an answer carrying them would overwrite its state.
const std::set<std::string> kAppOwnedKeys = {
    "AddedAnonymously",    "LastNameLocallyStored", "FirstDepartureLocalDateTime", "HandledCancelation", "Order",
    "SynchronizedCoreData"};

// The sizes are compared first because std::equal walks `b` by the length of `a` and would read
// past the end of a shorter `b`.
bool sameLetters(const std::string& a, const std::string& b) {
    // ASCII letters compare without case; other bytes (UTF-8 letters such as "Ø") as they are.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, and the bytes of UTF-8 letters are
               // negative where char is signed; hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A last name as the app sends it: Unicode upper case, then "Å", "Æ" and "Ø"
// spelled "AA", "AE" and "OE" ("Ødegård" is "OEDEGAARD", "Müller" "MÜLLER").
std::string foldedLastName(const std::string& name) {
    // Upper case comes first, so that a small "å" has become "Å" when the replacements run: they
    // look for the capitals alone.
    return NSString(name)
        .uppercaseString()
        ->stringByReplacingOccurrencesOfString("Å", "AA")
        ->stringByReplacingOccurrencesOfString("Æ", "AE")
        ->stringByReplacingOccurrencesOfString("Ø", "OE")
        ->text();
}

// A traveller's last name matches the one asked for as it stands (ASCII
// letters without case) or when both agree after the app's folding.
bool sameLastName(const std::string& stored, const std::string& asked) {
    // With "Ødegård" stored and "OEDEGAARD" asked, the plain comparison fails on the length, but
    // both sides fold to "OEDEGAARD". Folding both sides also lets a name match that is asked for
    // with its own letters.
    return sameLetters(stored, asked) || foldedLastName(stored) == foldedLastName(asked);
}

// "yyyy-MM-ddTHHmmss" on a clock `utcOffset` minutes ahead of UTC as an instant.
std::optional<Clock::time_point> instantOf(const std::string& text, int utcOffset) {
    // The fields that sscanf does not fill must be zero, since timegm reads the whole structure.
    std::tm fields{};
    // sscanf would accept shorter fields and leave trailing text unread, so the length is fixed at
    // 17 characters and all six fields must be converted.
    if (text.size() != 17 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d%2d%2d", &fields.tm_year, &fields.tm_mon,
                                         &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2026-12 is stored as 126 and 11.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // timegm takes the fields as UTC; subtracting the offset turns the local time into the
    // instant. At an offset of 60, 10:30 on the clock is 09:30 UTC.
    auto instant = Clock::from_time_t(timegm(&fields)) - std::chrono::minutes(utcOffset);
    // timegm carries excess fields over instead of failing: "2026-02-30T100000" becomes 2 March.
    // Writing the instant out again and comparing the texts catches this.
    if (demoServerDateText(instant, utcOffset) != text) return std::nullopt;  // a field out of range
    return instant;
}

// "yyyy-MM-dd" as its midnight in UTC.
std::optional<Clock::time_point> dayOf(const std::string& text) {
    // The day is completed to the 17 characters that instantOf parses, which also rejects
    // impossible dates such as a 30 February.
    if (text.size() != 10) return std::nullopt;
    return instantOf(text + "T000000", 0);
}

// "14 Dec 2026 10:30" from the server form.
std::string freeText(const std::string& serverText) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int year, month, day, hour, minute;
    // Text that does not parse is handed back unchanged rather than raising. The month test also
    // keeps the index into kMonths within its twelve entries.
    if (std::sscanf(serverText.c_str(), "%4d-%2d-%2dT%2d%2d", &year, &month, &day, &hour, &minute) != 5 || month < 1 ||
        month > 12)
        return serverText;
    char text[64];
    // The seconds are dropped and the day has no leading zero: "2026-12-04T103000" becomes "4 Dec
    // 2026 10:30".
    std::snprintf(text, sizeof text, "%d %s %d %02d:%02d", day, kMonths[month - 1], year, hour, minute);
    return text;
}

// Hours and minutes as "hh:mm", cut to whole minutes. The hours do not wrap at a day: 95 minutes
// give "01:35" and 1500 minutes give "25:00".
std::string durationText(Clock::duration duration) {
    auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return text;
}

// Code 0 is passed here too, by calls whose success carries a text but no data, such as checkin
// and acceptChangedReservation.
json errorEnvelope(int code, const std::string& description) { return demoEnvelope(code, description); }

TestAnswer notFound() {
    return TestAnswer().withStatus(404).withHeader("Content-Type", "text/plain; charset=utf-8").withBody("not found");
}

// The airports.

const json* airportNamed(const DemoFixtures& fixtures, const std::string& code) {
    // The code must match exactly, case included. The result points into `fixtures.destinations`,
    // so it holds only while that tree is unchanged; it is null when no destination has the code.
    for (const auto& airport : fixtures.destinations["DestinationList"])
        if (airport.value("IataAirportCode", "") == code) return &airport;
    return nullptr;
}

// Minutes ahead of UTC. An unknown airport counts as being on UTC instead of raising, so input
// that must name a real airport has to be checked before.
int offsetOf(const DemoFixtures& fixtures, const std::string& code) {
    auto found = fixtures.utcOffsetMinutes.find(code);
    return found == fixtures.utcOffsetMinutes.end() ? 0 : found->second;
}

// The country is empty for an unknown airport, and completeFlight compares that empty text like
// any other country.
std::string countryOf(const DemoFixtures& fixtures, const std::string& code) {
    const json* airport = airportNamed(fixtures, code);
    return airport ? airport->value("CountryCode", "") : "";
}

// Completing the trees.

// A flight with every answer key, its estimated and actual times following
// from its delays and progress, and the local times at its ends now.
void completeFlight(json& flight, const DemoFixtures& fixtures, Clock::time_point now) {
    // Built on the first call and shared by later ones. These are the values a fixture may leave
    // out; the airports, the code and the scheduled times have no default.
    static const json kDefaults = {
        {"OriginGate", ""},
        {"OriginTerminal", ""},
        {"DestinationGate", ""},
        {"DestinationTerminal", ""},
        {"FlightStatusDeparture", "On time"},
        {"FlightStatusArrival", "On time"},
        {"HasDeparted", false},
        {"HasArrived", false},
        {"IsActive", true},
        {"IsCancelled", false},
        {"IsDelayInfoSet", false},
        {"IsWifiAvailable", true},
        {"NumberOfStops", 0},
        {"StopOverList", json::array()},
        {"OperatingCarrierCode", "QF"},
        {"OperatingCarrierName", kAirline},
        {"OperatedByDisplayText", std::string("Operated by ") + kAirline},
        {"AircraftRegNumber", ""},
        {"EstimatedDepartureDelay", 0},
        {"EstimatedArrivalDelay", 0},
    };
    // A key the flight already has is kept, whatever its value, so a fixture overrides a default
    // simply by naming the key.
    for (const auto& [key, value] : kDefaults.items())
        if (!flight.contains(key)) flight[key] = value;
    const std::string origin = flight["Origin"], destination = flight["Destination"];
    const int atOrigin = offsetOf(fixtures, origin), atDestination = offsetOf(fixtures, destination);
    // Each time is read at the clock of its own airport. A text that does not parse counts as the
    // present instead of failing the answer; checkFlight keeps such texts out of the fixtures when
    // they are loaded.
    auto departure = instantOf(flight["DepartureLocalDateTime"].get<std::string>(), atOrigin).value_or(now);
    auto arrival = instantOf(flight["ArrivalLocalDateTime"].get<std::string>(), atDestination).value_or(now);
    const int departureDelay = flight["EstimatedDepartureDelay"], arrivalDelay = flight["EstimatedArrivalDelay"];
    // The delay is added to the instant and not to the text, so that it carries over midnight:
    // 23:50 with a delay of 20 becomes 00:10 on the next day. A negative delay moves the time
    // forward to an earlier one.
    const std::string estimatedDeparture =
        demoServerDateText(departure + std::chrono::minutes(departureDelay), atOrigin);
    const std::string estimatedArrival =
        demoServerDateText(arrival + std::chrono::minutes(arrivalDelay), atDestination);
    // The scheduled times are never overwritten here. Completing a flight a second time therefore
    // gives the same estimates and does not add the delay twice.
    flight["EstimatedDepartureLocalDateTime"] = estimatedDeparture;
    flight["EstimatedArrivalLocalDateTime"] = estimatedArrival;
    const bool departed = flight["HasDeparted"], arrived = flight["HasArrived"];
    // Once the flag is set, the estimate counts as the actual time. Until then the text is empty
    // and the delay 0, whatever delay is expected.
    flight["ActualDepartureLocalDateTime"] = departed ? estimatedDeparture : "";
    flight["ActualDepartureDelay"] = departed ? departureDelay : 0;
    flight["ActualArrivalLocalDateTime"] = arrived ? estimatedArrival : "";
    flight["ActualArrivalDelay"] = arrived ? arrivalDelay : 0;
    flight["CurrentLocalTimeAtOrigin"] = demoServerDateText(now, atOrigin);
    flight["CurrentLocalTimeAtDestination"] = demoServerDateText(now, atDestination);
    // The difference of the scheduled instants, without the delays. Leaving at 10:30 on a clock of
    // +60 and landing at 14:00 on one of +120 gives "02:30", where the bare clock times would
    // suggest 3 hours 30.
    flight["Duration"] = durationText(arrival - departure);
    flight["CountryCode"] = countryOf(fixtures, origin);
    flight["IsInternational"] = countryOf(fixtures, origin) != countryOf(fixtures, destination);
}

// The scheduled departure, without any delay. A text that does not parse gives the clock's epoch,
// long past, so that checkinOpen and demoNextBooking treat the flight as gone.
Clock::time_point departureOf(const json& flight, const DemoFixtures& fixtures) {
    return instantOf(flight["DepartureLocalDateTime"].get<std::string>(), offsetOf(fixtures, flight["Origin"]))
        .value_or(Clock::time_point());
}

// The start of the window belongs to it and the end does not: for a departure on 14 December at
// 10:30, check-in is open from 10:30 on the 13th until just before 10:00 on the 14th. An estimated
// delay does not move the window, and a cancelled flight is never open.
bool checkinOpen(const json& flight, const DemoFixtures& fixtures, Clock::time_point now) {
    if (flight.value("IsCancelled", false)) return false;
    auto departure = departureOf(flight, fixtures);
    return now >= departure - kCheckinOpens && now < departure - kCheckinCloses;
}

// A route whose ends, times and flags follow from its (completed) flights.
void completeRoute(json& route, const DemoFixtures& fixtures, Clock::time_point now) {
    // The list must hold at least one flight, since its first and last elements are taken below;
    // loadBooking refuses a route without one.
    json& flights = route["FlightList"];
    bool cancelled = false;
    for (auto& flight : flights) {
        completeFlight(flight, fixtures, now);
        // One cancelled flight marks the whole route as cancelled, and through it the booking's
        // "HasCancelledFlights".
        cancelled = cancelled || flight["IsCancelled"].get<bool>();
    }
    // Both refer into `route` itself, which gains keys below. They stay valid because an
    // nlohmann::json object is a std::map by default, whose elements do not move on insertion.
    // They are taken after the loop, when the flights are complete.
    const json& first = flights.front();
    const json& last = flights.back();
    route["Origin"] = first["Origin"];
    route["Destination"] = last["Destination"];
    route["DepartureLocalDateTime"] = first["DepartureLocalDateTime"];
    route["ArrivalLocalDateTime"] = last["ArrivalLocalDateTime"];
    route["CurrentLocalTimeAtOrigin"] = first["CurrentLocalTimeAtOrigin"];
    route["CurrentLocalTimeAtDestination"] = last["CurrentLocalTimeAtDestination"];
    // The day of the first departure with its time set to midnight: "2026-12-14T103000" gives
    // "2026-12-14T000000".
    route["FlightDate"] = first["DepartureLocalDateTime"].get<std::string>().substr(0, 10) + "T000000";
    // Measured from the first departure to the last arrival, so the waits between connecting
    // flights are included. It is not the sum of the flights' own durations.
    route["Duration"] =
        durationText(instantOf(last["ArrivalLocalDateTime"].get<std::string>(), offsetOf(fixtures, last["Destination"]))
                         .value_or(now) -
                     departureOf(first, fixtures));
    route["IsCancelled"] = cancelled;
    route["IsTransit"] = flights.size() > 1;
    const json* origin = airportNamed(fixtures, route["Origin"]);
    const json* destination = airportNamed(fixtures, route["Destination"]);
    // The whole destination record is copied into the route. An unknown airport gives an empty
    // object and not null, so the value stays an object either way.
    route["OriginData"] = origin ? *origin : json::object();
    route["DestinationData"] = destination ? *destination : json::object();
    if (!route.contains("NotificationList")) route["NotificationList"] = json::array();
}

// The reference, leg and traveller are the three arguments that boardingOf reads back, and the
// kind is the last part of an endpoint's path ("Barcode" or "Pass"). The three places have to
// change together.
std::string filePath(const std::string& kind, const std::string& reference, int leg, int pax) {
    return "V1/Files/" + kind + "/" + reference + "/" + std::to_string(leg) + "/" + std::to_string(pax);
}

// Makes the answer's tree anew on each call and leaves the fixture as it is. The routes have to be
// completed first, because the check-in state of a segment depends on its flight's airport, time
// and cancellation.
json renderedBooking(const DemoBookingFixture& booking, const DemoTravelContext& context) {
    const DemoFixtures& fixtures = context.fixtures;
    const auto now = context.rendering.now;
    json tree = demoRendered(booking.booking, context.rendering);
    // Points from a "LegRef" to its completed flight inside `tree`. The pointers hold because the
    // flight lists are not changed after this loop, and no flight hides another because
    // loadBooking refuses a repeated "LegRef".
    std::map<int, const json*> flights;
    bool cancelled = false;
    for (auto& route : tree["RouteList"]) {
        completeRoute(route, fixtures, now);
        cancelled = cancelled || route["IsCancelled"].get<bool>();
        for (const auto& flight : route["FlightList"]) flights[flight["LegRef"].get<int>()] = &flight;
    }
    tree["HasCancelledFlights"] = cancelled;
    // The key of a check-in is compared letter for letter, so the reference is taken from the
    // booking and not from what a caller typed.
    const std::string reference = tree["Reference"];
    for (auto& slice : tree["SliceList"]) {
        bool allowed = false;
        for (auto& segment : slice["SegmentList"]) {
            const int leg = segment["LegRef"], pax = segment["PaxRef"];
            // at() would raise for a leg that has no flight; loadBooking has refused segments of
            // that kind.
            const bool open = checkinOpen(*flights.at(leg), fixtures, now);
            // One open flight is enough to allow check-in for the slice, even while its other
            // flights are still closed.
            allowed = allowed || open;
            auto checkin = fixtures.checkins.find({reference, leg, pax});
            const bool checkedIn = checkin != fixtures.checkins.end();
            // Replaces whatever seat and check-in data the fixture holds. For a segment checked in
            // from the start, demoLoadTravelFixtures has copied them to `checkins`, so `checkins`
            // alone decides here.
            segment["SeatNumber"] = checkedIn ? checkin->second.seatNumber : "";
            // The app reads status 2 as "not checked in yet" and any other value as checked in; whether
            // check-in is open is the slice's "CheckinAllowed".
            segment["CheckinInfo"] = {{"CheckInSequenceNumber", checkedIn ? checkin->second.sequenceNumber : ""},
                                      {"CheckinStatus", checkedIn ? 1 : 2}};
            segment["BarcodeUrl"] = filePath("Barcode", reference, leg, pax);
            segment["PassbookUrl"] = filePath("Pass", reference, leg, pax);
        }
        slice["CheckinAllowed"] = allowed;
        if (!slice.contains("ButtonList")) slice["ButtonList"] = json::array();
    }
    return tree;
}

// The reference is compared without case, and demoLoadTravelFixtures refuses two references that
// differ only in case. The result points into the vector of bookings, so it must not be kept
// across an insertion there.
DemoBookingFixture* bookingNamed(DemoFixtures& fixtures, const std::string& reference) {
    for (auto& booking : fixtures.bookings)
        if (sameLetters(booking.reference(), reference)) return &booking;
    return nullptr;
}

// A booking with an empty profile belongs to no user and is passed over; it can still be found by
// its reference. The order is that of `fixtures.bookings`, and the pointers hold only until that
// vector grows.
std::vector<DemoBookingFixture*> profileBookings(DemoFixtures& fixtures, const DemoUser& user) {
    std::vector<DemoBookingFixture*> found;
    for (auto& booking : fixtures.bookings)
        if (!booking.profile.empty() && sameLetters(booking.profile, user.userName())) found.push_back(&booking);
    return found;
}

// The flights the flight-status calls know besides the schedule's: the
// timetable's one-offs and the bookings' (one of each code and departure).
std::vector<json> knownFlights(const DemoTravelContext& context) {
    std::vector<json> flights;
    std::set<std::pair<std::string, std::string>> seen;
    auto add = [&](const json& flight) {
        // Two bookings on the same flight would otherwise list it twice. The time is part of the
        // key because one code may depart on several days.
        std::pair<std::string, std::string> key(flight["FlightCode"], flight["DepartureLocalDateTime"]);
        // insert reports true only for a new key, so the first flight added wins; a one-off
        // therefore comes before a booking's flight of the same code and time.
        if (seen.insert(std::move(key)).second) flights.push_back(flight);
    };
    for (const auto& entry : context.fixtures.timetable["Flights"]) {
        json flight = demoRendered(entry, context.rendering);
        completeFlight(flight, context.fixtures, context.rendering.now);
        add(flight);
    }
    for (const auto& booking : context.fixtures.bookings) {
        // The flights come out of renderedBooking already completed, so unlike the one-offs above
        // they need no completeFlight.
        const json tree = renderedBooking(booking, context);
        for (const auto& route : tree["RouteList"])
            for (const auto& flight : route["FlightList"]) add(flight);
    }
    return flights;
}

// The calls.

DemoReply activeFullBookings(DemoTravelContext& context, const DemoCall&) {
    if (!context.user) return errorEnvelope(kNoLogIn, "Please log in again.");
    // A user without bookings gets code 0 and an empty list, not an error.
    json bookings = json::array();
    for (const auto* booking : profileBookings(context.fixtures, *context.user))
        bookings.push_back(renderedBooking(*booking, context));
    return demoEnvelope(0, "", {{"booking", std::move(bookings)}});
}

DemoReply bookingByReference(DemoTravelContext& context, const DemoCall& call) {
    auto reference = demoTextParameter(call, "pnr");
    // An empty reference counts as a missing one and gives -1; only a reference that no booking
    // has gives -21.
    if (!reference || reference->empty()) return errorEnvelope(kMalformedCall, "The booking reference is missing.");
    const DemoBookingFixture* booking = bookingNamed(context.fixtures, *reference);
    if (!booking) return errorEnvelope(kUnknownBooking, "No booking has this reference.");
    // The booking comes in an array even though there is just one, the same shape that
    // activeFullBookings answers with.
    return demoEnvelope(0, "", {{"booking", json::array({renderedBooking(*booking, context)})}});
}

DemoReply anonymousBooking(DemoTravelContext& context, const DemoCall& call) {
    // Has to come before anything else: the reference and the last name are read from the
    // arguments below without another test of their number.
    if (!demoEndsInLatitudeLongitude(call, 2))
        return errorEnvelope(kMalformedCall, "The reference, the last name or the position is missing or malformed.");
    const DemoBookingFixture* booking = bookingNamed(context.fixtures, call.arguments[0]);
    // Stays false when there is no booking as well, so the single test below covers both cases,
    // gives them the same answer and keeps a null booking from being dereferenced. The name of any
    // one traveller is enough.
    bool named = false;
    if (booking)
        for (const auto& traveller : booking->booking["TravellerList"])
            named = named || sameLastName(traveller.value("LastName", ""), call.arguments[1]);
    if (!named) return errorEnvelope(kUnknownBooking, "We found no booking with this reference and last name.");
    return demoEnvelope(0, "", {{"booking", json::array({renderedBooking(*booking, context)})}});
}

DemoReply travelHistory(DemoTravelContext& context, const DemoCall& call) {
    // The position is tested before the log-in, so a malformed call is answered with -1 even when
    // nobody is logged in.
    if (!demoEndsInLatitudeLongitude(call, 0))
        return errorEnvelope(kMalformedCall, "The position is missing or malformed.");
    if (!context.user) return errorEnvelope(kNoLogIn, "Please log in again.");
    json list = json::array();
    for (const auto& entry : context.fixtures.history["History"]) {
        // The search goes on after a match: when several entries name the user, their trips are
        // joined in the order of the file.
        if (!sameLetters(entry.value("UserName", ""), context.user->userName())) continue;
        for (const auto& summary : entry["List"]) {
            json rendered = demoRendered(summary, context.rendering);
            // Dereferenced without a test. This relies on the airports that checkAirport accepted
            // at loading, those with a UTC offset, also standing in "DestinationList".
            rendered["OriginData"] = *airportNamed(context.fixtures, summary["Origin"]);
            rendered["DestinationData"] = *airportNamed(context.fixtures, summary["Destination"]);
            list.push_back(std::move(rendered));
        }
    }
    return demoEnvelope(0, "", {{"list", std::move(list)}});
}

DemoReply activeBookings(DemoTravelContext& context, const DemoCall& call) {
    if (!demoEndsInLatitudeLongitude(call, 0))
        return errorEnvelope(kMalformedCall, "The position is missing or malformed.");
    if (!context.user) return errorEnvelope(kNoLogIn, "Please log in again.");
    json list = json::array();
    // The list has one row for each flight and not for each booking: a booking with an outbound
    // and a return route of two flights each gives four rows.
    for (const auto* booking : profileBookings(context.fixtures, *context.user)) {
        json tree = renderedBooking(*booking, context);
        // "IsTraveled" comes from the booking's own tree and is not worked out from the times;
        // without the key the booking counts as still to be travelled.
        if (tree.value("IsTraveled", false)) continue;
        // Null when the booking has no change pending, which the is_object test below tells apart
        // before "LegRef" is looked up.
        json change = demoRendered(booking->scheduleChange, context.rendering);
        for (const auto& route : tree["RouteList"])
            for (const auto& flight : route["FlightList"]) {
                // Until the change is accepted the flight keeps its old times, and this row alone
                // shows the new departure. After acceptChangedReservation the flight itself has
                // the new time and the field is empty again.
                const bool changed = change.is_object() && change["LegRef"] == flight["LegRef"];
                list.push_back({{"Pnr", tree["Reference"]},
                                {"FlightCode", flight["FlightCode"]},
                                {"Origin", flight["Origin"]},
                                {"Destination", flight["Destination"]},
                                {"DepartureScheduledLocalDateTime", freeText(flight["DepartureLocalDateTime"])},
                                {"ArrivalScheduledLocalDateTime", freeText(flight["ArrivalLocalDateTime"])},
                                {"DepartureNewScheduledLocalDataTime",
                                 changed ? freeText(change["DepartureLocalDateTime"].get<std::string>()) : ""},
                                {"OriginData", *airportNamed(context.fixtures, flight["Origin"])},
                                {"DestinationData", *airportNamed(context.fixtures, flight["Destination"])}});
            }
    }
    return demoEnvelope(0, "", {{"list", std::move(list)}});
}

DemoReply checkin(DemoTravelContext& context, const DemoCall& call) {
    auto reference = demoTextParameter(call, "pnr");
    auto flightCode = demoTextParameter(call, "flightcode");
    auto departureDate = demoTextParameter(call, "departuredate");
    auto origin = demoTextParameter(call, "origin");
    // The conditional yields a temporary, which the const reference keeps alive until the function
    // ends. A body without the list gives null, and the test below refuses it as no array.
    const json& travellers = call.body.contains("paxlist") ? call.body["paxlist"] : json();
    if (!reference || !flightCode || !departureDate || !origin || !travellers.is_array() || travellers.empty())
        return errorEnvelope(kMalformedCall, "The booking, the flight or the list of travellers is missing.");
    // The whole "yyyy-MM-ddTHHmmss" (the local time at the origin), not only its day.
    if (!instantOf(*departureDate, 0)) return errorEnvelope(kMalformedCall, "The departure date is malformed.");
    DemoBookingFixture* booking = bookingNamed(context.fixtures, *reference);
    if (!booking) return errorEnvelope(kUnknownBooking, "No booking has this reference.");
    // A snapshot for the whole call: `flight` points into it, and the check-ins recorded below go
    // to the fixtures and do not change it.
    json tree = renderedBooking(*booking, context);
    // The code and the origin must match exactly, but of the date only the first ten characters
    // count: "2026-12-14T000000" finds a departure at 10:30 on that day.
    const json* flight = nullptr;
    for (const auto& route : tree["RouteList"])
        for (const auto& candidate : route["FlightList"])
            if (candidate["FlightCode"] == *flightCode && candidate["Origin"] == *origin &&
                candidate["DepartureLocalDateTime"].get<std::string>().compare(0, 10, *departureDate, 0, 10) == 0)
                flight = &candidate;
    if (!flight) return errorEnvelope(kUnknownFlight, "The booking has no such flight.");
    // The flight asked for has to be open. The later flights of its route are tested one by one
    // below and are left out, without an error, when they are not.
    if (!checkinOpen(*flight, context.fixtures, context.rendering.now))
        return errorEnvelope(kCheckinNotOpen, "Check-in is not open for this flight.");
    const int leg = (*flight)["LegRef"];

    // Every traveller of the list first, so that a fault records nothing.
    std::vector<int> passengers;
    for (const auto& entry : travellers) {
        // A missing key or a value that is no text reads as empty. An empty ticket number then
        // matches no segment, because loadBooking refuses segments without one.
        auto text = [&](const char* key) {
            return entry.is_object() && entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>()
                                                                                      : std::string();
        };
        // Stays -1 until a segment of this leg has the ticket number and its traveller has both
        // names. The ticket alone is not enough, so a wrong name makes the whole call fail.
        int found = -1;
        for (const auto& slice : tree["SliceList"])
            for (const auto& segment : slice["SegmentList"]) {
                if (segment["LegRef"] != leg || segment["TicketNumber"] != text("ticketnumber")) continue;
                for (const auto& traveller : tree["TravellerList"])
                    if (traveller["PaxRef"] == segment["PaxRef"] &&
                        sameLetters(traveller.value("FirstName", ""), text("firstname")) &&
                        sameLetters(traveller.value("LastName", ""), text("lastname")))
                        found = segment["PaxRef"];
            }
        if (found < 0) return errorEnvelope(kUnknownTraveller, "A traveller of the list is not on this flight.");
        // A traveller listed twice is entered twice, which does no harm: the second recording
        // finds the first check-in and returns it.
        passengers.push_back(found);
    }
    // A check-in of a route's first flight goes through: the route's later
    // flights whose check-in is open are checked in too.
    std::vector<int> legs = {leg};
    // Only the route that begins with this flight adds more legs. Checking in for a connecting
    // flight by itself neither reaches back to the flight before it nor on to the one after.
    for (const auto& route : tree["RouteList"]) {
        const json& flights = route["FlightList"];
        if (flights.empty() || flights.front()["LegRef"] != leg) continue;
        // Starts at 1, as the first flight is in the list already. A connection that leaves more
        // than a day from now, or is cancelled, is passed over and can be checked in later.
        for (std::size_t i = 1; i < flights.size(); ++i)
            if (checkinOpen(flights[i], context.fixtures, context.rendering.now))
                legs.push_back(flights[i]["LegRef"].get<int>());
    }
    // A traveller need not be on every leg of the route; this test keeps the loops below from
    // recording a check-in for a segment the booking does not have.
    auto hasSegment = [&](int legRef, int pax) {
        for (const auto& slice : tree["SliceList"])
            for (const auto& segment : slice["SegmentList"])
                if (segment["LegRef"] == legRef && segment["PaxRef"] == pax) return true;
        return false;
    };
    // The infant on a traveller's lap, or -1.
    auto infantOf = [&](int pax) {
        // "InfantRef" is a text while "PaxRef" is a number, so the number is turned into text for
        // the comparison. The traveller found must also be an infant, with "PaxType" 3.
        for (const auto& traveller : tree["TravellerList"]) {
            if (traveller["PaxRef"] != pax) continue;
            const std::string infant = traveller.value("InfantRef", "");
            for (const auto& other : tree["TravellerList"])
                if (!infant.empty() && std::to_string(other["PaxRef"].get<int>()) == infant &&
                    other.value("PaxType", 0) == 3)
                    return other["PaxRef"].get<int>();
        }
        return -1;
    };
    // A new seat and sequence number, or (an infant) the adult's seat and a sequence number of its own.
    auto record = [&](int legRef, int pax, const std::string* seat) -> const DemoCheckin& {
        // The booking's own spelling of the reference, since the caller may have typed it in other
        // case and the readers of `checkins` look for an exact match.
        auto key = std::make_tuple(booking->reference(), legRef, pax);
        auto found = context.fixtures.checkins.find(key);
        // Checking in again keeps the seat and sequence number given before and uses up no new
        // number.
        if (found != context.fixtures.checkins.end()) return found->second;
        // The counter is shared by all bookings and moves on with each new check-in, an infant's
        // included. It sets both the sequence number and the seat.
        const int number = context.fixtures.checkinsMade++;
        char sequence[16];
        // Always three digits, from 013 to 999: number 0 gives "AB-013", 986 gives "AB-999", and
        // 987 begins again at "AB-013".
        std::snprintf(sequence, sizeof sequence, "AB-%03d", 13 + number % 987);
        // Six seats to a row, counted from row 20: number 0 gives "20A", 5 gives "20F" and 6 gives
        // "21A". An infant uses a number without taking a seat, so an adult at 0 with an infant at
        // 1 share "20A", and the next adult gets "20C".
        return context.fixtures.checkins[key] = {seat ? *seat : std::to_string(20 + number / 6) + "ABCDEF"[number % 6],
                                                 sequence};
    };
    // From here on nothing is refused, since the travellers and the flight were checked above; a
    // list is recorded as a whole or not at all.
    for (int legRef : legs)
        for (int pax : passengers) {
            if (!hasSegment(legRef, pax)) continue;
            // The adult is recorded first because the infant takes over this seat, which may also
            // be one from an earlier check-in.
            const std::string seat = record(legRef, pax, nullptr).seatNumber;
            // The app lists no infant: it boards with its adult.
            const int infant = infantOf(pax);
            if (infant >= 0 && hasSegment(legRef, infant)) (void)record(legRef, infant, &seat);
        }
    return errorEnvelope(0, "You are checked in.");
}

DemoReply acceptChangedReservation(DemoTravelContext& context, const DemoCall& call) {
    auto reference = demoTextParameter(call, "pnr");
    if (!reference) return errorEnvelope(kMalformedCall, "The booking reference is missing.");
    DemoBookingFixture* booking = bookingNamed(context.fixtures, *reference);
    if (!booking) return errorEnvelope(kUnknownBooking, "No booking has this reference.");
    // The change is null when the booking never had one and also once it has been accepted, so
    // accepting twice gives -72 the second time.
    if (!booking->scheduleChange.is_object())
        return errorEnvelope(kNoScheduleChange, "This booking has no schedule change to accept.");
    // Here the fixture itself is changed, not a rendered copy, so that later answers of other
    // calls see the new times. The texts are copied unrendered, and each later answer renders them
    // like the rest of the booking.
    for (auto& route : booking->booking["RouteList"])
        for (auto& flight : route["FlightList"])
            if (flight["LegRef"] == booking->scheduleChange["LegRef"]) {
                flight["DepartureLocalDateTime"] = booking->scheduleChange["DepartureLocalDateTime"];
                flight["ArrivalLocalDateTime"] = booking->scheduleChange["ArrivalLocalDateTime"];
            }
    // Marks the change as done: activeBookings then shows no new departure any more.
    booking->scheduleChange = json();
    return errorEnvelope(0, "The new schedule is accepted.");
}

// A flight is asked for by the date of its departure at the origin's clock, the date a ticket shows.
DemoReply delayInfoFlight(DemoTravelContext& context, const DemoCall& call) {
    // The number of arguments is tested first, so that the day can be read from them in the second
    // half of the condition.
    if (!demoEndsInLatitudeLongitude(call, 2) || !dayOf(call.arguments[1]))
        return errorEnvelope(kMalformedCall, "The flight, the day or the position is missing or malformed.");
    std::vector<json> flights = knownFlights(context);
    // The schedule is asked for this one code and day only. What it returns lacks the derived
    // values, so completeFlight has to run before the flight joins the others.
    if (auto scheduled = demoScheduledFlight(context.fixtures.schedule, context.fixtures.utcOffsetMinutes,
                                             call.arguments[0], call.arguments[1], context.rendering.now)) {
        completeFlight(*scheduled, context.fixtures, context.rendering.now);
        flights.push_back(std::move(*scheduled));
    }
    // The first match is the answer. The scheduled flight was added last, so a one-off or a
    // booking's flight of the same code and day is preferred to it.
    for (const auto& flight : flights)
        if (sameLetters(flight["FlightCode"], call.arguments[0]) &&
            flight["DepartureLocalDateTime"].get<std::string>().compare(0, 10, call.arguments[1]) == 0)
            return demoEnvelope(0, "", {{"FlightData", flight}});
    return errorEnvelope(kUnknownFlight, "We found no flight with this number on this day.");
}

DemoReply delayInfoAirport(DemoTravelContext& context, const DemoCall& call) {
    if (!demoEndsInLatitudeLongitude(call, 3) || !dayOf(call.arguments[1]))
        return errorEnvelope(kMalformedCall, "The airport, the day or the position is missing or malformed.");
    const std::string& airport = call.arguments[0];
    const std::string& day = call.arguments[1];
    const std::string& direction = call.arguments[2];
    if (direction != "Arrivals" && direction != "Departures" && direction != "All")
        return errorEnvelope(kMalformedCall, "The direction is Arrivals, Departures or All.");
    // The airport's code must match exactly, case included, unlike a flight code in
    // delayInfoFlight.
    if (!airportNamed(context.fixtures, airport))
        return errorEnvelope(kUnknownAirport, "We do not fly to this airport.");
    // The day is a UTC day (the app sends the date of midnight UTC), so that "today" always holds the
    // present: the flights whose departure (Departures) or arrival (Arrivals) instant falls in it,
    // whatever the date at the airport's clock. Departures first, then arrivals, each by time (the
    // texts of one airport's clock sort as their instants do).
    const bool departures = direction != "Arrivals", arrivals = direction != "Departures";
    // dayOf was tested above, so there is a value here. The window is 24 hours with the end left
    // out: at an airport on +60, a departure at 00:30 on the 15th is 23:30 UTC and belongs to the
    // 14th.
    const Clock::time_point from = *dayOf(day), to = from + std::chrono::hours(24);
    std::vector<json> flights = knownFlights(context);
    // A booking moved to a scheduled departure by a change of flight has that
    // flight already: it is listed once, as the booking's.
    std::set<std::pair<std::string, std::string>> listed;
    // Filled before the scheduled flights are added, so it holds just the one-offs and the
    // bookings' flights, which take precedence.
    for (const auto& flight : flights) listed.emplace(flight["FlightCode"], flight["DepartureLocalDateTime"]);
    for (auto& flight : demoScheduledFlightsAt(context.fixtures.schedule, context.fixtures.utcOffsetMinutes, airport,
                                               departures, arrivals, from, to, context.rendering.now)) {
        // Code and local departure must both be equal; a booking on the same code on another day
        // does not hide this departure.
        if (listed.count({flight["FlightCode"], flight["DepartureLocalDateTime"]})) continue;
        completeFlight(flight, context.fixtures, context.rendering.now);
        flights.push_back(std::move(flight));
    }
    // `end` names the key of the airport at whose clock the time under `key` is given: "Origin"
    // for a departure and "Destination" for an arrival. A wrong pairing would shift the instant by
    // the difference of the two offsets.
    auto within = [&](const json& flight, const char* key, const char* end) {
        auto instant = instantOf(flight[key].get<std::string>(), offsetOf(context.fixtures, flight[end]));
        return instant && *instant >= from && *instant < to;
    };
    std::vector<std::pair<std::string, json>> found;
    // The known flights are not yet limited to this airport or day, so both are tested here. A
    // flight taken as a departure is moved out of `flights`; the else keeps the emptied value from
    // being tested as an arrival.
    for (auto& flight : flights) {
        if (departures && flight["Origin"] == airport && within(flight, "DepartureLocalDateTime", "Origin"))
            found.emplace_back("D" + flight["DepartureLocalDateTime"].get<std::string>(), std::move(flight));
        else if (arrivals && flight["Destination"] == airport && within(flight, "ArrivalLocalDateTime", "Destination"))
            found.emplace_back("A" + flight["ArrivalLocalDateTime"].get<std::string>(), std::move(flight));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json list = json::array();
    for (auto& [key, flight] : found) list.push_back(std::move(flight));
    return demoEnvelope(0, "", {{"FlighDataList", std::move(list)}});
}

// The files of a traveller on a leg.

struct Boarding {
    // Copies from the rendered booking. They are null while boardingOf searches, and none of them
    // is null in a Boarding that it returns.
    json booking, flight, traveller, segment;
    std::optional<DemoCheckin> checkin;  // none before check-in
    std::string message;                 // the boarding data the barcode holds
};

// The traveller and leg of a file path's "<reference>/<leg>/<pax>"; nullopt
// when the booking has no such flight, traveller, or segment of the two.
std::optional<Boarding> boardingOf(DemoTravelContext& context, const DemoCall& call) {
    // The three arguments are those filePath wrote; with any other number there is no such file.
    if (call.arguments.size() != 3) return std::nullopt;
    const DemoBookingFixture* booking = bookingNamed(context.fixtures, call.arguments[0]);
    int leg = 0, pax = 0;
    char extra = 0;
    // The "%c" catches trailing characters: "3" converts one field and is accepted, "3x" converts
    // two and is refused, and an empty text converts none.
    if (!booking || std::sscanf(call.arguments[1].c_str(), "%d%c", &leg, &extra) != 1 ||
        std::sscanf(call.arguments[2].c_str(), "%d%c", &pax, &extra) != 1)
        return std::nullopt;
    // The search runs over the rendered tree and not the fixture, so that the message and the pass
    // get real dates and completed flights.
    Boarding boarding{renderedBooking(*booking, context), {}, {}, {}, std::nullopt, {}};
    for (const auto& route : boarding.booking["RouteList"])
        for (const auto& flight : route["FlightList"])
            if (flight["LegRef"] == leg) boarding.flight = flight;
    for (const auto& traveller : boarding.booking["TravellerList"])
        if (traveller["PaxRef"] == pax) boarding.traveller = traveller;
    for (const auto& slice : boarding.booking["SliceList"])
        for (const auto& segment : slice["SegmentList"])
            if (segment["LegRef"] == leg && segment["PaxRef"] == pax) boarding.segment = segment;
    if (boarding.flight.is_null() || boarding.traveller.is_null() || boarding.segment.is_null()) return std::nullopt;
    // Looked up by the booking's own reference, because the one in the path may differ in case.
    auto checkin = context.fixtures.checkins.find({booking->reference(), leg, pax});
    if (checkin != context.fixtures.checkins.end()) boarding.checkin = checkin->second;
    // Before check-in the message is made all the same, marked as not checked in and with empty
    // seat and sequence number. barcode and pass both use this text, so the two show the same
    // code.
    boarding.message =
        demoBoardingPassMessage({.lastName = boarding.traveller.value("LastName", ""),
                                 .firstName = boarding.traveller.value("FirstName", ""),
                                 .reference = booking->reference(),
                                 .origin = boarding.flight["Origin"],
                                 .destination = boarding.flight["Destination"],
                                 .flightCode = boarding.flight["FlightCode"],
                                 .departureLocal = boarding.flight["DepartureLocalDateTime"],
                                 .checkedIn = boarding.checkin.has_value(),
                                 .seatNumber = boarding.checkin ? boarding.checkin->seatNumber : "",
                                 .sequenceNumber = boarding.checkin ? boarding.checkin->sequenceNumber : ""});
    return boarding;
}

TestAnswer serverFault(const std::string& text) {
    return TestAnswer().withStatus(500).withHeader("Content-Type", "text/plain; charset=utf-8").withBody(text);
}

// The barcode is there before check-in too (status "0", no seat): a mobile
// ticket shows it from the start.
DemoReply barcode(DemoTravelContext& context, const DemoCall& call) {
    auto boarding = boardingOf(context, call);
    if (!boarding) return DemoReply(notFound());
    // Where the context provides `barcodes`, the image comes from there; otherwise it is drawn
    // directly. Both ways report a failure in the image, which is answered with status 500.
    DemoMadeFile image =
        context.barcodes ? context.barcodes->barcode(boarding->message) : demoPDF417PNG(boarding->message);
    if (!image.made()) return DemoReply(serverFault(image.error));
    return DemoReply(TestAnswer().withHeader("Content-Type", "image/png").withBody(std::move(image.bytes)));
}

// "yyyy-MM-ddTHHmmss" on a clock `utcOffset` minutes ahead of UTC in the W3C
// form with its zone, "yyyy-MM-ddTHH:mm:ss+01:00".
std::string w3cDateText(const std::string& serverText, int utcOffset) {
    // Text of another length cannot be cut at the fixed positions below and is returned unchanged.
    if (serverText.size() != 17) return serverText;
    // The sign is written apart from the digits, because division and remainder of a negative
    // offset would both be negative: -210 gives "-03:30".
    const int minutes = utcOffset < 0 ? -utcOffset : utcOffset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", utcOffset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    // The colons go in after the hour and the minutes: "2026-12-14T103000" at an offset of 60
    // becomes "2026-12-14T10:30:00+01:00".
    return serverText.substr(0, 13) + ":" + serverText.substr(13, 2) + ":" + serverText.substr(15, 2) + zone;
}

// Each inner pair begins with a text, which makes nlohmann::json read the outer braces as an
// object and not as an array of arrays.
json field(const char* key, const std::string& label, const std::string& value) {
    return {{"key", key}, {"label", label}, {"value", value}};
}

// The wallet is offered only after check-in: before it the pass is not there.
DemoReply pass(DemoTravelContext& context, const DemoCall& call) {
    auto boarding = boardingOf(context, call);
    // An unknown file and a traveller not yet checked in get the same 404. Past this line
    // `checkin` has a value, which the seat and sequence fields below read without a test.
    if (!boarding || !boarding->checkin) return DemoReply(notFound());
    const json& flight = boarding->flight;
    const std::string origin = flight["Origin"], destination = flight["Destination"];
    // "relevantDate" needs the zone, as a wallet compares it with the real time, whereas the
    // departure field shows the bare clock time at the origin.
    const json description = {
        {"formatVersion", 1},
        {"passTypeIdentifier", kPassType},
        {"serialNumber", boarding->segment["TicketNumber"]},
        {"teamIdentifier", kTeam},
        {"organizationName", kAirline},
        {"description", "Boarding pass " + flight["FlightCode"].get<std::string>() + " " + origin + "-" + destination},
        {"backgroundColor", "rgb(20,40,90)"},
        {"foregroundColor", "rgb(255,255,255)"},
        {"labelColor", "rgb(180,200,230)"},
        {"relevantDate", w3cDateText(flight["DepartureLocalDateTime"], offsetOf(context.fixtures, origin))},
        {"boardingPass",
         {{"transitType", "PKTransitTypeAir"},
          {"headerFields", json::array({field("gate", "Gate", flight["OriginGate"])})},
          {"primaryFields",
           json::array(
               {field("origin", (*airportNamed(context.fixtures, origin))["DisplayName"], origin),
                field("destination", (*airportNamed(context.fixtures, destination))["DisplayName"], destination)})},
          {"secondaryFields", json::array({field("passenger", "Passenger",
                                                 boarding->traveller.value("FirstName", "") + " " +
                                                     boarding->traveller.value("LastName", ""))})},
          {"auxiliaryFields", json::array({field("flight", "Flight", flight["FlightCode"]),
                                           field("departure", "Departure", freeText(flight["DepartureLocalDateTime"])),
                                           field("seat", "Seat", boarding->checkin->seatNumber),
                                           field("sequence", "Sequence", boarding->checkin->sequenceNumber)})}}},
        {"barcode",
         {{"message", boarding->message}, {"format", "PKBarcodeFormatPDF417"}, {"messageEncoding", "iso-8859-1"}}},
    };
    // Dumped once and kept, because the manifest must hold the hash of exactly the bytes that go
    // into the archive. A second dump in another layout would not match.
    const std::string passJSON = description.dump(2), icon = demoAirportPNG(kAirline);
    // The pass format wants the SHA-1 of each file except the manifest and the signature
    // themselves. A file added to the archive below therefore needs an entry here too.
    const std::string manifest = json{{"icon.png", demoSHA1Hex(icon)}, {"pass.json", demoSHA1Hex(passJSON)}}.dump(2);
    // The signature covers the manifest, and the manifest covers the other files through their
    // hashes, so the same manifest text has to be signed and stored.
    DemoMadeFile archive = demoZipArchive({{"pass.json", passJSON},
                                           {"icon.png", icon},
                                           {"manifest.json", manifest},
                                           {"signature", context.signer.sign(manifest)}});
    if (!archive.made()) return DemoReply(serverFault(archive.error));
    return DemoReply(
        TestAnswer().withHeader("Content-Type", "application/vnd.apple.pkpass").withBody(std::move(archive.bytes)));
}

// Loading.

void checkNoAppKeys(const json& value, const std::string& file) {
    // Goes down through objects and arrays, so a forbidden key is found at any depth. Other values
    // have no keys and end the descent.
    if (value.is_object()) {
        for (const auto& [key, element] : value.items()) {
            if (kAppOwnedKeys.count(key)) demoFixtureFault(file, "holds \"" + key + "\", which the app keeps itself");
            checkNoAppKeys(element, file);
        }
    } else if (value.is_array()) {
        for (const auto& element : value) checkNoAppKeys(element, file);
    }
}

// Returns a reference into `owner`, which must outlive it. An empty array passes; callers that
// need an element test for it. The elements must be objects because later code looks up keys in
// them. Like the checks after it, this relies on demoFixtureFault not returning.
const json& arrayIn(const json& owner, const char* key, const std::string& file, const std::string& where) {
    if (!owner.is_object() || !owner.contains(key) || !owner[key].is_array())
        demoFixtureFault(file, where + " has no array \"" + key + "\"");
    for (const auto& element : owner[key])
        if (!element.is_object())
            demoFixtureFault(file, where + " holds an element of \"" + key + "\" that is no object");
    return owner[key];
}

// An empty text counts as missing, which lets later code use "" to mean that there is no value, as
// with ticket numbers.
std::string textIn(const json& owner, const char* key, const std::string& file, const std::string& where) {
    if (!owner.contains(key) || !owner[key].is_string() || owner[key].get<std::string>().empty())
        demoFixtureFault(file, where + " has no text \"" + key + "\"");
    return owner[key];
}

// A number written with a fraction is refused, even 2.0, because it is stored as a floating-point
// value.
int integerIn(const json& owner, const char* key, const std::string& file, const std::string& where) {
    if (!owner.contains(key) || !owner[key].is_number_integer())
        demoFixtureFault(file, where + " has no integer \"" + key + "\"");
    return owner[key];
}

// The table of UTC offsets serves as the list of known airports. An airport that passes here never
// falls back to UTC in offsetOf.
void checkAirport(const DemoFixtures& fixtures, const std::string& code, const std::string& file,
                  const std::string& where) {
    if (!fixtures.utcOffsetMinutes.count(code))
        demoFixtureFault(file, where + " names the airport \"" + code + "\", which destinations.json lacks");
}

// A text that, rendered, is a date at an airport's clock.
void checkDate(const DemoFixtures& fixtures, const json& owner, const char* key, const std::string& airport,
               const std::string& file, const std::string& where) {
    std::string text = textIn(owner, key, file, where);
    // The text is tried out on a rendering made only for this check. The fixture keeps its
    // unrendered text, to be rendered at the reference instant of each answer.
    const DemoRendering probe = DemoRendering::probe(fixtures.utcOffsetMinutes);
    try {
        text = demoRendered(json(text), probe).get<std::string>();
    } catch (const std::runtime_error& error) {
        // The error of the rendering does not say where the text stands, so it is raised again
        // with the file and the entry.
        demoFixtureFault(file, where + ": " + error.what());
    }
    // Only the form and the ranges matter here, and the instant is thrown away.
    if (!instantOf(text, offsetOf(fixtures, airport)))
        demoFixtureFault(file, where + ": \"" + key + "\" is no date \"yyyy-MM-ddTHHmmss\"");
}

void checkFlight(const DemoFixtures& fixtures, const json& flight, const std::string& file, const std::string& where) {
    textIn(flight, "FlightCode", file, where);
    const std::string origin = textIn(flight, "Origin", file, where);
    const std::string destination = textIn(flight, "Destination", file, where);
    checkAirport(fixtures, origin, file, where);
    checkAirport(fixtures, destination, file, where);
    // Departure and arrival are each checked at the clock of their own airport, the same pairing
    // that completeFlight uses.
    checkDate(fixtures, flight, "DepartureLocalDateTime", origin, file, where);
    checkDate(fixtures, flight, "ArrivalLocalDateTime", destination, file, where);
}

DemoBookingFixture loadBooking(const std::string& folder, const std::string& file, const DemoFixtures& fixtures) {
    json content = demoReadFixture(folder, file);
    DemoBookingFixture booking{file, content.value("Profile", ""), content.value("Booking", json()),
                               content.value("ScheduleChange", json())};
    if (!content.contains("Profile") || !content["Profile"].is_string())
        demoFixtureFault(file, "has no text \"Profile\" (\"\" for a booking of no profile)");
    if (!booking.booking.is_object()) demoFixtureFault(file, "has no object \"Booking\"");
    // The users have to be loaded before the bookings, or a booking with a profile would be
    // refused here.
    if (!booking.profile.empty() && std::none_of(fixtures.users.begin(), fixtures.users.end(), [&](const auto& user) {
            return sameLetters(user.userName(), booking.profile);
        }))
        demoFixtureFault(file, "names the profile \"" + booking.profile + "\", which users.json lacks");
    checkNoAppKeys(booking.booking, file);
    const json& tree = booking.booking;
    const std::string reference = textIn(tree, "Reference", file, "the booking");

    // Collects the legs of all routes, not of one: a "LegRef" must be unique in the whole booking,
    // since segments, check-ins and the schedule change name a flight by it alone.
    std::set<int> legs;
    for (const auto& route : arrayIn(tree, "RouteList", file, "the booking")) {
        const json& flights = arrayIn(route, "FlightList", file, "a route");
        // completeRoute takes the first and the last flight without a test, so an empty route must
        // not get past this point.
        if (flights.empty()) demoFixtureFault(file, "a route has no flight");
        for (std::size_t i = 0; i < flights.size(); ++i) {
            const std::string where = "flight " + flights[i].value("FlightCode", "?");
            checkFlight(fixtures, flights[i], file, where);
            if (!legs.insert(integerIn(flights[i], "LegRef", file, where)).second)
                demoFixtureFault(file, where + " repeats a \"LegRef\"");
            // The flights of a route have to connect, because completeRoute takes the origin from
            // the first and the destination from the last.
            if (i > 0 && flights[i]["Origin"] != flights[i - 1]["Destination"])
                demoFixtureFault(file, where + " does not leave from where the flight before it lands");
            if (flights[i].contains("StopOverList")) {
                const json& stops = flights[i]["StopOverList"];
                if (!stops.is_array() ||
                    !std::all_of(stops.begin(), stops.end(), [](const json& stop) { return stop.is_string(); }))
                    demoFixtureFault(file, where + " has a \"StopOverList\" that is not a list of airport codes");
            }
        }
    }
    // From "PaxRef" to "PaxType", with 0 where the type is missing. It serves to find repeated
    // travellers, to check the infants and later to check the segments.
    std::map<int, int> paxTypes;
    for (const auto& traveller : arrayIn(tree, "TravellerList", file, "the booking")) {
        const int pax = integerIn(traveller, "PaxRef", file, "a traveller");
        if (!paxTypes.emplace(pax, traveller.value("PaxType", 0)).second)
            demoFixtureFault(file, "a traveller repeats a \"PaxRef\"");
    }
    // A second pass, because an infant may stand in the list after the adult who names it, and
    // `paxTypes` has to be complete first.
    for (const auto& traveller : tree["TravellerList"]) {
        if (!traveller.contains("InfantRef") || !traveller["InfantRef"].is_string())
            demoFixtureFault(file, "a traveller has no text \"InfantRef\" (\"\" for none)");
        const std::string infant = traveller["InfantRef"];
        if (infant.empty()) continue;
        // Compared as text, the way checkin does it, so "07" does not name traveller 7.
        auto found = std::find_if(paxTypes.begin(), paxTypes.end(),
                                  [&](const auto& entry) { return std::to_string(entry.first) == infant; });
        if (found == paxTypes.end() || found->second != 3)
            demoFixtureFault(file, "the \"InfantRef\" \"" + infant + "\" names no infant (\"PaxType\" 3)");
    }
    // Collects the ticket numbers of the segments for the check of the purchases, which therefore
    // has to come after this loop. One ticket may cover several segments, so a repeated number is
    // no fault.
    std::set<std::string> tickets;
    for (const auto& slice : arrayIn(tree, "SliceList", file, "the booking"))
        for (const auto& segment : arrayIn(slice, "SegmentList", file, "a slice")) {
            if (!legs.count(integerIn(segment, "LegRef", file, "a segment")))
                demoFixtureFault(file, "a segment's \"LegRef\" names no flight of the booking");
            if (!paxTypes.count(integerIn(segment, "PaxRef", file, "a segment")))
                demoFixtureFault(file, "a segment's \"PaxRef\" names no traveller of the booking");
            tickets.insert(textIn(segment, "TicketNumber", file, "a segment"));
            // Checked in from the start: the seat goes with the sequence number.
            const json& info = segment.contains("CheckinInfo") ? segment["CheckinInfo"] : json::object();
            const bool sequence = info.is_object() && info.contains("CheckInSequenceNumber") &&
                                  info["CheckInSequenceNumber"].is_string() &&
                                  !info["CheckInSequenceNumber"].get<std::string>().empty();
            const bool seat = segment.contains("SeatNumber") && segment["SeatNumber"].is_string() &&
                              !segment["SeatNumber"].get<std::string>().empty();
            // A sequence number is what makes demoLoadTravelFixtures record a check-in, and that
            // record needs the seat. A seat without a sequence number is accepted but does not
            // count as checked in, and renderedBooking then shows no seat.
            if (sequence && !seat)
                demoFixtureFault(file, "a segment with a \"CheckInSequenceNumber\" has no \"SeatNumber\"");
        }
    for (const auto& transaction : arrayIn(tree, "NonAirTransactionList", file, "the booking"))
        for (const auto& item : arrayIn(transaction, "OrderItemList", file, "a purchase")) {
            // A line without flight information or without a ticket number fails the test as well:
            // its number reads as "", which is never in `tickets`.
            const json& information = item.value("FlightInformation", json());
            if (!information.is_object() || !tickets.count(information.value("TicketNumber", "")))
                demoFixtureFault(file, "a purchase line's \"TicketNumber\" is no segment's ticket");
        }
    if (!booking.scheduleChange.is_null()) {
        if (!booking.scheduleChange.is_object() ||
            !legs.count(integerIn(booking.scheduleChange, "LegRef", file, "the schedule change")))
            demoFixtureFault(file, "the schedule change names no flight of the booking");
        // The change has just the leg and the new times, so the airports whose clocks apply are
        // taken from the flight with that leg.
        for (const auto& route : tree["RouteList"])
            for (const auto& flight : route["FlightList"])
                if (flight["LegRef"] == booking.scheduleChange["LegRef"]) {
                    checkDate(fixtures, booking.scheduleChange, "DepartureLocalDateTime", flight["Origin"], file,
                              "the schedule change");
                    checkDate(fixtures, booking.scheduleChange, "ArrivalLocalDateTime", flight["Destination"], file,
                              "the schedule change");
                }
    }
    // Renders the whole tree once, so that a fault in a text not checked above shows at loading
    // and not in the middle of a call.
    try {
        (void)demoRendered(tree, DemoRendering::probe(fixtures.utcOffsetMinutes));
    } catch (const std::runtime_error& error) {
        demoFixtureFault(file, error.what());
    }
    return booking;
}

}  // namespace

// Bookings come first, then the timetable, whose schedule is checked against the bookings' flight
// codes, then the history. The users and the UTC offsets must already be in `fixtures`, as the
// checks look them up.
void demoLoadTravelFixtures(const std::string& folder, DemoFixtures& fixtures) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    // With an error code the iterator does not raise its own exception, and a missing or
    // unreadable folder is reported as a fixture fault like the others.
    std::error_code fault;
    for (fs::directory_iterator entry(folder + "/bookings", fault), end; !fault && entry != end; entry.increment(fault))
        if (entry->path().extension() == ".json") files.push_back(entry->path().filename().string());
    // A failed step also ends the loop, so the error has to be looked at here before the list of
    // files is taken as complete.
    if (fault) demoFixtureFault(folder + "/bookings", "cannot be read: " + fault.message());
    // The order in which a folder is read is not specified. Sorting makes the order of the
    // bookings the same on each run, and with it the one demoGenerateBookings takes as its model.
    std::sort(files.begin(), files.end());
    if (files.empty()) demoFixtureFault(folder + "/bookings", "holds no booking");
    for (const auto& name : files) {
        DemoBookingFixture booking = loadBooking(folder, "bookings/" + name, fixtures);
        // Compared without case because bookingNamed searches that way: of "ab12" and "AB12" the
        // second could never be found.
        for (const auto& other : fixtures.bookings)
            if (sameLetters(other.reference(), booking.reference()))
                demoFixtureFault(booking.file, "repeats the reference " + booking.reference() + " of " + other.file);
        // A segment with a sequence number is checked in.
        for (const auto& slice : booking.booking["SliceList"])
            for (const auto& segment : slice["SegmentList"]) {
                const json& info = segment.value("CheckinInfo", json::object());
                std::string sequence = info.is_object() ? info.value("CheckInSequenceNumber", "") : "";
                if (!sequence.empty())
                    fixtures.checkins[{booking.reference(), segment["LegRef"], segment["PaxRef"]}] = {
                        segment.value("SeatNumber", ""), sequence};
            }
        // The booking is moved away here, so the check-ins above have to be recorded before.
        fixtures.bookings.push_back(std::move(booking));
    }

    fixtures.timetable = demoReadFixture(folder, "timetable.json");
    // The schedule's codes stay clear of every one-off and booking flight, so that no day has two
    // flights of one code.
    std::set<std::string> takenCodes;
    // The one-offs get the same check as a booking's flights, and their codes are collected in the
    // same pass.
    for (const auto& flight : arrayIn(fixtures.timetable, "Flights", "timetable.json", "the timetable")) {
        checkFlight(fixtures, flight, "timetable.json", "flight " + flight.value("FlightCode", "?"));
        takenCodes.insert(flight["FlightCode"].get<std::string>());
    }
    for (const auto& booking : fixtures.bookings)
        for (const auto& route : booking.booking["RouteList"])
            for (const auto& flight : route["FlightList"]) takenCodes.insert(flight["FlightCode"].get<std::string>());
    // Needs the full set of taken codes, from both loops above.
    fixtures.schedule = DemoSchedule::read(fixtures.timetable, fixtures.utcOffsetMinutes, takenCodes);

    fixtures.history = demoReadFixture(folder, "history.json");
    // A user name that belongs to no user is accepted here; its trips are then simply not found by
    // travelHistory.
    for (const auto& entry : arrayIn(fixtures.history, "History", "history.json", "the history")) {
        textIn(entry, "UserName", "history.json", "an entry");
        for (const auto& summary : arrayIn(entry, "List", "history.json", "an entry")) {
            const std::string where = "the trip " + summary.value("Pnr", "?");
            textIn(summary, "Pnr", "history.json", where);
            textIn(summary, "FlightCode", "history.json", where);
            const std::string origin = textIn(summary, "Origin", "history.json", where);
            const std::string destination = textIn(summary, "Destination", "history.json", where);
            checkAirport(fixtures, origin, "history.json", where);
            checkAirport(fixtures, destination, "history.json", where);
            // The keys are not those of a flight, so checkFlight cannot be used, but each date is
            // again checked at the clock of its own airport.
            checkDate(fixtures, summary, "DepartureScheduledLocalDateTime", origin, "history.json", where);
            checkDate(fixtures, summary, "ArrivalScheduledLocalDateTime", destination, "history.json", where);
        }
    }
}

// Gives the user exactly `count` copies of the first booking, each with its own reference, route
// identifiers and ticket numbers. At least one booking must be loaded.
void demoGenerateBookings(DemoFixtures& fixtures, const std::string& userName, std::size_t count) {
    // The references and ticket numbers hold the count in four digits; a fifth would change their
    // length.
    if (count > 9999) throw std::invalid_argument("demoGenerateBookings: at most 9999 bookings");
    // A copy and not a reference: the loop below may clear the profile of the first booking, and
    // push_back may move the bookings in memory.
    const DemoBookingFixture model = fixtures.bookings.front();
    // The bookings the user had stay loaded and can be found by reference, but no longer appear
    // among the user's own.
    for (auto& booking : fixtures.bookings)
        if (sameLetters(booking.profile, userName)) booking.profile.clear();
    for (std::size_t i = 1; i <= count; ++i) {
        DemoBookingFixture booking = model;
        char text[32];
        std::snprintf(text, sizeof text, "WG%04zu", i);
        // Copied out of the buffer, because `renumbered` writes ticket numbers into the same
        // buffer further down.
        const std::string reference = text;
        booking.file = "(generated " + reference + ")";
        booking.profile = userName;
        json& tree = booking.booking;
        tree["Reference"] = reference;
        for (std::size_t r = 0; r < tree["RouteList"].size(); ++r)
            tree["RouteList"][r]["RouteId"] = reference + "-" + std::to_string(r + 1);
        // Each ticket of the model gets a number of its own, the same wherever it appears.
        std::map<std::string, std::string> tickets;
        // Remembers the new number of each old ticket, so that a segment and the purchase that
        // names it still agree, which loadBooking demands of a loaded booking too.
        auto renumbered = [&](const std::string& ticket) {
            auto found = tickets.find(ticket);
            if (found != tickets.end()) return found->second;
            // The number of the booking, then the count of tickets renumbered so far: the second
            // ticket of booking 3 becomes "0742900030001".
            std::snprintf(text, sizeof text, "07429%04zu%04zu", i, tickets.size());
            return tickets[ticket] = text;
        };
        for (auto& slice : tree["SliceList"])
            for (auto& segment : slice["SegmentList"]) segment["TicketNumber"] = renumbered(segment["TicketNumber"]);
        for (auto& transaction : tree["NonAirTransactionList"])
            for (auto& item : transaction["OrderItemList"])
                item["FlightInformation"]["TicketNumber"] = renumbered(item["FlightInformation"]["TicketNumber"]);
        // Runs over a copy of the map because the body adds entries to the original. Segments that
        // are checked in for the model are thus checked in for each copy, with the same seat and
        // sequence number.
        for (const auto& [key, checkin] : std::map(fixtures.checkins))
            if (std::get<0>(key) == model.reference())
                fixtures.checkins[{reference, std::get<1>(key), std::get<2>(key)}] = checkin;
        fixtures.bookings.push_back(std::move(booking));
    }
}

// The fourth value stands on the three calls that answer -100 without a log-in; their handlers
// test the user themselves. The names can mislead: "Bookings" gives the history and
// "ActiveBookings" gives one row for each flight.
const std::vector<DemoTravelEndpoint>& demoTravelEndpoints() {
    static const std::vector<DemoTravelEndpoint> endpoints = {
        {"V1/Travel/ActiveFullBookings", "POST", activeFullBookings, true},
        {"V1/Travel/Booking", "POST", bookingByReference},
        {"V1/Travel/AnonymousBooking", "GET", anonymousBooking},
        {"V1/Travel/Bookings", "GET", travelHistory, true},
        {"V1/Travel/ActiveBookings", "GET", activeBookings, true},
        {"V1/Travel/Checkin", "POST", checkin},
        {"V1/Travel/UpgradeAccept", "POST", demoUpgradeAccept},
        {"V1/Travel/UpgradeAcceptNoCharge", "POST", demoUpgradeAcceptNoCharge},
        {"V1/Travel/AcceptChangedReservation", "POST", acceptChangedReservation},
        {"V1/Travel/DelayInfoFlight", "GET", delayInfoFlight},
        {"V1/Travel/DelayInfoAirport", "GET", delayInfoAirport},
        {"V1/Travel/AvailabilityDay", "POST", demoAvailabilityDay},
        {"V1/Files/Barcode", "GET", barcode},
        {"V1/Files/Pass", "GET", pass},
    };
    return endpoints;
}

TestAnswer demoImageAnswer(const DemoFixtures& fixtures, const std::vector<std::string>& segments) {
    // The app joins the picture folder and the file name with a "/" of its
    // own, so empty segments ("destinations//OSL.jpg") are passed over.
    std::vector<std::string> parts;
    for (const auto& segment : segments)
        if (!segment.empty()) parts.push_back(segment);
    if (parts.size() == 1 && parts[0] == "banner1.png")
        return TestAnswer().withHeader("Content-Type", "image/png").withBody(demoBannerPNG());
    // Seven characters are a code of three and ".jpg". With the length fixed, the comparison from
    // position 3 covers the whole rest of the name.
    if (parts.size() == 2 && parts[0] == "destinations" && parts[1].size() == 7 &&
        parts[1].compare(3, 4, ".jpg") == 0) {
        const std::string code = parts[1].substr(0, 3);
        // An airport that is unknown, or is listed as having no picture, falls through to the 404
        // below. The code must be in the same case as in the fixtures.
        if (fixtures.utcOffsetMinutes.count(code) && !kAirportsWithoutPicture.count(code))
            return TestAnswer().withHeader("Content-Type", "image/jpeg").withBody(demoDestinationJPEG(code));
    }
    return notFound();
}

DemoBookingFixture* demoBookingNamed(DemoFixtures& fixtures, const std::string& reference) {
    return bookingNamed(fixtures, reference);
}

nlohmann::json demoRenderedBooking(const DemoBookingFixture& booking, const DemoTravelContext& context) {
    return renderedBooking(booking, context);
}

// The booking of the user whose first flight leaves soonest after the present, or null when there
// is none. Only the first flight of the first route is looked at, by its scheduled time.
const DemoBookingFixture* demoNextBooking(DemoTravelContext& context, const DemoUser& user) {
    const DemoBookingFixture* next = nullptr;
    // The latest possible instant, so that the first departure still ahead is always taken.
    Clock::time_point nextDeparture = Clock::time_point::max();
    for (const auto* booking : profileBookings(context.fixtures, user)) {
        const json tree = renderedBooking(*booking, context);
        // loadBooking accepts a booking without routes, so this has to be tested before the first
        // route is read below. A route, once there, has at least one flight.
        if (tree.value("IsTraveled", false) || tree["RouteList"].empty()) continue;
        const auto departure = departureOf(tree["RouteList"][0]["FlightList"][0], context.fixtures);
        // A departure at this very instant is no longer ahead. Of two bookings that leave at the
        // same time, the strict comparison keeps the one loaded first.
        if (departure > context.rendering.now && departure < nextDeparture) {
            next = booking;
            nextDeparture = departure;
        }
    }
    return next;
}

std::optional<std::chrono::system_clock::time_point> demoInstantOfServerText(const std::string& text,
                                                                             int utcOffsetMinutes) {
    return instantOf(text, utcOffsetMinutes);
}

// The route needs a "FlightList" with at least one flight, each with its code, airports and
// scheduled times; the other keys are filled in or worked out anew.
void demoCompleteRoute(nlohmann::json& route, const DemoFixtures& fixtures, std::chrono::system_clock::time_point now) {
    completeRoute(route, fixtures, now);
}

std::vector<nlohmann::json> demoKnownFlights(const DemoTravelContext& context) { return knownFlights(context); }

// The V1/Travel endpoints and the files behind them against the booking,
// timetable and history fixtures: the trees and their links, check-in and
// changes of flight recorded for the next refresh, flight status,
// availability, barcodes, passes and images, and generated bookings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <zlib.h>

#include <cstdlib>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "BarcodeReading.h"
#include "DemoClient.h"
#include "DemoPhotographs.h"

namespace {

using nlohmann::json;
using std::chrono::hours;

// 10:00 UTC: 11:00 in Oslo, 10:00 in London.
const auto kNow = *demoInstantNamed("2026-05-01T10:00:00Z");
// Latitude and longitude as the last two segments of the GET paths. The tests below expect -1 when
// they are left out or only one of them is there, so a new GET case needs this tail unless it is
// meant to fail.
const std::string kPosition = "59.913900/10.752200";

// Sets the backend's clock to kNow. The tests compute their expected dates from kNow, so a backend
// started without this option would give out dates that do not match them.
DemoBackend::Options fixedNow() { return {.now = kNow}; }

// ASSERT_EQ needs a function that returns void, and a failure here leaves only this helper. The
// calling test goes on and then meets the -100 of a phone that is not logged in.
void logIn(DemoDevice& device) {
    ASSERT_EQ(demoCodeOf(device.post("V1/Profile/LoginUser",
                                     {{"username", "demo@wayminder.test"}, {"password", "Fjord-Demo-42"}})),
              0);
}

// Returns the whole answer, code included, so that a test can check the refusal before login as
// well as the list after it.
json activeFullBookings(DemoDevice& device) {
    return device.post("V1/Travel/ActiveFullBookings", {{"latitude", "59.913900"}, {"longitude", "10.752200"}});
}

// The profile's bookings by reference.
std::map<std::string, json> profileBookings(DemoDevice& device) {
    // Kept non-const on purpose: operator[] on a non-const json adds a missing key as null, and a
    // loop over null runs zero times. A refused answer therefore gives a failed expectation and an
    // empty map, not an exception.
    json answer = activeFullBookings(device);
    EXPECT_EQ(demoCodeOf(answer), 0) << answer.dump();
    std::map<std::string, json> bookings;
    // A reference that came twice would overwrite its first entry, so a repeated booking shows up
    // as a map smaller than a test expects.
    for (const auto& booking : answer["booking"]) bookings[booking["Reference"]] = booking;
    return bookings;
}

// Finds the segment of one traveller on one flight, by the flight's LegRef and the traveller's
// PaxRef. The result is a reference into `booking`: with a temporary booking it may be used only
// within the same statement, as in the one-line expectations below, or be copied.
const json& segmentOf(const json& booking, int leg, int pax) {
    for (const auto& slice : booking["SliceList"])
        for (const auto& segment : slice["SegmentList"])
            if (segment["LegRef"] == leg && segment["PaxRef"] == pax) return segment;
    // A reference needs an object that outlives the call, hence the static null. A caller that
    // goes on to look up a key in this const null gets an exception from nlohmann, which ends its
    // test right after the failure recorded here.
    static const json none;
    ADD_FAILURE() << "no segment " << leg << "/" << pax;
    return none;
}

// Names the flight by the code, departure and origin exactly as the booking tree gave them.
// `travellers` has to be an array: two objects in braces become one, but a single object in braces
// may be taken as the object itself, so callers with one traveller write json::array({ada}).
json checkinBody(const std::string& reference, const json& flight, const json& travellers) {
    return {{"pnr", reference},
            {"flightcode", flight["FlightCode"]},
            {"departuredate", flight["DepartureLocalDateTime"]},
            {"origin", flight["Origin"]},
            {"paxlist", travellers},
            {"latitude", "59.913900"},
            {"longitude", "10.752200"}};
}

TEST(DemoBackendTravel, ActiveFullBookingsAnswersTheTreesOfTheProfile) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    // -100 is the answer to a phone without a login. This must come before logIn, which changes
    // what the same call answers.
    EXPECT_EQ(demoCodeOf(activeFullBookings(phone)), -100);
    logIn(phone);
    auto bookings = profileBookings(phone);
    // The size and the eight references below work together: eight entries, with these eight among
    // them, leave no room for another booking.
    EXPECT_THAT(bookings, testing::SizeIs(8));
    for (const char* reference : {"WMRT01", "WMTR02", "WMCI03", "WMCX04", "WMFX05", "WMTV06", "WMOJ08", "WMDL09"})
        EXPECT_EQ(bookings.count(reference), 1u) << reference;
    EXPECT_EQ(bookings.count("WMAN07"), 0u);  // in no profile

    // `booking` is const in this loop, and operator[] on a const json has no defined result for a
    // missing key. The contains() checks therefore come first and name the key that is absent.
    for (const auto& [reference, booking] : bookings) {
        SCOPED_TRACE(reference);
        for (const char* key :
             {"Reference", "ZephyrpointsProfileBalance", "ChangeFlightEnabled", "HasCancelledFlights", "IsActive",
              "IsBookingStatusOk", "IsCharged", "IsCharterReservation", "IsGroupReservation", "IsTraveled",
              "ResFareCharged", "SoldInCurrency", "SoldInLanguage", "TripType", "RouteList", "SliceList",
              "TravellerList", "NonAirTransactionList"})
            EXPECT_TRUE(booking.contains(key)) << key;
        // These belong to the app's own bookkeeping and must not come from the server. A fixture
        // that holds AddedAnonymously is refused at the start, see
        // AFixtureThatBreaksALinkStopsTheStart.
        for (const char* key : {"AddedAnonymously", "LastNameLocallyStored", "FirstDepartureLocalDateTime",
                                "HandledCancelation", "Order", "SynchronizedCoreData"})
            EXPECT_FALSE(booking.contains(key)) << key;
        EXPECT_TRUE(booking["ZephyrpointsProfileBalance"].is_number_integer());
        EXPECT_TRUE(booking["IsActive"].is_boolean());
        // Compares two booleans, so it asks for true in WMCX04 and for false in the other seven.
        EXPECT_EQ(booking["HasCancelledFlights"], reference == "WMCX04");
        // A route repeats facts of its flights. These checks keep the copies in step: departure
        // and origin are those of the first flight, the airport objects carry the same codes, and
        // a route is a transit exactly when it has more than one flight.
        for (const auto& route : booking["RouteList"]) {
            const json& first = route["FlightList"].front();
            EXPECT_EQ(route["DepartureLocalDateTime"], first["DepartureLocalDateTime"]);
            EXPECT_EQ(route["Origin"], first["Origin"]);
            EXPECT_EQ(route["OriginData"]["IataAirportCode"], route["Origin"]);
            EXPECT_EQ(route["DestinationData"]["IataAirportCode"], route["Destination"]);
            EXPECT_EQ(route["IsTransit"], route["FlightList"].size() > 1);
            for (const auto& flight : route["FlightList"]) {
                EXPECT_TRUE(flight["EstimatedDepartureDelay"].is_number_integer());
                EXPECT_TRUE(flight["StopOverList"].is_array());
                EXPECT_TRUE(flight["HasDeparted"].is_boolean());
            }
        }
        for (const auto& slice : booking["SliceList"])
            for (const auto& segment : slice["SegmentList"]) {
                // rfind with position 0 looks for the text at the very start only and gives 0 or
                // npos, so this is a "starts with" test. The URLs are relative and carry the
                // booking's reference.
                EXPECT_EQ(segment["BarcodeUrl"].get<std::string>().rfind("V1/Files/Barcode/" + reference + "/", 0), 0u);
                EXPECT_EQ(segment["PassbookUrl"].get<std::string>().rfind("V1/Files/Pass/" + reference + "/", 0), 0u);
            }
    }

    // Dates at each airport's clock, the reference instant as the local time now.
    const json& outbound = bookings["WMRT01"]["RouteList"][0]["FlightList"][0];
    // The second argument is the airport's offset from UTC in minutes. 20 hours after 10:00 UTC is
    // 06:00 UTC on 2 May, which is 07:00 with Oslo's 60. The offsets leave out summer time
    // although the date is in May: Oslo has 60 and London 0.
    EXPECT_EQ(outbound["DepartureLocalDateTime"], demoServerDateText(kNow + hours(20), 60));
    EXPECT_EQ(outbound["CurrentLocalTimeAtOrigin"], demoServerDateText(kNow, 60));
    EXPECT_EQ(outbound["CurrentLocalTimeAtDestination"], demoServerDateText(kNow, 0));
    // The second flight of the transit. Its arrival is 3 days, 11 hours and 15 minutes after 1 May
    // 10:00 UTC, so 4 May 21:15 UTC, written as 16:15 with the offset of -300 at the destination.
    const json& transit = bookings["WMTR02"]["RouteList"][0]["FlightList"][1];
    EXPECT_EQ(transit["ArrivalLocalDateTime"],
              demoServerDateText(kNow + hours(3 * 24 + 11) + std::chrono::minutes(15), -300));
    EXPECT_EQ(transit["IsInternational"], true);

    // Check-in: open for the outbound slice in 20 h, not yet for the way home
    // nor for the transit in 3 days; checked in for the flight in 3 h. A
    // traveller not yet checked in has status 2 whether check-in is open or
    // not (any other status reads as checked in); "CheckinAllowed" tells
    // whether it is open.
    const json& roundTrip = bookings["WMRT01"];
    // Whether check-in is open is told for a slice, while the status is told for a traveller on a
    // flight, so the two are read from different levels of the tree.
    EXPECT_EQ(roundTrip["SliceList"][0]["CheckinAllowed"], true);
    EXPECT_EQ(roundTrip["SliceList"][1]["CheckinAllowed"], false);
    EXPECT_EQ(segmentOf(roundTrip, 1, 2)["CheckinInfo"]["CheckinStatus"], 2);
    EXPECT_EQ(segmentOf(roundTrip, 2, 2)["CheckinInfo"]["CheckinStatus"], 2);
    EXPECT_EQ(bookings["WMTR02"]["SliceList"][0]["CheckinAllowed"], false);
    for (const auto& slice : bookings["WMTR02"]["SliceList"])
        for (const auto& segment : slice["SegmentList"]) EXPECT_EQ(segment["CheckinInfo"]["CheckinStatus"], 2);
    EXPECT_EQ(bookings["WMTR02"]["RouteList"][0]["IsTransit"], true);
    const json& checkedIn = segmentOf(bookings["WMCI03"], 1, 1);
    EXPECT_EQ(checkedIn["CheckinInfo"]["CheckinStatus"], 1);
    EXPECT_EQ(checkedIn["CheckinInfo"]["CheckInSequenceNumber"], "AB-012");
    EXPECT_EQ(checkedIn["SeatNumber"], "12A");
    EXPECT_EQ(bookings["WMCX04"]["RouteList"][0]["IsCancelled"], true);
    EXPECT_EQ(bookings["WMCX04"]["SliceList"][0]["CheckinAllowed"], false);  // a cancelled flight has no check-in
    EXPECT_EQ(bookings["WMTV06"]["IsTraveled"], true);

    // Offers: two slices with a button title in common, a route offer for 24 h and 2 h.
    EXPECT_EQ(roundTrip["SliceList"][0]["ButtonList"][0]["Text"], roundTrip["SliceList"][1]["ButtonList"][0]["Text"]);
    const json& offer = roundTrip["RouteList"][0]["NotificationList"][0];
    EXPECT_EQ(offer["NotifyHoursBeforeDeparture"], 24);
    EXPECT_EQ(offer["RemoveHoursBeforeDeparture"], 2);
    // The address of the portal is asked of the running backend and not written out here; only the
    // beginning is compared, as the rest is the offer's own path.
    EXPECT_EQ(offer["StartUrl"].get<std::string>().rfind(backend.portalURL(), 0), 0u);
}

// The ticket profile's bookings show the looks of a ticket that the demo
// profile's lack; the screens' tests rely on each of them.
TEST(DemoBackendTravel, TheTicketProfileHoldsTheTicketLooks) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    // Written out and not through logIn, which has the demo profile's name and password built in.
    // The ASSERT stands in the test itself, so a failed login stops it here.
    ASSERT_EQ(demoCodeOf(phone.post("V1/Profile/LoginUser",
                                    {{"username", "tickets@wayminder.test"}, {"password", "Fjord-Tickets-7"}})),
              0);
    auto bookings = profileBookings(phone);
    ASSERT_THAT(bookings, testing::SizeIs(3));
    // Unlike segmentOf this returns a copy, since the lambda's return type is deduced as json. The
    // result may therefore be kept after the booking is gone. A missing leg records a failure and
    // gives null.
    auto flightOf = [](const json& booking, int leg) {
        for (const auto& route : booking["RouteList"])
            for (const auto& flight : route["FlightList"])
                if (flight["LegRef"] == leg) return flight;
        ADD_FAILURE() << "no leg " << leg;
        return json();
    };
    // 1 is checked in and 2 not yet. get<int>() throws when the status is missing or no number, so
    // a hole in the tree cannot pass as a status.
    auto status = [](const json& segment) { return segment["CheckinInfo"]["CheckinStatus"].get<int>(); };

    // WMDY17: delayed both ways in 6 h, Ada checked in, her companion not; home with two stops, no wifi.
    const json& delayed = bookings["WMDY17"];
    const json out = flightOf(delayed, 1), home = flightOf(delayed, 2);
    // Six hours after now is 16:00 UTC, 17:00 in Oslo. A delay leaves this planned time as it is;
    // the expected time below is the planned one plus the 35 minutes, 17:35.
    EXPECT_EQ(out["DepartureLocalDateTime"], demoServerDateText(kNow + hours(6), 60));
    EXPECT_EQ(out["EstimatedDepartureDelay"], 35);
    EXPECT_EQ(out["EstimatedArrivalDelay"], 35);
    EXPECT_EQ(out["EstimatedDepartureLocalDateTime"],
              demoServerDateText(kNow + hours(6) + std::chrono::minutes(35), 60));
    EXPECT_EQ(delayed["SliceList"][0]["CheckinAllowed"], true);
    EXPECT_EQ(status(segmentOf(delayed, 1, 1)), 1);
    EXPECT_EQ(segmentOf(delayed, 1, 1)["SeatNumber"], "3C");
    EXPECT_EQ(segmentOf(delayed, 1, 1)["CheckinInfo"]["CheckInSequenceNumber"], "AB-044");
    EXPECT_EQ(status(segmentOf(delayed, 1, 2)), 2);
    // The delays of departure and arrival are separate values: this flight leaves on time and
    // still arrives late.
    EXPECT_EQ(home["EstimatedDepartureDelay"], 0);
    EXPECT_GT(home["EstimatedArrivalDelay"].get<int>(), 0);
    // The list begins with the airport of departure, so the number of stops is one less than its
    // length: three codes for two stops.
    EXPECT_EQ(home["StopOverList"], json::array({"LHR", "ABZ", "BGO"}));
    EXPECT_EQ(home["IsWifiAvailable"], false);
    EXPECT_EQ(status(segmentOf(delayed, 2, 1)), 2);

    // WMCP18: arrived yesterday, both checked in, Jonas a no-show; a count of -1 and two extras.
    const json& arrived = bookings["WMCP18"];
    EXPECT_EQ(flightOf(arrived, 1)["HasArrived"], true);
    // The server's dates begin with the year, then month and day, so comparing them as text puts
    // them in order of time.
    EXPECT_LT(flightOf(arrived, 1)["ArrivalLocalDateTime"].get<std::string>(), demoServerDateText(kNow, 60));
    EXPECT_EQ(status(segmentOf(arrived, 1, 1)), 1);
    EXPECT_EQ(status(segmentOf(arrived, 1, 2)), 1);
    // A no-show keeps the status of a checked-in traveller; the two facts are stored apart and the
    // screens have to read both.
    EXPECT_EQ(segmentOf(arrived, 1, 2)["IsNoShow"], true);
    // The count reaches the client as it stands in the fixture, below zero too, so code that reads
    // it has to cope with a negative number.
    EXPECT_EQ(segmentOf(arrived, 2, 1)["LuggageCount"], -1);
    EXPECT_EQ(arrived["NonAirTransactionList"][0]["OrderItemList"].size(), 2u);

    // WMCX19: cancelled after a delay of 20 min; Sindre has no segment on the way home.
    const json& cancelled = bookings["WMCX19"];
    EXPECT_EQ(cancelled["HasCancelledFlights"], true);
    EXPECT_EQ(flightOf(cancelled, 1)["IsCancelled"], true);
    // The cancellation does not clear the delay, so both are set on the same flight.
    EXPECT_EQ(flightOf(cancelled, 1)["EstimatedDepartureDelay"], 20);
    // A slice need not hold a segment for every traveller of the booking. Asking segmentOf for
    // traveller 2 on this leg would record a failure.
    EXPECT_EQ(cancelled["SliceList"][1]["SegmentList"].size(), 1u);
    EXPECT_EQ(cancelled["SliceList"][1]["SegmentList"][0]["PaxRef"], 1);

    // Their flights reach the flight-status calls.
    json flight = phone.get("V1/Travel/DelayInfoFlight/WM171/2026-05-01/" + kPosition);
    ASSERT_EQ(demoCodeOf(flight), 0);
    EXPECT_EQ(flight["FlightData"]["EstimatedDepartureDelay"], 35);
}

// The links the app relies on hold in every booking the server gives out.
TEST(DemoBackendTravel, TheFixturesAreLinked) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    logIn(phone);
    auto bookings = profileBookings(phone);
    // No profile holds WMAN07, so it is fetched by its reference and put among the others to go
    // through the same checks. "booking" is a list here too, with one element.
    json anonymous = phone.post("V1/Travel/Booking", {{"pnr", "WMAN07"}});
    ASSERT_EQ(demoCodeOf(anonymous), 0);
    bookings["WMAN07"] = anonymous["booking"][0];

    // Collects the ticket numbers over the whole loop, to find a number that two bookings share.
    std::set<std::string> ticketsOfAllBookings;
    // The checks on infants and extras sit inside loops and conditions that might never be
    // entered. These flags prove at the end that at least one of each was really checked.
    bool sawInfant = false, sawExtras = false;
    for (const auto& [reference, booking] : bookings) {
        SCOPED_TRACE(reference);
        std::set<int> legs, paxes;
        // PaxRef to PaxType. It has to be complete before the infants are looked up, because an
        // adult may point to a traveller further down the list; that is why TravellerList is
        // walked twice.
        std::map<int, int> paxTypes;
        for (const auto& route : booking["RouteList"])
            for (const auto& flight : route["FlightList"]) legs.insert(flight["LegRef"].get<int>());
        for (const auto& traveller : booking["TravellerList"]) {
            paxes.insert(traveller["PaxRef"].get<int>());
            paxTypes[traveller["PaxRef"]] = traveller["PaxType"];
        }
        // Within one booking a ticket number may stand on several segments. The set folds those
        // repeats first, so that the check against all bookings fails only for a number that an
        // earlier booking holds: insert() then gives false in `second`.
        std::set<std::string> tickets;
        for (const auto& slice : booking["SliceList"])
            for (const auto& segment : slice["SegmentList"]) {
                // LegRef and PaxRef have meaning only within their own booking, so the sets they
                // are looked up in are made anew for each one.
                EXPECT_EQ(legs.count(segment["LegRef"].get<int>()), 1u) << segment.dump();
                EXPECT_EQ(paxes.count(segment["PaxRef"].get<int>()), 1u) << segment.dump();
                tickets.insert(segment["TicketNumber"].get<std::string>());
            }
        for (const auto& ticket : tickets) EXPECT_TRUE(ticketsOfAllBookings.insert(ticket).second) << ticket;
        for (const auto& transaction : booking["NonAirTransactionList"])
            for (const auto& item : transaction["OrderItemList"]) {
                // An extra is tied to a traveller's journey by the ticket number alone, so a
                // number without a segment in the same booking would leave the purchase hanging.
                EXPECT_EQ(tickets.count(item["FlightInformation"]["TicketNumber"].get<std::string>()), 1u);
                sawExtras = true;
            }
        for (const auto& traveller : booking["TravellerList"]) {
            // InfantRef is text although PaxRef is a number, and an empty text means no infant.
            // The type is asserted because the conversion to std::string on the next line throws
            // for anything else.
            ASSERT_TRUE(traveller["InfantRef"].is_string());
            std::string infant = traveller["InfantRef"];
            if (infant.empty()) continue;
            // Type 3 is an infant. A reference to a traveller who does not exist fails too, since
            // operator[] of the map then gives 0.
            EXPECT_EQ(paxTypes[std::stoi(infant)], 3);
            sawInfant = true;
        }
    }
    EXPECT_TRUE(sawInfant);
    EXPECT_TRUE(sawExtras);
}

TEST(DemoBackendTravel, AFixtureThatBreaksALinkStopsTheStart) {
    // A small booking file with a mark such as %LEG% at each place a case may change. The marks
    // that add keys stand right after a value, so their replacements begin with a comma. The
    // ${local:...} dates are relative to the backend's clock and each names the airport whose
    // local time is meant.
    const std::string booking = R"({"Profile": "demo@wayminder.test", "Booking": {"Reference": "WMXX99",
        "RouteList": [{"FlightList": [{"FlightCode": "WM1", "LegRef": 1, "Origin": "OSL", "Destination": "BGO",
            "DepartureLocalDateTime": "${local:OSL:+1d}", "ArrivalLocalDateTime": "${local:BGO:+1d1h}"%FLIGHT%}]}],
        "TravellerList": [{"PaxRef": 1, "PaxType": 1, "InfantRef": "%INFANT%"}],
        "SliceList": [{"SegmentList": [{"LegRef": %LEG%, "PaxRef": %PAX%, "TicketNumber": "1"%SEGMENT%}]}],
        "NonAirTransactionList": [{"OrderItemList": [{"FlightInformation": {"TicketNumber": "%TICKET%"}}]}]%EXTRA%}})";
    // Fills the marks with values that make a valid file, except for those the case changes.
    // {{"%LEG%", "2"}}, for example, gives a segment on leg 2 in a booking whose only flight is
    // leg 1.
    auto variant = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> values = {{"%INFANT%", ""},  {"%LEG%", "1"},  {"%PAX%", "1"},
                                                     {"%TICKET%", "1"}, {"%EXTRA%", ""}, {"%FLIGHT%", ""},
                                                     {"%SEGMENT%", ""}};
        for (auto& [key, value] : changes) values[key] = value;
        std::string text = booking;
        // Replaces one occurrence of each mark, so a mark may stand only once in the text. If one
        // were missing, find() would give npos and replace() would throw std::out_of_range.
        for (const auto& [key, value] : values) text.replace(text.find(key), key.size(), value);
        return text;
    };
    // `fault` is a piece of the message the start must fail with, mostly the key that is wrong.
    // The last case takes a valid file and swaps its reference, six characters for six, for
    // WMRT01, which the fixtures hold already.
    struct Case {
        const char* name;
        std::string text;
        const char* fault;
    } cases[] = {
        {"segment of no flight", variant({{"%LEG%", "2"}}), "LegRef"},
        {"segment of no traveller", variant({{"%PAX%", "5"}}), "PaxRef"},
        {"purchase of no ticket", variant({{"%TICKET%", "2"}}), "TicketNumber"},
        {"infant that is an adult", variant({{"%INFANT%", "1"}}), "InfantRef"},
        {"a key the app keeps", variant({{"%EXTRA%", R"(, "AddedAnonymously": false)"}}), "AddedAnonymously"},
        {"stop-overs that are not codes", variant({{"%FLIGHT%", R"(, "StopOverList": ["OSL", 7])"}}), "StopOverList"},
        {"checked in without a seat", variant({{"%SEGMENT%", R"(, "CheckinInfo": {"CheckInSequenceNumber": "AB-1"})"}}),
         "SeatNumber"},
        {"a reference of another file", std::string(variant({})).replace(variant({}).find("WMXX99"), 6, "WMRT01"),
         "repeats the reference"},
    };
    // The template has to start a backend when nothing is broken; without this the failures
    // further down could come from the template and not from the one change. The second text has
    // the valid forms of two faulty cases: a seat beside the sequence number, and a list of
    // airport codes.
    for (const auto& valid :
         {variant({}),
          variant({{"%FLIGHT%", R"(, "StopOverList": ["OSL", "SVG"], "NumberOfStops": 1)"},
                   {"%SEGMENT%", R"(, "SeatNumber": "3A", "CheckinInfo": {"CheckInSequenceNumber": "AB-1"})"}})}) {
        // A copy of its own in each round, so the file written for one text does not lie beside
        // the next.
        FixtureCopy fixtures;
        fixtures.write("bookings/99-valid.json", valid);
        EXPECT_NO_THROW(DemoBackend({.fixturesFolder = fixtures.path()}));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureCopy fixtures;
        fixtures.write("bookings/99-faulty.json", c.text);
        // EXPECT_THROW would check only the type. The message matters here, as it has to lead
        // whoever edits the fixtures to the file and the key. An exception of another type is not
        // caught and fails the test.
        try {
            DemoBackend backend({.fixturesFolder = fixtures.path()});
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr("bookings/99-faulty.json"));
            EXPECT_THAT(error.what(), testing::HasSubstr(c.fault));
        }
    }
}

// A backend starts from what the files hold now, also when an earlier backend of the process read the
// same folder: a password changed in place (same length, so the file keeps its size), then a file made
// faulty, are both seen at the next start and at a reset.
TEST(DemoBackendTravel, EachStartReadsTheFilesAsTheyAreNow) {
    FixtureCopy fixtures;
    std::stringstream text;
    // Read in binary, so the text written back further down has the same bytes as the file had.
    text << std::ifstream(fixtures.path() + "/users.json", std::ios::binary).rdbuf();
    const std::string users = text.str();
    // The replace() below needs the password to be there: with npos as its position it would throw
    // and not tell why.
    ASSERT_NE(users.find("Fjord-Demo-42"), std::string::npos);
    DemoBackend first({.fixturesFolder = fixtures.path()});
    EXPECT_EQ(demoCodeOf(DemoDevice(first, "phone-1").logIn("demo@wayminder.test", "Fjord-Demo-42")), 0);

    std::string changed = users;
    changed.replace(changed.find("Fjord-Demo-42"), 13, "Fjord-Demo-43");
    fixtures.write("users.json", changed);
    DemoBackend second({.fixturesFolder = fixtures.path()});
    // Both halves are needed: the old password refused and the new one accepted. The logins come
    // from different phones, so the second cannot rest on the first.
    EXPECT_NE(demoCodeOf(DemoDevice(second, "phone-2").logIn("demo@wayminder.test", "Fjord-Demo-42")), 0);
    EXPECT_EQ(demoCodeOf(DemoDevice(second, "phone-3").logIn("demo@wayminder.test", "Fjord-Demo-43")), 0);
    fixtures.write("users.json", users);
    // Between this backend's start and its reset another backend read the changed file. If
    // readings were kept for the whole process, the reset would now bring "Fjord-Demo-43" and the
    // login below would fail.
    first.reset();
    EXPECT_EQ(demoCodeOf(DemoDevice(first, "phone-4").logIn("demo@wayminder.test", "Fjord-Demo-42")), 0);

    fixtures.write("users.json", "{");
    // The exception must be a std::runtime_error. A bare parse_error of nlohmann is not one, since
    // it derives from std::exception only, and would fail this line.
    EXPECT_THROW(DemoBackend({.fixturesFolder = fixtures.path()}), std::runtime_error);
    EXPECT_THROW(first.reset(), std::runtime_error);
}

TEST(DemoBackendTravel, BookingsByReferenceAndLastName) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");  // not logged in: neither call needs a profile
    // `reference` is null where no booking is expected. -21 stands for a booking that is not found
    // and -1 for a request that lacks a part. A wrong last name gets the same -21 as an unknown
    // reference. The folding turns "Ø" into OE and "å" into AA, so "Ødegård" matches OEDEGAARD but
    // neither OEDEGARD nor Odegard.
    struct Case {
        const char* name;
        std::string path;  // GET when it has no body
        json body;
        int code;
        const char* reference;
    } cases[] = {
        {"by reference", "V1/Travel/Booking", {{"pnr", "WMAN07"}}, 0, "WMAN07"},
        {"by reference of the profile", "V1/Travel/Booking", {{"pnr", "wmrt01"}}, 0, "WMRT01"},
        {"unknown reference", "V1/Travel/Booking", {{"pnr", "WMZZ00"}}, -21, nullptr},
        {"no reference", "V1/Travel/Booking", {{"latitude", "1.0"}}, -1, nullptr},
        // "Ødegård", escaped as the app escapes path segments.
        {"last name with a letter beyond ASCII", "V1/Travel/AnonymousBooking/WMAN07/%C3%98deg%C3%A5rd/" + kPosition,
         nullptr, 0, "WMAN07"},
        {"a booking also in the profile", "V1/Travel/AnonymousBooking/WMRT01/nordvik/" + kPosition, nullptr, 0,
         "WMRT01"},
        // As the app folds it: upper case, "Ø" and "å" spelled out; the case of the reference and name free.
        {"last name folded by the app", "V1/Travel/AnonymousBooking/wman07/OEDEGAARD/" + kPosition, nullptr, 0,
         "WMAN07"},
        {"folded last name in lower case", "V1/Travel/AnonymousBooking/WMAN07/oedegaard/" + kPosition, nullptr, 0,
         "WMAN07"},
        {"a name beyond the Nordic letters, folded", "V1/Travel/AnonymousBooking/WMMU16/M%C3%9CLLER/" + kPosition,
         nullptr, 0, "WMMU16"},
        {"the second traveller, an inner space", "V1/Travel/AnonymousBooking/WMMU16/OESTBY%20DAHL/" + kPosition,
         nullptr, 0, "WMMU16"},
        {"the raw form of that name", "V1/Travel/AnonymousBooking/WMMU16/%C3%98stby%20Dahl/" + kPosition, nullptr, 0,
         "WMMU16"},
        {"the name without its space", "V1/Travel/AnonymousBooking/WMMU16/OESTBYDAHL/" + kPosition, nullptr, -21,
         nullptr},
        {"folded, one letter off", "V1/Travel/AnonymousBooking/WMAN07/OEDEGARD/" + kPosition, nullptr, -21, nullptr},
        {"wrong last name", "V1/Travel/AnonymousBooking/WMAN07/Odegard/" + kPosition, nullptr, -21, nullptr},
        {"unknown reference and a name", "V1/Travel/AnonymousBooking/WMZZ00/Nordvik/" + kPosition, nullptr, -21,
         nullptr},
        {"no position", "V1/Travel/AnonymousBooking/WMAN07/Nordvik", nullptr, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A json made from nullptr is null, which is how a case asks for a GET.
        json answer = c.body.is_null() ? phone.get(c.path) : phone.post(c.path, c.body);
        EXPECT_EQ(demoCodeOf(answer), c.code) << answer.dump();
        if (c.reference) {
            // Asserted and not only expected, since the next line reads the first element.
            ASSERT_EQ(answer["booking"].size(), 1u);
            EXPECT_EQ(answer["booking"][0]["Reference"], c.reference);
        } else {
            // A refusal leaves the key out altogether; an empty list would not do.
            EXPECT_FALSE(answer.contains("booking"));
        }
    }
}

TEST(DemoBackendTravel, HistoryAndSummariesOfTheProfile) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    EXPECT_EQ(demoCodeOf(phone.get("V1/Travel/Bookings/" + kPosition)), -100);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Travel/ActiveBookings/" + kPosition)), -100);
    logIn(phone);
    // Asked after the login, so that -1 is the answer to the missing longitude and not hidden by
    // the -100 for a phone without a profile.
    EXPECT_EQ(demoCodeOf(phone.get("V1/Travel/Bookings/1.0")), -1);

    json history = phone.get("V1/Travel/Bookings/" + kPosition);
    ASSERT_EQ(demoCodeOf(history), 0);
    // The list has an entry for each flight and not for each reservation: five entries that share
    // three values of "Pnr", as the set shows below.
    ASSERT_EQ(history["list"].size(), 5u);
    std::set<std::string> reservations;
    for (const auto& summary : history["list"]) {
        reservations.insert(summary["Pnr"].get<std::string>());
        EXPECT_EQ(summary["OriginData"]["IataAirportCode"], summary["Origin"]);
        EXPECT_EQ(summary["DepartureScheduledLocalDateTime"].get<std::string>().size(), 17u);  // server form
    }
    EXPECT_EQ(reservations.size(), 3u);
    // The app numbers the trips by reservation in the order of the latest
    // departures; these departures make the numbers skip one.
    std::vector<json> sorted(history["list"].begin(), history["list"].end());
    // Latest departure first. The dates are text in year-month-day order, so the greater text is
    // the later time.
    std::sort(sorted.begin(), sorted.end(), [](const json& a, const json& b) {
        return a["DepartureScheduledLocalDateTime"] > b["DepartureScheduledLocalDateTime"];
    });
    std::map<std::string, int> numbers;
    // emplace leaves an existing key alone, so a reservation keeps the index of its latest flight.
    // The expected 0, 1 and 3 mean that index 2, like index 4, is another flight of a reservation
    // seen before, and so the number 2 is skipped.
    for (std::size_t i = 0; i < sorted.size(); ++i) numbers.emplace(sorted[i]["Pnr"], static_cast<int>(i));
    std::set<int> used;
    for (const auto& [pnr, number] : numbers) used.insert(number);
    EXPECT_THAT(used, testing::ElementsAre(0, 1, 3));

    json summaries = phone.get("V1/Travel/ActiveBookings/" + kPosition);
    ASSERT_EQ(demoCodeOf(summaries), 0);
    std::map<std::string, json> byFlight;
    // Keyed by the flight code, so two active summaries of the same code would show as one here.
    for (const auto& summary : summaries["list"]) byFlight[summary["FlightCode"]] = summary;
    EXPECT_EQ(byFlight.count("WM881"), 0u);  // the trip that is over
    ASSERT_EQ(byFlight.count("WM101"), 1u);
    EXPECT_EQ(byFlight["WM101"]["Pnr"], "WMRT01");
    EXPECT_EQ(byFlight["WM101"]["DepartureScheduledLocalDateTime"], "2 May 2026 07:00");  // free text, Oslo's clock
    EXPECT_EQ(byFlight["WM101"]["DepartureNewScheduledLocalDataTime"], "");
    // The new time stands beside the old one until the change is accepted. It is 5 days and 90
    // minutes after now, 11:30 UTC and 12:30 in Oslo, the same departure that
    // AcceptChangedReservation puts into the booking in a later test.
    EXPECT_EQ(byFlight["WM105"]["DepartureNewScheduledLocalDataTime"], "6 May 2026 12:30");  // the schedule change
    EXPECT_EQ(byFlight["WM711"]["DestinationData"]["IataAirportCode"], "JFK");
}

TEST(DemoBackendTravel, ACheckinShowsInTheNextRefreshAndOpensTheFiles) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    logIn(phone);
    // A copy, since the map is a temporary. It keeps the state before check-in, while later states
    // are fetched anew.
    json roundTrip = profileBookings(phone)["WMRT01"];
    const json outbound = roundTrip["RouteList"][0]["FlightList"][0];
    const json homeward = roundTrip["RouteList"][1]["FlightList"][0];
    // The two addresses are taken before check-in and used again after it: the address stays the
    // same and what it answers changes with the state of the booking.
    const std::string barcode = segmentOf(roundTrip, 1, 1)["BarcodeUrl"],
                      pass = segmentOf(roundTrip, 1, 1)["PassbookUrl"];
    // Before check-in a mobile ticket shows its barcode already (status "0",
    // no seat); the wallet is offered only after check-in, so the pass is not
    // there yet.
    auto barcodeBefore = phone.getRaw(barcode);
    ASSERT_TRUE(barcodeBefore);
    EXPECT_EQ(barcodeBefore->status, 200);
    // 60 characters in fixed columns: the name padded to 20, the reference to 7. 122 is the day of
    // the year, 31 + 28 + 31 + 30 + 2 for 2 May. The nine spaces after "Y" are the places of the
    // seat (4) and the sequence number (5), still empty before check-in.
    EXPECT_EQ(barcode_reading::pdf417TextOfPNG(barcodeBefore->body),
              "M1NORDVIK/ADA         EWMRT01 OSLLHRWM 0101 122Y         000");
    auto passBefore = phone.getRaw(pass);
    ASSERT_TRUE(passBefore);
    EXPECT_EQ(passBefore->status, 404);

    const json ada = {{"firstname", "Ada"}, {"lastname", "Nordvik"}, {"ticketnumber", "0742100000011"}};
    const json brede = {{"firstname", "BREDE"}, {"lastname", "nordvik"}, {"ticketnumber", "0742100000012"}};
    // Has Brede's ticket number and last name but another first name, so the ticket number alone
    // must not be enough to check in. Brede himself is sent with his names in other cases, which
    // must match.
    const json stranger = {{"firstname", "Eve"}, {"lastname", "Nordvik"}, {"ticketnumber", "0742100000012"}};
    // The bodies differ from the successful one further down in one respect each, so a code can be
    // traced to its reason: -61 for the traveller, -60 for the time, -40 for the flight, -21 for
    // the reference and -1 for the empty list.
    struct Case {
        const char* name;
        json body;
        int code;
    } failures[] = {
        {"a traveller who is not on the flight", checkinBody("WMRT01", outbound, {ada, stranger}), -61},
        {"a flight not open yet", checkinBody("WMRT01", homeward, json::array({ada})), -60},
        {"a flight of another booking", checkinBody("WMTR02", outbound, json::array({ada})), -40},
        {"an unknown booking", checkinBody("WMZZ00", outbound, json::array({ada})), -21},
        {"no travellers", checkinBody("WMRT01", outbound, json::array()), -1},
    };
    // Ada is valid and stands before the stranger in the first body. A server that recorded the
    // travellers one by one until it met the fault would leave her checked in, which the check
    // after the loop would show.
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(demoCodeOf(phone.post("V1/Travel/Checkin", c.body)), c.code);
    }
    // A refused list records nobody.
    EXPECT_EQ(segmentOf(profileBookings(phone)["WMRT01"], 1, 1)["CheckinInfo"]["CheckinStatus"], 2);

    ASSERT_EQ(demoCodeOf(phone.post("V1/Travel/Checkin", checkinBody("WMRT01", outbound, {ada, brede}))), 0);
    json refreshed = profileBookings(phone)["WMRT01"];
    // Sets, so that their size after the loop tells whether the two travellers got different seats
    // and different sequence numbers.
    std::set<std::string> seats, sequences;
    for (int pax : {1, 2}) {
        const json& segment = segmentOf(refreshed, 1, pax);
        EXPECT_EQ(segment["CheckinInfo"]["CheckinStatus"], 1);
        EXPECT_THAT(segment["CheckinInfo"]["CheckInSequenceNumber"].get<std::string>(), testing::StartsWith("AB-"));
        EXPECT_FALSE(segment["SeatNumber"].get<std::string>().empty());
        seats.insert(segment["SeatNumber"].get<std::string>());
        sequences.insert(segment["CheckinInfo"]["CheckInSequenceNumber"].get<std::string>());
        // The other leg is not touched: its travellers are not checked in yet (status 2).
        EXPECT_EQ(segmentOf(refreshed, 2, pax)["CheckinInfo"]["CheckinStatus"], 2);
    }
    EXPECT_EQ(seats.size(), 2u);
    EXPECT_EQ(sequences.size(), 2u);
    // Checking in again keeps the seat.
    ASSERT_EQ(demoCodeOf(phone.post("V1/Travel/Checkin", checkinBody("WMRT01", outbound, json::array({ada})))), 0);
    EXPECT_EQ(segmentOf(profileBookings(phone)["WMRT01"], 1, 1)["SeatNumber"],
              segmentOf(refreshed, 1, 1)["SeatNumber"]);

    // The barcode: a PNG of the boarding data, now with the seat, the
    // sequence number and status "1", the same each time, another for another traveller.
    auto first = phone.getRaw(barcode), again = phone.getRaw(barcode);
    auto other = phone.getRaw(segmentOf(refreshed, 1, 2)["BarcodeUrl"]);
    // A request that failed gives an empty result, so all three are asserted before they are read.
    ASSERT_TRUE(first && again && other);
    ASSERT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(first->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The whole image is compared, so drawing it may not bring in anything that differs from one
    // request to the next.
    EXPECT_EQ(first->body, again->body);
    EXPECT_NE(first->body, other->body);
    const std::string seat = segmentOf(refreshed, 1, 1)["SeatNumber"];
    const std::string sequence = segmentOf(refreshed, 1, 1)["CheckinInfo"]["CheckInSequenceNumber"];
    auto checkedIn = barcode_reading::pdf417TextOfPNG(first->body);
    ASSERT_TRUE(checkedIn);
    EXPECT_EQ(checkedIn->substr(0, 48), "M1NORDVIK/ADA         EWMRT01 OSLLHRWM 0101 122Y");
    // The first 48 characters are those from before check-in; the seat follows in 4. The seats
    // given out have three characters, so one zero in front fills the column: "12A" becomes
    // "012A".
    EXPECT_EQ(checkedIn->substr(48, 4), "0" + seat);
    // Cuts off "AB-" and pads the three digits: "AB-012" gives "0012 ", five places. The "1" after
    // it is the status of a checked-in traveller, where "0" stood before.
    EXPECT_EQ(checkedIn->substr(52), "0" + sequence.substr(3) + " 100");
    auto served = phone.getRaw(pass);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);

    // A reset drops the recorded check-ins and goes back to what the fixtures say, so Ada's status
    // is 2 again and her pass is gone. The phone logs in once more before it reads the profile's
    // bookings.
    backend.reset();
    logIn(phone);
    EXPECT_EQ(segmentOf(profileBookings(phone)["WMRT01"], 1, 1)["CheckinInfo"]["CheckinStatus"], 2);
    auto afterReset = phone.getRaw(pass);
    ASSERT_TRUE(afterReset);
    EXPECT_EQ(afterReset->status, 404);
}

// The family profile's WMFC14: an adult checked in takes her infant along
// (its own sequence number, her seat), a check-in of the route's first flight
// goes through to the connection, whose window is open too, and the way home
// and the travellers not on the list stay as they were.
TEST(DemoBackendTravel, ACheckinTakesTheInfantAlongAndGoesThroughTheRoute) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    ASSERT_EQ(
        demoCodeOf(phone.post("V1/Profile/LoginUser", {{"username", "demo.family"}, {"password", "Fjord-Family-7"}})),
        0);
    auto bookings = profileBookings(phone);
    ASSERT_EQ(bookings.count("WMFC14"), 1u);
    json family = bookings["WMFC14"];
    ASSERT_EQ(family["RouteList"].size(), 2u);
    // The first route has legs 1 and 2 and the second route leg 3. Ada is traveller 1, Brede 2,
    // Sigrid 3 and the infant 4; the numbers given to segmentOf below rest on this.
    const json first = family["RouteList"][0]["FlightList"][0];
    const json connection = family["RouteList"][0]["FlightList"][1];
    EXPECT_EQ(family["RouteList"][1]["FlightList"][0]["StopOverList"], json::array({"LHR", "OSL"}));
    EXPECT_EQ(family["SliceList"][0]["CheckinAllowed"], true) << "both flights of the route open";
    EXPECT_EQ(family["SliceList"][1]["CheckinAllowed"], false);
    EXPECT_EQ(segmentOf(family, 1, 3)["CheckinInfo"]["CheckinStatus"], 1) << "Sigrid from the start";
    EXPECT_EQ(segmentOf(family, 1, 3)["SeatNumber"], "14C");
    // The key is left out and not 0 when there is no checked luggage count, so a reader has to ask
    // contains() before it takes the value.
    EXPECT_FALSE(segmentOf(family, 1, 2).contains("LuggageCount")) << "Brede: hand luggage";

    // The whole departure time, not only its day.
    const json ada = {{"firstname", "Ada"}, {"lastname", "Nordvik"}, {"ticketnumber", "0742100000141"}};
    const std::string day = first["DepartureLocalDateTime"].get<std::string>().substr(0, 10);
    // The first four begin with the right day, so a parser that read the ten characters of the
    // date and ignored the rest would let them through. They lack the time, lack the minutes, end
    // in letters and name hour 25; the fifth has a letter before the date.
    for (const std::string& malformed : {day, day + "T14", day + "T1430xx", day + "T250000", std::string("x") + day}) {
        SCOPED_TRACE(malformed);
        json body = checkinBody("WMFC14", first, json::array({ada}));
        body["departuredate"] = malformed;
        EXPECT_EQ(demoCodeOf(phone.post("V1/Travel/Checkin", body)), -1);
    }
    EXPECT_EQ(segmentOf(profileBookings(phone)["WMFC14"], 1, 1)["CheckinInfo"]["CheckinStatus"], 2);

    // One call with one traveller and the first flight only. What the loop below finds on leg 2
    // and for traveller 4 was added by the server.
    ASSERT_EQ(demoCodeOf(phone.post("V1/Travel/Checkin", checkinBody("WMFC14", first, json::array({ada})))), 0);
    json refreshed = profileBookings(phone)["WMFC14"];
    for (int leg : {1, 2}) {
        SCOPED_TRACE("leg " + std::to_string(leg));
        const json& adult = segmentOf(refreshed, leg, 1);
        const json& infant = segmentOf(refreshed, leg, 4);
        EXPECT_EQ(adult["CheckinInfo"]["CheckinStatus"], 1);
        EXPECT_EQ(infant["CheckinInfo"]["CheckinStatus"], 1) << "the infant boards with her adult";
        // The infant has no seat of her own, so the same seat on two segments is right here. The
        // sequence numbers still have to differ, as each boarding has its own.
        EXPECT_EQ(infant["SeatNumber"], adult["SeatNumber"]);
        EXPECT_NE(infant["CheckinInfo"]["CheckInSequenceNumber"], adult["CheckinInfo"]["CheckInSequenceNumber"]);
        EXPECT_EQ(segmentOf(refreshed, leg, 2)["CheckinInfo"]["CheckinStatus"], 2) << "Brede was not on the list";
        EXPECT_EQ(segmentOf(refreshed, 3, 1)["CheckinInfo"]["CheckinStatus"], 2) << "the way home is another route";
    }
    EXPECT_EQ(segmentOf(refreshed, 1, 3)["SeatNumber"], "14C");
    // Sigrid was checked in on leg 1 from the start, but she was not on this list, so Ada's
    // through check-in must not carry her on to leg 2.
    EXPECT_EQ(segmentOf(refreshed, 2, 3)["CheckinInfo"]["CheckinStatus"], 2);

    // The connection alone is no through check-in: Brede on it only.
    const json brede = {{"firstname", "Brede"}, {"lastname", "Nordvik"}, {"ticketnumber", "0742100000142"}};
    // `connection` brings its own code, departure and origin, so the server can tell it from the
    // first flight of the same route.
    ASSERT_EQ(demoCodeOf(phone.post("V1/Travel/Checkin", checkinBody("WMFC14", connection, json::array({brede})))), 0);
    refreshed = profileBookings(phone)["WMFC14"];
    EXPECT_EQ(segmentOf(refreshed, 2, 2)["CheckinInfo"]["CheckinStatus"], 1);
    // A check-in goes forward along the route only: starting at leg 2 it must leave leg 1 as it
    // was.
    EXPECT_EQ(segmentOf(refreshed, 1, 2)["CheckinInfo"]["CheckinStatus"], 2);
}

// The stored entries of a ZIP archive, each checked against its CRC-32.
std::map<std::string, std::string> unzipped(const std::string& archive) {
    // Reads a little-endian number by starting at its highest byte: the bytes 50 4b 03 04 give
    // 0x04034b50, the mark of an entry. at() throws beyond the end, so a cut-off archive fails the
    // test and nothing is read past the buffer.
    auto number = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(archive.at(at + i));
        return value;
    };
    std::map<std::string, std::string> entries;
    std::size_t at = 0;
    // Walks from header to header, each 30 bytes plus name, extra field and data. The length is
    // tested first, so that number() is not asked for bytes past the end.
    while (at + 30 <= archive.size() && number(at, 4) == 0x04034b50) {
        // Method 0 means the bytes are stored as they are. Only then may the data be cut out below
        // without inflating it, and the two sizes in the header must be equal.
        EXPECT_EQ(number(at + 8, 2), 0u) << "entry not stored";
        std::uint32_t crc = number(at + 14, 4), size = number(at + 18, 4);
        EXPECT_EQ(number(at + 22, 4), size);
        std::size_t nameLength = number(at + 26, 2), extra = number(at + 28, 2);
        std::string name = archive.substr(at + 30, nameLength);
        std::string data = archive.substr(at + 30 + nameLength + extra, size);
        // The inner call with Z_NULL gives zlib's starting value for the checksum, and the outer
        // one runs over the data.
        EXPECT_EQ(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(size)),
                  crc)
            << name;
        entries[name] = data;
        // The step relies on the sizes in the header. An entry that left them at 0 and gave them
        // after its data would make the walk stop early.
        at += 30 + nameLength + extra + size;
    }
    // The walk has to end at the central directory. Without this check, a wrong size that stopped
    // it halfway would look like an archive with fewer entries.
    EXPECT_EQ(number(at, 4), 0x02014b50u) << "no central directory after the entries";
    return entries;
}

std::string sha1Hex(const std::string& data) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    std::ostringstream hex;
    // setw holds for one output only, so it is set again for each byte. The cast to int prints the
    // value and not a character, and the fill gives 0x0a as "0a", two digits as the manifest
    // needs.
    for (unsigned char byte : digest) hex << std::hex << std::setw(2) << std::setfill('0') << int(byte);
    return hex.str();
}

// Whether `signature` (DER) is a detached PKCS#7 signature of `content` by a
// certificate of the test authority.
bool signedByTheTestAuthority(const std::string& signature, const std::string& content) {
    const unsigned char* der = reinterpret_cast<const unsigned char*>(signature.data());
    // d2i_PKCS7 moves the pointer it is given past what it has read, so it gets a variable of its
    // own. It returns null for bytes that are no PKCS#7 structure, and nothing has been allocated
    // by then that needs freeing.
    PKCS7* pkcs7 = d2i_PKCS7(nullptr, &der, static_cast<long>(signature.size()));
    if (!pkcs7) return false;
    X509_STORE* store = X509_STORE_new();
    // The store holds this one authority and no others. If the file could not be loaded, no chain
    // could be built and the result would be false.
    X509_STORE_load_file(store, TestPKI::path("ca.pem").c_str());
    // The BIO reads `content` in place without copying it, so the string has to live until the BIO
    // is freed.
    BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    // The signer's certificate comes from the structure itself and is checked against the store.
    // The content is passed in because a detached signature does not carry it, and PKCS7_BINARY
    // takes it byte for byte, without conversion of line ends.
    bool verified = PKCS7_verify(pkcs7, nullptr, store, data, nullptr, PKCS7_BINARY) == 1;
    BIO_free(data);
    X509_STORE_free(store);
    PKCS7_free(pkcs7);
    return verified;
}

TEST(DemoBackendTravel, APassIsASignedArchiveOfTheBoardingData) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    // Fetched by reference, so no login is needed. The booking is copied out of the answer, and
    // `segment` below refers into that copy.
    json booking = phone.post("V1/Travel/Booking", {{"pnr", "WMCI03"}})["booking"][0];
    const json& segment = segmentOf(booking, 1, 1);
    auto result = phone.getRaw(segment["PassbookUrl"]);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/vnd.apple.pkpass");

    auto entries = unzipped(result->body);
    ASSERT_THAT(entries, testing::SizeIs(4));
    for (const char* name : {"pass.json", "icon.png", "manifest.json", "signature"})
        ASSERT_EQ(entries.count(name), 1u) << name;
    json manifest = json::parse(entries["manifest.json"]);
    // The manifest lists the two content files only. It cannot hold its own hash, and the
    // signature is made from the finished manifest.
    EXPECT_THAT(manifest, testing::SizeIs(2));
    for (const char* name : {"pass.json", "icon.png"}) EXPECT_EQ(manifest[name], sha1Hex(entries[name])) << name;
    // The files are covered in two steps: the signature is over the manifest, and the manifest
    // holds the SHA-1 of the files. The following line adds a single space, which must break the
    // signature and shows that the helper can say no.
    EXPECT_TRUE(signedByTheTestAuthority(entries["signature"], entries["manifest.json"]));
    EXPECT_FALSE(signedByTheTestAuthority(entries["signature"], entries["manifest.json"] + " "));

    json pass = json::parse(entries["pass.json"]);
    EXPECT_EQ(pass["formatVersion"], 1);
    EXPECT_EQ(pass["passTypeIdentifier"], "pass.com.quillfare.wayminder");
    EXPECT_EQ(pass["serialNumber"], segment["TicketNumber"]);
    for (const char* key : {"teamIdentifier", "organizationName", "description"})
        EXPECT_FALSE(pass[key].get<std::string>().empty()) << key;
    EXPECT_EQ(pass["boardingPass"]["transitType"], "PKTransitTypeAir");
    for (const char* list : {"headerFields", "primaryFields", "secondaryFields", "auxiliaryFields"})
        for (const auto& field : pass["boardingPass"][list])
            for (const char* key : {"key", "label", "value"}) EXPECT_TRUE(field[key].is_string()) << list << key;
    // The departure with its zone (14:00 in Oslo), and the barcode symbol's
    // 60 characters, where "AB-012" is the sequence number "0012 ".
    EXPECT_EQ(pass["relevantDate"], "2026-05-01T14:00:00+01:00");
    EXPECT_EQ(pass["barcode"]["format"], "PKBarcodeFormatPDF417");
    EXPECT_EQ(pass["barcode"]["messageEncoding"], "iso-8859-1");
    // Here 121 is 1 May, 120 days up to the end of April plus 1. The seat "12A" fills its four
    // places as "012A", and the "1" of the final "100" says that the traveller is checked in.
    EXPECT_EQ(pass["barcode"]["message"], "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 121Y012A0012 100");
    auto symbol = phone.getRaw(segment["BarcodeUrl"]);
    ASSERT_TRUE(symbol);
    // The pass carries the text and the image the drawn symbol. Both must say the same, since a
    // gate may read either.
    EXPECT_EQ(barcode_reading::pdf417TextOfPNG(symbol->body), pass["barcode"]["message"].get<std::string>());
}

TEST(DemoBackendTravel, AChangeOfFlightAndAScheduleChangeShowInTheNextRefresh) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    logIn(phone);
    json flexible = profileBookings(phone)["WMFX05"];
    const json route = flexible["RouteList"][0];
    const std::string day = route["DepartureLocalDateTime"].get<std::string>().substr(0, 10);

    // -72 says that no change of schedule waits for an answer. The round trip never had one;
    // WMFX05 answers the same once its change has been accepted.
    EXPECT_EQ(demoCodeOf(phone.post("V1/Travel/AcceptChangedReservation", {{"pnr", "WMRT01"}})), -72);
    ASSERT_EQ(demoCodeOf(phone.post("V1/Travel/AcceptChangedReservation", {{"pnr", "WMFX05"}})), 0);
    json accepted = profileBookings(phone)["WMFX05"]["RouteList"][0];
    // 6 May 11:30 UTC, 12:30 in Oslo, the new time that the summaries announce for this flight.
    // Only the times move; the flight code stays, as the next line checks.
    EXPECT_EQ(accepted["DepartureLocalDateTime"],
              demoServerDateText(kNow + hours(5 * 24) + std::chrono::minutes(90), 60));
    EXPECT_EQ(accepted["FlightList"][0]["FlightCode"], route["FlightList"][0]["FlightCode"]);
    EXPECT_EQ(demoCodeOf(phone.post("V1/Travel/AcceptChangedReservation", {{"pnr", "WMFX05"}})), -72);

    json offers = phone.post("V1/Travel/AvailabilityDay", {{"origin", "OSL"},
                                                           {"destination", "LHR"},
                                                           {"numberOfSeats", "1"},
                                                           {"departureDate", day},
                                                           {"latitude", "59.913900"},
                                                           {"longitude", "10.752200"}});
    ASSERT_EQ(demoCodeOf(offers), 0);
    // A direct departure of the day other than the booking's own, which is offered too.
    json chosen;
    // Takes the first offer that is direct and not the present flight. Choosing the present one
    // would let the checks after the change pass without a change having been made.
    for (const auto& offer : offers["OutboundRoutes"])
        if (offer["FlightList"].size() == 1 &&
            offer["FlightList"][0]["FlightCode"] != route["FlightList"][0]["FlightCode"]) {
            chosen = offer["FlightList"][0];
            break;
        }
    ASSERT_TRUE(chosen.is_object()) << offers.dump();
    // The new flight is named by its departure time and code, which must be those of an offer for
    // the booking's journey. The lambda returns only the code of the answer.
    auto change = [&](const char* endpoint, const std::string& reference, const json& flight) {
        return demoCodeOf(phone.post(endpoint, {{"pnr", reference},
                                                {"originairport", "OSL"},
                                                {"destinationairport", "LHR"},
                                                {"newdeparturelocaldatetime", flight["DepartureLocalDateTime"]},
                                                {"flightcode", flight["FlightCode"]},
                                                {"latitude", "59.913900"},
                                                {"longitude", "10.752200"}}));
    };
    // A copy with the right time and a code that is not among the offers, so -71 shows that the
    // time alone does not select a flight.
    json notOffered = chosen;
    notOffered["FlightCode"] = "WM999";
    EXPECT_EQ(change("V1/Travel/UpgradeAccept", "WMRT01", chosen), -70);  // not flexible
    EXPECT_EQ(change("V1/Travel/UpgradeAccept", "WMFX05", notOffered), -71);
    EXPECT_EQ(change("V1/Travel/UpgradeAccept", "WMZZ00", chosen), -21);
    ASSERT_EQ(change("V1/Travel/UpgradeAcceptNoCharge", "WMFX05", chosen), 0);

    json moved = profileBookings(phone)["WMFX05"];
    // Refers into `moved`, which is why the refreshed booking is kept in a variable and not read
    // from a temporary.
    const json& flight = moved["RouteList"][0]["FlightList"][0];
    EXPECT_EQ(flight["FlightCode"], chosen["FlightCode"]);
    EXPECT_EQ(flight["DepartureLocalDateTime"], chosen["DepartureLocalDateTime"]);
    EXPECT_EQ(moved["RouteList"][0]["ArrivalLocalDateTime"], chosen["ArrivalLocalDateTime"]);
    EXPECT_EQ(flight["LegRef"], route["FlightList"][0]["LegRef"]);  // the segments still name it
    EXPECT_EQ(segmentOf(moved, flight["LegRef"], 1)["TicketNumber"], "0742100000051");
}

TEST(DemoBackendTravel, FlightStatusByFlightAndByAirport) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    const std::string today = "2026-05-01";
    // The phone is not logged in; flight status needs no profile. WM101 leaves at 07:00 on 2 May
    // in Oslo, and asking for it on 1 May is one of the failures below.
    json flight = phone.get("V1/Travel/DelayInfoFlight/WM101/2026-05-02/" + kPosition);
    ASSERT_EQ(demoCodeOf(flight), 0) << flight.dump();
    EXPECT_TRUE(flight["FlightData"].is_object());
    // LegRef is a booking's own number for a flight, so it shows that the answer comes from the
    // flight in the booking.
    EXPECT_EQ(flight["FlightData"]["LegRef"], 1);  // the booking's own flight
    EXPECT_EQ(flight["FlightData"]["Origin"], "OSL");

    json departures = phone.get("V1/Travel/DelayInfoAirport/OSL/" + today + "/Departures/" + kPosition);
    ASSERT_EQ(demoCodeOf(departures), 0);
    std::map<std::string, json> byCode;
    for (const auto& entry : departures["FlighDataList"]) {
        EXPECT_EQ(entry["Origin"], "OSL");
        byCode[entry["FlightCode"]] = entry;
    }
    EXPECT_EQ(byCode["WM203"]["FlightStatusDeparture"], "Delayed");
    EXPECT_EQ(byCode["WM203"]["EstimatedDepartureDelay"], 35);
    // 95 minutes after now is the planned departure an hour from now plus the delay of 35: 11:35
    // UTC, 12:35 in Oslo.
    EXPECT_EQ(byCode["WM203"]["EstimatedDepartureLocalDateTime"],
              demoServerDateText(kNow + std::chrono::minutes(95), 60));
    EXPECT_EQ(byCode["WM201"]["FlightStatusDeparture"], "Departed");
    EXPECT_EQ(byCode["WM201"]["HasDeparted"], true);
    // The airport's list joins the flights of the timetable with those that stand only in
    // bookings.
    EXPECT_EQ(byCode.count("WM603"), 1u);  // the booking's flight in 3 h

    json arrivals = phone.get("V1/Travel/DelayInfoAirport/OSL/" + today + "/Arrivals/" + kPosition);
    std::set<std::string> statuses;
    for (const auto& entry : arrivals["FlighDataList"]) {
        EXPECT_EQ(entry["Destination"], "OSL");
        statuses.insert(entry["FlightStatusDeparture"].get<std::string>());
    }
    EXPECT_THAT(statuses, testing::IsSupersetOf({"On time", "Delayed", "Cancelled"}));
    json all = phone.get("V1/Travel/DelayInfoAirport/OSL/" + today + "/All/" + kPosition);
    // No flight both leaves from and arrives at the same airport here, so the two lists do not
    // overlap and their sizes add up.
    EXPECT_EQ(all["FlighDataList"].size(), departures["FlighDataList"].size() + arrivals["FlighDataList"].size());

    // -40 is a flight not found on that day and -41 an airport that is not known, while -1 is a
    // path that cannot be read: month 13, a missing position or an unknown direction.
    struct Case {
        std::string path;
        int code;
    } failures[] = {
        {"V1/Travel/DelayInfoFlight/WM999/" + today + "/" + kPosition, -40},
        {"V1/Travel/DelayInfoFlight/WM101/" + today + "/" + kPosition, -40},  // another day
        {"V1/Travel/DelayInfoFlight/WM101/2026-13-01/" + kPosition, -1},
        {"V1/Travel/DelayInfoFlight/WM101/" + today, -1},
        {"V1/Travel/DelayInfoAirport/OSL/" + today + "/Sideways/" + kPosition, -1},
        {"V1/Travel/DelayInfoAirport/XXX/" + today + "/All/" + kPosition, -41},
    };
    for (const auto& c : failures) EXPECT_EQ(demoCodeOf(phone.get(c.path)), c.code) << c.path;
}

TEST(DemoBackendTravel, AvailabilityOffersRoutesOfADay) {
    DemoBackend backend(fixedNow());
    DemoDevice phone(backend, "phone-1");
    // Starts from a complete search and applies the changes of a case: a null takes the key out
    // and another value sets it. Each case thus names only what it alters.
    auto search = [&](json changes) {
        json body = {{"origin", "BGO"},        {"destination", "LHR"},
                     {"numberOfSeats", "2"},   {"departureDate", "2026-05-10"},
                     {"latitude", "0.000000"}, {"longitude", "0.000000"}};
        for (auto& [key, value] : changes.items())
            if (value.is_null())
                body.erase(key);
            else
                body[key] = value;
        return phone.post("V1/Travel/AvailabilityDay", body);
    };
    json oneWay = search(json::object());
    ASSERT_EQ(demoCodeOf(oneWay), 0);
    // Without a return date the key is absent, which differs from a search whose return finds
    // nothing.
    EXPECT_FALSE(oneWay.contains("ReturnRoutes"));
    // Bergen and London are joined through Oslo only: the Sunday's two connections that leave 40
    // minutes to 3 hours between the flights.
    ASSERT_EQ(oneWay["OutboundRoutes"].size(), 2u);
    for (const auto& route : oneWay["OutboundRoutes"]) {
        EXPECT_EQ(route["Origin"], "BGO");
        EXPECT_EQ(route["Destination"], "LHR");
        ASSERT_EQ(route["FlightList"].size(), 2u);
        EXPECT_EQ(route["FlightList"][0]["Destination"], "OSL");
        EXPECT_EQ(route["DepartureLocalDateTime"].get<std::string>().substr(0, 10), "2026-05-10");
        ASSERT_FALSE(route["FlightList"].empty());
        EXPECT_EQ(route["FlightList"][0]["DepartureLocalDateTime"], route["DepartureLocalDateTime"]);
    }
    // The offers may not depend on chance or on earlier searches, because UpgradeAccept takes a
    // flight by the time and code that an earlier search gave out.
    EXPECT_EQ(search(json::object()), oneWay);  // the same offers when asked again

    json roundTrip = search({{"returnDate", "2026-05-12"}});
    ASSERT_EQ(demoCodeOf(roundTrip), 0);
    ASSERT_EQ(roundTrip["ReturnRoutes"].size(), 1u);
    EXPECT_EQ(roundTrip["ReturnRoutes"][0]["Origin"], "LHR");
    EXPECT_EQ(roundTrip["ReturnRoutes"][0]["DepartureLocalDateTime"].get<std::string>().substr(0, 10), "2026-05-12");

    struct Case {
        const char* name;
        json changes;
        int code;
    } failures[] = {
        {"unknown airport", {{"destination", "XXX"}}, -41},
        {"same airports", {{"destination", "BGO"}}, -1},
        {"no seats", {{"numberOfSeats", "0"}}, -1},
        {"no day", {{"departureDate", nullptr}}, -1},
        {"malformed day", {{"departureDate", "10.05.2026"}}, -1},
        {"return before departure", {{"returnDate", "2026-05-09"}}, -1},
    };
    // The message names the case, since the loop would otherwise not tell which search failed.
    for (const auto& c : failures) EXPECT_EQ(demoCodeOf(search(c.changes)), c.code) << c.name;
}

TEST(DemoBackendTravel, ImagesOfTheBannerAndTheAirports) {
    DemoBackend backend;
    auto client = demoClientFor(backend, "Certificates-Prod-New");
    struct Case {
        const char* path;
        int status;
    } cases[] = {
        {"/images/banner1.png", 200},           {"/images/destinations/OSL.jpg", 200},
        {"/images/destinations//LHR.jpg", 200},  // the app adds a "/" of its own
        {"/images/destinations/DEL.jpg", 404},   // an airport without a picture
        {"/images/destinations/XXX.jpg", 404},  {"/images/other.png", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto result = client->Get(c.path);  // without the API's credential, as an image view asks
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status == 200 && std::string(c.path).find(".png") != std::string::npos) {
            EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
            // Skips the first byte of the PNG signature, 0x89, and compares the three letters
            // after it.
            EXPECT_EQ(result->body.substr(1, 3), "PNG");
        } else if (c.status == 200) {
            EXPECT_EQ(result->get_header_value("Content-Type"), "image/jpeg");
            EXPECT_EQ(result->body.substr(0, 3), "\xff\xd8\xff");
        }
    }
    EXPECT_NE(client->Get("/images/destinations/OSL.jpg")->body, client->Get("/images/destinations/BGO.jpg")->body);
    // Scripted like the endpoints, by the first three segments.
    backend.script("images/destinations/OSL.jpg", DemoAnswer::status(503));
    // A scripted answer is used up by the request that gets it: the first request gives 503 and
    // the same path is served as usual again on the next line. The path in script() has no slash
    // in front.
    EXPECT_EQ(client->Get("/images/destinations/OSL.jpg")->status, 503);
    EXPECT_EQ(client->Get("/images/destinations/OSL.jpg")->status, 200);
}

// A JPEG decoded by gdk-pixbuf (the app's image decoder underneath): RGB bytes, row by row.
struct DecodedPicture {
    int width = 0, height = 0;
    // Three bytes for a pixel and no padding at the end of a row; mean() counts on both.
    std::vector<unsigned char> rgb;
    // The mean of a channel over a band of rows.
    double mean(int channel, int fromRow, int toRow) const {
        // The byte of a channel lies at (y * width + x) * 3 + channel. With a width of 600, row 1,
        // column 2 and blue (2) that is 602 * 3 + 2 = 1808. `toRow` is not included and must be
        // greater than `fromRow`, as the sum is divided by the number of pixels in the band.
        double sum = 0;
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < width; ++x) sum += rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
        return sum / (static_cast<double>(toRow - fromRow) * width);
    }
};

std::optional<DecodedPicture> decodedJPEG(const std::string& bytes) {
    auto pixels = barcode_reading::decodedImage(bytes, "jpeg");
    // Bytes that do not decode give nullopt, so the caller can fail with a message of its own.
    if (!pixels) return std::nullopt;
    return DecodedPicture{pixels->width, pixels->height, std::move(pixels->rgb)};
}

// The mean difference of two pictures of one size, per channel value (0 to 255).
double meanDifference(const DecodedPicture& a, const DecodedPicture& b) {
    double sum = 0;
    // Runs over the length of `a`, so `b` must have the same size; the test checks 600 by 300
    // before it compares. Two plain pictures of 200 and 188 would give 12, the limit used below.
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

// Every airport with a picture answers a photograph: a JPEG of twice the folder cover's 300 x 150 points,
// a scene (a sky above, darker water or land below, no flat fill), another for each code, and the same
// bytes from another server (and in another process: the program's test); DEL has none.
TEST(DemoBackendTravel, DestinationPhotographsAreJPEGScenesOnePerAirport) {
    DemoBackend backend, another;
    auto client = demoClientFor(backend, "Certificates-Prod-New");
    auto second = demoClientFor(another, "Certificates-Prod-New");
    // Holds the scenes seen so far, so that each new one is compared with all before it: with four
    // codes, six pairs.
    std::map<std::string, DecodedPicture> pictures;
    for (const char* code : {"OSL", "BGO", "LHR", "JFK"}) {
        SCOPED_TRACE(code);
        const std::string path = std::string("/images/destinations/") + code + ".jpg";
        auto answer = client->Get(path);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "image/jpeg");
        auto picture = decodedJPEG(answer->body);
        ASSERT_TRUE(picture) << "a JPEG that decodes";
        EXPECT_EQ(picture->width, 600);
        EXPECT_EQ(picture->height, 300);
        // Channel 2 is blue. The top 40 rows stand for the sky and the bottom 20 for the water or
        // land, which leaves out the horizon between them.
        const double skyBlue = picture->mean(2, 0, 40), waterBlue = picture->mean(2, 280, 300);
        const double skyLight = picture->mean(0, 0, 40) + picture->mean(1, 0, 40) + skyBlue;
        const double groundLight = picture->mean(0, 280, 300) + picture->mean(1, 280, 300) + waterBlue;
        EXPECT_GT(skyBlue, 100) << "a sky above";
        // The lights are sums of three channels, from 0 to 765, so 60 asks for a mean difference
        // of 20 in a channel.
        EXPECT_GT(skyLight - groundLight, 60) << "the water or land below is darker than the sky";
        const auto again = second->Get(path);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->body, answer->body) << "the same bytes from another server";
        for (const auto& [other, earlier] : pictures)
            EXPECT_GT(meanDifference(*picture, earlier), 12) << "another scene than " << other;
        // Comes last in the round because it moves the picture away, and the comparisons above
        // must not meet the picture itself.
        pictures.emplace(code, std::move(*picture));
    }
    // Any other code gets a scene composed from its letters, another for each.
    const auto trondheim = decodedJPEG(demoDestinationJPEG("TRD"));
    const auto tromso = decodedJPEG(demoDestinationJPEG("TOS"));
    // Both are checked before they are read, as decodedJPEG gives nullopt on failure. These two
    // come straight from the function that draws them, without a server.
    ASSERT_TRUE(trondheim && tromso);
    EXPECT_EQ(trondheim->width, 600);
    EXPECT_GT(meanDifference(*trondheim, *tromso), 12);
    for (const auto& [code, picture] : pictures) EXPECT_GT(meanDifference(*trondheim, picture), 12) << code;
    EXPECT_EQ(demoDestinationJPEG("TRD"), demoDestinationJPEG("TRD"));

    auto none = client->Get("/images/destinations/DEL.jpg");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);
}

TEST(DemoBackendTravel, ResetCanGiveTheDemoProfileGeneratedBookings) {
    DemoBackend backend(fixedNow());
    // The number asks for that many generated bookings in place of the demo profile's own. It is
    // given before the login, so the phone reads the profile as it is after the reset.
    backend.reset(20);
    DemoDevice phone(backend, "phone-1");
    logIn(phone);
    json answer = activeFullBookings(phone);
    ASSERT_EQ(demoCodeOf(answer), 0);
    ASSERT_EQ(answer["booking"].size(), 20u);
    std::set<std::string> references, tickets;
    for (const auto& booking : answer["booking"]) {
        references.insert(booking["Reference"].get<std::string>());
        // Holds the ticket numbers of this one booking, to check that its extras point to them and
        // then that no other generated booking uses them.
        std::set<std::string> own;
        for (const auto& slice : booking["SliceList"])
            for (const auto& segment : slice["SegmentList"]) own.insert(segment["TicketNumber"].get<std::string>());
        for (const auto& transaction : booking["NonAirTransactionList"])
            for (const auto& item : transaction["OrderItemList"])
                EXPECT_EQ(own.count(item["FlightInformation"]["TicketNumber"].get<std::string>()), 1u);
        // Bookings made from one pattern could easily keep its ticket numbers; this is where a
        // repeat would show.
        for (const auto& ticket : own) EXPECT_TRUE(tickets.insert(ticket).second) << ticket;
        EXPECT_EQ(booking["RouteList"].size(), 2u);  // made from the round trip
    }
    EXPECT_EQ(references.size(), 20u);
    // The pattern itself is not in the profile's list, although it can still be fetched by its
    // reference, as the next line shows.
    EXPECT_EQ(references.count("WMRT01"), 0u);
    EXPECT_EQ(demoCodeOf(phone.post("V1/Travel/Booking", {{"pnr", "WMRT01"}})), 0);  // still known by reference

    backend.reset();
    logIn(phone);
    // A reset without a number brings back the eight bookings of the fixtures, so the generated
    // ones do not last beyond it.
    EXPECT_EQ(activeFullBookings(phone)["booking"].size(), 8u);
    // A number too large is refused with std::invalid_argument and not cut down to what is
    // possible.
    EXPECT_THROW(backend.reset(10000), std::invalid_argument);
}

}  // namespace

// The travel side of the demo apps API: the bookings of bookings/*.json, the
// flights of timetable.json, the trips of history.json, and the V1/Travel
// calls and files made from them.
//
// A booking file holds {"Profile": user name or "", "Booking": the answer tree
// with placeholders, "ScheduleChange": optional new times of one leg}. The
// server completes every tree when it answers, so that its parts agree by
// construction: a route's ends, times and flags follow from its flights, a
// flight's estimated and actual times from its delays, "HasCancelledFlights"
// from the flights, a slice's "CheckinAllowed" and each segment's
// "CheckinInfo", "SeatNumber", "BarcodeUrl" and "PassbookUrl" from the
// departure against the reference instant and the check-ins recorded.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "DemoBarcodeTable.h"
#include "DemoFiles.h"
#include "DemoFixtures.h"
#include "DemoRequest.h"

// Reads bookings/, timetable.json and history.json of `folder` into `fixtures`
// (whose destinations are read already) and checks that they agree: every
// segment's "LegRef" names a flight of its booking and its "PaxRef" a
// traveller, every purchase line's "TicketNumber" a segment's ticket, every
// "InfantRef" an infant; references unique; airports known. Raises
// std::runtime_error naming the file and the fault.
void demoLoadTravelFixtures(const std::string& folder, DemoFixtures& fixtures);

// Gives the profile `userName` exactly `count` bookings made from the first
// booking file, with distinct references ("WG0001", ...) and ticket numbers;
// the profile's bookings of the files leave it (they stay known by reference).
// Raises std::invalid_argument for more than 9999.
void demoGenerateBookings(DemoFixtures& fixtures, const std::string& userName, std::size_t count);

// What a travel call works on; the caller holds the server's lock.
struct DemoTravelContext {
    DemoFixtures& fixtures;
    DemoRendering rendering;
    const DemoUser* user;  // the profile the device is logged in as; null when none
    const DemoPassSigner& signer;
    DemoBarcodeTable* barcodes = nullptr;  // the server's drawn barcodes; none: each is drawn anew
};

struct DemoTravelEndpoint {
    const char* name;  // "V1/Travel/Booking"
    const char* method;
    DemoReply (*code)(DemoTravelContext&, const DemoCall&);
    bool needsLogin = false;  // answers the profile's own bookings (see DemoBackend.h on -12)
};

// The V1/Travel calls and the files of V1/Files (barcodes and passes).
const std::vector<DemoTravelEndpoint>& demoTravelEndpoints();

// The answer for a GET of "images/..." (the banner and the airport pictures);
// `segments` are the path's segments after "images".
TestAnswer demoImageAnswer(const DemoFixtures& fixtures, const std::vector<std::string>& segments);

// The booking of a reference (compared without case); null when none has it.
DemoBookingFixture* demoBookingNamed(DemoFixtures& fixtures, const std::string& reference);

// A booking's answer tree, completed as the travel calls answer it.
nlohmann::json demoRenderedBooking(const DemoBookingFixture& booking, const DemoTravelContext& context);

// The profile's booking whose first flight departs next after the reference
// instant (travelled ones left out); null when it has none.
const DemoBookingFixture* demoNextBooking(DemoTravelContext& context, const DemoUser& user);

// A server date-time text "yyyy-MM-ddTHHmmss" on a clock `utcOffsetMinutes`
// ahead of UTC as an instant; nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> demoInstantOfServerText(const std::string& text,
                                                                             int utcOffsetMinutes);

// A route of flights completed as the travel calls answer it: its ends, times
// and flags from its flights, each flight with every answer key.
void demoCompleteRoute(nlohmann::json& route, const DemoFixtures& fixtures, std::chrono::system_clock::time_point now);

// The flights the flight-status calls know besides the schedule's: the
// timetable's one-offs and the bookings' (one of each code and departure),
// completed; a booking's flight carries its "LegRef".
std::vector<nlohmann::json> demoKnownFlights(const DemoTravelContext& context);

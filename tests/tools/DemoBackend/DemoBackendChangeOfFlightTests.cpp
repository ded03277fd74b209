// The change of flight in the demo apps API: the departures AvailabilityDay
// makes from the schedule, the bookings and the one-offs, and UpgradeAccept's
// rules and what the next ActiveFullBookings shows after a change, on the
// change profile's bookings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DemoClient.h"

namespace demo_change_of_flight_tests {

using nlohmann::json;

// 10:00 UTC on a Friday: 11:00 in Oslo.
const auto kChangeNow = *demoInstantNamed("2026-05-01T10:00:00Z");

class DemoBackendChangeOfFlight : public testing::Test {
protected:
    DemoBackendChangeOfFlight() : backend_({.now = kChangeNow}), phone_(backend_, "phone-change") {}

    void logInAsChanges() {
        ASSERT_EQ(demoCodeOf(phone_.post("V1/Profile/LoginUser",
                                         {{"username", "changes@wayminder.test"}, {"password", "Fjord-Change-31"}})),
                  0);
    }

    json availability(const std::string& origin, const std::string& destination, const std::string& day, int seats) {
        json answer = phone_.post("V1/Travel/AvailabilityDay", {{"origin", origin},
                                                                {"destination", destination},
                                                                {"numberOfSeats", std::to_string(seats)},
                                                                {"departureDate", day},
                                                                {"returnDate", day},
                                                                {"latitude", "59.913900"},
                                                                {"longitude", "10.752200"}});
        EXPECT_EQ(demoCodeOf(answer), 0) << answer.dump();
        return answer;
    }

    // Each offered route as its flights' codes joined by "+", with the first departure's time.
    static std::vector<std::string> routeLines(const json& routes) {
        std::vector<std::string> lines;
        for (const auto& route : routes) {
            std::string codes;
            for (const auto& flight : route["FlightList"])
                codes += (codes.empty() ? "" : "+") + flight["FlightCode"].get<std::string>();
            lines.push_back(codes + " " + route["DepartureLocalDateTime"].get<std::string>().substr(11, 4));
        }
        return lines;
    }

    int change(const char* endpoint, const std::string& reference, const std::string& origin,
               const std::string& destination, const std::string& departure, const std::string& code) {
        return demoCodeOf(phone_.post(endpoint, {{"pnr", reference},
                                                 {"originairport", origin},
                                                 {"destinationairport", destination},
                                                 {"newdeparturelocaldatetime", departure},
                                                 {"flightcode", code},
                                                 {"latitude", "59.913900"},
                                                 {"longitude", "10.752200"}}));
    }

    json changeProfileBooking(const std::string& reference) {
        json answer =
            phone_.post("V1/Travel/ActiveFullBookings", {{"latitude", "59.913900"}, {"longitude", "10.752200"}});
        EXPECT_EQ(demoCodeOf(answer), 0) << answer.dump();
        for (const auto& booking : answer["booking"])
            if (booking["Reference"] == reference) return booking;
        ADD_FAILURE() << "no booking " << reference;
        return json();
    }

    DemoBackend backend_;
    DemoDevice phone_;
};

TEST_F(DemoBackendChangeOfFlight, AvailabilityDayOffersTheSchedulesDeparturesWithTheBookingsOwn) {
    struct Case {
        const char* what;
        const char* origin;
        const char* destination;
        const char* day;
        int seats;
        std::vector<std::string> routes;
    };
    const Case cases[] = {
        // A Saturday: WM1109 does not fly; WMCH21's own flight at 13:00 is among the schedule's.
        {"the schedule with a booking's flight",
         "OSL",
         "BGO",
         "2026-05-02",
         2,
         {"WM1101 0630", "WM1103 0900", "WM1105 1215", "WM2101 1300", "WM1107 1530"}},
        // A Monday: WM1109 has one free seat; WM1105 is cancelled that day.
        {"one seat left, one asked",
         "OSL",
         "BGO",
         "2026-05-04",
         1,
         {"WM1101 0630", "WM1103 0900", "WM1107 1530", "WM1109 1845"}},
        {"one seat left, two asked", "OSL", "BGO", "2026-05-04", 2, {"WM1101 0630", "WM1103 0900", "WM1107 1530"}},
        // The reference day at 11:00: gone and within 30 minutes are out, 11:30 is exactly 30
        // minutes ahead; WM1205 is cancelled; WMCH24's flight at 11:45.
        {"today", "OSL", "TRD", "2026-05-01", 1, {"WM1203 1130", "WM2401 1145"}},
        // WM1601 has no seat on the reference day's second day after.
        {"no seat on one day", "OSL", "LHR", "2026-05-03", 1, {"WM1603 1340", "WM1605 1820"}},
        {"seats again the day after", "OSL", "LHR", "2026-05-04", 1, {"WM1601 0800", "WM1603 1340", "WM1605 1820"}},
        // No direct pair in the schedule: the booking's own flight and a connection through Oslo.
        {"a connection", "SVG", "ARN", "2026-05-13", 1, {"WM2303 1100", "WM1306+WM1503 1520"}},
        {"an airport pair nothing joins", "TRF", "JFK", "2026-05-04", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json answer = availability(c.origin, c.destination, c.day, c.seats);
        EXPECT_EQ(routeLines(answer["OutboundRoutes"]), c.routes);
        for (const char* list : {"OutboundRoutes", "ReturnRoutes"})
            for (const auto& route : answer[list]) {
                EXPECT_EQ(route["IsTransit"], route["FlightList"].size() > 1);
                for (const auto& flight : route["FlightList"]) {
                    EXPECT_FALSE(flight.contains("LegRef")) << flight.dump();
                    EXPECT_FALSE(flight["IsCancelled"].get<bool>());
                }
            }
        EXPECT_EQ(availability(c.origin, c.destination, c.day, c.seats), answer) << "the same answer again";
    }

    // A connection: its two flights, joined at Oslo between 40 minutes and 3 hours.
    json connection = availability("SVG", "ARN", "2026-05-13", 1)["OutboundRoutes"][1];
    EXPECT_EQ(connection["Origin"], "SVG");
    EXPECT_EQ(connection["Destination"], "ARN");
    EXPECT_EQ(connection["FlightList"][0]["Destination"], "OSL");
    EXPECT_EQ(connection["FlightList"][1]["Origin"], "OSL");
    EXPECT_EQ(connection["FlightList"][1]["DepartureLocalDateTime"], "2026-05-13T175000");

    // A minute later 11:30 is within 30 minutes.
    backend_.setNow(kChangeNow + std::chrono::minutes(1));
    EXPECT_EQ(routeLines(availability("OSL", "TRD", "2026-05-01", 1)["OutboundRoutes"]),
              std::vector<std::string>{"WM2401 1146"});  // WMCH24 keeps its 45 minutes
}

TEST_F(DemoBackendChangeOfFlight, UpgradeAcceptTakesEveryOfferedDirectDepartureAndTheNextFetchShowsIt) {
    logInAsChanges();
    const json before = changeProfileBooking("WMCH21");
    ASSERT_TRUE(before.is_object());
    const int leg = before["RouteList"][0]["FlightList"][0]["LegRef"];
    const json offers = availability("OSL", "BGO", "2026-05-02", 2)["OutboundRoutes"];
    ASSERT_EQ(offers.size(), 5u);
    for (const auto& offer : offers) {
        const json& flight = offer["FlightList"][0];
        // The booking's own flight is no other departure (and once moved off it, no longer offered).
        if (flight["FlightCode"] == "WM2101") continue;
        SCOPED_TRACE(flight["FlightCode"].get<std::string>());
        ASSERT_EQ(change("V1/Travel/UpgradeAccept", "WMCH21", "OSL", "BGO", flight["DepartureLocalDateTime"],
                         flight["FlightCode"]),
                  0);
        const json after = changeProfileBooking("WMCH21");
        const json& route = after["RouteList"][0];
        ASSERT_EQ(route["FlightList"].size(), 1u);
        EXPECT_EQ(route["FlightList"][0]["FlightCode"], flight["FlightCode"]);
        EXPECT_EQ(route["FlightList"][0]["LegRef"], leg);
        EXPECT_EQ(route["DepartureLocalDateTime"], flight["DepartureLocalDateTime"]);
        EXPECT_EQ(route["ArrivalLocalDateTime"], flight["ArrivalLocalDateTime"]);
        for (const auto& segment : after["SliceList"][0]["SegmentList"]) {
            EXPECT_EQ(segment["LegRef"], leg);
            EXPECT_EQ(segment["CheckinInfo"]["CheckinStatus"], 2);
        }
        // The way home stays.
        EXPECT_EQ(after["RouteList"][1], before["RouteList"][1]);
    }
    // The moved booking's flight is listed once by the airport's flight status.
    json departures = phone_.get("V1/Travel/DelayInfoAirport/OSL/2026-05-02/Departures/59.913900/10.752200");
    int listed = 0;
    for (const auto& flight : departures["FlighDataList"])
        listed += flight["FlightCode"] == offers.back()["FlightList"][0]["FlightCode"] ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

TEST_F(DemoBackendChangeOfFlight, UpgradeAcceptRefusesWhatCannotBeChanged) {
    logInAsChanges();
    struct Case {
        const char* what;
        const char* endpoint;
        const char* reference;
        const char* origin;
        const char* destination;
        const char* departure;
        const char* code;
        int result;
    };
    const Case cases[] = {
        {"a booking without change of flight", "V1/Travel/UpgradeAccept", "WMRT01", "OSL", "LHR", "2026-05-02T080000",
         "WM1601", -70},
        {"a departure not offered", "V1/Travel/UpgradeAccept", "WMCH21", "OSL", "BGO", "2026-05-02T153000", "WM999",
         -71},
        {"one free seat for two travellers", "V1/Travel/UpgradeAccept", "WMCH21", "OSL", "BGO", "2026-05-04T184500",
         "WM1109", -71},
        {"a cancelled departure", "V1/Travel/UpgradeAccept", "WMCH21", "OSL", "BGO", "2026-05-04T121500", "WM1105",
         -71},
        {"a pair the booking does not fly", "V1/Travel/UpgradeAccept", "WMCH21", "OSL", "LHR", "2026-05-02T080000",
         "WM1601", -71},
        {"a connection's first flight", "V1/Travel/UpgradeAccept", "WMCH23", "BGO", "OSL", "2026-05-04T101500",
         "WM1104", -71},
        {"a co-traveller checked in", "V1/Travel/UpgradeAccept", "WMCH22", "LHR", "OSL", "2026-05-01T160500", "WM1604",
         -73},
        {"a low fare", "V1/Travel/UpgradeAccept", "WMCH22", "OSL", "CPH", "2026-05-06T081500", "WM1401", -73},
        {"a low fare without charge", "V1/Travel/UpgradeAcceptNoCharge", "WMCH22", "OSL", "CPH", "2026-05-06T081500",
         "WM1401", 0},
        {"an unknown booking", "V1/Travel/UpgradeAccept", "WMZZ00", "OSL", "BGO", "2026-05-02T153000", "WM1107", -21},
        {"a malformed departure", "V1/Travel/UpgradeAccept", "WMCH21", "OSL", "BGO", "2026-05-02 15:30", "WM1107", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(change(c.endpoint, c.reference, c.origin, c.destination, c.departure, c.code), c.result);
    }
    EXPECT_EQ(demoCodeOf(phone_.post("V1/Travel/UpgradeAccept", {{"pnr", "WMCH21"}})), -1);
}

TEST_F(DemoBackendChangeOfFlight, AFlightLeavingWithinHalfAnHourCanNoLongerBeChanged) {
    logInAsChanges();
    // The fixtures' times follow the reference instant, so WMCH24 first moves to
    // a flight of fixed time: WM1203 at 11:30, exactly 30 minutes ahead.
    ASSERT_EQ(change("V1/Travel/UpgradeAccept", "WMCH24", "OSL", "TRD", "2026-05-01T113000", "WM1203"), 0);
    EXPECT_EQ(changeProfileBooking("WMCH24")["RouteList"][0]["FlightList"][0]["FlightCode"], "WM1203");
    // A minute later it leaves within 30 minutes, whatever it would move to.
    backend_.setNow(kChangeNow + std::chrono::minutes(1));
    EXPECT_EQ(change("V1/Travel/UpgradeAccept", "WMCH24", "OSL", "TRD", "2026-05-02T070000", "WM1201"), -73);
    EXPECT_EQ(change("V1/Travel/UpgradeAcceptNoCharge", "WMCH24", "OSL", "TRD", "2026-05-02T070000", "WM1201"), -73);
    // Exactly 30 minutes ahead it may still change.
    backend_.setNow(kChangeNow);
    EXPECT_EQ(change("V1/Travel/UpgradeAccept", "WMCH24", "OSL", "TRD", "2026-05-02T070000", "WM1201"), 0);
    EXPECT_EQ(changeProfileBooking("WMCH24")["RouteList"][0]["FlightList"][0]["FlightCode"], "WM1201");
}

}  // namespace demo_change_of_flight_tests

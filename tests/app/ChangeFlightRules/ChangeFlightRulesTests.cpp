// The rules of a change of flight: which flights of a stored booking may be
// changed, the seats, the window of alternatives, the change test and the
// time rule at confirmation on the device's clock.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <algorithm>
#include <functional>
#include "Controllers/ORBChangeFlightRules.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjectsTestSupport.h"
#include "Foundation/NSSet.h"

namespace change_flight_rules_tests {

constexpr double kNoDeparture = std::numeric_limits<double>::quiet_NaN();

// A flight of the booking: its leg, code, airports and route.
struct LegSpec {
    int leg;
    int route;  // RouteRef: flights of one route make a connection
    const char* origin;
    const char* destination;
};

// A traveller's segment: leg, traveller, fare (nullptr: none), check-in status (-1: no record).
struct SegmentSpec {
    int leg;
    int pax;
    const char* fare;
    int status;
};

std::string bookingText(const std::string& reference, const std::vector<LegSpec>& legs,
                        const std::vector<SegmentSpec>& segments) {
    std::string routes;
    for (int route = 1; route <= 9; ++route) {
        std::string flights;
        for (const auto& leg : legs) {
            if (leg.route != route) continue;
            if (!flights.empty()) flights += ",";
            flights += R"({"LegRef": )" + std::to_string(leg.leg) + R"(, "FlightCode": "WM)" +
                       std::to_string(100 + leg.leg) + R"(", "Origin": ")" + leg.origin + R"(", "Destination": ")" +
                       leg.destination + R"("})";
        }
        if (flights.empty()) continue;
        if (!routes.empty()) routes += ",";
        routes += R"({"RouteRef": )" + std::to_string(route) + R"(, "FlightList": [)" + flights + "]}";
    }
    std::string segmentList;
    std::vector<int> travellers;
    for (const auto& segment : segments) {
        if (!segmentList.empty()) segmentList += ",";
        segmentList += R"({"LegRef": )" + std::to_string(segment.leg) + R"(, "PaxRef": )" + std::to_string(segment.pax);
        if (segment.fare) segmentList += R"(, "FareType": ")" + std::string(segment.fare) + R"(")";
        if (segment.status >= 0)
            segmentList += R"(, "CheckinInfo": {"CheckinStatus": )" + std::to_string(segment.status) + "}";
        segmentList += "}";
        if (std::find(travellers.begin(), travellers.end(), segment.pax) == travellers.end())
            travellers.push_back(segment.pax);
    }
    std::string travellerList;
    for (int pax : travellers) {
        if (!travellerList.empty()) travellerList += ",";
        travellerList += R"({"PaxRef": )" + std::to_string(pax) + R"(, "FirstName": "T", "LastName": "Nordvik"})";
    }
    return R"({"Reference": ")" + reference + R"(", "ChangeFlightEnabled": true, "RouteList": [)" + routes +
           R"(], "SliceList": [{"CheckinAllowed": false, "SegmentList": [)" + segmentList +
           R"(]}], "TravellerList": [)" + travellerList + "]}";
}

class ChangeFlightRulesTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(gmtSeconds(2026, 12, 14, 10, 0, 0)));
    }
    void TearDown() override {
        clock_.setDate(nullptr);
        DataObjectsTest::TearDown();
    }

    // The booking stored, each flight leaving `secondsOfLeg(leg)` from now
    // (NaN: no departure) on an airport clock that reads the device's, an hour long.
    template <class SecondsOfLeg>
    std::shared_ptr<BookingMO> storeBooking(const std::string& reference, const std::vector<LegSpec>& legs,
                                            const std::vector<SegmentSpec>& segments, SecondsOfLeg secondsOfLeg) {
        auto booking = mapBooking(jsonObject(bookingText(reference, legs, segments)));
        EXPECT_TRUE(booking);
        if (!booking) return nullptr;
        auto now = NSDate::date();
        for (const auto& flight : booking->compileFlightList()) {
            const double seconds = secondsOfLeg(flight->legRefValue());
            flight->setSynchronizedCoreData(now);
            flight->setCurrentLocalTimeAtOrigin(now);
            flight->setDepartureLocalDateTime(std::isnan(seconds) ? nullptr : now->dateByAddingTimeInterval(seconds));
            flight->setArrivalLocalDateTime(std::isnan(seconds) ? nullptr
                                                                : now->dateByAddingTimeInterval(seconds + 3600));
        }
        for (const auto& route : objectsOfSet<RouteMO>(booking->routeList())) {
            auto first = route->firstFlight();
            route->setDepartureLocalDateTime(first ? first->departureLocalDateTime() : nullptr);
        }
        EXPECT_TRUE(CDK_save(context_));
        return booking;
    }

    static std::vector<int> legsOf(const std::vector<std::shared_ptr<SegmentMO>>& segments) {
        std::vector<int> legs;
        for (const auto& segment : segments) legs.push_back(segment->legRefValue());
        return legs;
    }

    NSManualClock clock_;
};

TEST_F(ChangeFlightRulesTest, WhichFlightsMayBeChanged) {
    struct Case {
        const char* what;
        const char* fare;
        int ownStatus;    // -1: no check-in record
        int otherStatus;  // -1: travels alone
        bool legHasFlight;
        double seconds;
        bool connection;
        bool listed;
    };
    const Case cases[] = {
        {"FLEX", "FLEX", 2, -1, true, 86400, false, true},
        {"FULLFLEX", "FULLFLEX", 2, -1, true, 86400, false, true},
        {"fare in small letters", "flex", 2, -1, true, 86400, false, false},
        {"LOW fare", "LOW", 2, -1, true, 86400, false, false},
        {"no fare", nullptr, 2, -1, true, 86400, false, false},
        {"checked in itself", "FLEX", 1, -1, true, 86400, false, false},
        {"status 0", "FLEX", 0, -1, true, 86400, false, false},
        {"no check-in record", "FLEX", -1, -1, true, 86400, false, false},
        {"co-traveller checked in", "FLEX", 2, 1, true, 86400, false, false},
        {"co-traveller not checked in", "FLEX", 2, 2, true, 86400, false, true},
        {"leg without flight", "FLEX", 2, -1, false, 86400, false, false},
        {"1799 s", "FLEX", 2, -1, true, 1799, false, false},
        {"1800 s", "FLEX", 2, -1, true, 1800, false, false},
        {"1801 s", "FLEX", 2, -1, true, 1801, false, true},
        {"no departure", "FLEX", 2, -1, true, kNoDeparture, false, false},
        {"left an hour ago", "FLEX", 2, -1, true, -3600, false, false},
        {"connection", "FLEX", 2, -1, true, 86400, true, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reference = "WR" + std::to_string(10 + number++);
        std::vector<LegSpec> legs = {{1, 1, "OSL", "BGO"}};
        if (c.connection) legs.push_back({2, 1, "BGO", "TRD"});
        const int leg = c.legHasFlight ? 1 : 7;
        std::vector<SegmentSpec> segments = {{leg, 1, c.fare, c.ownStatus}};
        if (c.otherStatus >= 0) segments.push_back({leg, 2, c.fare, c.otherStatus});
        if (c.connection) segments.push_back({2, 1, c.fare, c.ownStatus});
        const double seconds = c.seconds;
        auto booking =
            storeBooking(reference, legs, segments, [&](int l) { return l == 1 ? seconds : seconds + 7200; });
        ASSERT_TRUE(booking);
        auto listed = ORBChangeFlightRules::changeableSegments(booking);
        // Two travellers on one flight still make one entry.
        EXPECT_EQ(legsOf(listed), c.listed ? std::vector<int>{1} : std::vector<int>{});
    }
    EXPECT_TRUE(ORBChangeFlightRules::changeableSegments(nullptr).empty());
}

// The first traveller's segment fails (its fare), the second's passes: the
// leg is listed by the second, so a leg is not given up after its first segment.
TEST_F(ChangeFlightRulesTest, ALegIsListedByTheFirstOfItsSegmentsThatPasses) {
    auto booking = storeBooking("WRMIX1", {{1, 1, "OSL", "BGO"}}, {{1, 1, "LOW", 2}, {1, 2, "FLEX", 2}},
                                [](int) { return 86400.0; });
    ASSERT_TRUE(booking);
    auto listed = ORBChangeFlightRules::changeableSegments(booking);
    ASSERT_EQ(legsOf(listed), std::vector<int>{1});
    EXPECT_EQ(listed[0]->paxRefValue(), 2);
}

TEST_F(ChangeFlightRulesTest, EntriesSortBySameBookingsFlightsNotOthersWithTheSameLegNumbers) {
    // Another booking with the same leg numbers in the opposite order, stored first.
    storeBooking("WROTH1", {{1, 1, "OSL", "LHR"}, {2, 2, "LHR", "OSL"}}, {{1, 1, "FLEX", 2}, {2, 1, "FLEX", 2}},
                 [](int leg) { return leg == 1 ? 86400.0 : 10 * 86400.0; });
    auto booking = storeBooking("WROWN1", {{1, 1, "OSL", "BGO"}, {2, 2, "BGO", "OSL"}, {3, 3, "OSL", "TRD"}},
                                {{1, 1, "FULLFLEX", 2},
                                 {2, 1, "FULLFLEX", 2},
                                 {3, 1, "FULLFLEX", 2},
                                 {1, 2, "FULLFLEX", 2},
                                 {2, 2, "FULLFLEX", 2},
                                 {3, 2, "FULLFLEX", 2}},
                                [](int leg) { return leg == 1   ? 5 * 86400.0
                                                     : leg == 2 ? 2 * 86400.0
                                                                : 8 * 86400.0; });
    ASSERT_TRUE(booking);
    EXPECT_EQ(legsOf(ORBChangeFlightRules::changeableSegments(booking)), (std::vector<int>{2, 1, 3}));
}

TEST_F(ChangeFlightRulesTest, SeatsAreTheBookingsSegmentsOnTheLeg) {
    auto booking = storeBooking("WRSEAT", {{1, 1, "OSL", "BGO"}, {2, 2, "BGO", "OSL"}},
                                {{1, 1, "FLEX", 2}, {1, 2, "FLEX", 2}, {2, 1, "FLEX", 2}}, [](int) { return 86400.0; });
    ASSERT_TRUE(booking);
    EXPECT_EQ(ORBChangeFlightRules::numberOfSeats(booking, booking->findFlightWithLegRef(1)), 2u);
    EXPECT_EQ(ORBChangeFlightRules::numberOfSeats(booking, booking->findFlightWithLegRef(2)), 1u);
    EXPECT_EQ(ORBChangeFlightRules::numberOfSeats(booking, nullptr), 0u);
    EXPECT_EQ(ORBChangeFlightRules::numberOfSeats(nullptr, booking->findFlightWithLegRef(1)), 0u);
}

TEST(ChangeFlightRulesWindow, StartLengthAndSelection) {
    struct Case {
        std::size_t count;
        std::optional<std::size_t> original;
        ORBChangeFlightWindow window;
    };
    const Case cases[] = {
        {6, 5, {2, 4, 3}},                        // pushed back to end at the last route: original fourth
        {6, 2, {1, 4, 1}},                        // one route before the original: original second
        {4, 3, {0, 4, 3}},                        // fewer than five: from the start
        {9, 0, {0, 4, 0}},                        // the first route
        {5, 4, {1, 4, 3}},                        // the last of five
        {9, 4, {3, 4, 1}},                        // room on both sides
        {7, std::nullopt, {0, 4, std::nullopt}},  // not found: no selection
        {3, std::nullopt, {0, 3, std::nullopt}},  // fewer than four routes: all of them
        {2, 1, {0, 2, 1}},                        // the least that makes a window
        {1, 0, {0, 0, std::nullopt}},             // one route: no window
        {0, std::nullopt, {0, 0, std::nullopt}},  // none
        {6, 6, {0, 4, std::nullopt}},             // an index beyond the routes counts as not found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "N " << c.count << ", i " << (c.original ? int(*c.original) : -1));
        auto window = ORBChangeFlightRules::windowForRoutes(c.count, c.original);
        EXPECT_EQ(window.start, c.window.start);
        EXPECT_EQ(window.length, c.window.length);
        EXPECT_EQ(window.selected, c.window.selected);
    }
}

class ChangeFlightRulesRoutesTest : public ChangeFlightRulesTest {
protected:
    // A route of an availability answer: flights at the given hours after the reference instant.
    std::shared_ptr<RouteMO> route(const char* origin, const char* destination, std::vector<double> hours) {
        auto route = RouteMO::createInContext(context_);
        route->setOrigin(NSStr(origin));
        route->setDestination(NSStr(destination));
        auto base = NSDate::date();
        for (std::size_t i = 0; i < hours.size(); ++i) {
            auto flight = FlightMO::createInContext(context_);
            flight->setFlightCode(NSStr("WM" + std::to_string(500 + codes_++)));
            flight->setOrigin(NSStr(i == 0 ? origin : "CPH"));
            flight->setDestination(NSStr(i + 1 == hours.size() ? destination : "CPH"));
            flight->setDepartureLocalDateTime(base->dateByAddingTimeInterval(hours[i] * 3600));
            flight->setRoute(route);
        }
        if (!hours.empty()) route->setDepartureLocalDateTime(base->dateByAddingTimeInterval(hours[0] * 3600));
        return route;
    }
    int codes_ = 0;
};

TEST_F(ChangeFlightRulesRoutesTest, RoutesWithoutFlightsAreDroppedAndConnectionsLeftOutOfTheWindow) {
    auto late = route("OSL", "BGO", {9});
    auto early = route("OSL", "BGO", {2});
    auto connection = route("OSL", "BGO", {4, 6});
    auto empty = route("OSL", "BGO", {});
    auto middle = route("OSL", "BGO", {5});
    auto set = NSSet::setWithObjects({late, early, connection, empty, middle});

    testing::internal::CaptureStderr();
    auto sorted = ORBChangeFlightRules::sortedRoutesWithFlights(set);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Route OSL-BGO holds no flight, left out"), std::string::npos) << log;
    EXPECT_EQ(sorted, (std::vector<std::shared_ptr<RouteMO>>{early, connection, middle, late}));
    // Asked for, the kept routes' first flights come in the same order (the
    // connection's earlier leg), in place of what the list held.
    std::vector<std::shared_ptr<FlightMO>> firstFlights{empty->firstFlight(), early->firstFlight()};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ORBChangeFlightRules::sortedRoutesWithFlights(set, &firstFlights), sorted);
    (void)testing::internal::GetCapturedStderr();
    ASSERT_EQ(firstFlights.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(firstFlights[i]);
        EXPECT_EQ(firstFlights[i]->route(), sorted[i]);
        EXPECT_TRUE(
            firstFlights[i]->departureLocalDateTime()->isEqualToDate(sorted[i]->departureLocalDateTime().get()));
    }

    auto direct = ORBChangeFlightRules::directRoutes(sorted);
    EXPECT_EQ(direct, (std::vector<std::shared_ptr<RouteMO>>{early, middle, late}));
    // The original is the middle route's flight: second of the three direct routes.
    auto original = middle->firstFlight();
    EXPECT_EQ(ORBChangeFlightRules::indexOfOriginalRoute(direct, original), std::optional<std::size_t>(1));
    EXPECT_EQ(ORBChangeFlightRules::windowForRoutes(direct.size(), 1), (ORBChangeFlightWindow{0, 3, 1}));
}

TEST_F(ChangeFlightRulesRoutesTest, TheOriginalRouteIsFoundByDepartureAndAirports) {
    auto mine = route("OSL", "BGO", {5});
    auto original = mine->firstFlight();
    struct Case {
        const char* what;
        std::shared_ptr<RouteMO> candidate;
        bool found;
    };
    const Case cases[] = {
        {"same departure and airports", route("OSL", "BGO", {5}), true},
        {"another departure", route("OSL", "BGO", {6}), false},
        {"another origin", route("TRF", "BGO", {5}), false},
        {"another destination", route("OSL", "SVG", {5}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = route("OSL", "BGO", {1});
        auto index = ORBChangeFlightRules::indexOfOriginalRoute({other, c.candidate}, original);
        EXPECT_EQ(index, c.found ? std::optional<std::size_t>(1) : std::nullopt);
    }
    original->setRoute(nullptr);
    EXPECT_EQ(ORBChangeFlightRules::indexOfOriginalRoute({mine}, original), std::nullopt);
    EXPECT_EQ(ORBChangeFlightRules::indexOfOriginalRoute({mine}, nullptr), std::nullopt);
}

TEST_F(ChangeFlightRulesRoutesTest, AChangeDiffersInCodeTimesOrAirports) {
    auto flightLike = [&](auto&& change) {
        auto flight = FlightMO::createInContext(context_);
        flight->setFlightCode(NSStr("WM1105"));
        flight->setOrigin(NSStr("OSL"));
        flight->setDestination(NSStr("BGO"));
        flight->setDepartureLocalDateTime(gmtDate(2026, 12, 15, 12, 15));
        flight->setArrivalLocalDateTime(gmtDate(2026, 12, 15, 13, 5));
        change(*flight);
        return flight;
    };
    auto original = flightLike([](FlightMO&) {});
    struct Case {
        const char* what;
        std::function<void(FlightMO&)> change;
        bool isChange;
    };
    const Case cases[] = {
        {"the same departure", [](FlightMO&) {}, false},
        {"the same with another gate", [](FlightMO& f) { f.setOriginGate(NSStr("B9")); }, false},
        {"code", [](FlightMO& f) { f.setFlightCode(NSStr("WM1107")); }, true},
        {"departure", [](FlightMO& f) { f.setDepartureLocalDateTime(gmtDate(2026, 12, 15, 12, 16)); }, true},
        {"arrival", [](FlightMO& f) { f.setArrivalLocalDateTime(gmtDate(2026, 12, 15, 13, 6)); }, true},
        {"origin", [](FlightMO& f) { f.setOrigin(NSStr("TRF")); }, true},
        {"destination", [](FlightMO& f) { f.setDestination(NSStr("SVG")); }, true},
        {"no code", [](FlightMO& f) { f.setFlightCode(nullptr); }, true},
        {"no arrival", [](FlightMO& f) { f.setArrivalLocalDateTime(nullptr); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ORBChangeFlightRules::isChange(flightLike(c.change), original), c.isChange);
    }
    EXPECT_FALSE(ORBChangeFlightRules::isChange(nullptr, nullptr));
    EXPECT_TRUE(ORBChangeFlightRules::isChange(original, nullptr));
}

TEST_F(ChangeFlightRulesRoutesTest, ConfirmationNeedsHalfAnHourOnTheDevicesClock) {
    // The stored departure is the origin's wall clock kept as GMT; the device
    // synchronised at the reference instant, when the origin's clock read
    // `offset` minutes ahead of UTC.
    const int offsets[] = {60, -300, 330};
    const double seconds[] = {1799, 1800, 1801};
    for (int offset : offsets) {
        for (double s : seconds) {
            SCOPED_TRACE(testing::Message() << "UTC offset " << offset << " min, " << s << " s ahead");
            auto flight = FlightMO::createInContext(context_);
            auto now = NSDate::date();
            auto atOrigin = now->dateByAddingTimeInterval(offset * 60.0);
            flight->setSynchronizedCoreData(now);
            flight->setCurrentLocalTimeAtOrigin(atOrigin);
            flight->setDepartureLocalDateTime(atOrigin->dateByAddingTimeInterval(s));
            // A delay does not count here: the scheduled time does.
            flight->setEstimatedDepartureDelayValue(45);
            EXPECT_EQ(ORBChangeFlightRules::leavesTimeToConfirmChange(flight), s >= 1800);
            EXPECT_DOUBLE_EQ(ORBChangeFlightRules::scheduledDepartureDeviceDateTime(flight)->timeIntervalSinceNow(), s);
        }
    }
    // The device clock a day off the airport's: the shift follows the readings.
    auto flight = FlightMO::createInContext(context_);
    auto now = NSDate::date();
    flight->setSynchronizedCoreData(now);
    flight->setCurrentLocalTimeAtOrigin(now->dateByAddingTimeInterval(86400));
    flight->setDepartureLocalDateTime(now->dateByAddingTimeInterval(86400 + 3600));
    EXPECT_TRUE(ORBChangeFlightRules::leavesTimeToConfirmChange(flight));
    // Without the readings the stored time is taken as it is.
    flight->setCurrentLocalTimeAtOrigin(nullptr);
    EXPECT_DOUBLE_EQ(ORBChangeFlightRules::scheduledDepartureDeviceDateTime(flight)->timeIntervalSinceNow(),
                     86400 + 3600);
    // Departing now, gone an hour ago, or without a departure: refused.
    flight->setDepartureLocalDateTime(now);
    EXPECT_FALSE(ORBChangeFlightRules::leavesTimeToConfirmChange(flight));
    flight->setDepartureLocalDateTime(now->dateByAddingTimeInterval(-3600));
    EXPECT_FALSE(ORBChangeFlightRules::leavesTimeToConfirmChange(flight));
    flight->setDepartureLocalDateTime(nullptr);
    EXPECT_FALSE(ORBChangeFlightRules::leavesTimeToConfirmChange(flight));
    EXPECT_EQ(ORBChangeFlightRules::scheduledDepartureDeviceDateTime(flight), nullptr);
    EXPECT_FALSE(ORBChangeFlightRules::leavesTimeToConfirmChange(nullptr));
}

// A screen names the same airports on several labels and keeps their texts:
// a code it knows is not looked up again (a renamed airport keeps the text the
// screen showed first), a code it does not know is looked up and kept, the
// code alone when the store has no such airport.
TEST_F(ChangeFlightRulesTest, AirportTextsAreLookedUpOnceForAScreenThatKeepsThem) {
    auto oslo = DestinationMO::createInContext(context_);
    oslo->setIataAirportCode(NSStr("OSL"));
    oslo->setDisplayName(NSStr("Oslo"));
    ASSERT_TRUE(CDK_save(context_));
    ORBChangeFlightRules::AirportTexts known;
    EXPECT_EQ(ORBChangeFlightRules::airportText(NSStr("OSL"), &known)->text(), "Oslo (OSL)");
    EXPECT_EQ(ORBChangeFlightRules::airportText(NSStr("XYZ"), &known)->text(), "XYZ") << "not in the store";
    EXPECT_EQ(ORBChangeFlightRules::airportText(nullptr, &known)->text(), "");
    EXPECT_EQ(known.size(), 2u);

    oslo->setDisplayName(NSStr("Gardermoen"));
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(ORBChangeFlightRules::airportText(NSStr("OSL"), &known)->text(), "Oslo (OSL)") << "kept";
    EXPECT_EQ(ORBChangeFlightRules::airportText(NSStr("OSL"))->text(), "Gardermoen (OSL)") << "looked up";
    const auto end = ORBChangeFlightRules::colloquialEndText(NSDate::date(), NSStr("OSL"), &known);
    EXPECT_NE(end->text().find("Oslo (OSL)"), std::string::npos) << end->text();
}

// A screen keeps the colloquial day texts it made: a kept text is the one made
// anew for every time of the day it names (its first and last second, either
// side of 1970), and a text kept before midnight is not shown after it
// ("Tomorrow" becomes "Today").
TEST_F(ChangeFlightRulesTest, KeptDayTextsAreTheOnesMadeAnewOnTheDayTheyAreShown) {
    const double times[] = {gmtSeconds(2026, 12, 14, 0, 0, 0),  gmtSeconds(2026, 12, 14, 23, 59, 59),
                            gmtSeconds(2026, 12, 15, 0, 0, 0),  gmtSeconds(2026, 12, 15, 23, 30, 0),
                            gmtSeconds(2026, 12, 16, 6, 0, 0),  gmtSeconds(2026, 12, 13, 23, 59, 59),
                            gmtSeconds(1969, 12, 31, 23, 0, 0), gmtSeconds(1970, 1, 1, 0, 30, 0)};
    ORBChangeFlightRules::DayTexts days;
    auto expectMadeAnew = [&](const char* when) {
        for (double seconds : times) {
            const auto time = NSDate::dateWithTimeIntervalSince1970(seconds);
            EXPECT_EQ(ORBChangeFlightRules::colloquialEndText(time, NSStr("OSL"), nullptr, &days)->text(),
                      ORBChangeFlightRules::colloquialEndText(time, NSStr("OSL"))->text())
                << when << ", " << seconds;
        }
    };
    expectMadeAnew("first made");
    expectMadeAnew("kept");
    const auto tomorrow = NSDate::dateWithTimeIntervalSince1970(times[2]);
    const auto before = ORBChangeFlightRules::colloquialEndText(tomorrow, NSStr("OSL"), nullptr, &days)->text();
    clock_.setDate(NSDate::dateWithTimeIntervalSince1970(gmtSeconds(2026, 12, 15, 0, 10, 0)));
    expectMadeAnew("past midnight");
    EXPECT_NE(ORBChangeFlightRules::colloquialEndText(tomorrow, NSStr("OSL"), nullptr, &days)->text(), before);
}

}  // namespace change_flight_rules_tests

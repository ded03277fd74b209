// The travel history and its group numbering, the booking summaries, flight
// status by flight and by airport (with the eleven kept searches), the
// availability search, and the calls whose answer is only handed on.
#include <map>

#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/BookingSummaryMO.h"
#include "DataObjects/ManagedObjects/DelayInfoAirportMO.h"
#include "DataObjects/ManagedObjects/DelayInfoFlightMO.h"
#include "DataObjects/ORBAvailabilityForm.h"
#include "Services/ORBTravelService.h"
#include "TestSupport/Dates.h"
#include "TravelTest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::UnorderedElementsAre;

// Drives the travel service's history, summary, status, availability and hand-on calls against a
// scripted backend and checks the callback, the request sent and the rows stored. A test scripts
// the answer first, then makes the call and waits for its callback; some store data directly
// through a save block instead, which sends no request. Time matters throughout: later() moves the
// clock on, so that stored data becomes due or searches get distinct dates, while checks for an
// interval of 0 rely on the clock not having moved since the save.
class TravelCalls : public TravelTest {
protected:
    std::shared_ptr<CLLocation> position() { return ORBLocationManager::sharedORBLocationManager()->currentLocation(); }

    // One save on the main thread, in the default context.
    static void save(const CDKCoreDataAction::ContextBlock& block) { CDKCoreDataAction::saveDataWithBlock(block); }

    // A history answer: {pnr, flight code, day of May 2026 of the departure}.
    static std::string historyAnswer(const std::vector<std::tuple<const char*, const char*, int>>& summaries) {
        // The day is appended to "2026-05-0", so it must be a single digit: 5 gives
        // "2026-05-05T120000", while 10 would give a malformed date.
        std::string answer = R"({"list": [)";
        for (std::size_t i = 0; i < summaries.size(); ++i) {
            auto [pnr, code, day] = summaries[i];
            answer += std::string(i ? ", " : "") + R"({"Pnr": ")" + pnr + R"(", "FlightCode": ")" + code +
                      R"(", "DepartureScheduledLocalDateTime": "2026-05-0)" + std::to_string(day) + R"(T120000"})";
        }
        return answer + "]}";
    }
    // "pnr/code" -> order of every stored summary.
    std::map<std::string, int> orders() {
        // The flight code is part of the key because several summaries share a reservation: "X/X1"
        // and "X/X2" are separate entries that may hold the same number. Comparing maps also makes
        // the order in which rows are fetched irrelevant.
        std::map<std::string, int> found;
        for (const auto& row :
             objectsOfArray<ArchivedBookingSummaryMO>(ArchivedBookingSummaryMO::findAllInContext(context_)))
            found[textOf(row->pnr()) + "/" + textOf(row->flightCode())] = row->orderValue();
        return found;
    }
    ServiceOutcome flightStatus(const char* code, const std::shared_ptr<NSDate>& day, const std::string& answer) {
        // The answer has to be scripted before the service is called, since the request goes out
        // during that call. Waiting before the return also keeps the local callback recorder alive
        // until the answer has come.
        demoBackend().script("V1/Travel/DelayInfoFlight", DemoAnswer::envelope(0, "", answer));
        AwaitCallBack done;
        ORBTravelService::delayInfoFlight(NSStr(code), day, position(), done.callBack());
        return done.wait("the flight status");
    }
    ServiceOutcome airportStatus(const char* airport, const std::shared_ptr<NSDate>& day, const std::string& answer) {
        demoBackend().script("V1/Travel/DelayInfoAirport", DemoAnswer::envelope(0, "", answer));
        AwaitCallBack done;
        ORBTravelService::delayInfoAirport(NSStr(airport), day, NSStr("Departures"), position(), done.callBack());
        return done.wait("the airport status");
    }
};

// Numbering by reservation: X1 (day 5), Y1 (day 4), X2 (day 3) give X = 0, Y = 1; a
// fourth summary Z (day 1) gets 3: the counter moves on at every row. Numbers
// given once stay at the next refresh.
TEST_F(TravelCalls, TravelHistoryIsNumberedInGroupsPerReservation) {
    // The second round lists the trips earliest first, yet Z gets 3 and not 0: the counting runs
    // from the latest departure, X1 at 0, Y1 at 1, X2 at 2, Z at 3. In the third round W comes
    // first and gets 0, which X already holds, so a number is not unique to one reservation.
    struct Round {
        std::vector<std::tuple<const char*, const char*, int>> summaries;
        std::map<std::string, int> orders;
    } rounds[] = {
        {{{"X", "X1", 5}, {"Y", "Y1", 4}, {"X", "X2", 3}}, {{"X/X1", 0}, {"X/X2", 0}, {"Y/Y1", 1}}},
        {{{"Z", "Z1", 1}, {"X", "X2", 3}, {"Y", "Y1", 4}, {"X", "X1", 5}},
         {{"X/X1", 0}, {"X/X2", 0}, {"Y/Y1", 1}, {"Z/Z1", 3}}},
        // A later trip comes first in the list; the numbered rows keep theirs.
        {{{"W", "W1", 6}, {"X", "X1", 5}, {"Y", "Y1", 4}, {"X", "X2", 3}, {"Z", "Z1", 1}},
         {{"W/W1", 0}, {"X/X1", 0}, {"X/X2", 0}, {"Y/Y1", 1}, {"Z/Z1", 3}}},
    };
    // The history hangs on the logged-in user, who must be stored before the first save; the check
    // in the loop reads it back through findLoggedInUser.
    storeUser(true);
    int number = 0;
    for (const auto& round : rounds) {
        SCOPED_TRACE(number++);
        save([&](const auto& context) {
            ORBTravelService::saveTravelHistory(objectFromJSONString(*NSStr(historyAnswer(round.summaries))), context);
        });
        EXPECT_EQ(orders(), round.orders);
        // The user's history grows with the rounds, 3, 4 and 5 summaries. Nothing is deleted in
        // between, so rows from earlier rounds have to be found again and reused, not inserted
        // twice.
        EXPECT_EQ(UserMO::findLoggedInUser()->history()->count(), round.summaries.size());
    }
}

TEST_F(TravelCalls, TheHistoryIsFetchedForTheLoggedInUserAndCachedWhileFresh) {
    storeUser(true);
    demoBackend().script("V1/Travel/Bookings",
                         DemoAnswer::envelope(0, "", historyAnswer({{"X", "X1", 5}, {"Y", "Y1", 4}})));
    AwaitCallBack done;
    ORBTravelService::bookingsLocation(position(), done.callBack());
    auto outcome = done.wait();
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto history = as<NSSet>(resultOf(outcome));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->count(), 2u);
    auto sent = requestsTo("V1/Travel/Bookings");
    ASSERT_EQ(sent.size(), 1u);
    // The position travels in the path with six decimals, latitude before longitude.
    EXPECT_THAT(sent[0].target, EndsWith("/V1/Travel/Bookings/-33.918861/-70.543000"));
    for (const auto& row : objectsOfSet<ArchivedBookingSummaryMO>(history))
        EXPECT_EQ(row->lastUpdated()->timeIntervalSinceDate(*NSDate::date()), 0);

    // Stamped at this moment: answered at once from the store.
    AwaitCallBack cached;
    ORBTravelService::bookingsLocation(position(), cached.callBack());
    // Checked before any wait: the callback has to have run inside bookingsLocation itself. A
    // caller must therefore be ready for its callback before the call returns.
    ASSERT_TRUE(cached.arrived());
    EXPECT_EQ(as<NSSet>(resultOf(cached.wait()))->count(), 2u);

    // A list of the wrong shape is refused and the history kept.
    later();
    // The clock has moved on, so the history is due again and the call reaches the backend.
    // Without that step the stored history would be answered and the malformed list never seen.
    demoBackend().script("V1/Travel/Bookings", DemoAnswer::envelope(0, "", R"({"list": {"Pnr": "X"}})"));
    AwaitCallBack refused;
    ORBTravelService::bookingsLocation(position(), refused.callBack());
    EXPECT_EQ(refused.wait().statusCode(), -333444);
    EXPECT_EQ(UserMO::findLoggedInUser()->history()->count(), 2u);
}

TEST_F(TravelCalls, BookingSummariesReplaceTheUsersList) {
    storeUser(true);
    // The second answer drops A, repeats B and adds a bare number, which is no dictionary and is
    // skipped without failing the call.
    for (const char* answer : {R"({"list": [{"Pnr": "A", "FlightCode": "WM1"}, {"Pnr": "B", "FlightCode": "WM2"}]})",
                               R"({"list": [{"Pnr": "B", "FlightCode": "WM2"}, 3]})"}) {
        later();
        demoBackend().script("V1/Travel/ActiveBookings", DemoAnswer::envelope(0, "", answer));
        AwaitCallBack done;
        ORBTravelService::activeBookingsWithLocation(position(), done.callBack());
        auto outcome = done.wait();
        ASSERT_TRUE(outcome.success) << outcome.statusCode();
        auto readBack = as<NSSet>(resultOf(outcome));
        ASSERT_TRUE(readBack);
        // The callback hands over the same set of summaries that the user holds after the save, in
        // both rounds.
        EXPECT_TRUE(readBack->isEqual(UserMO::findLoggedInUser()->ticketSummaries()));
    }
    auto user = UserMO::findLoggedInUser();
    auto summaries = objectsOfSet<BookingSummaryMO>(user->ticketSummaries());
    // Only B is left in the user's list. The stored count of 2 checked below also shows that B was
    // matched to its existing row; a second insert would make it 3.
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(textOf(summaries[0]->pnr()), "B");
    EXPECT_EQ(user->ticketSummariesUpdated()->timeIntervalSinceDate(*NSDate::date()), 0);
    // The summary the answer no longer lists left the list but stays stored.
    EXPECT_EQ(BookingSummaryMO::countOfEntitiesWithContext(context_), 2u);
}

// A status answer lands on the stored flight of a booking; when the search
// that holds it is evicted, the booking keeps its flight.
TEST_F(TravelCalls, FlightStatusLandsOnABookingsFlightAndEvictionLeavesIt) {
    // The flight code and departure time here are the same as in the status answer further down,
    // which is what lets that answer land on this flight and not on a new one.
    save([](const auto& context) {
        ORBTravelService::saveActiveBookings(
            objectFromJSONString(*NSStr(bookingsAnswer({bookingJSON("P", "WM100", "2026-05-02T101500")}))), context);
    });
    // Held for the rest of the test, so that later checks can compare the object itself and not
    // merely its flight code.
    auto flight = booking("P")->compileFlightList().at(0);

    // Ten other searches first, a minute apart.
    for (int i = 0; i < 10; ++i) {
        later();
        // Saved with no answer, each of these searches, WM500 to WM509, is stored without a
        // flight. That is why the flight count below is still 1.
        save([&](const auto& context) {
            ORBTravelService::saveFlightStatus(nullptr, NSStr("WM" + std::to_string(500 + i)), NSStr("2026-05-02"),
                                               context);
        });
    }
    later();
    // 23:00 GMT is chosen because the path must still say 2026-05-02; formatted in a zone two
    // hours ahead, the day would become 3 May.
    auto outcome = flightStatus("WM100", gmtDate(2026, 5, 2, 23, 0),
                                R"({"FlightData": {"FlightCode": "WM100", "DepartureLocalDateTime": "2026-05-02T101500",
            "FlightStatusDeparture": "Delayed", "EstimatedDepartureDelay": 25}})");
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto sent = requestsTo("V1/Travel/DelayInfoFlight");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].target, EndsWith("/V1/Travel/DelayInfoFlight/WM100/2026-05-02/-33.918861/-70.543000"));
    auto search = as<DelayInfoFlightMO>(resultOf(outcome));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->flightData(), flight);
    EXPECT_EQ(textOf(flight->flightStatusDeparture()), "Delayed");
    EXPECT_EQ(flight->estimatedDepartureDelayValue(), 25);
    // One flight in the store means the status was written onto the booking's flight and no copy
    // was made. The eleven searches are the ten from the loop plus WM100's, so nothing has been
    // evicted yet.
    EXPECT_EQ(FlightMO::countOfEntitiesWithContext(context_), 1u);
    EXPECT_EQ(DelayInfoFlightMO::countOfEntitiesWithContext(context_), 11u);

    // The twelfth distinct search evicts the one searched most recently: WM100's.
    later();
    save([](const auto& context) {
        ORBTravelService::saveFlightStatus(nullptr, NSStr("WM999"), NSStr("2026-05-02"), context);
    });
    EXPECT_EQ(DelayInfoFlightMO::countOfEntitiesWithContext(context_), 11u);
    EXPECT_FALSE(DelayInfoFlightMO::findByFlightCode(NSStr("WM100"), NSStr("2026-05-02"), context_));
    // WM500 is the oldest search and survives, which rules out eviction of the least recent one.
    EXPECT_TRUE(DelayInfoFlightMO::findByFlightCode(NSStr("WM500"), NSStr("2026-05-02"), context_));
    // Deleting a search must clear the link from its flight and stop there. If the deletion
    // cascaded to the flight, the booking would lose a leg of its trip.
    ASSERT_EQ(booking("P")->compileFlightList().size(), 1u);
    EXPECT_EQ(booking("P")->compileFlightList()[0], flight);
    EXPECT_EQ(flight->delayInfoFlight(), nullptr);

    // A "FlightData" that is no dictionary is refused before anything is stored.
    later();
    // The dictionary is wrapped in a list here, so the shape is wrong although the content looks
    // right. The lookup below shows that not even an empty search was left behind for WM321.
    auto refused = flightStatus("WM321", gmtDate(2026, 5, 2), R"({"FlightData": [{"FlightCode": "WM321"}]})");
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.statusCode(), -333444);
    EXPECT_FALSE(DelayInfoFlightMO::findByFlightCode(NSStr("WM321"), NSStr("2026-05-02"), context_));
}

// "FlighDataList" (spelled so) becomes the row's flights; a value that is no
// list leaves them as they were and still calls back YES.
TEST_F(TravelCalls, AirportStatusKeepsItsFlightsWhenTheListIsMissingOrNoList) {
    // Of the five elements two are kept. "WM101" and null are no dictionaries, and WM102 is a
    // dictionary but has no departure time, so it is skipped as well.
    auto outcome = airportStatus("OSL", gmtDate(2026, 5, 2), R"({"FlighDataList": [
        {"FlightCode": "WM100", "DepartureLocalDateTime": "2026-05-02T101500", "FlightStatusDeparture": "On time"},
        "WM101", null,
        {"FlightCode": "WM102"},
        {"FlightCode": "WM103", "DepartureLocalDateTime": "2026-05-02T120000", "FlightStatusDeparture": "Cancelled"}]})");
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto row = as<DelayInfoAirportMO>(resultOf(outcome));
    ASSERT_TRUE(row);
    auto sent = requestsTo("V1/Travel/DelayInfoAirport");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].target,
                EndsWith("/V1/Travel/DelayInfoAirport/OSL/2026-05-02/Departures/-33.918861/-70.543000"));
    // Reads the row's flights anew at each call, so the same check serves after every refresh. The
    // set has no order, hence the unordered comparison.
    auto codes = [&] {
        std::vector<std::string> found;
        for (const auto& flight : objectsOfSet<FlightMO>(row->flightDataList()))
            found.push_back(textOf(flight->flightCode()));
        return found;
    };
    EXPECT_THAT(codes(), UnorderedElementsAre("WM100", "WM103"));
    // Counting all stored flights shows that the skipped elements were not stored loose, outside
    // the row's list.
    EXPECT_EQ(FlightMO::countOfEntitiesWithContext(context_), 2u);

    // The four answers are a missing key, a null, a dictionary and a list under the key
    // "FlightDataList". That last spelling is not the one read, so its empty list does not clear
    // the flights.
    for (const char* answer : {R"({})", R"({"FlighDataList": null})", R"({"FlighDataList": {"FlightCode": "X"}})",
                               R"({"FlightDataList": []})"}) {
        SCOPED_TRACE(answer);
        later();
        auto again = airportStatus("OSL", gmtDate(2026, 5, 2), answer);
        EXPECT_TRUE(again.success);
        EXPECT_EQ(resultOf(again), row);
        EXPECT_THAT(codes(), UnorderedElementsAre("WM100", "WM103"));
        // The search date moves to the present even though the flights were left alone, so a
        // recent date does not prove that the flights are recent.
        EXPECT_EQ(row->searchDate()->timeIntervalSinceDate(*NSDate::date()), 0);
    }
    // All five calls asked for the same airport, day and direction, and they share one row.
    EXPECT_EQ(DelayInfoAirportMO::countOfEntitiesWithContext(context_), 1u);
}

TEST_F(TravelCalls, AvailabilityIsKeptPerFormWithItsRouteLists) {
    auto form = std::make_shared<ORBAvailabilityForm>();
    form->setOrigin(NSStr("OSL"));
    form->setDestination(NSStr("BGO"));
    form->setNumberOfSeats(2);
    form->setDepartureDate(gmtDate(2026, 5, 3, 23, 30));  // late in the GMT day
    form->setLocation(position());

    // The form is captured by reference and read at each call, so a return date set on it later
    // takes part in the next search.
    auto search = [&](const std::string& answer) {
        demoBackend().script("V1/Travel/AvailabilityDay", DemoAnswer::envelope(0, "", answer));
        AwaitCallBack done;
        ORBTravelService::availabilityDay(form, done.callBack());
        return done.wait("the availability");
    };
    auto outcome = search(R"({"OutboundRoutes": [
        {"RouteId": 1, "FlightList": [{"FlightCode": "WM10", "DepartureLocalDateTime": "2026-05-03T070000"}]},
        "late",
        {"RouteId": 2, "FlightList": []}]})");
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto stored = as<AvailabilitySearchMO>(resultOf(outcome));
    ASSERT_TRUE(stored);
    // The text "late" is skipped, while route 2 counts although its flight list is empty: two
    // routes.
    EXPECT_EQ(stored->outboundRoutes()->count(), 2u);
    EXPECT_EQ(stored->returnRoutes()->count(), 0u);
    EXPECT_EQ(textOf(stored->origin()), "OSL");
    EXPECT_EQ(stored->numberOfSeatsValue(), 2);
    EXPECT_EQ(stored->returnDate(), nullptr);
    // A one-way form finds its search: the nil return date matches.
    EXPECT_EQ(AvailabilitySearchMO::findByForm(form, context_), stored);

    auto sent = requestsTo("V1/Travel/AvailabilityDay");
    ASSERT_EQ(sent.size(), 1u);
    auto body = bodyOf(sent[0]);
    ASSERT_TRUE(body);
    EXPECT_EQ(textOf(body->objectForKey("origin")), "OSL");
    EXPECT_EQ(textOf(body->objectForKey("destination")), "BGO");
    EXPECT_EQ(textOf(body->objectForKey("numberOfSeats")), "2");
    // The form's 23:30 GMT on 3 May is sent as 3 May. The day has to be taken in GMT, or a zone
    // ahead of it would ask for 4 May.
    EXPECT_EQ(textOf(body->objectForKey("departureDate")), "2026-05-03");
    // A one-way trip leaves the key out of the body altogether.
    EXPECT_EQ(body->objectForKey("returnDate"), nullptr);
    EXPECT_EQ(textOf(body->objectForKey("latitude")), "-33.918861");

    // Route lists of the wrong shape are refused; the stored search keeps its routes.
    later();
    // Each answer spoils a different list, a dictionary for the outbound routes and a text for the
    // return routes. One bad list is enough to refuse the whole answer.
    for (const char* answer : {R"({"OutboundRoutes": {"RouteId": 3}})", R"({"ReturnRoutes": "none"})"}) {
        SCOPED_TRACE(answer);
        auto refused = search(answer);
        EXPECT_FALSE(refused.success);
        EXPECT_EQ(refused.statusCode(), -333444);
        EXPECT_EQ(stored->outboundRoutes()->count(), 2u);
    }

    // With a return date: another search, both lists.
    form->setReturnDate(gmtDate(2026, 5, 7));
    auto roundTrip = search(R"({"OutboundRoutes": [{"RouteId": 1}], "ReturnRoutes": [{"RouteId": 4}]})");
    ASSERT_TRUE(roundTrip.success);
    auto second = as<AvailabilitySearchMO>(resultOf(roundTrip));
    ASSERT_TRUE(second);
    // Origin, destination, seats and departure are unchanged, so the return date alone makes this
    // a separate search. The first row stays, which gives the count of 2 below.
    EXPECT_NE(second, stored);
    EXPECT_EQ(second->returnRoutes()->count(), 1u);
    // Earlier searches in this test went to the same endpoint, so the last request is the one to
    // look at.
    EXPECT_EQ(textOf(bodyOf(requestsTo("V1/Travel/AvailabilityDay").back())->objectForKey("returnDate")), "2026-05-07");
    EXPECT_EQ(AvailabilitySearchMO::countOfEntitiesWithContext(context_), 2u);
}

// Check-in and the acceptances hand the answer on and store nothing; their
// bodies carry the caller's values as given.
TEST_F(TravelCalls, CallsWhoseAnswerIsHandedOn) {
    // P belongs to the profile, the kind of booking that an active bookings refresh with an empty
    // list would delete. Its survival at the end of each case shows that the answer was not
    // stored.
    storeBooking("P", false);
    auto paxList = as<NSArray>(objectFromJSONString(*NSStr(
        R"([{"firstname": "Ada", "lastname": "Nordvik", "ticketnumber": "0742100000001"},
            {"firstname": "Ole", "lastname": "Nordvik", "ticketnumber": "0742100000002"}])")));
    struct Case {
        const char* endpoint;
        std::function<void(const ORBServiceCallBack&)> call;
        std::map<std::string, std::string> body;  // the texts besides "paxlist", "latitude", "longitude"
    } cases[] = {
        {"V1/Travel/Checkin",
         [&](const auto& cb) {
             // The departure is passed as text and expected back letter for letter; no date
             // conversion takes place on the way to the body.
             ORBTravelService::checkin(NSStr("P"), NSStr("WM100"), NSStr("2026-05-02T101500"), NSStr("OSL"), paxList,
                                       position(), cb);
         },
         {{"pnr", "P"}, {"flightcode", "WM100"}, {"departuredate", "2026-05-02T101500"}, {"origin", "OSL"}}},
        {"V1/Travel/UpgradeAccept",
         [&](const auto& cb) {
             ORBTravelService::upgradeAcceptPnr(NSStr("P"), NSStr("OSL"), NSStr("BGO"), NSStr("2026-05-02T130000"),
                                                NSStr("WM104"), position(), cb);
         },
         {{"pnr", "P"},
          {"originairport", "OSL"},
          {"destinationairport", "BGO"},
          {"newdeparturelocaldatetime", "2026-05-02T130000"},
          {"flightcode", "WM104"}}},
        {"V1/Travel/UpgradeAcceptNoCharge",
         [&](const auto& cb) {
             ORBTravelService::upgradeAcceptNoChargePnr(NSStr("P"), NSStr("OSL"), NSStr("BGO"),
                                                        NSStr("2026-05-02T130000"), NSStr("WM104"), position(), cb);
         },
         {{"pnr", "P"},
          {"originairport", "OSL"},
          {"destinationairport", "BGO"},
          {"newdeparturelocaldatetime", "2026-05-02T130000"},
          {"flightcode", "WM104"}}},
        {"V1/Travel/AcceptChangedReservation",
         [&](const auto& cb) { ORBTravelService::acceptChangedReservationPnr(NSStr("P"), position(), cb); },
         {{"pnr", "P"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        demoBackend().script(c.endpoint, DemoAnswer::envelope(0, "", R"({"booking": []})"));
        AwaitCallBack done;
        c.call(done.callBack());
        auto outcome = done.wait();
        ASSERT_TRUE(outcome.success) << outcome.statusCode();
        // The call succeeds but hands over no result object, so a caller can rely only on the
        // success flag.
        EXPECT_EQ(resultOf(outcome), nullptr);
        auto sent = requestsTo(c.endpoint);
        // Has to stop the test when no request was recorded, because taking the last element of an
        // empty list is undefined.
        ASSERT_FALSE(sent.empty());
        auto body = bodyOf(sent.back());
        ASSERT_TRUE(body);
        for (const auto& [key, value] : c.body) EXPECT_EQ(textOf(body->objectForKey(key)), value) << key;
        EXPECT_EQ(textOf(body->objectForKey("latitude")), "-33.918861");
        // The exact count catches keys that the table does not name. Check-in has 4 texts, 2
        // coordinates and the passenger list, 7 in all; the changed reservation has 1 text and 2
        // coordinates, 3 in all.
        EXPECT_EQ(body->count(), c.body.size() + 2 + (body->objectForKey("paxlist") ? 1 : 0));
        // The list has been through JSON and back, so it is compared by content and not by
        // identity.
        if (auto sentPax = body->objectForKey("paxlist")) {
            EXPECT_TRUE(sentPax->isEqual(paxList));
        }
        drainMainRunLoop();
        // The answer's empty "booking" list touched nothing.
        EXPECT_THAT(storedReferences(), ElementsAre("P"));
    }
    // A refusal reaches the caller with its code.
    demoBackend().script("V1/Travel/Checkin", DemoAnswer::envelope(-30, "check-in is closed"));
    AwaitCallBack refused;
    ORBTravelService::checkin(NSStr("P"), NSStr("WM100"), NSStr("2026-05-02T101500"), NSStr("OSL"), paxList, nullptr,
                              refused.callBack());
    auto outcome = refused.wait();
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.statusCode(), -30);
    // Only the start of the message is compared, which leaves room for text after the server's own
    // words.
    EXPECT_THAT(textOf(outcome.result->message()), ::testing::StartsWith("check-in is closed"));
}

}  // namespace

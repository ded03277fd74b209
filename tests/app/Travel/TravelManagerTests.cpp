// The travel manager: the stored value at once and the request on a later
// turn of the main queue, no request without a callback, one callback per
// request of a refresh of all bookings, the direction texts and the two
// fetched-results controllers.
#include "CoreData/NSFetchedResultsController.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ORBAvailabilityForm.h"
#include "Foundation/NSOperationQueue.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Managers/ORBTravelManager.h"
#include "Services/ORBTravelService.h"
#include "TestSupport/Dates.h"
#include "TravelTest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

// Drives the travel manager against the demo backend. A test puts users and bookings in the store,
// scripts the backend's answers, makes the call and turns the main loop until the callbacks have
// come, then compares the request log and the store with what it expects. The helpers below act on
// shared state (the location manager, the API client's queue, the store), so a test that loops
// over a table of cases has to reset that state itself.
class TravelManager : public TravelTest {
protected:
    // Sets the position on the shared location manager. A request carries whichever position was
    // current when the manager read it, which lets a test tell the moment of the call from the
    // moment of sending.
    static void moveTo(double latitude, double longitude) {
        ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(
            std::make_shared<CLLocation>(latitude, longitude));
    }
    // Counts operations not yet finished, including one whose answer has already been handed over.
    // Zero after a call therefore proves something only if the queue was empty before it.
    static std::size_t requestsQueued() { return ORBAPIClient::sharedClient()->operationQueue()->operationCount(); }
    // No user and no booking stored, as on a fresh phone.
    static void forgetUsersAndBookings() {
        // Users and bookings go in one save, because both decide what a refresh sends: a logged-in
        // user brings the profile's request, and a booking added by reference brings one of its
        // own.
        CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
            for (const auto& user : objectsOfArray<UserMO>(UserMO::findAllInContext(context)))
                context->deleteObject(user);
            for (const auto& row : objectsOfArray<BookingMO>(BookingMO::findAllInContext(context)))
                context->deleteObject(row);
        });
    }
};

TEST_F(TravelManager, DirectionTexts) {
    // Only 0 and 1 have a text of their own. The values 3 and -1 show that a direction outside the
    // range falls back to the text of 2 instead of failing.
    const std::pair<int, const char*> cases[] = {
        {0, "Arrivals"}, {1, "Departures"}, {2, "All"}, {3, "All"}, {-1, "All"}};
    for (const auto& [direction, text] : cases)
        EXPECT_EQ(textOf(ORBTravelManager::stringFromDirectionEnum(direction)), text) << direction;
}

// Logged in with two bookings added by reference: three requests side by
// side and three callbacks, whatever their outcome.
TEST_F(TravelManager, ARefreshOfAllBookingsCallsBackOncePerRequest) {
    storeUser(true);
    storeBooking("S", true, "Dyke");
    storeBooking("T", true, "Berg");
    // P is not added by reference, so it gets no request of its own and is covered by the
    // profile's list: one request for the profile plus one each for S and T makes three.
    storeBooking("P", false);
    later();
    demoBackend().script("V1/Travel/ActiveFullBookings",
                         DemoAnswer::envelope(0, "", bookingsAnswer({bookingJSON("P")})));
    // Two answers for the same endpoint, one for each anonymous request. Which of S and T receives
    // the -21 is not fixed, so the test counts successes (the profile and one anonymous booking, 2
    // of 3) and does not ask which one failed.
    demoBackend().script("V1/Travel/AnonymousBooking", DemoAnswer::envelope(0, "", bookingsAnswer({bookingJSON("S")})));
    demoBackend().script("V1/Travel/AnonymousBooking", DemoAnswer::envelope(-21, "unknown"));
    int calls = 0, successes = 0;
    ORBTravelManager::fetchAllBookingsWithCallBack([&](bool success, const std::shared_ptr<ORBBaseObject>&) {
        ++calls;
        successes += success ? 1 : 0;
    });
    runMainLoopUntil([&] { return calls == 3; }, "three callbacks");
    // The wait ends at the third callback; draining afterwards gives a surplus fourth one the
    // chance to arrive and break the count.
    drainMainRunLoop();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(successes, 2);
    EXPECT_EQ(requestsTo("V1/Travel/ActiveFullBookings").size(), 1u);
    auto anonymous = requestsTo("V1/Travel/AnonymousBooking");
    ASSERT_EQ(anonymous.size(), 2u);
    std::vector<std::string> paths{anonymous[0].path, anonymous[1].path};
    // The requests run side by side and may be logged in either order, so the paths are sorted
    // before comparing. A path ends in reference, last name, latitude and longitude, with six
    // decimals: -70.543 is sent as -70.543000.
    std::sort(paths.begin(), paths.end());
    EXPECT_THAT(paths,
                ElementsAre(EndsWith("/S/Dyke/-33.918861/-70.543000"), EndsWith("/T/Berg/-33.918861/-70.543000")));
}

TEST_F(TravelManager, ARefreshWithNothingToRefreshSendsNothingAndNeverCallsBack) {
    struct Case {
        const char* name;
        bool user, loggedIn, anonymous;
        std::size_t calls;
    } cases[] = {
        {"nobody, nothing added by reference", false, false, false, 0},
        {"a user not logged in", true, false, false, 0},
        {"a user not logged in, one booking added by reference", true, false, true, 1},
        {"logged in, nothing added by reference", true, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetUsersAndBookings();
        if (c.user) storeUser(c.loggedIn);
        if (c.anonymous) storeBooking("S", true, "Dyke");
        later();
        demoBackend().clearRequests();
        demoBackend().script("V1/Travel/ActiveFullBookings", DemoAnswer::envelope(0, "", bookingsAnswer({})));
        demoBackend().script("V1/Travel/AnonymousBooking", DemoAnswer::envelope(0, "", bookingsAnswer({})));
        std::size_t calls = 0;
        ORBTravelManager::fetchAllBookingsWithCallBack([&](bool, const std::shared_ptr<ORBBaseObject>&) { ++calls; });
        // With no callback expected there is nothing to wait for; the drain alone then gives a
        // wrongly sent request or callback its chance to show.
        if (c.calls > 0) runMainLoopUntil([&] { return calls == c.calls; }, "the callbacks");
        drainMainRunLoop();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(demoBackend().requests().size(), c.calls);
        // A case that sends nothing leaves its scripted answers unused, and they would otherwise
        // be there for the next case's requests.
        demoBackend().clearScripts();
    }
}

// The refresh that answers once: after every request it sent (failed when
// one failed, with that failure's result), or on a later turn when it sent
// none; never inside the call.
TEST_F(TravelManager, TheOnceOnlyRefreshAnswersOnceAfterAllItsRequests) {
    struct Case {
        const char* name;
        bool loggedIn;
        int anonymous;
        bool profileFails;
        bool success;
        std::size_t requests;
    } cases[] = {
        {"logged in, two added by reference", true, 2, false, true, 3},
        {"the profile's request fails", true, 1, true, false, 2},
        {"nothing to refresh", false, 0, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetUsersAndBookings();
        if (c.loggedIn) storeUser(true);
        // Different references keep the two bookings apart; the shared last name does not matter.
        for (int i = 0; i < c.anonymous; ++i) storeBooking(i ? "T" : "S", true, "Dyke");
        later();
        demoBackend().clearRequests();
        demoBackend().script("V1/Travel/ActiveFullBookings", c.profileFails
                                                                 ? DemoAnswer::envelope(-5, "Broken.")
                                                                 : DemoAnswer::envelope(0, "", bookingsAnswer({})));
        demoBackend().script("V1/Travel/AnonymousBooking", DemoAnswer::envelope(0, "", bookingsAnswer({})),
                             c.anonymous);
        // Answers are collected in a list, not in a single variable, so that a second one would be
        // noticed and not just overwrite the first.
        std::vector<std::pair<bool, std::shared_ptr<ORBBaseObject>>> answers;
        ORBTravelManager::fetchAllBookingsOnceWithCallBack(
            [&](bool success, const std::shared_ptr<ORBBaseObject>& result) { answers.emplace_back(success, result); });
        // Checked before the main loop turns. It matters most when there is nothing to refresh,
        // since no request then delays the answer.
        EXPECT_TRUE(answers.empty()) << "not inside the call";
        runMainLoopUntil([&] { return !answers.empty(); }, "the one answer");
        // A second answer might need more than one turn to arrive, so the loop is drained several
        // times before the count is checked.
        for (int settle = 0; settle < 3; ++settle) drainMainRunLoop();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].first, c.success);
        // Success comes with no result object. A failure brings the result of the request that
        // failed, recognised here by the -5 scripted for the profile.
        if (c.success) {
            EXPECT_FALSE(answers[0].second);
        } else {
            ASSERT_TRUE(answers[0].second);
            EXPECT_EQ(answers[0].second->statusCode(), -5);
        }
        EXPECT_EQ(demoBackend().requests().size(), c.requests) << "all answered before the one answer";
        demoBackend().clearScripts();
    }
}

// Getters answer with the stored value; without a callback nothing is sent.
TEST_F(TravelManager, WithoutACallBackOnlyTheStoredValueIsReturned) {
    storeUser(true);
    auto stored = storeBooking("S", true, "Dyke");
    later();
    auto form = std::make_shared<ORBAvailabilityForm>();
    form->setOrigin(NSStr("OSL"));
    form->setDestination(NSStr("BGO"));
    form->setNumberOfSeats(1);
    form->setDepartureDate(gmtDate(2026, 5, 3));

    EXPECT_EQ(ORBTravelManager::addAnonymousBookingPnr(NSStr("S"), NSStr("Dyke"), nullptr), booking("S"));
    // An unknown reference gives null, and the missing callback means it is not looked up on the
    // server either.
    EXPECT_EQ(ORBTravelManager::addAnonymousBookingPnr(NSStr("NONE"), NSStr("Dyke"), nullptr), nullptr);
    EXPECT_EQ(ORBTravelManager::bookingPnr(NSStr("S"), nullptr, nullptr), booking("S"));
    EXPECT_EQ(ORBTravelManager::getBookingsCallBack(nullptr)->count(), 0u);
    EXPECT_EQ(ORBTravelManager::availabilityDay(form, nullptr), nullptr);
    EXPECT_EQ(ORBTravelManager::getActiveBookingsWithCallBack(nullptr)->count(), 0u);
    EXPECT_EQ(ORBTravelManager::getAnonymouslyAddedBookings()->count(), 1u);
    drainMainRunLoop();
    EXPECT_TRUE(demoBackend().requests().empty());
    // The search leaves the caller's form without a position when it sends nothing.
    EXPECT_EQ(form->location(), nullptr);
}

// With a callback the request waits for a later turn of the main queue: the
// stored value is returned first. addAnonymousBookingPnr and
// getBookingsCallBack take the position at the call, the others when they send.
TEST_F(TravelManager, RequestsWaitForALaterTurnOfTheMainQueue) {
    storeUser(true);
    storeBooking("S", true, "Dyke");
    later();
    struct Case {
        const char* endpoint;
        std::function<id(const ORBServiceCallBack&)> call;
        // True when the position is read inside the call, false when it is read on the later turn
        // that sends the request.
        bool positionAtCall;
        std::string answer;
    } cases[] = {
        {"V1/Travel/AnonymousBooking",
         [](const auto& cb) { return ORBTravelManager::addAnonymousBookingPnr(NSStr("S"), NSStr("Dyke"), cb); }, true,
         bookingsAnswer({bookingJSON("S")})},
        {"V1/Travel/Bookings", [](const auto& cb) { return id(ORBTravelManager::getBookingsCallBack(cb)); }, true,
         R"({"list": []})"},
        {"V1/Travel/Booking",
         [](const auto& cb) {
             // The location passed here, 1/1, is not the one expected in the request: the case
             // expects latitude 59.900000, the shared manager's position at the time of sending.
             return ORBTravelManager::bookingPnr(NSStr("S"), std::make_shared<CLLocation>(1, 1), cb);
         },
         false, bookingsAnswer({bookingJSON("S")})},
        {"V1/Travel/ActiveBookings",
         [](const auto& cb) { return id(ORBTravelManager::getActiveBookingsWithCallBack(cb)); }, false,
         R"({"list": []})"},
        {"V1/Travel/AvailabilityDay",
         [](const auto& cb) {
             auto form = std::make_shared<ORBAvailabilityForm>();
             form->setOrigin(NSStr("OSL"));
             form->setDestination(NSStr("BGO"));
             form->setDepartureDate(gmtDate(2026, 5, 3));
             return id(ORBTravelManager::availabilityDay(form, cb));
         },
         false, R"({"OutboundRoutes": []})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        // The starting position, set again for each case because the previous one ended at
        // 59.9/10.75. A latitude of -33.918861 in the request means it was read at the call,
        // 59.900000 that it was read later.
        moveTo(-33.918861, -70.543);
        later();
        demoBackend().clearRequests();
        demoBackend().script(c.endpoint, DemoAnswer::envelope(0, "", c.answer));
        // The last case's request leaves the queue on its own thread after its answer was handed over:
        // on a slow machine it is still counted here.
        ORBAPIClient::sharedClient()->operationQueue()->waitUntilAllOperationsAreFinished();
        AwaitCallBack done;
        c.call(done.callBack());
        // The main queue has not turned since the call, so nothing may have reached the client's
        // queue yet.
        EXPECT_EQ(requestsQueued(), 0u);
        // The phone moves before the main queue turns.
        moveTo(59.9, 10.75);
        ASSERT_TRUE(done.wait().success);
        auto sent = requestsTo(c.endpoint);
        ASSERT_EQ(sent.size(), 1u);
        auto body = bodyOf(sent[0]);
        const std::string latitude = c.positionAtCall ? "-33.918861" : "59.900000";
        // Some endpoints carry the position in a JSON body, others as a part of the path; the
        // latitude is looked for wherever the request has it.
        if (body) {
            EXPECT_EQ(textOf(body->objectForKey("latitude")), latitude);
        } else {
            EXPECT_THAT(sent[0].path, ::testing::HasSubstr("/" + latitude + "/"));
        }
        drainMainRunLoop();
    }
}

// updateBookingWithPnr hands on the flag alone, and fetches without a completion too.
TEST_F(TravelManager, UpdatingABookingHandsOnTheFlagAndWorksWithoutACompletion) {
    storeBooking("S", true, "Dyke");
    later();
    // The answer gives S a new flight code. Without a completion, that change in the store is the
    // only sign the test can wait for.
    demoBackend().script("V1/Travel/Booking",
                         DemoAnswer::envelope(0, "", bookingsAnswer({bookingJSON("S", "WM555", "2026-06-01T070000")})));
    ORBTravelManager::updateBookingWithPnr(NSStr("S"), nullptr);
    runMainLoopUntil(
        [&] {
            // The booking is read from the store anew at each check, so the condition turns true
            // once the fetched flight has been saved.
            auto flights = booking("S")->compileFlightList();
            return !flights.empty() && textOf(flights[0]->flightCode()) == "WM555";
        },
        "the booking fetched again");
    EXPECT_EQ(requestsTo("V1/Travel/Booking").size(), 1u);

    // A failing answer must still reach the completion, as a plain false: the status -8 is not
    // passed on.
    demoBackend().script("V1/Travel/Booking", DemoAnswer::envelope(-8, "not found"));
    std::vector<bool> flags;
    ORBTravelManager::updateBookingWithPnr(NSStr("S"), [&](bool success) { flags.push_back(success); });
    runMainLoopUntil([&] { return !flags.empty(); }, "the completion");
    drainMainRunLoop();
    EXPECT_THAT(flags, ElementsAre(false));
}

// The front page: one section per booking not travelled, by first
// departure then reference; the history: one section per order.
TEST_F(TravelManager, FetchedResultsControllersSectionTheStore) {
    CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
        // A and B depart at the same instant and are given in reverse order, so only the reference
        // can put A first. D has the earliest departure of all but counts as travelled and must
        // not appear, which leaves C (2 May), A, B.
        ORBTravelService::saveActiveBookings(
            objectFromJSONString(*NSStr(bookingsAnswer({bookingJSON("B", "WM1", "2026-05-04T080000"),
                                                        bookingJSON("A", "WM2", "2026-05-04T080000"),
                                                        bookingJSON("C", "WM3", "2026-05-02T080000"),
                                                        bookingJSON("D", "WM4", "2026-05-01T080000", false, true)}))),
            context);
        auto user = UserMO::createInContext(context);
        user->setLoggedInValue(true);
        // The two flights of X are separated by Y and listed latest first, so neither the grouping
        // nor the order within the section can come from the order of the input.
        ORBTravelService::saveTravelHistory(objectFromJSONString(*NSStr(R"({"list": [
            {"Pnr": "X", "FlightCode": "X1", "DepartureScheduledLocalDateTime": "2026-04-05T120000"},
            {"Pnr": "Y", "FlightCode": "Y1", "DepartureScheduledLocalDateTime": "2026-04-04T120000"},
            {"Pnr": "X", "FlightCode": "X2", "DepartureScheduledLocalDateTime": "2026-04-03T120000"}]})")),
                                            context);
    });
    auto bookings = ORBTravelManager::fetchResultControllerForAllBookingsWithDelegate(nullptr);
    ASSERT_TRUE(bookings);
    std::vector<std::string> sections;
    for (const auto& section : bookings->sections()) sections.push_back(section->name());
    EXPECT_THAT(sections, ElementsAre("C", "A", "B"));

    auto history = ORBTravelManager::fetchResultControllerForAllHistoryBookingsWithDelegate(nullptr);
    ASSERT_TRUE(history);
    auto historySections = history->sections();
    ASSERT_EQ(historySections.size(), 2u);
    std::vector<std::string> first;
    for (const auto& row : objectsOfArray<ArchivedBookingSummaryMO>(historySections[0]->objects()))
        first.push_back(textOf(row->flightCode()));
    // Within an order the rows run by ascending departure: X2 of 3 April comes before X1 of 5
    // April.
    EXPECT_THAT(first, ElementsAre("X2", "X1"));
    EXPECT_EQ(historySections[1]->numberOfObjects(), 1u);
}

}  // namespace

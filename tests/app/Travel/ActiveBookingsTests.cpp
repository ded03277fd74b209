// The refresh of the profile's active bookings: stale bookings go, bookings
// added by reference stay, "lastSyncronized" and the cancelled-flight title
// follow a completed refresh only, and a failed or malformed answer changes
// nothing stored.
#include "Foundation/NSUserDefaults.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Services/ORBTravelService.h"
#include "TravelTest.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

using ::testing::ElementsAre;

class ActiveBookings : public TravelTest {
protected:
    void SetUp() override {
        TravelTest::SetUp();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(ORBLastSynchronizedDefault);
        generator()->setBookingWithCancelledFlights(nullptr);
    }
    void TearDown() override {
        generator()->setBookingWithCancelledFlights(nullptr);
        TravelTest::TearDown();
    }
    static std::shared_ptr<ORBTitleViewGenerator> generator() {
        return ORBTitleViewGenerator::sharedORBTitleViewGenerator();
    }
    static std::shared_ptr<NSDate> lastSynchronized() {
        return as<NSDate>(NSUserDefaults::standardUserDefaults()->objectForKey(ORBLastSynchronizedDefault));
    }
    ServiceOutcome refresh(const DemoAnswer& answer) {
        demoBackend().script("V1/Travel/ActiveFullBookings", answer);
        return refresh();
    }
    ServiceOutcome refresh() {
        AwaitCallBack done;
        ORBTravelService::activeBookingsFullWithLocation(
            ORBLocationManager::sharedORBLocationManager()->currentLocation(), done.callBack());
        auto outcome = done.wait("the active bookings");
        drainMainRunLoop();
        EXPECT_EQ(done.calls(), 1);
        return outcome;
    }
    static DemoAnswer answerWith(const std::vector<std::string>& elements) {
        return DemoAnswer::envelope(0, "", bookingsAnswer(elements));
    }
};

// Stale profile bookings: with P, Q, R of the profile and S added by reference
// stored, an answer listing P and Q keeps P, Q and S, and P and Q are the profile's.
TEST_F(ActiveBookings, StaleProfileBookingsGoAndBookingsAddedByReferenceStay) {
    storeBooking("P", false);
    storeBooking("Q", true);  // added by reference earlier, now listed by the profile
    storeBooking("R", false);
    storeBooking("S", true, "Dyke");
    later();

    auto outcome = refresh(answerWith({bookingJSON("P", "WM100", "2026-05-03T081000"), bookingJSON("Q", "WM200")}));
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    EXPECT_THAT(storedReferences(), ElementsAre("P", "Q", "S"));
    EXPECT_FALSE(booking("P")->addedAnonymouslyValue());
    EXPECT_FALSE(booking("Q")->addedAnonymouslyValue());
    EXPECT_TRUE(booking("S")->addedAnonymouslyValue());
    EXPECT_EQ(textOf(booking("S")->lastNameLocallyStored()), "Dyke");

    // Mapped with its tree, and the first departure kept for the front page's order.
    auto p = booking("P");
    ASSERT_EQ(p->compileFlightList().size(), 1u);
    EXPECT_EQ(textOf(p->compileFlightList()[0]->flightCode()), "WM100");
    ASSERT_TRUE(p->firstDepartureLocalDateTime());
    EXPECT_EQ(p->firstDepartureLocalDateTime()->timeIntervalSince1970(), 1777795800);  // 2026-05-03 08:10 GMT

    // The read-back: the profile's bookings only.
    std::vector<std::string> readBack;
    for (const auto& b : objectsOfArray<BookingMO>(as<NSArray>(resultOf(outcome))))
        readBack.push_back(textOf(b->reference()));
    std::sort(readBack.begin(), readBack.end());
    EXPECT_THAT(readBack, ElementsAre("P", "Q"));

    // The request: the position only, in the body.
    auto sent = requestsTo("V1/Travel/ActiveFullBookings");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    auto body = bodyOf(sent[0]);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->count(), 2u);
    EXPECT_EQ(textOf(body->objectForKey("latitude")), "-33.918861");
    EXPECT_EQ(textOf(body->objectForKey("longitude")), "-70.543000");

    // A second refresh a minute later listing P alone removes Q: its stamp is the earlier refresh's.
    later();
    ASSERT_TRUE(refresh(answerWith({bookingJSON("P")})).success);
    EXPECT_THAT(storedReferences(), ElementsAre("P", "S"));
}

// An answer without "booking" stamps nothing, so every profile booking goes
// (the refresh does not guard against it); bookings added by reference stay.
TEST_F(ActiveBookings, AnAnswerWithoutBookingsEmptiesTheProfile) {
    storeBooking("P", false);
    storeBooking("S", true);
    later();
    auto outcome = refresh(DemoAnswer::envelope(0, ""));
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    EXPECT_THAT(storedReferences(), ElementsAre("S"));
    EXPECT_EQ(as<NSArray>(resultOf(outcome))->count(), 0u);
}

// A reference the answer lists twice is one booking holding its later
// element, whether it was stored (P) or is new (Q).
TEST_F(ActiveBookings, AReferenceListedTwiceIsOneBooking) {
    storeBooking("P", false);
    later();
    auto outcome = refresh(answerWith(
        {bookingJSON("P", "WM100"), bookingJSON("Q", "WM300"), bookingJSON("P", "WM200"), bookingJSON("Q", "WM400")}));
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    EXPECT_THAT(storedReferences(), ElementsAre("P", "Q"));
    for (const auto& [reference, code] : {std::pair{"P", "WM200"}, std::pair{"Q", "WM400"}}) {
        auto flights = booking(reference)->compileFlightList();
        ASSERT_EQ(flights.size(), 1u) << reference;
        EXPECT_EQ(textOf(flights[0]->flightCode()), code) << reference;
    }
}

// Elements that are not dictionaries, and bookings without a text
// "Reference", are skipped; the rest of the answer is stored as usual.
TEST_F(ActiveBookings, ElementsThatCannotBeBookingsAreSkipped) {
    storeBooking("R", false);
    later();
    auto outcome = refresh(answerWith({R"("P")", "7", "null", "[]", R"({"IsTraveled": false})",
                                       R"({"Reference": 12, "IsTraveled": false})", bookingJSON("P")}));
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    EXPECT_THAT(storedReferences(), ElementsAre("P"));
    EXPECT_EQ(BookingMO::countOfEntitiesWithContext(context_), 1u);
}

// "lastSyncronized" is written first in the completion, then the first profile
// booking with an unhandled cancellation that is not travelled goes to the
// title, then the caller is called back.
TEST_F(ActiveBookings, TheCancelledFlightReachesTheTitleOnlyWhenItShould) {
    struct Case {
        const char* name;
        bool cancelled, handled, traveled, anonymous;
        bool announced;
    } cases[] = {
        {"cancelled", true, false, false, false, true},
        {"cancellation handled", true, true, false, false, false},
        {"travelled", true, false, true, false, false},
        {"no cancellation", false, false, false, false, false},
        {"added by reference", true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        generator()->setBookingWithCancelledFlights(nullptr);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(ORBLastSynchronizedDefault);
        // The stored flags the server does not send.
        storeBooking("C", c.anonymous);
        CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto row = BookingMO::findByPnr(NSStr("C"), context);
            row->setHandledCancelationValue(c.handled);
            row->setHasCancelledFlightsValue(c.cancelled);  // what a booking added by reference keeps
        });
        later();
        // What the completion had done when the title was told.
        bool syncedBeforePost = false;
        AwaitCallBack done;
        BroadcastRecorder posts(std::string(ORBUpdateTitleView), [&](const id&) {
            syncedBeforePost = lastSynchronized() != nullptr && !done.arrived();
        });
        const std::string answer =
            c.anonymous ? bookingsAnswer({bookingJSON("P")})
                        : bookingsAnswer({bookingJSON("P"),
                                          bookingJSON("C", "WM300", "2026-05-02T101500", c.cancelled, c.traveled)});
        demoBackend().script("V1/Travel/ActiveFullBookings", DemoAnswer::envelope(0, "", answer));
        ORBTravelService::activeBookingsFullWithLocation(nullptr, done.callBack());
        ASSERT_TRUE(done.wait().success);
        drainMainRunLoop();

        ASSERT_TRUE(lastSynchronized());
        EXPECT_EQ(lastSynchronized()->timeIntervalSinceDate(*NSDate::date()), 0);
        if (c.announced) {
            ASSERT_EQ(posts.objects().size(), 1u);
            EXPECT_EQ(posts.objects()[0], booking("C"));
            EXPECT_EQ(generator()->bookingWithCancelledFlights(), booking("C"));
            EXPECT_TRUE(syncedBeforePost);
        } else {
            EXPECT_TRUE(posts.objects().empty());
            EXPECT_EQ(generator()->bookingWithCancelledFlights(), nullptr);
        }
        CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
            for (const auto& row : objectsOfArray<BookingMO>(BookingMO::findAllInContext(context)))
                context->deleteObject(row);
        });
    }
}

// When no booking is to be announced, the generator keeps what it had, even
// a booking the refresh has just deleted; reading it is safe.
TEST_F(ActiveBookings, TheTitleKeepsAnAnnouncedBookingThatALaterRefreshDeleted) {
    ASSERT_TRUE(refresh(answerWith({bookingJSON("C", "WM300", "2026-05-02T101500", true)})).success);
    auto announced = generator()->bookingWithCancelledFlights();
    ASSERT_TRUE(announced);
    later();
    BroadcastRecorder posts{std::string(ORBUpdateTitleView)};
    ASSERT_TRUE(refresh(answerWith({bookingJSON("P")})).success);
    EXPECT_TRUE(posts.objects().empty());
    EXPECT_EQ(generator()->bookingWithCancelledFlights(), announced);
    EXPECT_EQ(booking("C"), nullptr);
    EXPECT_EQ(announced->managedObjectContext(), nullptr);
    EXPECT_EQ(textOf(announced->reference()), "C");
}

// Failed refreshes and answers of the wrong shape: NO with the code, and the
// stored bookings, "lastSyncronized" and the title as they were.
TEST_F(ActiveBookings, FailuresAndMalformedAnswersChangeNothing) {
    storeUser(true);
    storeBooking("P", false);
    storeBooking("S", true);
    auto before = NSDate::dateWithTimeIntervalSince1970(1700000000);
    struct Case {
        const char* name;
        DemoAnswer answer;
        int times;
        int32_t code;
    } cases[] = {
        {"-21", DemoAnswer::envelope(-21, "unknown booking"), 1, -21},
        // Renewed three times with the stored hash token, then handed on.
        {"-100", DemoAnswer::envelope(-100, "log in again"), 4, -100},
        {"HTTP 500", DemoAnswer::status(500, "down"), 1, -1011},
        {"invalid JSON", DemoAnswer::invalidJSON(), 1, 0},
        {"booking null", DemoAnswer::envelope(0, "", R"({"booking": null})"), 1, -333444},
        {"booking object", DemoAnswer::envelope(0, "", R"({"booking": {"Reference": "X"}})"), 1, -333444},
        {"booking text", DemoAnswer::envelope(0, "", R"({"booking": "P"})"), 1, -333444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSUserDefaults::standardUserDefaults()->setObjectForKey(before, ORBLastSynchronizedDefault);
        later();
        demoBackend().clearRequests();
        BroadcastRecorder posts{std::string(ORBUpdateTitleView)};
        demoBackend().script("V1/Travel/ActiveFullBookings", c.answer, c.times);
        auto outcome = refresh();
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.result && outcome.result->error());
        if (c.code != 0) {
            EXPECT_EQ(outcome.statusCode(), c.code);
        }
        EXPECT_THAT(storedReferences(), ElementsAre("P", "S"));
        EXPECT_FALSE(booking("P")->addedAnonymouslyValue());
        EXPECT_EQ(lastSynchronized()->timeIntervalSinceDate(*before), 0);
        EXPECT_TRUE(posts.objects().empty());
        EXPECT_EQ(requestsTo("V1/Travel/ActiveFullBookings").size(), static_cast<std::size_t>(c.times));
    }
    // The renewals logged in with the stored hash token and kept the user.
    EXPECT_TRUE(UserMO::findLoggedInUser());
}

}  // namespace

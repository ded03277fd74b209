// A booking added by reference and last name, and one booking fetched again
// by reference: the marks they keep, the caller's text in the path, the
// cached answer, and the -21 that removes the booking after the callback.
#include "Services/ORBTravelService.h"
#include "TravelTest.h"

namespace {

using ::testing::EndsWith;

class BookingByReference : public TravelTest {
protected:
    ServiceOutcome addByReference(const char* reference, const char* lastName, AwaitCallBack& done) {
        ORBTravelService::anonymousBookingPnr(NSStr(reference), NSStr(lastName),
                                              ORBLocationManager::sharedORBLocationManager()->currentLocation(),
                                              done.callBack());
        return done.wait("the booking added by reference");
    }
    ServiceOutcome addByReference(const char* reference, const char* lastName) {
        AwaitCallBack done;
        auto outcome = addByReference(reference, lastName, done);
        drainMainRunLoop();
        EXPECT_EQ(done.calls(), 1);
        return outcome;
    }
};

TEST_F(BookingByReference, ANewBookingIsMarkedAddedByReferenceWithItsLastName) {
    // "Bl\u00e5b\u00e6r/van Dyke": a non-ASCII letter, a "/" and a blank stay in their segment.
    const char* lastName =
        "Bl\xC3\xA5"
        "b\xC3\xA6r/van Dyke";
    demoBackend().script("V1/Travel/AnonymousBooking",
                         DemoAnswer::envelope(0, "", bookingsAnswer({bookingJSON("S"), bookingJSON("T")})));
    auto outcome = addByReference("S", lastName);
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    EXPECT_EQ(resultOf(outcome), booking("S"));
    for (const char* reference : {"S", "T"}) {
        SCOPED_TRACE(reference);
        ASSERT_TRUE(booking(reference));
        EXPECT_TRUE(booking(reference)->addedAnonymouslyValue());
        EXPECT_EQ(textOf(booking(reference)->lastNameLocallyStored()), lastName);
        EXPECT_TRUE(booking(reference)->firstDepartureLocalDateTime());
    }
    auto sent = requestsTo("V1/Travel/AnonymousBooking");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_THAT(sent[0].target, EndsWith("/V1/Travel/AnonymousBooking/S/Bl%C3%A5b%C3%A6r%2Fvan%20Dyke/"
                                         "-33.918861/-70.543000"));
}

// Known from the profile, a booking fetched by reference stays the profile's.
TEST_F(BookingByReference, ABookingOfTheProfileKeepsItsMark) {
    storeBooking("P", false);
    later();
    demoBackend().script("V1/Travel/AnonymousBooking", DemoAnswer::envelope(0, "", bookingsAnswer({bookingJSON("P")})));
    ASSERT_TRUE(addByReference("P", "Dyke").success);
    EXPECT_FALSE(booking("P")->addedAnonymouslyValue());
    EXPECT_EQ(textOf(booking("P")->lastNameLocallyStored()), "Dyke");
}

// A stored booking that is not due yet (stamped at this very moment) is
// answered at once, before the call returns, without a request.
TEST_F(BookingByReference, AFreshStoredBookingIsAnsweredWithoutARequest) {
    storeBooking("S", true, "Dyke");
    AwaitCallBack done;
    ORBTravelService::anonymousBookingPnr(NSStr("S"), NSStr("Dyke"), nullptr, done.callBack());
    ASSERT_TRUE(done.arrived());
    EXPECT_EQ(resultOf(done.wait()), booking("S"));
    drainMainRunLoop();
    EXPECT_TRUE(requestsTo("V1/Travel/AnonymousBooking").empty());
}

// -21 removes the stored booking, after the callback has run; other failures leave it.
TEST_F(BookingByReference, MinusTwentyOneRemovesTheBookingAfterTheCallback) {
    struct Case {
        const char* name;
        DemoAnswer answer;
        int32_t code;
        bool removed;
    } cases[] = {
        {"-21", DemoAnswer::envelope(-21, "no such booking"), -21, true},
        {"-5", DemoAnswer::envelope(-5, "not now"), -5, false},
        {"HTTP 500", DemoAnswer::status(500), -1011, false},
        {"booking object", DemoAnswer::envelope(0, "", R"({"booking": {"Reference": "S"}})"), -333444, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!booking("S")) storeBooking("S", true, "Dyke");
        later();
        demoBackend().script("V1/Travel/AnonymousBooking", c.answer);
        bool storedAtCallBack = false;
        AwaitCallBack done;
        ORBTravelService::anonymousBookingPnr(NSStr("S"), NSStr("Dyke"), nullptr,
                                              [&, record = done.callBack()](bool success, const auto& result) {
                                                  storedAtCallBack = booking("S") != nullptr;
                                                  record(success, result);
                                              });
        auto outcome = done.wait();
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.statusCode(), c.code);
        EXPECT_TRUE(storedAtCallBack);
        if (c.removed) {
            runMainLoopUntil([&] { return booking("S") == nullptr; }, "the removal of the booking");
        } else {
            drainMainRunLoop();
            ASSERT_TRUE(booking("S"));
            EXPECT_TRUE(booking("S")->addedAnonymouslyValue());
        }
        EXPECT_EQ(done.calls(), 1);
    }
}

// POST "V1/Travel/Booking": mapped onto the stored booking; its marks and
// last name are left as they were.
TEST_F(BookingByReference, ABookingFetchedAgainKeepsItsMarks) {
    storeBooking("S", true, "Dyke");
    later();
    demoBackend().script("V1/Travel/Booking",
                         DemoAnswer::envelope(0, "", bookingsAnswer({bookingJSON("S", "WM777", "2026-06-01T070000")})));
    AwaitCallBack done;
    ORBTravelService::bookingPnr(NSStr("S"), nullptr, done.callBack());
    auto outcome = done.wait();
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    EXPECT_EQ(resultOf(outcome), booking("S"));
    EXPECT_TRUE(booking("S")->addedAnonymouslyValue());
    EXPECT_EQ(textOf(booking("S")->lastNameLocallyStored()), "Dyke");
    EXPECT_EQ(textOf(booking("S")->compileFlightList().at(0)->flightCode()), "WM777");
    auto sent = requestsTo("V1/Travel/Booking");
    ASSERT_EQ(sent.size(), 1u);
    auto body = bodyOf(sent[0]);
    EXPECT_EQ(textOf(body->objectForKey("pnr")), "S");
    EXPECT_EQ(textOf(body->objectForKey("latitude")), "0.000000");
    EXPECT_EQ(textOf(body->objectForKey("longitude")), "0.000000");
}

}  // namespace

// Round trips through the app and the demo backend's own bookings: what the
// app sends (a check-in with the pax list the check-in screen builds, a
// change of flight chosen from an availability search, the acceptance of a
// schedule change) stores nothing by itself and shows in the next refresh of
// all bookings. The backend's reference instant is the test clock's date, and
// the clock moves on before every refresh (stale removal compares with it).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <regex>

#include "DataObjects/Converters/ORBDateTimeConverter.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ORBAvailabilityForm.h"
#include "DataObjects/ORBBinaryObject.h"
#include "Foundation/NSData.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "TravelTest.h"

namespace round_trip_tests {

constexpr std::time_t kNow = 1777629600;     // the test clock's date: 2026-05-01 10:00:00 GMT
constexpr double kScheduleChange = 90 * 60;  // the flexible booking's schedule change moves its flight on by 1 h 30 min

std::vector<std::shared_ptr<SegmentMO>> segmentsOnLeg(const std::shared_ptr<BookingMO>& booking, int leg) {
    std::vector<std::shared_ptr<SegmentMO>> found;
    for (const auto& segment : booking->compileSegmentList())
        if (segment->legRefValue() == leg) found.push_back(segment);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a->paxRefValue() < b->paxRefValue(); });
    return found;
}

// The pax list as the check-in screen builds it: for each segment of the
// flight open for check-in, the traveller of its paxRef unless an infant.
std::shared_ptr<NSArray> checkinPaxList(const std::shared_ptr<BookingMO>& booking,
                                        const std::shared_ptr<FlightMO>& flight) {
    auto list = NSMutableArray::array();
    for (const auto& segment : booking->findSegmentsWithLegRefAvailableForCheckin(flight->legRefValue())) {
        auto traveller = booking->firstTravellerWithPaxRef(segment->paxRefValue());
        if (!traveller || traveller->isInfant()) continue;
        list->addObject(NSDictionary::dictionaryWithPairs({{NSStr("firstname"), traveller->firstName()},
                                                           {NSStr("lastname"), traveller->lastName()},
                                                           {NSStr("ticketnumber"), segment->ticketNumber()}}));
    }
    return list;
}

// The single flight of a booking of one route of one flight.
std::shared_ptr<FlightMO> onlyFlight(const std::shared_ptr<BookingMO>& booking) {
    auto flights = booking ? booking->compileFlightList() : std::vector<std::shared_ptr<FlightMO>>();
    EXPECT_EQ(flights.size(), 1u);
    return flights.empty() ? nullptr : flights[0];
}

double secondsBetween(const std::shared_ptr<NSDate>& from, const std::shared_ptr<NSDate>& to) {
    return from && to ? to->timeIntervalSinceDate(*from) : NAN;
}

class RoundTrip : public TravelTest {
protected:
    void SetUp() override {
        TravelTest::SetUp();
        demoBackend().setNow(std::chrono::system_clock::from_time_t(kNow));
        AwaitCallBack login;
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr,
                                                          login.callBack());
        ASSERT_TRUE(login.wait("the log-in").success);
        refreshAll();
    }

    // A refresh of all bookings through the travel manager, a minute later:
    // the profile's list is its one request.
    void refreshAll() {
        later();
        int calls = 0;
        bool success = false;
        ORBTravelManager::fetchAllBookingsWithCallBack([&](bool ok, const std::shared_ptr<ORBBaseObject>&) {
            ++calls;
            success = ok;
        });
        runMainLoopUntil([&] { return calls > 0; }, "the refresh of all bookings");
        drainMainRunLoop();
        ASSERT_EQ(calls, 1);
        ASSERT_TRUE(success);
    }

    static ServiceOutcome await(const std::function<void(const ORBServiceCallBack&)>& call, const std::string& what) {
        AwaitCallBack done;
        call(done.callBack());
        auto outcome = done.wait(what);
        drainMainRunLoop();
        return outcome;
    }

    // The body of a file under the API base (a pass or a barcode), or nullopt when the server refused it.
    static std::optional<std::string> download(const std::shared_ptr<NSString>& path, bool pass) {
        std::optional<std::string> body;
        bool done = false;
        auto client = ORBAPIClient::sharedClient();
        if (pass) {
            client->downloadPKPassDataAtPath(
                textOf(path),
                [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>& result) {
                    auto data = as<ORBBinaryObject>(result)->data();
                    body = std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
                    done = true;
                },
                [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>&) { done = true; });
        } else {
            client->downloadImageAtPath(
                textOf(path),
                [&](const std::shared_ptr<NSData>& png) {
                    body = std::string(reinterpret_cast<const char*>(png->bytes()), png->length());
                    done = true;
                },
                [&](const std::shared_ptr<NSError>&) { done = true; });
        }
        runMainLoopUntil([&] { return done; }, "the download of " + textOf(path));
        return body;
    }
};

// The round trip checks in both adults on its outbound flight (open: it
// leaves in about 20 h); the return flight is not open yet.
TEST_F(RoundTrip, ACheckInShowsInTheNextRefresh) {
    auto roundTrip = booking("WMRT01");
    ASSERT_TRUE(roundTrip);
    auto flight = roundTrip->findFlightAvailableForCheckin();
    ASSERT_TRUE(flight);
    EXPECT_EQ(textOf(flight->flightCode()), "WM101");
    const int leg = flight->legRefValue();
    auto outbound = segmentsOnLeg(roundTrip, leg);
    ASSERT_EQ(outbound.size(), 2u);
    for (const auto& segment : outbound) {
        EXPECT_EQ(segment->checkinInfo()->checkinStatusValue(), 2);
        EXPECT_EQ(textOf(segment->seatNumber()), "");
        EXPECT_FALSE(download(segment->passbookUrl(), true)) << "a pass before check-in";
    }

    auto paxList = checkinPaxList(roundTrip, flight);
    ASSERT_EQ(paxList->count(), 2u);
    auto outcome = await(
        [&](const ORBServiceCallBack& callBack) {
            ORBTravelManager::checkin(roundTrip->reference(), flight->flightCode(),
                                      ORBDateTimeConverter::stringFromDate(flight->departureLocalDateTime()),
                                      flight->origin(), paxList, callBack);
        },
        "the check-in");
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    // The check-in stores nothing: the store shows it only after the refresh.
    EXPECT_EQ(segmentsOnLeg(booking("WMRT01"), leg)[0]->checkinInfo()->checkinStatusValue(), 2);

    refreshAll();
    auto refreshed = booking("WMRT01");
    ASSERT_TRUE(refreshed);
    outbound = segmentsOnLeg(refreshed, leg);
    ASSERT_EQ(outbound.size(), 2u);
    std::vector<std::string> seats;
    for (const auto& segment : outbound) {
        SCOPED_TRACE(textOf(segment->ticketNumber()));
        const std::string pax = std::to_string(segment->paxRefValue());
        EXPECT_EQ(segment->checkinInfo()->checkinStatusValue(), 1);
        const std::string seat = textOf(segment->seatNumber());
        const std::string sequence = textOf(segment->checkinInfo()->checkInSequenceNumber());
        EXPECT_TRUE(std::regex_match(seat, std::regex("[0-9]+[A-F]"))) << seat;
        EXPECT_TRUE(std::regex_match(sequence, std::regex("AB-[0-9]{3}"))) << sequence;
        seats.push_back(seat);
        EXPECT_EQ(textOf(segment->barcodeUrl()), "V1/Files/Barcode/WMRT01/" + std::to_string(leg) + "/" + pax);
        EXPECT_EQ(textOf(segment->passbookUrl()), "V1/Files/Pass/WMRT01/" + std::to_string(leg) + "/" + pax);

        // The server answers both URLs now, with this traveller's boarding data.
        auto pass = download(segment->passbookUrl(), true);
        ASSERT_TRUE(pass);
        EXPECT_EQ(pass->compare(0, 2, "PK"), 0) << "a zip archive";
        EXPECT_NE(pass->find("\"" + seat + "\""), std::string::npos);
        EXPECT_NE(pass->find("\"" + sequence + "\""), std::string::npos);
        auto barcode = download(segment->barcodeUrl(), false);
        ASSERT_TRUE(barcode);
        EXPECT_EQ(barcode->compare(0, 4, "\x89PNG"), 0);
    }
    EXPECT_NE(seats[0], seats[1]);
    for (const auto& segment : refreshed->compileSegmentList()) {
        if (segment->legRefValue() == leg) continue;
        // Not checked in yet, though check-in has not opened: status 2 (any
        // other status would read as checked in).
        EXPECT_EQ(segment->checkinInfo()->checkinStatusValue(), 2) << "the return flight";
        EXPECT_EQ(textOf(segment->seatNumber()), "");
    }
    // No longer open, the flight offers no check-in.
    EXPECT_FALSE(refreshed->findFlightAvailableForCheckin());
}

// The flexible booking moves to another departure of the same day, chosen
// from an availability search as the change-of-flight screen does it.
TEST_F(RoundTrip, AChangeOfFlightShowsInTheNextRefresh) {
    auto flexible = booking("WMFX05");
    ASSERT_TRUE(flexible);
    EXPECT_TRUE(flexible->changeFlightEnabledValue());
    auto original = onlyFlight(flexible);
    ASSERT_TRUE(original);
    EXPECT_EQ(textOf(original->flightCode()), "WM105");

    auto form = std::make_shared<ORBAvailabilityForm>();
    form->setOrigin(original->origin());
    form->setDestination(original->destination());
    form->setNumberOfSeats(static_cast<int>(segmentsOnLeg(flexible, original->legRefValue()).size()));
    form->setDepartureDate(original->departureLocalDateTime());
    form->setReturnDate(original->departureLocalDateTime());
    auto search = await([&](const ORBServiceCallBack& callBack) { ORBTravelManager::availabilityDay(form, callBack); },
                        "the availability search");
    ASSERT_TRUE(search.success) << search.statusCode();
    auto found = as<AvailabilitySearchMO>(resultOf(search));
    ASSERT_TRUE(found);
    std::shared_ptr<FlightMO> chosen;
    for (const auto& route : objectsOfSet<RouteMO>(found->outboundRoutes())) {
        auto flights = objectsOfSet<FlightMO>(route->flightList());
        if (flights.size() == 1 && !flights[0]->flightCode()->isEqualToString(original->flightCode()) &&
            (!chosen || secondsBetween(chosen->departureLocalDateTime(), flights[0]->departureLocalDateTime()) > 0))
            chosen = flights[0];  // the latest departure
    }
    ASSERT_TRUE(chosen);
    const std::string code = textOf(chosen->flightCode());
    auto departure = chosen->departureLocalDateTime();
    auto arrival = chosen->arrivalLocalDateTime();

    auto changed = await(
        [&](const ORBServiceCallBack& callBack) {
            ORBTravelManager::upgradeAcceptPnr(flexible->reference(), chosen->origin(), chosen->destination(),
                                               ORBDateTimeConverter::stringFromDate(departure), chosen->flightCode(),
                                               callBack);
        },
        "the change of flight");
    ASSERT_TRUE(changed.success) << changed.statusCode();
    EXPECT_EQ(textOf(onlyFlight(booking("WMFX05"))->flightCode()), "WM105") << "nothing stored before the refresh";

    refreshAll();
    auto refreshed = booking("WMFX05");
    ASSERT_TRUE(refreshed);
    auto flight = onlyFlight(refreshed);
    ASSERT_TRUE(flight);
    EXPECT_EQ(textOf(flight->flightCode()), code);
    EXPECT_EQ(secondsBetween(departure, flight->departureLocalDateTime()), 0);
    EXPECT_EQ(secondsBetween(arrival, flight->arrivalLocalDateTime()), 0);
    EXPECT_EQ(secondsBetween(departure, refreshed->firstDepartureLocalDateTime()), 0);
    // The traveller's segment stays on the route's leg.
    EXPECT_EQ(flight->legRefValue(), original->legRefValue());
    EXPECT_EQ(segmentsOnLeg(refreshed, flight->legRefValue()).size(), 1u);
}

// The flexible booking's schedule change, accepted, moves its flight on by
// the change; it cannot be accepted twice.
TEST_F(RoundTrip, AnAcceptedScheduleChangeShowsInTheNextRefresh) {
    auto flexible = booking("WMFX05");
    ASSERT_TRUE(flexible);
    auto original = onlyFlight(flexible);
    ASSERT_TRUE(original);
    auto departure = original->departureLocalDateTime();
    auto arrival = original->arrivalLocalDateTime();

    auto accept = [&] {
        return await(
            [&](const ORBServiceCallBack& callBack) {
                ORBTravelManager::acceptScheduleChangePnr(flexible->reference(), callBack);
            },
            "the acceptance of the schedule change");
    };
    auto accepted = accept();
    ASSERT_TRUE(accepted.success) << accepted.statusCode();
    EXPECT_EQ(secondsBetween(departure, onlyFlight(booking("WMFX05"))->departureLocalDateTime()), 0)
        << "nothing stored before the refresh";

    refreshAll();
    auto refreshed = booking("WMFX05");
    ASSERT_TRUE(refreshed);
    auto flight = onlyFlight(refreshed);
    ASSERT_TRUE(flight);
    EXPECT_EQ(textOf(flight->flightCode()), "WM105");
    EXPECT_EQ(secondsBetween(departure, flight->departureLocalDateTime()), kScheduleChange);
    EXPECT_EQ(secondsBetween(arrival, flight->arrivalLocalDateTime()), kScheduleChange);
    EXPECT_EQ(secondsBetween(departure, refreshed->firstDepartureLocalDateTime()), kScheduleChange);

    EXPECT_FALSE(accept().success) << "accepted a second time";
}

}  // namespace round_trip_tests

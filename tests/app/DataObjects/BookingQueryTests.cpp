// What the booking tree answers: finders, check-in eligibility, countdown,
// sorted lists and extras, from the stored booking fixture.
#include <map>

#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightInformationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NonAirProductMO.h"
#include "DataObjects/ManagedObjects/OrderItemMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjectsTestSupport.h"
#include "Foundation/NSPredicate.h"

namespace {
// Sorting makes the comparison independent of the order in which the flights are handed over.
// Repeated codes are kept, so a flight listed twice still fails a comparison.
std::vector<std::string> flightCodes(const std::vector<std::shared_ptr<FlightMO>>& flights) {
    std::vector<std::string> codes;
    for (const auto& flight : flights) codes.push_back(textOf(flight->flightCode()));
    std::sort(codes.begin(), codes.end());
    return codes;
}
}  // namespace

// Each test starts from the mapped fixture, already saved. Both checks in SetUp are fatal, and
// GoogleTest skips the test body after a fatal failure there, so the tests use booking_ without
// checking it for null.
class BookingQueryTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        booking_ = mapFixture();
        ASSERT_TRUE(booking_);
        ASSERT_TRUE(CDK_save(context_));
    }
    // Returns the first segment in the booking's list with this passenger reference, or null
    // without a match. The tests dereference the result directly, so they may ask only for
    // passengers the fixture has, 1 and 2.
    std::shared_ptr<SegmentMO> segment(int paxRef) {
        for (auto& s : booking_->compileSegmentList()) {
            if (s->paxRefValue() == paxRef) return s;
        }
        return nullptr;
    }
    std::shared_ptr<BookingMO> booking_;
};

TEST_F(BookingQueryTest, Finders) {
    EXPECT_EQ(BookingMO::findByPnr(NSStr("ABC123"), context_), booking_);
    // Shared pointers compare by address, so the finder that takes no context has to return the
    // very object held in context_, not an equal copy.
    EXPECT_EQ(BookingMO::findBookingWithPnr(NSStr("ABC123")), booking_);
    EXPECT_EQ(BookingMO::findByPnr(NSStr("NOPE"), context_), nullptr);
    EXPECT_EQ(BookingMO::findAnonymouslyAddedInContext(context_)->count(), 0u);
    EXPECT_EQ(BookingMO::findAllBookingsIncludeAnonymously(false, context_)->count(), 1u);
    auto later = booking_->synchronizedCoreData()->dateByAddingTimeInterval(1);
    EXPECT_EQ(BookingMO::findBookingsSynchedEarlierThen(later, context_)->count(), 1u);
    // The limit is exclusive: a booking synchronised exactly at the given time is not earlier than
    // it, while a limit one second later finds it.
    EXPECT_EQ(BookingMO::findBookingsSynchedEarlierThen(booking_->synchronizedCoreData(), context_)->count(), 0u);
    EXPECT_EQ(textOf(FlightMO::findByLegRef(NSNum(3), context_)->flightCode()), "DY611");
    EXPECT_EQ(textOf(TravellerMO::findByPaxRef(NSNum(2), context_)->firstName()), "Ola");
}

TEST_F(BookingQueryTest, ListsOfTheTree) {
    EXPECT_EQ(flightCodes(booking_->compileFlightList()), (std::vector<std::string>{"DY600", "DY605", "DY611"}));
    EXPECT_EQ(booking_->numberOfFlights(), 3);
    auto dy605 = FlightMO::findByLegRef(NSNum(2), context_);
    EXPECT_TRUE(booking_->hasFlight(dy605));
    EXPECT_EQ(booking_->findFlightWithLegRef(3)->legRefValue(), 3);
    EXPECT_EQ(booking_->findFlightWithLegRef(9), nullptr);
    EXPECT_EQ(booking_->compileSegmentList().size(), 2u);
    // The two segments belong to passengers 1 and 2 and reduce to one entry, passenger 1's. The
    // size check is fatal because the next line indexes the list.
    ASSERT_EQ(booking_->compileSegmentListWithNoDuplicates().size(), 1u);
    EXPECT_EQ(booking_->compileSegmentListWithNoDuplicates()[0]->paxRefValue(), 1);
    auto sorted = booking_->getAllRoutesSorted();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(textOf(sorted[0]->origin()), "OSL");
    // The expected value is 14:30 built as GMT, so the airport's local time is stored as its clock
    // reading with no zone offset applied.
    EXPECT_EQ(booking_->findFirstDepartureLocalDateTime()->timeIntervalSince1970(), gmtSeconds(2015, 3, 7, 14, 30, 0));
    EXPECT_EQ(textOf(sorted[1]->firstFlight()->flightCode()), "DY605");
}

TEST_F(BookingQueryTest, CheckInEligibility) {
    // Leg 1: passenger 1 open (status 2), passenger 2 checked in.
    auto open = booking_->findSegmentsWithLegRefAvailableForCheckin(1);
    // Passenger 2 is on the same leg but already checked in, so only passenger 1's segment may
    // come back. A fatal check guards the index below.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]->paxRefValue(), 1);
    EXPECT_TRUE(booking_->findSegmentsWithLegRefAvailableForCheckin(2).empty());
    EXPECT_EQ(textOf(booking_->findFlightAvailableForCheckin()->flightCode()), "DY600");
    EXPECT_TRUE(booking_->flightHasCheckinAllowedSlice(FlightMO::findByLegRef(NSNum(1), context_)));
    EXPECT_EQ(booking_->firstSegmentWithLegRef(1)->paxRefValue(), 1);
    EXPECT_EQ(booking_->firstSegmentWithLegRef(7), nullptr);
    EXPECT_EQ(SegmentMO::fetchAllSegmentsEligibleForCheckinInContext(context_).size(), 1u);
    auto slice = sortedArrayByOrderProperty<SliceMO>(booking_->sliceList())[0];
    EXPECT_TRUE(slice->hasSegmentInSliceBeenCheckedIn());
    // The booking has two segments in all, so a count of 2 means that the list includes the
    // segment it is asked of.
    EXPECT_EQ(segment(1)->getListOfOtherSegmentsOnSameFlight()->count(), 2u);
    EXPECT_TRUE(segment(1)->hasSegmentsOnSameFlightBeenCheckedIn());

    // The slice stops allowing check-in: nothing is open any more.
    slice->setCheckinAllowedValue(false);
    // Nothing is saved after the slice is changed, so these lookups have to see the unsaved value.
    // Passenger 1's own check-in status is untouched: the slice's flag alone closes the leg.
    EXPECT_TRUE(booking_->findSegmentsWithLegRefAvailableForCheckin(1).empty());
    EXPECT_EQ(booking_->findFlightAvailableForCheckin(), nullptr);
    EXPECT_TRUE(booking_->compileSliceListWhereCheckinIsAllowed().empty());
}

TEST_F(BookingQueryTest, SegmentWithoutCheckinInformationCountsAsCheckedIn) {
    auto s = segment(1);
    // Passenger 1 held the only open segment on leg 1. Once its check-in information is gone, the
    // leg has to offer nobody, and the lookup has to cope with the absent object.
    context_->deleteObject(s->checkinInfo());
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_FALSE(s->isOpenForCheckin());
    EXPECT_TRUE(booking_->findSegmentsWithLegRefAvailableForCheckin(1).empty());
}

TEST_F(BookingQueryTest, TravellersAndNames) {
    auto owner = booking_->sortedTravellersBookingOwnerIsFirst();
    ASSERT_EQ(owner.size(), 3u);
    // Ola has passenger reference 2 and Kari 1, so an order by reference alone would put Kari
    // first.
    EXPECT_EQ(textOf(owner[0]->firstName()), "Ola");
    auto kari = booking_->firstTravellerWithPaxRef(1);
    auto per = booking_->firstTravellerWithPaxRef(3);
    EXPECT_EQ(textOf(kari->fullNameAndSalutation()), "Nordmann, Kari Ms");
    EXPECT_EQ(textOf(owner[0]->fullNameAndSalutation()), "Nordmann, Ola Mr");
    EXPECT_EQ(textOf(per->fullNameAndSalutation()), "Nordmann, Per Infant");
    EXPECT_TRUE(per->isInfant());
    std::vector<std::shared_ptr<TravellerMO>> all = {kari, owner[0], per};
    // Per is in the list for both calls, so the presence of an infant is not enough: the answer
    // has to depend on which adult is asked.
    EXPECT_EQ(kari->findInfantCompanionAmongTravellers(all), per);
    EXPECT_EQ(owner[0]->findInfantCompanionAmongTravellers(all), nullptr) << "an empty infantRef";
    // A round trip ends where it started: the display name is the last route's origin.
    EXPECT_EQ(booking_->destinationAirportDisplayName(), nullptr) << "the last route has no origin data";
    auto last = booking_->getAllRoutesSorted()[1];
    auto bergen = DestinationMO::createInContext(context_);
    bergen->setDisplayName(NSStr("Bergen again"));
    last->setOriginData(bergen);
    EXPECT_EQ(textOf(booking_->destinationAirportDisplayName()), "Bergen again");
}

TEST_F(BookingQueryTest, ExtrasAndSequenceNumbers) {
    auto buttons = booking_->purchaseAncillaryButtonsWithUniqueTitles();
    ASSERT_EQ(buttons.size(), 1u) << "the disabled button is left out";
    EXPECT_EQ(textOf(buttons[0]->text()), "Seats");
    auto totals = segment(1)->collectNonAirProductsFormattedNamesMap();
    EXPECT_EQ(totals->count(), 1u);
    // The map is keyed by product name and holds the summed count, so its single entry stands for
    // three bags.
    EXPECT_EQ(as<NSNumber>(totals->objectForKey("Bag"))->intValue(), 3);
    auto names = segment(2)->collectNonAirProductsFormattedNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(textOf(names[0]), "1 x Golf bag");
    EXPECT_EQ(textOf(segment(1)->checkinInfo()->formattedSequenceNumber()), "012");
    auto info = segment(2)->checkinInfo();
    EXPECT_EQ(info->formattedSequenceNumber(), nullptr);
    // The number is text, and its leading zero has to survive formatting; a round trip through an
    // integer without padding would give "12".
    info->setCheckInSequenceNumber(NSStr("012"));
    EXPECT_EQ(textOf(info->formattedSequenceNumber()), "012");
}

// The store's sets hold slices, segments and the extras' names in the order
// of their hashing; the lists made from them follow `order` and the product
// name, the same at every run.
TEST_F(DataObjectsTest, SegmentsComeInOrderAndExtrasByProductName) {
    auto booking = BookingMO::createInContext(context_);
    booking->setReference(NSStr("ORD001"));
    // Neither ascending nor descending, so a list that merely keeps the order of creation, or
    // reverses it, fails.
    const int orders[] = {3, 0, 2, 1};
    for (int sliceOrder : orders) {
        auto slice = SliceMO::createInContext(context_);
        slice->setOrderValue(sliceOrder);
        slice->setBooking(booking);
        for (int segmentOrder : orders) {
            auto segment = SegmentMO::createInContext(context_);
            segment->setOrderValue(segmentOrder);
            // The reference encodes the place in the tree: slice 2, segment 3 gives 23. Sorting by
            // slice and then by segment therefore yields plainly ascending numbers, and a mistake
            // at either level shows in the list.
            segment->setPaxRefValue(10 * sliceOrder + segmentOrder);
            // The four segments of a slice share one ticket number. The purchase lines below are
            // given no relationship to a segment, so this text is all that ties an extra to its
            // travellers.
            segment->setTicketNumber(NSStr("T" + std::to_string(sliceOrder)));
            segment->setSlice(slice);
        }
    }
    // Builds one purchase as a chain: a line with the ticket number, its order item with the
    // count, and the item's product with the name.
    auto buy = [&](const char* ticket, const char* name, int count) {
        auto line = FlightInformationMO::createInContext(context_);
        line->setTicketNumber(NSStr(ticket));
        auto item = OrderItemMO::createInContext(context_);
        item->setProductCountValue(static_cast<int16_t>(count));
        line->setOrderItem(item);
        auto product = NonAirProductMO::createInContext(context_);
        product->setName(NSStr(name));
        item->setNonAirProduct(product);
    };
    for (const char* name : {"Wheelchair", "Ski bag", "Meal", "Bag", "Pet in cabin", "Golf bag", "Bike", "Seat"})
        buy("T0", name, 1);
    // A second line for the same ticket and product: its 2 are added to the 1 bought above, giving
    // "3 x Bag" rather than two entries.
    buy("T0", "Bag", 2);
    // Bought on slice 1's ticket, so it must not appear among the extras of the first segment,
    // which travels on T0.
    buy("T1", "Lounge", 1);
    ASSERT_TRUE(CDK_save(context_));

    std::vector<int> found;
    for (const auto& segment : booking->compileSegmentList()) found.push_back(segment->paxRefValue());
    EXPECT_EQ(found, (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}));

    std::vector<std::string> lines;
    for (const auto& line : booking->compileSegmentList().front()->collectNonAirProductsFormattedNames())
        lines.push_back(textOf(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"3 x Bag", "1 x Bike", "1 x Golf bag", "1 x Meal", "1 x Pet in cabin",
                                               "1 x Seat", "1 x Ski bag", "1 x Wheelchair"}));
}

// Of two enabled buttons with one text the earliest slice's (by `order`) is
// kept, whatever order the store's set gives the slices; disabled buttons
// neither show nor hide a later one with their text.
TEST_F(DataObjectsTest, UniqueExtrasButtonsComeFromTheEarliestSlice) {
    auto booking = BookingMO::createInContext(context_);
    booking->setReference(NSStr("ORD002"));
    // One row of the table below. The price serves only as a label that tells which of several
    // buttons with the same text was kept.
    struct Button {
        int sliceOrder, order;
        const char* text;
        bool enabled;
        const char* price;
    };
    // "Extra baggage" is enabled in slices 3, 0 and 1, so slice 0's is kept. "Lounge" is disabled
    // in slice 2 and enabled in slice 1, so slice 1's is kept. The rows are out of order on
    // purpose of the sort: slice 3 is created first.
    const Button buttons[] = {
        {3, 0, "Extra baggage", true, "slice 3"}, {0, 1, "Seat", true, "slice 0 seat"},
        {2, 0, "Lounge", false, "slice 2"},       {0, 0, "Extra baggage", true, "slice 0"},
        {1, 0, "Lounge", true, "slice 1"},        {1, 1, "Extra baggage", true, "slice 1 bag"},
    };
    std::map<int, std::shared_ptr<SliceMO>> slices;
    for (const auto& spec : buttons) {
        // A reference into the map: the first button of a slice finds a null entry and fills it in
        // place, and later buttons with that slice order join the same slice.
        auto& slice = slices[spec.sliceOrder];
        if (!slice) {
            slice = SliceMO::createInContext(context_);
            slice->setOrderValue(spec.sliceOrder);
            slice->setBooking(booking);
        }
        auto button = PurchaseAncillaryButtonMO::createInContext(context_);
        button->setOrderValue(spec.order);
        button->setText(NSStr(spec.text));
        button->setPurchaseEnabledValue(spec.enabled);
        button->setPrice(NSStr(spec.price));
        button->setSlice(slice);
    }
    ASSERT_TRUE(CDK_save(context_));
    std::vector<std::string> kept;
    for (const auto& button : booking->purchaseAncillaryButtonsWithUniqueTitles())
        kept.push_back(textOf(button->text()) + " (" + textOf(button->price()) + ")");
    // The result is ordered too, by slice and then by the button's own order: slice 0's orders 0
    // and 1 come before slice 1's lounge.
    EXPECT_EQ(kept, (std::vector<std::string>{"Extra baggage (slice 0)", "Seat (slice 0 seat)", "Lounge (slice 1)"}));
}

// These tests run at a fixed time, and flights are placed relative to it. That keeps the
// boundaries exact: a departure 3600 seconds away reads "01:00", but if time moved on before the
// question was asked, less than an hour would be left and the text would change to minutes.
class CountdownTest : public DataObjectsTest {
protected:
    // A flight departing `seconds` from now (local time equal to device time).
    std::shared_ptr<FlightMO> flightIn(double seconds, const char* code, int delay = 0) {
        auto flight = FlightMO::createInContext(context_);
        flight->setFlightCode(NSStr(code));
        flight->setIsActiveValue(true);
        auto now = NSDate::date();
        // The synchronisation time and the origin's local time are the same instant, so no clock
        // difference enters the countdown unless a test changes one of them.
        flight->setSynchronizedCoreData(now);
        flight->setCurrentLocalTimeAtOrigin(now);
        flight->setDepartureLocalDateTime(now->dateByAddingTimeInterval(seconds));
        flight->setEstimatedDepartureDelayValue(delay);
        return flight;
    }
    NSManualClock clock_;
    void SetUp() override {
        DataObjectsTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(gmtSeconds(2015, 3, 7, 10, 0, 0)));
    }
    void TearDown() override {
        // Undoes SetUp in reverse, clearing the fixed date before the base class tears down.
        clock_.setDate(nullptr);
        DataObjectsTest::TearDown();
    }
};

TEST_F(CountdownTest, DelayAndDeviceClockShiftTheDeparture) {
    auto flight = flightIn(3600, "A", 15);
    // The delay is in minutes: 15 of them move the departure by 900 seconds.
    EXPECT_EQ(flight->realDepartureLocalDateTime()->timeIntervalSinceDate(*flight->departureLocalDateTime()), 900);
    flight->setEstimatedDepartureDelayValue(-5);
    // A negative delay does not bring the departure forward. The pointers are compared, so the
    // scheduled date object itself has to be returned.
    EXPECT_EQ(flight->realDepartureLocalDateTime(), flight->departureLocalDateTime());
    // The airport's clock reads 3 h earlier than the device's.
    flight->setCurrentLocalTimeAtOrigin(flight->synchronizedCoreData()->dateByAddingTimeInterval(-3 * 3600));
    // The shift is the synchronisation time minus the origin's local time, here three hours. A
    // departure at 11:00 by the airport's clock is therefore 14:00 on the device.
    EXPECT_EQ(flight->realDepartureDeviceDateTime()->timeIntervalSinceDate(*flight->realDepartureLocalDateTime()),
              3 * 3600);
}

TEST_F(CountdownTest, ClosestFlightWithinADay) {
    // One second past the limit of 86400 seconds, which itself still counts, as the flight "last"
    // shows.
    flightIn(86401, "too late");
    flightIn(-1, "gone");
    // At 60 seconds this would be the closest flight, so it would win if cancelled flights were
    // not left out.
    auto cancelled = flightIn(60, "cancelled");
    cancelled->setIsCancelledValue(true);
    flightIn(86400, "last");
    EXPECT_EQ(textOf(FlightMO::findClosestCountdownFlight()->flightCode()), "last");
    flightIn(7200, "soon");
    EXPECT_EQ(textOf(FlightMO::findClosestCountdownFlight()->flightCode()), "soon");
}

// Below an hour the text gives whole minutes, from an hour on hours and minutes. Seconds are
// dropped, not rounded: 3599 is 59 minutes and 59 seconds and reads "59 min". Hours do not wrap at
// a day, so 360000 seconds read "100:00". A departure in the past has no text, which textOf shows
// as "(nil)".
TEST_F(CountdownTest, CountdownText) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{{3599, "59 min"},
                                           {3600, "01:00"},
                                           {2 * 3600 + 5 * 60, "02:05"},
                                           {100 * 3600, "100:00"},
                                           {59, "00 min"},
                                           {-1, "(nil)"}}) {
        EXPECT_EQ(textOf(flightIn(c.seconds, "X")->formatTimeToDeparture()), c.text) << c.seconds;
    }
}

// JSON answers mapped onto entity trees: the full booking tree, array order
// and re-mapping, the attribute rules, missing and malformed values.
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/LocationMO.h"
#include "DataObjects/ManagedObjects/NonAirProductMO.h"
#include "DataObjects/ManagedObjects/NonAirTransactionsMO.h"
#include "DataObjects/ManagedObjects/OrderItemMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryNotificationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ORBConverterUtils.h"
#include "DataObjectsTestSupport.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"

namespace {

// JSON answers are mapped onto a booking and the resulting rows are read back, usually after a
// save that also checks the tree. Most tests first map an answer and then map another with the
// same reference, which finds the stored booking and rewrites it, so they show what is kept,
// replaced or deleted. The two helpers serve the array tests: one builds an answer from a list of
// origins, the other reads the routes back in order as texts such as "X@0", origin and order value
// together. The remaining tests cover single attributes, malformed answers and the name
// transforms.
std::vector<std::string> routeOrigins(const std::shared_ptr<BookingMO>& booking) {
    std::vector<std::string> origins;
    for (const auto& route : sortedArrayByOrderProperty<RouteMO>(booking->routeList())) {
        origins.push_back(textOf(route->origin()) + "@" + std::to_string(route->orderValue()));
    }
    return origins;
}

// The reference is fixed so that mapBooking finds the booking of an earlier answer again. The
// origins X and Y give {"Reference": "ABC123", "RouteList": [{"Origin": "X"}, {"Origin": "Y"}]},
// and no origins give an empty array. The names go in unescaped, so they must not contain quotes
// or backslashes.
std::string routeListJSON(const std::vector<std::string>& origins) {
    std::string text = "{\"Reference\": \"ABC123\", \"RouteList\": [";
    for (std::size_t i = 0; i < origins.size(); ++i) {
        text += (i ? ", " : "") + std::string("{\"Origin\": \"") + origins[i] + "\"}";
    }
    return text + "]}";
}

}  // namespace

class MappingTest : public DataObjectsTest {};

TEST_F(MappingTest, BookingAnswerMapsOntoTheWholeTree) {
    auto booking = mapFixture();
    ASSERT_TRUE(booking);
    ASSERT_TRUE(CDK_save(context_)) << "the mapped tree is valid";

    EXPECT_EQ(textOf(booking->reference()), "ABC123");
    EXPECT_TRUE(booking->isActiveValue());
    EXPECT_FALSE(booking->addedAnonymouslyValue());
    EXPECT_EQ(booking->zephyrpointsProfileBalanceValue(), 1200) << "a text for an Integer 32 attribute";
    EXPECT_EQ(textOf(booking->tripType()), "2") << "a number for a String attribute";

    auto routes = sortedArrayByOrderProperty<RouteMO>(booking->routeList());
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(textOf(routes[0]->origin()), "OSL");
    EXPECT_EQ(textOf(routes[1]->origin()), "BGO");
    // The mapping puts routes into the booking's list, and the way back from route to booking has
    // to be set by that alone.
    EXPECT_EQ(routes[0]->booking(), booking);
    // The server date form, read in GMT.
    ASSERT_TRUE(routes[0]->departureLocalDateTime());
    EXPECT_EQ(routes[0]->departureLocalDateTime()->timeIntervalSince1970(), gmtSeconds(2015, 3, 7, 14, 30, 0));
    EXPECT_EQ(textOf(routes[0]->destinationData()->displayName()), "Bergen");
    EXPECT_EQ(textOf(routes[0]->destinationData()->location()->latitude()), "60.29");

    auto flights = sortedArrayByOrderProperty<FlightMO>(routes[1]->flightList());
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(textOf(flights[0]->flightCode()), "DY605");
    // Order values count from 0, so the second flight of the route has 1.
    EXPECT_EQ(flights[1]->orderValue(), 1);
    auto first = sortedArrayByOrderProperty<FlightMO>(routes[0]->flightList());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->estimatedDepartureDelayValue(), 15);
    auto stops = as<NSArray>(first[0]->stopOverList());
    ASSERT_TRUE(stops) << "an array for a Transformable attribute";
    EXPECT_EQ(textOf(as<NSString>(stops->objectAtIndex(0))), "SVG");

    auto slices = sortedArrayByOrderProperty<SliceMO>(booking->sliceList());
    ASSERT_EQ(slices.size(), 1u);
    auto segments = sortedArrayByOrderProperty<SegmentMO>(slices[0]->segmentList());
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->checkinInfo()->checkinStatusValue(), 2);
    // The sequence number is a text and must keep its letters and its leading zero.
    EXPECT_EQ(textOf(segments[0]->checkinInfo()->checkInSequenceNumber()), "AB-012");
    EXPECT_EQ(sortedArrayByOrderProperty<PurchaseAncillaryButtonMO>(slices[0]->buttonList()).size(), 2u);
    EXPECT_EQ(sortedArrayByOrderProperty<TravellerMO>(booking->travellerList()).size(), 3u);
    auto transactions = sortedArrayByOrderProperty<NonAirTransactionsMO>(booking->nonAirTransactionList());
    ASSERT_EQ(transactions.size(), 1u);
    auto items = sortedArrayByOrderProperty<OrderItemMO>(transactions[0]->orderItemList());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2]->productCountValue(), 1);
    EXPECT_TRUE(items[2]->nonAirProduct()->isGolfBagValue());
    EXPECT_FALSE(items[0]->nonAirProduct()->isSkiBagValue()) << "absent Booleans read NO";
}

TEST_F(MappingTest, EveryMappedObjectIsStampedWithTheMappingTime) {
    NSManualClock clock;
    // The date has to be set before the mapping, because the stamp is taken from this clock while
    // the objects are mapped.
    clock.setDate(NSDate::dateWithTimeIntervalSince1970(gmtSeconds(2015, 3, 1, 12, 0, 0)));
    auto booking = mapFixture();
    const double when = gmtSeconds(2015, 3, 1, 12, 0, 0);
    EXPECT_EQ(booking->synchronizedCoreData()->timeIntervalSince1970(), when);
    auto route = sortedArrayByOrderProperty<RouteMO>(booking->routeList())[0];
    EXPECT_EQ(route->synchronizedCoreData()->timeIntervalSince1970(), when);
    // The location lies three relations below the booking, so the stamp has to reach nested
    // objects and not just the top one.
    EXPECT_EQ(route->destinationData()->location()->synchronizedCoreData()->timeIntervalSince1970(), when);
    auto segment = sortedArrayByOrderProperty<SegmentMO>(
        sortedArrayByOrderProperty<SliceMO>(booking->sliceList())[0]->segmentList())[0];
    EXPECT_EQ(segment->checkinInfo()->synchronizedCoreData()->timeIntervalSince1970(), when);
    // The checks above do not leave the test when they fail, so the clock is reset in that case
    // too, before the fixture is torn down.
    clock.setDate(nullptr);
}

TEST_F(MappingTest, ToManyRelationsFollowTheArray) {
    struct Case {
        std::vector<std::string> before;
        std::string answer;
        std::vector<std::string> after;
    };
    // Each case maps the first list, then the answer, and compares the routes left. A longer array
    // adds rows and a shorter one drops the surplus. An empty array, null and an object in place
    // of the array each empty the list. Leaving the key out is the one case that changes nothing,
    // so "no routes" and "nothing said about routes" must stay apart.
    const std::vector<Case> cases = {
        {{"A", "B"}, routeListJSON({"X", "Y", "Z"}), {"X@0", "Y@1", "Z@2"}},
        {{"A", "B", "C"}, routeListJSON({"X"}), {"X@0"}},
        {{"A", "B"}, routeListJSON({}), {}},
        {{"A", "B"}, R"({"Reference": "ABC123", "RouteList": null})", {}},
        {{"A", "B"}, R"({"Reference": "ABC123", "RouteList": {"Origin": "X"}})", {}},
        {{"A", "B"}, R"({"Reference": "ABC123"})", {"A@0", "B@1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The route count below covers the whole store, so routes of the previous case would spoil
        // it. Deleting the bookings is enough because their routes go with them.
        BookingMO::truncateAllInContext(context_);
        ASSERT_TRUE(CDK_save(context_));
        auto booking = mapBooking(jsonObject(routeListJSON(c.before)));
        ASSERT_TRUE(CDK_save(context_));
        // The result is not needed: the answer has the same reference, so it is mapped onto the
        // booking already held above.
        mapBooking(jsonObject(c.answer));
        ASSERT_TRUE(CDK_save(context_));
        EXPECT_EQ(routeOrigins(booking), c.after);
        EXPECT_EQ(RouteMO::countOfEntitiesWithContext(context_), c.after.size()) << "surplus routes are deleted";
    }
}

TEST_F(MappingTest, RemappingRewritesRowsInPlace) {
    auto booking = mapFixture();
    ASSERT_TRUE(CDK_save(context_));
    auto route = sortedArrayByOrderProperty<RouteMO>(booking->routeList())[0];
    // The second mapping finds the saved booking by its reference, so the same answer must not add
    // rows at any level.
    auto again = mapFixture();
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(again, booking);
    EXPECT_EQ(BookingMO::countOfEntitiesWithContext(context_), 1u);
    EXPECT_EQ(RouteMO::countOfEntitiesWithContext(context_), 2u);
    EXPECT_EQ(FlightMO::countOfEntitiesWithContext(context_), 3u);
    // The counts alone cannot tell a kept route from one that was deleted and created anew, as
    // both give 2. Asking the route fetched before the second mapping settles it.
    EXPECT_EQ(route->managedObjectContext(), context_) << "the route row stays";
}

TEST_F(MappingTest, ToOneRelationsFollowTheirValue) {
    auto booking = mapFixture();
    ASSERT_TRUE(CDK_save(context_));
    // Counting beforehand keeps the test independent of how many airports the fixture holds; just
    // the difference of one matters.
    const auto destinations = DestinationMO::countOfEntitiesWithContext(context_);
    // The first route's OriginData: null deletes it, an absent key keeps it.
    mapBooking(jsonObject(R"({"Reference": "ABC123", "RouteList": [{"Origin": "OSL", "OriginData": null}, {}]})"));
    ASSERT_TRUE(CDK_save(context_));
    auto routes = sortedArrayByOrderProperty<RouteMO>(booking->routeList());
    EXPECT_FALSE(routes[0]->originData());
    EXPECT_TRUE(routes[0]->destinationData()) << "an absent key changes nothing";
    EXPECT_EQ(DestinationMO::countOfEntitiesWithContext(context_), destinations - 1);
}

TEST_F(MappingTest, NestedObjectsNeverMapBackIntoTheirParent) {
    auto booking = mapFixture();
    EXPECT_EQ(textOf(booking->reference()), "ABC123");
    // A route in the answer also names its booking. Following that key would create a second
    // booking or overwrite the first, so the mapping must not go from a child back to its parent.
    EXPECT_EQ(BookingMO::countOfEntitiesWithContext(context_), 1u) << "the route's \"Booking\" key made no booking";
}

TEST_F(MappingTest, AttributeRules) {
    struct Case {
        const char* json;
        std::string expected;  // the stored value as text after mapping onto a booking with reference ABC123
        const char* attribute;
    };
    // A refused value ends in one of two ways. The number 99999999999 is beyond the 32-bit limit
    // of 2,147,483,647 and leaves the old 5 in place, while the text "abc" is written as 0. A date
    // in the wrong form clears the attribute instead of keeping it.
    const std::vector<Case> cases = {
        {R"({"Reference": null})", "ABC123", "reference"},   // null keeps a text
        {R"({"Reference": 42})", "42", "reference"},         // a number becomes its text
        {R"({"Reference": ["x"]})", "ABC123", "reference"},  // an array is no text
        {R"({"ZephyrpointsProfileBalance": "17"})", "17", "zephyrpointsProfileBalance"},
        {R"({"ZephyrpointsProfileBalance": "abc"})", "0", "zephyrpointsProfileBalance"},
        {R"({"ZephyrpointsProfileBalance": 99999999999})", "5", "zephyrpointsProfileBalance"},  // out of range: kept
        {R"({"ZephyrpointsProfileBalance": {"a": 1}})", "5", "zephyrpointsProfileBalance"},
        {R"({"IsActive": "yes"})", "1", "isActive"},  // a text is no Boolean: kept
        {R"({"IsActive": 0})", "0", "isActive"},
        {R"({"IsActive": null})", "1", "isActive"},
        {R"({"FirstDepartureLocalDateTime": "2015-03-07T14:30:00"})", "(nil)", "firstDepartureLocalDateTime"},
        {R"({"pNR": "x", "Pnr": "y"})", "ABC123", "reference"},  // unknown keys
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Each attribute under test gets a value first, so that "kept" and "cleared" can be told
        // apart: without the date set here, the nil expected for the malformed date would prove
        // nothing.
        auto booking = BookingMO::createInContext(context_);
        booking->setReference(NSStr("ABC123"));
        booking->setZephyrpointsProfileBalanceValue(5);
        booking->setIsActiveValue(true);
        booking->setFirstDepartureLocalDateTime(NSDate::date());
        // The booking is passed in directly because most of these answers carry no usable
        // reference by which it could be found.
        managedObjectFromJSON(json(c.json), booking, BookingMO::entityDescription(), context_);
        // Reading through the attribute's name lets one table check texts, numbers, Booleans and
        // dates; a Boolean comes out as "1" or "0".
        id value = booking->valueForKey(c.attribute);
        EXPECT_EQ(value ? value->description()->text() : "(nil)", c.expected);
        ASSERT_TRUE(CDK_save(context_)) << "the store takes whatever the mapping wrote";
        // Each case removes its booking, so the next one starts without a second row of the same
        // reference.
        context_->deleteObject(booking);
        ASSERT_TRUE(CDK_save(context_));
    }
}

TEST_F(MappingTest, MalformedAnswersMapToNothing) {
    auto entity = BookingMO::entityDescription();
    // An answer that is no JSON object gives nil when there is no object to map onto, and no row
    // may be left behind in the context either.
    EXPECT_EQ(managedObjectFromJSON(json("[1, 2]"), nullptr, entity, context_), nullptr);
    EXPECT_EQ(managedObjectFromJSON(NSStr("text"), nullptr, entity, context_), nullptr);
    EXPECT_FALSE(context_->hasChanges());
    auto booking = mapFixture();
    // With an existing object the same kind of answer returns that object, so nil does not stand
    // for every malformed answer.
    EXPECT_EQ(managedObjectFromJSON(NSNull::null(), booking, entity, context_), booking);
    // Elements of the wrong kind inside arrays and objects: the tree stays whole and saves.
    mapBooking(jsonObject(R"({"Reference": "ABC123", "RouteList": ["text", 5, {"FlightList": [null, {"LegRef": "4"}]}],
                              "SliceList": [{"SegmentList": [{"CheckinInfo": "none"}]}], "TravellerList": 7})"));
    ASSERT_TRUE(CDK_save(context_));
    auto routes = sortedArrayByOrderProperty<RouteMO>(booking->routeList());
    ASSERT_EQ(routes.size(), 3u);
    auto flights = sortedArrayByOrderProperty<FlightMO>(routes[2]->flightList());
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(flights[1]->legRefValue(), 4);
    // The fixture had three travellers. A number in place of the array counts as an empty list, so
    // they are deleted.
    EXPECT_EQ(TravellerMO::countOfEntitiesWithContext(context_), 0u);
    // A text in place of an object acts like null and removes the check-in data that the fixture
    // had put there.
    EXPECT_EQ(CheckInInfoMO::countOfEntitiesWithContext(context_), 0u);
}

TEST(ConverterUtilsTest, NameTransforms) {
    EXPECT_EQ(ORBConverterUtils::propertyForJsonName("RouteList"), "routeList");
    // Just the first letter changes, so "PNR" becomes "pNR" and not "pnr". An attribute has to be
    // named accordingly to receive such a key.
    EXPECT_EQ(ORBConverterUtils::propertyForJsonName("PNR"), "pNR");
    EXPECT_EQ(ORBConverterUtils::propertyForJsonName(""), "");
    EXPECT_EQ(ORBConverterUtils::jsonNameForProperty("checkinInfo"), "CheckinInfo");
}

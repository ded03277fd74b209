// The ticket model over small stored bookings on an in-memory store: the
// status predicates and texts per segment, the barcode file's name, the
// airport lines, and what is read once against what is read at each call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreData/CoreData.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "Views/Ticket/ORBTicket.h"

namespace {

// A null string becomes "(nil)", so a missing text fails its comparison with a readable message
// instead of being dereferenced, and stays distinct from an empty one.
std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// One route holding every flight of a case, one slice holding every segment.
// Flight i has legRef i; the travellers are Ada (1), the companion "Anne
// Marie" "van der Berg" (2) and an infant (3).
struct Leg {
    // Pasted into the object as it stands, without a leading comma; "" adds nothing. It may not be
    // null, since bookingJSON reads its first character.
    const char* flight;   // extra members of the flight's JSON
    const char* segment;  // extra members of the segment's JSON
    // The number looked up in the booking's traveller list; the default list has 1 to 3, so a leg
    // with 9 gets a segment without a traveller.
    int paxRef = 1;
};

// Builds the answer text for one booking. Leg i of the vector becomes LegRef i + 1, and the same
// number ends its flight code and ticket number: the first leg is WM601 with ticket 0742100000001.
// Both extra order items at the end carry that very ticket number, so they belong to the first
// leg's ticket. A null `travellers` takes the built-in list of three.
std::string bookingJSON(const std::vector<Leg>& legs, const char* travellers = nullptr) {
    std::string flights, segments;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const std::string leg = std::to_string(i + 1);
        // The leg's extra members come after the fixed ones, so a case can repeat a key to replace
        // its value. The airport test relies on this: its second "Origin", "XQX", is the one it
        // expects to see instead of "OSL".
        flights += std::string(i ? "," : "") + R"({"LegRef": )" + leg + R"(, "FlightCode": "WM60)" + leg +
                   R"(", "Origin": "OSL", "Destination": "BGO",
                   "DepartureLocalDateTime": "2026-05-01T103500", "ArrivalLocalDateTime": "2026-05-01T113000")" +
                   (*legs[i].flight ? ", " : "") + legs[i].flight + "}";
        segments += std::string(i ? "," : "") + R"({"LegRef": )" + leg + R"(, "PaxRef": )" +
                    std::to_string(legs[i].paxRef) + R"(, "TicketNumber": "074210000000)" + leg + "\"" +
                    (*legs[i].segment ? ", " : "") + legs[i].segment + "}";
    }
    return std::string(R"({"Reference": "WMTK01", "RouteList": [{"RouteRef": 1, "Origin": "OSL", "Destination": "BGO",
        "DepartureLocalDateTime": "2026-05-01T103500", "FlightList": [)") +
           flights + R"(]}], "SliceList": [{"CheckinAllowed": true, "SegmentList": [)" + segments +
           R"(], "ButtonList": [{"Text": "Bags"}, {"Text": "Seats"}, {"Text": "Meals"}]}],
        "TravellerList": )" +
           (travellers ? travellers : R"([
            {"PaxRef": 1, "FirstName": "Ada", "LastName": "Nordvik", "Gender": 1, "IsBookingOwner": true},
            {"PaxRef": 2, "FirstName": "Anne Marie", "LastName": "van der Berg", "Gender": 1},
            {"PaxRef": 3, "FirstName": "Per", "LastName": "Nordvik", "PaxType": 3}])") +
           R"(, "NonAirTransactionList": [{"OrderItemList": [
            {"ProductCount": 1, "FlightInformation": {"TicketNumber": "0742100000001"}, "NonAirProduct": {"Name": "Sport bag"}},
            {"ProductCount": 2, "FlightInformation": {"TicketNumber": "0742100000001"}, "NonAirProduct": {"Name": "Bag"}}]}]})";
}

// Gives each test its own in-memory store and a context on it. The base class is set up first and
// torn down last, so the store's whole life lies within the base's environment.
class TicketModel : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
    }
    void TearDown() override {
        // Work still queued on the main run loop gets its turn while the context and the store
        // exist; the context is then let go before the stack is cleaned up.
        drainMainRunLoop();
        context_ = nullptr;
        CoreDataKitHelpers::cleanUp();
        TemporaryHomeTest::TearDown();
    }

    // Turns the JSON into managed objects in the fixture's context and saves them. The save is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value; a
    // failed save is therefore reported, but the test goes on with the booking.
    std::shared_ptr<BookingMO> store(const std::string& json) {
        auto answer = as<NSDictionary>(objectFromJSONString(*NSStr(json)));
        auto booking = as<BookingMO>(managedObjectFromJSON(answer, nullptr, BookingMO::entityDescription(), context_));
        EXPECT_TRUE(CDK_save(context_));
        return booking;
    }
    // The ticket of the segment on leg `legRef`.
    std::shared_ptr<ORBTicket> ticket(const std::shared_ptr<BookingMO>& booking, int legRef) {
        // Pairs the segment with the flight of the same leg. A test that wants a mismatched or
        // empty pair has to call initWithSegment itself.
        return ORBTicket::initWithSegment(segmentOn(booking, legRef), booking->findFlightWithLegRef(legRef));
    }
    // Searches the segments of the whole booking and returns the first on that leg. bookingJSON
    // writes one segment per leg, so the match is unique here; a leg that does not exist gives
    // null.
    static std::shared_ptr<SegmentMO> segmentOn(const std::shared_ptr<BookingMO>& booking, int legRef) {
        for (const auto& segment : booking->compileSegmentList())
            if (segment->legRefValue() == legRef) return segment;
        return nullptr;
    }
    // Asked for at run time instead of written out, because the folder depends on the home
    // directory in use. The last argument expands the tilde, so the result is a full path that
    // expected file paths can start with.
    static std::string caches() {
        auto folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
        return as<NSString>(folders->objectAtIndex(0))->text();
    }

    std::shared_ptr<NSManagedObjectContext> context_;
};

// All rows share one booking, row i as leg i + 1, so every ticket must also pick its own segment
// and flight out of many.
TEST_F(TicketModel, StatusPredicatesAndFieldsFollowTheStoredSegmentAndFlight) {
    struct Case {
        const char* what;
        Leg leg;
        // In the rows, `open` goes with check-in status 2 alone, even on a cancelled flight, and
        // `pending` holds exactly when the flight is neither completed, cancelled nor delayed at
        // either end. A no-show on an arrived flight counts as not completed and so stays pending.
        bool open, completed, cancelled, departureDelayed, arrivalDelayed, pending;
        // The part after the first hyphen: "AB-012" gives "012" and "A-B-7" gives "B-7". Without a
        // hyphen the whole text is kept, and a missing or empty one gives " -".
        const char* sequence;
        const char* seat;
        const char* gate;
        const char* terminal;
        // A missing count and a negative one both read as 0; the "empty texts" row stores -1 to
        // check it.
        unsigned luggage;
    };
    // The flags and texts of a row follow the order of the struct's members, so a new member must
    // be added to every row in the same place. Delays count from above zero: 20 and 35 are delays,
    // 0 and -5 are not.
    const Case cases[] = {
        {"status 2",
         {"", R"("CheckinInfo": {"CheckinStatus": 2})"},
         true,
         false,
         false,
         false,
         false,
         true,
         " -",
         " -",
         " -",
         " -",
         0},
        {"status 0",
         {"", R"("CheckinInfo": {"CheckinStatus": 0})"},
         false,
         false,
         false,
         false,
         false,
         true,
         " -",
         " -",
         " -",
         " -",
         0},
        {"status 1 with its fields",
         {R"("OriginGate": "C7", "OriginTerminal": "2")",
          R"("CheckinInfo": {"CheckinStatus": 1, "CheckInSequenceNumber": "AB-012"}, "SeatNumber": "12A", "LuggageCount": 2)"},
         false,
         false,
         false,
         false,
         false,
         true,
         "012",
         "12A",
         "C7",
         "2",
         2},
        {"status 3, sequence without hyphen",
         {"", R"("CheckinInfo": {"CheckinStatus": 3, "CheckInSequenceNumber": "012"})"},
         false,
         false,
         false,
         false,
         false,
         true,
         "012",
         " -",
         " -",
         " -",
         0},
        {"sequence with two hyphens",
         {"", R"("CheckinInfo": {"CheckinStatus": 1, "CheckInSequenceNumber": "A-B-7"})"},
         false,
         false,
         false,
         false,
         false,
         true,
         "B-7",
         " -",
         " -",
         " -",
         0},
        {"no check-in record", {"", ""}, false, false, false, false, false, true, " -", " -", " -", " -", 0},
        {"empty texts",
         {R"("OriginGate": "", "OriginTerminal": "")",
          R"("CheckinInfo": {"CheckinStatus": 1, "CheckInSequenceNumber": ""}, "SeatNumber": "", "LuggageCount": -1)"},
         false,
         false,
         false,
         false,
         false,
         true,
         " -",
         " -",
         " -",
         " -",
         0},
        {"arrived",
         {R"("HasArrived": true)", R"("CheckinInfo": {"CheckinStatus": 1})"},
         false,
         true,
         false,
         false,
         false,
         false,
         " -",
         " -",
         " -",
         " -",
         0},
        {"arrived, no-show",
         {R"("HasArrived": true)", R"("CheckinInfo": {"CheckinStatus": 1}, "IsNoShow": true)"},
         false,
         false,
         false,
         false,
         false,
         true,
         " -",
         " -",
         " -",
         " -",
         0},
        {"cancelled and delayed",
         {R"("IsCancelled": true, "EstimatedDepartureDelay": 20)", R"("CheckinInfo": {"CheckinStatus": 2})"},
         true,
         false,
         true,
         true,
         false,
         false,
         " -",
         " -",
         " -",
         " -",
         0},
        {"delays 0 and -5",
         {R"("EstimatedDepartureDelay": 0, "EstimatedArrivalDelay": -5)", R"("CheckinInfo": {"CheckinStatus": 2})"},
         true,
         false,
         false,
         false,
         false,
         true,
         " -",
         " -",
         " -",
         " -",
         0},
        {"arrival delayed",
         {R"("EstimatedArrivalDelay": 35)", R"("CheckinInfo": {"CheckinStatus": 2})"},
         true,
         false,
         false,
         false,
         true,
         false,
         " -",
         " -",
         " -",
         " -",
         0},
    };
    std::vector<Leg> legs;
    // The order must stay that of the table, because the loop below finds a row's ticket by its
    // position.
    for (const auto& c : cases) legs.push_back(c.leg);
    auto booking = store(bookingJSON(legs));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Names the row in any failure, as the checks below are the same lines for all rows.
        SCOPED_TRACE(c.what);
        // Leg references start at 1 while the table starts at 0.
        auto t = ticket(booking, static_cast<int>(i + 1));
        EXPECT_EQ(t->statusIsOpen(), c.open);
        EXPECT_EQ(t->flightIsCompleted(), c.completed);
        EXPECT_EQ(t->flightIsCancelled(), c.cancelled);
        EXPECT_EQ(t->departureIsDelayed(), c.departureDelayed);
        EXPECT_EQ(t->arrivalIsDelayed(), c.arrivalDelayed);
        EXPECT_EQ(t->flightIsPending(), c.pending);
        EXPECT_EQ(textOf(t->sequenceNum()), c.sequence);
        EXPECT_EQ(textOf(t->seat()), c.seat);
        EXPECT_EQ(textOf(t->gate()), c.gate);
        EXPECT_EQ(textOf(t->terminal()), c.terminal);
        EXPECT_EQ(t->luggageCount(), c.luggage);
        EXPECT_EQ(textOf(t->pnr()), "WMTK01");
        EXPECT_EQ(textOf(t->flightCode()), "WM60" + std::to_string(i + 1));
        // The same for every row: no leg sets a paxRef, so each segment belongs to traveller 1,
        // whose gender 1 is shown as "Ms".
        EXPECT_EQ(textOf(t->travellerName()), "Nordvik, Ada Ms");
    }
}

// The stored parts are taken once; everything else is read again at each call.
TEST_F(TicketModel, ReadsTheStoreAtEachCallButKeepsItsPartsAndButtonOrder) {
    auto booking = store(bookingJSON({{"", R"("CheckinInfo": {"CheckinStatus": 2}, "SeatNumber": "3C")"}}));
    // The store's own order of the buttons, not the answer's.
    for (const auto& button : objectsOfSet<PurchaseAncillaryButtonMO>(segmentOn(booking, 1)->slice()->buttonList())) {
        const std::string text = textOf(button->text());
        // Seats 1, Meals 2, Bags 3, whereas the answer lists Bags, Seats, Meals. The two orders
        // differ, so the check below can tell which one the ticket follows.
        button->setOrder(NSNumber::numberWithInt(text == "Seats" ? 1 : text == "Meals" ? 2 : 3));
    }
    // Made only after the buttons have their order, so that the result does not depend on when the
    // ticket sorts them.
    auto t = ticket(booking, 1);
    EXPECT_EQ(t->booking(), booking);
    // Stops the test here if the booking's traveller was not found for the segment.
    ASSERT_TRUE(t->traveller());
    std::vector<std::string> buttons;
    for (const auto& button : t->buttons()) buttons.push_back(textOf(button->text()));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Seats", "Meals", "Bags"}));

    // These changes go to the stored objects after the ticket was made, and without a save; the
    // checks that follow pass only if the ticket reads the objects again.
    t->segment()->setSeatNumber(NSStr("14F"));
    t->segment()->checkinInfo()->setCheckinStatus(NSNumber::numberWithInt(1));
    t->flight()->setEstimatedDepartureDelay(NSNumber::numberWithInt(10));
    EXPECT_EQ(textOf(t->seat()), "14F");
    EXPECT_FALSE(t->statusIsOpen());
    EXPECT_TRUE(t->departureIsDelayed());
    // The 10 minutes set above move 10:35 to 10:45. The dash stands for the airport's name, as
    // this test stores no destination record for OSL.
    EXPECT_EQ(textOf(t->formatOriginAndTimeString()), "10:45 - (OSL)");
    EXPECT_EQ(t->buttons().size(), 3u);

    // The extras bought on this ticket number, one line per product, by name.
    std::vector<std::string> lines;
    for (const auto& line : t->nonAirProducts()) lines.push_back(textOf(line));
    // Both items carry the first leg's ticket number. The answer has "Sport bag" first, so the
    // expected order shows the sorting by name.
    EXPECT_EQ(lines, (std::vector<std::string>{"2 x Bag", "1 x Sport bag"}));
}

TEST_F(TicketModel, AirportLinesUseTheDestinationRecordOrKeepTheFlightsCode) {
    // Leg 1 differs by an arrival delay alone; leg 2 replaces the origin with a code that has no
    // record and sets the departure time to null.
    auto booking = store(bookingJSON(
        {{R"("EstimatedArrivalDelay": 15)", ""}, {R"("Origin": "XQX", "DepartureLocalDateTime": null)", ""}}));
    // Only Oslo is a known airport.
    auto destination = DestinationMO::CDK_createInContext(context_);
    destination->setIataAirportCode(NSStr("OSL"));
    destination->setDisplayName(NSStr("Oslo"));
    // The record is saved before any ticket is made, and the test ends here if that fails, since
    // the name "Oslo" below depends on it.
    ASSERT_TRUE(CDK_save(context_));

    auto known = ticket(booking, 1);
    EXPECT_EQ(textOf(known->formatOriginAndTimeString()), "10:35 Oslo (OSL)");
    // The arrival shows its delay-adjusted time; BGO has no record.
    EXPECT_EQ(textOf(known->formatDestinationAndTimeString()), "11:45 - (BGO)");
    // No time: "-".
    auto unknown = ticket(booking, 2);
    // The first dash is the missing time, the second the missing airport name; the code from the
    // flight is still shown.
    EXPECT_EQ(textOf(unknown->formatOriginAndTimeString()), "- - (XQX)");
}

TEST_F(TicketModel, BarcodeFileIsNamedByBookingLegAndTravellerWithSafeNames) {
    struct Case {
        const char* first;
        const char* last;
        const char* file;
    };
    // Spaces and slashes become underscores while dots stay, so "../.." turns into ".._..", a
    // plain part of the name. In the last row the three underscores are the separator after the
    // traveller number, the replaced slash, and the separator before the empty last name.
    const Case cases[] = {
        {"Ada", "Nordvik", "WMTK01_1_1_Ada_Nordvik.png"},
        {"Anne Marie", "van der Berg", "WMTK01_1_1_Anne_Marie_van_der_Berg.png"},
        // A name must never name a folder or climb out of the caches folder.
        {"../..", "x/y", "WMTK01_1_1_.._.._x_y.png"},
        {"/", "", "WMTK01_1_1___.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The two numbers are the leg and then the traveller. They are equal here, so the order is
        // checked further down, with 2 and 3.
        auto path = ORBTicket::barCodeCacheFilePathFor(NSStr("WMTK01"), 1, 1, NSStr(c.first), NSStr(c.last));
        EXPECT_EQ(textOf(path), caches() + "/" + c.file);
    }
    // The length is given because a string built from the literal alone would end at the NUL and
    // lose the "B". The NUL is expected to become an underscore as well.
    const std::string withNul("A\0B", 3);
    EXPECT_EQ(textOf(ORBTicket::barCodeCacheFilePathFor(NSStr("WMTK01"), 2, 3, NSStr(withNul), NSStr("C"))),
              caches() + "/WMTK01_2_3_A_B_C.png");

    // From a stored ticket: the leg of the flight, the number and names of the traveller.
    auto booking = store(bookingJSON({{"", ""}, {"", "", 2}}));
    EXPECT_EQ(textOf(ticket(booking, 2)->barCodeCacheFilePath()), caches() + "/WMTK01_2_2_Anne_Marie_van_der_Berg.png");
    // The segment of leg 2 with the flight of leg 1: the name then has 1 for the leg but still 2
    // for the traveller, which shows that the leg comes from the flight and the traveller from the
    // segment.
    auto otherLeg = ORBTicket::initWithSegment(segmentOn(booking, 2), booking->findFlightWithLegRef(1));
    EXPECT_EQ(textOf(otherLeg->barCodeCacheFilePath()), caches() + "/WMTK01_1_2_Anne_Marie_van_der_Berg.png");
}

// A segment whose traveller the booking lacks: a dash for the name, no infant
// and no barcode file, so that no two such tickets ever share one.
TEST_F(TicketModel, WithoutTravellerTheTicketShowsADashAndHasNoBarcodeFile) {
    // No traveller has number 9, and number 3 is the infant.
    auto booking = store(bookingJSON({{"", "", 9}, {"", "", 3}}));
    auto orphan = ticket(booking, 1);
    EXPECT_EQ(orphan->traveller(), nullptr);
    EXPECT_EQ(textOf(orphan->travellerName()), " -");
    EXPECT_FALSE(orphan->travellerIsInfant());
    EXPECT_EQ(orphan->barCodeCacheFilePath(), nullptr);

    auto infant = ticket(booking, 2);
    EXPECT_TRUE(infant->travellerIsInfant());
    // The infant has no gender in the list; the word "Infant" stands where an adult's title would
    // be.
    EXPECT_EQ(textOf(infant->travellerName()), "Nordvik, Per Infant");

    // Neither a segment nor a flight: every text has its fallback, no predicate holds but pending.
    auto empty = ORBTicket::initWithSegment(nullptr, nullptr);
    EXPECT_EQ(textOf(empty->seat()), " -");
    // Time, airport name and airport code each fall back to a dash of their own, while the layout
    // of the line stays.
    EXPECT_EQ(textOf(empty->formatOriginAndTimeString()), "- - (-)");
    EXPECT_TRUE(empty->flightIsPending());
    EXPECT_FALSE(empty->statusIsOpen());
    EXPECT_EQ(empty->barCodeCacheFilePath(), nullptr);
}

// Needs no fixture, as the function is static and works on its arguments without a store.
TEST(TicketText, ReadyStringTakesTheFallbackOnlyForNilOrEmpty) {
    auto fallback = NSStr(" -");
    // Compares pointers, not texts: the very fallback object passed in must come back, not a copy
    // of it.
    EXPECT_EQ(ORBTicket::readyStringForUiFallback(nullptr, fallback), fallback);
    EXPECT_EQ(ORBTicket::readyStringForUiFallback(NSStr(""), fallback), fallback);
    // A single space is not empty, so it is kept; the text is not trimmed before the test for
    // emptiness.
    EXPECT_EQ(textOf(ORBTicket::readyStringForUiFallback(NSStr(" "), fallback)), " ");
}

}  // namespace

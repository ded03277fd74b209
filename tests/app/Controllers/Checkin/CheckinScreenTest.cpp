/*
 * Builds the world in which the check-in screens are tested and turns what they show into plain
 * values that tests can compare. A test's traveller and segment lists become booking JSON, which
 * is parsed, mapped into managed objects in the fixture's store and saved. The resulting booking
 * is handed to a check-in screen pushed on the navigation controller that SetUp puts in the
 * window. The reading helpers then inspect that screen's row data and table, or the app-wide list
 * of modals and the loader. Time moves only where the app is advanced, so transitions are stepped
 * through explicitly.
 */
#include "CheckinScreenTest.h"

#include <mutex>

#include "Controllers/Checkin/ORBCheckinTravelerCell.h"
#include "Controllers/Checkin/Objects/TravellerBeforeCheckin.h"
#include "Controllers/Checkin/Objects/TravellerTicket.h"
#include "Controllers/Checkin/Objects/TripInfo.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Misc/Loader.h"
#include "Misc/WayminderAppClasses.h"
#include "Modals/ORBMessageModal.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace checkin_tests {

namespace {

// SetUp runs before each test but the class registry is shared by the process, so the once flag
// keeps later tests from registering again. UIKit goes first because the delegate names
// UIResponder as its superclass.
void registerCheckinTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = front_page_tests::FrontPageAppDelegate::kClassName,
                         .superclassName = "UIResponder",
                         .factory = [] { return std::make_shared<front_page_tests::FrontPageAppDelegate>(); }});
    });
}

// A missing text becomes "-" rather than the "(nil)" of textOf, since a traveller without an
// infant is an ordinary row; an empty string stays empty.
std::string optionalText(const std::shared_ptr<NSString>& text) { return text ? text->text() : "-"; }

}  // namespace

// Values are pasted into the JSON verbatim, with no escaping, so references, names and ticket
// numbers must not contain quotes or backslashes.
std::string bookingJSON(const std::string& reference, const std::vector<TravellerSpec>& travellers,
                        const std::vector<SegmentSpec>& segments, bool withAirports) {
    const std::string bergen = R"({"IataAirportCode": "BGO", "DisplayName": "Bergen-Flesland"})";
    const std::string london = R"({"IataAirportCode": "LHR", "DisplayName": "London-Heathrow"})";
    std::string json = R"({"Reference": ")" + reference + R"(", "IsTraveled": false, "RouteList": [
      {"RouteId": ")" + reference +
                       R"(-1", "RouteRef": 1, "Order": 0, "Origin": "BGO", "Destination": "LHR",
       "DepartureLocalDateTime": "2026-12-15T143000", "ArrivalLocalDateTime": "2026-12-15T191500",)";
    if (withAirports) json += R"("OriginData": )" + bergen + R"(, "DestinationData": )" + london + ",";
    json += R"("FlightList": [
         {"FlightCode": "WM604", "LegRef": 1, "Order": 0, "Origin": "BGO", "Destination": "OSL",
          "DepartureLocalDateTime": "2026-12-15T143000", "ArrivalLocalDateTime": "2026-12-15T152500"},
         {"FlightCode": "WM815", "LegRef": 2, "Order": 1, "Origin": "OSL", "Destination": "LHR",
          "DepartureLocalDateTime": "2026-12-15T170000", "ArrivalLocalDateTime": "2026-12-15T191500"}]}],
      "SliceList": [{"CheckinAllowed": true, "Order": 0, "ButtonList": [], "SegmentList": [)";
    // The counter gives each entry its Order and also decides the comma: two segments get Order 0
    // and 1, with a comma only before the second. It is reset before the travellers, which are
    // numbered from 0 again.
    int order = 0;
    for (const auto& segment : segments) {
        if (order) json += ",";
        json += R"({"LegRef": 1, "Order": )" + std::to_string(order++) + R"(, "PaxRef": )" +
                std::to_string(segment.paxRef) + R"(, "TicketNumber": ")" + segment.ticketNumber +
                R"(", "CheckinInfo": {"CheckinStatus": )" + std::to_string(segment.checkinStatus) + "}";
        // This tests whether a count is present, not its value: 0 still writes "LuggageCount": 0,
        // while nullopt leaves the key out.
        if (segment.luggageCount) json += R"(, "LuggageCount": )" + std::to_string(*segment.luggageCount);
        json += "}";
    }
    json += R"(]}], "TravellerList": [)";
    order = 0;
    for (const auto& traveller : travellers) {
        if (order) json += ",";
        json += R"({"PaxRef": )" + std::to_string(traveller.paxRef) + R"(, "Order": )" + std::to_string(order++) +
                R"(, "PaxType": )" + std::to_string(traveller.paxType) + R"(, "Gender": 1, "InfantRef": ")" +
                traveller.infantRef + "\"";
        // Empty names drop their key, unlike InfantRef, which is written even when empty.
        if (!traveller.firstName.empty()) json += R"(, "FirstName": ")" + traveller.firstName + "\"";
        if (!traveller.lastName.empty()) json += R"(, "LastName": ")" + traveller.lastName + "\"";
        json += "}";
    }
    return json + "]}";
}

// The classes must be registered before the app is made, because the app is given its delegate by
// name. Backend and app both get kNow, so they agree on the current time.
void CheckinScreenTest::SetUp() {
    AppBackendTest::SetUp();
    demoBackend().setNow(std::chrono::system_clock::from_time_t(kNow));
    registerCheckinTestApp();
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow));
    app_ = std::make_unique<UITestApp>(front_page_tests::FrontPageAppDelegate::kClassName, options);
    front_ = UIViewController::make<CountingFrontpage>();
    navigation_ = UINavigationController::makeWithRootViewController<UINavigationController>(front_);
    app_->window()->setRootViewController(navigation_);
    app_->advance(0.5);
}

void CheckinScreenTest::TearDown() {
    // messageBoxes returns its own vector, so removing a box cannot disturb this loop.
    for (const auto& box : messageBoxes()) box->remove();
    Loader::instance()->removeFromSuper();
    // Gives closing boxes and the loader time on the manual clock to finish while the app still
    // exists; the screens are then released before it.
    app_->advance(2);
    navigation_ = nullptr;
    front_ = nullptr;
    app_.reset();
    AppBackendTest::TearDown();
}

std::shared_ptr<BookingMO> CheckinScreenTest::storeBooking(const std::string& json) {
    auto tree = as<NSDictionary>(objectFromJSONString(*NSStr(json)));
    // A fatal assertion cannot be used in a function that returns a value, so a parse failure is
    // recorded here and null is returned. A failed save is recorded too, but the booking is still
    // returned.
    EXPECT_TRUE(tree) << json;
    if (!tree) return nullptr;
    auto booking = as<BookingMO>(managedObjectFromJSON(tree, nullptr, BookingMO::entityDescription(), context_));
    EXPECT_TRUE(CDK_save(context_));
    return booking;
}

std::shared_ptr<BookingMO> CheckinScreenTest::storeFamily() {
    // Ada's infant reference "3" matches Mia's paxRef 3, which ties the two together. Mia's
    // luggage count is an explicit 0, whereas Brede's is absent.
    return storeBooking(bookingJSON(
        "WMFC90", {{1, 1, "Ada", "Nordvik", "3"}, {2, 1, "Brede", "Nordvik", ""}, {3, 3, "Mia", "Nordvik", ""}},
        {{1, "0742100000901", 2, 2}, {2, "0742100000902", 2, std::nullopt}, {3, "0742100000903", 2, 0}}));
}

std::shared_ptr<ORBCheckInVC> CheckinScreenTest::openCheckin(const std::shared_ptr<BookingMO>& booking) {
    auto screen = UIViewController::make<ORBCheckInVC>();
    // Booking and delegate are set before the push, so the screen already has them when its view
    // loads. The second that follows lets the animated push finish.
    screen->setBooking(booking);
    screen->setDelegate(front_);
    navigation_->pushViewController(screen, true);
    app_->advance(1.0);
    return screen;
}

// Reads the screen's row data rather than its cells and asks the table's delegate for heights.
// Without data the result is empty.
std::vector<std::string> CheckinScreenTest::rows(const std::shared_ptr<ORBCheckInVC>& screen) {
    std::vector<std::string> described;
    auto data = screen->contentCellData();
    auto table = screen->contentTbl();
    for (std::size_t i = 0; data && i < data->count(); ++i) {
        const id row = data->objectAtIndex(i);
        const auto height =
            table ? table->delegate()->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(i, 0))
                  : std::nullopt;
        // The height is truncated, so 80.5 would read "80"; "?" means that no height was given.
        const std::string tall = height ? std::to_string(static_cast<int>(*height)) : "?";
        if (auto trip = as<TripInfo>(row)) {
            described.push_back("trip " + textOf(trip->departureAndOriginDescription()) + "|" +
                                textOf(trip->arrivalAndDestinationDescription()));
        } else if (auto traveller = as<TravellerBeforeCheckin>(row)) {
            described.push_back(textOf(traveller->travellerTicket()->fullNameAndSalutation()) + "|" +
                                optionalText(traveller->infantFullName()) + "|" +
                                textOf(traveller->luggageDescription()) + "|" + tall);
        } else {
            // Any row that is neither a trip nor a traveller ends here; one that is not a string
            // reads "extended (nil)".
            described.push_back("extended " + textOf(as<NSString>(row)));
        }
    }
    return described;
}

std::vector<std::shared_ptr<ORBCheckinTravelerCell>> CheckinScreenTest::travellerCells(
    const std::shared_ptr<ORBCheckInVC>& screen) {
    std::vector<std::shared_ptr<ORBCheckinTravelerCell>> cells;
    auto data = screen->contentCellData();
    for (std::size_t i = 0; data && i < data->count(); ++i) {
        // Rows without a traveller cell are skipped, so an index into the result is not a row
        // number: with a trip in row 0, the first traveller cell is still at index 0.
        if (auto cell = as<ORBCheckinTravelerCell>(
                screen->contentTbl()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(i, 0))))
            cells.push_back(cell);
    }
    return cells;
}

// Filters the shared modal list down to message boxes, keeping its order; other modals are left
// out.
std::vector<std::shared_ptr<ORBMessageModal>> CheckinScreenTest::messageBoxes() {
    std::vector<std::shared_ptr<ORBMessageModal>> boxes;
    auto list = ORBModalController::references();
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto box = as<ORBMessageModal>(list->objectAtIndex(i))) boxes.push_back(box);
    return boxes;
}

bool CheckinScreenTest::loaderShown() { return Loader::instance()->loadingVC() != nullptr; }

}  // namespace checkin_tests

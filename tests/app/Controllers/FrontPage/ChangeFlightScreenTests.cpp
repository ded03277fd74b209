// The change-flight screen and the list of a day's departures, pushed from
// the real front page for the change profile's bookings against the demo
// apps API: the window of departures and its control kept in step with the
// panels, the confirmation, the change with its six-second wait, the message
// that outlives the screen it closed and refreshes the bookings, the list's
// days and rows, and the messages of a search or change that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Cells/ORBAvailableFlightsCell.h"
#include "Controllers/ORBAvailableFlightsViewController.h"
#include "Controllers/ORBChangeFlightSingleFlightController.h"
#include "Controllers/ORBChangeFlightViewController.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSSet.h"
#include "FrontPageTest.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Misc/SKSegmentedControl.h"
#include "Modals/ORBChangeFlightMessageModal.h"
#include "Modals/ORBConfirmChangeFlightModal.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

namespace front_page_tests {
namespace {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;
using wayminder::testing::screenBelowStatusBar;

constexpr const char* kAvailability = "/V1/Travel/AvailabilityDay";
constexpr const char* kUpgrade = "/V1/Travel/UpgradeAccept";
constexpr const char* kBookings = "/V1/Travel/ActiveFullBookings";

template <class Modal>
std::shared_ptr<Modal> shownModal() {
    std::shared_ptr<Modal> found;
    auto list = ORBModalController::references();
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto modal = as<Modal>(list->objectAtIndex(i))) found = modal;
    return found;
}

std::vector<std::string> flightCodes(const std::vector<std::shared_ptr<FlightMO>>& flights) {
    std::vector<std::string> codes;
    for (const auto& flight : flights) codes.push_back(textOf(flight->flightCode()));
    return codes;
}

class ChangeFlightScreen : public FrontPageTest {
protected:
    void SetUp() override {
        FrontPageTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(logInAndFetch("changes@wayminder.test", "Fjord-Change-31"));
        ASSERT_NO_FATAL_FAILURE(showFrontPage());
        backend().clearRequests();
    }

    // The front page's hand-over, as the choose-flight box makes it. Only a
    // weak reference stays with the test: the stack and the boxes hold the screen.
    std::weak_ptr<ORBChangeFlightViewController> open(const char* reference, int leg) {
        auto booking = BookingMO::findBookingWithPnr(NSStr(reference));
        EXPECT_TRUE(booking) << reference;
        if (!booking) return {};
        front_->userWantsToChangeFlightInBookingFromModal(booking->findFlightWithLegRef(leg), booking, nullptr);
        app_->advance(1.0);
        auto screen = as<ORBChangeFlightViewController>(top());
        EXPECT_TRUE(screen);
        return screen;
    }
    // Until the search has answered (a window or a message), then the scroll settles.
    void waitForSearch(const std::weak_ptr<ORBChangeFlightViewController>& weak) {
        EXPECT_TRUE(app_->waitFor(
            [&] {
                auto screen = weak.lock();
                return (screen && screen->segmentControl()) || shownModal<ORBChangeFlightMessageModal>();
            },
            20))
            << "the availability answer";
        app_->advance(1.0);
    }
    std::shared_ptr<UIViewController> top() const { return delegate_->menuController()->topViewController(); }
    std::vector<TestRequest> requestsTo(const std::string& path) {
        std::vector<TestRequest> found;
        for (const auto& request : backend().requests())
            if (request.path == path) found.push_back(request);
        return found;
    }
    static std::string parameter(const TestRequest& request, const char* key) {
        auto body = as<NSDictionary>(objectFromJSONString(*NSStr(request.body)));
        auto value = body ? as<NSString>(body->objectForKey(key)) : nullptr;
        return textOf(value);
    }
    static std::string messageText(const std::shared_ptr<ORBMessageModal>& modal) {
        return modal ? textOf(modal->titleLabel()->text()) + " / " + textOf(modal->messageText()->text()) : "(none)";
    }
    void tapSegment(ORBChangeFlightViewController& screen, long index) {
        app_->tap(screen.segmentControl()->viewWithTag(index + 1));
        app_->advance(1.0);
    }
    // Confirms the departure in the box, then waits for the change request.
    void confirmInBox() {
        auto box = shownModal<ORBConfirmChangeFlightModal>();
        ASSERT_TRUE(box) << "the confirm box";
        app_->tap(box->okButton());
        ASSERT_TRUE(app_->waitFor([&] { return !requestsTo(kUpgrade).empty(); }, 20)) << "the change request";
    }
    // The six seconds after the answer: nothing before them, the message after.
    std::shared_ptr<ORBChangeFlightMessageModal> messageAfterTheWait() {
        // The answer comes on the network thread; the wait starts when the main loop has handled it.
        (void)app_->waitFor([] { return NSAwaitedWorkCount() == 0; }, 20);
        app_->advance(ORBChangeFlightViewController::kChangeAnswerDelay - 0.5);
        EXPECT_FALSE(shownModal<ORBChangeFlightMessageModal>()) << "before six seconds";
        app_->advance(1.0);
        return shownModal<ORBChangeFlightMessageModal>();
    }
    std::string legOneCode(const char* reference) {
        auto booking = BookingMO::findBookingWithPnr(NSStr(reference));
        auto flight = booking ? booking->findFlightWithLegRef(1) : nullptr;
        return flight ? textOf(flight->flightCode()) : "(none)";
    }
};

TEST_F(ChangeFlightScreen, TheWindowPicksADepartureAndTheMessageOutlivesTheScreenItClosed) {
    auto weak = open("WMCH21", 1);
    ASSERT_NO_FATAL_FAILURE(waitForSearch(weak));
    {
        auto screen = weak.lock();
        ASSERT_TRUE(screen);
        // The search: the two travellers' seats, the original's airports and day.
        auto searches = requestsTo(kAvailability);
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(parameter(searches[0], "numberOfSeats"), "2");
        EXPECT_EQ(parameter(searches[0], "origin"), "OSL");
        EXPECT_EQ(parameter(searches[0], "destination"), "BGO");
        EXPECT_EQ(parameter(searches[0], "departureDate"), "2026-12-16");
        EXPECT_EQ(screen->numberOfSeats(), 2u);

        // The original flight above.
        EXPECT_EQ(textOf(screen->originalFlightFromLabel()->text()), "Tomorrow 12:41 Oslo (OSL)");
        EXPECT_EQ(textOf(screen->originalFlightNrLabel()->text()), "WM2101");
        EXPECT_EQ(textOf(screen->originalFlightStatusLabel()->text()), "On time");

        // Five direct departures with two seats free (the 18:45 has one): the
        // window of four starts one before the original, which it selects.
        const std::vector<std::string> window = {"WM1103", "WM1105", "WM2101", "WM1107"};
        EXPECT_EQ(flightCodes(screen->quickAccessFlights()), window);
        auto control = screen->segmentControl();
        ASSERT_EQ(control->segments()->count(), 4u);
        EXPECT_EQ(textOf(control->titleForSegmentAtIndex(2)), "12:41");
        EXPECT_EQ(control->selectedSegmentIndex(), 2);
        auto scroll = screen->availableFlightsScrollView();
        EXPECT_EQ(scroll->contentOffset().x, 600.0) << "the panels moved to the original";
        EXPECT_EQ(scroll->contentSize().width, 1200.0);
        ASSERT_EQ(screen->availableFlightsControllers().size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            auto panel = screen->availableFlightsControllers()[k];
            EXPECT_EQ(panel->view()->frame().origin.x, 300.0 * static_cast<double>(k));
            EXPECT_EQ(textOf(panel->flightNrLabel()->text()), window[k]);
        }
        EXPECT_EQ(textOf(screen->availableFlightsControllers()[1]->statusLabel()->text()), "On time");

        // The bar: the logo, a close button, no back button.
        auto item = screen->navigationItem();
        EXPECT_TRUE(item->titleView());
        EXPECT_FALSE(item->leftBarButtonItem());
        ASSERT_TRUE(item->rightBarButtonItem());
        EXPECT_EQ(item->rightBarButtonItem()->customView()->frame().size.width, 45.0);
        EXPECT_TRUE(item->hidesBackButton());
        EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("change-window-WMCH21")));

        // A tap on a segment scrolls to its panel; a drag that settles on a page selects it.
        tapSegment(*screen, 1);
        EXPECT_EQ(scroll->contentOffset().x, 300.0);
        auto onScreen = scroll->convertRectToView(scroll->bounds(), nullptr);
        const double y = CGRectGetMidY(onScreen);
        app_->drag(CGPointMake(280, y), CGPointMake(40, y), 0.3, 12);
        app_->advance(2.0);
        EXPECT_EQ(control->selectedSegmentIndex(), 2);
        EXPECT_EQ(scroll->contentOffset().x, 600.0);

        // OK on the original departure does nothing.
        app_->tap(screen->okButton());
        app_->advance(1.0);
        EXPECT_FALSE(shownModal<ORBConfirmChangeFlightModal>());

        // Another departure: the confirm box shows it.
        tapSegment(*screen, 3);
        app_->tap(screen->okButton());
        app_->advance(1.0);
        auto box = shownModal<ORBConfirmChangeFlightModal>();
        ASSERT_TRUE(box);
        EXPECT_EQ(textOf(box->selectedFlight()->flightCode()), "WM1107");
        EXPECT_EQ(textOf(box->boogkingPnr()), "WMCH21");
    }
    ASSERT_NO_FATAL_FAILURE(confirmInBox());
    auto change = requestsTo(kUpgrade);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(parameter(change[0], "pnr"), "WMCH21");
    EXPECT_EQ(parameter(change[0], "flightcode"), "WM1107");
    EXPECT_EQ(parameter(change[0], "newdeparturelocaldatetime"), "2026-12-16T153000");

    auto message = messageAfterTheWait();
    ASSERT_TRUE(message);
    EXPECT_EQ(messageText(message),
              "Your trip is changed / " + textOf(NSLocalizedString("F_40B_DIALOG_TRAVEL_CHANGED_CONTENT", "")));
    // The screen left with the message; only the message holds it now.
    app_->advance(60.0);
    EXPECT_EQ(top(), front_);
    EXPECT_FALSE(weak.expired()) << "held by its message";
    backend().clearRequests();
    app_->tap(message->okButton());
    ASSERT_TRUE(app_->waitFor([&] { return legOneCode("WMCH21") == "WM1107"; }, 20)) << "the bookings fetched again";
    app_->advance(2.0);
    EXPECT_EQ(requestsTo(kBookings).size(), 1u);
    EXPECT_EQ(top(), front_) << "nothing more closed";
    EXPECT_FALSE(shownModal<ORBChangeFlightMessageModal>());
    message = nullptr;
    EXPECT_TRUE(weak.expired()) << "let go with its message";
}

TEST_F(ChangeFlightScreen, TheListStepsByDayAndItsDepartureClosesTheFlowFromTheMessage) {
    auto weak = open("WMCH21", 1);
    ASSERT_NO_FATAL_FAILURE(waitForSearch(weak));
    std::shared_ptr<ORBAvailableFlightsViewController> list;
    {
        auto screen = weak.lock();
        ASSERT_TRUE(screen);
        app_->tap(screen->showMoreButton());
        app_->advance(1.0);
        list = as<ORBAvailableFlightsViewController>(top());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->numberOfSeats(), 2u);
        EXPECT_EQ(textOf(list->pnr()), "WMCH21");
    }
    ASSERT_TRUE(app_->waitFor([&] { return !list->alternativeDepartureRoutes().empty(); }, 20));
    app_->advance(1.0);
    EXPECT_EQ(textOf(list->selectedDayLabel()->text()), "Tomorrow");
    auto table = list->resultTbl();
    ASSERT_EQ(table->numberOfRowsInSection(0), list->alternativeDepartureRoutes().size());
    // The day before is today, allowed; the day before today is not.
    backend().clearRequests();
    app_->tap(list->previousDayButton());
    // The day's label changes when its answer has come.
    EXPECT_TRUE(app_->waitFor([&] { return textOf(list->selectedDayLabel()->text()) == "Today"; }, 20))
        << textOf(list->selectedDayLabel()->text());
    app_->advance(1.0);
    EXPECT_EQ(requestsTo(kAvailability).size(), 1u);
    app_->tap(list->previousDayButton());
    app_->advance(1.0);
    EXPECT_EQ(requestsTo(kAvailability).size(), 1u) << "nothing before today";
    // Next from 23:30 is the next midnight; a failed search is the empty day.
    list->setSearchDate(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow) + 3600 * 13 + 49 * 60));
    backend().script("V1/Travel/AvailabilityDay", DemoAnswer::status(500));
    app_->tap(list->nextDayButton());
    ASSERT_TRUE(app_->waitFor([&] { return list->alternativeDepartureRoutes().empty(); }, 20));
    app_->advance(1.0);
    EXPECT_EQ(list->searchDate()->timeIntervalSince1970(), static_cast<double>(kNow) + 3600 * 14 + 19 * 60);
    ASSERT_EQ(table->numberOfRowsInSection(0), 1u);
    EXPECT_EQ(list->tableViewCellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0)),
              list->noFlightsFoundTblCell());
    EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0)), 36.0);
    EXPECT_FALSE(shownModal<ORBMessageModal>()) << "no message for a failed day";

    // Back to the original's day; a direct departure asks for confirmation, the list staying.
    list->setSearchDate(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow) + 3600 * 13 + 49 * 60));
    app_->tap(list->nextDayButton());
    ASSERT_TRUE(app_->waitFor([&] { return list->alternativeDepartureRoutes().size() > 1; }, 20));
    app_->advance(1.0);
    std::size_t directRow = 0;
    for (std::size_t row = 0; row < list->alternativeDepartureRoutes().size(); ++row)
        if (textOf(list->alternativeDepartureRoutes()[row]->firstFlight()->flightCode()) == "WM1105") directRow = row;
    app_->tap(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(directRow, 0)));
    app_->advance(1.0);
    EXPECT_EQ(textOf(list->selectedFlight()->flightCode()), "WM1105");
    EXPECT_EQ(top(), list);
    ASSERT_NO_FATAL_FAILURE(confirmInBox());
    auto message = messageAfterTheWait();
    ASSERT_TRUE(message);
    app_->advance(1.0);
    EXPECT_EQ(top(), weak.lock()) << "the list closed with the message";
    list = nullptr;
    // A tap outside the box counts as OK: the change screen closes and the bookings are fetched.
    backend().clearRequests();
    app_->tap(CGPointMake(160, 40));
    ASSERT_TRUE(app_->waitFor([&] { return legOneCode("WMCH21") == "WM1105"; }, 20));
    app_->advance(2.0);
    EXPECT_EQ(top(), front_);
    EXPECT_EQ(requestsTo(kBookings).size(), 1u);
}

TEST_F(ChangeFlightScreen, FailuresAndRefusalsCloseWhatTheMessageSays) {
    // A failed search: its message closes the screen.
    backend().script("V1/Travel/AvailabilityDay", DemoAnswer::status(500));
    auto weak = open("WMCH21", 2);
    ASSERT_NO_FATAL_FAILURE(waitForSearch(weak));
    auto message = shownModal<ORBChangeFlightMessageModal>();
    ASSERT_TRUE(message);
    EXPECT_EQ(textOf(message->titleLabel()->text()), "Something went wrong");
    app_->tap(message->okButton());
    app_->advance(1.0);
    EXPECT_EQ(top(), front_);

    // The connection's day has one direct departure, the booking's own: no
    // hits, and the screen stays for Cancel or more options.
    weak = open("WMCH23", 3);
    ASSERT_NO_FATAL_FAILURE(waitForSearch(weak));
    message = shownModal<ORBChangeFlightMessageModal>();
    ASSERT_TRUE(message);
    EXPECT_EQ(textOf(message->titleLabel()->text()), "No other departures");
    app_->tap(message->okButton());
    app_->advance(1.0);
    {
        auto screen = weak.lock();
        ASSERT_TRUE(screen);
        EXPECT_EQ(top(), screen);
        EXPECT_FALSE(screen->segmentControl());
        app_->tap(screen->okButton());
        app_->advance(1.0);
        EXPECT_FALSE(shownModal<ORBConfirmChangeFlightModal>());

        // More options lists the connections through Oslo too, each naming
        // its stop on a taller row; a connection cannot be chosen.
        app_->tap(screen->showMoreButton());
        app_->advance(1.0);
        auto list = as<ORBAvailableFlightsViewController>(top());
        ASSERT_TRUE(list);
        ASSERT_TRUE(app_->waitFor([&] { return list->alternativeDepartureRoutes().size() >= 2; }, 20));
        app_->advance(1.0);
        auto table = list->resultTbl();
        std::size_t connections = 0;
        for (std::size_t row = 0; row < list->alternativeDepartureRoutes().size(); ++row) {
            if (list->alternativeDepartureRoutes()[row]->flightList()->count() < 2) continue;
            ++connections;
            auto path = NSIndexPath::indexPathForRow(row, 0);
            EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(*table, path), 51.0);
            auto cell = as<ORBAvailableFlightsCell>(table->cellForRowAtIndexPath(path));
            ASSERT_TRUE(cell);
            ASSERT_EQ(cell->viaLabels().size(), 2u);
            EXPECT_EQ(textOf(cell->viaLabels()[0]->text()), "Oslo");
            EXPECT_EQ(textOf(cell->viaLabels()[1]->text()), "via");
            EXPECT_EQ(cell->destinationlabel()->frame().origin.y, 32.0);
            app_->tap(cell);
            app_->advance(1.0);
            EXPECT_FALSE(shownModal<ORBConfirmChangeFlightModal>()) << "a connection is not chosen";
            EXPECT_FALSE(list->selectedFlight());
        }
        EXPECT_GE(connections, 1u);
        EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("change-list-SVG-ARN")));
        (void)delegate_->menuController()->popViewControllerAnimated(false);
        app_->advance(1.0);
        app_->tap(screen->cancelButton());
        app_->advance(1.0);
    }
    EXPECT_EQ(top(), front_);

    // A refused change (-73): the message after the wait; OK closes the screen.
    weak = open("WMCH21", 1);
    ASSERT_NO_FATAL_FAILURE(waitForSearch(weak));
    backend().script("V1/Travel/UpgradeAccept", DemoAnswer::envelope(-73, "this flight can no longer be changed"));
    {
        auto screen = weak.lock();
        ASSERT_TRUE(screen);
        tapSegment(*screen, 0);
        app_->tap(screen->okButton());
        app_->advance(1.0);
    }
    ASSERT_NO_FATAL_FAILURE(confirmInBox());
    message = messageAfterTheWait();
    ASSERT_TRUE(message);
    EXPECT_EQ(messageText(message).rfind("Something went wrong / this flight can no longer be changed", 0), 0u)
        << messageText(message);
    app_->tap(message->okButton());
    app_->advance(1.0);
    EXPECT_EQ(top(), front_);
    EXPECT_EQ(legOneCode("WMCH21"), "WM2101");

    // The time rule: 45 minutes ahead at the search, 29 at the confirmation.
    weak = open("WMCH24", 1);
    ASSERT_NO_FATAL_FAILURE(waitForSearch(weak));
    backend().clearRequests();
    {
        auto screen = weak.lock();
        ASSERT_TRUE(screen);
        // Two departures today: two pages, so a drag past the last one settles on it.
        ASSERT_EQ(screen->quickAccessFlights().size(), 2u);
        auto scroll = screen->availableFlightsScrollView();
        EXPECT_EQ(scroll->contentSize().width, 600.0);
        auto onScreen = scroll->convertRectToView(scroll->bounds(), nullptr);
        const double y = CGRectGetMidY(onScreen);
        for (int drag = 0; drag < 2; ++drag) {
            app_->drag(CGPointMake(280, y), CGPointMake(40, y), 0.3, 12);
            app_->advance(2.0);
        }
        EXPECT_EQ(screen->segmentControl()->selectedSegmentIndex(), 1);
        EXPECT_EQ(scroll->contentOffset().x, 300.0);
        const long other =
            textOf(screen->quickAccessFlights()[0]->flightCode()) == textOf(screen->flight()->flightCode()) ? 1 : 0;
        tapSegment(*screen, other);
        app_->advance(15 * 60);
        app_->tap(screen->okButton());
        app_->advance(1.0);
    }
    auto box = shownModal<ORBConfirmChangeFlightModal>();
    ASSERT_TRUE(box);
    app_->tap(box->okButton());
    app_->advance(1.0);
    message = shownModal<ORBChangeFlightMessageModal>();
    ASSERT_TRUE(message);
    EXPECT_EQ(messageText(message), "Something went wrong / " + textOf(NSLocalizedString("F_40B_LESS_THAN_30MIN", "")));
    EXPECT_TRUE(requestsTo(kUpgrade).empty());
    app_->tap(message->okButton());
    app_->advance(1.0);
    EXPECT_EQ(top(), front_);
}

TEST(AvailableFlightsCell, AReusedCellKeepsNoViaLineOfAnEarlierRoute) {
    auto cell =
        UITableViewCell::make<ORBAvailableFlightsCell>(UITableViewCellStyle::Value1, NSStr("AvailableFlightsCell"));
    ASSERT_TRUE(cell->destinationlabel());
    auto via = NSMutableArray::array();
    via->addObject(NSStr("Copenhagen"));
    cell->setViaFlights(via);
    cell->setViaFlights(via);
    EXPECT_EQ(cell->viaLabels().size(), 2u) << "laid out again, not added twice";
    EXPECT_EQ(textOf(cell->viaLabels()[0]->text()), "Copenhagen");
    EXPECT_EQ(cell->viaLabels()[0]->frame(), CGRectMake(126, 20, 175, 19));
    EXPECT_EQ(cell->toTimeLabel()->frame().origin.y, 32.0);
    EXPECT_EQ(cell->durationImageView()->frame().origin.y, 35.0);
    cell->setViaFlights(nullptr);
    EXPECT_TRUE(cell->viaLabels().empty());
    EXPECT_EQ(cell->toTimeLabel()->frame().origin.y, 16.0);
    EXPECT_EQ(cell->arrivalArrowImageView()->frame().origin.y, 20.0);
    EXPECT_EQ(cell->content()->frame().size.height, 35.0);
    for (const auto& view : cell->content()->subviews()) {
        if (auto label = as<UILabel>(view)) {
            EXPECT_NE(textOf(label->text()), "Copenhagen");
        }
    }
    EXPECT_EQ(ORBAvailableFlightsCell::heightForCellWithStops(1), 51.0);
}

}  // namespace
}  // namespace front_page_tests

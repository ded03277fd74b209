// The choose-flight box on the change profile's bookings: which flights it
// lists and how, its size (capped to the screen, the table scrolling), the
// half-hour rule on the device's clock, and a tap from the folder's change
// button through the box to the change-flight screen. The confirm-change box:
// the chosen departure's texts and its two buttons, which only tell the
// delegate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Cells/ORBChooseFlightToChangeCell.h"
#include "Controllers/ORBChangeFlightViewController.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNumber.h"
#include "FrontPageTest.h"
#include "Modals/ORBChooseFlightToChangeModal.h"
#include "Modals/ORBConfirmChangeFlightModal.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"

namespace front_page_tests {
namespace {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;
using wayminder::testing::screenBelowStatusBar;

// Fixture for tests that open the choose-flight box. SetUp logs in and fetches, show() opens the
// box for a booking reference, and the static helpers turn what the box lists into plain values
// that can be compared. Open boxes sit in the list that ORBModalController::references() returns,
// so a test that opens several calls removeAll() and advances the app clock before the next one.
class ChooseFlightModal : public FrontPageTest {
protected:
    void SetUp() override {
        FrontPageTest::SetUp();
        // A fatal failure inside a helper only leaves that helper, so the wrapper is needed to
        // stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(logInAndFetch("changes@wayminder.test", "Fjord-Change-31"));
    }
    // Finds the booking by its reference, opens the box for it and lets one second of app time
    // pass before handing it back. The result may be null, so callers assert it before use.
    std::shared_ptr<ORBChooseFlightToChangeModal> show(const char* reference) {
        auto modal =
            ORBChooseFlightToChangeModal::showFlightsWithBooking(BookingMO::findBookingWithPnr(NSStr(reference)));
        app_->advance(1.0);
        return modal;
    }
    // Keeps the box's own order and any repeats, so comparing the result with a literal vector
    // also catches a wrong order or a flight listed twice.
    static std::vector<int> legsListed(const ORBChooseFlightToChangeModal& modal) {
        std::vector<int> legs;
        for (const auto& segment : modal.segments()) legs.push_back(segment->legRefValue());
        return legs;
    }
    // Asks the modal itself for the header view instead of searching the screen, and takes the
    // first label among its direct subviews. A header without one gives a text that fails the
    // comparison and says why.
    static std::string headerText(ORBChooseFlightToChangeModal& modal, std::size_t section) {
        auto header = modal.tableViewViewForHeaderInSection(*modal.chooseFlightsTableView(), section);
        for (const auto& view : header->subviews())
            if (auto label = as<UILabel>(view)) return textOf(label->text());
        return "(no label)";
    }
    // Every entry is a section of its own, so the row is always 0 and the section picks the
    // flight. A missing cell gives a placeholder pair, so the test fails on the comparison and not
    // on a null pointer.
    static std::pair<std::string, std::string> rowTexts(ORBChooseFlightToChangeModal& modal, std::size_t section) {
        auto cell = as<ORBChooseFlightToChangeCell>(
            modal.chooseFlightsTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, section)));
        if (!cell) return {"(no cell)", ""};
        return {textOf(cell->originLabel()->text()), textOf(cell->destinationLabel()->text())};
    }
    // Removes every kind of modal in the list, so the confirm box tests can use it too.
    static void removeAll() {
        auto list = ORBModalController::references();
        for (std::size_t i = 0; list && i < list->count(); ++i)
            if (auto modal = as<ORBModalController>(list->objectAtIndex(i))) modal->remove();
    }
};

TEST_F(ChooseFlightModal, ListsTheFlightsTheRulesAllowAndSizesToThem) {
    struct Case {
        const char* reference;
        std::vector<int> legs;
    };
    const Case cases[] = {
        {"WMCH21", {1, 2}},  // both ways, two travellers each: one entry per flight
        {"WMCH22", {}},      // a co-traveller checked in; a low fare
        {"WMCH23", {3}},     // the connection is not listed
        {"WMCH24", {1}},     // 45 minutes ahead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        auto modal = show(c.reference);
        // The modal is dereferenced from here on, so a null one has to end the test.
        ASSERT_TRUE(modal);
        EXPECT_EQ(legsListed(*modal), c.legs);
        // The title is expected for the booking with no flights to list as well.
        EXPECT_EQ(textOf(modal->messageLabel()->text()), "Which flight to change?");
        // 44 + 65 per entry; the box keeps its height's parity, so an odd height grows by a point.
        EXPECT_NEAR(modal->contentView()->frame().size.height, 44.0 + 65.0 * static_cast<double>(c.legs.size()), 1.0);
        // One section per flight; with nothing listed the table has no sections.
        EXPECT_EQ(modal->chooseFlightsTableView()->numberOfSections(), c.legs.size());
        removeAll();
        app_->advance(1.0);
    }

    // The loop removed its boxes, so this booking is opened afresh for the detailed checks.
    auto modal = show("WMCH21");
    ASSERT_TRUE(modal);
    // 09:41 UTC: the first flight leaves 26 hours later, 12:41 in Oslo; the row's times are the route's.
    EXPECT_EQ(headerText(*modal, 0), "16 December  2026 kl 12:41 - On time");
    EXPECT_EQ(rowTexts(*modal, 0), std::make_pair(std::string("12:41 Oslo (OSL)"), std::string("13:31 Bergen (BGO)")));
    EXPECT_EQ(rowTexts(*modal, 1), std::make_pair(std::string("10:41 Bergen (BGO)"), std::string("11:31 Oslo (OSL)")));
    // The picture is compared before the flights are edited below, as the edits change the texts.
    EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("choose-flight-WMCH21")));

    // A delay of either end reads as delayed; an airport the store lacks shows its code alone.
    modal->flightOfEntry(1)->setEstimatedArrivalDelayValue(5);
    // The two edits touch different entries: the second gets only an arrival delay, the first only
    // a new destination. The first must therefore still read "On time".
    modal->flightOfEntry(0)->setDestination(NSStr("ABZ"));
    // Setting the same booking again has the box take up the edited flights.
    modal->setBooking(modal->booking());
    EXPECT_EQ(rowTexts(*modal, 0).second, "13:31 ABZ");
    EXPECT_EQ(headerText(*modal, 0), "16 December  2026 kl 12:41 - On time");
    // Only the ending is compared, 7 being the length of "Delayed". The text must have at least
    // that many characters or substr would throw; the "(no label)" fallback has 10.
    EXPECT_EQ(headerText(*modal, 1).substr(headerText(*modal, 1).size() - 7), "Delayed");
}

// The flight starts 45 minutes ahead and the clock moves 16, which leaves 29, just under the
// limit. The test itself changes nothing but the clock between the two boxes.
TEST_F(ChooseFlightModal, AFlightWithinHalfAnHourOnTheDevicesClockIsNoLongerListed) {
    auto modal = show("WMCH24");
    ASSERT_TRUE(modal);
    EXPECT_EQ(legsListed(*modal), std::vector<int>{1});
    removeAll();
    // 16 minutes later the flight leaves in 29 minutes.
    app_->advance(16 * 60);
    modal = show("WMCH24");
    ASSERT_TRUE(modal);
    EXPECT_TRUE(legsListed(*modal).empty());
    // Compared exactly, since 44 is even and the parity adjustment has nothing to add.
    EXPECT_EQ(modal->contentView()->frame().size.height, 44.0);
}

TEST_F(ChooseFlightModal, MoreEntriesThanTheScreenHoldsScroll) {
    // Ten flexible flights, one a day from tomorrow.
    auto booking = BookingMO::createInContext(context_);
    booking->setReference(NSStr("WMCAP1"));
    // The flag here and the fare type and check-in status set on each segment below are chosen so
    // that the rules drop none of the ten flights.
    booking->setChangeFlightEnabledValue(true);
    auto slice = SliceMO::createInContext(context_);
    slice->setBooking(booking);
    auto now = NSDate::date();
    // The first departure is a full day ahead, so the half-hour rule removes nothing.
    for (int leg = 1; leg <= 10; ++leg) {
        auto route = RouteMO::createInContext(context_);
        route->setBooking(booking);
        auto flight = FlightMO::createInContext(context_);
        flight->setLegRef(NSNum(leg));
        flight->setFlightCode(NSStr("WM" + std::to_string(900 + leg)));
        flight->setOrigin(NSStr("OSL"));
        flight->setDestination(NSStr("BGO"));
        flight->setDepartureLocalDateTime(now->dateByAddingTimeInterval(86400.0 * leg));
        flight->setRoute(route);
        route->setDepartureLocalDateTime(flight->departureLocalDateTime());
        auto segment = SegmentMO::createInContext(context_);
        // Segment and flight are not linked directly. The segment reaches the booking through the
        // slice, the flight through its route, and the shared leg number is what pairs them.
        segment->setLegRef(NSNum(leg));
        // One traveller for all legs gives one segment per flight.
        segment->setPaxRef(NSNum(1));
        segment->setFareType(NSStr("FLEX"));
        auto info = CheckInInfoMO::createInContext(context_);
        info->setCheckinStatusValue(2);
        segment->setCheckinInfo(info);
        segment->setSlice(slice);
    }
    // show() looks the booking up by reference instead of being handed the object, so a failed
    // save ends the test here.
    ASSERT_TRUE(CDK_save(context_));

    auto modal = show("WMCAP1");
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->segments().size(), 10u);
    auto root = modal->view()->bounds();
    auto box = modal->containerAndShadowView()->frame();
    // The margin must hold at the top and at the bottom, with a point of slack on each side for
    // rounding.
    EXPECT_GE(box.origin.y, ORBChooseFlightToChangeModal::kScreenMargin - 1);
    EXPECT_LE(CGRectGetMaxY(box), root.size.height - ORBChooseFlightToChangeModal::kScreenMargin + 1);
    auto table = modal->chooseFlightsTableView();
    EXPECT_GT(table->contentSize().height, table->bounds().size.height) << "the last rows are reached by scrolling";
    // Header and row together take 65 points per entry, so ten make 650. The other 44 points of
    // the box lie outside the table's content.
    EXPECT_EQ(table->contentSize().height, 65.0 * 10);
}

TEST_F(ChooseFlightModal, TheFoldersChangeButtonAndARowOpenTheChangeScreenWithTheFlight) {
    ASSERT_NO_FATAL_FAILURE(showFrontPage());
    auto names = pages();
    auto found = std::find(names.begin(), names.end(), "folder WMCH21");
    ASSERT_NE(found, names.end());
    // The position among the page names is used both for the page control and as the index into
    // the pager's view controllers, so the two must have the same order.
    const long slot = found - names.begin();
    front_->pageControl()->setCurrentPage(slot);
    // Setting the page in code does not send the control's value-changed event, so the handler is
    // called by hand.
    front_->pageControlChangedValue(nullptr);
    app_->advance(1.0);
    auto folder = as<ORBDocumentFolderBannerController>(pager()->viewControllers()[slot]);
    ASSERT_TRUE(folder);
    // The handler is called directly below, which would work on a disabled button too, so the
    // enabled state is checked first.
    ASSERT_TRUE(folder->modifyTrippButton()->isEnabled());
    folder->handleButton(folder->modifyTrippButton());
    app_->advance(1.0);

    // The button's handler does not return the box, so it is searched for among the open modals.
    std::shared_ptr<ORBChooseFlightToChangeModal> modal;
    auto list = ORBModalController::references();
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto box = as<ORBChooseFlightToChangeModal>(list->objectAtIndex(i))) modal = box;
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->delegate(), front_);
    // The second entry is tapped, so a box that always passed on its first flight would fail the
    // leg 2 and BGO checks below.
    auto cell = modal->chooseFlightsTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    ASSERT_TRUE(cell);
    app_->tap(cell);
    app_->advance(1.0);

    auto screen = as<ORBChangeFlightViewController>(delegate_->menuController()->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(textOf(screen->booking()->reference()), "WMCH21");
    ASSERT_TRUE(screen->flight());
    EXPECT_EQ(screen->flight()->legRefValue(), 2);
    EXPECT_EQ(textOf(screen->flight()->origin()), "BGO");
    // The list is fetched again because the tap should have changed it.
    list = ORBModalController::references();
    for (std::size_t i = 0; list && i < list->count(); ++i)
        EXPECT_FALSE(as<ORBChooseFlightToChangeModal>(list->objectAtIndex(i))) << "the box is removed";
}

// Adds the confirm-change box to the login and clean-up of the base fixture.
class ConfirmChangeModal : public ChooseFlightModal {
protected:
    // Stores the buttons in the order they arrive and does nothing else, so whatever happens to
    // the box after a tap is the box's own doing.
    struct Recorder : ORBConfirmChangeFlightModalDelegate {
        std::vector<std::shared_ptr<UIButton>> buttons;
        void userTappedButtonInORBMessageModal(const std::shared_ptr<UIButton>& button,
                                               const std::shared_ptr<ORBConfirmChangeFlightModal>&) override {
            buttons.push_back(button);
        }
    };
    // Returns null if the booking or its leg 1 is missing; the tests assert the result.
    std::shared_ptr<FlightMO> firstFlightOfWMCH21() {
        auto booking = BookingMO::findBookingWithPnr(NSStr("WMCH21"));
        return booking ? booking->findFlightWithLegRef(1) : nullptr;
    }
    // The flight may be null. The delegate is set once the box exists, and populateView() then
    // fills the labels.
    std::shared_ptr<ORBConfirmChangeFlightModal> confirm(const std::shared_ptr<FlightMO>& flight) {
        auto modal = ORBConfirmChangeFlightModal::showWithFlightMOAndBooking(flight, NSStr("WMCH21"));
        if (!modal) return nullptr;
        modal->setDelegate(recorder_);
        modal->populateView();
        app_->advance(1.0);
        return modal;
    }
    // Held by the fixture, so it outlives the boxes a test opens whether or not they keep their
    // delegate alive.
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(ConfirmChangeModal, ShowsTheDepartureAndHandsEitherButtonToTheDelegate) {
    auto flight = firstFlightOfWMCH21();
    ASSERT_TRUE(flight);
    auto modal = confirm(flight);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->selectedFlight(), flight);
    EXPECT_EQ(textOf(modal->boogkingPnr()), "WMCH21");
    EXPECT_EQ(textOf(modal->fromLabel()->text()), "Tomorrow 12:41 Oslo (OSL)");
    EXPECT_EQ(textOf(modal->toLabel()->text()), "Tomorrow 13:31 Bergen (BGO)");
    EXPECT_EQ(textOf(modal->flightNrLabel()->text()), "WM2101");
    // From 12:41 to 13:31 is 50 minutes.
    EXPECT_EQ(textOf(modal->durationLabel()->text()), "00:50");
    EXPECT_EQ(textOf(modal->gateLabel()->text()), "-");
    EXPECT_EQ(textOf(modal->statusLabel()->text()), "On time");
    EXPECT_EQ(textOf(modal->okButton()->titleForState(UIControlStateNormal)), "OK");
    EXPECT_EQ(textOf(modal->cancelButton()->titleForState(UIControlStateNormal)), "Cancel");
    EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("confirm-change-WM2101")));

    // Cancel and OK only tell the delegate; the box stays until the delegate removes it.
    app_->tap(modal->cancelButton());
    app_->tap(modal->okButton());
    app_->advance(1.0);
    // Compares the pointers, so each tap must report its own button exactly once and in the order
    // tapped.
    EXPECT_EQ(recorder_->buttons, (std::vector<std::shared_ptr<UIButton>>{modal->cancelButton(), modal->okButton()}));
    EXPECT_TRUE(ORBModalController::references()->containsObject(modal));
    // OK must leave the booking's flight as it was.
    EXPECT_EQ(textOf(BookingMO::findBookingWithPnr(NSStr("WMCH21"))->findFlightWithLegRef(1)->flightCode()), "WM2101");
    removeAll();
    app_->advance(1.0);

    // Without a flight the labels stay as the file has them.
    auto empty = confirm(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ(textOf(empty->flightNrLabel()->text()), "(nil)");
}

// One box is refilled for every case. A delay of 1 already reads as delayed, while -5, an early
// departure, counts as on time, and a cancelled flight reads the same with a delay of 20 or none.
TEST_F(ConfirmChangeModal, TheStatusSaysCancelledOverDelayed) {
    auto flight = firstFlightOfWMCH21();
    ASSERT_TRUE(flight);
    auto modal = confirm(flight);
    ASSERT_TRUE(modal);
    struct Case {
        bool cancelled;
        int delay;
        const char* status;
    };
    for (const auto& c : {Case{false, 0, "On time"}, Case{false, 1, "Delayed"}, Case{true, 20, "Cancelled"},
                          Case{true, 0, "Cancelled"}, Case{false, -5, "On time"}}) {
        // Both values are set in every round, so nothing carries over from the case before.
        flight->setIsCancelledValue(c.cancelled);
        flight->setEstimatedDepartureDelayValue(c.delay);
        modal->populateView();
        EXPECT_EQ(textOf(modal->statusLabel()->text()), c.status) << c.cancelled << " " << c.delay;
    }
}

}  // namespace
}  // namespace front_page_tests

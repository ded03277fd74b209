// The change of a flight told through the whole app: launched on a fresh home
// against the demo servers at the reference instant, the change profile logged
// in through the user manager and its bookings fetched, the front page brought
// to WMCH21 (two adults, OSL-BGO tomorrow at 12:41, fully flexible); from there
// only taps: the folder's change button, the first flight in the box, another
// departure in the window, OK and OK again in the confirm box; six seconds
// after the server's answer the message, whose OK fetches the bookings once,
// and the folder shows the new departure. One availability search, one change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "AppLaunchSupport/AppLaunchTest.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBChangeFlightViewController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "Managers/ORBSettingsManager.h"
#include "Misc/Loader.h"
#include "Misc/SKSegmentedControl.h"
#include "Modals/ORBChangeFlightMessageModal.h"
#include "Modals/ORBChooseFlightToChangeModal.h"
#include "Modals/ORBConfirmChangeFlightModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIWindow.h"
#include "nlohmann/json.hpp"

namespace change_of_flight_story {
namespace {

// 2026-12-15 09:41:00 UTC.
constexpr std::time_t kChangeStoryNow = 1797327660;
// Real-time bound for what the servers answer at their own pace.
constexpr double kChangeStoryNetworkWait = 120;

std::string textOfChangeStory(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

template <class Modal>
std::shared_ptr<Modal> shownBox() {
    std::shared_ptr<Modal> found;
    auto list = ORBModalController::references();
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto modal = as<Modal>(list->objectAtIndex(i))) found = modal;
    return found;
}

class ChangeOfFlightStory : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        servers_->appsAPI().setNow(std::chrono::system_clock::from_time_t(kChangeStoryNow));
    }
    std::shared_ptr<SMMenuController> container() const {
        return std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    }
    // The apps API's requests to these paths, in the order they came.
    std::vector<TestRequest> requestsTo(const std::vector<std::string>& paths) const {
        std::vector<TestRequest> found;
        for (const auto& request : servers_->appsAPI().requests())
            if (std::find(paths.begin(), paths.end(), request.path) != paths.end()) found.push_back(request);
        return found;
    }
    static std::string bodyValue(const TestRequest& request, const char* key) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : "";
    }
    // Lets the manual clock run a second at a time, each time until the work
    // it started off the main thread (answers, background saves) is handled.
    void letTimePass(int seconds) {
        for (int second = 0; second < seconds; ++second) {
            app_->advance(1);
            ASSERT_TRUE(app_->waitFor([] { return NSAwaitedWorkCount() == 0; }, kChangeStoryNetworkWait));
        }
    }
    // The text of an entry's header in the choose-flight box.
    static std::string headerTextOf(ORBChooseFlightToChangeModal& box, std::size_t entry) {
        auto header = box.tableViewViewForHeaderInSection(*box.chooseFlightsTableView(), entry);
        for (const auto& view : header ? header->subviews() : std::vector<std::shared_ptr<UIView>>{})
            if (auto label = as<UILabel>(view)) return textOfChangeStory(label->text());
        return "(no label)";
    }
    // The code of WMCH21's first flight in the store.
    static std::string firstFlightCode() {
        auto booking = BookingMO::findBookingWithPnr(NSStr("WMCH21"));
        auto flight = booking ? booking->findFlightWithLegRef(1) : nullptr;
        return flight ? textOfChangeStory(flight->flightCode()) : "(none)";
    }
};

TEST_F(ChangeOfFlightStory, TheTravellersPickAnotherDepartureAndTheFolderShowsIt) {
    launch(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kChangeStoryNow)));
    ASSERT_NO_FATAL_FAILURE(continueWithoutProfile());
    ASSERT_NO_FATAL_FAILURE(logInProfile("changes@wayminder.test", "Fjord-Change-31"));
    ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
    ASSERT_TRUE(app_->waitFor([] { return BookingMO::findBookingWithPnr(NSStr("WMCH21")) != nullptr; },
                              kChangeStoryNetworkWait));
    // The welcome messages and the reminders due now come and go.
    ASSERT_NO_FATAL_FAILURE(letTimePass(30));

    auto menu = container();
    ASSERT_TRUE(menu);
    auto front = std::dynamic_pointer_cast<ORBFrontpageController>(menu->viewControllers().front());
    ASSERT_TRUE(front);
    front->scrollToBookingWithPnr(NSStr("WMCH21"));
    app_->advance(2);
    auto folder =
        std::dynamic_pointer_cast<ORBDocumentFolderBannerController>(front->bannerScrollController()->selectedBanner());
    ASSERT_TRUE(folder) << app_->tree();
    ASSERT_EQ(textOfChangeStory(folder->pnr()), "WMCH21");
    ASSERT_TRUE(folder->modifyTrippButton()->isEnabled());
    ASSERT_FALSE(folder->modifyTrippButton()->isHidden());
    servers_->appsAPI().clearRequests();

    // The box: both flights of WMCH21, the front page its delegate.
    app_->tap(folder->modifyTrippButton());
    app_->advance(1);
    auto box = shownBox<ORBChooseFlightToChangeModal>();
    ASSERT_TRUE(box) << app_->tree();
    EXPECT_EQ(box->delegate(), front);
    ASSERT_EQ(box->segments().size(), 2u);
    auto row = box->chooseFlightsTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(row);
    app_->tap(row);
    app_->advance(1);
    EXPECT_FALSE(shownBox<ORBChooseFlightToChangeModal>()) << "the box is removed";

    // The change screen: one search for the two travellers' seats; the window selects the original.
    std::weak_ptr<ORBChangeFlightViewController> weak =
        std::dynamic_pointer_cast<ORBChangeFlightViewController>(menu->topViewController());
    ASSERT_FALSE(weak.expired()) << app_->tree();
    ASSERT_TRUE(app_->waitFor(
        [&] {
            auto screen = weak.lock();
            return !screen || screen->segmentControl() || shownBox<ORBChangeFlightMessageModal>();
        },
        kChangeStoryNetworkWait));
    app_->advance(1);
    {
        auto screen = weak.lock();
        ASSERT_TRUE(screen);
        EXPECT_EQ(textOfChangeStory(screen->flight()->flightCode()), "WM2101");
        auto control = screen->segmentControl();
        ASSERT_TRUE(control) << "a window, no message";
        ASSERT_EQ(control->segments()->count(), 4u);
        EXPECT_EQ(control->selectedSegmentIndex(), 2);
        EXPECT_EQ(textOfChangeStory(control->titleForSegmentAtIndex(2)), "12:41");

        // The last departure of the window, and OK: the confirm box shows it.
        app_->tap(control->viewWithTag(4));
        app_->advance(1);
        EXPECT_EQ(control->selectedSegmentIndex(), 3);
        app_->tap(screen->okButton());
        app_->advance(1);
    }
    auto confirm = shownBox<ORBConfirmChangeFlightModal>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(textOfChangeStory(confirm->selectedFlight()->flightCode()), "WM1107");
    app_->tap(confirm->okButton());
    ASSERT_TRUE(
        app_->waitFor([&] { return !requestsTo({"/V1/Travel/UpgradeAccept"}).empty(); }, kChangeStoryNetworkWait));
    EXPECT_TRUE(Loader::instance()->loadingVC()) << "the loader up while the change is under way";

    // Six seconds after the answer: the message; the screen has left with it.
    ASSERT_TRUE(app_->waitFor([] { return NSAwaitedWorkCount() == 0; }, kChangeStoryNetworkWait));
    app_->advance(ORBChangeFlightViewController::kChangeAnswerDelay - 0.5);
    EXPECT_FALSE(shownBox<ORBChangeFlightMessageModal>()) << "before six seconds";
    app_->advance(1);
    auto message = shownBox<ORBChangeFlightMessageModal>();
    ASSERT_TRUE(message);
    EXPECT_EQ(textOfChangeStory(message->titleLabel()->text()), "Your trip is changed");
    EXPECT_FALSE(Loader::instance()->loadingVC());
    EXPECT_EQ(menu->topViewController(), front);
    EXPECT_EQ(firstFlightCode(), "WM2101") << "nothing fetched before the message's OK";

    // OK: the bookings fetched once; the folder shows the new departure.
    app_->tap(message->okButton());
    ASSERT_TRUE(app_->waitFor([] { return firstFlightCode() == "WM1107"; }, kChangeStoryNetworkWait));
    ASSERT_NO_FATAL_FAILURE(letTimePass(3));
    EXPECT_FALSE(shownBox<ORBChangeFlightMessageModal>());
    EXPECT_EQ(menu->topViewController(), front);
    message = nullptr;
    confirm = nullptr;
    EXPECT_TRUE(weak.expired()) << "the screen let go with its message";

    const auto flow =
        requestsTo({"/V1/Travel/AvailabilityDay", "/V1/Travel/UpgradeAccept", "/V1/Travel/ActiveFullBookings"});
    ASSERT_EQ(flow.size(), 3u);
    EXPECT_EQ(flow[0].path, "/V1/Travel/AvailabilityDay");
    EXPECT_EQ(bodyValue(flow[0], "numberOfSeats"), "2");
    EXPECT_EQ(bodyValue(flow[0], "origin"), "OSL");
    EXPECT_EQ(bodyValue(flow[0], "destination"), "BGO");
    EXPECT_EQ(flow[1].path, "/V1/Travel/UpgradeAccept");
    EXPECT_EQ(bodyValue(flow[1], "pnr"), "WMCH21");
    EXPECT_EQ(bodyValue(flow[1], "flightcode"), "WM1107");
    EXPECT_EQ(bodyValue(flow[1], "newdeparturelocaldatetime"), "2026-12-16T153000");
    EXPECT_EQ(flow[2].path, "/V1/Travel/ActiveFullBookings");

    // Both travellers still on the leg, neither checked in.
    auto booking = BookingMO::findBookingWithPnr(NSStr("WMCH21"));
    ASSERT_TRUE(booking);
    int travellersOnTheLeg = 0;
    for (const auto& segment : booking->compileSegmentList()) {
        if (segment->legRefValue() != 1) continue;
        ++travellersOnTheLeg;
        ASSERT_TRUE(segment->checkinInfo());
        EXPECT_EQ(segment->checkinInfo()->checkinStatusValue(), 2);
    }
    EXPECT_EQ(travellersOnTheLeg, 2);

    // The folder, rebuilt on the refreshed store: its change button lists the new departure.
    front->scrollToBookingWithPnr(NSStr("WMCH21"));
    app_->advance(2);
    folder =
        std::dynamic_pointer_cast<ORBDocumentFolderBannerController>(front->bannerScrollController()->selectedBanner());
    ASSERT_TRUE(folder);
    ASSERT_EQ(textOfChangeStory(folder->pnr()), "WMCH21");
    app_->tap(folder->modifyTrippButton());
    app_->advance(1);
    box = shownBox<ORBChooseFlightToChangeModal>();
    ASSERT_TRUE(box);
    ASSERT_EQ(box->segments().size(), 2u);
    EXPECT_EQ(textOfChangeStory(box->flightOfEntry(0)->flightCode()), "WM1107");
    EXPECT_EQ(headerTextOf(*box, 0), "16 December  2026 kl 15:30 - On time");
    box->remove();
    app_->advance(1);
}

}  // namespace
}  // namespace change_of_flight_story

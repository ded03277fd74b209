// The road of the demo profile's reminders through the launched app, on the
// manual clock held still while the servers answer and the background saves
// run (so every answer is handled at the moment it was asked for): the
// start-up reschedules them, they fire 7 s later and are stored once, the
// container's button counts them, the banner comes down 1.0 s later and shows
// their titles one after another, a tap on it opens the list on that
// reminder and lowers the count once, the reminder's check-in button shows its
// booking on the front page and removes the row, and a later launch on the
// same home schedules none of them again. The screens' details are their own
// tests'; this road shows that the real scheduler, store, container, banner,
// list and front page work together.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppLaunchSupport/AppLaunchTest.h"
#include "AppLaunchSupport/SideMenu.h"
#include "Cells/ORBNotificationCell.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"
#include "Controllers/Notifications/ORBNotificationViewController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Misc/CustomPageControl.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILocalNotification.h"
#include "UIKit/UIWindow.h"
#include "animation/FlipView.h"

namespace notifications_launch_tests {

// Real-time bound for what the servers answer at their own pace: only a guard against a hang.
constexpr double kNetworkWait = 120;
// The longest the clock holds still for one piece of work, in real time.
constexpr double kHold = 10;
// The reminders of a rescheduling whose time has passed fire this long after it.
constexpr double kSoon = 7;
// The banner's tick, and the steps the road watches it in.
constexpr double kTick = 3.0;
constexpr double kSlide = 0.3;
// The list's layout when a cell opens or closes, and a little more.
constexpr double kLayout = 0.6;
constexpr double kWatchStep = 0.1;

// The reminders the demo profile's bookings bring at the reference instant
// that fire 7 s after a rescheduling: the open check-ins of the round trip and
// of the open jaw, and the round trip's fast-track offer (notify 24 h, remove 2 h, 20 h away).
const std::set<std::string> kDueKeys = {"Checkin_WMRT01_1_#_#", "Checkin_WMOJ08_1_#_#",
                                        "PurchaseAncillary_WMRT01_#_1_fasttrack-osl"};
// One that fires in the future: the transit's offer, 48 h after the reference instant.
constexpr const char* kLaterKey = "PurchaseAncillary_WMTR02_#_1_fasttrack-bgo";

std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// A stored notification's identity key, as its reminder's.
std::string keyOf(NotificationMO& row) {
    const auto part = [](const auto& value) -> std::string { return value ? value->descriptionText() : "#"; };
    return part(row.messageType()) + "_" + part(row.pnr()) + "_" + part(row.legRef()) + "_" + part(row.routeRef()) +
           "_" + part(row.gaCode());
}

class NotificationRoad : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        // The first "ORBNotificationUpdated" once the reminders may have fired.
        updateToken_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            ORBNotificationUpdatedNotification, nullptr, nullptr, [this](const std::shared_ptr<NSNotification>&) {
                if (fired_ && firstUpdate_ < 0) firstUpdate_ = NSRunLoopClock::now();
            });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(updateToken_);
        NSManualClock::setHoldsForAwaitedWork(0);
        AppLaunchTest::TearDown();
    }

    std::shared_ptr<SMMenuController> container() const {
        return std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    }
    std::shared_ptr<ORBNotificationDropdownViewController> banner() const {
        return std::dynamic_pointer_cast<ORBNotificationDropdownViewController>(container()->dropdownNotificationVC());
    }
    std::shared_ptr<ORBNotificationViewController> list() const {
        return std::dynamic_pointer_cast<ORBNotificationViewController>(container()->rightController());
    }
    // The title of the notification button on the root screen; "<none>" without one.
    std::string buttonCount() const {
        auto button = std::dynamic_pointer_cast<UIButton>(barButton(*container(), false));
        return button && button->currentTitle() ? button->currentTitle()->text() : "<none>";
    }
    // The pending reminders: identity key and fire date (seconds since the reference date).
    std::map<std::string, double> pending() const {
        std::map<std::string, double> reminders;
        for (const auto& reminder : app_->application()->scheduledLocalNotifications()) {
            reminders[textOf(ORBLocalNotificationManager::uniqueKeyForLocalNotification(reminder))] =
                reminder->fireDate() ? reminder->fireDate()->timeIntervalSinceReferenceDate() : NAN;
        }
        return reminders;
    }
    static std::vector<std::string> receivedKeys() {
        std::vector<std::string> keys;
        auto list = as<NSArray>(NSUserDefaults::standardUserDefaults()->objectForKey(kORBLocalNotificationListDefault));
        for (std::size_t i = 0; list && i < list->count(); ++i)
            keys.push_back(textOf(as<NSString>(list->objectAtIndex(i))));
        return keys;
    }
    // The stored notifications' identity keys, in store order.
    static std::vector<std::string> storedKeys() {
        std::vector<std::string> keys;
        auto rows = NotificationMO::findAllInContext(CDK_defaultContext());
        for (std::size_t i = 0; rows && i < rows->count(); ++i)
            keys.push_back(keyOf(*as<NotificationMO>(rows->objectAtIndex(i))));
        return keys;
    }
    static double nowDate() { return NSDate::date()->timeIntervalSinceReferenceDate(); }

    // What the banner shows: the notification of its cycle on show, and its place in that cycle.
    struct Shown {
        double at;  // virtual time it came on show
        std::shared_ptr<NotificationMO> row;
        std::size_t index;
        std::shared_ptr<NSMutableArray> cycle;
    };
    std::shared_ptr<NotificationMO> onShow() const {
        auto dropdown = banner();
        const auto display = dropdown->notificationsOnDisplay();
        const int number = dropdown->currentlyShowingNotificationNumber();
        if (!dropdown->viewVisible() || number < 0 || std::size_t(number) >= display->count()) return nullptr;
        return as<NotificationMO>(display->objectAtIndex(std::size_t(number)));
    }
    // Lets `seconds` pass in short steps, noting each notification that comes on show.
    void watch(double seconds) {
        const int steps = int(std::lround(seconds / kWatchStep));
        for (int i = 0; i < steps; ++i) {
            app_->advance(kWatchStep);
            auto row = onShow();
            if (row && (shown_.empty() || shown_.back().row != row))
                shown_.push_back({NSRunLoopClock::now(), row,
                                  std::size_t(banner()->currentlyShowingNotificationNumber()),
                                  banner()->notificationsOnDisplay()});
        }
    }

    std::vector<Shown> shown_;
    id updateToken_;
    bool fired_ = false;
    double firstUpdate_ = -1;  // its virtual time
};

TEST_F(NotificationRoad, RemindersFireOnceComeDownOpenTheirCellShowTheirBookingAndAreNotScheduledAgain) {
    const auto referenceDate = fixReferenceInstant();
    const std::string bundle = NSBundle::mainBundle()->bundlePath();
    // Logged in on the home beforehand, as the demo runs do: the launch takes the restore road.
    const auto logIn = runChild(
        WAYMINDER_LOG_IN_HELPER,
        {.arguments = {DemoBackend::kDemoProfile, "Fjord-Demo-42"}, .environment = {{"WAYMINDER_BUNDLE", bundle}}},
        std::chrono::seconds(240));
    ASSERT_TRUE(logIn.exitedWith(0)) << logIn.describe();
    // Only the reminders count as unread: no server messages.
    servers_->appsAPI().script("V1/Notification/MessageReport", DemoAnswer::envelope(0, "", R"({"Notifications":[]})"),
                               100);
    ConsoleCapture capture(home_.path("console.log"));
    NSManualClock::setHoldsForAwaitedWork(kHold);
    launch(referenceDate);
    const double launched = referenceDate->timeIntervalSinceReferenceDate();

    // The start-up: the front page of the stored user, its bookings fetched
    // and the reminders rescheduled, those past their time 7 s later.
    app_->advance(1);
    auto menu = container();
    ASSERT_TRUE(menu && !menu->viewControllers().empty());
    auto front = std::dynamic_pointer_cast<ORBFrontpageController>(menu->viewControllers().front());
    ASSERT_TRUE(front);
    auto reminders = pending();
    std::set<std::string> due;
    for (const auto& [key, date] : reminders) {
        if (date < launched + 60) due.insert(key);
    }
    ASSERT_EQ(due, kDueKeys) << capture.text();
    const double fireDate = reminders.at(*kDueKeys.begin());
    for (const auto& key : kDueKeys) EXPECT_DOUBLE_EQ(reminders.at(key), fireDate) << key;
    EXPECT_GE(fireDate, launched + kSoon);
    EXPECT_LT(fireDate, launched + 1 + kSoon);
    ASSERT_TRUE(reminders.contains(kLaterKey));
    EXPECT_NEAR(reminders.at(kLaterKey), launched + 48 * 3600, 1);
    EXPECT_TRUE(receivedKeys().empty());
    EXPECT_TRUE(storedKeys().empty());
    EXPECT_EQ(menu->numberOfNotifications(), 0);

    // Not before their time; then each stored once, its key remembered, and counted.
    app_->advance(fireDate - nowDate() - 0.05);
    EXPECT_EQ(pending().size(), reminders.size());
    EXPECT_TRUE(storedKeys().empty());
    fired_ = true;
    app_->advance(0.1);
    ASSERT_TRUE(app_->waitFor([&] { return receivedKeys().size() >= kDueKeys.size(); }, kNetworkWait))
        << capture.text();
    app_->advance(0);
    auto stored = storedKeys();
    EXPECT_EQ(std::multiset<std::string>(stored.begin(), stored.end()),
              std::multiset<std::string>(kDueKeys.begin(), kDueKeys.end()));
    const auto received = receivedKeys();
    EXPECT_EQ(std::multiset<std::string>(received.begin(), received.end()),
              std::multiset<std::string>(kDueKeys.begin(), kDueKeys.end()));
    for (const auto& key : kDueKeys) EXPECT_FALSE(pending().contains(key)) << key;
    EXPECT_EQ(menu->numberOfNotifications(), int(kDueKeys.size()));
    EXPECT_EQ(buttonCount(), std::to_string(kDueKeys.size())) << app_->tree();
    ASSERT_GE(firstUpdate_, 0);
    EXPECT_NEAR(firstUpdate_, NSRunLoopClock::now() - (nowDate() - fireDate), 1e-3);

    // The banner: still up 0.9 s after the first broadcast, down below the bar 0.3 s after the hand-over at 1.0 s.
    auto dropdown = banner();
    ASSERT_TRUE(dropdown);
    app_->advance(firstUpdate_ + 0.9 - NSRunLoopClock::now());
    EXPECT_FALSE(dropdown->viewVisible());
    EXPECT_FALSE(dropdown->flipView());
    watch(0.1);
    ASSERT_TRUE(dropdown->viewVisible());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NEAR(shown_[0].at, firstUpdate_ + 1.0, 1e-3);
    watch(0.3);
    EXPECT_EQ(dropdown->view()->frame().origin.y, ORBNotificationDropdownViewController::kDownY);
    EXPECT_EQ(dropdown->view()->superview(), menu->view());

    // A tap on the banner while a check-in reminder is on show (its flips done):
    // the panel opens with that reminder's cell open, and the count goes down by one.
    auto checkinOnShow = [&] {
        auto row = onShow();
        return row && textOf(row->messageType()) == "Checkin" && NSRunLoopClock::now() - shown_.back().at >= 0.6;
    };
    for (int i = 0; i < int(kDueKeys.size() * kTick / kWatchStep) && !checkinOnShow(); ++i) watch(kWatchStep);
    ASSERT_TRUE(checkinOnShow());
    auto tapped = onShow();
    app_->tap(dropdown->flipView());
    watch(kSlide + kWatchStep);
    EXPECT_TRUE(menu->showingRightView());
    auto panel = list();
    ASSERT_TRUE(panel);
    auto cell = std::dynamic_pointer_cast<ORBNotificationCell>(panel->selectedViewController());
    ASSERT_TRUE(cell) << "no cell open";
    EXPECT_EQ(cell->notificationMO(), tapped);
    const int afterTap = int(kDueKeys.size()) - 1;
    EXPECT_EQ(menu->numberOfNotifications(), afterTap);
    EXPECT_EQ(buttonCount(), std::to_string(afterTap));
    // Its layout done (cells take no touches while they move), the cell
    // closed and opened again: the count was lowered once only.
    watch(kLayout);
    EXPECT_FLOAT_EQ(float(cell->view()->frame().size.height), cell->getExpandedHeight());
    EXPECT_TRUE(tapped->isReadValue());
    app_->tap(cell->openCloseButton());
    EXPECT_FALSE(panel->selectedViewController());
    watch(kLayout);
    EXPECT_FLOAT_EQ(float(cell->view()->frame().size.height), cell->getCollapsedHeight());
    app_->tap(cell->openCloseButton());
    EXPECT_EQ(panel->selectedViewController(), cell);
    watch(kLayout);
    EXPECT_EQ(menu->numberOfNotifications(), afterTap);
    EXPECT_EQ(buttonCount(), std::to_string(afterTap));

    // The rest of the series: every reminder on show once, each for one tick,
    // each cycle opening on its last title and flipping back one at a time;
    // the banner goes up a tick after the last.
    for (int i = 0; i < int(kDueKeys.size() * kTick / kWatchStep) + 10 && dropdown->viewVisible(); ++i)
        watch(kWatchStep);
    EXPECT_FALSE(dropdown->viewVisible());
    std::set<std::string> shownKeys;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        SCOPED_TRACE(i);
        shownKeys.insert(keyOf(*shown_[i].row));
        if (i == 0) continue;
        // The first tick comes a tick after the slide down has ended.
        EXPECT_NEAR(shown_[i].at - shown_[i - 1].at, kTick + (i == 1 ? kSlide : 0), 1e-3);
        if (shown_[i].cycle == shown_[i - 1].cycle) {
            EXPECT_EQ(shown_[i].index + 1, shown_[i - 1].index);
        } else {
            EXPECT_EQ(shown_[i - 1].index, 0u);
        }
    }
    EXPECT_EQ(shown_.size(), kDueKeys.size());
    EXPECT_EQ(shownKeys, kDueKeys);
    EXPECT_EQ(shown_.back().index, 0u);

    // The open cell's check-in button: the panel closes onto the front page,
    // which then shows the reminder's booking; the row is deleted.
    auto checkIn = cell->changeFlightButton();
    ASSERT_TRUE(checkIn && !checkIn->isHidden());
    const std::string pnr = textOf(tapped->pnr());
    const std::string tappedKey = keyOf(*tapped);
    app_->tap(checkIn);
    app_->advance(2);
    EXPECT_FALSE(menu->showingRightView());
    EXPECT_EQ(menu->viewControllers().front(), front);
    ASSERT_TRUE(front->pageControl() && front->bannerScrollController());
    const auto page = std::size_t(front->pageControl()->currentPage());
    const auto& pages = front->bannerScrollController()->viewControllers();
    ASSERT_LT(page, pages.size());
    auto folder = std::dynamic_pointer_cast<ORBDocumentFolderBannerController>(pages[page]);
    ASSERT_TRUE(folder) << pages[page]->className();
    EXPECT_EQ(textOf(folder->pnr()), pnr);
    stored = storedKeys();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), tappedKey), 0);
    EXPECT_EQ(stored.size(), kDueKeys.size() - 1);
    // The deleted row was read: the count stays; the unread rows handed over
    // again have all been shown, so the banner stays up.
    EXPECT_EQ(menu->numberOfNotifications(), afterTap);
    EXPECT_FALSE(dropdown->viewVisible());
    EXPECT_FALSE(dropdown->flipView());

    // A later launch on the same home, its clock going on from where this one
    // stopped: the received reminders are never scheduled again, nothing new
    // is stored, and the reminder still to come is pending again.
    const double ended = NSDate::date()->timeIntervalSince1970();
    app_.reset();
    const std::string reportPath = home_.path("launch-again.txt");
    const auto next =
        runChild(testChildPath(WAYMINDER_LAUNCH_AGAIN_CHILD),
                 {.arguments = {reportPath, std::to_string(ended)}, .environment = {{"WAYMINDER_BUNDLE", bundle}}},
                 std::chrono::seconds(240));
    ASSERT_TRUE(next.exitedWith(0)) << next.describe();
    std::ifstream reportFile(reportPath);
    const std::string report((std::istreambuf_iterator<char>(reportFile)), std::istreambuf_iterator<char>());
    for (const auto& key : kDueKeys) {
        SCOPED_TRACE(key);
        EXPECT_NE(next.output.find("it was received earlier, key: " + key), std::string::npos) << next.output;
        EXPECT_EQ(next.output.find("Scheduled local notification, key: " + key), std::string::npos);
        EXPECT_EQ(report.find("pending=" + key + "\n"), std::string::npos) << report;
        const auto received = report.find("received=" + key + "\n");
        EXPECT_NE(received, std::string::npos) << report;
        EXPECT_EQ(received, report.rfind("received=" + key + "\n"));
    }
    EXPECT_NE(report.find(std::string("pending=") + kLaterKey + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("rows=" + std::to_string(kDueKeys.size() - 1) + "\n"), std::string::npos) << report;
}

}  // namespace notifications_launch_tests

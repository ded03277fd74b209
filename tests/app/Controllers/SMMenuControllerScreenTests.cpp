// What the container does for the screens: replacing the root with a
// crossfade, the navigation titles, the unread count on the notification
// button with the dropdown, the offline strip, finding the container, and
// the log-out.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSNotificationCenter.h"
#include "MenuControllerTest.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UITextField.h"
#include "app/Misc/TitleViewTest.h"

namespace menu_controller_tests {
namespace {

using title_view_tests::shown;
using MenuScreens = MenuControllerTest;

std::string buttonTitle(const std::shared_ptr<UIViewController>& controller) {
    auto button = barButton(controller, Side::Right);
    if (!button) return "(no button)";
    return button->currentTitle() ? button->currentTitle()->text() : "(none)";
}

void postNotificationUpdated() {
    NSNotificationCenter::defaultCenter()->postNotificationName(NSNotificationName("ORBNotificationUpdated"), nullptr);
}

// The root is replaced by fading the new screen in over the old one, which
// leaves the stack at once; the new screen becomes the active one when the
// fade ends (one run-loop pass later without animation) and its own
// notification button then shows the unread count.
TEST_F(MenuScreens, ACrossfadeMakesTheNewScreenActiveWhenItEnds) {
    for (int i = 0; i < 3; ++i) NotificationMO::createInContext(context_)->setIsReadValue(false);
    NotificationMO::createInContext(context_)->setIsReadValue(true);
    ASSERT_TRUE(context_->save(nullptr));
    postNotificationUpdated();
    ASSERT_EQ(buttonTitle(root_), "3");

    auto next = screen(ORBTitleTypeLogo);
    menu_->setRootController(next, false);
    EXPECT_EQ(menu_->viewControllers(), std::vector<std::shared_ptr<UIViewController>>{next});
    EXPECT_EQ(menu_->activeController(), root_);
    // The old screen fades out in the container, below the bar.
    EXPECT_EQ(root_->view()->superview(), menu_->view());
    EXPECT_EQ(root_->view()->frame().origin.y, 60);
    EXPECT_TRUE(barButton(next, Side::Left));
    EXPECT_TRUE(next->navigationItem()->titleView());
    app_->advance(0);
    EXPECT_EQ(menu_->activeController(), next);
    EXPECT_EQ(root_->view()->superview(), nullptr);
    EXPECT_EQ(next->view()->alpha(), 1);
    EXPECT_EQ(buttonTitle(next), "3");

    // Animated it takes 0.3 s, and closes an open panel with it.
    menu_->showLeftController(false);
    auto third = screen(ORBTitleTypeLogo);
    menu_->setRootController(third, true);
    app_->advance(0.25);
    EXPECT_EQ(menu_->activeController(), next);
    const float opacity = third->view()->layer()->presentationLayer()->opacity();
    EXPECT_GT(opacity, 0);
    EXPECT_LT(opacity, 1);
    app_->advance(0.25);
    EXPECT_EQ(menu_->activeController(), third);
    EXPECT_EQ(buttonTitle(third), "3");
    EXPECT_EQ(containerX(), 0);
    EXPECT_FALSE(inWindow(left_));

    // Neither nil nor the active screen itself replaces anything.
    menu_->setRootController(nullptr, true);
    menu_->setRootController(third, true);
    app_->advance(0.5);
    EXPECT_EQ(menu_->activeController(), third);
    EXPECT_TRUE(inWindow(third));
    EXPECT_EQ(third->view()->alpha(), 1);
}

// A screen gets the title view of its kind from the shared generator when it
// becomes the root or is pushed, and again on "ORBUpdateTitleView"; other
// kinds and other screens keep theirs.
TEST_F(MenuScreens, EachTitleKindGetsItsViewAndOthersGetNone) {
    const auto offline = shown(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showOfflineStatus());
    struct Case {
        int titleType;
        const char* text;
        std::string shows;
    };
    const Case cases[] = {
        {ORBTitleTypeLogo, nullptr, "[logo]"},
        {ORBTitleTypeText, "Settings", "Settings"},
        {ORBTitleTypeOfflineStatus, nullptr, offline},
        {0, "Settings", "(nil)"},
        {32, "Settings", "(nil)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titleType);
        auto pushed = screen(c.titleType, c.text);
        menu_->pushViewController(pushed, false);
        EXPECT_EQ(shown(pushed->navigationItem()->titleView()), c.shows);
        menu_->popToRootViewControllerAnimated(false);
    }
    auto plain = UIViewController::make();
    menu_->pushViewController(plain, false);
    menu_->updateTitleView();
    EXPECT_EQ(plain->navigationItem()->titleView(), nullptr);
    menu_->popToRootViewControllerAnimated(false);

    EXPECT_EQ(shown(root_->navigationItem()->titleView()), "[logo]");
    root_->setTitleType(ORBTitleTypeText);
    root_->setTitleString(NSStr("Trips"));
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBUpdateTitleView, nullptr);
    EXPECT_EQ(shown(root_->navigationItem()->titleView()), "Trips");
}

// "ORBNotificationUpdated" counts the unread notifications of the store onto
// the notification button and hands them to the dropdown a second later; a
// read notification takes one off, never below 0.
TEST_F(MenuScreens, TheUnreadCountTitlesTheButtonAndFillsTheDropdownASecondLater) {
    auto root = screen(ORBTitleTypeLogo);
    auto menu = showMenu(root);
    auto dropdown = menu->dropdownNotificationVC();
    ASSERT_TRUE(dropdown);
    const auto inContainer = [&] { return dropdown->isViewLoaded() && dropdown->view()->superview() == menu->view(); };

    postNotificationUpdated();
    EXPECT_EQ(menu->numberOfNotifications(), 0);
    EXPECT_EQ(buttonTitle(root), "(none)");
    app_->advance(2);
    EXPECT_FALSE(inContainer());

    for (int i = 0; i < 3; ++i) NotificationMO::createInContext(context_)->setIsReadValue(false);
    NotificationMO::createInContext(context_)->setIsReadValue(true);
    ASSERT_TRUE(context_->save(nullptr));
    postNotificationUpdated();
    EXPECT_EQ(menu->numberOfNotifications(), 3);
    EXPECT_EQ(buttonTitle(root), "3");
    app_->advance(0.5);
    EXPECT_FALSE(inContainer());
    app_->advance(0.5);
    ASSERT_TRUE(inContainer());
    EXPECT_EQ(menu->view()->subviews().at(1), dropdown->view());
    auto banner = as<ORBNotificationDropdownViewController>(dropdown);
    ASSERT_TRUE(banner);
    // The banner takes all three into its cycle at once.
    EXPECT_EQ(banner->notificationsOnDisplay()->count(), 3u);
    EXPECT_TRUE(banner->viewVisible());
    // Its shown marks are saved in the background: let them land before the store goes.
    bool saved = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock([](const auto&) {}, [&saved] { saved = true; });
    ASSERT_TRUE(app_->waitFor([&] { return saved; }, 20));

    const char* afterEachRead[] = {"2", "1", "(none)", "(none)"};
    for (const char* expected : afterEachRead) {
        menu->notificationRead();
        EXPECT_EQ(buttonTitle(root), expected);
    }
    EXPECT_EQ(menu->numberOfNotifications(), 0);
}

// While the network is away a strip saying so lies over the bottom of the
// window, inside the navigation bar, and the titles show the offline view;
// a container outside a window shows no strip. With the network back both go.
TEST_F(MenuScreens, TheOfflineStripFollowsTheNetworkWhileInAWindow) {
    SCNetworkSetOfflineForTesting(true);
    runCurrentLoopUntil([] { return ORBSettingsManager::networkStatus() == 0; }, "the offline status");

    auto loose = makeMenu(screen(ORBTitleTypeLogo), nullptr, nullptr);
    loose->showOfflineOverlay();
    EXPECT_EQ(loose->offlineOverlayView(), nullptr);

    // A container shown while offline has the strip from the start.
    auto root = screen(ORBTitleTypeLogo);
    auto menu = showMenu(root);
    auto strip = menu->offlineOverlayView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->superview(), menu->navigationBar());
    EXPECT_TRUE(CGRectEqualToRect(strip->convertRectToView(strip->bounds(), nullptr), CGRectMake(0, 538, 320, 30)));
    ASSERT_EQ(strip->subviews().size(), 1u);
    auto label = std::dynamic_pointer_cast<UILabel>(strip->subviews().front());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text()->text(), ORBLocalizedText("APPBAR_OFFLINE")->text());
    EXPECT_EQ(shown(root->navigationItem()->titleView()),
              shown(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showOfflineStatus()));

    SCNetworkSetOfflineForTesting(false);
    runCurrentLoopUntil([&] { return menu->offlineOverlayView() == nullptr; }, "the strip to go");
    EXPECT_EQ(strip->superview(), nullptr);
    EXPECT_EQ(shown(root->navigationItem()->titleView()), "[logo]");
}

// The container is found as the root of the application's first window, also
// while the keyboard and an alert have windows of their own; with another
// root there is none. The delegate's container is found through the protocol.
TEST_F(MenuScreens, TheDisplayedInstanceIsTheFirstWindowsRoot) {
    EXPECT_EQ(SMMenuController::displayedInstance(), menu_);
    EXPECT_EQ(ORBAppMenuController(), menu_);

    auto field = UIView::make<UITextField>(CGRectMake(10, 100, 200, 30));
    root_->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto alert = UIAlertView::make(NSStr("Title"), NSStr("Message"), nullptr, NSStr("OK"), {});
    alert->show();
    app_->advance(0.5);
    const auto windows = app_->application()->windows();
    ASSERT_GE(windows.size(), 3u);
    EXPECT_EQ(windows.front(), window());
    EXPECT_EQ(SMMenuController::displayedInstance(), menu_);

    alert->dismissWithClickedButtonIndex(0, false);
    field->resignFirstResponder();
    window()->setRootViewController(UIViewController::make());
    EXPECT_EQ(SMMenuController::displayedInstance(), nullptr);
    EXPECT_EQ(ORBAppMenuController(), menu_);
}

// A log-out forgets the countdown flight, the selected booking and the
// booking with a cancelled flight of the title views.
TEST_F(MenuScreens, ALogOutClearsTheTitleGeneratorsFlightAndBooking) {
    auto generator = ORBTitleViewGenerator::sharedORBTitleViewGenerator();
    generator->setFlightWithCountDown(FlightMO::createInContext(context_));
    generator->setSelectedBooking(BookingMO::createInContext(context_));
    generator->setBookingWithCancelledFlights(BookingMO::createInContext(context_));
    NSNotificationCenter::defaultCenter()->postNotificationName(NSNotificationName("ORBNotificationUserLoggedOut"),
                                                                nullptr);
    EXPECT_EQ(generator->flightWithCountDown(), nullptr);
    EXPECT_EQ(generator->selectedBooking(), nullptr);
    EXPECT_EQ(generator->bookingWithCancelledFlights(), nullptr);
}

}  // namespace
}  // namespace menu_controller_tests

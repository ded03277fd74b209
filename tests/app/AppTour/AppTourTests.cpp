// A first-time user's tour of the app on a fresh home against the demo
// servers: the tutorial over the welcome screen, the side menu, the contact
// screen with the configuration's self-help links, settings and flight status,
// the notification panel, and drags released either side of the bounce speed.
// One launch a process, so the whole tour is one story; its pictures are the
// goldens that tools/run/run-app's script run is compared with too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AppLaunchSupport/AppLaunchTest.h"
#include "AppLaunchSupport/SideMenu.h"
#include "Cells/ORBContactCell.h"
#include "Cells/ORBSelfHelpLinkCell.h"
#include "Cells/ORBSubMenuCell.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/FindFlight/ORBSearchFlightStatusViewController.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/ORBFrontPageBannerController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBSettingsViewController.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/ORBTutorialViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DemoServers/DemoServerSet.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Managers/ORBConfigManager.h"
#include "Modals/ORBModalController.h"
#include "QuartzCore/CALayer.h"
#include "Shell/ORBAppDelegate.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace app_tour_tests {

// Real-time bound for what the servers answer at their own pace.
constexpr double kNetworkWait = 60;
// The panels' slide.
constexpr double kSlide = 0.3;

std::string localized(const char* key) { return NSBundle::mainBundle()->localizedStringForKey(key, "", "")->text(); }

// The screen below its status bar (the clock shows the time of day) against a golden of this folder.
::testing::AssertionResult screenMatches(const UITestApp& app, const std::string& golden) {
    return wayminder::testing::matchesGolden(wayminder::testing::screenBelowStatusBar(app.snapshot()),
                                             wayminder::testing::goldenPath(golden));
}

// The x of the container as drawn (its presentation layer), with the anchor in the middle.
CGFloat shownX(const UIView& container) {
    const auto shown = container.layer()->presentationLayer();
    return shown->position().x - shown->bounds().size.width / 2;
}

struct Travel {
    CGFloat lowest, highest;
};
// Lets the container's release animation run to its end in small steps and
// answers how far it travelled either way; the end is when the container
// takes touches again.
Travel followRelease(UITestApp& app, const UIView& container) {
    Travel travel{shownX(container), shownX(container)};
    for (int step = 0; step < 240 && !container.isUserInteractionEnabled(); ++step) {
        app.advance(1.0 / 240);
        travel.lowest = std::min(travel.lowest, shownX(container));
        travel.highest = std::max(travel.highest, shownX(container));
    }
    return travel;
}

using AppTour = AppLaunchTest;

TEST_F(AppTour, AFirstTimeUserToursTheMenuTheContactScreenAndThePanels) {
    // The configuration allows check-in and lists two self-help links (titles as the demo fixture has
    // them, so that run-app's pictures match the same goldens).
    const std::string help = servers_->appsAPI().portalURL() + "help/";
    servers_->appsAPI().script(
        "V1/Config/GetConfiguration",
        DemoAnswer::envelope(0, "",
                             R"({"ConfigProperties": [
                                   {"Key": "Wayminder.App.checkinenabled", "Value": "true"},
                                   {"Key": "Wayminder.App.startreservationfrontpagebuttonenabled", "Value": "true"},
                                   {"Key": "Wayminder.App.banner1", "Value": ")" +
                                 servers_->appsAPI().picturesURL() + R"(images/banner1.png"},
                                   {"Key": "Wayminder.App.selfhelplinksenabled", "Value": "true"},
                                   {"Key": "Wayminder.App.selfhelplinks", "Value": "Baggage|)" +
                                 help + "baggage;Special assistance|" + help + R"(assistance"}]})"),
        10);
    ConsoleCapture console(home_.path("console.log"));
    launch();
    auto menu = std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    ASSERT_TRUE(menu);
    auto container = menu->view();
    auto subMenu = std::dynamic_pointer_cast<ORBSubMenuViewController>(menu->leftController());
    ASSERT_TRUE(subMenu);

    // The first screen once the splash has gone: the tutorial's first page over the welcome screen.
    app_->advance(1.0);
    auto tutorial = std::dynamic_pointer_cast<ORBTutorialViewController>(menu->topViewController());
    ASSERT_TRUE(tutorial);
    EXPECT_TRUE(screenMatches(*app_, "first-screen"));

    // Its close button shows the welcome screen, without bar buttons.
    auto close = tutorial->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(close && close->customView());
    app_->tap(close->customView());
    app_->advance(0.5);
    ASSERT_TRUE(std::dynamic_pointer_cast<ORBWelcomViewController>(menu->topViewController()));
    EXPECT_FALSE(barButton(*menu, true));
    EXPECT_TRUE(screenMatches(*app_, "welcome"));

    // The contact screen takes its rows from the stored configuration: wait for it.
    ASSERT_TRUE(app_->waitFor(
        [] {
            const auto stored = ORBConfigManager::getConfigurationWithCallBack(nullptr);
            return stored && stored->selfhelplinks();
        },
        kNetworkWait));

    // Continuing without a profile leads to the front page, which has the menu button.
    auto withoutProfile = app_->findText(localized("B_4_CONTINUE_WITHOUT_PROFILE"));
    ASSERT_TRUE(withoutProfile) << app_->tree();
    app_->tap(withoutProfile);
    app_->advance(0.5);
    ASSERT_TRUE(std::dynamic_pointer_cast<ORBFrontpageController>(menu->topViewController()));
    // The front banner loads the configuration's banner, as in the demo
    // configuration that run-app's servers answer, and fades it in.
    ASSERT_TRUE(app_->waitFor(
        [] { return NSFileManager::defaultManager()->fileExistsAtPath(ORBFrontPageBannerController::imagePath()); },
        kNetworkWait));
    app_->advance(1.5);
    auto menuButton = barButton(*menu, true);
    ASSERT_TRUE(menuButton);

    // The menu button announces the menu and slides the container to x 262 in 0.3 s.
    std::vector<id> announced;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ORBDisplayMenu", nullptr, nullptr, [&announced](const std::shared_ptr<NSNotification>& notification) {
            announced.push_back(notification->object());
        });
    app_->tap(menuButton);
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], menuButton);
    app_->advance(kSlide / 3);
    EXPECT_TRUE(menu->animating());
    EXPECT_GT(shownX(*container), 0);
    EXPECT_LT(shownX(*container), 262);

    // Seven rows; the log-in row's text at y 7 with an empty second line; check-in allowed by the
    // configuration but without an eligible segment, so drawn faded and deaf.
    auto table = subMenu->tableView();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRowsInSection(0), 7u);
    auto row = [&subMenu](std::size_t index) { return subMenuRow(*subMenu, index); };
    auto login = row(0);
    ASSERT_TRUE(login && login->mainText());
    EXPECT_EQ(login->mainText()->text()->text(), localized("COMMON_LOG_IN"));
    EXPECT_EQ(login->mainText()->frame().origin.y, 7);
    // The pressed look is not laid over the row's text while the row is not selected.
    ASSERT_TRUE(login->selectedBackgroundImage());
    EXPECT_FALSE(login->selectedBackgroundImage()->superview());
    auto checkIn = row(3);
    ASSERT_TRUE(checkIn);
    EXPECT_FALSE(checkIn->isUserInteractionEnabled());
    EXPECT_FALSE(checkIn->mainText()->isEnabled());
    EXPECT_NEAR(checkIn->image()->alpha(), 0.4392159879207611, 1e-6);
    EXPECT_TRUE(row(6)->isUserInteractionEnabled());

    // A selection while the container still slides is ignored.
    app_->tap(row(6));
    app_->advance(kSlide);
    EXPECT_FALSE(menu->animating());
    EXPECT_EQ(container->frame().origin.x, 262);
    EXPECT_EQ(shownX(*container), 262);
    EXPECT_TRUE(menu->showingLeftView());
    EXPECT_TRUE(std::dynamic_pointer_cast<ORBFrontpageController>(menu->topViewController()));
    EXPECT_TRUE(screenMatches(*app_, "menu"));

    // Contact: the self-help header and links first, then the customer centre's five numbers.
    app_->tap(row(5));
    app_->advance(kSlide + 0.1);
    auto contact = std::dynamic_pointer_cast<ORBContactViewController>(menu->topViewController());
    ASSERT_TRUE(contact);
    EXPECT_EQ(container->frame().origin.x, 0);
    EXPECT_FALSE(menu->showingLeftView());
    std::vector<std::string> shown;
    std::shared_ptr<UIView> norway, baggage;
    for (const auto& cell : contact->contactInfoTable()->visibleCells()) {
        if (auto link = std::dynamic_pointer_cast<ORBSelfHelpLinkCell>(cell)) {
            shown.push_back("link " + link->titleLabel()->text()->text());
            if (link->titleLabel()->text()->text() == "Baggage") baggage = link;
        } else if (auto entry = std::dynamic_pointer_cast<ORBContactCell>(cell)) {
            if (entry->contactView()->isHidden()) {
                shown.push_back("header " + entry->contactHeaderLabel()->text()->text());
            } else {
                shown.push_back(entry->phoneNumber()->text()->text());
                if (!norway) norway = entry;
            }
        }
    }
    const std::vector<std::string> expected{"header " + localized("D_22_SELF_HELP"),
                                            "link Baggage",
                                            "link Special assistance",
                                            "header " + localized("D_22_CALL_CUSTOMER_CENTER"),
                                            localized("D_22_PHONE_NORWAY"),
                                            localized("D_22_PHONE_SWEDEN"),
                                            localized("D_22_PHONE_DENMARK"),
                                            localized("D_22_PHONE_FINLAND"),
                                            localized("D_22_PHONE_INTERNATIONAL")};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(screenMatches(*app_, "contact"));

    // A number is dialled without its blanks.
    ASSERT_TRUE(norway);
    app_->tap(norway);
    app_->advance(0.1);
    const auto opened = app_->application()->openedURLs();
    ASSERT_FALSE(opened.empty());
    std::string dialled = "tel://" + localized("D_22_PHONE_NORWAY");
    dialled.erase(std::remove(dialled.begin(), dialled.end(), ' '), dialled.end());
    EXPECT_EQ(opened.back()->absoluteString()->text(), dialled);

    // A self-help link opens its page in the web flow's screen, which asks
    // for the link's address.
    ASSERT_TRUE(baggage);
    app_->tap(baggage);
    app_->advance(0.1);
    auto flow = contact->afterSaleController();
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->process()->analyticsCode()->text(), "SelfHelpLink 'Baggage'");
    const std::string asked = "[WEBVIEW] Redirecting to url: " + help + "baggage";
    EXPECT_TRUE(app_->waitFor([&] { return console.text().find(asked) != std::string::npos; }, 20)) << console.text();
    // The tour goes on without the page: the visit ends as by the close
    // button, and a failure's dialog, if the page failed first, goes too.
    if (auto screen = flow->webViewController()) flow->webViewControllerCloseTouched(*screen);
    EXPECT_TRUE(flow->visitEnded());
    EXPECT_FALSE(flow->webViewController());
    while (auto modals = ORBModalController::references()) {
        if (modals->count() == 0) break;
        auto modal = as<ORBModalController>(modals->objectAtIndex(modals->count() - 1));
        if (!modal) break;
        modal->remove();
    }
    app_->advance(1.0);

    // Settings and flight status, each through the menu of the screen before.
    auto choose = [&](std::size_t index) {
        auto button = barButton(*menu, true);
        ASSERT_TRUE(button);
        app_->tap(button);
        app_->advance(kSlide + 0.1);
        ASSERT_TRUE(menu->showingLeftView());
        app_->tap(row(index));
        app_->advance(kSlide + 0.1);
        EXPECT_FALSE(menu->showingLeftView());
        EXPECT_EQ(container->frame().origin.x, 0);
    };
    choose(6);
    EXPECT_TRUE(std::dynamic_pointer_cast<ORBSettingsViewController>(menu->topViewController()));
    choose(4);
    EXPECT_TRUE(std::dynamic_pointer_cast<ORBSearchFlightStatusViewController>(menu->topViewController()));

    // The notification button slides the container to x -262; a tap on the 58 points left of it closes.
    auto openNotifications = [&] {
        auto button = barButton(*menu, false);
        ASSERT_TRUE(button);
        app_->tap(button);
        app_->advance(kSlide + 0.1);
        ASSERT_TRUE(menu->showingRightView());
        ASSERT_EQ(container->frame().origin.x, -262);
    };
    openNotifications();
    app_->tap(CGPointMake(29, 300));
    app_->advance(kSlide + 0.1);
    EXPECT_FALSE(menu->showingRightView());
    EXPECT_EQ(container->frame().origin.x, 0);

    // Dragged back from the open panel and released faster than 800 points per second, the container
    // passes through a point 4 points beyond the closed position (the cubic path swings a little
    // further) before it settles; at 800 exactly it stops at the closed position. The finger moves in
    // two steps of 1/16 s: the speeds are exact on the clock.
    struct {
        CGFloat distance;  // over 1/8 s
        bool overshoots;
    } releases[] = {{100.125, true}, {100, false}};
    for (const auto& release : releases) {
        SCOPED_TRACE(release.distance * 8);
        openNotifications();
        app_->drag(CGPointMake(20, 300), CGPointMake(20 + release.distance, 300), 0.125, 2);
        const Travel travel = followRelease(*app_, *container);
        EXPECT_TRUE(container->isUserInteractionEnabled());
        EXPECT_FALSE(menu->showingRightView());
        EXPECT_EQ(shownX(*container), 0);
        if (release.overshoots) {
            EXPECT_GE(travel.highest, 4 - 0.01);
        } else {
            EXPECT_LE(travel.highest, 0.01);
        }
    }

    // Every image the tour showed was found.
    EXPECT_EQ(console.text().find("missing image"), std::string::npos) << console.text();
}

}  // namespace app_tour_tests

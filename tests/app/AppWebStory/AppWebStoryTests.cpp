// The web purchases told through the whole app: launched on a fresh home
// against the demo servers, the demo profile logged in and its bookings
// refreshed; then a self-help page from the contact screen, the front page's
// booking pages, and a baggage purchase from a button the refresh stored,
// paid, closed and found in the refreshed booking. Virtual time (the slides,
// the watchdog) runs on the manual clock; the engine and the servers answer in
// real time and are waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppLaunchSupport/AppLaunchTest.h"
#include "AppLaunchSupport/SideMenu.h"
#include "Cells/ORBSelfHelpLinkCell.h"
#include "Cells/ORBSubMenuCell.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcessState.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/ORBFrontPageBannerController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/OrderTravel/ORBOrderTravelController.h"
#include "Controllers/SMMenuController.h"
#include "Controllers/WebView/ORBWebViewController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/NonAirProductMO.h"
#include "DataObjects/ManagedObjects/NonAirTransactionsMO.h"
#include "DataObjects/ManagedObjects/OrderItemMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DemoBackend/DemoBackend.h"
#include "DemoServers/DemoServerSet.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/CustomPageControl.h"
#include "Modals/ORBModalController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "app/Controllers/PurchaseButtonFlow.h"
#include "app/Controllers/WebView/PortalPages.h"

namespace app_web_story_tests {
namespace {

using portal_pages::cookieValue;

// Real-time bound for what the servers and the engine answer at their own pace:
// only a guard against a hang, generous for a loaded machine.
constexpr double kNetworkWait = 150;
// The side panels' slide, and the container's push and pop.
constexpr double kSlide = 0.5;
// The side menu's rows: "My reservations" and "Contact us".
constexpr std::size_t kMyReservationsRow = 1;
constexpr std::size_t kContactRow = 5;

std::string text(const std::shared_ptr<NSString>& value) { return value ? value->text() : "(nil)"; }

std::size_t dialogCount() {
    auto references = ORBModalController::references();
    return references ? references->count() : 0;
}

// The booking's purchases, one line each: the order lines' products and counts.
std::vector<std::string> purchasesOf(const std::string& reference) {
    std::vector<std::string> purchases;
    auto booking = BookingMO::findByPnr(NSStr(reference), CDK_defaultContext());
    auto transactions = booking ? booking->nonAirTransactionList() : nullptr;
    auto all = transactions ? transactions->allObjects() : nullptr;
    for (std::size_t i = 0; all && i < all->count(); ++i) {
        auto transaction = as<NonAirTransactionsMO>(all->objectAtIndex(i));
        auto items = transaction && transaction->orderItemList() ? transaction->orderItemList()->allObjects() : nullptr;
        std::string purchase;
        for (std::size_t j = 0; items && j < items->count(); ++j) {
            auto item = as<OrderItemMO>(items->objectAtIndex(j));
            if (!item) continue;
            if (!purchase.empty()) purchase += ", ";
            purchase += std::to_string(item->productCountValue()) + " x " +
                        (item->nonAirProduct() ? text(item->nonAirProduct()->name()) : "(no product)");
        }
        purchases.push_back(purchase);
    }
    return purchases;
}

class AppWebStory : public AppLaunchTest {
protected:
    std::shared_ptr<SMMenuController> container() const {
        return std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    }
    // The screen of the visit under way; nil between visits.
    std::shared_ptr<ORBWebViewController> screen() const {
        auto flow = visit_();
        return flow ? std::dynamic_pointer_cast<ORBWebViewController>(flow->webViewController()) : nullptr;
    }
    portal_pages::PortalPages pages() {
        return portal_pages::PortalPages(
            *app_, [this] { return screen(); }, kNetworkWait, kSlide);
    }
    // The side menu's row, opened from the root screen's menu button.
    void chooseMenuRow(std::size_t row) {
        auto menu = container();
        auto button = barButton(*menu, true);
        ASSERT_TRUE(button) << app_->tree();
        app_->tap(button);
        app_->advance(kSlide);
        ASSERT_TRUE(menu->showingLeftView());
        auto subMenu = std::dynamic_pointer_cast<ORBSubMenuViewController>(menu->leftController());
        ASSERT_TRUE(subMenu);
        auto cell = subMenuRow(*subMenu, row);
        ASSERT_TRUE(cell);
        app_->tap(cell);
        app_->advance(kSlide + 1);
        ASSERT_FALSE(menu->showingLeftView());
    }
    // The portal's requests of that path, in order.
    std::vector<TestRequest> portalRequests(const std::string& path) {
        std::vector<TestRequest> found;
        for (const auto& request : servers_->appsAPI().portalServer().requests())
            if (request.path == path) found.push_back(request);
        return found;
    }
    bool onTop() const {
        auto menu = container();
        return screen() && menu->topViewController() == screen();
    }

    // The flow whose screen the pages are worked in.
    std::function<std::shared_ptr<ORBWebPurchaseController>()> visit_ = [] { return nullptr; };
};

TEST_F(AppWebStory, ATravellerReadsHelpOpensTheBookingPagesAndBuysABagFromTheWebScreen) {
    launch();
    auto menu = container();
    ASSERT_TRUE(menu);

    // From the tutorial to the front page without a profile; the configuration with its self-help
    // links and booking address stored.
    ASSERT_NO_FATAL_FAILURE(continueWithoutProfile());
    ASSERT_TRUE(app_->waitFor(
        [] {
            const auto stored = ORBConfigManager::getConfigurationWithCallBack(nullptr);
            return stored && stored->selfhelplinks() && stored->startreservationurl();
        },
        kNetworkWait));

    // The demo profile logs in through the user manager (as the other launch tests do), and the
    // refresh that the app's timer runs stores its bookings with their purchase buttons.
    ASSERT_NO_FATAL_FAILURE(logInDemoProfile());
    auto user = UserMO::findLoggedInUser();
    ASSERT_TRUE(user);
    ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
    ASSERT_TRUE(app_->waitFor([] { return portal_pages::storedPurchaseButton("extras/baggage/WMRT01/1") != nullptr; },
                              kNetworkWait));

    // 1. Contact, from the side menu; its "Baggage" link opens the help page in the web screen.
    ASSERT_NO_FATAL_FAILURE(chooseMenuRow(kContactRow));
    auto contact = std::dynamic_pointer_cast<ORBContactViewController>(menu->topViewController());
    ASSERT_TRUE(contact);
    std::shared_ptr<ORBSelfHelpLinkCell> baggage;
    for (const auto& cell : contact->contactInfoTable()->visibleCells())
        if (auto link = std::dynamic_pointer_cast<ORBSelfHelpLinkCell>(cell))
            if (text(link->titleLabel()->text()) == "Baggage") baggage = link;
    ASSERT_TRUE(baggage) << app_->tree();
    app_->tap(baggage);
    auto help = contact->afterSaleController();
    ASSERT_TRUE(help);
    visit_ = [help] { return help; };
    ASSERT_TRUE(pages().waitForStartPage());
    EXPECT_TRUE(onTop());
    ASSERT_TRUE(pages().waitForPage("help/baggage")) << pages().pageURL();
    // The page greets the profile: its first request carried the session that the hand-over's
    // LoginView issued for the profile.
    EXPECT_EQ(pages().js("document.querySelector('.greeting').textContent"), "Hello, " + text(user->firstName()));
    const auto sessions = servers_->appsAPI().portalSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].userName, DemoBackend::kDemoProfile);
    const auto helpRequests = portalRequests("/help/baggage");
    ASSERT_FALSE(helpRequests.empty());
    EXPECT_EQ(cookieValue(helpRequests[0].header("Cookie"), "ASP.NET_SessionId"), sessions[0].sessionId);
    ASSERT_NO_FATAL_FAILURE(pages().tapClose());
    EXPECT_TRUE(help->visitEnded());
    EXPECT_EQ(menu->viewControllers().size(), 1u);
    EXPECT_EQ(menu->topViewController(), contact);
    EXPECT_EQ(dialogCount(), 0u);

    // 2. The front page, from "My reservations", which shows the first booking; a swipe back to the
    // front banner and its book-a-trip button open the portal's booking pages.
    ASSERT_NO_FATAL_FAILURE(chooseMenuRow(kMyReservationsRow));
    auto front = std::dynamic_pointer_cast<ORBFrontpageController>(menu->topViewController());
    ASSERT_TRUE(front && front->bannerScrollController() && front->pageControl());
    ASSERT_EQ(front->pageControl()->currentPage(), 1) << "the first booking's folder follows the front banner";
    app_->drag(CGPointMake(40, 250), CGPointMake(240, 250), 0.2, 10);
    app_->advance(1);
    ASSERT_EQ(front->pageControl()->currentPage(), 0);
    auto banner = std::dynamic_pointer_cast<ORBFrontPageBannerController>(
        front->bannerScrollController()->viewControllers().front());
    ASSERT_TRUE(banner && banner->reservationButton());
    const auto bookPagesBefore = portalRequests("/book").size();
    app_->tap(banner->reservationButton());
    auto booking = front->orderTravelController();
    ASSERT_TRUE(booking);
    visit_ = [booking] { return booking; };
    ASSERT_TRUE(pages().waitForStartPage());
    EXPECT_TRUE(onTop());
    ASSERT_TRUE(pages().waitForPage("/book")) << pages().pageURL();
    // The booking page's search form.
    EXPECT_EQ(pages().js("String(!!document.querySelector('form[action=\"/book/flights\"] [name=\"from\"]'))"), "true");
    EXPECT_EQ(portalRequests("/book").size(), bookPagesBefore + 1);
    ASSERT_NO_FATAL_FAILURE(pages().tapClose());
    EXPECT_TRUE(booking->visitEnded());
    EXPECT_EQ(menu->viewControllers().size(), 1u);
    EXPECT_EQ(menu->topViewController(), front);
    EXPECT_EQ(dialogCount(), 0u);

    // 3. The stored baggage button of WMRT01's first slice, as the ticket screen will start it: the
    // shop, the payment with a card that is accepted, the splash page, then the done page and close.
    auto button = portal_pages::storedPurchaseButton("extras/baggage/WMRT01/1");
    ASSERT_TRUE(button);
    const auto purchasesBefore = purchasesOf("WMRT01");
    // What the caller hears, and its refresh's answer (-1 until it came); shared, as the app's own
    // callers' state is, so that a late call after a failed step touches nothing gone.
    auto heard = std::make_shared<std::vector<bool>>();
    auto refreshed = std::make_shared<int>(-1);
    auto purchase = ORBAfterSaleController::initWithProcess(purchase_button_flow::processFromButton(*button));
    purchase->startProcessWithCompletion([heard, refreshed](bool succeeded) {
        heard->push_back(succeeded);
        if (succeeded)
            ORBTravelManager::updateBookingWithPnr(NSStr("WMRT01"),
                                                   [refreshed](bool success) { *refreshed = success ? 1 : 0; });
    });
    visit_ = [purchase] { return purchase; };
    ASSERT_TRUE(pages().waitForStartPage());
    EXPECT_TRUE(onTop());
    ASSERT_NO_FATAL_FAILURE(pages().chooseOneBag());
    pages().pay("4111 1111 1111 1111");
    ASSERT_TRUE(pages().waitForPage("extras/done")) << pages().pageURL();
    EXPECT_FALSE(portalRequests("/extras/luggagesplash").empty()) << "the payment went through the splash page";
    EXPECT_TRUE(purchase->processState()->processIsFinished());
    EXPECT_TRUE(heard->empty()) << "the caller hears nothing before the close button";
    ASSERT_NO_FATAL_FAILURE(pages().tapClose());
    EXPECT_TRUE(purchase->visitEnded());
    EXPECT_EQ(*heard, std::vector<bool>{true});
    EXPECT_EQ(menu->topViewController(), front);
    EXPECT_EQ(dialogCount(), 0u);

    // The refreshed booking holds one purchase more: one checked bag.
    ASSERT_TRUE(app_->waitFor([&] { return *refreshed >= 0; }, kNetworkWait));
    ASSERT_EQ(*refreshed, 1);
    auto expected = purchasesBefore;
    expected.push_back("1 x Checked bag 23 kg");
    auto purchasesAfter = purchasesOf("WMRT01");
    std::sort(expected.begin(), expected.end());
    std::sort(purchasesAfter.begin(), purchasesAfter.end());
    EXPECT_EQ(purchasesAfter, expected);
    // Whatever else happens, the caller heard once.
    app_->advance(kSlide);
    EXPECT_EQ(heard->size(), 1u);
}

}  // namespace
}  // namespace app_web_story_tests

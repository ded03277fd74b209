// The web purchase flows against the real web engine under Xvfb and the demo
// portal on TLS (SSL_CERT_FILE names the test authority, so every page goes
// through the web view's trust path): the side-menu container with the
// contact screen as its root, the real loader and dialogs, a user logged in
// through the apps API for the cookie hand-over, the analytics hits at the
// recording collector and the app-log lines at the backend. Virtual time (the
// watchdog, the slide) runs on the driver's manual clock; the engine answers
// in real time and is waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AnalyticsCollector/AnalyticsCollector.h"
#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKThread.h"
#include "AppTestSupport/AppBackendTest.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/AfterSale/ORBAfterSaleProcessState.h"
#include "Controllers/AfterSale/ORBAfterSaleTimeout.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/OrderTravel/ORBOrderTravelController.h"
#include "Controllers/OrderTravel/ORBOrderTravelProcess.h"
#include "Controllers/SMMenuController.h"
#include "Controllers/WebView/ORBWebViewController.h"
#include "Controllers/WebView/ORBWebViewTransition.h"
#include "Controllers/WebView/WayminderWebScreens.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/NonAirProductMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Managers/AnalyticsService.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLogManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/WayminderAppClasses.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBMessageWithLinkModal.h"
#include "Modals/ORBModalController.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "UIKitWebView/UIWebView.h"
#include "app/Controllers/PurchaseButtonFlow.h"
#include "app/Controllers/WebFlowTest.h"
#include "app/Controllers/WebView/PortalPages.h"
#include "app/Misc/LoaderTestApp.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace web_flow_engine_tests {
namespace {

using portal_pages::cookieValue;
using web_flow_tests::logFields;

// How long a test waits for the engine: only a guard against a hang.
constexpr double kEngineSeconds = 150;
// The container's push and pop.
constexpr double kSlide = 0.5;
// On the 4-inch screen at scale 2: the web screen's navigation bar, and the error dialog's box.
const CGRect kBarPixels = CGRectMake(0, 40, 640, 88);
const CGRect kDialogPixels = CGRectMake(40, 374, 560, 430);

std::string text(const std::shared_ptr<NSString>& value) { return value ? value->text() : "(nil)"; }
bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The analytics collector for the whole program: the tracker reads its
// addresses once, when the service starts.
AnalyticsCollector& collector() {
    static AnalyticsCollector* made = [] {
        auto* collector = new AnalyticsCollector();
        static ScopedEnvironment secure("WAYMINDER_ANALYTICS_URL", collector->secureBaseURL().c_str());
        static ScopedEnvironment plain("WAYMINDER_ANALYTICS_PLAIN_URL", collector->plainBaseURL().c_str());
        return collector;
    }();
    return *made;
}

class WebFlowEngine : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        (void)collector();
        static std::once_flag once;
        std::call_once(once, [] {
            UIKitRegisterClasses();
            WayminderAppRegisterClasses();
            WayminderWebScreensRegisterClasses();
            loader_test_app::registerDelegates();
            AnalyticsService::start();
        });
        loader_test_app::makesWindow() = true;
        // The bar's title shows the logo, whatever an earlier test's bookings left in the generator.
        auto titles = ORBTitleViewGenerator::sharedORBTitleViewGenerator();
        titles->setBookingWithCancelledFlights(nullptr);
        titles->setFlightWithCountDown(nullptr);
        titles->setSelectedBooking(nullptr);
        app_ = std::make_unique<UITestApp>("LoaderTestsApp");
        (void)ORBSettingsManager::sharedORBSettingsManager();
        help_ = backend().portalURL() + "help/";
        // The configuration: analytics on, two self-help links into the portal.
        (void)ConfigurationMO::truncateAllInContext(context_);
        auto configuration = ConfigurationMO::createInContext(context_);
        configuration->setAnalyticsenabled(NSStr("true"));
        configuration->setSelfhelplinksenabled(NSStr("true"));
        configuration->setSelfhelplinks(
            NSStr("Baggage|" + help_ + "baggage;Special assistance|" + help_ + "assistance"));
        ASSERT_TRUE(CDK_save(context_));
        auto refreshed = std::make_shared<ORBJsonObject>();
        refreshed->setResult(configuration);
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBConfigurationUpdatedNotification, refreshed);

        contact_ = UIViewController::makeWithNib<ORBContactViewController>(NSStr("ORBContactView"), nullptr);
        menu_ = SMMenuController::makeWithRootViewController(contact_);
        window()->setRootViewController(menu_);
        app_->advance(kSlide);
        ORBLogManager::instance()->setEntries(NSMutableArray::array());
        hitsBefore_ = collector().secureRequests().size();
        openedBefore_ = UIApplication::sharedApplication()->openedURLs().size();
    }
    void TearDown() override {
        for (const auto& modal : dialogs()) modal->remove();
        afterSale_ = nullptr;
        orderTravel_ = nullptr;
        Loader::instance()->hideAnimated(false);
        app_->advance(1.0);
        contact_ = nullptr;
        menu_ = nullptr;
        backend().clearScripts();
        app_.reset();
        AppBackendTest::TearDown();
    }

    std::shared_ptr<UIWindow> window() const {
        return app_->delegateAs<loader_test_app::LoaderTestsAppDelegate>()->window();
    }
    static std::vector<std::shared_ptr<ORBModalController>> dialogs() { return web_flow_tests::shownDialogs(); }
    // "timeout" for the timeout box, "error" for the error box with its link, one word a dialog.
    static std::string dialogKinds() {
        std::string kinds;
        for (const auto& modal : dialogs()) {
            if (!kinds.empty()) kinds += " ";
            kinds += std::dynamic_pointer_cast<ORBMessageWithLinkModal>(modal) ? "error"
                     : std::dynamic_pointer_cast<ORBMessageModal>(modal)       ? "timeout"
                                                                               : "other";
        }
        return kinds;
    }

    void logIn() {
        AwaitCallBack call;
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr,
                                                          call.callBack());
        ASSERT_TRUE(call.wait("the log-in").success);
    }
    // The web screens' analytics names the collector received since the test began.
    std::vector<std::string> webScreens() {
        ATKPerformOnWorkerThread([] {}, true);
        ATKPerformOnWorkerThread([] {}, true);
        auto atk = ATK::sharedInstance();
        atk->dispatch();
        auto store = atk->dispatcher()->dataStore();
        runMainLoopUntil([&] { return store->hitCount(nullptr) == 0; }, "the analytics hits sent");
        std::vector<std::string> names;
        const auto requests = collector().secureRequests();
        for (std::size_t i = hitsBefore_; i < requests.size(); ++i)
            for (const auto& hit : requests[i].hits) {
                const std::string name = analyticsValue(hit, "cd").value_or("");
                if (analyticsValue(hit, "t") == "appview" && name.rfind("Web ", 0) == 0) names.push_back(name);
            }
        return names;
    }
    // The app-log lines the backend received, once `count` have come.
    std::vector<std::string> backendLogLines(std::size_t count) {
        EXPECT_TRUE(app_->waitFor([&] { return backend().appLogLines().size() >= count; }, 30))
            << "the app-log lines' upload";
        std::vector<std::string> lines;
        for (const auto& logged : backend().appLogLines()) lines.push_back(logged.line);
        return lines;
    }
    // Waits, while the main run loop goes on (the hand-over answers there), until a request of the
    // endpoint is held.
    bool waitUntilHeld(const std::string& endpoint) {
        return app_->waitFor([&] { return backend().waitUntilHeld(endpoint, 1, std::chrono::milliseconds(0)); },
                             kEngineSeconds);
    }
    // Waits until the flow has decided a navigation to an address holding the text.
    bool waitForNavigation(const ORBWebPurchaseController& controller, const std::string& part) {
        return app_->waitFor(
            [&] {
                return controller.processingURL() && contains(text(controller.processingURL()->absoluteString()), part);
            },
            kEngineSeconds);
    }
    std::size_t requestsTo(const std::string& endpoint) const {
        std::size_t n = 0;
        for (const auto& request : demoBackend().requests()) n += contains(request.path, endpoint);
        return n;
    }
    // The portal's requests of that path, in order.
    std::vector<TestRequest> portalRequests(const std::string& path) {
        std::vector<TestRequest> found;
        for (const auto& request : backend().portalServer().requests())
            if (request.path == path) found.push_back(request);
        return found;
    }

    // The visit's web view screen (the after-sale controller's unless one is given).
    std::shared_ptr<ORBWebViewController> screen() const {
        auto controller = afterSale_ ? std::static_pointer_cast<ORBWebPurchaseController>(afterSale_)
                                     : std::static_pointer_cast<ORBWebPurchaseController>(orderTravel_);
        return controller ? std::dynamic_pointer_cast<ORBWebViewController>(controller->webViewController()) : nullptr;
    }
    // The visit's portal pages, worked through its screen.
    portal_pages::PortalPages pages() {
        return portal_pages::PortalPages(
            *app_, [this] { return screen(); }, kEngineSeconds, kSlide);
    }
    std::string js(const std::string& script) { return pages().js(script); }
    std::string pageURL() { return pages().pageURL(); }
    bool waitForPage(const std::string& part) { return pages().waitForPage(part); }
    bool waitForStartPage() { return pages().waitForStartPage(); }
    // Starts the visit of the self-help row (1: Baggage, 2: Special assistance).
    void tapSelfHelp(std::size_t row) {
        auto table = contact_->contactInfoTable();
        ASSERT_TRUE(table);
        app_->tap(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 1)));
        afterSale_ = contact_->afterSaleController();
        ASSERT_TRUE(afterSale_);
    }
    void tapClose() { pages().tapClose(); }
    bool onTop() const { return menu_->topViewController() && menu_->topViewController() == screen(); }

    // The demo profile's bookings stored; the button of WMRT01's first slice.
    std::shared_ptr<PurchaseAncillaryButtonMO> storedBaggageButton() {
        AwaitCallBack call;
        ORBTravelManager::fetchAllBookingsWithCallBack(call.callBack());
        EXPECT_TRUE(call.wait("the bookings").success);
        finishBackgroundSaves();
        auto button = portal_pages::storedPurchaseButton("extras/baggage/WMRT01/1");
        if (!button) ADD_FAILURE() << "no stored baggage button of WMRT01's first slice";
        return button;
    }
    void chooseOneBag() { pages().chooseOneBag(); }
    void pay(const std::string& cardNumber) { pages().pay(cardNumber); }

    std::unique_ptr<UITestApp> app_;
    std::string help_;
    std::shared_ptr<ORBContactViewController> contact_;
    std::shared_ptr<SMMenuController> menu_;
    std::shared_ptr<ORBAfterSaleController> afterSale_;
    std::shared_ptr<ORBOrderTravelController> orderTravel_;
    std::vector<bool> completions_;
    std::size_t hitsBefore_ = 0;
    std::size_t openedBefore_ = 0;
};

TEST_F(WebFlowEngine, ASelfHelpVisitCarriesTheUsersSessionOrComesAsAGuest) {
    for (bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "guest");
        if (loggedIn) {
            ASSERT_NO_FATAL_FAILURE(logIn());
        }
        const auto loginViewsBefore = requestsTo("V1/Profile/LoginView");
        const auto pagesBefore = portalRequests("/help/baggage").size();
        ASSERT_NO_FATAL_FAILURE(tapSelfHelp(1));

        // Until the start page's first finish the screen lies zero-sized in
        // the top screen under the loader, and the stack is unchanged.
        auto shown = screen();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->parentViewController(), contact_);
        EXPECT_EQ(shown->view()->superview(), contact_->view());
        EXPECT_TRUE(CGRectEqualToRect(shown->view()->frame(), CGRectMake(0, 0, 0, 0)));
        EXPECT_TRUE(Loader::instance()->loadingVC());
        EXPECT_EQ(menu_->viewControllers().size(), 1u);
        EXPECT_TRUE(afterSale_->timeout()->timer());

        ASSERT_TRUE(waitForStartPage());
        EXPECT_TRUE(onTop());
        EXPECT_FALSE(afterSale_->timeout()->timer());
        EXPECT_TRUE(afterSale_->webViewTransition()->webViewIsInNavigation());

        // The hand-over came first: the portal's first request carries the issued session.
        EXPECT_EQ(requestsTo("V1/Profile/LoginView") - loginViewsBefore, loggedIn ? 1u : 0u);
        const auto pages = portalRequests("/help/baggage");
        ASSERT_GT(pages.size(), pagesBefore);
        const auto session = cookieValue(pages[pagesBefore].header("Cookie"), "ASP.NET_SessionId");
        if (loggedIn) {
            const auto sessions = backend().portalSessions();
            ASSERT_EQ(sessions.size(), 1u);
            EXPECT_EQ(session, sessions[0].sessionId);
            EXPECT_EQ(sessions[0].userName, kDemoUser);
            EXPECT_EQ(js("document.querySelector('.greeting').textContent").rfind("Hello, ", 0), 0u);
        } else {
            EXPECT_FALSE(session);
            EXPECT_EQ(js("document.querySelector('.greeting').textContent"), "Guest");
        }

        // Into the shop: the profile's booking shows its travellers; a guest is asked for a last name.
        js("location.href = '/extras/baggage/WMRT01/1'; 'ok'");
        ASSERT_TRUE(waitForPage("extras/baggage/WMRT01/1"));
        EXPECT_EQ(js("String(!!document.querySelector('input[name=\"lastName\"]'))"), loggedIn ? "false" : "true");
        EXPECT_EQ(js("String(document.querySelectorAll('select[name^=\"bags-\"]').length > 0)"),
                  loggedIn ? "true" : "false");

        ASSERT_NO_FATAL_FAILURE(tapClose());
        EXPECT_EQ(menu_->viewControllers().size(), 1u);
        EXPECT_TRUE(dialogs().empty());
        EXPECT_TRUE(afterSale_->visitEnded());
    }
    EXPECT_EQ(webScreens(), (std::vector<std::string>{
                                "Web 'SelfHelpLink 'Baggage'' start - Success",
                                "Web 'SelfHelpLink 'Baggage'' start - Success",
                            }));
    EXPECT_TRUE(backend().appLogLines().empty());
}

// How a purchase visit ends: what the user (or the page) does after the start page.
enum class Road { Buy, CloseFirst, Declined, Broken, Stall, StallAtStart, SplashThenStall };

TEST_F(WebFlowEngine, EveryEndOfAPurchaseVisitGivesItsDialogEventLogLineAndOneCompletion) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    auto button = storedBaggageButton();
    ASSERT_TRUE(button);
    const std::string code = text(button->gaCode());
    struct Case {
        const char* name;
        Road road;
        const char* dialog;     // the dialog's kind, "" for none
        long logged;            // the log line's code; 0 for no line
        const char* lastEvent;  // the last analytics name's end
        bool completion;
    } cases[] = {
        {"a purchase, then close", Road::Buy, "", 0, "finish - Success", true},
        {"closed before success", Road::CloseFirst, "", 0, "start - Success", false},
        {"the declined card's failure page", Road::Declined, "error", -333222, "finish - Fail", false},
        {"a page that fails", Road::Broken, "error", 0, "finish - Fail", false},
        {"a page that stalls", Road::Stall, "timeout", -333111, "finish - Fail", false},
        {"a start page that stalls", Road::StallAtStart, "timeout", -333111, "finish - Fail", false},
        {"a splash page that stalls, then a purchase", Road::SplashThenStall, "", 0, "finish - Success", true},
    };
    std::size_t linesBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        completions_.clear();
        const auto productsBefore = NonAirProductMO::CDK_countOfEntitiesWithContext(CDK_defaultContext());
        const auto startURL = button->startUrl();
        if (c.road == Road::StallAtStart) {
            // A start address of its own, which no earlier visit left in the engine's cache.
            button->setStartUrl(NSStr(text(startURL) + "?held"));
            backend().script("portal/extras/baggage/WMRT01/1", DemoAnswer::endpoint().held());
        }
        if (c.road == Road::SplashThenStall)
            backend().script("portal/extras/luggagesplash", DemoAnswer::endpoint().held());

        afterSale_ = purchase_button_flow::startPurchase(
            *button, NSStr("WMRT01"), [this](const std::shared_ptr<NSString>& pnr, const std::function<void(bool)>&) {
                completions_.push_back(true);
                ORBTravelManager::updateBookingWithPnr(pnr, nullptr);
            });
        auto controller = afterSale_;
        if (c.road == Road::StallAtStart) {
            button->setStartUrl(startURL);
            // The watchdog starts when the start page is asked for and starts again when the engine lets
            // the navigation go, which it tells later: the portal's request comes after both.
            ASSERT_TRUE(app_->waitFor(
                [&] {
                    for (const auto& request : portalRequests("/extras/baggage/WMRT01/1"))
                        if (contains(request.target, "?held")) return true;
                    return false;
                },
                kEngineSeconds));
            app_->advance(kORBWebProcessTimeoutDuration + 1);
            backend().release("portal/extras/baggage/WMRT01/1");
        } else {
            ASSERT_TRUE(waitForStartPage());
            ASSERT_TRUE(onTop());
            switch (c.road) {
                case Road::Buy:
                case Road::SplashThenStall:
                    ASSERT_NO_FATAL_FAILURE(chooseOneBag());
                    pay("4111 1111 1111 1111");
                    if (c.road == Road::SplashThenStall) {
                        // Once the payment went to a splash page the watchdog is quiet for good.
                        ASSERT_TRUE(waitForNavigation(*controller, "extras/luggagesplash"));
                        app_->advance(60);
                        EXPECT_TRUE(dialogs().empty());
                        EXPECT_FALSE(controller->visitEnded());
                        backend().release("portal/extras/luggagesplash");
                    }
                    ASSERT_TRUE(waitForPage("extras/done")) << pageURL();
                    EXPECT_TRUE(controller->processState()->processIsFinished());
                    ASSERT_NO_FATAL_FAILURE(tapClose());
                    break;
                case Road::CloseFirst:
                    ASSERT_NO_FATAL_FAILURE(tapClose());
                    break;
                case Road::Declined:
                    ASSERT_NO_FATAL_FAILURE(chooseOneBag());
                    pay("4000 0000 0000 0002");
                    ASSERT_TRUE(app_->waitFor([&] { return controller->visitEnded(); }, kEngineSeconds));
                    break;
                case Road::Broken:
                    js("document.querySelector('a[href=\"/demo/broken\"]').click(); 'ok'");
                    ASSERT_TRUE(app_->waitFor([&] { return controller->visitEnded(); }, kEngineSeconds));
                    // The error box as run-app's picture shows it (a golden both compare with).
                    app_->advance(kSlide);
                    EXPECT_TRUE(
                        wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(app_->snapshot(), kDialogPixels),
                                                          wayminder::testing::goldenPath("web-error-dialog")));
                    break;
                case Road::Stall:
                    js("document.querySelector('a[href=\"/demo/stall\"]').click(); 'ok'");
                    ASSERT_TRUE(app_->waitFor([&] { return !portalRequests("/demo/stall").empty(); }, kEngineSeconds));
                    app_->advance(kORBWebProcessTimeoutDuration - 1);
                    EXPECT_FALSE(controller->visitEnded()) << "the watchdog gives a page 30 s";
                    app_->advance(2);
                    break;
                case Road::StallAtStart:
                    break;
            }
        }
        app_->advance(kSlide);
        EXPECT_TRUE(controller->visitEnded());
        EXPECT_EQ(dialogKinds(), c.dialog);
        EXPECT_EQ(menu_->viewControllers().size(), 1u);
        EXPECT_EQ(menu_->topViewController(), contact_);
        // The caller's refresh runs once, only for a purchase.
        EXPECT_EQ(completions_, c.completion ? std::vector<bool>{true} : std::vector<bool>{});
        if (c.completion) {
            ASSERT_TRUE(app_->waitFor(
                [&] { return NonAirProductMO::CDK_countOfEntitiesWithContext(CDK_defaultContext()) > productsBefore; },
                30))
                << "the refreshed booking brings the new order line";
        }
        const auto names = webScreens();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "Web '" + code + "' " + c.lastEvent);
        const bool logs = std::string(c.dialog) != "";
        const auto lines = backendLogLines(linesBefore + (logs ? 1 : 0));
        ASSERT_EQ(lines.size(), linesBefore + (logs ? 1 : 0));
        if (logs) {
            const auto parts = logFields(lines.back());
            ASSERT_EQ(parts.size(), 9u) << lines.back();
            EXPECT_EQ(parts[0], "AfterSaleWebError");
            if (c.logged) {
                EXPECT_EQ(parts[3], "[CODE] " + std::to_string(c.logged));
            }
            EXPECT_EQ(parts[8].rfind("BIGipServerPortalPool=", 0), 0u) << parts[8];
            if (c.road == Road::Declined) {
                EXPECT_TRUE(contains(parts[6], "extras/failed?reason=card-declined")) << parts[6];
            }
            if (c.road == Road::Stall) {
                EXPECT_TRUE(contains(parts[6], "/demo/stall")) << parts[6];
            }
        }
        linesBefore = lines.size();
        for (const auto& modal : dialogs()) modal->remove();
        afterSale_ = nullptr;
        app_->advance(1.0);
    }
}

TEST_F(WebFlowEngine, OrderTravelRefusesNoPageAndEndsWithNoAfterItsReceipt) {
    auto process = std::make_shared<ORBOrderTravelProcess>();
    process->setStartURL(NSURL::URLWithString(NSStr(backend().portalURL() + "book")));
    process->setAnalyticsCode(NSStr("Order Travel"));
    process->setSuccessPattern(NSStr("resmake/resmakereceipt"));
    process->setFailPattern(NSStr("technical-pages/messages"));
    orderTravel_ = ORBOrderTravelController::initWithProcess(process);
    orderTravel_->startProcessWithCompletion([this](bool succeeded) { completions_.push_back(succeeded); });
    ASSERT_TRUE(waitForStartPage());
    ASSERT_TRUE(onTop());

    // A search that finds nothing goes to the messages page: shown, not an error.
    js("location.href = '/book/flights?from=OSL&to=OSL&date=2030-01-01&adults=1'; 'ok'");
    ASSERT_TRUE(waitForPage("technical-pages/messages")) << pageURL();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(orderTravel_->visitEnded());
    // A booking to its receipt, which is no success either: the flow never reports one.
    js("location.href = '/book'; 'ok'");
    ASSERT_TRUE(waitForPage("/book")) << pageURL();
    js("var f = document.forms[0]; f.from.value = 'OSL'; f.to.value = 'LHR'; f.submit(); 'ok'");
    ASSERT_TRUE(waitForPage("book/flights")) << pageURL();
    js("document.querySelector('.flight a').click(); 'ok'");
    ASSERT_TRUE(waitForPage("book/resmake?")) << pageURL();
    js("var f = document.querySelector('form[action=\"/book/resmake\"]');"
       "f.firstName.value = 'Ada'; f.lastName.value = 'Lovelace'; f.submit(); 'ok'");
    ASSERT_TRUE(waitForPage("resmakereceipt")) << pageURL();
    EXPECT_FALSE(orderTravel_->visitEnded());
    ASSERT_NO_FATAL_FAILURE(tapClose());
    EXPECT_TRUE(orderTravel_->visitEnded());
    EXPECT_EQ(completions_, std::vector<bool>{false});
    EXPECT_EQ(menu_->viewControllers().size(), 1u);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(webScreens(), std::vector<std::string>{"Web 'Order Travel' start - Success"});
    EXPECT_TRUE(backend().appLogLines().empty());
}

TEST_F(WebFlowEngine, AFailedPaymentLogsTheOrderButNotTheCard) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    auto button = storedBaggageButton();
    ASSERT_TRUE(button);
    // The payment post itself fails: its body is the one logged.
    backend().script("portal/extras/pay", DemoAnswer::raw(TestAnswer().withCloseBeforeAnswer()), 3);
    afterSale_ = purchase_button_flow::startPurchase(
        *button, NSStr("WMRT01"), [](const std::shared_ptr<NSString>&, const std::function<void(bool)>&) {});
    ASSERT_TRUE(waitForStartPage());
    ASSERT_NO_FATAL_FAILURE(chooseOneBag());
    pay("4111 1111 1111 1111");
    ASSERT_TRUE(app_->waitFor([&] { return afterSale_->visitEnded(); }, kEngineSeconds));
    const auto lines = backendLogLines(1);
    ASSERT_EQ(lines.size(), 1u);
    const auto parts = logFields(lines[0]);
    ASSERT_EQ(parts.size(), 9u) << lines[0];
    EXPECT_TRUE(contains(parts[6], "/extras/pay")) << parts[6];
    const std::string& body = parts[7];
    for (const char* masked : {"cardHolder=***", "cardNumber=***", "expiry=***", "cvc=***"})
        EXPECT_TRUE(contains(body, masked)) << body;
    EXPECT_TRUE(contains(body, "order=QX")) << body;
    for (const char* leaked : {"4111", "Lovelace", "12%2F39", "123&", "=123"})
        EXPECT_FALSE(contains(body, leaked)) << leaked << " in " << body;
    EXPECT_EQ(parts[8].rfind("BIGipServerPortalPool=", 0), 0u) << parts[8];
    EXPECT_EQ(dialogKinds(), "error");
}

TEST_F(WebFlowEngine, OtherAppsLinksNewWindowsAndALateHandOverOpenNothingUnasked) {
    // A "tel:" link goes to the phone app: no dialog, no timeout, the page stays.
    ASSERT_NO_FATAL_FAILURE(tapSelfHelp(1));
    ASSERT_TRUE(waitForStartPage());
    js("document.querySelector('a[href^=\"tel:\"]').click(); 'ok'");
    auto application = UIApplication::sharedApplication();
    ASSERT_TRUE(app_->waitFor([&] { return application->openedURLs().size() > openedBefore_; }, kEngineSeconds));
    EXPECT_EQ(application->openedURLs().back()->absoluteString()->text(), "tel:+4721000000");
    app_->advance(kORBWebProcessTimeoutDuration + 5);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(afterSale_->visitEnded());
    EXPECT_TRUE(contains(pageURL(), "help/baggage"));

    // A link for a new window loads in the same web view.
    auto web = screen()->webView();
    js("document.querySelector('a[target=\"_blank\"]').click(); 'ok'");
    ASSERT_TRUE(waitForPage("help/assistance")) << pageURL();
    EXPECT_EQ(screen()->webView(), web);
    EXPECT_TRUE(onTop());
    ASSERT_NO_FATAL_FAILURE(tapClose());
    EXPECT_TRUE(dialogs().empty());

    // A hand-over that answers after the watchdog ended the visit loads nothing later.
    ASSERT_NO_FATAL_FAILURE(logIn());
    backend().script("V1/Profile/LoginView", DemoAnswer::endpoint().held());
    const auto pagesBefore = portalRequests("/help/assistance").size();
    ASSERT_NO_FATAL_FAILURE(tapSelfHelp(2));
    auto late = screen();
    ASSERT_TRUE(late);
    ASSERT_TRUE(waitUntilHeld("V1/Profile/LoginView"));
    app_->advance(kORBWebProcessTimeoutDuration + 1);
    EXPECT_TRUE(afterSale_->visitEnded());
    EXPECT_EQ(dialogKinds(), "timeout");
    backend().release("V1/Profile/LoginView");
    ASSERT_TRUE(app_->waitFor([&] { return !backend().portalSessions().empty(); }, 30));
    // The hand-over's answer comes on the main queue; give the engine time to start a load it should not.
    app_->waitFor([] { return false; }, 2);
    EXPECT_FALSE(late->webView()->request());
    EXPECT_EQ(portalRequests("/help/assistance").size(), pagesBefore);
    EXPECT_EQ(webScreens().back(), "Web 'SelfHelpLink 'Special assistance'' finish - Fail");
}

TEST_F(WebFlowEngine, TheScreenShowsTheBarOverThePortalsPageAndIsPushedAtAFramesFinish) {
    // A start page whose frame finishes while the page still waits for a picture.
    backend().script("portal/help/framed",
                     DemoAnswer::raw(TestAnswer()
                                         .withHeader("Content-Type", "text/html")
                                         .withBody("<html><body><iframe src='/help/assistance'></iframe>"
                                                   "<img src='/assets/held.png'></body></html>")));
    backend().script("portal/assets/held.png", DemoAnswer::endpoint().held());
    afterSale_ = ORBAfterSaleController::make();
    afterSale_->openPageWithURL(NSURL::URLWithString(NSStr(backend().portalURL() + "help/framed")), NSStr("framed"));
    ASSERT_TRUE(app_->waitFor([&] { return screen() && screen()->startPageIsLoaded(); }, kEngineSeconds));
    EXPECT_TRUE(screen()->webView()->isLoading()) << "pushed at the frame's finish, the page still loads";
    app_->advance(kSlide);
    EXPECT_TRUE(onTop());
    EXPECT_FALSE(afterSale_->timeout()->timer());
    backend().release("portal/assets/held.png");
    ASSERT_NO_FATAL_FAILURE(tapClose());

    // The help page under the bar: the bar by its golden, the page by its colour blocks.
    ASSERT_NO_FATAL_FAILURE(tapSelfHelp(1));
    ASSERT_TRUE(waitForStartPage());
    ASSERT_TRUE(waitForPage("help/baggage"));
    auto pixel = [&](const CGImage& image, CGFloat x, CGFloat y) {
        return image.pixelAt(static_cast<std::size_t>(x * 2), static_cast<std::size_t>(y * 2));
    };
    // Below the 64-point bar: the page's bar (0 to 48 CSS pixels, striped in two blues, which the
    // scaled stripes blend), its title block (to 120) in the help pages' colour right of the plane,
    // white below. Each probe gives the lowest and highest colour, channel by channel.
    struct Probe {
        const char* what;
        CGFloat x, y;
        uint32_t lowest, highest;
    } probes[] = {
        {"the page's bar", 160, 64 + 24, 0xff0b3d91, 0xff0e4aa8},
        {"the page's bar, lower down", 250, 64 + 40, 0xff0b3d91, 0xff0e4aa8},
        {"the help title block", 310, 64 + 60, 0xff00a3e0, 0xff00a3e0},
        {"the page below", 310, 64 + 200, 0xffffffff, 0xffffffff},
    };
    auto within = [](uint32_t shown, uint32_t lowest, uint32_t highest) {
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t channel = (shown >> shift) & 0xff;
            if (channel < ((lowest >> shift) & 0xff) || channel > ((highest >> shift) & 0xff)) return false;
        }
        return true;
    };
    // The engine draws in its own time: wait for the title block.
    ASSERT_TRUE(app_->waitFor([&] { return pixel(*app_->snapshot(), 310, 64 + 60) == 0xff00a3e0; }, kEngineSeconds));
    const auto shot = app_->snapshot();
    for (const auto& probe : probes) {
        const uint32_t shown = pixel(*shot, probe.x, probe.y);
        EXPECT_TRUE(within(shown, probe.lowest, probe.highest)) << probe.what << ": " << std::hex << shown;
    }
    // The navigation bar: the logo and the close button, no back button (points 20 to 64). run-app's
    // picture of the same screen is compared with this golden too.
    auto bar = CGImageCreateWithImageInRect(shot, kBarPixels);
    EXPECT_TRUE(wayminder::testing::matchesGolden(bar, wayminder::testing::goldenPath("web-screen-bar")));
    ASSERT_NO_FATAL_FAILURE(tapClose());
}

}  // namespace
}  // namespace web_flow_engine_tests

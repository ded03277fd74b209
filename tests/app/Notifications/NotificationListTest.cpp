/*
 * Builds the world the notification list tests run in: an app on a fixed clock with a plain root
 * screen, the notification list as the menu's right panel, and a web screen that only records
 * addresses and is driven by hand. Rows go in through a background save, and the helpers wait by
 * advancing the app until the result arrives. SetUp must have run before any helper, since they
 * work on the app, menu and list it makes. The web screen is reached through its registered class
 * name, so a test finds the latest one through a shared weak reference.
 */
#include "NotificationListTest.h"

#include <mutex>

#include "AppTestSupport/AwaitCallBack.h"
#include "AppTestSupport/DemoBackendEnvironment.h"
#include "Controllers/WebView/ORBWebPageLifeCycleListener.h"
#include "Controllers/WebView/ORBWebViewControllerDelegate.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/Loader.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "VersionChecker/VersionChecker.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace notification_list_tests {

namespace {

// Weak, so that remembering the screen does not keep it alive after its owner lets it go.
std::weak_ptr<StandInWebScreen>& lastWebScreen() {
    static std::weak_ptr<StandInWebScreen> screen;
    return screen;
}

// Class registration lasts for the whole process while SetUp runs for each test, hence the once
// flag.
void registerListTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = ListAppDelegate::kClassName, .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<ListAppDelegate>();
                         }});
        // The factory notes each screen it makes, which is how last() can return a screen the test
        // did not create itself.
        NSRegisterClass({.name = kORBWebViewControllerClassName, .superclassName = "UIViewController", .factory = [] {
                             auto screen = UIViewController::make<StandInWebScreen>();
                             lastWebScreen() = screen;
                             return screen;
                         }});
    });
}

}  // namespace

bool ListAppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                               const std::shared_ptr<NSDictionary>&) {
    window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    window_->setBackgroundColor(UIColor::whiteColor());
    window_->makeKeyAndVisible();
    return true;
}

// Null only drops the delegate's own reference; the window's root stays as it was.
void ListAppDelegate::setMenuController(const std::shared_ptr<SMMenuController>& menu) {
    menu_ = menu;
    if (menu) window_->setRootViewController(menu);
}

// Null before the first screen is made and again once the latest one has been destroyed.
std::shared_ptr<StandInWebScreen> StandInWebScreen::last() { return lastWebScreen().lock(); }

// The listener hears of the start page before the address is recorded. The address is recorded
// even if the listener is gone, but a null address leaves no trace at all.
void StandInWebScreen::openURL(const std::shared_ptr<NSURL>& address) {
    if (!address) return;
    if (auto listener = listener_.lock()) listener->webViewControllerWillOpenStartPage(*this, address);
    opened.push_back(textOf(address->absoluteString()));
}

// Reports the start page as loaded, then asks the listener about the next address. The answer is
// ignored, because the test needs only what the listener does on seeing that address.
void StandInWebScreen::loadStartPageAndGoTo(const std::string& address) {
    auto listener = listener_.lock();
    ASSERT_TRUE(listener);
    listener->webViewControllerLoadedPage(*this, true);
    (void)listener->webViewControllerCanMoveToPageWithRequest(
        *this, NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
}

void StandInWebScreen::closeTouched() {
    if (auto delegate = delegate_.lock()) delegate->webViewControllerCloseTouched(*this);
}

void NotificationListTest::SetUp() {
    AppBackendTest::SetUp();
    backend().setNow(std::chrono::system_clock::from_time_t(kNow));
    registerListTestApp();
    UITestApp::Options options;
    // Same instant as the backend's clock, so that ages counted from kNow come out the same on
    // every run.
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow));
    app_ = std::make_unique<UITestApp>(ListAppDelegate::kClassName, options);
    delegate_ = app_->delegateAs<ListAppDelegate>();
    ASSERT_TRUE(delegate_);
    // The store page's link is made from the app's store identifier; no check of the store runs here.
    auto checker = VersionChecker::sharedInstance();
    checker->setCheckAtLaunch(false);
    checker->setAppStoreID(1234567890);
    root_ = UIViewController::make<ORBViewController>();
    root_->setTitleType(ORBTitleTypeLogo);
    list_ = UIViewController::make<ORBNotificationViewController>();
    menu_ = SMMenuController::makeWithRootViewController(root_);
    menu_->setRightController(list_);
    delegate_->setMenuController(menu_);
    app_->advance(1.0);
}

// Pending saves finish while the app still exists, and the screens are released before it is
// reset. The delegate is checked because SetUp may have stopped before it was found.
void NotificationListTest::TearDown() {
    finishBackgroundSaves();
    list_ = nullptr;
    menu_ = nullptr;
    root_ = nullptr;
    Loader::instance()->removeFromSuper();
    if (delegate_) delegate_->setMenuController(nullptr);
    delegate_ = nullptr;
    app_.reset();
    AppBackendTest::TearDown();
}

// Returns only when the save has called back, so the rows can be looked up at once. The block
// takes its own copy of the specs.
void NotificationListTest::storeRows(const std::vector<Row>& rows) {
    bool saved = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [rows](const std::shared_ptr<NSManagedObjectContext>& context) {
            for (const auto& spec : rows) {
                auto row = NotificationMO::insertInManagedObjectContext(context);
                row->setMessageType(NSStr(spec.type));
                row->setMessageTitle(NSStr(spec.title));
                row->setMessageText(NSStr(spec.text));
                // Optional fields are left unset when absent, but an empty string is still stored:
                // a pnr of "" and no pnr are different rows.
                if (spec.button) row->setMessageButton(NSStr(spec.button));
                if (spec.pnr) row->setPnr(NSStr(spec.pnr));
                // Age is in seconds before kNow: 2 * 3600.0 gives a date 7200 seconds earlier, and
                // a negative age gives one in the future. Without an age the row has no date set
                // here.
                if (spec.age)
                    row->setMessageDate(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow) - *spec.age));
                row->setIsReadValue(spec.read);
                if (spec.routeRef) row->setRouteRefValue(*spec.routeRef);
                if (spec.gaCode) row->setGaCode(NSStr(spec.gaCode));
            }
        },
        [&saved] { saved = true; });
    // A failed assertion leaves only this helper, so a test that must stop too wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(app_->waitFor([&] { return saved; }, 20)) << "the background save";
}

// Titles serve as keys in these tests; with two rows of the same title, only one of them is
// returned.
std::shared_ptr<NotificationMO> NotificationListTest::rowTitled(const std::string& title) {
    return NotificationMO::findFirstByAttribute("messageTitle", NSStr(title));
}

void NotificationListTest::openPanel() {
    menu_->showRightController(true);
    app_->advance(0.5);
    ASSERT_TRUE(menu_->showingRightView());
    ASSERT_TRUE(list_->view()->window());
}

// The bookings are fetched only after the log-in has succeeded, and the saves are finished last so
// that a test can read the stored bookings directly.
void NotificationListTest::logInAndFetch() {
    AwaitCallBack logIn;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr,
                                                      logIn.callBack());
    ASSERT_TRUE(app_->waitFor([&] { return logIn.arrived(); }, 20)) << "the log-in";
    ASSERT_TRUE(logIn.wait().success);
    AwaitCallBack fetch;
    ORBTravelManager::fetchAllBookingsWithCallBack(fetch.callBack());
    ASSERT_TRUE(app_->waitFor([&] { return fetch.arrived(); }, 20)) << "the refresh of all bookings";
    finishBackgroundSaves();
}

std::vector<std::string> NotificationListTest::headers() const {
    std::vector<std::string> texts;
    for (const auto& cell : list_->cellViewControllers()) texts.push_back(textOf(cell->headerLabel()->text()));
    return texts;
}

// Compares by identity: with three cells and the second one selected it returns 1, and with no
// cell selected it returns -1.
long NotificationListTest::openRow() const {
    const auto& cells = list_->cellViewControllers();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == list_->selectedViewController()) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace notification_list_tests

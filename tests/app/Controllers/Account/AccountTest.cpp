/*
 * Launches the app for one test, drives it on a manual clock and takes it down without leaving
 * work behind. `launch` pins the backend's time, the app's date and the position, and has to come
 * first because it creates the app and the delegate. `push` then builds the menu container around
 * a screen, and the tap, type and wait helpers act on it. Network answers arrive in real time
 * while animations need virtual time, so the helpers wait for the first and then advance the
 * second. `TearDown` ends in the reverse direction: outstanding requests, boxes, container, app.
 */
#include "AccountTest.h"

#include <chrono>
#include <mutex>

#include "AppTestSupport/AwaitCallBack.h"
#include "AppTestSupport/DemoBackendEnvironment.h"
#include "Controllers/ORBViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "CoreLocation/CLLocation.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSUserDefaults.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/LineDrawingView.h"
#include "Misc/Loader.h"
#include "Misc/LoadingViewController.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/WayminderAppClasses.h"
#include "Modals/ORBMessageModal.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace account_tests {

namespace {

// The class registry belongs to the process while `launch` runs for each test, hence the once
// flag. The delegate class must be registered before the app is created, as the app is given just
// its name.
void registerAccountTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = front_page_tests::FrontPageAppDelegate::kClassName,
                         .superclassName = "UIResponder",
                         .factory = [] { return std::make_shared<front_page_tests::FrontPageAppDelegate>(); }});
    });
}

}  // namespace

// A missing string reads "(nil)", so a comparison can tell it from an empty one.
std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

std::string shownText(const std::shared_ptr<NSString>& text) {
    std::string shown = textOf(text);
    // The box's label ends its text with a line break of its own.
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
}

std::string textOf(const id& object) { return textOf(as<NSString>(object)); }

std::shared_ptr<NSDictionary> bodyOf(const TestRequest& request) {
    return as<NSDictionary>(objectFromJSONString(*NSStr(request.body)));
}

std::string markOf(const std::shared_ptr<UIImageView>& mark) {
    return mark && mark->image() ? mark->image()->name() : "";
}

void AccountTest::launch(UIEmulatedScreen screen) {
    AppBackendTest::SetUp();
    // Backend and app share one instant. With two different clocks, bookings and messages would be
    // early or late relative to what the screens show.
    backend().setNow(std::chrono::system_clock::from_time_t(front_page_tests::kNow));
    ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(CLLocation::initWithLatitude(0, 0));
    registerAccountTestApp();
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(front_page_tests::kNow));
    options.screen = screen;
    app_ = std::make_unique<UITestApp>(front_page_tests::FrontPageAppDelegate::kClassName, options);
    delegate_ = app_->delegateAs<front_page_tests::FrontPageAppDelegate>();
    ASSERT_TRUE(delegate_);
}

void AccountTest::TearDown() {
    // The offline switch outlives a test, so it is turned back before the waits below and before
    // the next test.
    setOffline(false);
    // Null when `launch` stopped before creating the app; the rest of the teardown still runs.
    if (app_) {
        // What the test set off (a screen's load fetching its country list) ends within it: a late
        // request would reach the next test's server log, a late answer its screens.
        EXPECT_TRUE(app_->waitFor([] { return NSAwaitedWorkCount() == 0; }, 20)) << "work still under way";
        closeBoxes();
        Loader::instance()->removeFromSuper();
        if (delegate_) delegate_->setMenuController(nullptr);
        app_->advance(1.0);
        // A screen whose view a test only loaded queued its fetch for a later pass of the run loop,
        // which the advance above gave it: that request too ends here, not in the next test's log.
        EXPECT_TRUE(app_->waitFor([] { return NSAwaitedWorkCount() == 0; }, 20)) << "work set off while closing";
    }
    // The fixture's own references go before the app, so that the app is the last to be released.
    menu_ = nullptr;
    delegate_ = nullptr;
    app_.reset();
    AppBackendTest::TearDown();
}

void AccountTest::push(const std::shared_ptr<UIViewController>& screen) {
    // The welcome screen of a returning user (no tutorial over it), as the app shows it.
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, ORBReturningUserDefault);
    auto root = UIViewController::make<ORBWelcomViewController>();
    menu_ = SMMenuController::makeWithRootViewController(root);
    delegate_->setMenuController(menu_);
    // The welcome screen settles before the other screen is pushed over it, without animation.
    app_->advance(0.5);
    menu_->pushViewController(screen, false);
    app_->advance(1.0);
    ASSERT_TRUE(screen->isViewLoaded());
}

void AccountTest::await(const std::function<bool()>& done, const std::string& what) {
    // The 20 s are a limit in real time. A timeout ends just this helper, since a fatal assertion
    // returns from the function it stands in; the caller goes on with its next line.
    ASSERT_TRUE(app_->waitFor(done, 20)) << what;
    app_->advance(1.0);
}

void AccountTest::tapAndWait(const std::shared_ptr<UIView>& view) {
    app_->tap(view);
    app_->advance(0.6);
}

void AccountTest::typeInto(const std::shared_ptr<UIView>& field, const std::string& text) {
    app_->tap(field);
    app_->advance(0.5);
    // Without focus the text would go nowhere, so the test stops here and not at a later, less
    // telling check.
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(app_->type(text));
    app_->advance(0.1);
}

void AccountTest::logInDemoProfile() {
    AwaitCallBack call;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr, call.callBack());
    ASSERT_TRUE(call.wait("the log-in").success);
    // The call-back tells of the answer. Saves it set off may still be running, and tests that
    // read the stored user need them finished.
    finishBackgroundSaves();
}

void AccountTest::fetchAllBookings() {
    AwaitCallBack call;
    ORBTravelManager::fetchAllBookingsOnceWithCallBack(call.callBack());
    ASSERT_TRUE(call.wait("the bookings").success);
    finishBackgroundSaves();
}

void AccountTest::forgetTitleBookings() {
    auto titles = ORBTitleViewGenerator::sharedORBTitleViewGenerator();
    titles->setBookingWithCancelledFlights(nullptr);
    titles->setFlightWithCountDown(nullptr);
    titles->setSelectedBooking(nullptr);
}

std::vector<TestRequest> AccountTest::requestsTo(const std::string& path) const {
    std::vector<TestRequest> found;
    // Matches the beginning of the path, so callers pass it with its leading slash:
    // "/V1/Profile/LoginUser" matches, "V1/Profile/LoginUser" does not.
    for (const auto& request : demoBackend().requests())
        if (request.path.rfind(path, 0) == 0) found.push_back(request);
    return found;
}

void AccountTest::setOffline(bool offline) {
    // Called for its effect: the manager has to exist before the network changes. The wait below
    // then holds until its own status has followed the switch.
    ORBSettingsManager::sharedORBSettingsManager();
    SCNetworkSetOfflineForTesting(offline);
    runMainLoopUntil([offline] { return ORBSettingsManager::hasInternetConnection() != offline; },
                     "the settings manager's network status");
}

std::vector<std::string> AccountTest::messages() {
    std::vector<std::string> found;
    for (const auto& box : boxes<ORBMessageModal>())
        found.push_back(shownText(box->titleLabel()->text()) + " | " + shownText(box->messageText()->text()));
    return found;
}

void AccountTest::closeBoxes() {
    // Works on a copy, because removing a box takes it out of the shared list and an index into
    // that list would skip the next one.
    auto open = NSArray::arrayWithArray(*ORBModalController::references());
    for (std::size_t i = 0; i < open->count(); ++i) as<ORBModalController>(open->objectAtIndex(i))->remove();
    app_->advance(0.6);
}

bool AccountTest::loaderShown() const {
    const auto& shown = Loader::instance()->loadingVC();
    // A loader on its way out counts as gone, although its view is still there until the animation
    // ends.
    return shown && shown->loaderView() && !shown->loaderView()->closing();
}

}  // namespace account_tests

/*
 * Builds and tears down the environment in which the front page tests run, and gives them helpers
 * to fill the store and read the page back. SetUp starts the app and takes its delegate; tests
 * then store a configuration or log in, and call showFrontPage, which sets the front_ that the
 * page readers dereference. Asynchronous work is awaited by running the app until a callback has
 * set a local flag or counter.
 */
#include "FrontPageTest.h"

#include <mutex>

#include "AppTestSupport/DemoBackendEnvironment.h"
#include "Foundation/NSArray.h"
#include "Misc/Loader.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIWindow.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace front_page_tests {

namespace {

// SetUp calls this for every test, but the once flag lets the registration run a single time per
// process.
void registerFrontPageTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = FrontPageAppDelegate::kClassName, .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FrontPageAppDelegate>();
                         }});
    });
}

}  // namespace

std::string pageName(const std::shared_ptr<ORBFrontPageBannerController>& page) {
    if (!page) return "(nil)";
    const std::string kind = page->className();
    if (kind == "ORBFrontPageBannerController") return "banner";
    if (kind == "ORBNoBoardingPassViewController") return "none";
    if (kind == "ORBAddAnonymousTravelViewController") return "add";
    // Folder pages are matched by cast rather than by class name, and one without a reference
    // reads "folder (nil)".
    if (auto folder = as<ORBDocumentFolderBannerController>(page)) return "folder " + textOf(folder->pnr());
    return kind;
}

void FrontPageTest::SetUp() {
    AppBackendTest::SetUp();
    backend().setNow(std::chrono::system_clock::from_time_t(kNow));
    // Registration has to come before UITestApp is constructed, because the app is given its
    // delegate only as a class name.
    registerFrontPageTestApp();
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow));
    app_ = std::make_unique<UITestApp>(FrontPageAppDelegate::kClassName, options);
    delegate_ = app_->delegateAs<FrontPageAppDelegate>();
    ASSERT_TRUE(delegate_);
}

void FrontPageTest::TearDown() {
    // References to the page go first, the fixture's and then the delegate's container, so that
    // the app is reset after them and the base fixture last.
    front_ = nullptr;
    Loader::instance()->removeFromSuper();
    if (delegate_) delegate_->setMenuController(nullptr);
    delegate_ = nullptr;
    app_.reset();
    AppBackendTest::TearDown();
}

// Old rows are removed first, so the new configuration is the only one. A null argument skips its
// setter, whereas "" is stored as a value.
void FrontPageTest::storeConfiguration(const char* webContent, const char* reservationButton,
                                       const char* reservationURL) {
    (void)ConfigurationMO::truncateAllInContext(context_);
    auto configuration = ConfigurationMO::createInContext(context_);
    if (webContent) configuration->setWebcontentviewsenabled(NSStr(webContent));
    if (reservationButton) configuration->setStartreservationfrontpagebuttonenabled(NSStr(reservationButton));
    if (reservationURL) configuration->setStartreservationurl(NSStr(reservationURL));
    ASSERT_TRUE(CDK_save(context_));
}

void FrontPageTest::logInAndFetch(const char* user, const char* password) {
    bool answered = false;
    bool loggedIn = false;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(user), NSStr(password), nullptr,
                                                      [&](bool success, const std::shared_ptr<ORBBaseObject>&) {
                                                          answered = true;
                                                          loggedIn = success;
                                                      });
    ASSERT_TRUE(app_->waitFor([&] { return answered; }, 20)) << "the log-in";
    ASSERT_TRUE(loggedIn);
    // Exactly one answer is required: 0 means the refresh timed out, 2 that the callback ran
    // twice.
    ASSERT_EQ(fetchAll(), 1);
}

int FrontPageTest::fetchAll() {
    int answers = 0;
    ORBTravelManager::fetchAllBookingsWithCallBack([&](bool, const std::shared_ptr<ORBBaseObject>&) { ++answers; });
    EXPECT_TRUE(app_->waitFor([&] { return answers > 0; }, 20)) << "the refresh of all bookings";
    // The count is returned after this step, so an answer that arrives meanwhile is included.
    finishBackgroundSaves();
    return answers;
}

void FrontPageTest::saveInBackground(
    const std::function<void(const std::shared_ptr<NSManagedObjectContext>&)>& change) {
    bool saved = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(change, [&saved] { saved = true; });
    ASSERT_TRUE(app_->waitFor([&] { return saved; }, 20)) << "the background save";
}

void FrontPageTest::showFrontPage() {
    front_ = UIViewController::make<CountingFrontpage>();
    delegate_->setMenuController(SMMenuController::makeWithRootViewController(front_));
    // Moves the app on by a second before the view and its pager are checked.
    app_->advance(1.0);
    ASSERT_TRUE(front_->isViewLoaded());
    ASSERT_TRUE(pager());
}

std::vector<std::string> FrontPageTest::pages() const {
    std::vector<std::string> names;
    for (const auto& page : pager()->viewControllers()) names.push_back(pageName(page));
    return names;
}

}  // namespace front_page_tests

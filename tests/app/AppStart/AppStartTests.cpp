// The application delegate: the first launch on a fresh home against the demo
// servers, and the delegate's answers to the distribution kit and to key-value
// lookups, which need no launch.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKThread.h"
#include "AppLaunchSupport/AppLaunchTest.h"
#include "AppLaunchSupport/SideMenu.h"
#include "Cells/ORBSubMenuCell.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"
#include "Controllers/Notifications/ORBNotificationViewController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBSettingsViewController.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/ORBTutorialViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreLocation/CLLocationManager.h"
#include "CrashReporter/CRKSharedState.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "DemoBackend/DemoBackend.h"
#include "DemoServers/DemoServerSet.h"
#include "DemoServers/DemoStoreRecord.h"
#include "DistKit/DKCrashManager.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKKitManager.h"
#include "DistKit/DKUpdateManager.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSUserDefaults.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/CustomPageControl.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/UICustomSwitch.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBReValidateModal.h"
#include "Shell/ORBAppDelegate.h"
#include "Shell/WayminderLaunch.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UILocalNotification.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "VersionChecker/VersionChecker.h"

namespace {

// Real-time bound for what the servers and the engine answer at their own pace:
// only a guard against a hang, generous for a loaded machine.
constexpr double kNetworkWait = 120;
// The side panels' slide, and the wait of a menu row before it scrolls the front page.
constexpr double kSlide = 0.3;
constexpr double kScrollDelay = 0.3;

bool anyRequest(const std::vector<TestRequest>& requests, const std::function<bool(const TestRequest&)>& match) {
    return std::any_of(requests.begin(), requests.end(), match);
}
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string localized(const char* key) { return NSBundle::mainBundle()->localizedStringForKey(key, "", "")->text(); }

// Log-out from the re-validation box asks first: the OK of the confirmation box in front of the faded box.
void confirmLogOut(UITestApp& app) {
    app.advance(1);
    auto ok = app.find<UIButton>([](const UIButton& button) {
        const auto title = UITestApp::textOf(button);
        if (!title || title->text() != localized("COMMON_OK")) return false;
        for (auto view = button.superview(); view; view = view->superview())
            if (view->alpha() < 0.01 || view->isHidden()) return false;
        return true;
    });
    ASSERT_TRUE(ok) << app.tree();
    app.tap(ok);
}

// A label's text; "<none>" without a label or text.
std::string labelText(const std::shared_ptr<UILabel>& label) {
    return label && label->text() ? label->text()->text() : "<none>";
}

std::string defaultText(const char* key) {
    auto value = as<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(key));
    return value ? value->text() : "<nil>";
}

// The launch banner as the console shows it, from its first row of diamonds
// to the end of its log line, with what changes from run to run masked: the
// memory figures and the source line it was logged from. Trailing blanks are
// dropped. Empty when there is no banner.
std::string maskedBanner(const std::string& console) {
    const auto start = console.find("\n\n\n\n" + std::string(24, ' ') + "<><>");
    if (start == std::string::npos) return "";
    const auto mark = console.find("[#", start);
    const auto end = mark == std::string::npos ? std::string::npos : console.find('\n', mark);
    if (end == std::string::npos) return "";
    std::string banner = console.substr(start + 4, end + 1 - (start + 4));
    banner = std::regex_replace(banner, std::regex("(Total|Free|Used): [0-9]+\\.[0-9] MB"), "$1: <n> MB");
    banner = std::regex_replace(banner, std::regex("\\[#[0-9]+\\]"), "[#<line>]");
    return std::regex_replace(banner, std::regex(" +\n"), "\n");
}

// Whether the text equals the golden file of that name in the test's data
// folder ($WAYMINDER_TEST_DATA); with WAYMINDER_UPDATE_GOLDENS=1 it is written there instead.
::testing::AssertionResult matchesTextGolden(const std::string& text, const std::string& name) {
    const char* data = std::getenv("WAYMINDER_TEST_DATA");
    const std::string path = std::string(data ? data : ".") + "/" + name;
    const char* update = std::getenv("WAYMINDER_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return ::testing::AssertionFailure() << "no golden " << path;
    const std::string golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text == golden) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "differs from " << path << ":\n" << text;
}

// The app launched on a fresh home against the demo servers (AppLaunchTest),
// and what the start-up tests add: the reference instant and later launches.
class AppStart : public AppLaunchTest {
protected:
    // Fixes the apps API's reference instant at this whole second and answers
    // it as a date for launch(), so that the fixtures' relative dates hold in the app.
    std::shared_ptr<NSDate> fixReferenceInstant() {
        const auto instant = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        servers_->appsAPI().setNow(instant);
        return NSDate::dateWithTimeIntervalSince1970(
            double(std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count()));
    }

    // A later (or earlier) launch on this home as a child program; its "key=value" lines.
    ChildResult launchAsChild(std::vector<std::string> arguments = {}) {
        return runChild(testChildPath(WAYMINDER_LAUNCH_AGAIN_CHILD),
                        {.arguments = std::move(arguments),
                         .environment = {{"WAYMINDER_BUNDLE", NSBundle::mainBundle()->bundlePath()}}},
                        std::chrono::seconds(240));
    }

    // How many requests of the apps API so far have a path that starts so.
    std::size_t apiRequests(const std::string& pathStart) const {
        const auto requests = servers_->appsAPI().requests();
        return std::size_t(std::count_if(requests.begin(), requests.end(),
                                         [&](const TestRequest& r) { return r.path.rfind(pathStart, 0) == 0; }));
    }
    // The launch's way to the front page, for a traveller without bookings.
    void continueWithoutProfile() {
        ASSERT_NO_FATAL_FAILURE(AppLaunchTest::continueWithoutProfile());
        // A traveller without bookings: the front banner, the no-booking page
        // and the add-booking page.
        EXPECT_EQ(frontPages(),
                  (std::vector<std::string>{"ORBFrontPageBannerController", "ORBNoBoardingPassViewController",
                                            "ORBAddAnonymousTravelViewController"}));
    }
    std::shared_ptr<ORBFrontpageController> frontPage() const {
        auto menu = container();
        return menu && !menu->viewControllers().empty()
                   ? std::dynamic_pointer_cast<ORBFrontpageController>(menu->viewControllers().front())
                   : nullptr;
    }
    // The class names of the front page's pages, in order.
    std::vector<std::string> frontPages() const {
        std::vector<std::string> names;
        auto front = frontPage();
        if (!front || !front->bannerScrollController()) return names;
        for (const auto& page : front->bannerScrollController()->viewControllers()) names.push_back(page->className());
        return names;
    }
    // The title of the notification button on the root screen; "<none>" without one.
    std::string notificationCount() const {
        auto menu = container();
        auto button = menu ? std::dynamic_pointer_cast<UIButton>(barButton(*menu, false)) : nullptr;
        return button && button->currentTitle() ? button->currentTitle()->text() : "<none>";
    }
    std::shared_ptr<SMMenuController> container() const {
        return std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    }
    std::string rootClassName() const {
        auto menu = container();
        return menu && !menu->viewControllers().empty() ? menu->viewControllers().front()->className() : "none";
    }
};

TEST_F(AppStart, FirstLaunchOnAFreshHomeShowsTheWelcomeScreenAndRegistersTheDevice) {
    ConsoleCapture capture(home_.path("console.log"));
    // The virtual times of the title broadcasts.
    std::vector<double> titleBroadcasts;
    auto titleToken = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBUpdateTitleView, nullptr, nullptr,
        [&](const std::shared_ptr<NSNotification>&) { titleBroadcasts.push_back(NSRunLoopClock::now()); });
    launch();
    const double start = app_->clock().now();
    auto delegate = app_->delegateAs<ORBAppDelegate>();
    ASSERT_TRUE(delegate);

    // The container is the window's root: welcome screen with the tutorial on
    // top, the side menu left and the notification list right.
    auto menu = std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu, delegate->menuController());
    EXPECT_EQ(delegate->valueForKey("window"), app_->window());
    ASSERT_EQ(menu->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ORBWelcomViewController>(menu->viewControllers()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ORBTutorialViewController>(menu->viewControllers()[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ORBSubMenuViewController>(menu->leftController()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ORBNotificationViewController>(menu->rightController()));

    // The splash slides down off the 4-inch screen in 0.5 s and is then gone.
    auto splash = [this] {
        return app_->find<UIImageView>([](const UIImageView& view) {
            return view.image() && view.image()->name().find("Default-568h") != std::string::npos;
        });
    };
    ASSERT_TRUE(splash());
    EXPECT_EQ(splash()->frame().origin.y, 568);  // the model value; the layer shows it moving
    app_->advance(0.25);
    ASSERT_TRUE(splash());
    app_->advance(0.3);
    EXPECT_FALSE(splash());

    // The network: configuration and device registration at the apps API, one lookup by id at the store.
    const std::string storeQuery = "id=" + std::to_string(ORBAppDelegate::appStoreID());
    ASSERT_TRUE(app_->waitFor(
        [&] {
            const auto api = servers_->appsAPI().requests();
            return anyRequest(api, [](const auto& r) { return startsWith(r.path, "/V1/Config/GetConfiguration/"); }) &&
                   anyRequest(api, [](const auto& r) { return r.path == "/V1/Notification/RegisterDevice"; }) &&
                   !servers_->storeLookup().requests().empty() &&
                   capture.text().find("No new version available!") != std::string::npos &&
                   capture.text().find("Did register device: ") != std::string::npos;
        },
        kNetworkWait));
    app_->advance(0.1);
    const std::string console = capture.text();

    // Defaults of the first launch.
    const auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaultText("version"), "1.0 (1)");
    EXPECT_EQ(defaultText("build"),
              as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("GCGitCommitHash"))->text());
    EXPECT_TRUE(defaults->boolForKey("useAutomaticCrashReporting"));
    // The kit was set up before the welcome screen turned automatic reports on.
    auto status = as<NSNumber>(defaults->objectForKey("DKCrashManagerStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->longValue(), 0);
    const std::string deviceToken = defaultText("deviceToken");
    EXPECT_TRUE(std::regex_match(deviceToken, std::regex("[0-9a-f]{64}"))) << deviceToken;
    if (getenv("DISPLAY")) {
        EXPECT_TRUE(std::regex_search(defaultText("UserAgent"), std::regex("/Wayminder$")));
    }

    const auto api = servers_->appsAPI().requests();
    EXPECT_TRUE(anyRequest(api, [&](const auto& r) {
        return r.path == "/V1/Notification/RegisterDevice" && r.inflatedBody.find(deviceToken) != std::string::npos;
    }));
    EXPECT_FALSE(anyRequest(api, [](const auto& r) { return startsWith(r.path, "/V1/Travel/"); }));
    const auto lookups = servers_->storeLookup().requests();
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_NE(lookups[0].target.find(storeQuery), std::string::npos) << lookups[0].target;
    EXPECT_EQ(VersionChecker::sharedInstance()->appStoreID(), ORBAppDelegate::appStoreID());

    // The console: the banner first, the commit hash after it, then the push
    // token's lines in order and the version check's outcome.
    const auto at = [&console](const std::string& text) { return console.find(text); };
    const auto banner = at("Quillfare - Application did finish launching");
    ASSERT_NE(banner, std::string::npos) << console;
    EXPECT_TRUE(matchesTextGolden(maskedBanner(console), "banner.txt"));
    EXPECT_GT(at("hash: "), banner);
    ASSERT_NE(at("[PUSH] deviceToken: <"), std::string::npos) << console;
    EXPECT_GT(at("Cleaned up [PUSH] deviceToken: " + deviceToken), at("[PUSH] deviceToken: <"));
    EXPECT_GT(at("Did register device: "), at("Cleaned up [PUSH] deviceToken: "));
    EXPECT_NE(at("No new version available!"), std::string::npos);

    // The user-notification settings' answer registers for remote notifications again: a new token round.
    auto registrations = [this] {
        const auto requests = servers_->appsAPI().requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& r) { return r.path == "/V1/Notification/RegisterDevice"; });
    };
    const auto before = registrations();
    delegate->applicationDidRegisterUserNotificationSettings(app_->application(), nullptr);
    EXPECT_TRUE(app_->waitFor([&] { return registrations() > before; }, kNetworkWait));

    // The clock changing under the app (midnight, a new time zone) is logged by its observer.
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationSignificantTimeChangeNotification,
                                                                app_->application());
    EXPECT_NE(capture.text().find("TIME CHANGE!"), std::string::npos);

    // The configuration's answer starts the two timers (the fixture's update
    // interval is 300 s) and switches tracking on, sending every 20 s.
    auto settings = ORBSettingsManager::sharedORBSettingsManager();
    ASSERT_TRUE(app_->waitFor([&] { return settings->checkForUpcomingFlightTimer() && settings->fetchBookingsTimer(); },
                              kNetworkWait));
    EXPECT_DOUBLE_EQ(settings->checkForUpcomingFlightTimer()->timeInterval(), 60);
    EXPECT_DOUBLE_EQ(settings->fetchBookingsTimer()->timeInterval(), 300);
    auto atk = ATK::sharedInstance();
    EXPECT_FALSE(atk->optOut());
    EXPECT_DOUBLE_EQ(atk->dispatchInterval(), 20);

    // The first upcoming-flight check asks for a new title 5 s after the start.
    ASSERT_LT(app_->clock().now(), start + 5);
    app_->advance(start + 5.1 - app_->clock().now());
    EXPECT_TRUE(std::any_of(titleBroadcasts.begin(), titleBroadcasts.end(),
                            [&](double at) { return std::abs(at - (start + 5)) < 1e-3; }));
    NSNotificationCenter::defaultCenter()->removeObserver(titleToken);

    // The start event reaches the collector when 20 s pass on the tracker's thread.
    // It is built and stored in two hops there, which come before the clock's step.
    EXPECT_FALSE(servers_->collector().waitForSecureRequest(1, std::chrono::milliseconds(0)));
    ATKPerformOnWorkerThread([] {}, true);
    ATKPerformOnWorkerThread([] {}, true);
    performOnThread(
        ATKWorkerThread(), [this] { app_->clock().advance(20); }, true);
    const auto sent = servers_->collector().waitForSecureRequest(1);
    ASSERT_TRUE(sent);
    std::size_t starts = 0;
    for (const auto& request : servers_->collector().secureRequests()) {
        for (const auto& hit : request.hits) {
            if (analyticsValue(hit, "ec") == "Application" && analyticsValue(hit, "ea") == "Started") ++starts;
        }
    }
    EXPECT_EQ(starts, 1u);
}

// How many views of the app's screens show exactly this text.
std::size_t shownCount(const UITestApp& app, const std::string& text) {
    const std::string tree = app.tree(), quoted = "text \"" + text + "\"";
    std::size_t count = 0;
    for (auto at = tree.find(quoted); at != std::string::npos; at = tree.find(quoted, at + 1)) ++count;
    return count;
}

void post(const std::string& name, const id& object) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
}

// The two broadcasts that open a dialog over whatever shows. The configuration
// request fails, so no configuration is stored and the blocked-user warning shows.
TEST_F(AppStart, ReValidationOpensOneDialogAndABlockedUserSeesTheServersText) {
    servers_->appsAPI().script("V1/Config/GetConfiguration", DemoAnswer::status(500), 10);
    launch();
    auto delegate = app_->delegateAs<ORBAppDelegate>();
    ASSERT_TRUE(delegate);
    app_->advance(1);
    const std::string revalidateTitle = "Please log in again";

    // Two requests for the password in one pass: one dialog.
    post("ORBErrorRevalidateUser", nullptr);
    post("ORBErrorRevalidateUser", nullptr);
    app_->advance(1);
    EXPECT_TRUE(delegate->isShowingReValidateModal());
    EXPECT_EQ(shownCount(*app_, revalidateTitle), 1u) << app_->tree();
    auto modal = app_->find<UIView>([](const UIView& view) {
        return UITestApp::textOf(view) && UITestApp::textOf(view)->text() == "Please log in again";
    });
    ASSERT_TRUE(modal);

    // OK with an empty password leaves it open.
    auto send = app_->find<UIButton>([](const UIButton& button) {
        const auto title = UITestApp::textOf(button);
        return title &&
               title->text() == NSBundle::mainBundle()->localizedStringForKey("DIALOG_REVALIDATE_OK", "", "")->text();
    });
    ASSERT_TRUE(send);
    app_->tap(send);
    app_->advance(1);
    EXPECT_TRUE(delegate->isShowingReValidateModal());
    EXPECT_EQ(shownCount(*app_, revalidateTitle), 1u);

    // Log-out, confirmed, closes it and lets the next request open a new one.
    auto logout = app_->find<UIButton>([](const UIButton& button) {
        const auto title = UITestApp::textOf(button);
        return title && title->text() ==
                            NSBundle::mainBundle()->localizedStringForKey("DIALOG_REVALIDATE_LOGOUT", "", "")->text();
    });
    ASSERT_TRUE(logout);
    app_->tap(logout);
    ASSERT_NO_FATAL_FAILURE(confirmLogOut(*app_));
    app_->advance(1);
    EXPECT_FALSE(delegate->isShowingReValidateModal());
    EXPECT_EQ(shownCount(*app_, revalidateTitle), 0u);

    // Blocked: the error dialog with the server's text; OK removes it.
    auto result = std::make_shared<ORBJsonObject>();
    result->setMessage(NSStr("Your profile is blocked"));
    post("ORBNotificationUserIsBlocked", result);
    app_->advance(1);
    EXPECT_EQ(shownCount(*app_, "Your profile is blocked"), 1u) << app_->tree();
    EXPECT_EQ(shownCount(*app_, "Something went wrong"), 1u);
    auto ok = app_->find<UIButton>([](const UIButton& button) {
        const auto title = UITestApp::textOf(button);
        return title && title->text() == "OK";
    });
    ASSERT_TRUE(ok) << app_->tree();
    app_->tap(ok);
    app_->advance(1);
    EXPECT_EQ(shownCount(*app_, "Your profile is blocked"), 0u);

    // Without an object (or a message) the dialog shows with an empty message.
    post("ORBNotificationUserIsBlocked", nullptr);
    app_->advance(1);
    EXPECT_EQ(shownCount(*app_, "Something went wrong"), 1u);
    post("ORBNotificationUserIsBlocked", std::make_shared<ORBJsonObject>());
    app_->advance(1);
    EXPECT_EQ(shownCount(*app_, "Something went wrong"), 2u);

    // A blocked profile's log-in through the user manager: the apps API's -13
    // brings the error dialog with the server's own text.
    bool answered = false, loggedIn = true;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr("blocked@wayminder.test"), NSStr("Blocked-Demo-13"),
                                                      nullptr,
                                                      [&](bool success, const std::shared_ptr<ORBBaseObject>&) {
                                                          answered = true;
                                                          loggedIn = success;
                                                      });
    ASSERT_TRUE(app_->waitFor([&] { return answered; }, kNetworkWait));
    EXPECT_FALSE(loggedIn);
    app_->advance(1);
    EXPECT_EQ(shownCount(*app_, "This profile is blocked. Please call our customer centre."), 1u) << app_->tree();
    EXPECT_EQ(shownCount(*app_, localized("DIALOG_ERROR")), 3u);
    EXPECT_FALSE(ORBUserManager::canTryToLogIn());
}

// With a stored configuration only "true", exactly, lets the warning show.
TEST_F(AppStart, AStoredConfigurationShowsTheBlockedWarningOnlyForExactlyTrue) {
    servers_->appsAPI().script("V1/Config/GetConfiguration", DemoAnswer::status(500), 10);
    launch();
    app_->advance(1);
    auto context = CDK_defaultContext();
    auto configuration = ConfigurationMO::CDK_createInContext(context);
    ASSERT_TRUE(configuration);
    auto result = std::make_shared<ORBJsonObject>();
    std::size_t shown = 0;
    const struct {
        std::shared_ptr<NSString> value;
        bool warns;
    } cases[] = {{NSStr("TRUE"), false}, {NSStr("1"), false}, {NSStr("false"), false},
                 {NSStr(""), false},     {nullptr, false},    {NSStr("true"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value->text() : "nil");
        configuration->setBlockedprofilewarningenabled(c.value);
        ASSERT_TRUE(CDK_save(context));
        result->setMessage(NSStr("Blocked"));
        post("ORBNotificationUserIsBlocked", result);
        app_->advance(1);
        if (c.warns) ++shown;
        EXPECT_EQ(shownCount(*app_, "Blocked"), shown);
    }
}

// The first launch turned automatic crash reports on for the next: the second
// launch on the same home (a child program) sends them automatically, and
// still starts on the welcome screen (nobody continued past it).
TEST_F(AppStart, TheSecondLaunchSendsCrashReportsAutomaticallyAndWelcomesAgain) {
    launch();
    ASSERT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("useAutomaticCrashReporting"));
    app_->advance(1);
    app_.reset();
    const auto child = launchAsChild();
    ASSERT_TRUE(child.exitedWith(0)) << child.describe();
    EXPECT_NE(child.output.find("status=2\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("root=ORBWelcomViewController\n"), std::string::npos) << child.output;
}

// The consent turned off in the settings stays off: the next launch (a child
// program) opens on the welcome screen again, which writes the consent only
// when none was ever stored, and its crash manager starts disabled.
TEST_F(AppStart, ACrashReportConsentTurnedOffStaysOffWhenTheNextLaunchWelcomesAgain) {
    launch();
    auto defaults = NSUserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults->boolForKey("useAutomaticCrashReporting")) << "the first launch's rule";
    app_->advance(1);
    auto settings = as<ORBSettingsViewController>(NSClassFromString("ORBSettingsViewController")->instantiate());
    ASSERT_TRUE(settings);
    container()->setRootController(settings, false);
    app_->advance(1);
    ASSERT_TRUE(settings->crashReportSwitch()->isOn());
    app_->tap(settings->crashReportSwitch());
    app_->advance(0.5);
    EXPECT_FALSE(defaults->boolForKey("useAutomaticCrashReporting"));
    app_.reset();
    const auto child = launchAsChild();
    ASSERT_TRUE(child.exitedWith(0)) << child.describe();
    EXPECT_NE(child.output.find("status=0\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("root=ORBWelcomViewController\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("consent=0\n"), std::string::npos) << child.output;
}

// A user the user manager logged in at an earlier launch (a child program),
// with "returningUser" never set: the front page, the bookings of the demo
// profile with its unhandled cancellation in the title until the user taps it,
// then the countdown; the timers follow the life cycle and a remote
// notification refreshes; the menu shows the user's names and points, and its
// check-in row leads to the front page scrolled to the open booking; a -12
// from the apps API asks once for the password, which logs the user in again,
// or lets the user log out locally.
TEST_F(AppStart, AStoredUserSeesTheCancellationThenTheCountdownAndLogsInAgainWhenAskedTo) {
    const auto referenceDate = fixReferenceInstant();
    const auto earlier = launchAsChild({"login", DemoBackend::kDemoProfile, "Fjord-Demo-42"});
    ASSERT_TRUE(earlier.exitedWith(0)) << earlier.describe();
    ASSERT_NE(earlier.output.find("login=1\n"), std::string::npos) << earlier.output;
    ASSERT_NE(earlier.output.find("canTryToLogIn=1\n"), std::string::npos) << earlier.output;
    servers_->appsAPI().clearRequests();

    ConsoleCapture capture(home_.path("console.log"));
    launch(referenceDate);
    auto delegate = app_->delegateAs<ORBAppDelegate>();
    ASSERT_TRUE(delegate);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("returningUser"));
    EXPECT_EQ(rootClassName(), "ORBFrontpageController");

    // Becoming active fetched the bookings; the cancelled flight wins the title.
    const std::string cancelled = localized("APPBAR_FLIGHT_CANCELLED");
    const std::string countdown = localized("COMMON_TIME_UNTIL_DEPARTURE");
    auto generator = ORBTitleViewGenerator::sharedORBTitleViewGenerator();
    ASSERT_TRUE(
        app_->waitFor([&] { return generator->flightWithCountDown() && app_->findText(cancelled); }, kNetworkWait))
        << app_->tree();
    EXPECT_GE(apiRequests("/V1/Travel/ActiveFullBookings"), 1u);
    ASSERT_TRUE(generator->bookingWithCancelledFlights());
    EXPECT_EQ(generator->bookingWithCancelledFlights()->reference()->text(), "WMCX04");
    EXPECT_TRUE(app_->findText(localized("APPBAR_TAP_FOR_HELP")));
    EXPECT_FALSE(app_->findText(countdown));

    // The tap opens the contact screen and marks the cancellation as handled.
    app_->tap(app_->findText(cancelled));
    app_->advance(1);
    EXPECT_EQ(rootClassName(), "ORBContactViewController");
    EXPECT_FALSE(generator->bookingWithCancelledFlights());
    ASSERT_TRUE(app_->waitFor(
        [] {
            auto booking = BookingMO::findByPnr(NSStr("WMCX04"), CDK_defaultContext());
            return booking && booking->handledCancelationValue();
        },
        kNetworkWait));

    // Background: the timers go. Active again: the next refresh keeps the
    // handled cancellation, so the title counts down to the booking that
    // departs in about 3 hours; the configuration's answer brings the timers back.
    auto settings = ORBSettingsManager::sharedORBSettingsManager();
    ASSERT_TRUE(app_->waitFor([&] { return settings->checkForUpcomingFlightTimer() != nullptr; }, kNetworkWait));
    app_->background();
    EXPECT_FALSE(settings->checkForUpcomingFlightTimer());
    EXPECT_FALSE(settings->fetchBookingsTimer());
    const auto refreshes = apiRequests("/V1/Travel/ActiveFullBookings");
    const auto configurations = apiRequests("/V1/Config/GetConfiguration/");
    // The refresh ends with the upcoming-flight check, which posts the flight.
    bool checkedAfterRefresh = false;
    auto checkToken = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBUpdateTitleView, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>& notification) {
            if (as<FlightMO>(notification->object())) checkedAfterRefresh = true;
        });
    app_->foreground();
    ASSERT_TRUE(app_->waitFor(
        [&] {
            return apiRequests("/V1/Travel/ActiveFullBookings") > refreshes &&
                   apiRequests("/V1/Config/GetConfiguration/") > configurations && settings->fetchBookingsTimer() &&
                   checkedAfterRefresh;
        },
        kNetworkWait))
        << app_->tree();
    NSNotificationCenter::defaultCenter()->removeObserver(checkToken);
    app_->advance(0.5);
    EXPECT_TRUE(app_->findText(countdown)) << app_->tree();
    EXPECT_DOUBLE_EQ(settings->checkForUpcomingFlightTimer()->timeInterval(), 60);
    EXPECT_DOUBLE_EQ(settings->fetchBookingsTimer()->timeInterval(), 300);
    EXPECT_FALSE(app_->findText(cancelled));
    auto flight = generator->flightWithCountDown();
    ASSERT_TRUE(flight);
    const double untilDeparture = flight->timeUntilDepartureInSeconds();
    EXPECT_GT(untilDeparture, 2.5 * 3600);
    EXPECT_LT(untilDeparture, 3.5 * 3600);
    // About 3 hours, as hours and minutes.
    EXPECT_TRUE(app_->find<UILabel>([](const UILabel& label) {
        return label.text() && std::regex_match(label.text()->text(), std::regex("02:5[0-9]|03:00"));
    })) << app_->tree();

    // A remote notification's payload starts a bookings refresh.
    const auto beforePush = apiRequests("/V1/Travel/ActiveFullBookings");
    delegate->applicationDidReceiveRemoteNotification(app_->application(), NSDictionary::dictionary());
    EXPECT_TRUE(app_->waitFor([&] { return apiRequests("/V1/Travel/ActiveFullBookings") > beforePush; }, kNetworkWait));

    // The menu: the user's names and points in the first row; check-in allowed
    // by the configuration and open for the round trip's outbound flight, so
    // its row opens the front page and asks it, 0.3 s later, to show that booking.
    auto menu = container();
    ASSERT_TRUE(menu);
    auto subMenu = std::dynamic_pointer_cast<ORBSubMenuViewController>(menu->leftController());
    ASSERT_TRUE(subMenu);
    auto menuButton = barButton(*menu, true);
    ASSERT_TRUE(menuButton) << app_->tree();
    app_->tap(menuButton);
    app_->advance(kSlide + 0.1);
    ASSERT_TRUE(menu->showingLeftView());
    auto user = subMenuRow(*subMenu, 0);
    ASSERT_TRUE(user);
    EXPECT_EQ(labelText(user->mainText()), "Nordvik Ada");
    EXPECT_EQ(labelText(user->subText()), "12450 points");
    auto checkIn = subMenuRow(*subMenu, 3);
    ASSERT_TRUE(checkIn);
    EXPECT_TRUE(checkIn->isUserInteractionEnabled());
    EXPECT_TRUE(checkIn->mainText()->isEnabled());
    app_->tap(checkIn);
    EXPECT_EQ(rootClassName(), "ORBFrontpageController");
    auto front = frontPage();
    ASSERT_TRUE(front && front->pageControl() && front->bannerScrollController());
    const long before = front->pageControl()->currentPage();
    app_->advance(kScrollDelay - 0.05);
    EXPECT_EQ(front->pageControl()->currentPage(), before) << "asked only after the delay";
    app_->advance(0.1 + 1.0);
    // The folder of the booking the row names is shown.
    const auto shown = static_cast<std::size_t>(front->pageControl()->currentPage());
    const auto& pages = front->bannerScrollController()->viewControllers();
    ASSERT_LT(shown, pages.size());
    auto folder = std::dynamic_pointer_cast<ORBDocumentFolderBannerController>(pages[shown]);
    ASSERT_TRUE(folder) << pages[shown]->className();
    EXPECT_EQ(folder->pnr() ? folder->pnr()->text() : "(nil)", "WMRT01");
    EXPECT_DOUBLE_EQ(front->bannerScrollController()->topScroll()->contentOffset().x,
                     320.0 * static_cast<double>(shown));
    app_->advance(kSlide);
    EXPECT_FALSE(menu->showingLeftView());

    // Two -12 answers in a row: one dialog.
    int revalidations = 0;
    auto revalidateToken = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBErrorRevalidateUser, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>&) { ++revalidations; });
    servers_->appsAPI().script("V1/Travel/ActiveFullBookings", DemoAnswer::envelope(-12, "Log in again"), 2);
    settings->fetchBookings();
    ASSERT_TRUE(app_->waitFor([&] { return revalidations == 1; }, kNetworkWait));
    settings->fetchBookings();
    ASSERT_TRUE(app_->waitFor([&] { return revalidations == 2; }, kNetworkWait));
    app_->advance(1);
    EXPECT_TRUE(delegate->isShowingReValidateModal());
    EXPECT_EQ(shownCount(*app_, localized("DIALOG_REVALIDATE_TITLE")), 1u) << app_->tree();

    // The password logs the stored user in again, without the hash token,
    // under the loader; then bookings and configuration are fetched again.
    const std::string placeholder = localized("DIALOG_REVALIDATE_CLICK_HERE_TO_ENTER_TEXT");
    auto field = app_->find<UITextField>([&](const UITextField& candidate) {
        return candidate.placeholder() && candidate.placeholder()->text() == placeholder;
    });
    ASSERT_TRUE(field) << app_->tree();
    app_->tap(field);
    ASSERT_TRUE(app_->type("Fjord-Demo-42"));
    // The box moves up above the keyboard.
    app_->advance(0.5);
    const auto logins = apiRequests("/V1/Profile/LoginUser");
    app_->tap(app_->findText(localized("DIALOG_REVALIDATE_OK")));
    EXPECT_TRUE(Loader::instance()->loadingVC());
    EXPECT_FALSE(delegate->isShowingReValidateModal());
    const auto afterLogIn = [this](const std::string& pathStart) {
        const auto requests = servers_->appsAPI().requests();
        auto login = std::find_if(requests.rbegin(), requests.rend(),
                                  [](const TestRequest& r) { return r.path == "/V1/Profile/LoginUser"; });
        return login != requests.rend() && std::any_of(requests.rbegin(), login, [&](const TestRequest& r) {
                   return startsWith(r.path, pathStart);
               });
    };
    ASSERT_TRUE(app_->waitFor(
        [&] {
            return apiRequests("/V1/Profile/LoginUser") > logins && afterLogIn("/V1/Travel/ActiveFullBookings") &&
                   afterLogIn("/V1/Config/GetConfiguration/");
        },
        kNetworkWait));
    const auto requests = servers_->appsAPI().requests();
    auto login = std::find_if(requests.rbegin(), requests.rend(),
                              [](const TestRequest& r) { return r.path == "/V1/Profile/LoginUser"; });
    ASSERT_NE(login, requests.rend());
    EXPECT_NE(login->inflatedBody.find("Fjord-Demo-42"), std::string::npos) << login->inflatedBody;
    EXPECT_NE(login->inflatedBody.find(DemoBackend::kDemoProfile), std::string::npos) << login->inflatedBody;
    EXPECT_EQ(login->inflatedBody.find("hashtoken"), std::string::npos) << login->inflatedBody;
    app_->advance(2);
    EXPECT_FALSE(Loader::instance()->loadingVC());
    EXPECT_EQ(shownCount(*app_, localized("DIALOG_REVALIDATE_TITLE")), 0u);
    EXPECT_TRUE(ORBUserManager::canTryToLogIn());

    // Asked again, the user logs out instead: locally, without telling the server.
    servers_->appsAPI().script("V1/Travel/ActiveFullBookings", DemoAnswer::envelope(-12, "Log in again"));
    settings->fetchBookings();
    ASSERT_TRUE(app_->waitFor([&] { return revalidations == 3; }, kNetworkWait));
    NSNotificationCenter::defaultCenter()->removeObserver(revalidateToken);
    app_->advance(1);
    auto logOut = app_->findText(localized("DIALOG_REVALIDATE_LOGOUT"));
    ASSERT_TRUE(logOut) << app_->tree();
    app_->tap(logOut);
    ASSERT_NO_FATAL_FAILURE(confirmLogOut(*app_));
    ASSERT_TRUE(app_->waitFor([] { return !ORBUserManager::canTryToLogIn(); }, kNetworkWait));
    EXPECT_FALSE(delegate->isShowingReValidateModal());
    EXPECT_FALSE(UserMO::findLoggedInUser());
    EXPECT_EQ(apiRequests("/V1/Profile/LogoutProfile"), 0u);
}

// "Continue without profile" leads to the front page, where local
// notifications arrive: one is stored and counted on the notification button,
// and the drop-down gets it a second later; a check-in reminder while check-in
// is off is turned away. The menu's first row changes with a log-in. The next
// launch (a child program) starts on the front page.
TEST_F(AppStart, WithoutAProfileTheFrontPageCountsLocalNotificationsAndComesBackAtTheNextLaunch) {
    ConsoleCapture capture(home_.path("console.log"));
    // Only the local notifications below count as unread.
    servers_->appsAPI().script("V1/Notification/MessageReport", DemoAnswer::envelope(0, "", R"({"Notifications":[]})"),
                               100);
    // NSDate moves with the manual clock, so that the notifications' dates arrive.
    launch(NSDate::date());
    ASSERT_NO_FATAL_FAILURE(continueWithoutProfile());
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("returningUser"));

    // The launch's own answers first: the configuration (timers) and the store lookup.
    auto settings = ORBSettingsManager::sharedORBSettingsManager();
    ASSERT_TRUE(app_->waitFor(
        [&] {
            return settings->fetchBookingsTimer() &&
                   capture.text().find("No new version available!") != std::string::npos;
        },
        kNetworkWait));
    app_->advance(0.5);

    int updates = 0;
    NSTimeInterval lastUpdate = 0;  // virtual time of the last broadcast
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNotificationUpdatedNotification, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>&) {
            ++updates;
            lastUpdate = NSRunLoopClock::now();
        });
    auto schedule = [this](std::shared_ptr<NSDictionary> userInfo, NSTimeInterval in = 10) {
        auto notification = UILocalNotification::notification();
        notification->setFireDate(NSDate::dateWithTimeIntervalSinceNow(in));
        notification->setAlertBody(NSStr("Reminder"));
        notification->setUserInfo(userInfo);
        app_->application()->scheduleLocalNotification(notification);
    };
    auto receivedKeys = [] {
        auto keys = as<NSArray>(NSUserDefaults::standardUserDefaults()->objectForKey(kORBLocalNotificationListDefault));
        std::vector<std::string> texts;
        for (std::size_t i = 0; keys && i < keys->count(); ++i)
            texts.push_back(as<NSString>(keys->objectAtIndex(i))->text());
        return texts;
    };
    auto menu = container();
    ASSERT_TRUE(menu);
    auto dropdown = std::dynamic_pointer_cast<ORBNotificationDropdownViewController>(menu->dropdownNotificationVC());
    ASSERT_TRUE(dropdown);
    // What the drop-down has taken onto its banner: a hand-over starts a cycle at once.
    auto queued = [&] { return dropdown->notificationsOnDisplay()->count(); };
    const auto queuedBefore = queued();

    // Fired by the clock: stored, its key remembered, the broadcast posted.
    schedule(NSDictionary::dictionaryWithPairs({{NSStr("type"), NSStr("Info")},
                                                {NSStr("title"), NSStr("Gate changed")},
                                                {NSStr("text"), NSStr("Your gate is now B7")}}));
    app_->advance(10.1);
    ASSERT_TRUE(app_->waitFor([&] { return updates >= 1; }, kNetworkWait)) << capture.text();
    auto rows = NotificationMO::findAllByType(NSStr("Info"), CDK_defaultContext());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), 1u);
    auto row = as<NotificationMO>(rows->objectAtIndex(0));
    ASSERT_TRUE(row->messageTitle());
    EXPECT_EQ(row->messageTitle()->text(), "Gate changed");
    EXPECT_FALSE(row->isRead()->boolValue());
    EXPECT_EQ(receivedKeys(), std::vector<std::string>{"Info_#_#_#_#"});

    // The button counts it; the drop-down is handed it 1.0 s after the broadcast
    // (which the background save may have posted while the clock was still moving).
    EXPECT_EQ(notificationCount(), "1") << app_->tree();
    const NSTimeInterval sinceBroadcast = NSRunLoopClock::now() - lastUpdate;
    ASSERT_LT(sinceBroadcast, 0.9);
    EXPECT_EQ(queued(), queuedBefore);
    app_->advance(0.9 - sinceBroadcast);
    EXPECT_EQ(queued(), queuedBefore);
    app_->advance(0.2);
    EXPECT_EQ(queued(), queuedBefore + 1);

    // A check-in reminder while check-in is off: turned away, its key not kept.
    // Another notification a second later is stored after whatever the reminder
    // would have caused (the saves run in order).
    auto configuration = ConfigurationMO::findFirstInContext(CDK_defaultContext());
    ASSERT_TRUE(configuration);
    configuration->setCheckinenabled(NSStr("false"));
    ASSERT_TRUE(CDK_save(CDK_defaultContext()));
    schedule(NSDictionary::dictionaryWithPairs(
        {{NSStr("type"), NSStr("Checkin")}, {NSStr("pnr"), NSStr("WMRT01")}, {NSStr("legRef"), NSStr("1")}}));
    schedule(NSDictionary::dictionaryWithPairs({{NSStr("type"), NSStr("News")}}), 11);
    const int updatesBefore = updates;
    app_->advance(11.1);
    ASSERT_TRUE(app_->waitFor([&] { return updates > updatesBefore; }, kNetworkWait));
    EXPECT_NE(capture.text().find("Rejected local notification, key: Checkin_WMRT01_1_#_#"), std::string::npos)
        << capture.text();
    EXPECT_EQ(receivedKeys(), (std::vector<std::string>{"Info_#_#_#_#", "News_#_#_#_#"}));
    auto checkins = NotificationMO::findAllByType(NSStr("Checkin"), CDK_defaultContext());
    EXPECT_TRUE(!checkins || checkins->count() == 0u);
    NSNotificationCenter::defaultCenter()->removeObserver(token);

    // The menu's first row follows the user: "Log in" while nobody is logged
    // in; a log-in between two openings brings the user's names and points
    // (the table is rebuilt each time the menu appears).
    auto subMenu = std::dynamic_pointer_cast<ORBSubMenuViewController>(menu->leftController());
    ASSERT_TRUE(subMenu);
    auto firstRowShown = [&]() -> std::string {
        auto menuButton = barButton(*menu, true);
        if (!menuButton) return "no menu button";
        app_->tap(menuButton);
        app_->advance(kSlide + 0.1);
        if (!menu->showingLeftView()) return "menu not shown";
        auto row = subMenuRow(*subMenu, 0);
        std::string shown = row ? labelText(row->mainText()) + " / " + labelText(row->subText()) : "no row";
        // The container's edge, still in view right of the menu, closes it.
        app_->tap(CGPointMake(291, 300));
        app_->advance(kSlide + 0.1);
        if (menu->showingLeftView()) shown += " (still open)";
        return shown;
    };
    EXPECT_EQ(firstRowShown(), localized("COMMON_LOG_IN") + " / ");
    ASSERT_NO_FATAL_FAILURE(logInDemoProfile());
    EXPECT_EQ(firstRowShown(), "Nordvik Ada / 12450 points");

    // The next launch starts on the front page.
    app_.reset();
    const auto next = launchAsChild();
    ASSERT_TRUE(next.exitedWith(0)) << next.describe();
    EXPECT_NE(next.output.find("root=ORBFrontpageController\n"), std::string::npos) << next.output;
}

// Without network from the start: the offline strip at the window's bottom,
// inside the navigation bar, and the offline title before any refresh; both
// go when the network comes back.
TEST_F(AppStart, OfflineAtStartShowsTheStripAndTheOfflineTitleUntilTheNetworkIsBack) {
    SCNetworkSetOfflineForTesting(true);
    launch();
    app_->advance(1);
    auto menu = container();
    ASSERT_TRUE(menu);
    auto strip = menu->offlineOverlayView();
    ASSERT_TRUE(strip) << app_->tree();
    EXPECT_EQ(strip->superview(), menu->navigationBar());
    const CGRect inWindow = strip->convertRectToView(strip->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(inWindow.origin.y + inWindow.size.height, app_->window()->bounds().size.height);
    const std::string offline = localized("APPBAR_OFFLINE"), noData = localized("APPBAR_NO_DATA");
    // The strip's text and the title's main line.
    EXPECT_EQ(shownCount(*app_, offline), 2u) << app_->tree();
    EXPECT_EQ(shownCount(*app_, noData), 1u) << app_->tree();

    SCNetworkSetOfflineForTesting(false);
    ASSERT_TRUE(app_->waitFor([&] { return !menu->offlineOverlayView(); }, kNetworkWait));
    app_->advance(0.5);
    EXPECT_FALSE(strip->superview());
    EXPECT_EQ(shownCount(*app_, offline), 0u) << app_->tree();
    EXPECT_EQ(shownCount(*app_, noData), 0u);
}

// The demo servers gone in the middle of the launch, while they hold the
// start-up's requests: every one of them fails, and quietly. The first screen
// shows, no dialog or loader comes, and the app goes on past the first
// upcoming-flight check.
TEST_F(AppStart, ServersGoneDuringTheLaunchFailQuietlyUnderTheFirstScreen) {
    servers_->appsAPI().script("V1/Config/GetConfiguration", DemoAnswer::endpoint().held());
    servers_->appsAPI().script("V1/Notification/RegisterDevice", DemoAnswer::endpoint().held());
    servers_->storeLookup().setLookupAnswer(TestAnswer().withHold());
    // A held request wakes no run loop: each arrival posts an empty block to
    // the main loop, so that waitFor looks again.
    const auto wake = [](const TestRequest&) { NSRunLoop::mainRunLoop()->performBlock({NSRunLoopCommonModes}, [] {}); };
    servers_->appsAPI().server().setRequestObserver(wake);
    servers_->storeLookup().server().setRequestObserver(wake);
    ConsoleCapture capture(home_.path("console.log"));
    launch();
    auto delegate = app_->delegateAs<ORBAppDelegate>();
    ASSERT_TRUE(delegate);
    ASSERT_TRUE(app_->waitFor(
        [&] {
            return apiRequests("/V1/Config/GetConfiguration/") == 1 &&
                   apiRequests("/V1/Notification/RegisterDevice") == 1 &&
                   servers_->storeLookup().requests().size() == 1;
        },
        kNetworkWait));
    servers_->stop();
    const auto failed = [&capture](const std::string& path) {
        return std::regex_search(capture.text(), std::regex("\\[ORBAPI\\] \\w+ fail: \\S*/" + path));
    };
    ASSERT_TRUE(app_->waitFor(
        [&] {
            return failed("V1/Config/GetConfiguration/") && failed("V1/Notification/RegisterDevice") &&
                   capture.text().find("VersionChecker update check failed because") != std::string::npos;
        },
        kNetworkWait))
        << capture.text();
    app_->advance(6);

    auto menu = container();
    ASSERT_TRUE(menu);
    EXPECT_EQ(rootClassName(), "ORBWelcomViewController");
    EXPECT_TRUE(std::dynamic_pointer_cast<ORBTutorialViewController>(menu->topViewController()));
    EXPECT_FALSE(app_->find<UIAlertView>());
    EXPECT_FALSE(delegate->isShowingReValidateModal());
    EXPECT_EQ(shownCount(*app_, localized("DIALOG_ERROR")), 0u) << app_->tree();
    EXPECT_FALSE(Loader::instance()->loadingVC());
    // Nothing answered, so nothing was stored; the version checker is free for the next check.
    EXPECT_FALSE(ORBConfigManager::getConfigurationWithCallBack(nullptr));
    EXPECT_FALSE(VersionChecker::sharedInstance()->currentlyChecking());
    EXPECT_EQ(capture.text().find("No new version available!"), std::string::npos);
}

class AppStartWithNewerStoreVersion : public AppStart {
protected:
    bool newerStoreVersion() const override { return true; }
};

// A newer store version: one unread "Update" row instead of the checker's
// alert, the version ignored from then on (a second check adds no row), the
// row counted on the front page; then the life cycle.
TEST_F(AppStartWithNewerStoreVersion, ANewerVersionBecomesOneUnreadUpdateRowAndTheLifeCycleFollows) {
    // Nil while the store is not open (a broadcast may come before it is).
    auto updateRows = [] {
        auto context = CDK_defaultContext();
        return context ? NotificationMO::findAllByType(NSStr("Update"), context) : nullptr;
    };
    // The broadcast follows the row's save, with a result object.
    bool broadcastAfterRow = false;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNotificationUpdatedNotification, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>& notification) {
            auto rows = updateRows();
            if (rows && rows->count() == 1 && as<ORBBaseObject>(notification->object())) broadcastAfterRow = true;
        });
    // Only the update counts as unread.
    servers_->appsAPI().script("V1/Notification/MessageReport", DemoAnswer::envelope(0, "", R"({"Notifications":[]})"),
                               100);
    launch();
    ASSERT_TRUE(app_->waitFor([&] { return broadcastAfterRow; }, kNetworkWait));
    app_->advance(0.5);
    auto rows = updateRows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), 1u);
    auto row = as<NotificationMO>(rows->objectAtIndex(0));
    ASSERT_TRUE(row && row->isRead());
    EXPECT_FALSE(row->isRead()->boolValue());
    const std::string newer = higherVersion("1.0");
    ASSERT_TRUE(VersionChecker::sharedInstance()->ignoredVersion());
    EXPECT_EQ(VersionChecker::sharedInstance()->ignoredVersion()->text(), newer);
    EXPECT_FALSE(app_->find<UIAlertView>());
    NSNotificationCenter::defaultCenter()->removeObserver(token);

    // The front page counts the row on its notification button.
    ASSERT_NO_FATAL_FAILURE(continueWithoutProfile());
    EXPECT_EQ(notificationCount(), "1") << app_->tree();

    // Ignored at the next check: the store is asked again and still answers the
    // newer version, but the row is left alone. Read in the meantime, it stays
    // read; no broadcast and no alert come.
    row->setIsReadValue(true);
    ASSERT_TRUE(CDK_save(CDK_defaultContext()));
    int updates = 0;
    token = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNotificationUpdatedNotification, nullptr, nullptr,
        [&](const std::shared_ptr<NSNotification>&) { ++updates; });
    auto checker = VersionChecker::sharedInstance();
    const auto lookups = servers_->storeLookup().requests().size();
    checker->checkForNewVersion();
    ASSERT_TRUE(app_->waitFor(
        [&] { return servers_->storeLookup().requests().size() > lookups && !checker->currentlyChecking(); },
        kNetworkWait));
    // The notification saves run in order: once this one has answered, whatever the check saved is in.
    bool saved = false;
    ORBNotificationManager::deleteAllNotificationOfType(
        NSStr("NoSuchType"), [&saved](bool, const std::shared_ptr<ORBBaseObject>&) { saved = true; });
    ASSERT_TRUE(app_->waitFor([&] { return saved; }, kNetworkWait));
    app_->advance(0.5);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    rows = updateRows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), 1u);
    EXPECT_TRUE(as<NotificationMO>(rows->objectAtIndex(0))->isRead()->boolValue());
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(app_->find<UIAlertView>());

    // Background stops the position updates, coming back starts them again.
    auto location = ORBLocationManager::sharedORBLocationManager()->locationManager();
    ASSERT_TRUE(location);
    EXPECT_TRUE(location->isUpdatingLocation());
    auto delegate = app_->delegateAs<ORBAppDelegate>();
    EXPECT_EQ(delegate->backgroundTask(), UIBackgroundTaskInvalid);
    app_->background();
    EXPECT_FALSE(location->isUpdatingLocation());
    EXPECT_NE(delegate->backgroundTask(), UIBackgroundTaskInvalid);
    // Becoming active ends the task still open.
    app_->foreground();
    EXPECT_TRUE(location->isUpdatingLocation());
    EXPECT_EQ(delegate->backgroundTask(), UIBackgroundTaskInvalid);
    // In the background the task runs out after its time and its handler ends it.
    app_->background();
    EXPECT_NE(delegate->backgroundTask(), UIBackgroundTaskInvalid);
    app_->advance(UIBackgroundTaskTimeLimit - 1);
    EXPECT_NE(delegate->backgroundTask(), UIBackgroundTaskInvalid);
    app_->advance(2);
    EXPECT_EQ(delegate->backgroundTask(), UIBackgroundTaskInvalid);
    app_->foreground();
    // The end of the app closes the store. Called directly: the driver's
    // terminate() would go on running the main loop, where answers still in
    // flight would then find no store.
    ASSERT_TRUE(CDK_defaultContext());
    delegate->applicationWillTerminate(app_->application());
    EXPECT_FALSE(CDK_defaultContext());
}

// Of the kit's optional operations the delegate implements only the device
// identifier, and answers nil there; the kit falls back everywhere else.
TEST(AppDelegateAnswers, TheKitHearsOnlyTheDeviceIdentifierWhichIsNil) {
    ASSERT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS);
    auto delegate = std::make_shared<ORBAppDelegate>();
    auto kit = DKKitManager::sharedKitManager();
    DKKitManagerDelegate& asKit = *delegate;
    EXPECT_FALSE(asKit.shouldUseLiveIdentifierForKitManager(kit).has_value());
    EXPECT_FALSE(asKit.viewControllerForKitManager(kit, nullptr).has_value());
    EXPECT_FALSE(asKit.userIDForKitManager(kit, nullptr).has_value());
    EXPECT_FALSE(asKit.userNameForKitManager(kit, nullptr).has_value());
    EXPECT_FALSE(asKit.userEmailForKitManager(kit, nullptr).has_value());

    auto updateManager = DKKitBaseManager::create<DKUpdateManager>(std::string(ORBDistKitAppIdentifier), false);
    ASSERT_TRUE(updateManager);
    const auto identifier = asKit.customDeviceIdentifierForUpdateManager(*updateManager);
    ASSERT_TRUE(identifier.has_value());
    EXPECT_FALSE(identifier->has_value());
    // A kit delegate that implements nothing answers "not implemented" there.
    DKKitManagerDelegate plain;
    EXPECT_FALSE(plain.customDeviceIdentifierForUpdateManager(*updateManager).has_value());

    auto crashManager = kit->crashManager()
                            ? kit->crashManager()
                            : DKKitBaseManager::create<DKCrashManager>(std::string(ORBDistKitAppIdentifier), false);
    ASSERT_TRUE(crashManager);
    EXPECT_FALSE(asKit.applicationLogForCrashManager(*crashManager).has_value());
    EXPECT_FALSE(asKit.attachmentForCrashManager(*crashManager).has_value());
    EXPECT_FALSE(asKit.userNameForCrashManager(*crashManager).has_value());
    EXPECT_FALSE(asKit.userEmailForCrashManager(*crashManager).has_value());
}

// The app carries the kit's screens: its managers make them by class name.
TEST(AppDelegateAnswers, TheKitsManagersFindTheirScreensInTheApp) {
    ASSERT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS);
    auto updateManager = DKKitBaseManager::create<DKUpdateManager>(std::string(ORBDistKitAppIdentifier), false);
    const auto updateScreen = updateManager->kitViewController(true);
    ASSERT_TRUE(updateScreen);
    EXPECT_EQ(updateScreen->className(), "DKUpdateViewController");
    auto feedbackManager = DKKitBaseManager::create<DKFeedbackManager>(std::string(ORBDistKitAppIdentifier), false);
    const auto listScreen = feedbackManager->feedbackListViewController(true);
    ASSERT_TRUE(listScreen);
    EXPECT_EQ(listScreen->className(), "DKFeedbackListViewController");
    const auto composeScreen = feedbackManager->feedbackComposeViewController();
    ASSERT_TRUE(composeScreen);
    EXPECT_EQ(composeScreen->className(), "DKFeedbackComposeViewController");
}

// "window" is answered (nil before launch); other keys, "viewController"
// among them, raise as for any object.
TEST(AppDelegateAnswers, KeyValueLookupAnswersTheWindowOnly) {
    auto delegate = std::make_shared<ORBAppDelegate>();
    EXPECT_EQ(delegate->valueForKey("window"), nullptr);
    try {
        (void)delegate->valueForKey("viewController");
        ADD_FAILURE() << "no exception";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.name(), std::string(NSUndefinedKeyException));
    }
}

}  // namespace

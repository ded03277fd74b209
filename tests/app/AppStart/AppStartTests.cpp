// The application delegate: the first launch on a fresh home against the demo
// servers, and the delegate's answers to the distribution kit and to key-value
// lookups, which need no launch.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ConfigurationMO.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreLocation/CLLocationManager.h"
#include "CrashReporter/CRKSharedState.h"
#include "DemoServers/AppBundleInfo.h"
#include "DemoServers/DemoServerSet.h"
#include "DemoServers/DemoStoreRecord.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "NotificationMO.h"
#include "ORBAppDelegate.h"
#include "ORBJsonObject.h"
#include "ORBLocationManager.h"
#include "ORBMessageModal.h"
#include "ORBNotificationManager.h"
#include "ORBNotificationViewController.h"
#include "ORBReValidateModal.h"
#include "ORBSubMenuViewController.h"
#include "ORBTutorialViewController.h"
#include "ORBWelcomViewController.h"
#include "SMMenuController.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "VersionChecker/VersionChecker.h"
#include "WayminderLaunch.h"

namespace {

// Real-time bound for what the servers and the engine answer at their own pace.
constexpr double kNetworkWait = 60;

bool anyRequest(const std::vector<TestRequest>& requests, const std::function<bool(const TestRequest&)>& match) {
    return std::any_of(requests.begin(), requests.end(), match);
}
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string defaultText(const char* key) {
    auto value = as<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(key));
    return value ? value->text() : "<nil>";
}

// Standard error into a file while it lives, readable at any moment (the
// console lines come from the main thread and from the network's threads).
class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~ConsoleCapture() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string text() const {
        std::fflush(stderr);
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
    int saved_ = -1;
};

// A fresh home and the four demo servers on free ports of 127.0.0.1, with the
// host variables pointing at them before anything of the app reads them. The
// store lookup answers the bundle's own version under the app's store identifier.
class AppStart : public ::testing::Test {
protected:
    void SetUp() override {
        // The app's shared managers live for the process: one launch per process.
        static int launches = 0;
        if (++launches > 1) GTEST_SKIP() << "one launch per process: run each test on its own (as ctest does)";
        const auto bundle = readAppBundleInfo(NSBundle::mainBundle()->bundlePath());
        servers_ = std::make_unique<DemoServerSet>(DemoServerSet::Options{
            .firstPort = 0,
            .storeRecord = demoStoreRecord(bundle, int64_t(ORBAppDelegate::appStoreID()), newerStoreVersion())});
        for (const auto& [name, value] : servers_->environment()) environment_.set(name.c_str(), value.c_str());
    }
    // Whether the store lookup answers a version above the bundle's.
    virtual bool newerStoreVersion() const { return false; }
    void TearDown() override {
        app_.reset();
        if (servers_) servers_->stop();
    }

    void launch() {
        ASSERT_TRUE(WayminderPrepareLaunch());
        app_ = std::make_unique<UITestApp>("ORBAppDelegate");
    }

    TemporaryHome home_;
    ScopedEnvironment environment_;
    std::unique_ptr<DemoServerSet> servers_;
    std::unique_ptr<UITestApp> app_;
};

TEST_F(AppStart, FirstLaunchOnAFreshHomeShowsTheWelcomeScreenAndRegistersTheDevice) {
    ConsoleCapture capture(home_.path("console.log"));
    launch();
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
    EXPECT_EQ(at("~~~~~~~~~"), console.find("~~~~~~~~~", at("<><><>")));
    EXPECT_NE(at("~~~~~~~~~" + std::string(19, ' ') + "RELEASE" + std::string(20, ' ') + "~~~~~~~~~"),
              std::string::npos);
    EXPECT_NE(at("Memory Total: "), std::string::npos);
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

    // Log-out closes it and lets the next request open a new one.
    auto logout = app_->find<UIButton>([](const UIButton& button) {
        const auto title = UITestApp::textOf(button);
        return title && title->text() ==
                            NSBundle::mainBundle()->localizedStringForKey("DIALOG_REVALIDATE_LOGOUT", "", "")->text();
    });
    ASSERT_TRUE(logout);
    app_->tap(logout);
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
    const auto child =
        runChild(testChildPath(WAYMINDER_LAUNCH_AGAIN_CHILD),
                 {.arguments = {}, .environment = {{"WAYMINDER_BUNDLE", NSBundle::mainBundle()->bundlePath()}}},
                 std::chrono::seconds(90));
    ASSERT_TRUE(child.exitedWith(0)) << child.describe();
    EXPECT_NE(child.output.find("status=2\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("root=ORBWelcomViewController\n"), std::string::npos) << child.output;
}

class AppStartWithNewerStoreVersion : public AppStart {
protected:
    bool newerStoreVersion() const override { return true; }
};

// A newer store version: one unread "Update" row instead of the checker's
// alert, the version ignored from then on; then the life cycle.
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

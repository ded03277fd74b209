/*
 * Brings the app up and ties its life-cycle events, pushes and app-wide broadcasts to the managers
 * that do the work. Launching registers the broadcast observers first, then sets up crash
 * reporting, the URL cache, the user agent and the data store, and only then builds the window
 * around a side-menu container. Later events mostly end in the same refresh of bookings and
 * configuration, which fetches from the server without reading what the event carried. The
 * re-validation dialog is kept to one at a time by a flag that showing it sets and either answer
 * clears. One background task identifier is shared by resigning, expiry and becoming active again.
 */
#include "Shell/ORBAppDelegate.h"

#include <mutex>

#include "Controllers/Notifications/ORBNotificationViewController.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/ORBViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBBaseObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "DistKit/DKCrashManager.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "FoundationNetworking/NSURLCache.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBLaunchText.h"
#include "Helpers/ORBUIHelper.h"
#include "Helpers/VKMemoryController.h"
#include "Managers/AnalyticsService.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBReValidateModal.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "VersionChecker/VersionChecker.h"
#include "Web/NSURLRequest+UserAgent.h"

#ifndef WAYMINDER_APP_STORE_ID
#error "WAYMINDER_APP_STORE_ID must be defined by the build"
#endif

namespace {

// Both capacities are in bytes: 1048576 is 1024 * 1024, or 1 MiB in memory, and 5242880 is five
// times that, or 5 MiB on disk.
constexpr std::size_t kURLCacheMemoryCapacity = 1048576;
constexpr std::size_t kURLCacheDiskCapacity = 5242880;
// In seconds, as the animation call expects.
constexpr NSTimeInterval kSplashDuration = 0.5;
// The re-validation dialog's retrieve type.
constexpr int32_t kRevalidateRetrieveType = 3;

std::shared_ptr<NSString> bundleText(const char* key) {
    return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(key));
}

// "ORBNotificationUpdated" with a callback's result object.
void postNotificationUpdated(const std::shared_ptr<ORBBaseObject>& result) {
    // The result travels as the notification's object, so an observer reads the outcome from
    // there; it may be null if the callback brought none.
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUpdatedNotification, result);
}

}  // namespace

// The value is fixed at compile time; the #error above stops a build that leaves it out, so no run
// can start without one.
uint64_t ORBAppDelegate::appStoreID() { return WAYMINDER_APP_STORE_ID; }

void ORBAppDelegate::initialize() { VersionChecker::sharedInstance()->setAppStoreID(appStoreID()); }

// self() yields a base-class pointer, so it is cast back to this class for the setDelegate calls
// and for the weak pointers captured by the blocks.
std::shared_ptr<ORBAppDelegate> ORBAppDelegate::selfDelegate() {
    return std::dynamic_pointer_cast<ORBAppDelegate>(self());
}

id ORBAppDelegate::valueForKey(const std::string& key) {
    if (key == "window") return window_;
    return UIResponder::valueForKey(key);
}

// MARK: Start-up

bool ORBAppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                              const std::shared_ptr<NSDictionary>&) {
    // One width for all the centred texts, so that the lines of the banner align.
    const auto width = ORBLaunchBannerWidth;
    NSLogFormat(
        "%@%s[#%d] ",
        ORBLaunchBanner(createCenteredStringToWidth(NSStr("Quillfare - Application did finish launching"), width),
                        createCenteredStringToWidth(NSStr("RELEASE"), width),
                        createCenteredStringToWidth(bundleText("CFBundleShortVersionString"), width),
                        createCenteredStringToWidth(bundleText("CFBundleVersion"), width),
                        VKMemoryController::memoryInfoAsString()),
        __func__, __LINE__);

    // The observers come before every other step, so a broadcast posted during the rest of the
    // start-up already finds them. A re-validation asked for before the window exists shows no
    // dialog and leaves the flag clear, so the next broadcast can try again.
    addObserverForTimeChange();
    addObserverForRevalidateUser();
    addObserverForBlockedUser();
    // Reads the crash-reporting consent as the previous launch left it; the welcome branch further
    // down may write that key, so moving this call below it would change what a first launch does.
    setupDistKit();

    auto cache = NSURLCache::sharedURLCache();
    cache->setMemoryCapacity(kURLCacheMemoryCapacity);
    cache->setDiskCapacity(kURLCacheDiskCapacity);

    auto settings = ORBSettingsManager::sharedORBSettingsManager();
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Written again on every launch, so after an update the stored version and build follow the
    // running app.
    defaults->setObjectForKey(settings->appVersionText(), "version");
    defaults->setObjectForKey(settings->commitHash(), "build");
    (void)defaults->synchronize();

    addSuffixToUserAgent();
    // The stack has to stand before the log-in check and the first screens, which may look up
    // managed objects such as the user. applicationWillTerminate holds the matching cleanUp().
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    customizeLook();

    window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());

    std::shared_ptr<ORBViewController> first;
    // A key never written reads as false, so a fresh install without a usable log-in gets the
    // welcome screen. Either condition alone is enough for the front page: a returning traveller
    // who has logged out still lands there.
    if (defaults->boolForKey("returningUser") || ORBUserManager::canTryToLogIn()) {
        first = UIViewController::make<ORBFrontpageController>();
    } else {
        first = UIViewController::make<ORBWelcomViewController>();
        // The kit read the old value above: this takes effect from the next
        // launch. Only a consent never given is set: a traveller who turned
        // crash reports off in the settings and later logged out opens here
        // too, and that choice stands.
        if (!defaults->objectForKey("useAutomaticCrashReporting")) {
            defaults->setBoolForKey(true, "useAutomaticCrashReporting");
            (void)defaults->synchronize();
        }
    }
    first->setTitleType(ORBTitleTypeLogo);

    // The chosen screen becomes the centre of the container, with the sub-menu on its left and the
    // notifications on its right. Only the centre differs between a first and a later launch.
    menuController_ = SMMenuController::makeWithRootViewController(first);
    menuController_->setLeftController(UIViewController::make<ORBSubMenuViewController>());
    menuController_->setRightController(UIViewController::make<ORBNotificationViewController>());
    menuController_->setDelegate(selfDelegate());
    // The cancelled-flight title's tap ends on a new contact screen in this container.
    ORBTitleViewGenerator::sharedORBTitleViewGenerator()->setContactScreenAsRootHook([] {
        // The container is looked up when the title is tapped instead of being captured here, so
        // the hook follows a container replaced through setMenuController() and does nothing when
        // there is none.
        if (auto container = ORBAppMenuController()) {
            container->setRootController(
                UIViewController::makeWithNib<ORBContactViewController>(NSStr("ORBContactView"), nullptr), true);
        }
    });

    // Must come before splashScreenAnimateOut(), which takes the root controller from the window
    // and returns without a splash if it finds none.
    window_->setRootViewController(menuController_);
    window_->setBackgroundColor(UIColor::blackColor());
    window_->makeKeyAndVisible();

    splashScreenAnimateOut();
    ORBLocalNotificationManager::scheduleLocalNotifications();
    AnalyticsService::start();

    // The emulated system predates the user-notification settings: the older
    // registration with the types runs.
    application->registerForRemoteNotificationTypes(ORBRemoteNotificationTypes);
    return true;
}

void ORBAppDelegate::addObserverForTimeChange() {
    // The null arguments mean any sender and no queue: the block then runs on the thread that
    // posts. The returned token is kept because it is the handle by which the observer could be
    // removed.
    observerTokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationSignificantTimeChangeNotification, nullptr, nullptr, [](const std::shared_ptr<NSNotification>&) {
            NSLogFormat("\n/////////    TIME CHANGE!   \\\\\\\\\\\\\\\\\\\\\\%s[#%d] ", __func__, __LINE__);
        }));
}

void ORBAppDelegate::addObserverForRevalidateUser() {
    // Weak, because the delegate keeps the token in observerTokens_ and the notification centre
    // keeps the block; a strong capture would keep the delegate alive for as long as the observer
    // is registered.
    const std::weak_ptr<ORBAppDelegate> weakSelf = selfDelegate();
    observerTokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBErrorRevalidateUser, nullptr, nullptr, [weakSelf](const std::shared_ptr<NSNotification>&) {
            // The block runs on the posting thread, and revalidateUser() opens a dialog and
            // changes an unguarded flag, so this broadcast has to be posted on the main thread.
            if (auto strongSelf = weakSelf.lock()) strongSelf->revalidateUser();
        }));
}

void ORBAppDelegate::addObserverForBlockedUser() {
    const std::weak_ptr<ORBAppDelegate> weakSelf = selfDelegate();
    observerTokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNotificationUserIsBlocked, nullptr, nullptr,
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (auto strongSelf = weakSelf.lock()) strongSelf->warnBlockedUser(notification);
        }));
}

// Works in a fixed order: configure the kit, set the crash manager's status, then start. The
// status is settled before startManager() so that the kit never starts under a setting other than
// the traveller's.
void ORBAppDelegate::setupDistKit() {
    auto kit = DKKitManager::sharedKitManager();
    kit->configureWithBetaIdentifier(std::string(ORBDistKitAppIdentifier), std::string(ORBDistKitAppIdentifier),
                                     selfDelegate());
    // False when the key was never written, so a first launch runs with crash reporting disabled;
    // a consent stored later counts from the next launch.
    const bool automatic = NSUserDefaults::standardUserDefaults()->boolForKey("useAutomaticCrashReporting");
    if (auto crashManager = kit->crashManager()) {
        crashManager->setCrashManagerStatus(automatic ? DKCrashManagerStatusAutoSend : DKCrashManagerStatusDisabled);
    }
    kit->startManager();
}

// Appearance settings reach views as they enter a window and leave those already shown unchanged,
// so this runs before the window is created.
void ORBAppDelegate::customizeLook() {
    UINavigationBar::appearance().setBackgroundImage(ORBImageNamed("navigationBar.png"), UIBarMetricsDefault);
    UIBarButtonItem::appearance().setBackButtonBackgroundImage(ORBImageNamed("button_navbar_back.png"),
                                                               UIControlStateNormal, UIBarMetricsDefault);
}

// Lays the launch image over the first screen and slides it down out of sight, so the system's
// launch picture seems to give way to the app. The image is added to the root controller's view
// and so covers the whole container.
void ORBAppDelegate::splashScreenAnimateOut() {
    const bool tall = resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall;
    auto root = window_ ? window_->rootViewController() : nullptr;
    if (!root) return;
    auto splash = UIImageView::initWithImage(ORBImageNamed(tall ? "Default-568h.png" : "Default.png"));
    ORBUIHelper::moveView(*splash, 0, 0);
    root->view()->addSubview(splash);
    // The screen height in points, which is also the distance to travel: on a tall phone the image
    // moves from y = 0 to y = 568 and ends just below the lower edge, on the others at 480.
    const int32_t bottom = tall ? 568 : 480;
    // Both blocks hold the image view, which keeps it alive until the completion block takes it
    // out of the view tree. Without that removal it would stay in the root view, below the visible
    // area.
    UIView::animateWithDuration(
        kSplashDuration, 0, 0, [splash, bottom] { ORBUIHelper::moveView(*splash, 0, bottom); },
        [splash](bool) { splash->removeFromSuperview(); });
}

// MARK: Life cycle

void ORBAppDelegate::endBackgroundTask() {
    // Resetting the identifier below makes a repeated call harmless: expiry and becoming active
    // may both come here, and the second finds UIBackgroundTaskInvalid and returns.
    if (backgroundTask_ == UIBackgroundTaskInvalid) return;
    UIApplication::sharedApplication()->endBackgroundTask(backgroundTask_);
    backgroundTask_ = UIBackgroundTaskInvalid;
}

void ORBAppDelegate::applicationWillResignActive(const std::shared_ptr<UIApplication>& application) {
    // One task at a time: the task's expiration ends it, and so does becoming active again.
    endBackgroundTask();
    const std::weak_ptr<ORBAppDelegate> weakSelf = selfDelegate();
    // The system ends an app that leaves an expired task open, so the handler must close it. The
    // weak capture keeps a pending task from holding the delegate.
    backgroundTask_ = application->beginBackgroundTaskWithExpirationHandler([weakSelf] {
        if (auto strongSelf = weakSelf.lock()) strongSelf->endBackgroundTask();
    });
}

void ORBAppDelegate::applicationDidEnterBackground(const std::shared_ptr<UIApplication>&) {
    // Stops on entering the background, not on resigning: a short interruption such as an alert
    // leaves positioning running, and the start() on becoming active then meets a manager that is
    // already started.
    ORBLocationManager::sharedORBLocationManager()->stop();
}

// Empty because applicationDidBecomeActive follows and does the refreshing, for a return to the
// foreground as well as for a launch.
void ORBAppDelegate::applicationWillEnterForeground(const std::shared_ptr<UIApplication>&) {}

// Also runs right after launching, which is why the start-up sequence itself fetches neither
// bookings nor configuration and does not start positioning.
void ORBAppDelegate::applicationDidBecomeActive(const std::shared_ptr<UIApplication>&) {
    endBackgroundTask();
    ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
    ORBSettingsManager::getConfiguration();
    ORBLocationManager::sharedORBLocationManager()->start();
}

void ORBAppDelegate::applicationWillTerminate(const std::shared_ptr<UIApplication>&) { CoreDataKitHelpers::cleanUp(); }

// MARK: Notifications

void ORBAppDelegate::applicationDidReceiveLocalNotification(const std::shared_ptr<UIApplication>&,
                                                            const std::shared_ptr<UILocalNotification>& notification) {
    ORBLocalNotificationManager::receiveLocalNotification(notification);
}

void ORBAppDelegate::applicationDidRegisterUserNotificationSettings(
    const std::shared_ptr<UIApplication>& application, const std::shared_ptr<UIUserNotificationSettings>&) {
    // Registration for remote notifications with the types already asked for.
    application->registerForRemoteNotificationTypes(application->enabledRemoteNotificationTypes());
}

void ORBAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    const std::shared_ptr<UIApplication>&, const std::shared_ptr<NSData>& deviceToken) {
    // The token is taken from the data's printed description and cleaned up below; null data gives
    // a null description, which is passed on as it is.
    const auto description = deviceToken ? deviceToken->description() : nullptr;
    NSLogFormat("[PUSH] deviceToken: %@ %s[#%d] ", description, __func__, __LINE__);
    const auto token = ORBCleanedDeviceToken(description);
    NSLogFormat("Cleaned up [PUSH] deviceToken: %@ %s[#%d] ", token, __func__, __LINE__);
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Stored before the server is told, so the token stays available locally even when the
    // registration call fails.
    defaults->setObjectForKey(token, "deviceToken");
    (void)defaults->synchronize();
    ORBNotificationManager::registerDeviceToken(token, [](bool, const std::shared_ptr<ORBBaseObject>& result) {
        NSLogFormat("Did register device: %@ %s[#%d] ", result ? result->message() : nullptr, __func__, __LINE__);
    });
}

void ORBAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(
    const std::shared_ptr<UIApplication>&, const std::shared_ptr<NSError>& error) {
    // Nothing else changes: a token stored by an earlier launch stays in the defaults.
    NSLogFormat("[PUSH] failed to register: %@ %s[#%d] ", error, __func__, __LINE__);
}

void ORBAppDelegate::applicationDidReceiveRemoteNotification(const std::shared_ptr<UIApplication>&,
                                                             const std::shared_ptr<NSDictionary>&) {
    // The payload is not read; a push serves as a signal to fetch the current bookings.
    ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
}

void ORBAppDelegate::applicationHandleActionWithIdentifier(const std::shared_ptr<UIApplication>&,
                                                           const std::shared_ptr<NSString>&,
                                                           const std::shared_ptr<NSDictionary>&,
                                                           std::function<void()> completionHandler) {
    // The identifier is not looked at, so every action button leads to the same refresh.
    ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
    // The refresh is under way: the action is handled.
    if (completionHandler) completionHandler();
}

// MARK: Re-validation

void ORBAppDelegate::revalidateUser() {
    // Several calls can fail on the same expired log-in. If three broadcasts arrive in a row, the
    // first opens the dialog and sets the flag, and the other two return here.
    if (isShowingReValidateModal_) return;
    auto modal = ORBReValidateModal::showWithMessageTitle(ORBLocalizedText("DIALOG_REVALIDATE_TITLE"),
                                                          ORBLocalizedText("DIALOG_REVALIDATE_MESSAGE"),
                                                          kRevalidateRetrieveType);
    // A dialog that could not be shown (no window yet) must not keep later ones away.
    if (!modal) return;
    modal->setDelegate(selfDelegate());
    // Set only once a dialog exists. Each of its two answers must clear the flag again, or no
    // later broadcast could open another.
    isShowingReValidateModal_ = true;
    Loader::instance()->hide();
}

void ORBAppDelegate::userTappedReValidate(const std::shared_ptr<ORBReValidateModal>& modal,
                                          const std::shared_ptr<NSString>& password) {
    // An empty password leaves the dialog open and the flag set, so the traveller can type again
    // or choose to log out.
    if (!password || password->length() == 0) return;
    if (modal) modal->remove();
    Loader::instance()->show();
    // Cleared before the log-in starts, so that if the log-in itself leads to a new re-validation
    // broadcast, a fresh dialog can open.
    isShowingReValidateModal_ = false;
    // The user may have been logged out meanwhile: the log-in then fails like any other.
    const auto user = UserMO::findLoggedInUser();
    ORBUserManager::sharedORBUserManager()->logInUser(
        user ? user->userName() : nullptr, password, nullptr, [](bool, const std::shared_ptr<ORBBaseObject>&) {
            // Runs whatever the outcome, since the success flag is ignored: the loader must go in
            // either case, and the refresh is started even after a failed log-in.
            Loader::instance()->hide();
            ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
            ORBSettingsManager::getConfiguration();
        });
}

void ORBAppDelegate::userTappedLogout(const std::shared_ptr<ORBReValidateModal>& modal) {
    if (modal) modal->remove();
    isShowingReValidateModal_ = false;
    ORBUserManager::logOutWithInvalidTokenCompletion(nullptr);
}

// MARK: Blocked user

void ORBAppDelegate::warnBlockedUser(const std::shared_ptr<NSNotification>& notification) {
    // Without a configuration the warning is shown. With one, it is shown only if the setting is
    // present and reads "true"; a missing setting or a value such as "false" keeps it silent.
    const auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    if (configuration) {
        const auto enabled = configuration->blockedprofilewarningenabled();
        if (!enabled || enabled->text() != "true") return;
    }
    const auto result = notification ? as<ORBBaseObject>(notification->object()) : nullptr;
    // A broadcast without a result object or message still opens the dialog, with the error title
    // over an empty text.
    const auto message = result && result->message() ? result->message() : NSStr("");
    auto modal = ORBMessageModal::showWithTitle(ORBLocalizedText("DIALOG_ERROR"), message);
    if (modal) modal->setDelegate(selfDelegate());
}

bool ORBAppDelegate::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    if (modal) modal->remove();
    return true;
}

// MARK: Side-menu container

void ORBAppDelegate::menuControllerWillShowViewController(SMMenuController&, const std::shared_ptr<UIViewController>&) {
}

// MARK: Distribution kit

std::optional<std::optional<std::string>> ORBAppDelegate::customDeviceIdentifierForUpdateManager(DKUpdateManager&) {
    // The outer optional is filled and the inner one empty, which tells the kit that the question
    // was answered and the answer is no identifier. Returning std::nullopt would leave the outer
    // one empty instead, a different reply.
    return std::optional<std::string>();
}

// MARK: New version

std::optional<bool> ORBAppDelegate::VersionCheckerShouldDisplayNewVersion(const std::shared_ptr<NSString>& version,
                                                                          const std::shared_ptr<NSString>& details) {
    // Not offered again; the in-app notification list carries it instead of the checker's alert.
    VersionChecker::sharedInstance()->setIgnoredVersion(version);
    // The entry carries the type that VersionCheckerDidNotDetectNewVersion() deletes by, so the
    // two must keep using the same constant. The callback then broadcasts the change to whoever
    // shows the list.
    ORBNotificationManager::addNotificationWithTitle(
        ORBLocalizedText("E_28_NEW_VERSION_AVAILABLE"), details, ORBLocalizedText("E_28_UPDATE"),
        NSStr(NotificationType_UpdateApplication), false,
        [](bool, const std::shared_ptr<ORBBaseObject>& result) { postNotificationUpdated(result); });
    return false;
}

bool ORBAppDelegate::VersionCheckerDidNotDetectNewVersion() {
    NSLogFormat("No new version available! %s[#%d] ", __func__, __LINE__);
    // Once the app is up to date, an update entry left by an earlier check would be stale, so all
    // entries of that type go.
    ORBNotificationManager::deleteAllNotificationOfType(
        NSStr(NotificationType_UpdateApplication),
        [](bool, const std::shared_ptr<ORBBaseObject>& result) { postNotificationUpdated(result); });
    return true;
}

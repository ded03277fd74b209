// The application's delegate: runs the start-up sequence, reacts to the life
// cycle, takes the push token and the remote and local notifications, answers
// the two broadcasts that need a dialog over whatever screen shows (the user's
// re-validation and the blocked-user warning), and is the delegate of the
// new-version checker and of the crash and distribution kit.
//
// Made through the class registry ("ORBAppDelegate"); the registry's factory
// calls initialize() once per process before the first instance. The
// protocols it adopts are plain interfaces: NSObject comes in once, through
// UIResponder. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuControllerDelegate.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSObject.h"
#include "Misc/LoaderWindowProvider.h"
#include "Modals/ORBMessageModalDelegate.h"
#include "Modals/ORBRevalidateModalDelegate.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIResponder.h"
#include "VersionChecker/VersionCheckerDelegate.h"

class NSNotification;
class SMMenuController;
class UIWindow;

// The app's identifier at the distribution service, for beta and live builds.
inline constexpr const char* ORBDistKitAppIdentifier = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// The notification types the app asks for: badge, sound and alert.
inline constexpr UIRemoteNotificationType ORBRemoteNotificationTypes =
    UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeSound | UIRemoteNotificationTypeAlert;

class ORBAppDelegate : public UIResponder,
                       public LoaderWindowProvider,
                       public ORBMenuControllerProvider,
                       public SMMenuControllerDelegate,
                       public ORBRevalidateModalDelegate,
                       public ORBMessageModalDelegate,
                       public VersionCheckerDelegate,
                       public DKKitManagerDelegate {
public:
    ORBAppDelegate() = default;

    // Gives the new-version checker the app's numeric store identifier.
    static void initialize();
    // The identifier initialize() hands over (a build-time value).
    static uint64_t appStoreID();

    std::string className() const override { return "ORBAppDelegate"; }

    // Properties.
    std::shared_ptr<UIWindow> window() const override { return window_; }
    void setWindow(const std::shared_ptr<UIWindow>& window) { window_ = window; }
    std::shared_ptr<SMMenuController> menuController() const override { return menuController_; }
    void setMenuController(const std::shared_ptr<SMMenuController>& menuController) {
        menuController_ = menuController;
    }
    bool isShowingReValidateModal() const { return isShowingReValidateModal_; }
    // The background task asked for on resigning; UIBackgroundTaskInvalid when none is open.
    UIBackgroundTaskIdentifier backgroundTask() const { return backgroundTask_; }
    void setIsShowingReValidateModal(bool showing) { isShowingReValidateModal_ = showing; }

    // "window" is answered; any other key raises as for any object.
    id valueForKey(const std::string& key) override;

    // The application's delegate.
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                  const std::shared_ptr<NSDictionary>& options) override;
    void applicationWillResignActive(const std::shared_ptr<UIApplication>& application) override;
    void applicationDidEnterBackground(const std::shared_ptr<UIApplication>& application) override;
    void applicationWillEnterForeground(const std::shared_ptr<UIApplication>& application) override;
    void applicationDidBecomeActive(const std::shared_ptr<UIApplication>& application) override;
    void applicationWillTerminate(const std::shared_ptr<UIApplication>& application) override;
    void applicationDidReceiveLocalNotification(const std::shared_ptr<UIApplication>& application,
                                                const std::shared_ptr<UILocalNotification>& notification) override;
    void applicationDidRegisterUserNotificationSettings(
        const std::shared_ptr<UIApplication>& application,
        const std::shared_ptr<UIUserNotificationSettings>& settings) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        const std::shared_ptr<UIApplication>& application, const std::shared_ptr<NSData>& deviceToken) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(const std::shared_ptr<UIApplication>& application,
                                                                     const std::shared_ptr<NSError>& error) override;
    void applicationDidReceiveRemoteNotification(const std::shared_ptr<UIApplication>& application,
                                                 const std::shared_ptr<NSDictionary>& userInfo) override;
    void applicationHandleActionWithIdentifier(const std::shared_ptr<UIApplication>& application,
                                               const std::shared_ptr<NSString>& identifier,
                                               const std::shared_ptr<NSDictionary>& userInfo,
                                               std::function<void()> completionHandler) override;

    // Steps of the start-up.
    void splashScreenAnimateOut();
    void addObserverForTimeChange();
    void addObserverForRevalidateUser();
    void addObserverForBlockedUser();
    void customizeLook();
    void setupDistKit();

    // The re-validation dialog's answers.
    void userTappedReValidate(const std::shared_ptr<ORBReValidateModal>& modal,
                              const std::shared_ptr<NSString>& password) override;
    void userTappedLogout(const std::shared_ptr<ORBReValidateModal>& modal) override;
    // The message dialog's answer: removes it.
    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;

    // The side-menu container's question: nothing to do.
    void menuControllerWillShowViewController(SMMenuController& menuController,
                                              const std::shared_ptr<UIViewController>& controller) override;
    bool respondsToMenuControllerWillShowViewController() const override { return true; }

    // The update component's question, the one kit operation implemented: no identifier of the app's own.
    std::optional<std::optional<std::string>> customDeviceIdentifierForUpdateManager(
        DKUpdateManager& updateManager) override;

    // The new-version checker's answers.
    std::optional<bool> VersionCheckerShouldDisplayNewVersion(const std::shared_ptr<NSString>& version,
                                                              const std::shared_ptr<NSString>& details) override;
    bool VersionCheckerDidNotDetectNewVersion() override;

private:
    std::shared_ptr<ORBAppDelegate> selfDelegate();
    void revalidateUser();
    void warnBlockedUser(const std::shared_ptr<NSNotification>& notification);
    void endBackgroundTask();

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<SMMenuController> menuController_;
    bool isShowingReValidateModal_ = false;
    // The block observers' tokens: the observers stay for the process.
    std::vector<id> observerTokens_;
    UIBackgroundTaskIdentifier backgroundTask_ = UIBackgroundTaskInvalid;
};

// The single entry point of the crash, feedback and update kit. The app
// configures the shared manager once at launch with the service's app
// identifier and a delegate, and starts it. The manager checks the
// identifier, tells store builds (no "embedded.mobileprovision" in the main
// bundle) from test builds, creates the component managers through its
// creation table, starts them in a fixed order with fixed delays (main
// run-loop timers), keeps the user's id, name and e-mail in the keychain and,
// outside store builds, sends the service an integration ping. Every kit
// component reads the shared instance for the delegate, the debug-log switch
// and the store-build flag.
//
// Main thread only, except sharedKitManager (created once, from any thread).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DistKit/DKCrashManagerDelegate.h"
#include "DistKit/DKFeedbackManagerDelegate.h"
#include "DistKit/DKUpdateManagerDelegate.h"
#include "Foundation/NSObject.h"

class DKCrashManager;
class DKFeedbackManager;
class DKKitBaseManager;
class DKKitClient;
class DKKitManager;
class DKStoreUpdateManager;
class DKUpdateManager;
class UIViewController;

// The kit delegate, which takes in the delegates of the crash, update and feedback components
// (the kit hands it to them). Every operation is optional: the defaults answer nullopt, "not
// implemented", and the kit then does what it does for a delegate without the operation. A
// string answer holds nullopt for nil. The kit holds its delegate weakly.
class DKKitManagerDelegate : public DKCrashManagerDelegate,
                             public DKUpdateManagerDelegate,
                             public DKFeedbackManagerDelegate {
public:
    ~DKKitManagerDelegate() override = default;

    // Whether the live identifier is the one in use.
    virtual std::optional<bool> shouldUseLiveIdentifierForKitManager(const std::shared_ptr<DKKitManager>& kitManager);
    // The controller on which the component's screens are presented (nil: the visible window's).
    virtual std::optional<std::shared_ptr<UIViewController>> viewControllerForKitManager(
        const std::shared_ptr<DKKitManager>& kitManager, const std::shared_ptr<DKKitBaseManager>& componentManager);
    // The app's own user data for the component's reports and messages.
    virtual std::optional<std::optional<std::string>> userIDForKitManager(
        const std::shared_ptr<DKKitManager>& kitManager, const std::shared_ptr<DKKitBaseManager>& componentManager);
    virtual std::optional<std::optional<std::string>> userNameForKitManager(
        const std::shared_ptr<DKKitManager>& kitManager, const std::shared_ptr<DKKitBaseManager>& componentManager);
    virtual std::optional<std::optional<std::string>> userEmailForKitManager(
        const std::shared_ptr<DKKitManager>& kitManager, const std::shared_ptr<DKKitBaseManager>& componentManager);
};

// How the kit manager makes its components, each with the identifier in use and the store-build
// flag: standard() makes the kit's own classes through DKKitBaseManager::create; a host (a test)
// may put subclasses in their place.
struct DKKitManagerComponents {
    std::function<std::shared_ptr<DKCrashManager>(const std::string& appIdentifier, bool isAppStoreEnvironment)>
        crashManager;
    std::function<std::shared_ptr<DKUpdateManager>(const std::string& appIdentifier, bool isAppStoreEnvironment)>
        updateManager;
    std::function<std::shared_ptr<DKStoreUpdateManager>(const std::string& appIdentifier, bool isAppStoreEnvironment)>
        storeUpdateManager;
    std::function<std::shared_ptr<DKFeedbackManager>(const std::string& appIdentifier, bool isAppStoreEnvironment)>
        feedbackManager;

    static DKKitManagerComponents standard();
};

class DKKitManager : public NSObject {
public:
    // The one instance of the process, created on first call (standard components).
    static std::shared_ptr<DKKitManager> sharedKitManager();
    // A manager of its own, created as the shared one is (anonymous id, store-build flag, the
    // start check scheduled on the main run loop), making its components through the table.
    // For tests and hosts that need one besides the shared instance.
    static std::shared_ptr<DKKitManager> makeWithComponents(DKKitManagerComponents components);

    // Use sharedKitManager or makeWithComponents.
    explicit DKKitManager(DKKitManagerComponents components);
    ~DKKitManager() override;

    std::string className() const override { return "DKKitManager"; }

    // Keep the identifier (and the delegate), then create the components.
    void configureWithIdentifier(const std::optional<std::string>& appIdentifier);
    void configureWithIdentifier(const std::optional<std::string>& appIdentifier,
                                 const std::shared_ptr<DKKitManagerDelegate>& delegate);
    // Chooses the live identifier when the delegate asks for it or in a store build, else the
    // beta one; an invalid live identifier is reported and kept for testIdentifier.
    void configureWithBetaIdentifier(const std::optional<std::string>& betaIdentifier,
                                     const std::optional<std::string>& liveIdentifier,
                                     const std::shared_ptr<DKKitManagerDelegate>& delegate);
    // Starts the components: the crash manager at once, the store update manager 0.5 s later
    // (only when enabled), the feedback manager 1.0 s later, the update manager 0.5 s later (test
    // builds only, once per process).
    void startManager();
    // Sends the integration ping now with the current time, for the identifier in use and a kept
    // live identifier.
    void testIdentifier();

    // "3.5.5" and "28", read from the library record.
    std::string version() const;
    std::string build() const;

    std::shared_ptr<DKKitManagerDelegate> delegate() const { return delegate_.lock(); }
    // Hands a new delegate to the crash, update and feedback managers that exist.
    void setDelegate(const std::shared_ptr<DKKitManagerDelegate>& delegate);
    // nil: the default address.
    const std::optional<std::string>& serverURL() const { return serverURL_; }
    // Appends "/" when missing; a changed address goes to the shared client too. nil clears it.
    void setServerURL(const std::optional<std::string>& serverURL);

    std::shared_ptr<DKCrashManager> crashManager() const { return crashManager_; }
    std::shared_ptr<DKUpdateManager> updateManager() const { return updateManager_; }
    std::shared_ptr<DKStoreUpdateManager> storeUpdateManager() const { return storeUpdateManager_; }
    std::shared_ptr<DKFeedbackManager> feedbackManager() const { return feedbackManager_; }

    bool isCrashManagerDisabled() const { return disableCrashManager_; }
    void setDisableCrashManager(bool disable) { disableCrashManager_ = disable; }
    bool isUpdateManagerDisabled() const { return disableUpdateManager_; }
    void setDisableUpdateManager(bool disable);
    bool isStoreUpdateManagerEnabled() const { return enableStoreUpdateManager_; }
    void setEnableStoreUpdateManager(bool enable);
    bool isFeedbackManagerDisabled() const { return disableFeedbackManager_; }
    void setDisableFeedbackManager(bool disable);

    bool isAppStoreEnvironment() const { return appStoreEnvironment_; }
    const std::optional<std::string>& installString() const { return installString_; }
    bool isDebugLogEnabled() const { return debugLogEnabled_; }
    void setDebugLogEnabled(bool enabled) { debugLogEnabled_ = enabled; }

    const std::optional<std::string>& userID() const { return userID_; }
    const std::optional<std::string>& userName() const { return userName_; }
    const std::optional<std::string>& userEmail() const { return userEmail_; }
    // Keep the value and write it to the keychain (nil deletes the stored one).
    void setUserID(const std::optional<std::string>& userID);
    void setUserName(const std::optional<std::string>& userName);
    void setUserEmail(const std::optional<std::string>& userEmail);

private:
    void init();
    static bool checkValidityOfAppIdentifier(const std::optional<std::string>& identifier);
    void logInvalidIdentifier(const std::string& identifierName) const;
    bool shouldUseLiveIdentifier();
    void initializeModules();
    void validateStartManagerIsInvoked() const;
    bool isSetUpOnMainThread() const;
    void invokeStartUpdateManager();
    void modifyKeychainUserValue(const std::optional<std::string>& value, const std::string& key);
    bool integrationFlowStartedWithTimeString(const std::optional<std::string>& timeString) const;
    void pingServerForIntegrationStartWorkflowWithTimeString(const std::optional<std::string>& timeString,
                                                             const std::optional<std::string>& appIdentifier);
    std::shared_ptr<DKKitClient> kitClient();
    // Sends startManager to the component after the delay, on the main run loop.
    void startComponentAfterDelay(const std::shared_ptr<DKKitBaseManager>& component, double delay);

    DKKitManagerComponents components_;

    std::optional<std::string> appIdentifier_;
    std::optional<std::string> liveIdentifier_;
    bool validAppIdentifier_ = false;
    bool startManagerIsInvoked_ = false;
    bool startUpdateManagerIsInvoked_ = false;
    std::shared_ptr<DKKitClient> kitClient_;
    bool disableCrashManager_ = false;
    bool disableUpdateManager_ = false;
    bool enableStoreUpdateManager_ = false;
    bool disableFeedbackManager_ = false;
    bool appStoreEnvironment_ = false;
    bool debugLogEnabled_ = false;
    std::weak_ptr<DKKitManagerDelegate> delegate_;
    std::optional<std::string> serverURL_;
    std::shared_ptr<DKCrashManager> crashManager_;
    std::shared_ptr<DKUpdateManager> updateManager_;
    std::shared_ptr<DKStoreUpdateManager> storeUpdateManager_;
    std::shared_ptr<DKFeedbackManager> feedbackManager_;
    std::optional<std::string> installString_;
    std::optional<std::string> userID_;
    std::optional<std::string> userName_;
    std::optional<std::string> userEmail_;
};

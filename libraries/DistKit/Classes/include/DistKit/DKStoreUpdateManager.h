// The store update component: in a store build, once enabled, it asks the
// store lookup service (WAYMINDER_STORE_LOOKUP_URL, plain http) for the app's
// record by bundle identifier and country, daily or weekly as set, whenever
// the application becomes active (or the kit says the network is back). The
// store version seen by a build's first successful check is that build's
// reference; a later, greater store version (dk_versionCompare) is an update:
// the delegate hears of it and an alert offers the store page. Ignore and Show
// keep that version from coming up again; Remind Me lets the next due check
// bring it back.
//
// User defaults (each write synchronised): "DKStoreUpdateDateOfLastCheck" (date),
// "DKStoreUpdateLastStoreVersion" and "DKStoreUpdateLastUUID" (the reference and
// the executable UUID of the build that recorded it), "DKStoreUpdateIgnoredVersion".
// A stored value of another type counts as missing.
//
// The kit manager creates it (no delegate) and starts it 0.5 s after the kit
// only when it is enabled, which the app never does. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DistKit/DKKitActivationObservers.h"
#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKStoreUpdateManagerDelegate.h"
#include "UIKit/UIAlertViewDelegate.h"

class DKStoreUpdateManager;
class NSBundle;
class NSData;
class NSDate;
class NSError;
class NSLocale;
class NSURL;
class NSUserDefaults;

// The rhythm of the automatic checks.
enum DKStoreUpdateSetting : std::int64_t {
    DKStoreUpdateCheckDaily = 0,
    DKStoreUpdateCheckWeekly = 1,
    DKStoreUpdateCheckManually = 2,  // and any other value: no automatic checks
};

class DKStoreUpdateManager : public DKKitBaseManager, public UIAlertViewDelegate {
public:
    DKStoreUpdateManager();
    // Removes the observers.
    ~DKStoreUpdateManager() override;

    std::string className() const override { return "DKStoreUpdateManager"; }

    // The defaults below; the running executable's UUID is kept. Warns (always) when the kit's
    // resource bundle is missing: the built-in alert is then off.
    void init() override;
    // The stored last check (the distant past without one), the observers, and at once the
    // activation's work when the application is active.
    void startManager() override;

    // A check now, whatever the rhythm.
    void checkForUpdate();
    // A check when the rhythm says one is due.
    void checkForUpdateDelayed();
    // One lookup (not while one is under way); `manual` skips the rhythm.
    void checkForUpdateManual(bool manual);
    // Evaluates an answer's text; whether it was evaluated (false for nil, text that is not JSON,
    // and an answer whose check failed).
    bool processStoreResponseWithString(const std::optional<std::string>& responseString);
    // Whether the decoded answer names a store version newer than the reference. The first answer
    // of a build records the reference and answers false.
    bool hasNewVersion(const id& answer);
    // The reference store version; nil for none, and after another build recorded it (which starts
    // the reference over).
    std::optional<std::string> lastStoreVersion();
    bool shouldAutoCheckForUpdates() const;
    // True outside store builds or while not enabled: every entry point then does nothing.
    bool shouldCancelProcessing() const;

    void showUpdateAlert();
    // Ignore and Show ignore the version from now on (Show opens the store page); Remind Me does not.
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) override;

    // Logs the error (kit log rule) and marks the check failed.
    void reportError(const std::shared_ptr<NSError>& error);

    void registerObservers();
    void unregisterObservers();
    // Schedules the delayed check 1.0 s later when checks at activation are on and one is due.
    void didBecomeActiveActions();

    std::shared_ptr<DKStoreUpdateManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKStoreUpdateManagerDelegate>& delegate) { delegate_ = delegate; }

    std::int64_t updateSetting() const { return updateSetting_; }
    void setUpdateSetting(std::int64_t setting) { updateSetting_ = setting; }
    // The store country; nil takes the current locale's country code.
    const std::optional<std::string>& countryCode() const { return countryCode_; }
    void setCountryCode(const std::optional<std::string>& countryCode) { countryCode_ = countryCode; }
    bool isCheckingForUpdateOnLaunch() const { return checkForUpdateOnLaunch_; }
    void setCheckForUpdateOnLaunch(bool check) { checkForUpdateOnLaunch_ = check; }
    bool isUpdateUIEnabled() const { return updateUIEnabled_; }
    void setUpdateUIEnabled(bool enabled) { updateUIEnabled_ = enabled; }
    bool isUpdateAvailable() const { return updateAvailable_; }
    bool isCheckInProgress() const { return checkInProgress_; }
    std::shared_ptr<NSDate> lastCheck() const { return lastCheck_; }
    // Another date object is written to "DKStoreUpdateDateOfLastCheck".
    void setLastCheck(const std::shared_ptr<NSDate>& lastCheck);
    bool isStoreUpdateManagerEnabled() const { return enableStoreUpdateManager_; }
    void setEnableStoreUpdateManager(bool enable) { enableStoreUpdateManager_ = enable; }
    std::shared_ptr<NSBundle> mainBundle() const { return mainBundle_; }
    void setMainBundle(const std::shared_ptr<NSBundle>& bundle) { mainBundle_ = bundle; }
    std::shared_ptr<NSLocale> currentLocale() const { return currentLocale_; }
    void setCurrentLocale(const std::shared_ptr<NSLocale>& locale) { currentLocale_ = locale; }
    std::shared_ptr<NSUserDefaults> userDefaults() const { return userDefaults_; }
    void setUserDefaults(const std::shared_ptr<NSUserDefaults>& defaults) { userDefaults_ = defaults; }

    // What the last answer said (read-only views for callers that inspect it).
    const std::optional<std::string>& newStoreVersion() const { return newStoreVersion_; }
    const std::optional<std::string>& appStoreURLString() const { return appStoreURLString_; }
    const std::string& currentUUID() const { return currentUUID_; }
    bool isUpdateAlertShowing() const { return updateAlertShowing_; }
    bool didLastCheckFail() const { return lastCheckFailed_; }

private:
    std::shared_ptr<DKStoreUpdateManager> strongSelf();
    std::optional<std::string> storedString(const char* key) const;
    void storeString(const std::optional<std::string>& value, const char* key);
    void handleAnswer(const std::shared_ptr<NSData>& data, const std::shared_ptr<NSError>& error);

    std::weak_ptr<DKStoreUpdateManagerDelegate> delegate_;
    std::int64_t updateSetting_ = DKStoreUpdateCheckWeekly;
    std::optional<std::string> countryCode_;
    bool checkForUpdateOnLaunch_ = true;
    bool updateUIEnabled_ = true;
    bool updateAvailable_ = false;
    bool checkInProgress_ = false;
    std::shared_ptr<NSDate> lastCheck_;
    bool enableStoreUpdateManager_ = false;
    std::shared_ptr<NSBundle> mainBundle_;
    std::shared_ptr<NSLocale> currentLocale_;
    std::shared_ptr<NSUserDefaults> userDefaults_;

    std::optional<std::string> newStoreVersion_;
    std::optional<std::string> appStoreURLString_;
    std::string currentUUID_;
    bool updateAlertShowing_ = false;
    bool lastCheckFailed_ = false;
    DKKitActivationObservers observers_;
};

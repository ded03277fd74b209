// The beta update component. Created by the kit manager for every run (two
// phases, see DKKitBaseManager); its init does the bookkeeping of every build,
// store builds included: the usage time of the running build (the usage file
// and the "DKUpdate" installation defaults) and the cached list of builds.
// Outside store builds the kit starts it 0.5 s after its own start: it then
// asks the distribution service for the app's builds (with the usage figures),
// decides whether a newer or a required build exists and offers it in an
// alert whose Install button opens the over-the-air installation link.
//
// Observable keys (for the update screen): "checkInProgress" and
// "updateAvailable" are announced on every assignment; "appVersions" only when
// setAppVersions is given another array or there was no list.
//
// Main thread only: the check's load ends on the main run loop, the
// observers on the main queue, the delayed check on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DistKit/DKKitActivationObservers.h"
#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKUpdateManagerDelegate.h"
#include "UIKit/UIAlertViewDelegate.h"

class DKAppVersionMetaInfo;
class NSArray;
class NSDate;
class NSDictionary;
class NSError;
class NSFileManager;
class NSData;
class NSNumber;
class NSURLConnection;
class NSURLConnectionCollector;

inline constexpr char kDKUpdateErrorDomain[] = "DKUpdaterErrorDomain";
enum DKUpdateError : long {
    DKUpdateAPIServerReturnedInvalidStatus = 1,
    DKUpdateAPIServerReturnedInvalidData = 2,
    DKUpdateAPIServerReturnedEmptyResponse = 3,
    DKUpdateAPIClientCannotCreateConnection = 5,
};

class DKUpdateManager;

class DKUpdateManager : public DKKitBaseManager, public UIAlertViewDelegate {
public:
    DKUpdateManager();
    ~DKUpdateManager() override;

    std::string className() const override { return "DKUpdateManager"; }

    void init() override;
    void startManager() override;

    // An automatic check: shows the alert of a pending required build first.
    void checkForUpdate();
    // A check whose outcome is reported to the user when showFeedback is YES.
    void checkForUpdateShowFeedback(bool showFeedback);
    // Setting 0: always; 1: a day or more since lastCheck; other settings never.
    bool shouldCheckForUpdates() const;
    // Compares the newest listed build with the running one (see the source).
    void checkUpdateAvailable();
    // Whether a build marked mandatory is listed above the running build.
    bool hasNewerMandatoryVersion() const;
    // The first listed build; the list is never empty.
    std::shared_ptr<DKAppVersionMetaInfo> newestAppVersion() const;
    // The update alert (not in store builds, not when switched off, not while one is up).
    void showCheckForUpdateAlert();
    // Opens the over-the-air installation link of the newest build; the platform's answer.
    // Virtual so that a host (a test) can stand in for the platform's hand-off.
    virtual bool initiateAppDownload();
    // Presents a modal update screen through showView (mandatory when a required build is listed);
    // nothing while one is shown, in store builds, or in a program without the kit's screens.
    void showUpdateView();
    // A new update screen ("DKUpdateViewController" through the class registry, see
    // DistKit/DKUpdateScreen.h), nil without the kit's screens; in store builds the kit's plain
    // screen base instead.
    std::shared_ptr<UIViewController> kitViewController(bool modal);

    void loadAppCache();
    void saveAppCache();
    void loadAppVersionUsageData();
    void startUsage();
    void stopUsage();
    void storeUsageTimeForCurrentVersion(const std::shared_ptr<NSNumber>& usageTime);
    // The usage in whole minutes, as seconds ("120" for 61 s); "0" without use.
    std::string currentUsageString() const;
    // The stored installation date (now without one) as "MM/dd/yyyy".
    std::string installationDateString() const;

    void registerObservers();
    void unregisterObservers();
    void didBecomeActiveActions();
    void didEnterBackgroundActions();

    // Logs the error, marks the last check failed and, for a check with feedback, shows it.
    void reportError(const std::shared_ptr<NSError>& error);

    // The update alert's dismissal.
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) override;

    // Properties.
    std::shared_ptr<DKUpdateManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKUpdateManagerDelegate>& delegate) { delegate_ = delegate; }
    uint64_t updateSetting() const { return updateSetting_; }
    void setUpdateSetting(uint64_t setting) { updateSetting_ = setting; }
    bool isCheckForUpdateOnLaunch() const { return checkForUpdateOnLaunch_; }
    void setCheckForUpdateOnLaunch(bool check) { checkForUpdateOnLaunch_ = check; }
    bool alwaysShowUpdateReminder() const { return alwaysShowUpdateReminder_; }
    void setAlwaysShowUpdateReminder(bool show) { alwaysShowUpdateReminder_ = show; }
    bool isShowingDirectInstallOption() const { return showDirectInstallOption_; }
    void setShowDirectInstallOption(bool show) { showDirectInstallOption_ = show; }
    bool isUpdateAvailable() const { return updateAvailable_; }
    void setUpdateAvailable(bool available);
    bool isCheckInProgress() const { return checkInProgress_; }
    void setCheckInProgress(bool inProgress);
    const std::shared_ptr<NSDate>& lastCheck() const { return lastCheck_; }
    // Kept and written to the defaults (synchronised).
    void setLastCheck(const std::shared_ptr<NSDate>& lastCheck);
    const std::shared_ptr<NSArray>& appVersions() const { return appVersions_; }
    // A non-empty array is copied; an empty or missing one becomes the placeholder list of the
    // running build.
    void setAppVersions(const std::shared_ptr<NSArray>& appVersions);
    const std::shared_ptr<NSNumber>& currentAppVersionUsageTime() const { return currentAppVersionUsageTime_; }
    const std::shared_ptr<NSDate>& usageStartTimestamp() const { return usageStartTimestamp_; }
    const std::optional<std::string>& companyName() const { return companyName_; }
    bool checkForTracker() const { return checkForTracker_; }
    void setCheckForTracker(bool check) { checkForTracker_ = check; }
    const std::shared_ptr<NSDictionary>& trackerConfig() const { return trackerConfig_; }
    bool isUpdateManagerDisabled() const { return disableUpdateManager_; }
    void setDisableUpdateManager(bool disable) { disableUpdateManager_ = disable; }
    // The update screen while it is shown; set by that screen. While it is set a finished check
    // raises no update alert and showUpdateView opens no second screen.
    const std::shared_ptr<UIViewController>& currentKitViewController() const { return currentKitViewController_; }
    void setCurrentKitViewController(std::shared_ptr<UIViewController> controller) {
        currentKitViewController_ = std::move(controller);
    }
    // The connection of the check under way; nil when none runs.
    std::shared_ptr<NSURLConnection> urlConnection() const;

    // The build recognised as installed, whether this run is the first of its build, and where
    // the usage file lives.
    const std::optional<std::string>& versionUUID() const { return versionUUID_; }
    const std::shared_ptr<NSNumber>& versionID() const { return versionID_; }
    bool isFirstStartAfterInstall() const { return firstStartAfterInstall_; }
    const std::string& currentAppVersion() const { return currentAppVersion_; }
    const std::string& uuid() const { return uuid_; }
    const std::string& usageDataFile() const { return usageDataFile_; }
    bool lastCheckFailed() const { return lastCheckFailed_; }
    bool isUpdateAlertShowing() const { return updateAlertShowing_; }

    // Key-value coding of the observable keys.
    id valueForKey(const std::string& key) override;
    bool automaticallyNotifiesObserversForKey(const std::string& key) const override;

protected:
    // The running executable's build UUID (the base manager's); a subclass may name another build.
    virtual std::string runningExecutableUUID() const { return executableUUID(); }

private:
    std::shared_ptr<DKUpdateManager> strongSelf();
    void sendRequest();
    void handleAnswer(const std::shared_ptr<NSData>& data);
    void markInstalled(const DKAppVersionMetaInfo& record);
    void showNoUpdateAlert();

    std::weak_ptr<DKUpdateManagerDelegate> delegate_;
    uint64_t updateSetting_ = 0;
    bool checkForUpdateOnLaunch_ = true;
    bool alwaysShowUpdateReminder_ = true;
    bool showDirectInstallOption_ = false;
    bool updateAvailable_ = false;
    bool checkInProgress_ = false;
    std::shared_ptr<NSDate> lastCheck_;
    std::shared_ptr<NSArray> appVersions_;
    std::shared_ptr<NSNumber> currentAppVersionUsageTime_;
    // The check under way; it holds this manager until it ends, not the other way round.
    std::weak_ptr<NSURLConnectionCollector> check_;
    std::shared_ptr<NSDate> usageStartTimestamp_;
    std::optional<std::string> companyName_;
    bool checkForTracker_ = false;
    std::shared_ptr<NSDictionary> trackerConfig_;
    bool disableUpdateManager_ = false;
    std::shared_ptr<UIViewController> currentKitViewController_;

    std::string currentAppVersion_;
    std::string uuid_;
    std::optional<std::string> versionUUID_;
    std::shared_ptr<NSNumber> versionID_;
    bool firstStartAfterInstall_ = false;
    bool showFeedback_ = false;
    bool updateAlertShowing_ = false;
    bool lastCheckFailed_ = false;
    bool sendUsageData_ = true;
    bool didEnterBackgroundState_ = false;
    // The alert's Show and Install buttons, by role (-1: none).
    long showButtonIndex_ = -1;
    long installButtonIndex_ = -1;
    std::shared_ptr<NSFileManager> fileManager_;
    std::string updateDir_;
    std::string usageDataFile_;
    DKKitActivationObservers observers_;
    id appWillTerminateObserver_;
    id appWillResignActiveObserver_;
};

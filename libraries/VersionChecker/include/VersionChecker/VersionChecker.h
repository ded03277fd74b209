// The new-version checker: asks the store's public lookup service for the
// app's record after start-up and whenever the app comes back from the
// background, compares the store's version with the running one, keeps the
// user's answers (ignore this version, remind me later) in the user defaults
// under the "VersionChecker" prefix, and shows an alert with the release notes
// unless its delegate declines. It also shows the local notes of what is new
// in a version just installed.
//
// Start-up: main() calls VersionChecker::load() before UIApplicationMain. It
// queues sharedInstance on the main thread; the instance's init queues its
// launch step, so the first check starts on a later pass of the main run loop,
// after the application delegate has finished launching and has set
// appStoreID.
//
// Threads: everything runs on the main thread except the lookup itself, which
// runs on a thread of its own per check. That thread works on a snapshot of the
// configuration taken on the main thread, holds the checker's monitor for its
// whole run and hands every result to the main thread, waiting each time. No
// main-thread code takes the monitor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"
#include "StoreKit/SKStoreProductViewController.h"
#include "UIKit/UIAlertView.h"
#include "VersionChecker/VersionCheckerDelegate.h"

class NSBundle;
class NSDate;
class NSDictionary;
class NSError;
class NSNotification;
class NSURL;
class UIViewController;

inline constexpr NSStringConstant VersionCheckerErrorDomain{"VersionCheckerErrorDomain"};
enum VersionCheckerErrorCode : long {
    VersionCheckerErrorBundleIdDoesNotMatchAppStore = 1,
    VersionCheckerErrorApplicationNotFoundOnAppStore = 2,
};

// The store web host of the app-page link ("itms-apps://<host>/app/id<n>"). Nothing
// fetches that link (opening it only records it), so it has no override.
inline constexpr NSStringConstant VersionCheckerAppStoreWebHost{"itunes.apple.com"};

// The two version orders of the checker: the string comparison with the numeric
// option (runs of digits compare by value: "1.10" > "1.9", "1.0" > "1", and
// "1.0a" > "1.0.1"). Not the kit's dk_versionCompare, which cuts at letters.
NSComparisonResult compareVersion(const std::string& version, const std::string& other);
NSComparisonResult compareVersionDescending(const std::string& version, const std::string& other);

class VersionChecker;

class VersionChecker : public NSObject, public UIAlertViewDelegate, public SKStoreProductViewControllerDelegate {
public:
    // What the check's thread reads, copied on the main thread when the check starts.
    struct CheckConfiguration {
        uint64_t appStoreID = 0;
        std::shared_ptr<NSString> applicationBundleID;
        std::shared_ptr<NSString> applicationVersion;
        std::shared_ptr<NSString> appStoreCountry;
        std::shared_ptr<NSString> remoteVersionsPlistURL;
        bool previewMode = false;
        bool useAppStoreDetailsIfNoPlistEntryFound = false;
        bool verboseLogging = false;
    };

    // Use create() (or sharedInstance()): the checker is usable after init().
    VersionChecker() = default;
    ~VersionChecker() override;
    static std::shared_ptr<VersionChecker> create();

    // The load-time step, called by main() before UIApplicationMain: queues
    // sharedInstance on the main thread without waiting.
    static void load();
    // The process's checker, made with init() on first use. Main thread only.
    static std::shared_ptr<VersionChecker> sharedInstance();

    // Observes will-enter-foreground and device-orientation changes, fills the
    // defaults, and queues applicationLaunched on the main thread without waiting.
    virtual void init();

    std::string className() const override { return "VersionChecker"; }

    // Configuration (main thread).
    uint64_t appStoreID() const { return appStoreID_; }
    void setAppStoreID(uint64_t appStoreID) { appStoreID_ = appStoreID; }
    std::shared_ptr<NSString> remoteVersionsPlistURL() const { return remoteVersionsPlistURL_; }
    void setRemoteVersionsPlistURL(const std::shared_ptr<NSString>& url) { remoteVersionsPlistURL_ = url; }
    std::shared_ptr<NSString> localVersionsPlistPath() const { return localVersionsPlistPath_; }
    void setLocalVersionsPlistPath(const std::shared_ptr<NSString>& path) { localVersionsPlistPath_ = path; }
    std::shared_ptr<NSString> applicationVersion() const { return applicationVersion_; }
    void setApplicationVersion(const std::shared_ptr<NSString>& version) { applicationVersion_ = version; }
    std::shared_ptr<NSString> applicationBundleID() const { return applicationBundleID_; }
    void setApplicationBundleID(const std::shared_ptr<NSString>& bundleID) { applicationBundleID_ = bundleID; }
    std::shared_ptr<NSString> appStoreCountry() const { return appStoreCountry_; }
    void setAppStoreCountry(const std::shared_ptr<NSString>& country) { appStoreCountry_ = country; }
    bool showOnFirstLaunch() const { return showOnFirstLaunch_; }
    void setShowOnFirstLaunch(bool value) { showOnFirstLaunch_ = value; }
    bool groupNotesByVersion() const { return groupNotesByVersion_; }
    void setGroupNotesByVersion(bool value) { groupNotesByVersion_ = value; }
    float checkPeriod() const { return checkPeriod_; }
    void setCheckPeriod(float days) { checkPeriod_ = days; }
    float remindPeriod() const { return remindPeriod_; }
    void setRemindPeriod(float days) { remindPeriod_ = days; }
    bool useAllAvailableLanguages() const { return useAllAvailableLanguages_; }
    void setUseAllAvailableLanguages(bool value) { useAllAvailableLanguages_ = value; }
    bool disableAlertViewResizing() const { return disableAlertViewResizing_; }
    void setDisableAlertViewResizing(bool value) { disableAlertViewResizing_ = value; }
    bool displayAppUsingStorekitIfAvailable() const { return displayAppUsingStorekitIfAvailable_; }
    void setDisplayAppUsingStorekitIfAvailable(bool value) { displayAppUsingStorekitIfAvailable_ = value; }
    bool useAppStoreDetailsIfNoPlistEntryFound() const { return useAppStoreDetailsIfNoPlistEntryFound_; }
    void setUseAppStoreDetailsIfNoPlistEntryFound(bool value) { useAppStoreDetailsIfNoPlistEntryFound_ = value; }
    bool checkAtLaunch() const { return checkAtLaunch_; }
    void setCheckAtLaunch(bool value) { checkAtLaunch_ = value; }
    bool verboseLogging() const { return verboseLogging_; }
    void setVerboseLogging(bool value) { verboseLogging_ = value; }
    bool previewMode() const { return previewMode_; }
    void setPreviewMode(bool value) { previewMode_ = value; }

    // The alert texts: the property when set, else the localised default.
    std::shared_ptr<NSString> inThisVersionTitle() const;
    void setInThisVersionTitle(const std::shared_ptr<NSString>& text) { inThisVersionTitle_ = text; }
    std::shared_ptr<NSString> updateAvailableTitle() const;
    void setUpdateAvailableTitle(const std::shared_ptr<NSString>& text) { updateAvailableTitle_ = text; }
    std::shared_ptr<NSString> versionLabelFormat() const;
    void setVersionLabelFormat(const std::shared_ptr<NSString>& text) { versionLabelFormat_ = text; }
    std::shared_ptr<NSString> okButtonLabel() const;
    void setOkButtonLabel(const std::shared_ptr<NSString>& text) { okButtonLabel_ = text; }
    std::shared_ptr<NSString> ignoreButtonLabel() const;
    void setIgnoreButtonLabel(const std::shared_ptr<NSString>& text) { ignoreButtonLabel_ = text; }
    std::shared_ptr<NSString> remindButtonLabel() const;
    void setRemindButtonLabel(const std::shared_ptr<NSString>& text) { remindButtonLabel_ = text; }
    std::shared_ptr<NSString> downloadButtonLabel() const;
    void setDownloadButtonLabel(const std::shared_ptr<NSString>& text) { downloadButtonLabel_ = text; }

    // The link Download opens; by default the store's app page of appStoreID.
    std::shared_ptr<NSURL> updateURL() const;
    void setUpdateURL(const std::shared_ptr<NSURL>& url) { updateURL_ = url; }

    // The delegate; when none is set, the application's delegate when it adopts
    // the protocol (kept weakly from then on).
    std::shared_ptr<VersionCheckerDelegate> delegate();
    void setDelegate(const std::shared_ptr<VersionCheckerDelegate>& delegate) { delegate_ = delegate; }

    // Persistent state in the standard user defaults. Every setter writes and
    // synchronises, except setViewedVersionDetails, which does not synchronise.
    std::shared_ptr<NSString> lastVersion() const;
    void setLastVersion(const std::shared_ptr<NSString>& version);
    bool viewedVersionDetails() const;
    void setViewedVersionDetails(bool viewed);
    std::shared_ptr<NSString> ignoredVersion() const;
    void setIgnoredVersion(const std::shared_ptr<NSString>& version);
    std::shared_ptr<NSDate> lastChecked() const;
    void setLastChecked(const std::shared_ptr<NSDate>& date);
    std::shared_ptr<NSDate> lastReminded() const;
    void setLastReminded(const std::shared_ptr<NSDate>& date);

    // Run-time state.
    std::shared_ptr<NSDictionary> remoteVersionsDict() const { return remoteVersionsDict_; }
    void setRemoteVersionsDict(const std::shared_ptr<NSDictionary>& dict);
    std::shared_ptr<NSError> downloadError() const { return downloadError_; }
    void setDownloadError(const std::shared_ptr<NSError>& error) { downloadError_ = error; }
    std::shared_ptr<UIAlertView> visibleLocalAlert() const { return visibleLocalAlert_; }
    std::shared_ptr<UIAlertView> visibleRemoteAlert() const { return visibleRemoteAlert_; }
    bool currentlyChecking() const { return currentlyChecking_; }

    // The check cycle.
    void applicationLaunched();
    void applicationWillEnterForeground(const std::shared_ptr<NSNotification>& notification);
    bool shouldCheckForNewVersion();
    void checkForNewVersion();
    void checkIfNewVersion();
    void downloadedVersionsData();
    void setAppStoreIDOnMainThread(const id& object);

    void openAppPageInAppStore();

    std::shared_ptr<NSString> localizedStringForKey(const std::string& key, const std::string& defaultText) const;

    // Versions dictionaries: version string -> notes (a string, or an array of strings joined with "\n").
    static std::shared_ptr<NSString> mostRecentVersionInDict(const std::shared_ptr<NSDictionary>& dict);
    static std::shared_ptr<NSString> versionDetailsInDict(const std::shared_ptr<NSString>& version,
                                                          const std::shared_ptr<NSDictionary>& dict);
    std::shared_ptr<NSString> versionDetailsSince(const std::shared_ptr<NSString>& version,
                                                  const std::shared_ptr<NSDictionary>& dict) const;
    // The local notes, cached once worked out.
    std::shared_ptr<NSString> versionDetails();

    std::shared_ptr<UIAlertView> alertViewWithTitle(const std::shared_ptr<NSString>& title,
                                                    const std::shared_ptr<NSString>& details,
                                                    const std::shared_ptr<NSString>& defaultButton,
                                                    const std::shared_ptr<NSString>& cancelButton);

    // A record's value for a key: the value of a decoded record (a dictionary),
    // or what the key scanner reads from a record kept as text; nil otherwise.
    static id valueForKeyInJSON(const std::string& key, const id& json);

    // The alert's and the store sheet's delegate.
    void willPresentAlertView(UIAlertView& alertView) override;
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) override;
    void productViewControllerDidFinish(SKStoreProductViewController& controller) override;

    // The lookup address of a check: the store lookup's base address, the country and the query.
    static std::shared_ptr<NSString> lookupAddress(const CheckConfiguration& configuration);

private:
    enum class AlertButtonRole { Download, Remind, Ignore };

    CheckConfiguration snapshot() const;
    void checkForNewVersionInBackground(CheckConfiguration configuration);
    void resizeAlertView(UIAlertView& alertView);
    void didRotate();
    std::shared_ptr<NSDictionary> localVersionsDict();
    std::shared_ptr<UIViewController> presentingController();
    void tellFailure(const std::shared_ptr<NSError>& error);
    void tellDetected(const std::shared_ptr<NSString>& version, const std::shared_ptr<NSString>& details);
    void verbose(const std::string& text) const;

    uint64_t appStoreID_ = 0;
    std::shared_ptr<NSString> remoteVersionsPlistURL_;
    std::shared_ptr<NSString> localVersionsPlistPath_;
    std::shared_ptr<NSString> applicationVersion_;
    std::shared_ptr<NSString> applicationBundleID_;
    std::shared_ptr<NSString> appStoreCountry_;
    bool showOnFirstLaunch_ = false;
    bool groupNotesByVersion_ = false;
    float checkPeriod_ = 0.0f;
    float remindPeriod_ = 1.0f;
    std::shared_ptr<NSString> inThisVersionTitle_;
    std::shared_ptr<NSString> updateAvailableTitle_;
    std::shared_ptr<NSString> versionLabelFormat_;
    std::shared_ptr<NSString> okButtonLabel_;
    std::shared_ptr<NSString> ignoreButtonLabel_;
    std::shared_ptr<NSString> remindButtonLabel_;
    std::shared_ptr<NSString> downloadButtonLabel_;
    bool useAllAvailableLanguages_ = true;
    bool disableAlertViewResizing_ = false;
    bool displayAppUsingStorekitIfAvailable_ = true;
    bool useAppStoreDetailsIfNoPlistEntryFound_ = false;
    bool checkAtLaunch_ = true;
    bool verboseLogging_ = false;
    bool previewMode_ = false;
    std::shared_ptr<NSURL> updateURL_;
    std::weak_ptr<VersionCheckerDelegate> delegate_;

    std::shared_ptr<NSDictionary> remoteVersionsDict_;
    std::shared_ptr<NSError> downloadError_;
    std::shared_ptr<NSString> versionDetails_;
    std::shared_ptr<UIAlertView> visibleLocalAlert_;
    std::shared_ptr<UIAlertView> visibleRemoteAlert_;
    // The role of each button of the visible remote alert, by index.
    std::vector<AlertButtonRole> remoteAlertRoles_;
    bool currentlyChecking_ = false;
    // Filled once each, at first need (process-wide in effect: the app has one checker).
    std::shared_ptr<NSDictionary> localVersionsDict_;
    bool localVersionsLoaded_ = false;
    mutable std::shared_ptr<NSBundle> localizationBundle_;
};

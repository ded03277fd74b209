/*
 * Asks the distribution server for the app's builds, works out whether one is newer than the
 * running build and offers it through an alert, the update screen or an installation link. A check
 * runs from checkForUpdate through sendRequest to handleAnswer, which stores the list, lets
 * checkUpdateAvailable set updateAvailable_ and shows the alerts. The list and the installed
 * build's id are kept in the user defaults, so init can judge the cached list before any request.
 * The manager also adds up the running build's usage time, kept in a file and sent with a request
 * when sendUsageData_ is set.
 */
#include "DistKit/DKUpdateManager.h"

#include <cmath>
#include <mutex>

#include "DKKitValues.h"
#include "DistKit/DKAppVersionMetaInfo.h"
#include "DistKit/DKCrashManager.h"
#include "DistKit/DKKitBaseViewController.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKUpdateScreen.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"

namespace {

constexpr char kLastCheckKey[] = "DKUpdateDateOfLastCheck";
constexpr char kArrayOfLastCheckKey[] = "DKUpdateArrayOfLastCheck";
constexpr char kInstalledUUIDKey[] = "DKUpdateInstalledUUID";
constexpr char kInstalledVersionIDKey[] = "DKUpdateInstalledVersionID";
constexpr char kCompanyNameKey[] = "DKUpdateCurrentCompanyName";
constexpr char kUsageTimeForUUIDKey[] = "DKUpdateUsageTimeForUUID";
constexpr char kDateOfVersionInstallationKey[] = "DKUpdateDateOfVersionInstallation";
// Names the value inside the usage file's archive; the keys above it belong to the user defaults.
constexpr char kUsageTimeOfCurrentVersionKey[] = "DKUpdateUsageTimeOfCurrentVersion";
constexpr char kCheckForUpdateSelector[] = "checkForUpdate";

// Update alerts are tagged: 0 for an optional build, 2 for a required one.
constexpr long kOptionalUpdateAlertTag = 0;
constexpr long kMandatoryUpdateAlertTag = 2;

using DKKitValues::kitText;

using DKKitValues::textOf;

using DKKitValues::infoString;

// The check's load. A redirect is not followed: the redirect answer itself is the answer. A 404
// ends the load as soon as it arrives, as a failure of the check.
class UpdateCheckLoad final : public NSURLConnectionCollector {
public:
    using NSURLConnectionCollector::NSURLConnectionCollector;

    std::optional<std::shared_ptr<NSURLRequest>> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        // An optional that holds a null request refuses the redirect. The first call has no
        // redirect response, and its request passes unchanged.
        if (redirectResponse) return std::shared_ptr<NSURLRequest>();
        return request;
    }

    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<NSURLResponse>& response) override {
        const auto http = as<NSHTTPURLResponse>(response);
        // Only 404 ends the load here; an answer with another status goes on to the base class.
        // The return matters, because failWithError has already given the load its result.
        if (http && http->statusCode() == 404) {
            failWithError(NSError::errorWithDescription(
                kDKUpdateErrorDomain, DKUpdateAPIServerReturnedInvalidStatus,
                NSString::stringWithFormat("Kit API received HTTP Status Code %ld", 404L)->text()));
            return;
        }
        NSURLConnectionCollector::connectionDidReceiveResponse(connection, response);
    }

    std::string className() const override { return "UpdateCheckLoad"; }
};

}  // namespace

DKUpdateManager::DKUpdateManager() = default;

DKUpdateManager::~DKUpdateManager() {
    unregisterObservers();
    const auto center = NSNotificationCenter::defaultCenter();
    // Observers added with a block stay registered until they are removed, so the center would
    // keep both after the manager is gone.
    for (id* observer : {&appWillTerminateObserver_, &appWillResignActiveObserver_}) {
        if (*observer) center->removeObserver(observer->get());
        *observer = nullptr;
    }
    if (const auto check = check_.lock()) check->cancel();
}

std::shared_ptr<DKUpdateManager> DKUpdateManager::strongSelf() {
    return std::static_pointer_cast<DKUpdateManager>(self());
}

// MARK: - Creation and properties

void DKUpdateManager::init() {
    DKKitBaseManager::init();
    // Once per process, and before loadAppCache below, which unarchives records of this class.
    static std::once_flag registered;
    std::call_once(registered, &DKAppVersionMetaInfo::registerForUnarchiving);

    delegate_.reset();
    checkInProgress_ = false;
    updateAvailable_ = false;
    lastCheckFailed_ = false;
    // The version and the UUID have to be set before the cache and the usage data are loaded,
    // since the two loads compare with them.
    currentAppVersion_ = infoString("CFBundleVersion");
    uuid_ = runningExecutableUUID();
    versionUUID_.reset();
    versionID_ = nullptr;
    companyName_.reset();
    sendUsageData_ = true;
    disableUpdateManager_ = false;
    checkForTracker_ = false;
    firstStartAfterInstall_ = false;
    currentAppVersionUsageTime_ = NSNumber::numberWithDouble(0);
    showDirectInstallOption_ = false;
    alwaysShowUpdateReminder_ = true;
    checkForUpdateOnLaunch_ = true;
    updateSetting_ = 0;

    const auto defaults = NSUserDefaults::standardUserDefaults();
    lastCheck_ = as<NSDate>(defaults->objectForKey(kLastCheckKey));
    // shouldCheckForUpdates dereferences lastCheck_, so it gets a date even when nothing is
    // stored.
    if (!lastCheck_) lastCheck_ = NSDate::distantPast();

    if (!DKKitBundle())
        NSLogFormat("[DistKit] WARNING: %@ is missing, make sure it is added!", std::string(DKKitResourcesBundleName));

    fileManager_ = std::make_shared<NSFileManager>();
    const auto folders = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, true);
    const auto base = folders ? as<NSString>(folders->firstObject()) : nullptr;
    updateDir_ = (base ? base->text() : std::string()) + "/" + DKKitSettingsFolderName;
    if (!fileManager_->fileExistsAtPath(updateDir_)) {
        // 0755 is octal: the owner may write the folder, others may only read and enter it.
        const auto attributes = NSDictionary::dictionaryWithPairs(
            {{NSString::stringWithText("NSFilePosixPermissions"), NSNumber::numberWithInt(0755)}});
        (void)fileManager_->createDirectoryAtPath(updateDir_, true, attributes, nullptr);
    }
    usageDataFile_ = updateDir_ + "/DKUpdateManager.plist";

    // The order counts: the two loads need the values and paths set above, and the clock starts
    // once the earlier total is known.
    loadAppCache();
    loadAppVersionUsageData();
    startUsage();

    const auto center = NSNotificationCenter::defaultCenter();
    // A strong pointer would make the notification center keep the manager alive, and the
    // destructor that removes the observers would never run.
    const std::weak_ptr<DKUpdateManager> weakSelf = strongSelf();
    const auto stop = [weakSelf](const std::shared_ptr<NSNotification>&) {
        if (const auto manager = weakSelf.lock()) manager->stopUsage();
    };
    appWillTerminateObserver_ = center->addObserverForName(UIApplicationWillTerminateNotification, nullptr,
                                                           NSOperationQueue::mainQueue(), stop);
    appWillResignActiveObserver_ = center->addObserverForName(UIApplicationWillResignActiveNotification, nullptr,
                                                              NSOperationQueue::mainQueue(), stop);
}

void DKUpdateManager::setUpdateAvailable(bool available) {
    setAndNotify("updateAvailable", updateAvailable_, available);
}

void DKUpdateManager::setCheckInProgress(bool inProgress) {
    setAndNotify("checkInProgress", checkInProgress_, inProgress);
}

void DKUpdateManager::setLastCheck(const std::shared_ptr<NSDate>& lastCheck) {
    lastCheck_ = lastCheck;
    const auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(lastCheck_, kLastCheckKey);
    (void)defaults->synchronize();
}

bool DKUpdateManager::automaticallyNotifiesObserversForKey(const std::string& key) const {
    // Announced by hand in setAppVersions.
    if (key == "appVersions") return false;
    return DKKitBaseManager::automaticallyNotifiesObserversForKey(key);
}

id DKUpdateManager::valueForKey(const std::string& key) {
    if (key == "checkInProgress") return NSNumber::numberWithBool(checkInProgress_);
    if (key == "updateAvailable") return NSNumber::numberWithBool(updateAvailable_);
    if (key == "appVersions") return appVersions_;
    return DKKitBaseManager::valueForKey(key);
}

void DKUpdateManager::setAppVersions(const std::shared_ptr<NSArray>& appVersions) {
    // The pointers are compared. Null set over null still announces, because the placeholder is
    // about to take the empty place.
    const bool announce = appVersions != appVersions_ || !appVersions_;
    if (announce) willChangeValueForKey("appVersions");
    if (appVersions && appVersions->count() > 0) {
        appVersions_ = NSArray::arrayWithArray(*appVersions);
    } else {
        // The placeholder of the running build, so that there is always a newest record.
        auto placeholder = std::make_shared<DKAppVersionMetaInfo>();
        placeholder->setName(dk_appName(DKKitLocalizedString("KitAppNamePlaceholder")));
        // With the running version as its own, the placeholder compares as equal in
        // checkUpdateAvailable and never looks like a newer version.
        placeholder->setVersion(currentAppVersion_);
        placeholder->setShortVersion(infoString("CFBundleShortVersionString"));
        appVersions_ = NSArray::arrayWithObjects({placeholder});
    }
    if (announce) didChangeValueForKey("appVersions");
}

std::shared_ptr<DKAppVersionMetaInfo> DKUpdateManager::newestAppVersion() const {
    // The first record counts as the newest: the list keeps the server's order and is not sorted
    // here.
    return appVersions_ ? as<DKAppVersionMetaInfo>(appVersions_->firstObject()) : nullptr;
}

// MARK: - Usage time

void DKUpdateManager::loadAppVersionUsageData() {
    // Stays 0 when the file is missing, cannot be read or holds no usable number.
    currentAppVersionUsageTime_ = NSNumber::numberWithDouble(0);
    const auto defaults = NSUserDefaults::standardUserDefaults();
    const auto storedUUID = textOf(defaults->objectForKey(kUsageTimeForUUIDKey));
    if (storedUUID && *storedUUID == uuid_) {
        // The same build as before: its usage so far, when the file reads.
        if (fileManager_->fileExistsAtPath(usageDataFile_)) {
            const auto data = NSData::dataWithContentsOfFile(usageDataFile_);
            if (data) {
                NSKeyedUnarchiver unarchiver(data);
                if (!unarchiver.error()) {
                    const auto usage = as<NSNumber>(unarchiver.decodeObjectForKey(kUsageTimeOfCurrentVersionKey));
                    // A stored NaN or infinity would spoil each later sum, as stopUsage adds to
                    // this value.
                    if (usage && std::isfinite(usage->doubleValue())) currentAppVersionUsageTime_ = usage;
                }
            }
        }
        // The installation date is left alone for a known build; it is written only below, when
        // the UUID changes.
        return;
    }
    // The first run, or another build: its installation starts now.
    defaults->setObjectForKey(NSNumber::numberWithDouble(NSDate::date()->timeIntervalSinceReferenceDate()),
                              kDateOfVersionInstallationKey);
    defaults->setObjectForKey(NSString::stringWithText(uuid_), kUsageTimeForUUIDKey);
    (void)defaults->synchronize();
    // Overwrites the total of the build that ran before, in the file and in memory.
    storeUsageTimeForCurrentVersion(NSNumber::numberWithDouble(0));
}

void DKUpdateManager::startUsage() { usageStartTimestamp_ = NSDate::date(); }

void DKUpdateManager::stopUsage() {
    const auto now = NSDate::date();
    // Without a start nothing is added. With 90 seconds stored and a start 30 seconds ago, the new
    // total is 120.
    const double since = usageStartTimestamp_ ? now->timeIntervalSinceDate(*usageStartTimestamp_) : 0;
    storeUsageTimeForCurrentVersion(NSNumber::numberWithDouble(since + currentAppVersionUsageTime_->doubleValue()));
    // Every second counts once: a second stop after one start (resign-active, then terminate)
    // adds only the time since the first.
    usageStartTimestamp_ = now;
}

void DKUpdateManager::storeUsageTimeForCurrentVersion(const std::shared_ptr<NSNumber>& usageTime) {
    NSKeyedArchiver archiver;
    archiver.encodeObject(usageTime, kUsageTimeOfCurrentVersionKey);
    const auto data = archiver.encodedData();
    // Written atomically, so a failed write leaves the earlier file whole. The value in memory
    // changes either way.
    if (data) (void)data->writeToFile(usageDataFile_, true);
    currentAppVersionUsageTime_ = usageTime;
}

std::string DKUpdateManager::currentUsageString() const {
    const double usage = currentAppVersionUsageTime_ ? currentAppVersionUsageTime_->doubleValue() : 0;
    // Rounds up to whole minutes but gives seconds: 61 becomes ceil(61 / 60) * 60 = 120. The usage
    // is the total at the last stop, not up to this moment.
    if (usage > 0) return NSString::stringWithFormat("%.0f", std::ceil(usage / 60.0) * 60.0)->text();
    return "0";
}

std::string DKUpdateManager::installationDateString() const {
    const auto stored =
        as<NSNumber>(NSUserDefaults::standardUserDefaults()->objectForKey(kDateOfVersionInstallationKey));
    // Stored as seconds since the reference date by loadAppVersionUsageData. Without it today's
    // date stands in.
    const auto date = stored ? NSDate::dateWithTimeIntervalSinceReferenceDate(stored->doubleValue()) : NSDate::date();
    NSDateFormatter formatter;
    formatter.setDateFormat("MM/dd/yyyy");
    const auto text = formatter.stringFromDate(date);
    return text ? text->text() : std::string();
}

// MARK: - The version cache

void DKUpdateManager::loadAppCache() {
    const auto defaults = NSUserDefaults::standardUserDefaults();
    versionUUID_ = textOf(defaults->objectForKey(kInstalledUUIDKey));
    // True until markInstalled has stored this build's UUID, which needs a record listing that
    // UUID; until then each launch counts as the first.
    firstStartAfterInstall_ = !versionUUID_ || *versionUUID_ != uuid_;
    versionID_ = as<NSNumber>(defaults->objectForKey(kInstalledVersionIDKey));
    companyName_ = textOf(defaults->objectForKey(kCompanyNameKey));

    std::shared_ptr<NSArray> cached;
    if (const auto data = defaults->dataForKey(kArrayOfLastCheckKey))
        cached = as<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    if (cached) {
        // Only the records of the cache count; anything else in it is left out.
        std::vector<id> records;
        for (const id& element : *cached) {
            if (isKind<DKAppVersionMetaInfo>(element)) records.push_back(element);
        }
        setAppVersions(NSArray::arrayWithObjects(std::move(records)));
        // An update found in an earlier process is known again at once, without a request.
        checkUpdateAvailable();
    } else {
        setAppVersions(nullptr);
    }
}

void DKUpdateManager::saveAppCache() {
    const auto defaults = NSUserDefaults::standardUserDefaults();
    // A missing value leaves the stored one in place: the keys are only overwritten here, not
    // removed.
    if (companyName_) defaults->setObjectForKey(NSString::stringWithText(*companyName_), kCompanyNameKey);
    if (versionUUID_) defaults->setObjectForKey(NSString::stringWithText(*versionUUID_), kInstalledUUIDKey);
    if (versionID_) defaults->setObjectForKey(versionID_, kInstalledVersionIDKey);
    if (const auto archive = NSKeyedArchiver::archivedDataWithRootObject(appVersions_)) {
        defaults->setObjectForKey(archive, kArrayOfLastCheckKey);
    }
    (void)defaults->synchronize();
}

// MARK: - Decisions

void DKUpdateManager::markInstalled(const DKAppVersionMetaInfo& record) {
    // versionID_ is the mark that later uploads under the same version string are measured against
    // in checkUpdateAvailable.
    versionUUID_ = uuid_;
    versionID_ = record.versionID();
    saveAppCache();
}

void DKUpdateManager::checkUpdateAvailable() {
    const auto newest = newestAppVersion();
    if (!newest) return;
    const std::string newestVersion = newest->version().value_or("");
    // The version text decides first: a newest 12 against a running 10 is an update whatever the
    // ids and UUIDs say.
    const auto order = dk_versionCompare(newestVersion, currentAppVersion_);
    if (order == NSComparisonResult::NSOrderedDescending) {
        setUpdateAvailable(true);
        return;
    }
    if (order == NSComparisonResult::NSOrderedAscending) return;

    setUpdateAvailable(false);
    // The UUID ties the running build to its record. With uploads 7 and 6 both under version 10
    // and the running UUID in 6, the loop below marks 6 as installed, and upload 7 makes an update
    // available.
    if (firstStartAfterInstall_) {
        if (newest->hasUUID(uuid_)) {
            markInstalled(*newest);
            return;
        }
        // An older upload under the same version string may be the installed one.
        for (std::size_t i = 1; i < appVersions_->count(); ++i) {
            const auto record = as<DKAppVersionMetaInfo>(appVersions_->objectAtIndex(i));
            if (!record) break;
            if (record->hasUUID(uuid_)) {
                markInstalled(*record);
                setUpdateAvailable(true);
                break;
            }
            // The search ends at the first record of another version, which relies on the list
            // running from newest to oldest.
            if (!record->version() || *record->version() != newestVersion) break;
        }
        return;
    }
    // A newer upload under the same version string. Without an id on either side this rule says
    // nothing (there is nothing to compare).
    if (newest->versionID() && versionID_ && newest->versionID()->compare(*versionID_) > 0) setUpdateAvailable(true);
}

// A required build counts even when a newer optional one stands above it. Running 10 against 13
// optional, 12 required and 10 gives true: the walk ends at the first record that is not newer, so
// the list has to run from newest to oldest.
bool DKUpdateManager::hasNewerMandatoryVersion() const {
    if (!appVersions_) return false;
    bool mandatory = false;
    for (const id& element : *appVersions_) {
        const auto record = as<DKAppVersionMetaInfo>(element);
        if (!record) break;
        if (dk_versionCompare(record->version().value_or(""), currentAppVersion_) !=
            NSComparisonResult::NSOrderedDescending) {
            break;
        }
        if (record->mandatory() && record->mandatory()->boolValue()) mandatory = true;
    }
    return mandatory;
}

// Setting 0 is due each time, 1 once a day, and others never count as due. A last check 30 hours
// ago gives 108000 / 86400 = 1.25 days and is due under setting 1.
bool DKUpdateManager::shouldCheckForUpdates() const {
    switch (updateSetting_) {
        case 0:
            return true;
        case 1: {
            const double since = std::fabs(NSDate::date()->timeIntervalSinceDate(*lastCheck_));
            return since / 86400.0 >= 1.0;
        }
        default:
            return false;
    }
}

// MARK: - When checks run

void DKUpdateManager::startManager() {
    if (disableUpdateManager_) return;
    DKKitLog("INFO", "Starting UpdateManager");
    // A wanted tracker answer overrides both the launch switch and the date.
    if (checkForTracker_ || (checkForUpdateOnLaunch_ && shouldCheckForUpdates())) {
        // Not active at this moment: no launch check. The observers are registered all the same,
        // and a start in the background counts as a background period, so that the return from it
        // checks (otherwise the manager would never react in this process).
        if (UIApplication::sharedApplication()->applicationState() != UIApplicationState::Active) {
            didEnterBackgroundActions();
        } else {
            performAfterDelay(self(),
                              NSSelector{kCheckForUpdateSelector,
                                         [](const id& manager, const id&) {
                                             std::static_pointer_cast<DKUpdateManager>(manager)->checkForUpdate();
                                         }},
                              nullptr, 1.0);
        }
    }
    // Also without a launch check, since a later return from the background may need one.
    registerObservers();
}

void DKUpdateManager::registerObservers() {
    const std::weak_ptr<DKUpdateManager> weakSelf = strongSelf();
    observers_.add(
        [weakSelf] {
            if (const auto manager = weakSelf.lock()) manager->didBecomeActiveActions();
        },
        [weakSelf] {
            if (const auto manager = weakSelf.lock()) manager->didEnterBackgroundActions();
        });
}

void DKUpdateManager::unregisterObservers() { observers_.remove(); }

void DKUpdateManager::didEnterBackgroundActions() {
    // Reads the real state, so a call while the app is merely inactive does not count as a
    // background stay.
    didEnterBackgroundState_ = UIApplication::sharedApplication()->applicationState() == UIApplicationState::Background;
}

void DKUpdateManager::didBecomeActiveActions() {
    // A short interruption makes the app inactive and active again without a background stay; it
    // starts no check, and the usage clock runs on from the last stop.
    if (disableUpdateManager_ || !didEnterBackgroundState_) return;
    didEnterBackgroundState_ = false;
    // stopUsage left the clock at the moment the app resigned; without a new start the time in the
    // background would count as usage.
    startUsage();
    if (checkForUpdateOnLaunch_) checkForUpdate();
}

void DKUpdateManager::checkForUpdate() {
    // A disabled manager still asks when the tracker is wanted, as its configuration comes in the
    // same answer.
    if (disableUpdateManager_) {
        if (checkForTracker_) checkForUpdateShowFeedback(false);
        return;
    }
    // A required update known from the cache or an earlier answer is shown before the server
    // replies, and also when it cannot be reached.
    if (updateAvailable_ && hasNewerMandatoryVersion()) showCheckForUpdateAlert();
    checkForUpdateShowFeedback(false);
}

void DKUpdateManager::checkForUpdateShowFeedback(bool showFeedback) {
    if (isAppStoreEnvironment() || checkInProgress_) return;
    // Kept in a member because the answer comes later; handleAnswer and reportError read it to
    // decide on alerts.
    showFeedback_ = showFeedback;
    setCheckInProgress(true);
    // The date is passed over for the tracker, for an open update screen and for setting 2. With
    // setting 1 and a check 3 hours ago the call ends here; with setting 2, which is never due by
    // itself, it goes on to the server.
    if (!checkForTracker_ && !currentKitViewController_ && !shouldCheckForUpdates() && updateSetting_ != 2) {
        DKKitLog("INFO", "Update not needed right now");
        setCheckInProgress(false);
        return;
    }
    sendRequest();
}

// MARK: - The request

void DKUpdateManager::sendRequest() {
    std::string path =
        NSString::stringWithFormat("api/2/apps/%@?format=json&extended=true%@&sdk=%@&sdk_version=%@&uuid=%@",
                                   dk_URLEncodedString(encodedAppIdentifier()), "", "DistKit", "3.5.5", uuid_)
            ->text();
    // The app identifier and the build's UUID go out in either case; system, device, language and
    // usage only with sendUsageData_.
    if (sendUsageData_) {
        const auto systemVersion = UIDevice::currentDevice()->systemVersion();
        const auto languages = NSBundle::mainBundle()->preferredLocalizations();
        const auto language = languages ? textOf(languages->firstObject()) : std::nullopt;
        path += NSString::stringWithFormat(
                    "&app_version=%@&os=iOS&os_version=%@&device=%@&lang=%@&first_start_at=%@&usage_time=%@",
                    dk_URLEncodedString(infoString("CFBundleVersion")),
                    dk_URLEncodedString(systemVersion ? systemVersion->text() : std::string()),
                    dk_URLEncodedString(getDevicePlatform()), dk_URLEncodedString(language.value_or("")),
                    dk_URLEncodedString(installationDateString()), dk_URLEncodedString(currentUsageString()))
                    ->text();
    }
    if (checkForTracker_) path += "&jmc=yes";
    const std::string address = serverURL() + path;
    DKKitLog("INFO", "Sending api request to %@", address);

    const auto url = NSURL::URLWithString(address);
    if (url) {
        const auto request = NSMutableURLRequest::requestWithURL(url);
        request->setHTTPMethod("GET");
        request->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
        request->setTimeoutInterval(10.0);
        request->setValueForHTTPHeaderField(NSString::stringWithText("DistKit/iOS"), "User-Agent");
        request->setValueForHTTPHeaderField(NSString::stringWithText("gzip"), "Accept-Encoding");
        // The block holds the manager until the load ends. Each way out clears checkInProgress_,
        // here or at the start of handleAnswer, or no further check would run.
        const auto self = strongSelf();
        const auto check = std::make_shared<UpdateCheckLoad>([self](const std::shared_ptr<NSURLResponse>&,
                                                                    const std::shared_ptr<NSData>& data,
                                                                    const std::shared_ptr<NSError>& error) {
            if (error) {
                self->setCheckInProgress(false);
                self->reportError(error);
            } else {
                self->handleAnswer(data);
            }
        });
        check->setCachesResponse(true);
        check->start(request, NSDefaultRunLoopMode);
        // Weak here: the manager only needs it to cancel the load or to hand out its connection
        // while it runs.
        check_ = check;
    }
    // No load was started, so nothing else would end the check.
    if (!url) {
        setCheckInProgress(false);
        reportError(NSError::errorWithDescription(kDKUpdateErrorDomain, DKUpdateAPIClientCannotCreateConnection,
                                                  "Url Connection could not be created."));
    }
}

std::shared_ptr<NSURLConnection> DKUpdateManager::urlConnection() const {
    const auto check = check_.lock();
    return check && !check->isFinished() ? check->connection() : nullptr;
}

void DKUpdateManager::handleAnswer(const std::shared_ptr<NSData>& data) {
    setCheckInProgress(false);
    // Feedback is asked for one check only, so the wish ends with it.
    const auto finish = [this] { showFeedback_ = false; };
    if (!data || data->length() == 0) {
        reportError(NSError::errorWithDescription(kDKUpdateErrorDomain, DKUpdateAPIServerReturnedEmptyResponse,
                                                  "Server returned an empty response."));
        finish();
        return;
    }
    const auto text = NSString::stringWithData(data, NSUTF8StringEncoding);
    DKKitLog("INFO", "Received API response: %@", text);
    if (!text) return;
    // A parse failure gives no object: the steps below find nothing.
    const auto answer = as<NSDictionary>(objectFromJSONData(*data));
    const id tracker = answer ? answer->objectForKey("tracker") : nullptr;
    // Null when the tracker is not wanted, so an earlier configuration does not outlive the
    // switch.
    trackerConfig_ = checkForTracker_ ? as<NSDictionary>(tracker) : nullptr;
    companyName_ = answer ? textOf(answer->objectForKey("company")) : std::nullopt;

    // Set before the versions are looked at: an answer without any still counts as a check for the
    // daily setting.
    setLastCheck(NSDate::date());
    // A "versions" value that is not an array counts as missing.
    const auto versions = answer ? as<NSArray>(answer->objectForKey("versions")) : nullptr;
    if (!versions || versions->count() == 0) {
        DKKitLog("WARNING", "No versions available for download on the distribution service.");
        finish();
        return;
    }

    lastCheckFailed_ = false;
    // Read before the list is replaced, as newestChanged below needs the version known before this
    // answer.
    const auto previousNewest = newestAppVersion();
    const std::optional<std::string> previousVersion = previousNewest ? previousNewest->version() : std::nullopt;

    const auto systemVersion = UIDevice::currentDevice()->systemVersion();
    const std::string runningSystem = systemVersion ? systemVersion->text() : std::string();
    std::vector<id> listed;
    for (const id& entry : *versions) {
        const auto record = DKAppVersionMetaInfo::appVersionMetaInfoFromDict(entry);
        if (!record->isValid()) {
            // One bad entry does not spoil the rest. The first one ends showFeedback_ in
            // reportError, so the user sees one error alert at most and no alert about a missing
            // update after it.
            reportError(NSError::errorWithDescription(kDKUpdateErrorDomain, DKUpdateAPIServerReturnedInvalidData,
                                                      "Invalid data received from server."));
            continue;
        }
        // A build that needs a newer system is not offered ("minimum_os_version" as null or of
        // another kind sets no lower bound).
        if (record->minOSVersion() &&
            dk_versionCompare(*record->minOSVersion(), runningSystem) == NSComparisonResult::NSOrderedDescending) {
            continue;
        }
        listed.push_back(record);
    }
    const auto list = NSArray::arrayWithObjects(std::move(listed));
    // An equal list keeps the old array, so observers hear of real changes only. A list left empty
    // by the tests above becomes the placeholder.
    if (!list->isEqualToArray(appVersions_.get())) setAppVersions(list);
    saveAppCache();
    checkUpdateAvailable();

    if (showFeedback_ && !updateAvailable_) showNoUpdateAlert();

    const auto newest = newestAppVersion();
    const bool newestChanged = (newest ? newest->version() : std::nullopt) != previousVersion;
    // An open update screen needs no alert. With the reminder off, version 12 is announced when it
    // first appears and not again at the next check, unless a required build is among the newer
    // ones.
    if (updateAvailable_ && !currentKitViewController_ &&
        (alwaysShowUpdateReminder_ || newestChanged || hasNewerMandatoryVersion())) {
        showCheckForUpdateAlert();
    }
    finish();
}

void DKUpdateManager::showNoUpdateAlert() {
    const auto newest = newestAppVersion();
    const std::string shortVersion = infoString("CFBundleShortVersionString");
    // Short version 1.2 and build 34 give "1.2 (34)"; without a short version the text is just 34.
    const std::string shortPart = shortVersion.empty() ? std::string() : shortVersion + " ";
    const std::string buildPart = shortPart.empty() ? currentAppVersion_ : "(" + currentAppVersion_ + ")";
    const auto running =
        NSString::stringWithFormat("%@ %@ %@%@", newest ? newest->name().value_or("(null)") : std::string("(null)"),
                                   DKKitLocalizedString("UpdateVersion"), shortPart, buildPart);
    const auto message = NSString::stringWithFormat(DKKitLocalizedString("UpdateNoUpdateAvailableMessage"), running);
    // It has no delegate: nothing depends on how it is closed, and
    // alertViewDidDismissWithButtonIndex is not called.
    const auto alert =
        UIAlertView::make(kitText("UpdateNoUpdateAvailableTitle"), message, nullptr, kitText("KitOK"), {});
    alert->show();
}

// MARK: - The alert and the installation

void DKUpdateManager::showCheckForUpdateAlert() {
    // checkForUpdate and handleAnswer can both ask for the alert within one check; while the first
    // is open, the flag keeps the second away.
    if (isAppStoreEnvironment() || disableUpdateManager_ || updateAlertShowing_) return;
    const auto newest = newestAppVersion();
    const std::string nameAndVersion = newest ? newest->nameAndVersionString() : std::string();
    const auto delegate = std::static_pointer_cast<UIAlertViewDelegate>(strongSelf());
    std::shared_ptr<UIAlertView> alert;
    // The buttons act by their role: Show opens the update screen, Install the installation link.
    if (hasNewerMandatoryVersion()) {
        // Without a cancel title there is no Ignore button, so a required update cannot be waved
        // off from the alert.
        alert = UIAlertView::make(
            kitText("UpdateAvailable"),
            NSString::stringWithFormat(DKKitLocalizedString("UpdateAlertMandatoryTextWithAppVersion"), nameAndVersion),
            delegate, nullptr, {kitText("UpdateShow"), kitText("UpdateInstall")});
        // Asked of the alert, since a cancel button can shift the other buttons' indexes.
        showButtonIndex_ = alert->firstOtherButtonIndex();
        installButtonIndex_ = showButtonIndex_ + 1;
        alert->setTag(kMandatoryUpdateAlertTag);
    } else {
        std::vector<std::shared_ptr<NSString>> others{kitText("UpdateShow")};
        if (showDirectInstallOption_) others.push_back(kitText("UpdateInstall"));
        alert = UIAlertView::make(
            kitText("UpdateAvailable"),
            NSString::stringWithFormat(DKKitLocalizedString("UpdateAlertTextWithAppVersion"), nameAndVersion), delegate,
            kitText("UpdateIgnore"), others);
        showButtonIndex_ = alert->firstOtherButtonIndex();
        // -1 stands for no Install button; the dismissal handler leaves negative indexes out
        // before it compares.
        installButtonIndex_ = showDirectInstallOption_ ? showButtonIndex_ + 1 : -1;
        alert->setTag(kOptionalUpdateAlertTag);
    }
    alert->show();
    updateAlertShowing_ = true;
}

void DKUpdateManager::alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
    if (alertView.tag() != kOptionalUpdateAlertTag && alertView.tag() != kMandatoryUpdateAlertTag) return;
    updateAlertShowing_ = false;
    // Ignore does nothing more: the alert comes back after the next check that finds the update.
    if (buttonIndex < 0) return;
    if (buttonIndex == showButtonIndex_) {
        showUpdateView();
    } else if (buttonIndex == installButtonIndex_) {
        (void)initiateAppDownload();
    }
}

void DKUpdateManager::showUpdateView() {
    if (isAppStoreEnvironment()) {
        NSLog("[DistKit] This should not be called from an app store build!");
        return;
    }
    if (currentKitViewController_) {
        DKKitLog("INFO", "Update view already visible, aborting");
        return;
    }
    if (isPreiOS7Environment()) setBarStyle(UIBarStyleBlack);
    const auto screen = kitViewController(true);
    // Without the kit's screens there is nothing to show (kitScreenNamed printed why).
    if (!screen) return;
    if (hasNewerMandatoryVersion()) {
        // The cast finds the update screen's own interface behind the general view controller;
        // without it the screen just opens unmarked.
        if (const auto updateScreen = std::dynamic_pointer_cast<DKUpdateScreen>(screen))
            updateScreen->setMandatoryUpdate(true);
    }
    showView(screen);
}

std::shared_ptr<UIViewController> DKUpdateManager::kitViewController(bool modal) {
    if (isAppStoreEnvironment()) {
        NSLog("[DistKit] This should not be called from an app store build!");
        // The kit's plain screen base, as the screens' target may be missing.
        return DKKitBaseViewController::makeWithModalStyle(modal);
    }
    // The screen is found by name, so this code depends only on the DKUpdateScreen interface, and
    // the result may be null.
    const auto screen = kitScreenNamed<DKUpdateScreen>("DKUpdateViewController");
    if (!screen) return nullptr;
    screen->initUpdateScreen(modal);
    return std::dynamic_pointer_cast<UIViewController>(screen);
}

// True means the system took the link, not that the build was installed.
bool DKUpdateManager::initiateAppDownload() {
    if (isAppStoreEnvironment()) return false;
    if (!updateAvailable_) {
        DKKitLog("WARNING", "No update available. Aborting.");
        return false;
    }
    const std::string manifest =
        NSString::stringWithFormat("%@api/2/apps/%@?format=plist%@", serverURL(), encodedAppIdentifier(), "")->text();
    // The manifest's address is escaped because it is a parameter of the link: its own ? and =
    // must not be read as parts of the outer one.
    const std::string link =
        NSString::stringWithFormat("itms-services://?action=download-manifest&url=%@", dk_URLEncodedString(manifest))
            ->text();
    DKKitLog("INFO", "API Server Call: %@, calling iOS with %@", manifest, link);
    const auto url = NSURL::URLWithString(link);
    const bool opened = url && UIApplication::sharedApplication()->openURL(url);
    DKKitLog("INFO", "System returned: %d", opened ? 1 : 0);
    return opened;
}

void DKUpdateManager::reportError(const std::shared_ptr<NSError>& error) {
    const auto description = error ? error->localizedDescription() : nullptr;
    DKKitLog("ERROR", "%@", description);
    // Stays set until handleAnswer next finds a list of versions. The alert below appears only for
    // a check with feedback, and clearing the flag keeps it to one for that check.
    lastCheckFailed_ = true;
    if (showFeedback_) {
        const auto alert = UIAlertView::make(kitText("UpdateError"), description, nullptr, kitText("OK"), {});
        alert->show();
        showFeedback_ = false;
    }
}

/*
 * Asks the store's lookup service whether a newer version of the app is listed than the one
 * recorded for the running build, then tells the delegate and, if allowed, the user through an
 * alert. An activation schedules a check when one is due; an answer runs from handleAnswer through
 * processStoreResponseWithString to hasNewVersion, which decides. The recorded version, the build
 * it belongs to, the ignored version and the last check's date live in the user defaults. init has
 * to run before startManager, because it fetches the defaults, the bundle and the locale that the
 * later steps read.
 */
#include "DistKit/DKStoreUpdateManager.h"

#include <cmath>

#include "DKKitValues.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "ServiceAddress/ServiceAddress.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

namespace {

constexpr char kDateOfLastCheckKey[] = "DKStoreUpdateDateOfLastCheck";
constexpr char kLastStoreVersionKey[] = "DKStoreUpdateLastStoreVersion";
constexpr char kLastUUIDKey[] = "DKStoreUpdateLastUUID";
constexpr char kIgnoredVersionKey[] = "DKStoreUpdateIgnoredVersion";
constexpr char kCheckForUpdateDelayed[] = "checkForUpdateDelayed";

using DKKitValues::kitText;

// A text value of an answer; a value of another type counts as missing.
std::optional<std::string> textIn(const std::shared_ptr<NSDictionary>& dictionary, const char* key) {
    const auto text = dictionary ? as<NSString>(dictionary->objectForKey(key)) : nullptr;
    if (!text) return std::nullopt;
    return text->text();
}

}  // namespace

DKStoreUpdateManager::DKStoreUpdateManager() = default;

DKStoreUpdateManager::~DKStoreUpdateManager() { unregisterObservers(); }

std::shared_ptr<DKStoreUpdateManager> DKStoreUpdateManager::strongSelf() {
    return std::static_pointer_cast<DKStoreUpdateManager>(self());
}

void DKStoreUpdateManager::init() {
    DKKitBaseManager::init();
    delegate_.reset();
    updateSetting_ = DKStoreUpdateCheckWeekly;
    countryCode_.reset();
    checkForUpdateOnLaunch_ = true;
    updateUIEnabled_ = true;
    updateAvailable_ = false;
    checkInProgress_ = false;
    lastCheck_ = nullptr;
    newStoreVersion_.reset();
    appStoreURLString_.reset();
    updateAlertShowing_ = false;
    lastCheckFailed_ = false;
    mainBundle_ = NSBundle::mainBundle();
    currentLocale_ = NSLocale::currentLocale();
    userDefaults_ = NSUserDefaults::standardUserDefaults();
    currentUUID_ = executableUUID();
    if (!DKKitBundle()) NSLog("[DistKit] WARNING: DistKitResources.bundle is missing, built in UI is deactivated!");
}

// DKUpdateManager has the opposite rule for the environment: its requests stop in an app store
// build, while this manager works in no other.
bool DKStoreUpdateManager::shouldCancelProcessing() const {
    return !isAppStoreEnvironment() || !enableStoreUpdateManager_;
}

// MARK: - Start and activation

void DKStoreUpdateManager::startManager() {
    if (shouldCancelProcessing()) return;
    DKKitLog("INFO", "Start UpdateManager");
    // A stored value that is not a date counts as none, and the distant past makes the first daily
    // or weekly check due at once.
    const auto stored = userDefaults_ ? as<NSDate>(userDefaults_->objectForKey(kDateOfLastCheckKey)) : nullptr;
    lastCheck_ = stored ? stored : NSDate::distantPast();
    registerObservers();
    // The observers may have been added after this launch's activation, so an app that is active
    // already is served here.
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationState::Active) didBecomeActiveActions();
}

void DKStoreUpdateManager::registerObservers() {
    // A strong pointer in the block would let the manager, which owns observers_, keep itself
    // alive.
    const std::weak_ptr<DKStoreUpdateManager> weakSelf = strongSelf();
    observers_.add([weakSelf] {
        if (const auto manager = weakSelf.lock()) manager->didBecomeActiveActions();
    });
}

void DKStoreUpdateManager::unregisterObservers() { observers_.remove(); }

void DKStoreUpdateManager::didBecomeActiveActions() {
    if (shouldCancelProcessing()) return;
    // The date is looked at here to save the timer and again in checkForUpdateManual, as another
    // check may have ended within the one second of delay.
    if (!checkForUpdateOnLaunch_ || !shouldAutoCheckForUpdates()) return;
    performAfterDelay(self(),
                      NSSelector{kCheckForUpdateDelayed,
                                 [](const id& manager, const id&) {
                                     std::static_pointer_cast<DKStoreUpdateManager>(manager)->checkForUpdateDelayed();
                                 }},
                      nullptr, 1.0);
}

bool DKStoreUpdateManager::shouldAutoCheckForUpdates() const {
    // No date yet (a check asked for before the start read the stored one) counts as the distant
    // past: the check is due.
    if (!lastCheck_) return updateSetting_ == DKStoreUpdateCheckDaily || updateSetting_ == DKStoreUpdateCheckWeekly;
    // The interval is negative for a past date, hence the absolute value. A check 36 hours ago
    // gives 129600 / 86400 = 1.5 days: due when daily, not when weekly. A date ahead of the clock
    // counts by its distance as well.
    const double days = std::fabs(lastCheck_->timeIntervalSinceNow()) / 86400.0;
    if (updateSetting_ == DKStoreUpdateCheckDaily) return days >= 1.0;
    if (updateSetting_ == DKStoreUpdateCheckWeekly) return days >= 7.0;
    // Other settings are never due, which leaves only checks asked for through checkForUpdate.
    return false;
}

void DKStoreUpdateManager::setLastCheck(const std::shared_ptr<NSDate>& lastCheck) {
    if (lastCheck_ == lastCheck) return;
    lastCheck_ = lastCheck;
    if (!userDefaults_) return;
    userDefaults_->setObjectForKey(lastCheck_, kDateOfLastCheckKey);
    (void)userDefaults_->synchronize();
}

// MARK: - The lookup

void DKStoreUpdateManager::checkForUpdate() { checkForUpdateManual(true); }

void DKStoreUpdateManager::checkForUpdateDelayed() { checkForUpdateManual(false); }

void DKStoreUpdateManager::checkForUpdateManual(bool manual) {
    if (shouldCancelProcessing()) return;
    if (checkInProgress_) return;
    // From here each early return has to clear the flag itself; once the request is out,
    // handleAnswer does it. A flag left set would stop all later checks.
    checkInProgress_ = true;

    if (!manual && !shouldAutoCheckForUpdates()) {
        DKKitLog("INFO", "Update check not needed right now");
        checkInProgress_ = false;
        return;
    }

    // A country set in countryCode_ wins over the locale's. With neither, the check ends without a
    // new date, so it stays due.
    std::optional<std::string> country = countryCode_;
    if (!country && currentLocale_) {
        if (const auto code = currentLocale_->countryCode()) country = code->text();
    }
    if (!country) {
        DKKitLog("ERROR", "Locale returned nil, can't determine the store to use!");
        checkInProgress_ = false;
        return;
    }

    // A bundle without an identifier asks for the empty one, which the store does not know.
    const auto bundleIdentifier =
        mainBundle_ ? as<NSString>(mainBundle_->objectForInfoDictionaryKey("CFBundleIdentifier")) : nullptr;
    const std::string address = serviceBaseURLString(WayminderService::StoreLookup) + "lookup?bundleId=" +
                                dk_URLEncodedString(bundleIdentifier ? bundleIdentifier->text() : std::string()) +
                                "&country=" + *country;
    DKKitLog("INFO", "Sending request to %@", address);

    // A cached answer could hide a newly listed version, so the local cache is bypassed. The
    // request gives up after 10 seconds.
    const auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(address),
                                                             NSURLRequestReloadIgnoringLocalCacheData, 10.0);
    request->setHTTPMethod("GET");
    request->setValueForHTTPHeaderField(NSStr("gzip"), "Accept-Encoding");
    // The block holds the manager strongly, so it lives until the answer has come. The answer is
    // handled on the main queue, where the alert can be shown.
    const auto manager = strongSelf();
    NSURLConnection::sendAsynchronousRequest(
        request, NSOperationQueue::mainQueue(),
        [manager](std::shared_ptr<NSURLResponse>, std::shared_ptr<NSData> data, std::shared_ptr<NSError> error) {
            manager->handleAnswer(data, error);
        });
}

void DKStoreUpdateManager::handleAnswer(const std::shared_ptr<NSData>& data, const std::shared_ptr<NSError>& error) {
    checkInProgress_ = false;
    if (error) {
        reportError(error);
        return;
    }
    if (!data || data->length() == 0) return;
    // Bytes that are not UTF-8 give no text: the check ends as an empty answer does.
    const auto text = NSString::stringWithData(data, NSUTF8StringEncoding);
    DKKitLog("INFO", "Received API response: %@", text);
    if (text) (void)processStoreResponseWithString(text->text());
}

// Returns true when the answer held at least one result, whether or not that is an update; false
// for missing text, text that does not parse, or an answer without results.
bool DKStoreUpdateManager::processStoreResponseWithString(const std::optional<std::string>& responseString) {
    if (!responseString) return false;
    std::shared_ptr<NSError> error;
    const auto answer =
        objectFromJSONDataWithParseOptions(*NSData::dataWithString(*responseString), JCParseOptionStrict, &error);
    if (!answer) {
        DKKitLog("ERROR", "Invalid JSON string. %@", error ? error->localizedDescription() : nullptr);
        return false;
    }

    // Any answer that parses counts as a check, even one without results, so the next automatic
    // one waits for its day or week.
    setLastCheck(NSDate::date());
    // Has to come before the test of lastCheckFailed_, which hasNewVersion sets anew for this
    // answer.
    updateAvailable_ = hasNewVersion(answer);
    DKKitLog("INFO", "Update available: %i", updateAvailable_ ? 1 : 0);

    if (lastCheckFailed_) {
        DKKitLog("ERROR", "Last check failed");
        return false;
    }

    if (updateAvailable_) {
        if (const auto listener = delegate()) {
            const auto storeURL =
                appStoreURLString_ ? NSURL::URLWithString(*appStoreURLString_) : std::shared_ptr<NSURL>();
            listener->detectedUpdateFromStoreUpdateManager(*this, newStoreVersion_.value_or(std::string()), storeURL);
        }
        // With the alert nothing is stored yet: the button the user picks decides whether the
        // version is ignored.
        if (updateUIEnabled_ && DKKitBundle()) {
            showUpdateAlert();
            return true;
        }
        // Without the alert the version is reported only once.
        storeString(newStoreVersion_, kIgnoredVersionKey);
    }
    return true;
}

// The store's version is compared with the reference, not with the version of the running app. If
// the first answer for a build says 1.3, that becomes the reference and nothing is reported; a
// later 1.4 is an update.
bool DKStoreUpdateManager::hasNewVersion(const id& answer) {
    // Assumed until a result is found, so each return before that leaves the check marked as
    // failed.
    lastCheckFailed_ = true;
    const auto reference = lastStoreVersion();

    // An answer that is not an object has no results.
    const auto dictionary = as<NSDictionary>(answer);
    const auto results = dictionary ? as<NSArray>(dictionary->objectForKey("results")) : nullptr;
    if (!results || results->count() == 0) return false;

    lastCheckFailed_ = false;
    // A first result that is not an object has neither value.
    const auto first = as<NSDictionary>(results->objectAtIndex(0));
    newStoreVersion_ = textIn(first, "version");
    appStoreURLString_ = textIn(first, "trackViewUrl");

    const auto ignored = storedString(kIgnoredVersionKey);
    if (ignored) DKKitLog("INFO", "Ignored version: %@", *ignored);

    if (!newStoreVersion_ || !appStoreURLString_) return false;
    // Compares the texts exactly: an ignored 1.3 silences 1.3, but not 1.3.1.
    if (ignored && *ignored == *newStoreVersion_) return false;
    if (reference) {
        DKKitLog("INFO", "Compare new version string %@ with %@", *newStoreVersion_, *reference);
        return dk_versionCompare(*newStoreVersion_, *reference) == NSComparisonResult::NSOrderedDescending;
    }
    // The first answer of this build: its store version is the reference from now on.
    storeString(currentUUID_, kLastUUIDKey);
    storeString(newStoreVersion_, kLastStoreVersionKey);
    return false;
}

// Reading can also write: when the recorded build is not the running one, the old reference is
// removed, and hasNewVersion then records a new one.
std::optional<std::string> DKStoreUpdateManager::lastStoreVersion() {
    const auto uuid = storedString(kLastUUIDKey);
    if (uuid && !uuid->empty() && *uuid != currentUUID_) {
        // Recorded by another build: the reference starts over.
        userDefaults_->setObjectForKey(NSString::stringWithText(currentUUID_), kLastUUIDKey);
        userDefaults_->removeObjectForKey(kLastStoreVersionKey);
        (void)userDefaults_->synchronize();
        return std::nullopt;
    }
    return storedString(kLastStoreVersionKey);
}

std::optional<std::string> DKStoreUpdateManager::storedString(const char* key) const {
    const auto text = userDefaults_ ? as<NSString>(userDefaults_->objectForKey(key)) : nullptr;
    if (!text) return std::nullopt;
    return text->text();
}

void DKStoreUpdateManager::storeString(const std::optional<std::string>& value, const char* key) {
    if (!userDefaults_) return;
    if (value) {
        userDefaults_->setObjectForKey(NSString::stringWithText(*value), key);
    } else {
        userDefaults_->removeObjectForKey(key);
    }
    (void)userDefaults_->synchronize();
}

void DKStoreUpdateManager::reportError(const std::shared_ptr<NSError>& error) {
    DKKitLog("ERROR", "%@", error ? error->localizedDescription() : nullptr);
    lastCheckFailed_ = true;
}

// MARK: - The alert

void DKStoreUpdateManager::showUpdateAlert() {
    // One alert at a time; the flag falls when the alert is dismissed.
    if (updateAlertShowing_) return;
    const auto versionText =
        NSString::stringWithFormat("%@ %@", kitText("UpdateVersion"), newStoreVersion_.value_or(std::string()));
    const auto message = NSString::stringWithFormat(DKKitLocalizedString("UpdateAlertTextWithAppVersion"), versionText);
    // The dismissal handler relies on this button order: Ignore is the cancel button, Remind Me
    // the first other one and Show the one after it.
    const auto alert = UIAlertView::make(kitText("UpdateAvailable"), message,
                                         std::static_pointer_cast<UIAlertViewDelegate>(strongSelf()),
                                         kitText("UpdateIgnore"), {kitText("UpdateRemindMe"), kitText("UpdateShow")});
    alert->show();
    updateAlertShowing_ = true;
}

// Remind Me matches neither branch: nothing is stored, and the next check reports the version
// again.
void DKStoreUpdateManager::alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
    updateAlertShowing_ = false;
    if (buttonIndex == alertView.cancelButtonIndex()) {
        storeString(newStoreVersion_, kIgnoredVersionKey);
    } else if (buttonIndex == alertView.firstOtherButtonIndex() + 1) {
        // Show marks the version as dealt with too, so later checks stay quiet until the store
        // lists another one.
        storeString(newStoreVersion_, kIgnoredVersionKey);
        const auto url = appStoreURLString_ ? NSURL::URLWithString(*appStoreURLString_) : nullptr;
        if (url) {
            (void)UIApplication::sharedApplication()->openURL(url);
        } else {
            DKKitLog("WARNING",
                     "The app store page couldn't be opened, since we did not get a valid URL from the store API.");
        }
    }
}

/*
 * Shows a user the notes of a newly installed app version and offers a newer version found in the
 * store. At launch the checker compares the running version with the one saved in the user
 * defaults, then, if saved dates and the delegate allow, starts a detached thread. That thread
 * works from a snapshot of the configuration, asks the store and possibly a property list of
 * release notes, and hands error, versions dictionary and check date back to the main thread.
 * There downloadedVersionsData decides on an alert, whose answer goes into the user defaults that
 * steer later checks.
 */
#include "VersionChecker/VersionChecker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NSSynchronized.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "ServiceAddress/ServiceAddress.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "VersionChecker/VersionCheckerKeyScanner.h"

namespace {

// These four names are the storage format of the checker's saved state. Renaming one makes
// installed apps lose the value saved under the old name, such as the version the user chose to
// ignore.
constexpr char kLastVersionKey[] = "VersionCheckerLastVersionChecked";
constexpr char kIgnoreVersionKey[] = "VersionCheckerIgnoreVersion";
constexpr char kLastCheckedKey[] = "VersionCheckerLastChecked";
constexpr char kLastRemindedKey[] = "VersionCheckerLastReminded";
// The check and remind periods are given in days while NSDate intervals are in seconds, so 24 * 60
// * 60 converts between them.
constexpr double kSecondsPerDay = 86400.0;
constexpr double kRequestTimeout = 60.0;

std::shared_ptr<NSString> text(const std::string& value) { return NSString::stringWithText(value); }

// Null and empty text become the same thing here, which lets the comparisons and log lines below
// take an unset version or bundle ID without a test of their own.
std::string textOf(const std::shared_ptr<NSString>& value) { return value ? value->text() : std::string(); }

bool hasText(const std::shared_ptr<NSString>& value) { return value && !value->text().empty(); }

void logVerbose(bool verbose, const std::string& line) {
    if (verbose) NSLog(line);
}

// The format must hold exactly one floating-point conversion, because a single double is passed.
// With %g, 1.0 prints as 1 and 0.5 as 0.5. A line longer than the buffer is cut at 255 characters,
// not written past its end.
std::string formatDays(const char* format, float days) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(days));
    return buffer;
}

// Values read from the user defaults count only with the type they were written with.
std::shared_ptr<NSString> defaultsString(const char* key) {
    return as<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(key));
}

std::shared_ptr<NSDate> defaultsDate(const char* key) {
    return as<NSDate>(NSUserDefaults::standardUserDefaults()->objectForKey(key));
}

// Callers pass null to clear a setting. With synchronise set, the value is also saved at once, and
// a failed save is only logged, so the check cycle goes on.
void writeDefault(const id& value, const char* key, bool synchronise) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(value, key);
    if (synchronise && !defaults->synchronize()) NSLog("VersionChecker could not save its settings");
}

bool isNewer(const std::shared_ptr<NSString>& version, const std::shared_ptr<NSString>& than) {
    return compareVersion(textOf(version), textOf(than)) == NSComparisonResult::NSOrderedDescending;
}

// A store id read as the platform reads a number from a number or from decimal text; nullopt
// for anything else (another type, or text without leading digits).
std::optional<uint64_t> storeIDFromObject(const id& object) {
    if (auto number = as<NSNumber>(object)) return number->unsignedLongLongValue();
    auto string = as<NSString>(object);
    if (!string) return std::nullopt;
    const std::string& value = string->text();
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n')) ++i;
    if (i < value.size() && value[i] == '+') ++i;
    if (i == value.size() || value[i] < '0' || value[i] > '9') return std::nullopt;
    uint64_t id = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(value[i] - '0');
        // The test runs before the multiplication so that the product cannot wrap. For an id of
        // 1844674407370955161, a next digit of 5 still fits and gives exactly UINT64_MAX, while a
        // 6 lowers the limit to 1844674407370955160 and the function returns UINT64_MAX.
        if (id > (UINT64_MAX - digit) / 10) return UINT64_MAX;  // saturates, as the platform's reading does
        id = id * 10 + digit;
    }
    // Reading stops at the first character that is not a digit, so "+42abc" gives 42, while "-5"
    // was already turned away above.
    return id;
}

// What a blocking GET gives: the body, or nil with the transfer's error.
std::shared_ptr<NSData> fetch(const std::string& address, std::shared_ptr<NSError>* error) {
    auto url = NSURL::URLWithString(address);
    if (!url) {
        *error = NSError::errorWithDescription(NSURLErrorDomain, NSURLErrorBadURL, "bad URL " + address);
        return nullptr;
    }
    // The local cache is bypassed so that a stored older answer cannot hide a version released
    // since.
    auto request = NSURLRequest::requestWithURL(url, NSURLRequestReloadIgnoringLocalCacheData, kRequestTimeout);
    std::shared_ptr<NSURLResponse> response;
    // The response object is not looked at. A server's error page with a body therefore comes back
    // as data, and it is left to the caller's parsing to reject it.
    return NSURLConnection::sendSynchronousRequest(request, &response, error);
}

// Takes the last entry of the "results" list. An answer of another shape, an empty list or an
// entry that is no dictionary gives null, which the check treats as an application the store does
// not know.
std::shared_ptr<NSDictionary> storeRecord(const id& answer) {
    auto top = as<NSDictionary>(answer);
    auto results = top ? as<NSArray>(top->objectForKey("results")) : nullptr;
    return results && results->count() > 0 ? as<NSDictionary>(results->lastObject()) : nullptr;
}

// The key's value when the application delegate knows the key, nil otherwise (key-value coding
// raises for a key the object does not know; a delegate without it counts as having no value).
id valueIfKnown(const std::shared_ptr<UIApplicationDelegate>& delegate, const std::string& key) {
    auto object = std::dynamic_pointer_cast<NSObject>(delegate);
    if (!object) return nullptr;
    try {
        return object->valueForKey(key);
    } catch (const NSExceptionError& error) {
        if (error.name() == NSUndefinedKeyException.view()) return nullptr;
        // Only the unknown-key case is absorbed; an exception with another name is a failure
        // inside the delegate's own property and goes on to the caller.
        throw;
    }
}

}  // namespace

NSComparisonResult compareVersion(const std::string& version, const std::string& other) {
    return NSString::stringWithText(version)->compare(other, NSNumericSearch);
}

// Turns the order round by negating the result, which works because the three comparison values
// are -1, 0 and 1. It suits a sort that puts the newest version first.
NSComparisonResult compareVersionDescending(const std::string& version, const std::string& other) {
    return static_cast<NSComparisonResult>(-static_cast<int>(compareVersion(version, other)));
}

// The notification center was given this object as observer in init, so the registrations have to
// go before the object does.
VersionChecker::~VersionChecker() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// Two steps, because init calls self() to obtain a shared pointer to the object, and that needs a
// shared owner to exist already. Calling init from the constructor would come too early.
std::shared_ptr<VersionChecker> VersionChecker::create() {
    auto checker = std::make_shared<VersionChecker>();
    checker->init();
    return checker;
}

// Only posts the work: the shared checker is built on a later pass of the main thread, and its
// init then posts the launch step in turn.
void VersionChecker::load() {
    performOnMainThread([] { sharedInstance(); }, false);
}

std::shared_ptr<VersionChecker> VersionChecker::sharedInstance() {
    // Never destroyed: a check's thread may still hold it while the process ends.
    static const auto* shared = new std::shared_ptr<VersionChecker>(create());
    return *shared;
}

void VersionChecker::init() {
    auto center = NSNotificationCenter::defaultCenter();
    // The observers capture a weak pointer so that a registration does not keep its own checker
    // alive. A notification that arrives after the last owner has let go finds nothing to lock and
    // does nothing.
    std::weak_ptr<VersionChecker> weak = std::static_pointer_cast<VersionChecker>(self());
    center->addObserver(
        self(),
        [weak](const std::shared_ptr<NSNotification>& notification) {
            if (auto checker = weak.lock()) checker->applicationWillEnterForeground(notification);
        },
        UIApplicationWillEnterForegroundNotification, nullptr);
    center->addObserver(
        self(),
        [weak](const std::shared_ptr<NSNotification>&) {
            if (auto checker = weak.lock()) checker->didRotate();
        },
        UIDeviceOrientationDidChangeNotification, nullptr);

    appStoreCountry_ = NSLocale::currentLocale()->countryCode();
    auto bundle = NSBundle::mainBundle();
    applicationVersion_ = as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString"));
    // The short version string is what the store's version is compared with. The build version
    // stands in when the short one is missing, is not text or is empty.
    if (!hasText(applicationVersion_))
        applicationVersion_ = as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleVersion"));
    applicationBundleID_ = bundle->bundleIdentifier();
    // These defaults are set before the launch step is posted, so whatever the application
    // configures in between replaces them. Both periods are in days: a check period of 0 sets no
    // waiting time after a check, a remind period of 1 holds checks off for a day.
    useAllAvailableLanguages_ = true;
    displayAppUsingStorekitIfAvailable_ = true;
    checkAtLaunch_ = true;
    checkPeriod_ = 0.0f;
    remindPeriod_ = 1.0f;

    // The launch step runs on a later pass of the main run loop, once the application has
    // finished launching and its delegate has configured the checker.
    auto strong = std::static_pointer_cast<VersionChecker>(self());
    performOnMainThread([strong] { strong->applicationLaunched(); }, false);
}

// MARK: texts

std::shared_ptr<NSString> VersionChecker::localizedStringForKey(const std::string& key,
                                                                const std::string& defaultText) const {
    // Resolved once, at the first text asked for.
    if (!localizationBundle_) {
        auto main = NSBundle::mainBundle();
        std::shared_ptr<NSBundle> bundle = main;
        if (auto path = main->pathForResource("VersionChecker", "bundle")) {
            if (auto own = NSBundle::bundleWithPath(path->text())) bundle = own;
        }
        // Walks the user's languages in order of preference and takes the first one this bundle
        // lists, even if the application itself is not localized in it. If that language's folder
        // cannot be opened, the search still stops and the bundle chosen above stays in use.
        if (useAllAvailableLanguages_) {
            auto localizations = bundle->localizations();
            for (const auto& language : NSBundle::preferredLanguages()) {
                if (!localizations || !localizations->containsObject(text(language))) continue;
                if (auto lproj = NSBundle::bundleWithPath(bundle->bundlePath() + "/" + language + ".lproj"))
                    bundle = lproj;
                break;
            }
        }
        localizationBundle_ = bundle;
    }
    auto own = localizationBundle_->localizedStringForKey(key, defaultText, "");
    // The second lookup uses the first one's result as its default. An application can thus
    // override a text by defining the same key in its own strings, otherwise the checker's
    // translation is used, and failing that the default text from the code.
    return NSBundle::mainBundle()->localizedStringForKey(key, textOf(own), "");
}

// This and the getters that follow share one rule: a text set by the application wins, and the
// localized one is looked up at each call otherwise. The test is for null, not for empty, so an
// application can set an empty button label to drop the Ignore or Remind button.
std::shared_ptr<NSString> VersionChecker::inThisVersionTitle() const {
    return inThisVersionTitle_ ? inThisVersionTitle_
                               : localizedStringForKey("VersionCheckerInThisVersionTitle", "New in this version");
}
std::shared_ptr<NSString> VersionChecker::updateAvailableTitle() const {
    return updateAvailableTitle_ ? updateAvailableTitle_
                                 : localizedStringForKey("VersionCheckerUpdateAvailableTitle", "New version available");
}
std::shared_ptr<NSString> VersionChecker::versionLabelFormat() const {
    return versionLabelFormat_ ? versionLabelFormat_
                               : localizedStringForKey("VersionCheckerVersionLabelFormat", "Version %@");
}
std::shared_ptr<NSString> VersionChecker::okButtonLabel() const {
    return okButtonLabel_ ? okButtonLabel_ : localizedStringForKey("VersionCheckerOKButton", "OK");
}
std::shared_ptr<NSString> VersionChecker::ignoreButtonLabel() const {
    return ignoreButtonLabel_ ? ignoreButtonLabel_ : localizedStringForKey("VersionCheckerIgnoreButton", "Ignore");
}
std::shared_ptr<NSString> VersionChecker::downloadButtonLabel() const {
    return downloadButtonLabel_ ? downloadButtonLabel_
                                : localizedStringForKey("VersionCheckerDownloadButton", "Download");
}
std::shared_ptr<NSString> VersionChecker::remindButtonLabel() const {
    return remindButtonLabel_ ? remindButtonLabel_
                              : localizedStringForKey("VersionCheckerRemindButton", "Remind Me Later");
}

// A custom URL is returned as it is and needs no store ID. The address built from the ID is the
// fallback.
std::shared_ptr<NSURL> VersionChecker::updateURL() const {
    if (updateURL_) return updateURL_;
    if (appStoreID_ == 0)
        NSLog(
            "Error: No App Store ID was found for this application. If the application is not intended for App Store "
            "release then you must specify a custom updateURL.");
    // The full 64-bit id: printing it as 32 bits would name another app from 2^32 on.
    return NSURL::URLWithString(std::string("itms-apps://") + std::string(VersionCheckerAppStoreWebHost.view()) +
                                "/app/id" + std::to_string(appStoreID_));
}

// The delegate is held weakly, so the checker does not keep it alive. When none was set, or the
// one set has been destroyed, the application's delegate takes its place and is remembered for the
// next call. The result can be null, and callers test for that.
std::shared_ptr<VersionCheckerDelegate> VersionChecker::delegate() {
    if (auto delegate = delegate_.lock()) return delegate;
    auto application = UIApplication::sharedApplication();
    // A checked cast: an application delegate that does not adopt the protocol gives none.
    auto fallback = application ? std::dynamic_pointer_cast<VersionCheckerDelegate>(application->delegate()) : nullptr;
    delegate_ = fallback;
    return fallback;
}

// MARK: persistent state

std::shared_ptr<NSString> VersionChecker::lastVersion() const { return defaultsString(kLastVersionKey); }

void VersionChecker::setLastVersion(const std::shared_ptr<NSString>& version) {
    writeDefault(version, kLastVersionKey, true);
}

// True only when the saved version is exactly the running one, by text and not by numeric order. A
// missing version on either side counts as not viewed.
bool VersionChecker::viewedVersionDetails() const {
    auto last = lastVersion();
    return last && applicationVersion_ && last->text() == applicationVersion_->text();
}

// Viewed means that the running version is saved as the last version. Passing false clears the
// entry, after which the next launch looks like a first launch to checkIfNewVersion.
void VersionChecker::setViewedVersionDetails(bool viewed) {
    writeDefault(viewed ? applicationVersion_ : nullptr, kLastVersionKey, false);
}

std::shared_ptr<NSString> VersionChecker::ignoredVersion() const { return defaultsString(kIgnoreVersionKey); }

void VersionChecker::setIgnoredVersion(const std::shared_ptr<NSString>& version) {
    writeDefault(version, kIgnoreVersionKey, true);
}

std::shared_ptr<NSDate> VersionChecker::lastChecked() const { return defaultsDate(kLastCheckedKey); }

void VersionChecker::setLastChecked(const std::shared_ptr<NSDate>& date) { writeDefault(date, kLastCheckedKey, true); }

std::shared_ptr<NSDate> VersionChecker::lastReminded() const { return defaultsDate(kLastRemindedKey); }

void VersionChecker::setLastReminded(const std::shared_ptr<NSDate>& date) {
    writeDefault(date, kLastRemindedKey, true);
}

// Keeps its own copy, so later changes to the caller's dictionary do not reach it. Null and empty
// differ here: null makes downloadedVersionsData report a failure, while an empty dictionary means
// that no new version was found.
void VersionChecker::setRemoteVersionsDict(const std::shared_ptr<NSDictionary>& dict) {
    remoteVersionsDict_ = dict ? dict->copy() : nullptr;
}

// MARK: versions dictionaries

std::shared_ptr<NSString> VersionChecker::mostRecentVersionInDict(const std::shared_ptr<NSDictionary>& dict) {
    std::shared_ptr<NSString> newest;
    if (!dict) return newest;
    dict->enumerateKeysAndObjects([&](const id& key, const id&, bool&) {
        auto version = as<NSString>(key);
        if (version && (!newest || isNewer(version, newest))) newest = version;
    });
    return newest;
}

std::shared_ptr<NSString> VersionChecker::versionDetailsInDict(const std::shared_ptr<NSString>& version,
                                                               const std::shared_ptr<NSDictionary>& dict) {
    if (!dict || !version) return nullptr;
    auto value = dict->objectForKey(version);
    if (auto string = as<NSString>(value)) return string;
    auto list = as<NSArray>(value);
    if (!list) return nullptr;  // neither text nor a list of texts: nothing
    // Elements that are not text are left out of the join.
    std::string joined;
    // A flag, not a test for empty text, decides about the separator, so an empty first element
    // still gets its line. A list of "A", the number 5 and "B" gives "A" and "B" on two lines.
    bool first = true;
    for (const auto& element : *list) {
        auto line = as<NSString>(element);
        if (!line) continue;
        if (!first) joined += "\n";
        joined += line->text();
        first = false;
    }
    return text(joined);
}

// Joins the notes of each version newer than the given one, newest first. With 1.1 given and
// entries for 1.1, 1.2 and 1.3, the text holds the notes of 1.3 and then those of 1.2. Null means
// that nothing newer was found, and callers rely on that to tell it from a newer version whose
// notes are empty.
std::shared_ptr<NSString> VersionChecker::versionDetailsSince(const std::shared_ptr<NSString>& version,
                                                              const std::shared_ptr<NSDictionary>& dict) const {
    // Preview mode compares against "0" so that the notes of ordinary versions all count as newer
    // and the alerts can be tried out on an up-to-date application.
    const auto since = previewMode_ ? text("0") : version;
    if (!dict) return nullptr;
    std::vector<std::shared_ptr<NSString>> keys;
    const auto allKeys = dict->allKeys();
    for (const auto& key : *allKeys)
        if (auto string = as<NSString>(key)) keys.push_back(string);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return isNewer(a, b); });
    std::string details;
    // Kept apart from the text because a newer version may come with empty notes. It must still be
    // reported, which testing the joined text for emptiness would prevent.
    bool newer = false;
    for (const auto& key : keys) {
        if (!isNewer(key, since)) continue;
        auto notes = versionDetailsInDict(key, dict);
        // Notes of another type add nothing, not even the version's heading.
        if (!notes) continue;
        newer = true;
        if (groupNotesByVersion_)
            details += NSString::stringWithFormat(textOf(versionLabelFormat()), key)->text() + "\n\n";
        details += notes->text() + "\n";
        if (groupNotesByVersion_) details += "\n";
    }
    if (!newer) return nullptr;
    // Each entry ends in one or two line breaks to part it from the next; trimming takes off those
    // left over at the end, along with any line breaks at the start.
    return text(details)->stringByTrimmingCharactersInSet(*NSCharacterSet::newlineCharacterSet());
}

std::shared_ptr<NSDictionary> VersionChecker::localVersionsDict() {
    if (!localVersionsLoaded_) {
        // Set before the file is read, so a missing or unreadable file is tried once and not at
        // every call. In that case the empty dictionary below stays, and the callers simply find
        // no notes.
        localVersionsLoaded_ = true;
        localVersionsDict_ = NSDictionary::dictionary();
        if (hasText(localVersionsPlistPath_)) {
            const std::string path = NSBundle::mainBundle()->resourcePath() + "/" + localVersionsPlistPath_->text();
            auto data = NSData::dataWithContentsOfFile(path);
            auto plist = data ? NSPropertyListSerialization::propertyListWithData(data, 0, nullptr) : nullptr;
            if (auto dict = as<NSDictionary>(plist)) localVersionsDict_ = dict;
        }
    }
    return localVersionsDict_;
}

// Before the user has seen the notes, this gathers all versions since the last one viewed;
// afterwards it gives the running version's notes alone. The text is kept from the first call, so
// dismissing the local alert, which changes the saved version, does not change it during this run.
// A null result is not kept and is worked out again.
std::shared_ptr<NSString> VersionChecker::versionDetails() {
    if (!versionDetails_) {
        versionDetails_ = viewedVersionDetails() ? versionDetailsInDict(applicationVersion_, localVersionsDict())
                                                 : versionDetailsSince(lastVersion(), localVersionsDict());
    }
    return versionDetails_;
}

id VersionChecker::valueForKeyInJSON(const std::string& key, const id& json) {
    if (auto record = as<NSDictionary>(json)) return record->objectForKey(key);
    if (auto raw = as<NSString>(json)) return VersionCheckerScanJSONValue(key, raw->text());
    return nullptr;
}

// MARK: the check cycle

void VersionChecker::applicationLaunched() {
    if (checkAtLaunch_) {
        // Has to come before the question whether to check: on a newly installed version it clears
        // the saved reminder date, which could otherwise hold back the check that follows.
        checkIfNewVersion();
        if (shouldCheckForNewVersion()) checkForNewVersion();
    } else {
        verbose("VersionChecker will not check for updates because the checkAtLaunch option is disabled");
    }
}

// Runs the remote check only. The notes of the running version belong to the launch step, since an
// update of the application means a new launch.
void VersionChecker::applicationWillEnterForeground(const std::shared_ptr<NSNotification>&) {
    auto application = UIApplication::sharedApplication();
    if (!application || application->applicationState() != UIApplicationState::Background) return;
    if (checkAtLaunch_) {
        if (shouldCheckForNewVersion()) checkForNewVersion();
    } else {
        verbose("VersionChecker will not check for updates because the checkAtLaunch option is disabled");
    }
}

// Preview mode skips both dates but still asks the delegate. Otherwise a saved reminder date
// decides alone: while it exists, even after its period has run out, the date of the last check is
// not consulted.
bool VersionChecker::shouldCheckForNewVersion() {
    if (previewMode_) {
        verbose("VersionChecker debug mode is enabled - make sure you disable this for release");
    } else if (auto reminded = lastReminded()) {
        // The interval since now is negative for a past date, so its negation is the elapsed time.
        // With a remind period of 1, a request made 3600 seconds ago gives 3600 < 86400 and stops
        // the check; after 90000 seconds the test fails and the check may go on.
        if (-reminded->timeIntervalSinceNow() < remindPeriod_ * kSecondsPerDay) {
            verbose(
                formatDays("VersionChecker did not check for a new version because the user last asked to be "
                           "reminded less than %g days ago",
                           remindPeriod_));
            return false;
        }
    } else if (auto checked = lastChecked();
               checked && -checked->timeIntervalSinceNow() < checkPeriod_ * kSecondsPerDay) {
        verbose(
            formatDays("VersionChecker did not check for a new version because the last check was less than %g "
                       "days ago",
                       checkPeriod_));
        return false;
    }
    auto delegate = this->delegate();
    // The answer is an optional, and an empty one is not equal to false. Only an explicit no stops
    // the check; a delegate that gives no answer does not.
    if (delegate && delegate->VersionCheckerShouldCheckForNewVersion() == std::optional<bool>(false)) {
        verbose(
            "VersionChecker did not check for a new version because the VersionCheckerShouldCheckForNewVersion "
            "delegate method returned NO");
        return false;
    }
    return true;
}

// Whatever the background routine needs from the configuration has to be copied here. Reading a
// member directly from the thread would race with the application changing it on the main thread.
VersionChecker::CheckConfiguration VersionChecker::snapshot() const {
    CheckConfiguration configuration;
    configuration.appStoreID = appStoreID_;
    configuration.applicationBundleID = applicationBundleID_;
    configuration.applicationVersion = applicationVersion_;
    configuration.appStoreCountry = appStoreCountry_;
    configuration.remoteVersionsPlistURL = remoteVersionsPlistURL_;
    configuration.previewMode = previewMode_;
    configuration.useAppStoreDetailsIfNoPlistEntryFound = useAppStoreDetailsIfNoPlistEntryFound_;
    configuration.verboseLogging = verboseLogging_;
    return configuration;
}

void VersionChecker::checkForNewVersion() {
    // At most one check runs at a time. The flag is cleared in downloadedVersionsData, the last
    // step the thread posts, so a request made before then is dropped and not queued.
    if (currentlyChecking_) return;
    currentlyChecking_ = true;
    // The thread keeps the checker for its whole run and reads only the snapshot: the
    // configuration is written on the main thread.
    auto strong = std::static_pointer_cast<VersionChecker>(self());
    NSThread::detachNewThread([strong, configuration = snapshot()]() mutable {
        strong->checkForNewVersionInBackground(std::move(configuration));
    });
}

// Builds the lookup from the country and either the store ID or the bundle ID. Country us with ID
// 42 ends in /us/lookup?id=42; an ID of 0 means not yet known, and the bundle ID is searched for
// instead.
std::shared_ptr<NSString> VersionChecker::lookupAddress(const CheckConfiguration& configuration) {
    std::string base = serviceBaseURLString(WayminderService::StoreLookup);
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string address = base + "/" + textOf(configuration.appStoreCountry) + "/lookup";
    // The full 64-bit id (see updateURL).
    if (configuration.appStoreID != 0)
        address += "?id=" + std::to_string(configuration.appStoreID);
    else
        address += "?bundleId=" + textOf(configuration.applicationBundleID);
    return text(address);
}

// Runs on the detached thread in two stages: the store lookup, then the optional release notes. It
// has no early return, and failures are carried in error and result down to the posts at the end.
// Leaving sooner would skip downloadedVersionsData, keep currentlyChecking_ set and block later
// checks.
void VersionChecker::checkForNewVersionInBackground(CheckConfiguration configuration) {
    NSSynchronizedScope guard(this);
    const bool loud = configuration.verboseLogging;
    std::shared_ptr<NSDictionary> result;
    std::shared_ptr<NSError> error;
    std::shared_ptr<NSString> storeVersion;
    bool storeIsNewer = false;

    const auto address = lookupAddress(configuration);
    logVerbose(loud, "VersionChecker is checking " + address->text() + " for a new app version...");
    auto data = fetch(address->text(), &error);
    bool fetchNotes = false;
    if (data) {
        // The platform parser is always there: the answer is decoded with the codec, and the key
        // scanner's raw-text branch (valueForKeyInJSON over a string) is not taken here.
        std::shared_ptr<NSError> parseError;
        auto answer = objectFromJSONDataWithParseOptions(*data, JCParseOptionStrict, &parseError);
        if (!answer) {
            error = parseError ? parseError
                               : NSError::errorWithDescription(NSCocoaErrorDomain, NSPropertyListReadCorruptError,
                                                               "The store's answer is not JSON.");
        } else {
            error = nullptr;
            auto record = storeRecord(answer);
            auto bundleID = as<NSString>(valueForKeyInJSON("bundleId", record));
            if (!bundleID) {
                // An unknown application is an error if a store ID was configured or there is no
                // notes address to turn to. With no ID and a notes address, the application may be
                // distributed outside the store, and the release notes alone decide below.
                if (configuration.appStoreID != 0 || !configuration.remoteVersionsPlistURL) {
                    error = NSError::errorWithDescription(VersionCheckerErrorDomain,
                                                          VersionCheckerErrorApplicationNotFoundOnAppStore,
                                                          "The application could not be found on the App Store.");
                    logVerbose(loud,
                               "VersionChecker could not find this application in the store. If your app is not "
                               "intended for App Store release then you must specify a remoteVersionsPlistURL. If "
                               "this is the first release of your application then it's not a problem that it "
                               "cannot be found on the store yet");
                } else {
                    logVerbose(loud,
                               "VersionChecker could not find your app in the store. If your app is not yet on the "
                               "store or is not intended for App Store release then don't worry about this");
                }
            } else if (bundleID->text() != textOf(configuration.applicationBundleID)) {
                logVerbose(loud, "VersionChecker found that the application bundle ID (" +
                                     textOf(configuration.applicationBundleID) +
                                     ") does not match the bundle ID of the app found in the store (" +
                                     bundleID->text() + ") with the specified App Store ID (" +
                                     std::to_string(configuration.appStoreID) + ")");
                error = NSError::errorWithDescription(
                    VersionCheckerErrorDomain, VersionCheckerErrorBundleIdDoesNotMatchAppStore,
                    "Application bundle ID does not match expected value of " + bundleID->text());
            } else {
                auto notes = as<NSString>(valueForKeyInJSON("releaseNotes", record));
                storeVersion = as<NSString>(valueForKeyInJSON("version", record));
                // The version needs an entry even when the store sends no notes.
                // versionDetailsInDict gives null for a value that is not text, and the new
                // version would then go unreported.
                if (storeVersion)
                    result = NSDictionary::dictionaryWithPairs({{storeVersion, notes ? notes : text("")}});
                if (configuration.appStoreID == 0) {
                    const auto trackID = valueForKeyInJSON("trackId", record);
                    if (auto found = storeIDFromObject(trackID)) {
                        auto strong = std::static_pointer_cast<VersionChecker>(self());
                        auto number = NSNumber::numberWithUnsignedLongLong(*found);
                        performOnMainThread([strong, number] { strong->setAppStoreIDOnMainThread(number); }, true);
                        // The post above changes only the checker's member. The copy has to be
                        // updated as well, because the condition for fetching the release notes
                        // and its log line read the ID from the configuration.
                        configuration.appStoreID = *found;
                    }
                    logVerbose(loud, "VersionChecker found the app in the store. The App Store ID is " +
                                         (trackID ? trackID->descriptionText() : std::string("(null)")));
                }
                if (storeVersion) {
                    storeIsNewer = isNewer(storeVersion, configuration.applicationVersion);
                    if (storeIsNewer)
                        logVerbose(loud, "VersionChecker found a new version (" + storeVersion->text() +
                                             ") of the app in the store. Current version is " +
                                             textOf(configuration.applicationVersion));
                    else
                        logVerbose(loud,
                                   "VersionChecker did not find a new version of the app in the store. Current "
                                   "version is " +
                                       textOf(configuration.applicationVersion) + ", latest version is " +
                                       storeVersion->text());
                }
            }
            fetchNotes = true;
        }
    }

    // For an application found in the store, the notes are fetched only when the store holds a
    // newer version, as there is nothing to describe otherwise. With no known ID the list is
    // itself the source of versions, and preview mode asks for it regardless. A lookup without a
    // readable answer skips this stage.
    if (fetchNotes && configuration.remoteVersionsPlistURL &&
        (configuration.appStoreID == 0 || storeIsNewer || configuration.previewMode)) {
        const std::string notesAddress = configuration.remoteVersionsPlistURL->text();
        logVerbose(loud, "VersionChecker will check " + notesAddress + " for " +
                             (configuration.appStoreID != 0 ? "release notes" : "a new app version"));
        std::shared_ptr<NSError> notesError;
        auto notesData = fetch(notesAddress, &notesError);
        if (!notesData) {
            logVerbose(loud, "VersionChecker was unable to download the user-specified release notes");
            // The result from the store is left alone. downloadedVersionsData looks at the error
            // only when there is no result, so a new store version is still offered when its
            // separate notes cannot be fetched.
            if (notesError) error = notesError;
        } else {
            std::shared_ptr<NSError> parseError;
            auto plist = NSPropertyListSerialization::propertyListWithData(notesData, 0, nullptr, &parseError);
            auto versions = as<NSDictionary>(plist);
            if (!versions) {
                // Notes that are no dictionary of versions count as a failed download: the store's
                // result stays, with the reason as the result error (taking them as an empty list
                // would hide a newer store version and report no new version).
                error = parseError
                            ? parseError
                            : NSError::errorWithDescription(NSCocoaErrorDomain, NSPropertyListReadCorruptError,
                                                            "The release notes are not a dictionary of versions.");
            } else {
                error = nullptr;
                auto kept = NSMutableDictionary::dictionary();
                bool holdsStoreVersion = false;
                versions->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
                    auto version = as<NSString>(key);
                    if (!version) return;  // keys that are not text are skipped
                    // A list may already describe a version the store does not offer yet. With 1.2
                    // in the store, an entry for 1.3 is left out, so the user is not told of an
                    // update that cannot be downloaded.
                    if (storeVersion && isNewer(version, storeVersion)) return;
                    if (storeVersion && version->text() == storeVersion->text()) holdsStoreVersion = true;
                    kept->setObjectForKey(value, version);
                });
                // Decides between the two sources. With 1.2 in the store and a list that ends at
                // 1.1, the store's own notes stay if useAppStoreDetailsIfNoPlistEntryFound is set;
                // otherwise the list replaces them. A list that has 1.2, or the lack of a store
                // version, makes the list the result.
                if (!storeVersion || holdsStoreVersion || !configuration.useAppStoreDetailsIfNoPlistEntryFound)
                    result = kept->copy();
            }
        }
    }

    auto strong = std::static_pointer_cast<VersionChecker>(self());
    // The order matters: downloadedVersionsData reads the error and the dictionary, so both must
    // be in place before it runs. The check date is saved for failed checks too, and the check
    // period therefore also spaces out retries.
    performOnMainThread([strong, error] { strong->setDownloadError(error); }, true);
    performOnMainThread([strong, result] { strong->setRemoteVersionsDict(result); }, true);
    performOnMainThread([strong] { strong->setLastChecked(NSDate::date()); }, true);
    performOnMainThread([strong] { strong->downloadedVersionsData(); }, true);
}

// An object that cannot be read as a store ID leaves the present ID as it is.
void VersionChecker::setAppStoreIDOnMainThread(const id& object) {
    if (auto found = storeIDFromObject(object)) appStoreID_ = *found;
}

// The delegate's current method returns whether it handled the notice. Only when it did not is the
// deprecated one considered, so a delegate that has both hears of a failure once. A null error is
// allowed and passed on.
void VersionChecker::tellFailure(const std::shared_ptr<NSError>& error) {
    if (error)
        NSLog("VersionChecker update check failed because: " + textOf(error->localizedDescription()));
    else
        NSLog("VersionChecker update check failed because an unknown error occured");
    auto delegate = this->delegate();
    if (!delegate || delegate->VersionCheckerVersionCheckDidFailWithError(error)) return;
    // The older selector, asked only when the current one is not implemented, after its notice.
    if (!delegate->respondsToVersionCheckerVersionCheckFailed()) return;
    NSLog(
        "VersionCheckerVersionCheckFailed: delegate method is deprecated, use "
        "VersionCheckerVersionCheckDidFailWithError: instead");
    delegate->VersionCheckerVersionCheckFailed(error);
}

// Follows the same fallback as tellFailure, from the current delegate method to the deprecated
// one.
void VersionChecker::tellDetected(const std::shared_ptr<NSString>& version, const std::shared_ptr<NSString>& details) {
    auto delegate = this->delegate();
    if (!delegate || delegate->VersionCheckerDidDetectNewVersion(version, details)) return;
    if (!delegate->respondsToVersionCheckerDetectedNewVersion()) return;
    NSLog(
        "VersionCheckerDetectedNewVersion:details: delegate method is deprecated, use "
        "VersionCheckerDidDetectNewVersion:details: instead");
    delegate->VersionCheckerDetectedNewVersion(version, details);
}

void VersionChecker::downloadedVersionsData() {
    // Cleared before the delegate is called, so that a delegate may start another check from
    // within its callback.
    currentlyChecking_ = false;
    if (!remoteVersionsDict_) {
        tellFailure(downloadError_);
        return;
    }
    auto details = versionDetailsSince(applicationVersion_, remoteVersionsDict_);
    auto newest = mostRecentVersionInDict(remoteVersionsDict_);
    auto delegate = this->delegate();
    if (!details) {
        if (delegate) delegate->VersionCheckerDidNotDetectNewVersion();
        return;
    }
    // The delegate hears of the new version before the ignore test, and so also learns of versions
    // the user has chosen to ignore. Only the alert is held back below.
    tellDetected(newest, details);
    auto ignored = ignoredVersion();
    if (ignored && newest && ignored->text() == newest->text() && !previewMode_) {
        verbose("VersionChecker did not display the new version because it was marked as ignored");
        return;
    }
    if (delegate && delegate->VersionCheckerShouldDisplayNewVersion(newest, details) == std::optional<bool>(false)) {
        verbose(
            "VersionChecker did not display the new version because the VersionCheckerShouldDisplayNewVersion:details: "
            "delegate method returned NO");
        return;
    }
    if (visibleRemoteAlert_) return;
    auto title = updateAvailableTitle();
    // With notes grouped by version, each heading already names its version. Without grouping the
    // title has to carry the newest one, as in "New version available (1.3)".
    if (!groupNotesByVersion_) title = text(textOf(title) + " (" + textOf(newest) + ")");
    auto alert = alertViewWithTitle(title, details, downloadButtonLabel(), ignoreButtonLabel());
    // The roles of the buttons as built: a missing Ignore label makes Download the cancel button
    // and moves Remind Me Later to index 1, so the answer goes by role, never by index, and
    // Download never records an ignore.
    remoteAlertRoles_.clear();
    if (hasText(ignoreButtonLabel()))
        remoteAlertRoles_ = {AlertButtonRole::Ignore, AlertButtonRole::Download};
    else
        remoteAlertRoles_ = {AlertButtonRole::Download};
    if (hasText(remindButtonLabel())) {
        alert->addButtonWithTitle(remindButtonLabel());
        remoteAlertRoles_.push_back(AlertButtonRole::Remind);
    }
    visibleRemoteAlert_ = alert;
    alert->show();
}

// The saved version separates three cases. With none saved, the running version is recorded
// silently, unless first-launch notes or preview mode are on. If the running version is not newer,
// nothing happens. If it is newer, its notes are shown, and the version is recorded as viewed when
// the alert is dismissed, not when it appears.
void VersionChecker::checkIfNewVersion() {
    if (!lastVersion() && !showOnFirstLaunch_ && !previewMode_) {
        setViewedVersionDetails(true);
        return;
    }
    if (!isNewer(applicationVersion_, lastVersion()) && !previewMode_) return;
    // A reminder asked for under the previous version has no meaning once a newer one is
    // installed, and left in place it could delay the next check.
    setLastReminded(nullptr);
    auto details = versionDetails();
    // Without notes there is no alert and the saved version stays unchanged, so a later version
    // with notes is still measured from the version last viewed.
    if (!hasText(details)) return;
    auto delegate = this->delegate();
    if (delegate && delegate->VersionCheckerShouldDisplayCurrentVersionDetails(details) == std::optional<bool>(false))
        return;
    if (visibleLocalAlert_ || visibleRemoteAlert_) return;
    visibleLocalAlert_ = alertViewWithTitle(inThisVersionTitle(), details, okButtonLabel(), nullptr);
    visibleLocalAlert_->show();
}

// A missing or empty cancel label moves the default button into the cancel position and leaves no
// other button. The local alert uses this for its single OK button, and remoteAlertRoles_ must
// mirror the same choice for the remote one.
std::shared_ptr<UIAlertView> VersionChecker::alertViewWithTitle(const std::shared_ptr<NSString>& title,
                                                                const std::shared_ptr<NSString>& details,
                                                                const std::shared_ptr<NSString>& defaultButton,
                                                                const std::shared_ptr<NSString>& cancelButton) {
    auto me = std::static_pointer_cast<VersionChecker>(self());
    if (hasText(cancelButton))
        return UIAlertView::make(title, details, me, cancelButton, {defaultButton ? defaultButton : text("")});
    return UIAlertView::make(title, details, me, defaultButton ? defaultButton : text(""), {});
}

// MARK: the alerts' answers

void VersionChecker::alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
    // Holds the checker until the method returns, across the delegate's callbacks and the release
    // of the alert.
    auto keep = std::static_pointer_cast<VersionChecker>(self());
    if (&alertView == visibleLocalAlert_.get()) {
        setViewedVersionDetails(true);
        visibleLocalAlert_ = nullptr;
        return;
    }
    if (&alertView != visibleRemoteAlert_.get()) return;
    auto newest = mostRecentVersionInDict(remoteVersionsDict_);
    auto delegate = this->delegate();
    // With all three labels present, index 0 is Ignore, 1 is Download and 2 is Remind; without the
    // Ignore label, 0 is Download and 1 is Remind. An index outside the recorded roles is taken as
    // Download.
    const auto role = buttonIndex >= 0 && static_cast<std::size_t>(buttonIndex) < remoteAlertRoles_.size()
                          ? remoteAlertRoles_[static_cast<std::size_t>(buttonIndex)]
                          : AlertButtonRole::Download;
    switch (role) {
        case AlertButtonRole::Ignore:
            // The version is saved as ignored, not the wish to be left alone: as soon as a
            // different version is the newest, the alert appears again.
            setIgnoredVersion(newest);
            setLastReminded(nullptr);
            if (delegate) delegate->VersionCheckerUserDidIgnoreUpdate(newest);
            break;
        case AlertButtonRole::Remind:
            setLastReminded(NSDate::date());
            if (delegate) delegate->VersionCheckerUserDidRequestReminderForUpdate(newest);
            break;
        case AlertButtonRole::Download:
            setLastReminded(nullptr);
            if (delegate) delegate->VersionCheckerUserDidAttemptToDownloadUpdate(newest);
            if (!delegate || delegate->VersionCheckerShouldOpenAppStore() != std::optional<bool>(false))
                openAppPageInAppStore();
            break;
    }
    // The roles describe only the alert now going away, so both are cleared together. Until
    // visibleRemoteAlert_ is null, downloadedVersionsData shows no further alert.
    visibleRemoteAlert_ = nullptr;
    remoteAlertRoles_.clear();
}

void VersionChecker::willPresentAlertView(UIAlertView& alertView) { resizeAlertView(alertView); }

// The resizing is posted to a later main-thread pass instead of running inside the notification.
// An alert dismissed in the meantime is null by then and is passed over.
void VersionChecker::didRotate() {
    auto strong = std::static_pointer_cast<VersionChecker>(self());
    performOnMainThread(
        [strong] {
            if (auto alert = strong->visibleLocalAlert_) strong->resizeAlertView(*alert);
            if (auto alert = strong->visibleRemoteAlert_) strong->resizeAlertView(*alert);
        },
        false);
}

// Enlarges the alert on a phone in landscape so that the whole message shows. If the message label
// needs 90 points where it had 40, the growth is 50: the buttons move down by 50, the alert
// becomes 50 taller, and its top moves up by 25 to keep it centred.
void VersionChecker::resizeAlertView(UIAlertView& alertView) {
    if (disableAlertViewResizing_) return;
    if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPhone) return;
    auto application = UIApplication::sharedApplication();
    const auto orientation = application ? application->statusBarOrientation() : UIInterfaceOrientation::Portrait;
    if (orientation != UIInterfaceOrientation::LandscapeLeft && orientation != UIInterfaceOrientation::LandscapeRight)
        return;
    // The application cannot be null here: without one the orientation was taken as portrait, and
    // the method has already returned.
    auto window = application->keyWindow();
    const CGFloat windowHeight = window ? window->frame().size.height : UIScreen::mainScreen()->bounds().size.height;
    const CGFloat max = windowHeight - alertView.frame().size.height - 10;
    CGFloat growth = 0;
    for (const auto& view : alertView.subviews()) {
        CGRect frame = view->frame();
        // The message label is recognised by its text, which tells it from the label that holds
        // the title.
        if (auto label = std::dynamic_pointer_cast<UILabel>(view);
            label && label->text() && alertView.message() && label->text()->text() == alertView.message()->text()) {
            label->setLineBreakMode(NSLineBreakByWordWrapping);
            label->setNumberOfLines(0);
            label->setAlpha(1);
            const CGFloat height = label->sizeThatFits(CGSize{frame.size.width, 100000}).height;
            growth = height - frame.size.height;
            frame.size.height = height;
            if (growth > max) {
                frame.size.height -= growth - max;
                growth = max;
            }
            if (growth > max - 10) {
                const CGFloat d = growth - max - 10;
                frame.size.height -= d;
                frame.origin.y += d / 2;
            }
        } else if (std::dynamic_pointer_cast<UITextView>(view)) {
            view->setAlpha(0);
        } else if (std::dynamic_pointer_cast<UIControl>(view)) {
            // Uses the growth found so far, so a button moves only if the message label comes
            // before it among the subviews.
            frame.origin.y += growth;
        }
        view->setFrame(frame);
    }
    CGRect frame = alertView.frame();
    frame.size.height += growth;
    // Rounded to a whole coordinate, because half of an odd growth would put the alert between
    // points and blur its text.
    frame.origin.y = std::round(frame.origin.y - growth / 2);
    alertView.setFrame(frame);
}

// MARK: the store page

std::shared_ptr<UIViewController> VersionChecker::presentingController() {
    auto application = UIApplication::sharedApplication();
    if (!application) return nullptr;
    auto appDelegate = application->delegate();
    if (auto controller = as<UIViewController>(valueIfKnown(appDelegate, "viewController"))) return controller;
    if (appDelegate) {
        if (auto window = appDelegate->window(); window && window->rootViewController())
            return window->rootViewController();
    }
    auto key = application->keyWindow();
    return key ? key->rootViewController() : nullptr;
}

void VersionChecker::openAppPageInAppStore() {
    // The class is looked up by name at run time, so a system without StoreKit gives null here and
    // takes the URL route below.
    const NSClass* sheetClass = NSClassFromString("SKStoreProductViewController");
    if (displayAppUsingStorekitIfAvailable_ && sheetClass) {
        verbose(
            "VersionChecker will attempt to open the StoreKit in-app product page using the following app store "
            "ID: " +
            std::to_string(appStoreID_));
        auto sheet = as<SKStoreProductViewController>(sheetClass->instantiate());
        if (!sheet) sheet = UIViewController::make<SKStoreProductViewController>();
        sheet->setDelegate(std::static_pointer_cast<VersionChecker>(self()));
        // The load's answer is not looked at: the sheet shows what it can.
        sheet->loadProductWithParameters(
            NSDictionary::dictionaryWithPairs({{text(std::string(SKStoreProductParameterITunesItemIdentifier.view())),
                                                text(std::to_string(appStoreID_))}}),
            nullptr);
        // UIKit does not let a controller present a second one while it is already presenting, so
        // the loop climbs to the topmost presented controller first.
        if (auto controller = presentingController()) {
            while (auto presented = controller->presentedViewController()) controller = presented;
            controller->presentViewController(sheet, true, nullptr);
            if (auto delegate = this->delegate()) delegate->VersionCheckerDidPresentStoreKitModal();
            return;
        }
        verbose("VersionChecker couldn't find a root view controller from which to display StoreKit product page");
    }
    // Reached when the product sheet is switched off or unavailable, or no controller can show it.
    // A custom updateURL therefore has effect only on this path.
    auto url = updateURL();
    verbose("VersionChecker will open the App Store using the following URL: " + (url ? url->descriptionText() : ""));
    if (auto application = UIApplication::sharedApplication()) (void)application->openURL(url);
}

// The sheet does not close itself: its presenting controller has to dismiss it. The delegate is
// told once the dismissal has been requested, which with animation is before the sheet has left
// the screen.
void VersionChecker::productViewControllerDidFinish(SKStoreProductViewController& controller) {
    auto keep = std::static_pointer_cast<VersionChecker>(self());
    if (auto presenting = controller.presentingViewController())
        presenting->dismissViewControllerAnimated(true, nullptr);
    if (auto delegate = this->delegate()) delegate->VersionCheckerDidDismissStoreKitModal();
}

// For members on the main thread, which may read verboseLogging_ directly. The background routine
// calls logVerbose with the value from its snapshot.
void VersionChecker::verbose(const std::string& line) const { logVerbose(verboseLogging_, line); }

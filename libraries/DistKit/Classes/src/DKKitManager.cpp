/*
 * Sets up, configures and starts the kit's crash, update, store update and feedback components
 * behind one shared manager. A configure call stores the identifier and has initializeModules
 * check it and build the components, and startManager then starts those that the flags allow, some
 * after a delay. Both steps need the main thread, and configuring must come first because
 * startManager does nothing without a valid identifier. The store environment flag, set once in
 * init, silences the setup messages, blocks the integration pings and keeps the update component
 * from being started. User values set here are also written to the keychain.
 */
#include "DistKit/DKKitManager.h"

#include <cstdio>
#include <cstring>

#include "DistKit/DKCrashManager.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKHTTPOperation.h"
#include "DistKit/DKKeychainUtils.h"
#include "DistKit/DKKitClient.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKStoreUpdateManager.h"
#include "DistKit/DKUpdateManager.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "Security/SecItem.h"

// The kit's version and build as a record of its own in the binary: byte 0 the record's format
// (1), then the version and the build texts, each padded with zero bytes to 16.
struct DKKitLibraryInfo {
    unsigned char infoVersion;
    char version[16];
    char build[16];
};
// All fields are byte sized, so there is no padding: 1 + 16 + 16 = 33. A reader that finds the
// record by its section depends on these offsets, with the version at byte 1 and the build at byte
// 17.
static_assert(sizeof(DKKitLibraryInfo) == 33, "the library record is 33 bytes");

// The used attribute keeps the record in the binary even if the optimizer folds away the reads in
// version() and build(), and extern "C" leaves its symbol name unmangled.
extern "C" __attribute__((section("dk_kit_library_info"), used))
const DKKitLibraryInfo dk_kit_library_record = {1, "3.5.5", "28"};

namespace {

// The length is bounded by the field because a text of exactly 16 characters would have no closing
// zero. For "3.5.5" strnlen stops at 5 and the 11 padding bytes are dropped.
std::string recordText(const char (&field)[16]) { return std::string(field, strnlen(field, sizeof field)); }

// These names are the keychain keys for the stored user values. Changing one leaves values saved
// under the old name out of reach.
const std::string kUserIDKey = "DKKitMetaUserID";
const std::string kUserNameKey = "DKKitMetaUserName";
const std::string kUserEmailKey = "DKKitMetaUserEmail";

// The ping's outcome is only logged; transport failures (no answer) count as unknown.
void integrationPingAnswered(long statusCode) {
    switch (statusCode) {
        case 200:
            DKKitLog("INFO", "Ping accepted. Server already knows.");
            break;
        case 201:
            DKKitLog("INFO", "Ping accepted.");
            break;
        case 400:
            DKKitLog("ERROR", "App ID not found");
            break;
        default:
            DKKitLog("ERROR", "Unknown error");
            break;
    }
}

}  // namespace

// An empty answer means the delegate has no opinion; shouldUseLiveIdentifier reads it as false.
std::optional<bool> DKKitManagerDelegate::shouldUseLiveIdentifierForKitManager(const std::shared_ptr<DKKitManager>&) {
    return std::nullopt;
}

std::optional<std::shared_ptr<UIViewController>> DKKitManagerDelegate::viewControllerForKitManager(
    const std::shared_ptr<DKKitManager>&, const std::shared_ptr<DKKitBaseManager>&) {
    return std::nullopt;
}

// The outer optional tells whether the delegate answers at all and the inner one is the answer, so
// an override can return an explicitly empty user ID that differs from this default.
std::optional<std::optional<std::string>> DKKitManagerDelegate::userIDForKitManager(
    const std::shared_ptr<DKKitManager>&, const std::shared_ptr<DKKitBaseManager>&) {
    return std::nullopt;
}

std::optional<std::optional<std::string>> DKKitManagerDelegate::userNameForKitManager(
    const std::shared_ptr<DKKitManager>&, const std::shared_ptr<DKKitBaseManager>&) {
    return std::nullopt;
}

std::optional<std::optional<std::string>> DKKitManagerDelegate::userEmailForKitManager(
    const std::shared_ptr<DKKitManager>&, const std::shared_ptr<DKKitBaseManager>&) {
    return std::nullopt;
}

// The entries are factories rather than instances because the identifier is known only at
// configure time, and each successful initializeModules call builds a fresh set.
// makeWithComponents accepts other factories in their place.
DKKitManagerComponents DKKitManagerComponents::standard() {
    return {
        .crashManager =
            [](const std::string& appIdentifier, bool isAppStoreEnvironment) {
                return DKKitBaseManager::create<DKCrashManager>(appIdentifier, isAppStoreEnvironment);
            },
        .updateManager =
            [](const std::string& appIdentifier, bool isAppStoreEnvironment) {
                return DKKitBaseManager::create<DKUpdateManager>(appIdentifier, isAppStoreEnvironment);
            },
        .storeUpdateManager =
            [](const std::string& appIdentifier, bool isAppStoreEnvironment) {
                return DKKitBaseManager::create<DKStoreUpdateManager>(appIdentifier, isAppStoreEnvironment);
            },
        .feedbackManager =
            [](const std::string& appIdentifier, bool isAppStoreEnvironment) {
                return DKKitBaseManager::create<DKFeedbackManager>(appIdentifier, isAppStoreEnvironment);
            },
    };
}

// The first call builds the manager and runs init inside the static's initialization.
// DKKitLogEnabled calls this function too, so init must not use it, or the initialization would
// re-enter itself.
std::shared_ptr<DKKitManager> DKKitManager::sharedKitManager() {
    // Never destroyed: components and worker threads may ask for it while the process ends.
    static const auto* shared =
        new std::shared_ptr<DKKitManager>(makeWithComponents(DKKitManagerComponents::standard()));
    return *shared;
}

std::shared_ptr<DKKitManager> DKKitManager::makeWithComponents(DKKitManagerComponents components) {
    // init is a separate step because it needs self(), an owning pointer to the manager, which is
    // available only once the shared pointer exists and not inside the constructor.
    auto manager = std::make_shared<DKKitManager>(std::move(components));
    manager->init();
    return manager;
}

DKKitManager::DKKitManager(DKKitManagerComponents components) : components_(std::move(components)) {}

DKKitManager::~DKKitManager() = default;

void DKKitManager::init() {
    installString_ = dk_appAnonID();
    // The environment is judged by the absence of embedded.mobileprovision in the main bundle, so
    // any build without that file counts as a store build.
    appStoreEnvironment_ = NSBundle::mainBundle()->pathForResource("embedded", "mobileprovision") == nullptr;
    // The start check runs on the main run loop's first pass after the launch code returns.
    const id self = this->self();
    // The closure holds self by value, which keeps the manager alive until the check has been
    // scheduled.
    auto schedule = [self] {
        performAfterDelay(
            self,
            NSSelector{"validateStartManagerIsInvoked",
                       [](const id& target, const id&) { as<DKKitManager>(target)->validateStartManagerIsInvoked(); }},
            nullptr, 0);
    };
    // A delayed perform belongs to the run loop of the thread that asks for it, and a worker
    // thread's loop may never run. Scheduling is therefore moved to the main thread when init runs
    // elsewhere.
    if (NSThread::isMainThread())
        schedule();
    else
        performOnMainThread(schedule, false);
}

// Accepts exactly 32 lowercase hexadecimal digits. A missing identifier, one of 31 characters or
// one containing "A" is rejected.
bool DKKitManager::checkValidityOfAppIdentifier(const std::optional<std::string>& identifier) {
    return identifier && identifier->size() == 32 &&
           identifier->find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Uses NSLog directly, so the message appears even with debug logging off. A bad live identifier
// gets the milder warning because a beta configuration can still run without it.
void DKKitManager::logInvalidIdentifier(const std::string& identifierName) const {
    if (appStoreEnvironment_) return;
    if (identifierName == "liveIdentifier") {
        NSLog(
            "[DistKit] WARNING: The liveIdentifier is invalid! The SDK will be disabled when deployed to the App Store "
            "without setting a valid app identifier!");
    } else {
        NSLogFormat(
            "[DistKit] ERROR: The %@ is invalid! Please use the the distribution service app identifier you find on "
            "the apps website of the distribution service! The SDK is disabled!",
            identifierName);
    }
}

void DKKitManager::configureWithIdentifier(const std::optional<std::string>& appIdentifier) {
    // The identifier must be stored before initializeModules, which validates the member and not
    // an argument.
    appIdentifier_ = appIdentifier;
    initializeModules();
}

void DKKitManager::configureWithIdentifier(const std::optional<std::string>& appIdentifier,
                                           const std::shared_ptr<DKKitManagerDelegate>& delegate) {
    // The delegate goes in first because initializeModules passes it to the components it creates.
    delegate_ = delegate;
    appIdentifier_ = appIdentifier;
    initializeModules();
}

void DKKitManager::configureWithBetaIdentifier(const std::optional<std::string>& betaIdentifier,
                                               const std::optional<std::string>& liveIdentifier,
                                               const std::shared_ptr<DKKitManagerDelegate>& delegate) {
    // Set before the choice below, since shouldUseLiveIdentifier asks this delegate. An invalid
    // live identifier does not stop the setup here; if it is the one chosen, initializeModules
    // rejects it.
    delegate_ = delegate;
    if (!checkValidityOfAppIdentifier(liveIdentifier)) {
        logInvalidIdentifier("liveIdentifier");
        liveIdentifier_ = liveIdentifier;
    }
    appIdentifier_ = shouldUseLiveIdentifier() ? liveIdentifier : betaIdentifier;
    initializeModules();
}

// Store builds use the live identifier whatever the delegate says: its false cannot overrule the
// environment, while its true selects the live identifier in a beta build as well.
bool DKKitManager::shouldUseLiveIdentifier() {
    bool delegateResult = false;
    if (const auto delegate = this->delegate())
        delegateResult = delegate->shouldUseLiveIdentifierForKitManager(std::static_pointer_cast<DKKitManager>(self()))
                             .value_or(false);
    return delegateResult || appStoreEnvironment_;
}

void DKKitManager::initializeModules() {
    // Validity is recorded before the thread check, so a valid identifier configured off the main
    // thread passes startManager's first test although no components were built.
    validAppIdentifier_ = checkValidityOfAppIdentifier(appIdentifier_);
    if (!isSetUpOnMainThread()) return;
    // Each new configuration counts as not started until startManager is called again.
    startManagerIsInvoked_ = false;
    if (!validAppIdentifier_) {
        logInvalidIdentifier("app identifier");
        // Components from an earlier configuration are left in place here, but startManager
        // refuses to run while the identifier is invalid.
        return;
    }
    // Dereferencing is sound because the validity check above fails for an empty optional.
    const std::string& identifier = *appIdentifier_;
    const auto delegate = this->delegate();

    DKKitLog("INFO", "Setup CrashManager");
    crashManager_ = components_.crashManager(identifier, appStoreEnvironment_);
    crashManager_->setDelegate(delegate);
    DKKitLog("INFO", "Setup UpdateManager");
    updateManager_ = components_.updateManager(identifier, appStoreEnvironment_);
    updateManager_->setDelegate(delegate);
    DKKitLog("INFO", "Setup StoreUpdateManager");
    storeUpdateManager_ = components_.storeUpdateManager(identifier, appStoreEnvironment_);
    DKKitLog("INFO", "Setup FeedbackManager");
    feedbackManager_ = components_.feedbackManager(identifier, appStoreEnvironment_);
    feedbackManager_->setDelegate(delegate);

    if (appStoreEnvironment_) return;
    const auto timeString =
        as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("DKIntegrationFlowStartTimestamp"));
    // The ping goes out only if the bundle carries a start timestamp that is recent enough, so an
    // old value left in the bundle's info causes no traffic.
    if (timeString && integrationFlowStartedWithTimeString(timeString->text()))
        pingServerForIntegrationStartWorkflowWithTimeString(timeString->text(), appIdentifier_);
}

void DKKitManager::startManager() {
    if (!validAppIdentifier_) return;
    if (!isSetUpOnMainThread()) return;
    DKKitLog("INFO", "Starting KitManager");
    // Set before the components are started; validateStartManagerIsInvoked reads it to decide
    // whether to complain.
    startManagerIsInvoked_ = true;

    // A valid identifier configured off the main thread made no components: each step then
    // does nothing, as messages to nil did.
    if (!disableCrashManager_ && crashManager_) {
        DKKitLog("INFO", "Start CrashManager");
        // The address is passed on only when an override exists, and only at start. A later
        // setServerURL call reaches the shared client but not components that are already started.
        if (serverURL_) crashManager_->setServerURL(*serverURL_);
        // The crash component starts at once, inside this call. The store update and update
        // components follow after 0.5 seconds and feedback after 1 second, so they are not yet
        // running when startManager returns.
        crashManager_->startManager();
    }
    if (enableStoreUpdateManager_ && storeUpdateManager_) {
        DKKitLog("INFO", "Start StoreUpdateManager");
        if (serverURL_) storeUpdateManager_->setServerURL(*serverURL_);
        startComponentAfterDelay(storeUpdateManager_, 0.5);
    }
    if (!disableFeedbackManager_ && feedbackManager_) {
        DKKitLog("INFO", "Start FeedbackManager");
        if (serverURL_) feedbackManager_->setServerURL(*serverURL_);
        startComponentAfterDelay(feedbackManager_, 1.0);
    }
    // Store builds never start the beta update manager.
    if (!appStoreEnvironment_ && !disableUpdateManager_ && updateManager_) invokeStartUpdateManager();
}

void DKKitManager::invokeStartUpdateManager() {
    // Repeated startManager calls schedule the update component only once. The caller must have
    // checked updateManager_, which is used below without a test.
    if (startUpdateManagerIsInvoked_) return;
    startUpdateManagerIsInvoked_ = true;
    DKKitLog("INFO", "Start UpdateManager");
    if (serverURL_) updateManager_->setServerURL(*serverURL_);
    startComponentAfterDelay(updateManager_, 0.5);
}

void DKKitManager::startComponentAfterDelay(const std::shared_ptr<DKKitBaseManager>& component, double delay) {
    performAfterDelay(
        component,
        NSSelector{"startManager", [](const id& target, const id&) { as<DKKitBaseManager>(target)->startManager(); }},
        nullptr, delay);
}

// Stays quiet for an invalid identifier, which logInvalidIdentifier has already reported. As the
// check runs on an early pass of the main run loop, startManager has to be called from the launch
// code itself to avoid the message.
void DKKitManager::validateStartManagerIsInvoked() const {
    if (validAppIdentifier_ && !appStoreEnvironment_ && !startManagerIsInvoked_) {
        NSLog(
            "[DistKit] ERROR: You did not call [[DKKitManager sharedKitManager] startManager] to startup the DistKit! "
            "Please do so after setting up all properties. The SDK is NOT running.");
    }
}

bool DKKitManager::isSetUpOnMainThread() const {
    if (NSThread::isMainThread()) return true;
    if (!appStoreEnvironment_) NSLog("ERROR: DistKit has to be setup on the main thread!");
    return false;
}

std::string DKKitManager::version() const { return recordText(dk_kit_library_record.version); }

std::string DKKitManager::build() const { return recordText(dk_kit_library_record.build); }

void DKKitManager::setDelegate(const std::shared_ptr<DKKitManagerDelegate>& delegate) {
    // The manager holds its delegate weakly, so the app must keep it alive. If the old delegate is
    // already gone, lock() gives null and setting null returns here.
    if (delegate == delegate_.lock()) return;
    delegate_ = delegate;
    // The store update manager takes no delegate.
    if (crashManager_) crashManager_->setDelegate(delegate);
    if (updateManager_) updateManager_->setDelegate(delegate);
    if (feedbackManager_) feedbackManager_->setDelegate(delegate);
}

void DKKitManager::setServerURL(const std::optional<std::string>& serverURL) {
    std::optional<std::string> address = serverURL;
    // The closing slash is needed because request paths such as "api/3/apps/" are relative. Adding
    // it before the comparison makes "host" and "host/" the same address, so switching between
    // them leaves the client untouched.
    if (address && (address->empty() || address->back() != '/')) *address += "/";
    if (address == serverURL_) return;
    serverURL_ = address;
    // Without an override the shared client goes back to the default address.
    if (kitClient_)
        kitClient_->setBaseURL(NSURL::URLWithString(serverURL_.value_or(DKKitBaseManager::defaultServerURL())));
}

// The client is made on first use with the address in force at that moment; setServerURL redirects
// it afterwards instead of replacing it, so pointers already given out stay valid.
std::shared_ptr<DKKitClient> DKKitManager::kitClient() {
    if (!kitClient_)
        kitClient_ = DKKitClient::initWithBaseURL(
            NSURL::URLWithString(serverURL_.value_or(DKKitBaseManager::defaultServerURL())));
    return kitClient_;
}

// The flag is both forwarded and kept: the component may not exist before configuration, and
// startManager reads the kept copy. Once the component is started, only the forwarded value has an
// effect.
void DKKitManager::setDisableUpdateManager(bool disable) {
    if (updateManager_) updateManager_->setDisableUpdateManager(disable);
    disableUpdateManager_ = disable;
}

void DKKitManager::setEnableStoreUpdateManager(bool enable) {
    if (storeUpdateManager_) storeUpdateManager_->setEnableStoreUpdateManager(enable);
    enableStoreUpdateManager_ = enable;
}

void DKKitManager::setDisableFeedbackManager(bool disable) {
    if (feedbackManager_) feedbackManager_->setDisableFeedbackManager(disable);
    disableFeedbackManager_ = disable;
}

void DKKitManager::setUserID(const std::optional<std::string>& userID) {
    // The value in memory is set regardless of the keychain, so a failed write still leaves it
    // usable for this process.
    userID_ = userID;
    modifyKeychainUserValue(userID, kUserIDKey);
}

void DKKitManager::setUserName(const std::optional<std::string>& userName) {
    userName_ = userName;
    modifyKeychainUserValue(userName, kUserNameKey);
}

void DKKitManager::setUserEmail(const std::optional<std::string>& userEmail) {
    userEmail_ = userEmail;
    modifyKeychainUserValue(userEmail, kUserEmailKey);
}

// A value is stored under the key, while an empty optional deletes the stored item. An empty
// string is still a value and is stored. Failures are only logged, never reported to the caller.
void DKKitManager::modifyKeychainUserValue(const std::optional<std::string>& value, const std::string& key) {
    const std::string serviceName = dk_keychainDistKitServiceName();
    std::shared_ptr<NSError> error;
    if (value) {
        // This accessibility class makes the item readable only while the device is unlocked and
        // keeps it from moving to another device through a backup.
        if (!DKKeychainUtils::storeUsername(key, *value, serviceName, true,
                                            kSecAttrAccessibleWhenUnlockedThisDeviceOnly, &error)) {
            DKKitLog("ERROR", "Couldn't %@ key %@ in the keychain. %@", "update", key,
                     error ? error->localizedDescription() : NSStr(""));
        }
        return;
    }
    // Looking first avoids logging a delete error when a value that was never stored is cleared.
    if (!DKKeychainUtils::getPasswordForUsername(key, serviceName, &error)) return;
    // Clears whatever the lookup left, so a delete failure is logged with its own error.
    error.reset();
    if (!DKKeychainUtils::deleteItemForUsername(key, serviceName, &error)) {
        DKKitLog("ERROR", "Couldn't %@ key %@ in the keychain. %@", "delete", key,
                 error ? error->localizedDescription() : NSStr(""));
    }
}

bool DKKitManager::integrationFlowStartedWithTimeString(const std::optional<std::string>& timeString) const {
    if (appStoreEnvironment_ || !timeString) return false;
    const auto formatter = std::make_shared<NSDateFormatter>();
    // The fixed POSIX locale keeps the user's region and 12 or 24 hour setting from changing how
    // the timestamp is parsed.
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter->setDateFormat("yyyy-MM-dd'T'HH:mm:ssZ");
    const auto startDate = formatter->dateFromString(NSStr(*timeString));
    // Text that does not fit the format gives no date and counts as not started.
    if (!startDate) return false;
    // The start must lie less than 600 seconds back. With the clock at 10000, a start at 9500
    // passes and one at 9400 does not; a start in the future passes too.
    return startDate->timeIntervalSince1970() > NSDate::date()->timeIntervalSince1970() - 600;
}

void DKKitManager::pingServerForIntegrationStartWorkflowWithTimeString(
    const std::optional<std::string>& timeString, const std::optional<std::string>& appIdentifier) {
    if (!appIdentifier || !timeString || appStoreEnvironment_) return;
    // The identifier is escaped because it becomes a path segment. The guard above matters here,
    // since dk_encodeAppIdentifier would replace an empty optional with the bundle identifier.
    const std::string path = "api/3/apps/" + dk_encodeAppIdentifier(appIdentifier) + "/integration";
    DKKitLog("INFO", "Sending integration workflow ping to %@", path);
    // A missing or non-text bundle version is sent as an empty string, so the dictionary never
    // receives a null value.
    const auto bundleVersion = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"));
    const auto parameters =
        NSDictionary::dictionaryWithPairs({{NSStr("timestamp"), NSStr(*timeString)},
                                           {NSStr("sdk"), NSStr("DistKit")},
                                           {NSStr("sdk_version"), NSStr(version())},
                                           {NSStr("bundle_version"), bundleVersion ? bundleVersion : NSStr("")}});
    kitClient()->postPath(path, parameters,
                          [](const std::shared_ptr<DKHTTPOperation>& operation, const std::shared_ptr<NSData>&,
                             const std::shared_ptr<NSError>&) {
                              const auto response = operation ? operation->response() : nullptr;
                              // Without a response the status is 0, which falls to the default
                              // case and is logged as an unknown error.
                              integrationPingAnswered(response ? response->statusCode() : 0);
                          });
}

// Pings directly, without the 600 second test. The time is sent as whole seconds since 1970, not
// in the date format that integrationFlowStartedWithTimeString parses.
void DKKitManager::testIdentifier() {
    if (!appIdentifier_ || appStoreEnvironment_) return;
    char timeString[32];
    std::snprintf(timeString, sizeof timeString, "%.0f", NSDate::date()->timeIntervalSince1970());
    pingServerForIntegrationStartWorkflowWithTimeString(timeString, appIdentifier_);
    if (liveIdentifier_) pingServerForIntegrationStartWorkflowWithTimeString(timeString, liveIdentifier_);
}

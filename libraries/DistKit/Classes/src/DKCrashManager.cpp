/*
 * Collects the crash report of the previous run, stores it with its user values, log and
 * attachment, and later offers it for sending. startManager sets up the crash reporter, which
 * converts a pending report into files in the crashes folder, and schedules the delayed
 * processing; each activation schedules it again. That step scans the folder into crashFiles_ and
 * then either asks the user through an alert or sends directly. sendingInProgress_ keeps a second
 * pass from starting meanwhile, and approvedCrashReports_, kept in the settings file, records
 * which reports need no further question.
 */
#include "DistKit/DKCrashManager.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKSystemInfo.h"
#include "DKCrashManagerKeys.h"
#include "DKKitValues.h"
#include "DistKit/DKCrashAttachment.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSDirectoryEnumerator.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

namespace {

constexpr char kInvokeDelayedProcessing[] = "invokeDelayedProcessing";

// The length test has to come first because size() is unsigned: for "a" and ".meta", 1 - 5 would
// wrap to a huge position, at which compare throws.
bool hasSuffix(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

using DKKitValues::kitText;

// An error's description and, when it has one, its underlying error's: "… couldn’t be opened. (Is a directory)".
std::string describe(const std::shared_ptr<NSError>& error) {
    if (!error) return "unknown error";
    std::string text = error->localizedDescription()->text();
    const auto underlying =
        error->userInfo() ? as<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey)) : nullptr;
    if (underlying) text += " (" + underlying->localizedDescription()->text() + ")";
    return text;
}

}  // namespace

DKCrashManager::DKCrashManager() = default;

// The upload is held weakly, so it may already have ended; one still running is cancelled because
// its manager is going away.
DKCrashManager::~DKCrashManager() {
    unregisterObservers();
    if (const auto upload = upload_.lock()) upload->cancel();
}

std::shared_ptr<DKCrashManager> DKCrashManager::strongSelf() {
    return std::static_pointer_cast<DKCrashManager>(self());
}

void DKCrashManager::init() {
    DKKitBaseManager::init();
    delegate_.reset();
    showAlwaysButton_ = true;
    isSetup_ = false;
    crashReporter_ = nullptr;
    exceptionHandler_ = nullptr;
    crashCallBacks_ = nullptr;
    sendingInProgress_ = false;
    didCrashInLastSession_ = false;
    // Negative means "not known"; handleCrashReport replaces it when the report carries both the
    // process start and the crash time.
    timeintervalCrashInLastSessionOccured_ = -1.0;
    approvedCrashReports_.clear();
    crashFiles_.clear();
    fileManager_ = std::make_shared<NSFileManager>();

    const auto defaults = NSUserDefaults::standardUserDefaults();
    // Only a missing status runs this branch. setCrashManagerStatus stores one, so the next launch
    // reads it back below and no longer looks at the older switch.
    if (!defaults->objectForKey(kDKCrashManagerStatusKey)) {
        unsigned long status = DKCrashManagerStatusAlwaysAsk;
        // The older switch, read once: on, it becomes "send automatically" and goes away.
        if (defaults->boolForKey(kDKCrashAutomaticallySendReportsKey)) {
            status = DKCrashManagerStatusAutoSend;
            defaults->removeObjectForKey(kDKCrashAutomaticallySendReportsKey);
        }
        setCrashManagerStatus(status);
    } else {
        crashManagerStatus_ = static_cast<unsigned long>(defaults->integerForKey(kDKCrashManagerStatusKey));
    }

    crashesDir_ = dk_settingsDir();
    settingsFile_ = NSPathSupport::appendingComponent(crashesDir_, kDKCrashSettingsFileName);
    analyzerInProgressFile_ = NSPathSupport::appendingComponent(crashesDir_, kDKCrashAnalyzerFileName);
    if (fileManager_->fileExistsAtPath(analyzerInProgressFile_)) {
        std::shared_ptr<NSError> error;
        (void)fileManager_->removeItemAtPath(analyzerInProgressFile_, &error);
    }

    // The alert needs the bundle's texts; without the bundle invokeDelayedProcessing skips the
    // question and sends.
    if (!DKKitBundle())
        NSLog("[DistKit] WARNING: DistKitResources.bundle is missing, will send reports automatically!");
}

void DKCrashManager::setCrashManagerStatus(unsigned long status) {
    crashManagerStatus_ = status;
    // Written to the file at once: a crash that follows must not take the choice with it.
    const auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setIntegerForKey(static_cast<long>(status), kDKCrashManagerStatusKey);
    (void)defaults->synchronize();
}

// MARK: - Start and set-up

void DKCrashManager::startManager() {
    // When disabled, neither the observers nor the reporter are set up, so a later change of the
    // status takes effect only with another call of startManager. Otherwise the set-up comes
    // before the trigger, so that a report from the last run is already converted when the scan
    // looks for it.
    if (crashManagerStatus_ == DKCrashManagerStatusDisabled) return;
    registerObservers();
    if (!isSetup_) setUpReporter();
    triggerDelayedProcessing();
}

void DKCrashManager::setUpReporter() {
    // Once per process, whichever manager gets here first: the reporter's handlers exist once.
    static std::once_flag once;
    // A second manager in the same process skips the call, so its crashReporter_ stays null, yet
    // it still counts as set up.
    std::call_once(once, &DKCrashManager::setUpReporterOnce, this);
    isSetup_ = true;
}

// The signal handler type and the symbolication are fixed here, from the members' values at the
// first start; changing those members later has no effect on the reporter.
void DKCrashManager::setUpReporterOnce() {
    const auto config =
        std::make_shared<CRKReporterConfig>(enableMachExceptionHandler_ ? CRKReporterConfig::kSignalHandlerTypeMach
                                                                        : CRKReporterConfig::kSignalHandlerTypeBSD,
                                            enableOnDeviceSymbolication_ ? 3 : 0);
    crashReporter_ = CRKReporter::reporterWithConfiguration(config);

    // The old report is converted before the debugger test and before the handlers are enabled. A
    // run under the debugger therefore still picks up the crash of the run before it, although it
    // detects no crashes of its own.
    if (crashReporter_->hasPendingCrashReport()) {
        didCrashInLastSession_ = true;
        handleCrashReport();
    }

    if (!isAppStoreEnvironment() && isDebuggerAttached()) {
        NSLog(
            "[DistKit] WARNING: Detecting crashes is NOT enabled due to running the app with a debugger "
            "attached.");
        return;
    }

    const NSUncaughtExceptionHandler initialHandler = NSGetUncaughtExceptionHandler();
    // The callbacks must be handed over before the reporter is enabled.
    if (crashCallBacks_) crashReporter_->setCrashCallbacks(*crashCallBacks_);
    std::shared_ptr<NSError> error;
    if (!crashReporter_->enableCrashReporter(&error)) {
        NSLogFormat("[DistKit] WARNING: Could not enable crash reporter: %@",
                    error ? error->localizedDescription() : nullptr);
    }

    // Comparing the handler before and after enabling shows whether the reporter really installed
    // its own. The one found is kept, so that invokeDelayedProcessing can notice when other code
    // replaces it later.
    const NSUncaughtExceptionHandler currentHandler = NSGetUncaughtExceptionHandler();
    if (currentHandler && currentHandler != initialHandler) {
        exceptionHandler_ = currentHandler;
        DKKitLog("", "Exception handler successfully initialized.");
    } else {
        NSLog(
            "[DistKit] ERROR: Exception handler could not be set. Make sure there is no other exception handler "
            "set up!");
    }
}

void DKCrashManager::generateTestCrash() {
    // In a store build the call returns without crashing. With a debugger attached it still
    // crashes, but only after the warning.
    if (isAppStoreEnvironment()) return;
    if (isDebuggerAttached()) {
        NSLog("[DistKit] WARNING: The debugger is attached. The following crash cannot be detected by the SDK!");
    }
    // The trap instruction: SIGILL on x86-64, SIGTRAP where the processor has a breakpoint trap.
    __builtin_trap();
}

bool DKCrashManager::isDebuggerAttached() {
    // The kernel's traced flag, read once per process. Linux keeps it as the tracer's process id in
    // /proc/self/status (TracerPid), which the crash reporter's process information reads.
    static std::once_flag once;
    // The answer is kept for the life of the process, so a debugger attached after the first call
    // goes unnoticed.
    static bool attached = false;
    std::call_once(once, [] {
        // Cleared first so that an old error code from an unrelated call is not reported. If the
        // lookup fails without setting one, ENOENT is reported instead.
        errno = 0;
        const auto info = CRKProcessInfo::processInfoWithProcessID(getpid());
        if (!info) {
            NSLogFormat("[DistKit] ERROR: Checking for a running debugger via sysctl() failed: %s",
                        std::strerror(errno != 0 ? errno : ENOENT));
            attached = false;
            return;
        }
        attached = info->isTraced();
    });
    return attached;
}

// MARK: - User values

std::string DKCrashManager::userIDForCrashReport() {
    // The keychain value is the starting point and an answer of the kit delegate replaces it. An
    // answer of nil also counts as an answer and gives an empty text; only "not implemented"
    // leaves the stored value in place. The crash delegate is not asked for this value.
    std::string userID = stringValueFromKeychainForKey("DKKitMetaUserID").value_or("");
    const auto kitManager = DKKitManager::sharedKitManager();
    if (const auto kitDelegate = kitManager->delegate()) {
        if (const auto answer = kitDelegate->userIDForKitManager(kitManager, strongSelf()))
            userID = answer->value_or("");
    }
    return userID;
}

// Three sources are asked in rising order of weight: keychain, crash delegate, kit delegate. With
// "A" in the keychain, "B" from the crash delegate and "C" from the kit delegate the result is
// "C"; if the kit delegate answers nil, it is empty, not "B".
std::string DKCrashManager::userNameForCrashReport() {
    std::string userName = stringValueFromKeychainForKey("DKKitMetaUserName").value_or("");
    if (const auto crashDelegate = delegate()) {
        if (const auto answer = crashDelegate->userNameForCrashManager(*this)) userName = answer->value_or("");
    }
    const auto kitManager = DKKitManager::sharedKitManager();
    if (const auto kitDelegate = kitManager->delegate()) {
        if (const auto answer = kitDelegate->userNameForKitManager(kitManager, strongSelf()))
            userName = answer->value_or("");
    }
    return userName;
}

// Follows the same order as userNameForCrashReport: the last source that answers wins, even with
// nil.
std::string DKCrashManager::userEmailForCrashReport() {
    std::string email = stringValueFromKeychainForKey("DKKitMetaUserEmail").value_or("");
    if (const auto crashDelegate = delegate()) {
        if (const auto answer = crashDelegate->userEmailForCrashManager(*this)) email = answer->value_or("");
    }
    const auto kitManager = DKKitManager::sharedKitManager();
    if (const auto kitDelegate = kitManager->delegate()) {
        if (const auto answer = kitDelegate->userEmailForKitManager(kitManager, strongSelf()))
            email = answer->value_or("");
    }
    return email;
}

// Uses the file name alone, without its folder, so the key still fits if the crashes folder moves:
// "/a/b/700000000" with key "k" gives "700000000.k". removeReportFiles builds the same key to
// delete the entry.
std::string DKCrashManager::keychainKey(const std::string& path, const char* key) const {
    return std::string(NSPathSupport::lastComponent(path)) + "." + key;
}

// MARK: - Attachments

void DKCrashManager::persistAttachment(const std::shared_ptr<DKCrashAttachment>& attachment,
                                       const std::string& filename) {
    // The archive goes into a file next to the report, named after it with ".data".
    // attachmentForCrashReport reads it with the same suffix and key, and the scan leaves that
    // suffix out.
    NSKeyedArchiver archiver;
    archiver.encodeObject(attachment, kDKCrashMetaAttachment);
    const auto data = archiver.encodedData();
    if (!data) return;
    std::shared_ptr<NSError> error;
    (void)data->writeToFile(filename + ".data", true, &error);
}

std::shared_ptr<DKCrashAttachment> DKCrashManager::attachmentForCrashReport(const std::string& filename) {
    static std::once_flag registered;
    // The class must be known to the unarchiver before the first decoding; once per process is
    // enough.
    std::call_once(registered, [] { DKCrashAttachment::registerForUnarchiving(); });

    const std::string path = filename + ".data";
    if (!fileManager_->fileExistsAtPath(path)) return nullptr;
    const auto data = fileManager_->contentsAtPath(path);
    if (!data) return nullptr;
    // A damaged archive answers with an error (never an exception), and so does any value under the key
    // that is not an attachment.
    NSKeyedUnarchiver unarchiver(data);
    // The error is tested twice: here for an archive that cannot be opened at all, and again after
    // decoding for a value of the wrong class.
    if (unarchiver.error()) return nullptr;
    const auto attachment = unarchiver.decodeObjectOfClass<DKCrashAttachment>(kDKCrashMetaAttachment);
    if (unarchiver.error()) return nullptr;
    return attachment;
}

// MARK: - Converting the previous run's report

void DKCrashManager::handleCrashReport() {
    // A manager that came second in setUpReporter has no reporter and nothing to convert.
    if (!crashReporter_) return;
    // Loaded before anything is saved: the saveSettings calls below rewrite the whole file from
    // approvedCrashReports_, so earlier approvals would be lost without this.
    loadSettings();

    if (!fileManager_->fileExistsAtPath(analyzerInProgressFile_)) {
        std::shared_ptr<NSError> error;
        (void)fileManager_->createDirectoryAtPath(crashesDir_, true, nullptr, &error);
        (void)fileManager_->createFileAtPath(analyzerInProgressFile_, nullptr, nullptr);
        saveSettings();

        const auto crashData = crashReporter_->loadPendingCrashReportData(&error);
        // The file is named after the current time in whole seconds since 1 January 2001, rounded:
        // 700000000.6 gives "700000001". The name has no suffix, which is how the scan tells
        // reports from their companion files.
        const std::string name =
            NSString::stringWithFormat("%.0f", NSDate::timeIntervalSinceReferenceDateNow())->text();
        std::shared_ptr<CRKReport> report;
        if (!crashData) {
            DKKitLog("ERROR", "Could not load crash report: %@", error);
            keepUnreadableReport(describe(error));
        } else if (report = CRKReport::reportWithData(*crashData, &error); !report) {
            DKKitLog("WARNING", "Could not parse crash report");
            keepUnreadableReport(crashData->length() == 0 ? std::string("the file is empty") : describe(error));
        } else {
            const auto processInfo = report->processInfo();
            const auto timestamp = report->systemInfo() ? report->systemInfo()->timestamp() : nullptr;
            // Both times come from the report itself, so this is how long the crashed process had
            // run: started at 10:00:00 and crashed at 10:00:03.5 gives 3.5. If either is missing,
            // the value stays -1.
            if (processInfo && processInfo->processStartTime() && timestamp) {
                timeintervalCrashInLastSessionOccured_ =
                    timestamp->timeIntervalSinceDate(*processInfo->processStartTime());
            }

            // This path is the root of everything that belongs to the report: ".data" and ".meta"
            // are appended to it and the keychain keys use its last component. removeReportFiles
            // relies on the same scheme.
            const std::string path = NSPathSupport::appendingComponent(crashesDir_, name);
            (void)crashData->writeToFile(path, true, &error);

            (void)addStringValueToKeychain(userNameForCrashReport(), keychainKey(path, kDKCrashMetaUserName));
            (void)addStringValueToKeychain(userEmailForCrashReport(), keychainKey(path, kDKCrashMetaUserEmail));
            (void)addStringValueToKeychain(userIDForCrashReport(), keychainKey(path, kDKCrashMetaUserID));

            // Stays empty when there is no delegate, no implementation or an answer of nil, so the
            // meta file has the log key in every case. User name, email and ID are not in that
            // file; they go to the keychain above.
            std::string applicationLog;
            const auto crashDelegate = delegate();
            if (crashDelegate) {
                if (const auto answer = crashDelegate->applicationLogForCrashManager(*this); answer && *answer) {
                    applicationLog = **answer;
                }
            }
            const auto metaDict = NSMutableDictionary::dictionary();
            metaDict->setObjectForKey(NSString::stringWithText(applicationLog), kDKCrashMetaApplicationLog);

            if (crashDelegate) {
                if (const auto attachment = crashDelegate->attachmentForCrashManager(*this);
                    attachment && *attachment) {
                    persistAttachment(*attachment, path);
                }
            }

            const auto plist =
                NSPropertyListSerialization::dataWithPropertyList(metaDict, NSPropertyListBinaryFormat_v1_0, 0, &error);
            if (!plist || !plist->writeToFile(path + ".meta", true, &error)) {
                DKKitLog("ERROR", "Writing crash meta data failed. %@", error);
            }
        }
    }

    if (fileManager_->fileExistsAtPath(analyzerInProgressFile_)) {
        std::shared_ptr<NSError> error;
        (void)fileManager_->removeItemAtPath(analyzerInProgressFile_, &error);
    }
    // The purge below ends the conversion for readable and unreadable reports alike. Without it
    // the reporter would find the same report at the next launch, and it would be stored again
    // under a new name.
    saveSettings();
    (void)crashReporter_->purgePendingCrashReport();
}

// A pending report that cannot be read is not sent, but it is not lost without a word either: it
// is kept aside by the reporter for a person to look at, and one line says why and where.
void DKCrashManager::keepUnreadableReport(const std::string& reason) {
    std::shared_ptr<NSError> error;
    if (const auto kept = crashReporter_->keepUnreadablePendingCrashReport(&error)) {
        NSLog("[DistKit] WARNING: The pending crash report cannot be read (" + reason +
              "); it is not sent and kept as " + *kept);
    } else {
        NSLog("[DistKit] WARNING: The pending crash report cannot be read (" + reason +
              "); it is not sent and could not be kept aside (" + describe(error) + ")");
    }
}

// MARK: - Delayed processing

void DKCrashManager::triggerDelayedProcessing() {
    const id target = self();
    // A request still waiting is withdrawn first, so triggers in quick succession end in one run:
    // calls at 0 s and 0.3 s lead to a single pass at about 0.8 s. Cancelling and scheduling must
    // use the same target and selector name.
    cancelPreviousPerformRequests(target, kInvokeDelayedProcessing, nullptr);
    performAfterDelay(target,
                      NSSelector{kInvokeDelayedProcessing,
                                 [](const id& manager, const id&) {
                                     std::static_pointer_cast<DKCrashManager>(manager)->invokeDelayedProcessing();
                                 }},
                      nullptr, 0.5);
}

void DKCrashManager::invokeDelayedProcessing() {
    // Nothing is lost by leaving here: the reports stay on disk and the next activation triggers
    // the processing again.
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationState::Active) return;

    DKKitLog("INFO", "Start delayed CrashManager processing");

    if (exceptionHandler_ && NSGetUncaughtExceptionHandler() != exceptionHandler_) {
        DKKitLog(
            "",
            "[DistKit] WARNING: Another exception handler was added. If this invokes any kind exit() after processing "
            "the exception, which causes any subsequent error handler not to be invoked, these crashes will NOT be "
            "reported to the distribution service!");
    }

    // The order matters: while a pass is under way the folder is not scanned again. The flag is
    // set before the alert appears, so an activation while the user is still deciding raises no
    // second alert.
    if (sendingInProgress_ || !hasPendingCrashReport()) return;
    sendingInProgress_ = true;

    // The user is asked only if the texts are there, automatic sending is off and at least one
    // report is not yet approved. One unapproved report among three is enough for the alert, and
    // the answer then covers all three.
    if (DKKitBundle() && crashManagerStatus_ != DKCrashManagerStatusAutoSend && hasNonApprovedCrashReports()) {
        if (const auto crashDelegate = delegate()) crashDelegate->crashManagerWillShowSubmitCrashReportAlert(*this);
        showAlert();
    } else {
        sendCrashReports();
    }
}

// MARK: - The scan

bool DKCrashManager::hasPendingCrashReport() {
    if (crashManagerStatus_ == DKCrashManagerStatusDisabled) return false;

    bool isDirectory = false;
    if (fileManager_->fileExistsAtPath(crashesDir_, &isDirectory) && isDirectory) {
        // The enumerator's entries are relative to the crashes folder, so the full path is put
        // together below. If there is no enumerator, the loop ends at once.
        const auto enumerator = fileManager_->enumeratorAtPath(crashesDir_);
        while (const auto entry = enumerator ? as<NSString>(enumerator->nextObject()) : nullptr) {
            const auto attributes = enumerator->fileAttributes();
            if (!attributes) continue;
            // Regular files only: a folder's size is not zero on Linux (4,096 on ext4), so a subfolder would
            // pass for a report, fail to read and be removed with everything in it.
            const auto type = as<NSString>(attributes->objectForKey(NSFileType));
            if (!type || type->text() != NSFileTypeRegular.view()) continue;
            const auto size = as<NSNumber>(attributes->objectForKey(NSFileSize));
            // An empty file holds no report and is not listed.
            if (!size || size->unsignedLongLongValue() < 1) continue;
            const std::string& relative = entry->text();
            // ".data" and ".meta" are the companions of a report; listed on their own they would
            // be taken for reports.
            if (hasSuffix(relative, ".DS_Store") || hasSuffix(relative, ".analyzer") || hasSuffix(relative, ".plist") ||
                hasSuffix(relative, ".data") || hasSuffix(relative, ".meta"))
                continue;
            const std::string path = NSPathSupport::appendingComponent(crashesDir_, relative);
            // A scan after a failed upload finds the same reports again: each is listed once, or the next
            // document would carry it twice.
            if (std::find(crashFiles_.begin(), crashFiles_.end(), path) != crashFiles_.end()) continue;
            crashFiles_.push_back(path);
        }
    }

    if (!crashFiles_.empty()) {
        DKKitLog("INFO", "%lu pending crash reports found.", static_cast<unsigned long>(crashFiles_.size()));
        return true;
    }
    // The last run crashed but left nothing to send. The delegate hears this once: the flag is
    // cleared, so the scans of later activations stay silent.
    if (didCrashInLastSession_) {
        if (const auto crashDelegate = delegate()) crashDelegate->crashManagerWillCancelSendingCrashReport(*this);
        didCrashInLastSession_ = false;
    }
    return false;
}

bool DKCrashManager::hasNonApprovedCrashReports() const {
    if (approvedCrashReports_.empty() && !crashFiles_.empty()) return true;
    // A report counts as approved as soon as its path is a key of approvedCrashReports_; the
    // stored value is not looked at.
    for (const auto& path : crashFiles_) {
        if (!approvedCrashReports_.contains(path)) return true;
    }
    return false;
}

// MARK: - The alert

void DKCrashManager::showAlert() {
    std::string appName = dk_appName(DKKitLocalizedString("KitAppNamePlaceholder"));

    const auto title = NSString::stringWithFormat(DKKitLocalizedString("CrashDataFoundTitle"), appName);
    // One known value out of ID, name and email is enough for the description that is not the
    // anonymous one.
    const bool known =
        !userIDForCrashReport().empty() || !userNameForCrashReport().empty() || !userEmailForCrashReport().empty();
    const auto message = NSString::stringWithFormat(
        DKKitLocalizedString(known ? "CrashDataFoundDescription" : "CrashDataFoundAnonymousDescription"), appName);

    std::vector<std::shared_ptr<NSString>> otherTitles{kitText("CrashSendReport")};
    if (showAlwaysButton_) otherTitles.push_back(kitText("CrashSendReportAlways"));
    // The order of the titles fixes the numbers in alertViewDidDismissWithButtonIndex: 0 for not
    // sending, 1 for sending, 2 for always sending. A new button has to go last, or those cases
    // must change with it.
    const auto alert = UIAlertView::make(title, message, std::static_pointer_cast<UIAlertViewDelegate>(strongSelf()),
                                         kitText("CrashDontSendReport"), otherTitles);
    alert->show();
}

void DKCrashManager::alertViewDidDismissWithButtonIndex(UIAlertView& /*alertView*/, long buttonIndex) {
    switch (buttonIndex) {
        case 0:
            if (const auto crashDelegate = delegate()) crashDelegate->crashManagerWillCancelSendingCrashReport(*this);
            // Released so that a later activation can start a new pass. The reports are deleted,
            // since the user declined them.
            sendingInProgress_ = false;
            cleanCrashReports();
            break;
        case 1:
            sendCrashReports();
            break;
        case 2: {
            // The choice is written to the defaults at once, so from the next pass on, and after a
            // restart, invokeDelayedProcessing sends without asking.
            crashManagerStatus_ = DKCrashManagerStatusAutoSend;
            const auto defaults = NSUserDefaults::standardUserDefaults();
            defaults->setIntegerForKey(DKCrashManagerStatusAutoSend, kDKCrashManagerStatusKey);
            (void)defaults->synchronize();
            if (const auto crashDelegate = delegate()) crashDelegate->crashManagerWillSendCrashReportsAlways(*this);
            sendCrashReports();
            break;
        }
        // An index outside the three buttons is handled like a refusal, except that the delegate
        // is not told.
        default:
            sendingInProgress_ = false;
            cleanCrashReports();
            break;
    }
}

// MARK: - Clean-up and settings

void DKCrashManager::removeReportFiles(const std::string& path) {
    // Errors are ignored on purpose of the scheme: a report need not have an attachment or a meta
    // file, and their absence must not stop the remaining removals.
    std::shared_ptr<NSError> error;
    (void)fileManager_->removeItemAtPath(path, &error);
    (void)fileManager_->removeItemAtPath(path + ".data", &error);
    (void)fileManager_->removeItemAtPath(path + ".meta", &error);
    (void)removeKeyFromKeychain(keychainKey(path, kDKCrashMetaUserName));
    (void)removeKeyFromKeychain(keychainKey(path, kDKCrashMetaUserEmail));
    (void)removeKeyFromKeychain(keychainKey(path, kDKCrashMetaUserID));
}

void DKCrashManager::cleanCrashReports() {
    for (const auto& path : crashFiles_) removeReportFiles(path);
    // Both lists are emptied before saving, so the settings file no longer names reports that were
    // just removed.
    crashFiles_.clear();
    approvedCrashReports_.clear();
    saveSettings();
}

void DKCrashManager::saveSettings() {
    const auto rootObj = NSMutableDictionary::dictionary();
    // Without approvals the key is left out, and the file then holds an empty dictionary that
    // replaces the earlier content.
    if (!approvedCrashReports_.empty()) {
        const auto approved = NSMutableDictionary::dictionaryWithCapacity(approvedCrashReports_.size());
        for (const auto& [path, value] : approvedCrashReports_) {
            approved->setObjectForKey(NSNumber::numberWithBool(value), path);
        }
        rootObj->setObjectForKey(approved, kDKCrashApprovedReportsKey);
    }
    std::shared_ptr<NSError> error;
    const auto plist =
        NSPropertyListSerialization::dataWithPropertyList(rootObj, NSPropertyListBinaryFormat_v1_0, 0, &error);
    if (!plist) {
        DKKitLog("ERROR", "Writing settings. %@", error);
        return;
    }
    (void)plist->writeToFile(settingsFile_, true, &error);
}

void DKCrashManager::loadSettings() {
    if (!fileManager_->fileExistsAtPath(settingsFile_)) return;
    const auto plist = fileManager_->contentsAtPath(settingsFile_);
    std::shared_ptr<NSError> error;
    const auto rootObj = as<NSDictionary>(plist ? NSPropertyListSerialization::propertyListWithData(
                                                      plist, NSPropertyListMutableContainers, nullptr, &error)
                                                : nullptr);
    if (!rootObj) {
        DKKitLog("ERROR", "Reading crash manager settings.");
        return;
    }
    const auto approved = as<NSDictionary>(rootObj->objectForKey(kDKCrashApprovedReportsKey));
    // A file without the key leaves the approvals in memory as they are; only a dictionary under
    // it replaces them.
    if (!approved) return;
    approvedCrashReports_.clear();
    approved->enumerateKeysAndObjects([this](const id& key, const id& value, bool&) {
        const auto path = as<NSString>(key);
        const auto flag = as<NSNumber>(value);
        // A path whose value is no number counts as approved, because being listed is what
        // matters.
        if (path) approvedCrashReports_[path->text()] = flag ? flag->boolValue() : true;
    });
}

// MARK: - Observers

void DKCrashManager::registerObservers() {
    // In practice activations alone start the processing: nothing in the kit posts the network notice.
    const std::weak_ptr<DKCrashManager> weakSelf = strongSelf();
    // The block holds the manager weakly, so the observer does not keep it alive; a notice that
    // arrives after its end does nothing.
    observers_.add([weakSelf] {
        if (const auto manager = weakSelf.lock()) manager->triggerDelayedProcessing();
    });
}

void DKCrashManager::unregisterObservers() { observers_.remove(); }

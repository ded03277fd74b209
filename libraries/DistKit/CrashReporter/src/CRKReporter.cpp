/*
 * Writes a report file when the process crashes, manages that file on later runs, and produces
 * reports of the running process on demand. Enabling prepares everything a crash will need
 * (folders, path, image list, writer) in one static context and only then installs the handlers,
 * because a signal handler cannot allocate or take locks. At a crash, the handler writes from that
 * context to a fixed path, where the pending-report methods look for the file. Live reports share
 * the image list but use their own writer and a temporary file, which is read back and deleted.
 */
#include "CrashReporter/CRKReporter.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "CRKInternal.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKLogWriter.h"
#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKSharedState.h"
#include "CrashReporter/CRKSignalHandler.h"
#include "CrashReporter/CRKSignalTables.h"
#include "CrashReporter/CRKSystemInfo.h"
#include "CrashReporter/CRKThreadState.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSString.h"

namespace {

constexpr char kReportFileName[] = "live_report.crk";
// Pending reports that could not be read are kept under the report's name, this infix and their time.
constexpr char kUnreadableInfix[] = ".unreadable-";
constexpr size_t kUnreadableKept = 3;

// The process-wide crash context, reachable without locks from the crash handlers.
struct CrashContext {
    // Set by the first enable and never cleared, so it guards the whole process and not one
    // reporter object.
    std::atomic<bool> enabled{false};
    void* callbackContext = nullptr;
    void (*crashCallback)(siginfo_t*, ucontext_t*, void*) = nullptr;
    crk_async_image_list images;
    bool imagesReady = false;
    // Filled by enableCrashReporter, extended by uncaughtExceptionHandler, and read by
    // crashCallback.
    crk_log_writer_t writer{};
    // A plain array, so that the handler can pass it to open() without building a string.
    char reportPath[PATH_MAX] = {};
};
CrashContext crashContext;

// The image list, made and synchronised with the loader; again before every use that is not a crash.
crk_async_image_list* processImages() {
    static std::once_flag made;
    std::call_once(made, [] {
        (void)crk_nasync_load_shared_state();
        crk_nasync_image_list_init(&crashContext.images, crk_task_self());
        crashContext.imagesReady = true;
    });
    (void)crk_nasync_image_list_synchronise(&crashContext.images);  // an image that cannot be read is left out
    return &crashContext.images;
}

// Opens the file and writes the report into it. Async-safe.
crk_error_t writeReport(const char* path, crk_log_writer_t* writer, pid_t crashedThread,
                        const crk_async_thread_state* state, const crk_log_signal_info* signal) {
    // O_TRUNC drops an older pending report at the same path, so the latest crash wins.
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return CRK_EINTERNAL;
    crk_async_file_t file;
    crk_async_file_init(&file, fd, CRK_LOG_WRITER_MAX_REPORT_BYTES);
    crk_error_t result = crk_log_writer_write(writer, crashedThread, &crashContext.images, &file, signal, state);
    (void)crk_log_writer_close(writer);
    // A failed close overrides even a successful write, since the file may then be incomplete; the
    // crash callback is skipped in that case.
    if (!crk_async_file_close(&file)) return CRK_EINTERNAL;
    return result;
}

// The crash reporter's callback: the first of the chain.
bool crashCallback(int signo, siginfo_t* info, ucontext_t* uap, void* context, crk_signal_handler_forward*) {
    // Receives the address of crashContext, as given to registerHandlerForSignal.
    auto* crash = static_cast<CrashContext*>(context);
    // The default actions first, so that a fault while reporting ends the process.
    for (int monitored : CRKMonitoredSignals) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(monitored, &action, nullptr);
    }
    // The registers come from the context the signal interrupted, so the report shows the crashing
    // code and not this handler.
    crk_async_thread_state state;
    crk_async_thread_state_mcontext_init(&state, uap);
    // si_addr has a meaning only for faults; for other signals the same storage can hold unrelated
    // data, such as the sender of a kill(), so 0 is recorded instead.
    crk_log_bsd_signal_info bsd{
        signo, info->si_code,
        crk_async_signal_has_fault_address(signo, info->si_code) ? reinterpret_cast<uint64_t>(info->si_addr) : 0};
    crk_log_signal_info signal{&bsd, nullptr};
    // A synchronous fault is handled on the thread that caused it, so the current thread is passed
    // as the crashed one.
    const crk_error_t written = writeReport(crash->reportPath, &crash->writer, pl_mach_thread_self(), &state, &signal);
    // The client's callback runs only once a complete report is on disk, and gets the original
    // signal information and context.
    if (written == CRK_ESUCCESS && crash->crashCallback) crash->crashCallback(info, uap, crash->callbackContext);
    return false;
}

// Stores the exception in the writer first, because abort() raises SIGABRT and the handler for
// that signal writes its report from this same writer. Swapping the two lines would lose the
// exception.
void uncaughtExceptionHandler(NSException* exception) {
    crk_log_writer_set_exception(&crashContext.writer, exception);
    abort();
}

// The identifier becomes a single folder name below the caches folder: each slash turns into an
// underscore, so "a/b" gives "a_b" and adds no extra level.
std::string reportDirectoryFor(const std::string& identifier) {
    std::string caches;
    auto folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    if (folders && folders->count() > 0) caches = as<NSString>(folders->objectAtIndex(0))->UTF8String();
    std::string name = identifier;
    for (char& c : name)
        if (c == '/') c = '_';
    return caches + "/com.velmora.crashreporter.data/" + name;
}

bool makeFolder(const std::string& path, std::shared_ptr<NSError>* error) {
    auto attributes =
        NSDictionary::dictionaryWithPairs({{NSStr(NSFilePosixPermissions), NSNumber::numberWithInt(0755)}});
    // With true, missing parent folders are created too, and a folder left by an earlier launch
    // does not count as a failure.
    return NSFileManager::defaultManager()->createDirectoryAtPath(path, true, attributes, error);
}

// Carries three pointers through the single void* that crk_async_thread_state_current hands on.
// They point at locals of generateLiveReportWithThread, so a capture must not outlive that call.
struct LiveCapture {
    crk_log_writer_t* writer;
    crk_async_file_t* file;
    crk_log_signal_info* signal;
};

// Runs with the freshly captured registers of the calling thread, which is why it names the
// current thread as the one to report.
crk_error_t writeLiveWithState(crk_async_thread_state* state, void* context) {
    auto* capture = static_cast<LiveCapture*>(context);
    return crk_log_writer_write(capture->writer, pl_mach_thread_self(), &crashContext.images, capture->file,
                                capture->signal, state);
}

}  // namespace

std::shared_ptr<CRKReporterConfig> CRKReporterConfig::defaultConfiguration() {
    return std::make_shared<CRKReporterConfig>(kSignalHandlerTypeBSD, 0);
}

// A null configuration is replaced by the default one. The directory is computed from the member,
// as the parameter has been moved from by then; this relies on applicationIdentifier_ being
// declared before crashReportDirectory_ in the class.
CRKReporter::CRKReporter(std::string applicationIdentifier, std::string applicationVersion,
                         std::shared_ptr<CRKReporterConfig> configuration)
    : config_(configuration ? std::move(configuration) : CRKReporterConfig::defaultConfiguration()),
      applicationIdentifier_(std::move(applicationIdentifier)),
      applicationVersion_(std::move(applicationVersion)),
      crashReportDirectory_(reportDirectoryFor(applicationIdentifier_)) {}

// The identifier is required, because it names the report folder: the bundle's own is preferred,
// then the process name, and with neither an exception is raised. A missing version is only logged
// and stays empty.
std::shared_ptr<CRKReporter> CRKReporter::reporterWithBundle(const NSBundle& bundle,
                                                             std::shared_ptr<CRKReporterConfig> configuration) {
    std::string identifier;
    if (auto bundleIdentifier = bundle.bundleIdentifier()) {
        identifier = bundleIdentifier->UTF8String();
    } else {
        auto processName = NSProcessInfo::processInfo()->processName();
        if (!processName || processName->length() == 0)
            NSException::raise(CRKReporterException, "Can not determine process identifier or process name");
        identifier = processName->UTF8String();
        NSLog(std::string("[CRKReporter] Warning -- bundle identifier, using process name ") + identifier);
    }
    std::string version;
    if (auto bundleVersion = as<NSString>(bundle.objectForInfoDictionaryKey("CFBundleVersion")))
        version = bundleVersion->UTF8String();
    else
        NSLog("[CRKReporter] Warning -- bundle version unavailable");
    return std::make_shared<CRKReporter>(identifier, version, std::move(configuration));
}

std::shared_ptr<CRKReporter> CRKReporter::reporterWithConfiguration(std::shared_ptr<CRKReporterConfig> configuration) {
    return reporterWithBundle(*NSBundle::mainBundle(), std::move(configuration));
}

// The static is initialised once, even with several threads calling. If the construction raises,
// nothing is stored and the next call tries again.
std::shared_ptr<CRKReporter> CRKReporter::sharedReporter() {
    static std::shared_ptr<CRKReporter> shared = reporterWithConfiguration(CRKReporterConfig::defaultConfiguration());
    return shared;
}

// One fixed name per identifier, so at most one report is pending at a time. enableCrashReporter
// copies this same path for the handler.
std::string CRKReporter::pendingCrashReportPath() const { return crashReportDirectory_ + "/" + kReportFileName; }

// Checks only that the file exists; whether its content can be read shows when it is loaded and
// parsed.
bool CRKReporter::hasPendingCrashReport() const {
    return NSFileManager::defaultManager()->fileExistsAtPath(pendingCrashReportPath());
}

std::shared_ptr<NSData> CRKReporter::loadPendingCrashReportData(std::shared_ptr<NSError>* error) const {
    return NSData::dataWithContentsOfFile(pendingCrashReportPath(), error);
}

bool CRKReporter::purgePendingCrashReport(std::shared_ptr<NSError>* error) const {
    return NSFileManager::defaultManager()->removeItemAtPath(pendingCrashReportPath(), error);
}

// Renames the pending report so that it no longer counts as pending but stays available for
// inspection. Returns the new path, or nullopt with the error set when the move fails, in which
// case nothing older is deleted.
std::optional<std::string> CRKReporter::keepUnreadablePendingCrashReport(std::shared_ptr<NSError>* error) const {
    const auto fileManager = NSFileManager::defaultManager();
    const time_t now = static_cast<time_t>(NSDate::date()->timeIntervalSince1970());
    tm utc{};
    // UTC keeps the names in order when the device changes its time zone or daylight saving starts
    // or ends.
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
    const std::string prefix = std::string(kReportFileName) + kUnreadableInfix;
    // Two in the same second keep apart by a counter.
    std::string name = prefix + stamp;
    // The first name has no counter, so the next ones in that second end in "-2", "-3" and so on.
    for (int n = 2; fileManager->fileExistsAtPath(crashReportDirectory_ + "/" + name); ++n)
        name = prefix + stamp + "-" + std::to_string(n);
    const std::string kept = crashReportDirectory_ + "/" + name;
    if (!fileManager->moveItemAtPath(pendingCrashReportPath(), kept, error)) return std::nullopt;

    // The newest three stay; the names sort by their time ("...T101500" before "...T101500-2").
    std::vector<std::string> aside;
    // A folder that cannot be listed only skips the clean-up; the move has already succeeded and
    // its path is still returned.
    if (const auto entries = fileManager->contentsOfDirectoryAtPath(crashReportDirectory_, nullptr)) {
        for (size_t i = 0; i < entries->count(); ++i) {
            const auto entry = as<NSString>(entries->objectAtIndex(i));
            // The prefix includes the infix, so a pending report and the queued_reports folder are
            // left alone.
            if (entry && entry->text().starts_with(prefix)) aside.push_back(entry->text());
        }
    }
    std::sort(aside.begin(), aside.end());
    // Adding on the left avoids an unsigned wrap that size() - 3 would cause with fewer than three
    // entries. With five names, indexes 0 and 1 are removed; with two, the loop does not run.
    for (size_t i = 0; i + kUnreadableKept < aside.size(); ++i)
        (void)fileManager->removeItemAtPath(crashReportDirectory_ + "/" + aside[i], nullptr);
    return kept;
}

bool CRKReporter::enableCrashReporter(std::shared_ptr<NSError>* error) {
    // 1. Once per process, even when an earlier enable failed after this step.
    if (crashContext.enabled.exchange(true)) {
        crk_populate_error(error, static_cast<crk_error_t>(CRKReporterErrorResourceBusy),
                           "A CRKReporter instance has already been enabled", nullptr);
        return false;
    }
    // 2. The folders.
    if (!makeFolder(crashReportDirectory_, error) || !makeFolder(crashReportDirectory_ + "/queued_reports", error))
        return false;
    // 3. The report's path.
    const std::string path = pendingCrashReportPath();
    // Equality is rejected too, because the terminating zero needs a byte: a buffer of 4096 holds
    // a path of at most 4095 characters.
    if (path.size() >= sizeof crashContext.reportPath)
        NSException::raise(CRKReporterException, "The crash report path is too long");
    std::memcpy(crashContext.reportPath, path.c_str(), path.size() + 1);
    // 4. The writer's state, complete before any handler goes in; the images it will list.
    processImages();
    // Keeps the two lowest bits of the strategy, so the writer gets a value from 0 to 3; 5 would
    // become 1.
    const uint32_t strategy = static_cast<uint32_t>(config_->symbolicationStrategy() & 3);
    if (crk_log_writer_init(&crashContext.writer, applicationIdentifier_.c_str(), applicationVersion_.c_str(), strategy,
                            false) != CRK_ESUCCESS) {
        crk_populate_error(error, static_cast<crk_error_t>(CRKReporterErrorUnknown),
                           "Failed to prepare the crash log writer", nullptr);
        return false;
    }
    // 5. The handlers.
    auto handler = CRKSignalHandler::sharedHandler();
    if (!handler) {
        crk_populate_posix_error(error, ENOMEM, "Could not initialize alternative signal stack");
        return false;
    }
    if (config_->signalHandlerType() == CRKReporterConfig::kSignalHandlerTypeMach) {
        if (!handler->registerHandlerForSignal(SIGABRT, crashCallback, &crashContext, error)) return false;
        // This system has no Mach exception ports to serve.
        crk_populate_posix_error(error, ENOTSUP, "Failed to instantiate the Mach exception server.");
        return false;
    }
    if (config_->signalHandlerType() == CRKReporterConfig::kSignalHandlerTypeBSD) {
        for (int signo : CRKMonitoredSignals)
            if (!handler->registerHandlerForSignal(signo, crashCallback, &crashContext, error)) return false;
    }
    // 6. Uncaught exceptions.
    NSSetUncaughtExceptionHandler(uncaughtExceptionHandler);
    // Reached only when every step has succeeded; from here on setCrashCallbacks refuses changes
    // on this object.
    enabled_ = true;
    return true;
}

// Must be called before enableCrashReporter, as the handler reads these fields without any lock.
// They belong to the process-wide context, so a later call from any reporter replaces them. Only
// version 0 of the structure is accepted.
void CRKReporter::setCrashCallbacks(const CRKReporterCallbacks& callbacks) {
    if (enabled_) NSException::raise(CRKReporterException, "The crash reporter has alread been enabled");
    if (callbacks.version != 0) crk_async_fatal("unsupported crash callbacks version");
    crashContext.callbackContext = callbacks.context;
    crashContext.crashCallback = callbacks.handleSignal;
}

std::shared_ptr<NSData> CRKReporter::generateLiveReport(std::shared_ptr<NSError>* error) {
    return generateLiveReportWithThread(pl_mach_thread_self(), error);
}

// Returns the report's bytes, or null with the error set. The process keeps running; no signal is
// raised, the report merely describes one.
std::shared_ptr<NSData> CRKReporter::generateLiveReportWithThread(pid_t thread, std::shared_ptr<NSError>* error) {
    // The signal: a trace trap at the caller's code.
    const uint64_t caller = reinterpret_cast<uint64_t>(__builtin_return_address(0));
    // mkstemp replaces the X characters in place, so afterwards this string holds the real path
    // used for reading back and deleting. No slash is inserted, so the temporary directory has to
    // end with one.
    std::string pattern = std::string(NSTemporaryDirectory()->UTF8String()) + "live_crash_report.XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        crk_populate_posix_error(error, errno, "Failed to create temporary path");
        return nullptr;
    }
    // Picks up images loaded or unloaded since the last synchronisation, so that the report lists
    // the current ones.
    processImages();
    // A separate writer leaves the one in crashContext untouched and ready for a real crash.
    crk_log_writer_t writer;
    std::shared_ptr<NSData> data;
    if (crk_log_writer_init(&writer, applicationIdentifier_.c_str(), applicationVersion_.c_str(),
                            static_cast<uint32_t>(config_->symbolicationStrategy() & 3), true) != CRK_ESUCCESS) {
        // No crk_async_file_t wraps the descriptor yet, so it is closed directly.
        close(fd);
        crk_populate_error(error, static_cast<crk_error_t>(CRKReporterErrorUnknown),
                           "Failed to write the crash report to disk", nullptr);
    } else {
        crk_async_file_t file;
        crk_async_file_init(&file, fd, CRK_LOG_WRITER_MAX_REPORT_BYTES);
        crk_log_bsd_signal_info bsd{SIGTRAP, TRAP_TRACE, caller};
        crk_log_signal_info signal{&bsd, nullptr};
        crk_error_t result;
        // A thread cannot take its own registers from outside, so they are captured here and
        // passed to writeLiveWithState. For another thread the state is null and the writer gets
        // only the thread's id.
        if (thread == pl_mach_thread_self()) {
            LiveCapture capture{&writer, &file, &signal};
            result = crk_async_thread_state_current(writeLiveWithState, &capture);
        } else {
            result = crk_log_writer_write(&writer, thread, &crashContext.images, &file, &signal, nullptr);
        }
        (void)crk_log_writer_close(&writer);
        // A close failure counts only if the write succeeded, so the first error is the one
        // logged.
        if (!crk_async_file_close(&file) && result == CRK_ESUCCESS) result = CRK_OUTPUT_ERR;
        if (result != CRK_ESUCCESS) {
            NSLog(std::string("Write failed with error ") + crk_async_strerror(result));
            crk_populate_error(error, static_cast<crk_error_t>(CRKReporterErrorUnknown),
                               "Failed to write the crash report to disk", nullptr);
        } else {
            // Read after the close, so that the file is complete, and through its path, as the
            // descriptor is no longer in use.
            data = NSData::dataWithContentsOfFile(pattern);
            if (!data)
                crk_populate_error(error, static_cast<crk_error_t>(CRKReporterErrorUnknown),
                                   "Unable to open live crash report for reading", nullptr);
        }
        // Belongs to this branch alone, where the writer was initialised successfully.
        crk_log_writer_free(&writer);
    }
    // Runs after success and failure alike, so no temporary file is meant to remain; a failed
    // deletion is only logged and does not discard the data.
    if (unlink(pattern.c_str()) != 0)
        NSLog(std::string("Failure occured deleting live crash report: ") + std::strerror(errno));
    return data;
}

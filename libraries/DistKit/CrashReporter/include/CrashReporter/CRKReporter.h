// The in-process crash reporter. Once enabled it catches the fatal signals
// (CRKSignalHandler.h) and, when the process crashes, writes one report
// (CRKLogWriter.h) into "live_report.crk" of its folder under the caches folder,
// from the crashing thread, then lets the process die by its signal. The next
// start finds the pending report, loads it and purges it, or keeps one that it
// cannot read aside (the three newest stay). An uncaught
// NSException is recorded first and then aborts the process, so that the
// SIGABRT report carries it. Live reports of the running process are written on
// request.
//
// Only the BSD signal handlers are built (handler type 0). This system has no
// Mach exception ports: handler type 1 registers the SIGABRT handler and then
// fails with "Failed to instantiate the Mach exception server." (code 1, ENOTSUP).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"

class NSBundle;
class NSData;
class NSError;

class CRKReporterConfig : public NSObject {
public:
    // 0: BSD signal handlers; 1: a Mach exception server (plus the SIGABRT handler).
    static constexpr uint64_t kSignalHandlerTypeBSD = 0;
    static constexpr uint64_t kSignalHandlerTypeMach = 1;

    // Type 0, no symbol lookup.
    static std::shared_ptr<CRKReporterConfig> defaultConfiguration();
    CRKReporterConfig(uint64_t signalHandlerType, uint64_t symbolicationStrategy)
        : signalHandlerType_(signalHandlerType), symbolicationStrategy_(symbolicationStrategy) {}

    uint64_t signalHandlerType() const { return signalHandlerType_; }
    // Bit 0: the images' symbol tables; bit 1: runtime class metadata. Other bits are dropped.
    uint64_t symbolicationStrategy() const { return symbolicationStrategy_; }
    std::string className() const override { return "CRKReporterConfig"; }

private:
    uint64_t signalHandlerType_;
    uint64_t symbolicationStrategy_;
};

// Called after a crash report was written, on the crashed thread inside the signal handler: it
// must be async-safe.
struct CRKReporterCallbacks {
    uint16_t version;  // must be 0
    void* context;
    void (*handleSignal)(siginfo_t* info, ucontext_t* uap, void* context);
};

inline constexpr char CRKReporterException[] = "CRKReporterException";

class CRKReporter : public NSObject {
public:
    // The process's reporter, made on first use with the main bundle and the default configuration.
    static std::shared_ptr<CRKReporter> sharedReporter();
    // The main bundle's identifier (else the process name) and version. Raises CRKReporterException
    // when neither an identifier nor a process name can be found.
    static std::shared_ptr<CRKReporter> reporterWithConfiguration(std::shared_ptr<CRKReporterConfig> configuration);
    static std::shared_ptr<CRKReporter> reporterWithBundle(const NSBundle& bundle,
                                                           std::shared_ptr<CRKReporterConfig> configuration);
    CRKReporter(std::string applicationIdentifier, std::string applicationVersion,
                std::shared_ptr<CRKReporterConfig> configuration);

    // <caches>/com.velmora.crashreporter.data/<identifier with "/" as "_">.
    const std::string& crashReportDirectory() const { return crashReportDirectory_; }
    std::string pendingCrashReportPath() const;

    bool hasPendingCrashReport() const;
    [[nodiscard]] std::shared_ptr<NSData> loadPendingCrashReportData(std::shared_ptr<NSError>* error = nullptr) const;
    [[nodiscard]] bool purgePendingCrashReport(std::shared_ptr<NSError>* error = nullptr) const;
    // Moves a pending report that cannot be read out of the way, kept for a person to look at:
    // "live_report.crk.unreadable-<UTC time, 20261215T101500>" in the report folder, where only the
    // three newest such entries stay. The new path, or nullopt with the error of the move.
    [[nodiscard]] std::optional<std::string> keepUnreadablePendingCrashReport(
        std::shared_ptr<NSError>* error = nullptr) const;

    // Installs the crash handlers; once per process (a second enable fails with code 3).
    [[nodiscard]] bool enableCrashReporter(std::shared_ptr<NSError>* error = nullptr);
    // Raises CRKReporterException once this reporter is enabled; a version other than 0 ends the process.
    void setCrashCallbacks(const CRKReporterCallbacks& callbacks);

    // A report of the running process with the calling thread marked crashed, or nil with an error.
    [[nodiscard]] std::shared_ptr<NSData> generateLiveReport(std::shared_ptr<NSError>* error = nullptr);
    // A report with the given thread (a kernel thread id) marked crashed; the caller is left out.
    [[nodiscard]] std::shared_ptr<NSData> generateLiveReportWithThread(pid_t thread,
                                                                       std::shared_ptr<NSError>* error = nullptr);

    std::string className() const override { return "CRKReporter"; }

private:
    std::shared_ptr<CRKReporterConfig> config_;
    bool enabled_ = false;
    std::string applicationIdentifier_;
    std::string applicationVersion_;
    std::string crashReportDirectory_;
};

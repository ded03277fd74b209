// System-control queries, process and host information and error objects, for use
// before any crash (not async-safe). The queries answer the names the report uses
// from Linux's own sources: "hw.machine", "kern.osrelease" and "kern.osversion" from
// uname; "hw.cputype" and "hw.cpusubtype" the build's architecture; "hw.physicalcpu_max"
// the distinct (package, core) pairs under /sys/devices/system/cpu; "hw.logicalcpu_max"
// the configured processors. "sysctl.proc_native" cannot be read, and any other name
// fails with ENOENT.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CrashReporter/CRKAsync.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSError;
class NSString;

// A new string the caller frees with free(), or null with errno set.
[[nodiscard]] char* crk_sysctl_string(const char* name);
// False with errno set when the name is not an integer this system answers.
[[nodiscard]] bool crk_sysctl_int(const char* name, int32_t* result);
// How many leading bytes (at most limit) form whole, valid UTF-8 sequences: a leading byte-order
// mark counts when the limit is at least 3; counting stops at a zero byte, a byte that cannot
// start a sequence, a sequence that would pass the limit, or a missing continuation byte.
size_t crk_sysctl_valid_utf8_bytes_max(const uint8_t* bytes, size_t limit);
size_t crk_sysctl_valid_utf8_bytes(const uint8_t* bytes);

struct CRKProcessStartTime {
    int64_t seconds;
    int32_t microseconds;
};

// A process's id, command name (at most 16 bytes, cut to its valid UTF-8 prefix; nil when that is
// empty), parent, start time and whether it is traced, from /proc/<pid>/stat and status.
class CRKProcessInfo : public NSObject {
public:
    static std::shared_ptr<CRKProcessInfo> currentProcessInfo();
    // Nil when the process cannot be read.
    [[nodiscard]] static std::shared_ptr<CRKProcessInfo> processInfoWithProcessID(pid_t pid);

    pid_t processID() const { return processID_; }
    std::shared_ptr<NSString> processName() const { return processName_; }
    pid_t parentProcessID() const { return parentProcessID_; }
    CRKProcessStartTime startTime() const { return startTime_; }
    bool isTraced() const { return traced_; }

    std::string className() const override { return "CRKProcessInfo"; }

private:
    pid_t processID_ = 0;
    std::shared_ptr<NSString> processName_;
    pid_t parentProcessID_ = 0;
    CRKProcessStartTime startTime_{0, 0};
    bool traced_ = false;
};

struct CRKHostInfoVersion {
    uint64_t major;
    uint64_t minor;
    uint64_t revision;
};

// The kernel release ("kern.osrelease") as three numbers: the leading digits of each
// dot-separated element ("6.1.0-13-amd64" gives 6, 1, 0).
class CRKHostInfo : public NSObject {
public:
    // Nil (after a log line) when the release cannot be read.
    [[nodiscard]] static std::shared_ptr<CRKHostInfo> currentHostInfo();
    // The numbers of a release string; elements past the first that does not parse stay 0 (and a
    // log line says so).
    static std::shared_ptr<CRKHostInfo> hostInfoWithRelease(const std::string& release);

    CRKHostInfoVersion kernelVersion() const { return version_; }

    std::string className() const override { return "CRKHostInfo"; }

private:
    CRKHostInfoVersion version_{0, 0, 0};
};

// The crash reporter's errors: domain "CRKReporterErrorDomain", the description under the
// localized-description key and the underlying error, when given, under the underlying-error key.
inline constexpr NSStringConstant CRKReporterErrorDomain{"CRKReporterErrorDomain"};
void crk_populate_error(std::shared_ptr<NSError>* error, crk_error_t code, const std::string& description,
                        std::shared_ptr<NSError> underlying);
// Code 1 with an underlying error of the Mach or POSIX domain and that number.
void crk_populate_mach_error(std::shared_ptr<NSError>* error, int kernel_error, const std::string& description);
void crk_populate_posix_error(std::shared_ptr<NSError>* error, int errnum, const std::string& description);

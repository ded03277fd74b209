/*
 * Answers questions about the host and its processes from uname, sysconf, /proc and /sys, and
 * builds the NSError objects that report failures. Two lookups accept sysctl-style names and set
 * errno when they know no answer; host info takes the kernel release from one of them and parses
 * it. Process info reads the files under /proc for one pid and passes the command name through the
 * UTF-8 scanner. Much of this allocates memory and uses streams, so it does not belong in a signal
 * handler.
 */
#include "CrashReporter/CRKSystemInfo.h"

#include <dirent.h>
#include <errno.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "CrashReporter/CRKThreadState.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"

namespace {

// Fixed when the code is built: a 32-bit ARM build reports ARM even on a 64-bit processor.
int32_t host_cpu_type() {
#if defined(__x86_64__)
    return CRK_CPU_TYPE_X86_64;
#elif defined(__aarch64__)
    return CRK_CPU_TYPE_ARM64;
#elif defined(__arm__)
    return CRK_CPU_TYPE_ARM;
#else
    return 0;
#endif
}

int32_t host_cpu_subtype() {
#if defined(__x86_64__)
    return 3;
#elif defined(__arm__)
    return 9;
#else
    return 0;
#endif
}

// False when the file cannot be opened or does not start with a number.
bool read_number(const std::string& path, long* value) {
    std::ifstream in(path);
    return static_cast<bool>(in >> *value);
}

// Distinct (package, core) pairs of the processors the system lists.
int32_t physical_cores() {
    // Hardware threads of one core share a pair and count once: eight processors on four
    // two-thread cores give 4. Core ids may repeat between packages, so the package is part of the
    // key.
    std::set<std::pair<long, long>> cores;
    if (DIR* dir = opendir("/sys/devices/system/cpu")) {
        while (dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            // The digit test skips entries such as cpufreq and cpuidle. After a three-character
            // match, name[3] is at worst the terminator, so reading it stays in bounds.
            if (std::strncmp(name, "cpu", 3) != 0 || name[3] < '0' || name[3] > '9') continue;
            const std::string topology = std::string("/sys/devices/system/cpu/") + name + "/topology/";
            long package, core;
            // A processor whose topology files cannot be read is left out of the count.
            if (read_number(topology + "physical_package_id", &package) && read_number(topology + "core_id", &core))
                cores.insert({package, core});
        }
        closedir(dir);
    }
    return static_cast<int32_t>(cores.size());
}

// The leading digits of text as a number; false when it starts with none.
bool leading_number(const std::string& text, uint64_t* value) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // The largest 19-digit number still fits in 64 bits, while a 20-digit one may not, so strtoull
    // cannot overflow below.
    if (digits == 0 || digits > 19) return false;
    *value = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
    return true;
}

}  // namespace

// Returns a heap copy that the caller must free, or null with errno set. The copy is needed
// because the uname buffer is local.
char* crk_sysctl_string(const char* name) {
    utsname names;
    if (uname(&names) != 0) return nullptr;
    const char* value = nullptr;
    if (std::strcmp(name, "hw.machine") == 0)
        value = names.machine;
    else if (std::strcmp(name, "kern.osrelease") == 0)
        value = names.release;
    else if (std::strcmp(name, "kern.osversion") == 0)
        value = names.version;
    if (!value) {
        errno = ENOENT;
        return nullptr;
    }
    return strdup(value);
}

bool crk_sysctl_int(const char* name, int32_t* result) {
    if (std::strcmp(name, "hw.cputype") == 0) {
        *result = host_cpu_type();
    } else if (std::strcmp(name, "hw.cpusubtype") == 0) {
        *result = host_cpu_subtype();
    } else if (std::strcmp(name, "hw.physicalcpu_max") == 0) {
        *result = physical_cores();
        // No pairs means the topology could not be read, which is reported as a failure rather
        // than as a machine with zero cores.
        if (*result == 0) {
            errno = ENOENT;
            return false;
        }
    } else if (std::strcmp(name, "hw.logicalcpu_max") == 0) {
        *result = static_cast<int32_t>(sysconf(_SC_NPROCESSORS_CONF));
    } else {
        // Among them "sysctl.proc_native": a Linux process has no translated mode to ask about.
        errno = ENOENT;
        return false;
    }
    return true;
}

// Gives the length in bytes of the longest prefix made of whole UTF-8 sequences, ending at a zero
// byte or at limit. For 61 C3 A9 E2 82 with limit 5, at goes 1, then 3; E2 announces three bytes
// but two remain, so the result is 3.
size_t crk_sysctl_valid_utf8_bytes_max(const uint8_t* bytes, size_t limit) {
    size_t at = 0;
    if (limit >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) at = 3;
    while (at < limit) {
        const uint8_t lead = bytes[at];
        if (lead == 0) break;
        size_t length;
        if (lead < 0x80)
            length = 1;
        else if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        else
            break;
        // Written as a subtraction because at is below limit here, so it cannot wrap, and the loop
        // below stays inside the buffer.
        if (length > limit - at) break;
        bool whole = true;
        for (size_t i = 1; i < length && whole; ++i) whole = bytes[at + i] != 0 && (bytes[at + i] & 0xC0) == 0x80;
        if (!whole) break;
        at += length;
    }
    return at;
}

// The text must end in a zero byte, since strlen sets the limit.
size_t crk_sysctl_valid_utf8_bytes(const uint8_t* bytes) {
    return crk_sysctl_valid_utf8_bytes_max(bytes, std::strlen(reinterpret_cast<const char*>(bytes)));
}

std::shared_ptr<CRKProcessInfo> CRKProcessInfo::currentProcessInfo() { return processInfoWithProcessID(getpid()); }

// Returns null when the stat file cannot be read or parsed, as for a process that has ended. The
// other two files are optional: without them the boot time stays 0 or traced stays false.
std::shared_ptr<CRKProcessInfo> CRKProcessInfo::processInfoWithProcessID(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/";
    std::ifstream statFile(folder + "stat");
    std::string stat;
    if (!std::getline(statFile, stat)) return nullptr;
    // "pid (command) state ppid ...": the command may hold spaces and parentheses; it ends at the last ')'.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return nullptr;
    // For "12 (a) b) S 1" the first '(' and the last ')' give the command "a) b".
    const std::string command = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    std::string values[20];
    for (auto& value : values)
        if (!(fields >> value)) return nullptr;
    // After the command: state (1), ppid (2), ..., starttime (20).
    const long parent = std::strtol(values[1].c_str(), nullptr, 10);
    // This start time counts clock ticks since boot, so the boot time must be added to get a
    // calendar time.
    const unsigned long long ticks = std::strtoull(values[19].c_str(), nullptr, 10);

    long long bootTime = 0;
    std::ifstream systemStat("/proc/stat");
    for (std::string line; std::getline(systemStat, line);)
        if (line.rfind("btime ", 0) == 0) bootTime = std::strtoll(line.c_str() + 6, nullptr, 10);
    bool traced = false;
    std::ifstream status(folder + "status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0) traced = std::strtol(line.c_str() + 10, nullptr, 10) != 0;

    auto info = std::make_shared<CRKProcessInfo>();
    info->processID_ = pid;
    const std::string name = command.substr(0, 16);
    // The name may end inside a multi-byte character; the scan drops such a partial tail. With no
    // valid bytes at all the process name stays unset.
    const size_t valid = crk_sysctl_valid_utf8_bytes_max(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    if (valid > 0) info->processName_ = NSString::stringWithText(name.substr(0, valid));
    info->parentProcessID_ = static_cast<pid_t>(parent);
    const long hertz = sysconf(_SC_CLK_TCK);
    // At 100 ticks a second, 12345 ticks are 123 whole seconds; the remaining 45 become 450000
    // microseconds below.
    info->startTime_.seconds = bootTime + static_cast<int64_t>(ticks / static_cast<unsigned long long>(hertz));
    info->startTime_.microseconds =
        static_cast<int32_t>((ticks % static_cast<unsigned long long>(hertz)) * 1000000 / hertz);
    info->traced_ = traced;
    return info;
}

std::shared_ptr<CRKHostInfo> CRKHostInfo::currentHostInfo() {
    char* release = crk_sysctl_string("kern.osrelease");
    if (!release) {
        // errno is saved first, because building and logging the message may change it.
        const int error = errno;
        NSLog("Failed to fetch kern.osrelease value " + std::to_string(error) + ": " + std::strerror(error));
        return nullptr;
    }
    auto info = hostInfoWithRelease(release);
    free(release);
    return info;
}

// Reads major, minor and revision from the start of the release. A missing or malformed part is
// logged and ends the parse; parts already read are kept and the info is still returned.
std::shared_ptr<CRKHostInfo> CRKHostInfo::hostInfoWithRelease(const std::string& release) {
    auto info = std::make_shared<CRKHostInfo>();
    uint64_t* parts[] = {&info->version_.major, &info->version_.minor, &info->version_.revision};
    size_t start = 0;
    for (uint64_t* part : parts) {
        const size_t dot = release.find('.', start);
        // This test must precede substr, which throws when start lies past the end.
        // "6.8.0-45-generic" gives 6, 8 and 0, as the digits stop at the hyphen. "6.8" leaves
        // start at 4, one past its size of 3, so the third part counts as missing.
        const bool present = start <= release.size() && (start < release.size() || dot != std::string::npos);
        if (!present ||
            !leading_number(release.substr(start, dot == std::string::npos ? std::string::npos : dot - start), part)) {
            NSLog("Unexpected kern.osrelease string format: " + release);
            break;
        }
        if (dot == std::string::npos) {
            start = release.size() + 1;
        } else {
            start = dot + 1;
        }
    }
    return info;
}

void crk_populate_error(std::shared_ptr<NSError>* error, crk_error_t code, const std::string& description,
                        std::shared_ptr<NSError> underlying) {
    // Callers may pass null when they do not want the details.
    if (!error) return;
    auto userInfo = NSMutableDictionary::dictionaryWithCapacity(2);
    userInfo->setObjectForKey(NSString::stringWithText(description), std::string_view(NSLocalizedDescriptionKey));
    if (underlying) userInfo->setObjectForKey(underlying, std::string_view(NSUnderlyingErrorKey));
    *error = NSError::errorWithDomain(CRKReporterErrorDomain, static_cast<long>(code), userInfo);
}

// The outer code is CRK_EUNKNOWN whatever the kernel reported; the number itself travels in the
// underlying error. The POSIX variant works the same way in its own domain.
void crk_populate_mach_error(std::shared_ptr<NSError>* error, int kernel_error, const std::string& description) {
    crk_populate_error(error, CRK_EUNKNOWN, description,
                       NSError::errorWithDomain(std::string(NSMachErrorDomain), kernel_error));
}

void crk_populate_posix_error(std::shared_ptr<NSError>* error, int errnum, const std::string& description) {
    crk_populate_error(error, CRK_EUNKNOWN, description,
                       NSError::errorWithDomain(std::string(NSPOSIXErrorDomain), errnum));
}

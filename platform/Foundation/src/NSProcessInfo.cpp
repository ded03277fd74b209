/*
 * Answers queries about the running process from the system: the C library's globals and getpid,
 * and /proc for the command line. Apart from the shared instance and the counter behind
 * globallyUniqueString, nothing is kept between calls, so the environment and the arguments are
 * read afresh each time.
 */
#include "Foundation/NSProcessInfo.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"

extern char** environ;

std::shared_ptr<NSProcessInfo> NSProcessInfo::processInfo() {
    static const auto info = std::make_shared<NSProcessInfo>();
    return info;
}

std::shared_ptr<NSString> NSProcessInfo::processName() const {
    return NSString::stringWithText(program_invocation_short_name);
}

int NSProcessInfo::processIdentifier() const { return static_cast<int>(::getpid()); }

std::shared_ptr<NSDictionary> NSProcessInfo::environment() const {
    auto out = NSMutableDictionary::dictionary();
    // The split is at the first '=', so "A=b=c" gives key "A" and value "b=c". Entries without '='
    // are passed over.
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (!equals) continue;
        out->setObjectForKey(NSString::stringWithText(equals + 1),
                             std::string_view(*entry, static_cast<std::size_t>(equals - *entry)));
    }
    return out->copy();
}

std::shared_ptr<NSArray> NSProcessInfo::arguments() const {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<id> arguments;
    // Each argument ends in a NUL, so "ls\0-l\0" gives "ls" and "-l", and an empty argument
    // survives as an empty string. If the file cannot be opened, the array is empty.
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.push_back(NSString::stringWithText(all.substr(start, end - start)));
        start = end + 1;
    }
    return NSArray::arrayWithObjects(std::move(arguments));
}

std::shared_ptr<NSString> NSProcessInfo::globallyUniqueString() const {
    // The clock seeds the counter once, on the first call; the atomic increment then gives
    // concurrent callers different numbers.
    static std::atomic<uint64_t> counter{
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%d-%016llX", processIdentifier(),
                  static_cast<unsigned long long>(counter.fetch_add(1)));
    return NSString::stringWithText(NSUUID::UUID()->UUIDString()->text() + tail);
}

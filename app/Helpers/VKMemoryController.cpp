/*
 * Parses a meminfo-style file into byte counts and presents them as a dictionary or as one line of
 * text. The text form is built from the dictionary form, so both share the same reading and the
 * same fallback to zeros. Each call reads the file anew.
 */
#include "Helpers/VKMemoryController.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

struct MemoryStatistics {
    std::uint64_t free = 0;
    std::uint64_t used = 0;
};

// The fields we need, in bytes; nothing when the file cannot be read or
// lacks one of them.
std::optional<MemoryStatistics> readStatistics(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    std::map<std::string, std::uint64_t> kibibytes;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t value = 0;
        std::string unit;
        // Keeps lines that start with a one-word name ending in a colon, then a number. A name
        // such as "Active(anon):" passes too, but is stored under its own key and does not mix
        // with "Active".
        if (!(fields >> name >> value) || name.empty() || name.back() != ':') {
            continue;
        }
        // A line without a unit leaves this empty and is skipped, so only kB values reach the
        // multiplication by 1024.
        fields >> unit;
        if (unit != "kB") {
            continue;
        }
        name.pop_back();
        kibibytes[name] = value;
    }
    // All four must be present: operator[] below would add a missing one as 0 and understate the
    // sums.
    for (const char* needed : {"MemFree", "Active", "Inactive", "Unevictable"}) {
        if (!kibibytes.count(needed)) {
            return std::nullopt;
        }
    }
    MemoryStatistics statistics;
    statistics.free = kibibytes["MemFree"] * 1024;
    statistics.used = (kibibytes["Active"] + kibibytes["Inactive"] + kibibytes["Unevictable"]) * 1024;
    return statistics;
}

}  // namespace

std::shared_ptr<NSDictionary> VKMemoryController::memoryInformation(const std::string& path) {
    auto statistics = readStatistics(path);
    if (!statistics) {
        NSLog("Failed to fetch vm statistics");
        // Gives the optional a value, so that the dereferences below are valid.
        statistics = MemoryStatistics{};
    }
    return NSDictionary::dictionaryWithPairs({
        {NSStr("free"), NSNumber::numberWithUnsignedLongLong(statistics->free)},
        {NSStr("total"), NSNumber::numberWithUnsignedLongLong(statistics->free + statistics->used)},
        {NSStr("used"), NSNumber::numberWithUnsignedLongLong(statistics->used)},
    });
}

std::shared_ptr<NSString> VKMemoryController::memoryInfoAsString(const std::string& path) {
    auto information = memoryInformation(path);
    auto megabytes = [&](const char* key) {
        // Used without a nil check: memoryInformation puts a number under each of the three keys,
        // even after a failed read.
        auto number = as<NSNumber>(information->objectForKey(NSStr(key)));
        return static_cast<double>(number->unsignedLongLongValue()) * (1.0 / 1024) * (1.0 / 1024);
    };
    return NSString::stringWithFormat("Total: %.1f MB, Free: %.1f MB, Used: %.1f MB", megabytes("total"),
                                      megabytes("free"), megabytes("used"));
}

// Shifting by 20 divides by 1,048,576, so 3,000,000 bytes give 2.
std::uint64_t VKMemoryController::calculateBytesToMB(std::uint64_t bytes) { return bytes >> 20; }

// How much memory the machine has free and in use, for the log.
//
// Read from the kernel's memory statistics (/proc/meminfo): free = MemFree;
// used = Active + Inactive + Unevictable (the pages that cannot be paged
// out); total = free + used. Bytes are 64-bit numbers: 32 bits would wrap
// on any machine with 4 GiB or more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "UIKit/UIViewController.h"

class NSDictionary;

class VKMemoryController : public UIViewController {
public:
    VKMemoryController() = delete;

    // NSNumbers (unsigned 64-bit bytes) under "free", "total" and "used".
    // When the statistics cannot be read, logs "Failed to fetch vm
    // statistics" and answers zeros. path: the statistics file to read.
    static std::shared_ptr<NSDictionary> memoryInformation(const std::string& path = "/proc/meminfo");
    // "Total: %.1f MB, Free: %.1f MB, Used: %.1f MB".
    static std::shared_ptr<NSString> memoryInfoAsString(const std::string& path = "/proc/meminfo");
    // Whole MiB, rounded down.
    static std::uint64_t calculateBytesToMB(std::uint64_t bytes);

    std::string className() const override { return "VKMemoryController"; }
};

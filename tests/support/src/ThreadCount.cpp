#include "TestSupport/ThreadCount.h"

#include <filesystem>

std::size_t liveThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

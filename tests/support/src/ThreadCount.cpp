/*
 * Counts this process's threads and names the others from /proc/self/task, which holds one
 * directory per thread.
 */
#include "TestSupport/ThreadCount.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

std::size_t liveThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

std::vector<std::string> otherThreadNames() {
    std::vector<std::string> names;
    const std::string self = std::to_string(gettid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        if (entry.path().filename() == self) continue;
        // A thread may end between the listing and this read; it then adds an empty name instead
        // of being left out.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

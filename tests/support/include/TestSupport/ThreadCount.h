// How many threads the process runs, for the check of the single-threaded
// test programs (single-threaded/SingleThreadedCheck.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The threads alive in this process now: the entries of /proc/self/task. A
// thread that has ended and been joined is gone from it; one that still runs,
// or is parked, counts.
std::size_t liveThreadCount();

// The names of the threads other than the calling one (their "comm"), for messages.
std::vector<std::string> otherThreadNames();

/*
 * Writes a message to stderr as one line, prefixed with local time, program name, process id and
 * thread id.
 */
#include "Foundation/NSLog.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

void NSLog(std::string_view text) {
    static std::mutex mutex;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Adding 1000 and dropping the first digit pads the milliseconds: 7042 microseconds give 7,
    // then "1007", then "007".
    std::string line = std::string(stamp) + "." + std::to_string(tv.tv_usec / 1000 + 1000).substr(1) + " " +
                       program_invocation_short_name + "[" + std::to_string(getpid()) + ":" +
                       std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] ";
    line.append(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    // The line is complete before the lock is taken, so threads wait only for the write itself.
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

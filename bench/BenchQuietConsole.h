// The app's console log lines (NSLog writes them to standard error, from any thread) sent to a null
// sink while the object lives. A benchmark makes one just before its timed loop, after its set-up, so
// that the log lines are neither timed nor printed between the figures, and a failing set-up still
// says why. A program spawned inside the loop inherits the null sink too.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

class QuietConsole {
public:
    QuietConsole() {
        std::fflush(stderr);
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietConsole() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    int saved_ = -1;
};

}  // namespace bench

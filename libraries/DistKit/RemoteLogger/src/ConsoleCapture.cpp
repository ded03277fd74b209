// The console capture: standard output and standard error become pipes whose
// read ends a thread of ours watches; every chunk goes on unchanged to the
// former descriptor and, split into lines, to every capturing logger.
//
// At exit the descriptors are given back and whatever is still in the pipes is
// handed on, so that the last lines a process writes before it ends are not
// lost with the thread that would have forwarded them.
//
// Linux has no per-descriptor switch against SIGPIPE; none is needed here: the
// read ends stay open for the life of the process, so a writer to descriptors 1
// and 2 never meets a closed pipe.
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/NSString.h"
#include "LoggerPrivate.h"
#include "RemoteLogger/LoggerClient.h"

namespace RemoteLoggerInternal {
namespace {

struct Capture {
    std::mutex mutex;
    // Held from a read of a pipe to the end of its forwarding, so that the
    // drain at exit keeps the order of the chunks.
    std::mutex forwarding;
    std::vector<Logger*> loggers;  // null entries are free slots
    std::size_t count = 0;
    std::atomic<int> savedOut{-1};
    std::atomic<int> savedErr{-1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    bool threadStarted = false;
};

Capture& capture() {
    static Capture* instance = new Capture;
    return *instance;
}

void writeAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void logFromConsole(const char* tag, int readFd, int savedFd) {
    Capture& c = capture();
    char buffer[1000];
    for (;;) {
        ssize_t n;
        int error;
        {
            std::lock_guard forwarding(c.forwarding);
            n = read(readFd, buffer, 999);
            error = errno;
            if (n > 0) writeAll(savedFd, buffer, static_cast<std::size_t>(n));
        }
        if (n < 0 && error == EINTR) continue;
        if (n <= 0) return;
        std::string text(buffer, static_cast<std::size_t>(n));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // Bytes that are not UTF-8 become U+FFFD, never a lost line.
        auto decoded = NSString::stringWithUTF8Bytes(text.data(), text.size());
        if (!decoded) decoded = NSString::stringWithBytes(text.data(), text.size(), NSISOLatin1StringEncoding);
        const std::string& lines = decoded->text();
        std::lock_guard lock(c.mutex);
        std::size_t from = 0;
        for (;;) {
            const std::size_t end = lines.find('\n', from);
            const auto line = NSString::stringWithText(lines.substr(from, end - from));
            for (Logger* logger : c.loggers)
                if (logger) LogMessageTo(logger, tag, 0, "%@", line);
            if (end == std::string::npos) break;
            from = end + 1;
        }
    }
}

void grabThread() {
    Capture& c = capture();
    const int outRead = c.outPipe[0], errRead = c.errPipe[0];
    for (;;) {
        {
            std::lock_guard lock(c.mutex);
            if (c.count == 0) break;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(outRead, &set);
        FD_SET(errRead, &set);
        if (select(std::max(outRead, errRead) + 1, &set, nullptr, nullptr, nullptr) <= 0) continue;
        if (FD_ISSET(outRead, &set)) logFromConsole("stdout", outRead, c.savedOut);
        if (FD_ISSET(errRead, &set)) logFromConsole("stderr", errRead, c.savedErr);
    }
}

// Hands what is left in a pipe (its read end does not block) on to `fd`.
void drain(int readFd, int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        writeAll(fd, buffer, static_cast<std::size_t>(n));
    }
}

// Run by exit(): descriptors 1 and 2 are what they were before the capture
// again (the C library's last flush writes there directly), and the pipes'
// remaining bytes follow what the thread has forwarded.
void giveBackConsoleAtExit() {
    Capture& c = capture();
    std::lock_guard forwarding(c.forwarding);
    const int out = c.savedOut.load(), err = c.savedErr.load();
    if (out < 0 || err < 0) return;
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    drain(c.outPipe[0], out);
    drain(c.errPipe[0], err);
}

}  // namespace

void printConsoleLine(const std::string& line) {
    // While the console is captured, printed lines go to the former standard
    // error: written to descriptor 2 they would come back as new entries, and a
    // logger that prints (no viewer to be found) would feed on its own output.
    const int saved = capture().savedErr.load();
    const std::string out = line + "\n";
    writeAll(saved >= 0 ? saved : STDERR_FILENO, out.data(), out.size());
}

void startConsoleCapture(Logger* logger) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    auto slot = std::find(c.loggers.begin(), c.loggers.end(), nullptr);
    if (slot != c.loggers.end())
        *slot = logger;
    else
        c.loggers.push_back(logger);
    ++c.count;
    if (c.savedOut < 0) {
        fflush(stdout);
        fflush(stderr);
        if (pipe2(c.outPipe, O_CLOEXEC) != 0 || pipe2(c.errPipe, O_CLOEXEC) != 0) return;
        c.savedOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        c.savedErr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        for (const int readEnd : {c.outPipe[0], c.errPipe[0]})
            fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
        dup2(c.outPipe[1], STDOUT_FILENO);
        dup2(c.errPipe[1], STDERR_FILENO);
        std::atexit(giveBackConsoleAtExit);
    }
    if (!c.threadStarted) {
        c.threadStarted = true;
        std::thread(grabThread).detach();
    }
}

void stopConsoleCapture(Logger* logger) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    auto slot = std::find(c.loggers.begin(), c.loggers.end(), logger);
    if (slot == c.loggers.end()) return;
    *slot = nullptr;
    --c.count;
}

}  // namespace RemoteLoggerInternal

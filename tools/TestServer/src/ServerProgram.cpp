/*
 * Keeps a server program running until SIGINT, SIGTERM or the end of its standard input, and reads
 * its port argument and files. Both waits expect blockTerminationSignals() to have run before
 * other threads start, since new threads inherit the mask; an unblocked signal would take its
 * default action and end the process.
 */
#include "TestServer/ServerProgram.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

// Writing to a closed connection then fails with EPIPE instead of ending the process.
void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void blockTerminationSignals() {
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void waitForTerminationSignal() {
    const sigset_t signals = terminationSignals();
    int received = 0;
    sigwait(&signals, &received);
}

void waitForTerminationOrEndOfInput() {
    const sigset_t signals = terminationSignals();
    // The descriptor lets one poll() watch the signals and standard input together.
    const int signalDescriptor = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalDescriptor < 0) {
        waitForTerminationSignal();
        return;
    }
    pollfd watched[2] = {{signalDescriptor, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (true) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents & POLLIN) break;
        // POLLNVAL: no standard input at all; POLLHUP and POLLERR show as a read of 0 or an error.
        if (watched[1].revents & POLLNVAL) break;
        // Input is read only to notice its end; the bytes are dropped, and EINTR or EAGAIN just
        // polls again.
        if (watched[1].revents) {
            char dropped[4096];
            const ssize_t count = read(STDIN_FILENO, dropped, sizeof dropped);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) break;
        }
    }
    close(signalDescriptor);
}

std::optional<int> serverPortArgument(const std::string& text) {
    char* end = nullptr;
    const long port = std::strtol(text.c_str(), &end, 10);
    // "80x" stops at the "x" and is refused; empty text needs its own test, because *end is '\0'
    // there too.
    if (text.empty() || *end != '\0' || port < 0 || port > 65535) return std::nullopt;
    return static_cast<int>(port);
}

std::string serverFileText(const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("cannot read " + file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

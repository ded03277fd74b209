#include "TestServer/ServerProgram.h"

#include <pthread.h>
#include <signal.h>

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

void blockTerminationSignals() {
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void waitForTerminationSignal() {
    const sigset_t signals = terminationSignals();
    int received = 0;
    sigwait(&signals, &received);
}

std::optional<int> serverPortArgument(const std::string& text) {
    char* end = nullptr;
    const long port = std::strtol(text.c_str(), &end, 10);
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

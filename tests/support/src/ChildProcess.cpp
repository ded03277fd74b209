#include "TestSupport/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

#ifndef WAYMINDER_TEST_CHILDREN_DIR
#error "WAYMINDER_TEST_CHILDREN_DIR names the folder of the test children (tests/CMakeLists.txt sets it)"
#endif

namespace {

// The sanitizers leave the crash signals to the child; a report ends it by exit status.
constexpr const char* kSignals = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";

std::string systemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace

const std::vector<std::pair<std::string, std::string>>& childSanitizerOptions() {
    static const std::vector<std::pair<std::string, std::string>> options = {
        {"ASAN_OPTIONS", std::string(kSignals) + ":detect_leaks=1:abort_on_error=0"},
        {"UBSAN_OPTIONS", std::string(kSignals) + ":print_stacktrace=1"},
        {"TSAN_OPTIONS", std::string(kSignals) + ":halt_on_error=1:abort_on_error=0"},
    };
    return options;
}

std::string testChildPath(const std::string& name) { return std::string(WAYMINDER_TEST_CHILDREN_DIR) + "/" + name; }

std::string ChildResult::describe() const {
    std::string text;
    if (timedOut) text = "timed out and was killed; ";
    if (exitStatus)
        text += "exited with status " + std::to_string(*exitStatus);
    else if (signal)
        text += "killed by signal " + std::to_string(*signal) + " (" + ::strsignal(*signal) + ")";
    else
        text += "not ended";
    if (!output.empty()) text += "; its output:\n" + output;
    return text;
}

ChildProcess::ChildProcess(const std::string& program, const Options& options, ChildInput input) {
    // The environment: this process's, the sanitizer options of a child, then the test's changes.
    std::map<std::string, std::optional<std::string>> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // gtest's own variables stay with the test: a child that is a test program itself runs all its tests
    // and must not write over the shard's report (GTEST_OUTPUT).
    for (auto entry = variables.begin(); entry != variables.end();)
        entry = entry->first.rfind("GTEST_", 0) == 0 ? variables.erase(entry) : std::next(entry);
    for (const auto& [name, value] : childSanitizerOptions()) variables[name] = value;
    for (const auto& [name, value] : options.environment) variables[name] = value;
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables)
        if (value) environment.push_back(name + "=" + *value);

    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Standard output and standard error go to one unnamed temporary file.
    output_ = ::open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (output_ < 0) throw std::runtime_error(systemError("cannot make a file for the child's output", errno));

    // The input pipe's ends are closed on exec, so that no other child keeps the test's end open.
    int inputEnds[2] = {-1, -1};
    if (input == ChildInput::Pipe && ::pipe2(inputEnds, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(output_);
        throw std::runtime_error(systemError("cannot make a pipe for the child's input", error));
    }
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    if (input == ChildInput::Pipe)
        posix_spawn_file_actions_adddup2(&files, inputEnds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, output_, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, output_, STDERR_FILENO);
    posix_spawnattr_init(&attributes);
    // Default dispositions and no blocked signals, whatever the test process has set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    int status = ::posix_spawn(&pid_, program.c_str(), &files, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (input == ChildInput::Pipe) ::close(inputEnds[0]);
    input_ = inputEnds[1];
    if (status != 0) {
        ::close(output_);
        closeInput();
        throw std::runtime_error(systemError("cannot start " + program, status));
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    closeInput();
    ::close(output_);
}

void ChildProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

std::string ChildProcess::outputSoFar() const {
    // pread leaves the file offset alone: the child shares it.
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(output_, buffer, sizeof buffer, static_cast<off_t>(output.size()))) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    return output;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Whether the child has ended is asked before its output is read, so that nothing it wrote is missed.
        siginfo_t info{};
        const bool ended =
            reaped_ ||
            (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_);
        if (outputSoFar().find(text) != std::string::npos) return true;
        if (ended || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ChildResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (reaped_) throw std::logic_error("the child was waited for already");
    // A thread waits for the child to end without reaping it, so that its process
    // id stays its own (and cannot name another process) until it is reaped below.
    std::mutex mutex;
    std::condition_variable condition;
    bool ended = false;
    std::thread waiter([&] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        condition.notify_all();
    });
    ChildResult result;
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!condition.wait_for(lock, timeout, [&] { return ended; })) {
            result.timedOut = true;
            ::kill(pid_, SIGKILL);
        }
    }
    waiter.join();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    reaped_ = true;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);

    char buffer[4096];
    ::lseek(output_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
    return result;
}

ChildResult runChild(const std::string& program, const ChildProcess::Options& options,
                     std::chrono::milliseconds timeout) {
    ChildProcess child(program, options);
    return child.wait(timeout);
}

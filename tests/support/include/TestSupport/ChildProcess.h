// Child programs built with the tests (wayminder_test_child in tests/CMakeLists.txt),
// spawned with posix_spawn (never by forking the threaded test process), waited
// for with a time-out, and reported by exit status or terminating signal.
//
// A child gets sanitizer options of its own instead of the suite's: the
// sanitizers leave SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT alone, so a
// child that crashes dies by its own signal, and a sanitizer's report ends it
// with exit status 1 (AddressSanitizer) or 66 (ThreadSanitizer) rather than
// by a signal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The sanitizer options every child starts with, by variable name
// (ASAN_OPTIONS, UBSAN_OPTIONS, TSAN_OPTIONS).
const std::vector<std::pair<std::string, std::string>>& childSanitizerOptions();

// The path of a child program built with the tests.
std::string testChildPath(const std::string& name);

// How a child ended.
struct ChildResult {
    std::optional<int> exitStatus;  // set when it exited
    std::optional<int> signal;      // set when a signal ended it
    bool timedOut = false;          // killed (SIGKILL) because its time was up
    std::string output;             // what it wrote to standard output and standard error, in order

    bool exitedWith(int status) const { return exitStatus == status; }
    bool killedBy(int number) const { return signal == number; }
    // "exited with status 3", "killed by signal 11 (Segmentation fault)", "timed out after ... and ...",
    // followed by the output.
    std::string describe() const;
};

// Where a child's standard input comes from.
enum class ChildInput {
    Null,  // /dev/null: the child reads the end of its input at once
    Pipe,  // a pipe that the test holds open until closeInput() (or the child is reaped)
};

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> arguments;
        // Changes to the child's environment, applied after the sanitizer options
        // (so a test may replace those too); nullopt removes a variable.
        std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    };

    // Spawns the program with its standard input from `input`; raises std::runtime_error when it cannot.
    explicit ChildProcess(const std::string& program, const Options& options = {}, ChildInput input = ChildInput::Null);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed and reaped.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // Closes the test's end of the input pipe, so that the child reads the end of its input. Idempotent.
    void closeInput();
    // What the child has written to standard output and standard error so far.
    std::string outputSoFar() const;
    // Waits until the child's output holds `text`, looking every few milliseconds, up to `limit`;
    // false when the child ended without writing it or the time ran out.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) const;
    // Waits until the child ends or the time-out passes; then kills it by its process id. Once only.
    ChildResult wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;  // the test's end of the input pipe
    bool reaped_ = false;
};

// Spawns the program and waits for it (see ChildProcess).
ChildResult runChild(const std::string& program, const ChildProcess::Options& options = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));

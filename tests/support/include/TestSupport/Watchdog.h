// Turning a hang into a failure: the watchdog, and run-loop helpers that wait
// under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Ends the process with a message when what it guards does not finish in time
// (a lost wake-up, a deadlock) instead of letting it wait for ever. Real time,
// but only as a limit for a failure: no test result depends on it.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(60));
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
    std::thread thread_;
};

// Runs the calling thread's run loop in the default mode until the predicate
// holds. Each run waits for work without a time limit, so a lost wake-up hangs
// (and the watchdog reports it).
void runCurrentLoopUntil(const std::function<bool()>& done, const std::string& what);

// Handles whatever is due on the main run loop now (left-overs of a test).
void drainMainRunLoop();

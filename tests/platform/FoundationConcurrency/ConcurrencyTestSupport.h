// Helpers shared by the concurrency tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"

// Ends the process with a message when a test hangs (a lost wake-up, a
// deadlock) instead of letting it wait for ever. Real time, but only as a limit
// for a failure: no test result depends on it.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : thread_([this, what = std::move(what), limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!condition_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "Watchdog: %s did not finish (hang or lost wake-up)\n", what.c_str());
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        condition_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
    std::thread thread_;
};

// Runs the calling thread's run loop in the default mode until the predicate
// holds. Each run waits for work without a time limit, so a lost wake-up hangs
// (and the watchdog reports it).
inline void runCurrentLoopUntil(const std::function<bool()>& done, const std::string& what) {
    Watchdog watchdog(what);
    auto runLoop = NSRunLoop::currentRunLoop();
    while (!done()) runLoop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
}

// Handles whatever is due on the main run loop now (left-overs of a test).
inline void drainMainRunLoop() {
    for (int i = 0; i < 4; ++i) NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
}

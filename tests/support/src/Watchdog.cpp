/*
 * Aborts the process with a message when a wait outlasts its limit, and turns run loops for tests.
 * The watchdog's thread sleeps until the destructor sets done_ or the time runs out.
 */
#include "TestSupport/Watchdog.h"

#include <cstdio>
#include <cstdlib>

#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"

Watchdog::Watchdog(std::string what, std::chrono::seconds limit)
    : thread_([this, what = std::move(what), limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!condition_.wait_for(lock, limit, [this] { return done_; })) {
              std::fprintf(stderr, "Watchdog: %s did not finish (hang or lost wake-up)\n", what.c_str());
              std::abort();
          }
      }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        done_ = true;
    }
    condition_.notify_all();
    thread_.join();
}

void runCurrentLoopUntil(const std::function<bool()>& done, const std::string& what) {
    Watchdog watchdog(what);
    // done() is asked only between passes, and a pass may sleep indefinitely, so whatever makes it
    // true must also wake this loop.
    auto runLoop = NSRunLoop::currentRunLoop();
    while (!done()) runLoop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
}

void drainMainRunLoop() {
    for (int i = 0; i < 4; ++i) NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
}

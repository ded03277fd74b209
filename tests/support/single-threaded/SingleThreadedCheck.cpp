// Linked into the test programs declared SINGLE_THREADED (tests/CMakeLists.txt),
// which the ThreadSanitizer pass leaves out. After every test the process must
// still run on its one thread: a test that leaves a thread behind (its own, or
// one that the code under test started: a queue's worker, a run-loop thread, a
// server) fails, so that its file moves to the program labelled threaded.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestSupport/ThreadCount.h"

namespace {

class SingleThreadedCheck : public testing::EmptyTestEventListener {
    // End events reach the listeners in reverse order, so this failure is
    // recorded before the result printer reports the test.
    void OnTestEnd(const testing::TestInfo& test) override {
        std::size_t threads = liveThreadCount();
        // A thread that a library started for a one-off job and does not join
        // (the text engine's font map starts one that loads the system's font
        // configuration) may still be on its way out: it gets a moment to leave.
        for (int waited = 0; threads > 1 && waited < 2000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            threads = liveThreadCount();
        }
        if (threads == 1) return;
        ADD_FAILURE_AT(test.file(), test.line())
            << test.test_suite_name() << "." << test.name() << " ended with " << threads
            << " threads in a program that runs without ThreadSanitizer because it is single-threaded: move "
            << test.file() << " to the program labelled threaded in its folder. Other threads:" << [] {
                   std::string names;
                   for (const auto& name : otherThreadNames()) names += " \"" + name + "\"";
                   return names;
               }();
    }
};

// gtest_main initializes gtest after the static objects, and the listeners
// may be appended before it does; gtest deletes the listener at exit.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SingleThreadedCheck);
    return true;
}();

}  // namespace

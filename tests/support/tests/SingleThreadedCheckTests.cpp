// The check linked into the programs declared SINGLE_THREADED, run on a child
// program that has it, one test at a time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/ThreadCount.h"

namespace {

// Runs the child program once for each case, with a filter that picks a single test, so one test's
// leftover thread cannot affect the next. Only the thread left running may fail the check; a
// detached thread that soon ends must pass, even if it is still alive when its test returns.
TEST(SingleThreadedCheck, FailsATestThatLeavesAThreadAndPassesTheOthers) {
    struct Case {
        std::string test;
        int exitStatus;
    };
    const Case cases[] = {
        {"RunsOnItsOneThread", 0},
        {"JoinsTheThreadItStarted", 0},
        {"LeavesAThreadThatEndsOnItsOwn", 0},
        {"LeavesAThreadRunning", 1},
    };
    for (const auto& c : cases) {
        const ChildResult result =
            runChild(testChildPath("SingleThreadedChild"), {{"--gtest_filter=SingleThreadedChild." + c.test}, {}});
        EXPECT_TRUE(result.exitedWith(c.exitStatus)) << c.test << ": " << result.describe();
        const std::string message =
            "SingleThreadedChild." + c.test + " ended with 2 threads in a program that runs without ThreadSanitizer";
        // Compares two booleans: the message must be there for the case with status 1 and absent
        // for those with status 0.
        EXPECT_EQ(result.output.find(message) != std::string::npos, c.exitStatus != 0)
            << c.test << ": " << result.output;
        if (c.exitStatus == 0) continue;
        // It names the file to move, and the result printer reports the test failed.
        EXPECT_NE(result.output.find("SingleThreadedChild.cpp to the program labelled threaded"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("[  FAILED  ] SingleThreadedChild." + c.test), std::string::npos) << result.output;
    }
}

TEST(ThreadCount, CountsAThreadWhileItRunsAndNotOnceJoined) {
    const std::size_t before = liveThreadCount();
    EXPECT_GE(before, 1u);
    bool release = false;
    std::mutex mutex;
    std::condition_variable condition;
    std::thread parked([&] {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [&] { return release; });
    });
    // The new thread cannot end before release is set, so the count is one higher whether or not
    // it has reached its wait yet.
    EXPECT_EQ(liveThreadCount(), before + 1);
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // check of release and its sleep.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    condition.notify_one();
    parked.join();
    EXPECT_EQ(liveThreadCount(), before);
}

}  // namespace

// A test program with the single-threaded check linked in, for the check's own
// tests (SingleThreadedCheckTests.cpp): each test is picked with --gtest_filter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

TEST(SingleThreadedChild, RunsOnItsOneThread) { EXPECT_EQ(1 + 1, 2); }

TEST(SingleThreadedChild, JoinsTheThreadItStarted) {
    int result = 0;
    std::thread([&] { result = 42; }).join();
    EXPECT_EQ(result, 42);
}

// Like a library's one-off worker that nobody joins: the test may end before
// the thread has left the process.
TEST(SingleThreadedChild, LeavesAThreadThatEndsOnItsOwn) {
    std::thread([] {}).detach();
}

TEST(SingleThreadedChild, LeavesAThreadRunning) {
    std::thread([] {
        for (;;) ::pause();
    }).detach();
}

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

using namespace std::chrono_literals;

const std::string& child() {
    static const std::string path = testChildPath("TestSupportChild");
    return path;
}

TEST(ChildProcess, ReportsHowAChildEnded) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> exitStatus;
        std::optional<int> signal;
        std::string output;
    } cases[] = {
        {{"exit", "0"}, 0, std::nullopt, ""},
        {{"exit", "3"}, 3, std::nullopt, ""},
        {{"exit", "255"}, 255, std::nullopt, ""},
        // Under the sanitizers these die by their own signal only because a child
        // gets sanitizer options of its own.
        {{"crash"}, std::nullopt, SIGSEGV, ""},
        {{"abort"}, std::nullopt, SIGABRT, ""},
        // The watchdog turns the child's hang into an abort, and says what hung.
        {{"watchdog"}, std::nullopt, SIGABRT, "Watchdog: the child's wait did not finish (hang or lost wake-up)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        ChildResult result = runChild(child(), {c.arguments, {}}, 60s);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.describe();
        EXPECT_EQ(result.signal, c.signal) << result.describe();
        EXPECT_FALSE(result.timedOut) << result.describe();
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(ChildProcess, AChildThatOutlivesItsTimeIsKilledByItsProcessId) {
    ChildProcess child(::child(), {{"hang"}, {}});
    ASSERT_GT(child.pid(), 0);
    ChildResult result = child.wait(200ms);
    EXPECT_TRUE(result.timedOut);
    EXPECT_TRUE(result.killedBy(SIGKILL)) << result.describe();
    EXPECT_EQ(::kill(child.pid(), 0), -1) << "reaped: the process id no longer names it";
    EXPECT_THROW(child.wait(1s), std::logic_error);
}

TEST(ChildProcess, AChildStillRunningWhenItsHelperGoesIsKilled) {
    pid_t pid;
    {
        ChildProcess child(::child(), {{"hang"}, {}});
        pid = child.pid();
    }
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(ChildProcess, AChildGetsItsOwnSanitizerOptionsAndTheTestsEnvironment) {
    // The suite's own options, as ./wayminder test sets them, must not reach the child.
    ScopedEnvironment suite;
    suite.set("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1");
    suite.set("WAYMINDER_CHILD_INHERITED", "kept");
    suite.set("WAYMINDER_CHILD_REMOVED", "present");
    ChildResult result =
        runChild(child(), {{"environment", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "WAYMINDER_CHILD_INHERITED",
                            "WAYMINDER_CHILD_REMOVED", "WAYMINDER_CHILD_ADDED"},
                           {{"WAYMINDER_CHILD_ADDED", "yes"}, {"WAYMINDER_CHILD_REMOVED", std::nullopt}}});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    std::string expected;
    for (const auto& [name, value] : childSanitizerOptions()) {
        EXPECT_NE(value.find("handle_segv=0"), std::string::npos) << name;
        EXPECT_NE(value.find("handle_abort=0"), std::string::npos) << name;
        expected += name + "=" + value + "\n";
    }
    expected += "WAYMINDER_CHILD_INHERITED=kept\nWAYMINDER_CHILD_REMOVED unset\nWAYMINDER_CHILD_ADDED=yes\n";
    EXPECT_EQ(result.output, expected);
}

// A test runs in a shard of its program, and a child that is a test program itself runs whole: gtest's
// variables (the shard and the report file) never reach it, unless the test gives them.
TEST(ChildProcess, GtestsShardAndReportVariablesStayWithTheTest) {
    ScopedEnvironment suite;
    suite.set("GTEST_TOTAL_SHARDS", "4");
    suite.set("GTEST_SHARD_INDEX", "2");
    suite.set("GTEST_OUTPUT", "json:/nowhere/report.json");
    ChildResult result =
        runChild(child(), {{"environment", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT", "GTEST_FILTER"},
                           {{"GTEST_FILTER", "Given.*"}}});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_EQ(result.output,
              "GTEST_TOTAL_SHARDS unset\nGTEST_SHARD_INDEX unset\nGTEST_OUTPUT unset\nGTEST_FILTER=Given.*\n");
}

// A child reads the end of its input at once from /dev/null, and only once the test closes a pipe.
TEST(ChildProcess, TheTestHoldsAPipedInputOpenUntilItClosesIt) {
    ChildProcess nothing(::child(), {{"input"}, {}});
    ChildResult ended = nothing.wait(60s);
    EXPECT_TRUE(ended.exitedWith(0)) << ended.describe();
    EXPECT_EQ(ended.output, "reading\nended\n");

    ChildProcess piped(::child(), {{"input"}, {}}, ChildInput::Pipe);
    ASSERT_TRUE(piped.waitForOutput("reading\n", 60s)) << piped.outputSoFar();
    // A child spawned while the pipe is open must not inherit the test's end and keep it open.
    ChildProcess bystander(::child(), {{"hang"}, {}});
    EXPECT_FALSE(piped.waitForOutput("ended", 200ms));
    EXPECT_EQ(piped.outputSoFar(), "reading\n");
    piped.closeInput();
    ChildResult result = piped.wait(60s);
    EXPECT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_EQ(result.output, "reading\nended\n");
}

TEST(ChildProcess, WaitingForOutputEndsWhenTheChildEndsWithoutIt) {
    ChildProcess child(::child(), {{"exit", "4"}, {}});
    EXPECT_FALSE(child.waitForOutput("never", 60s));
    EXPECT_TRUE(child.wait(60s).exitedWith(4));
}

TEST(ChildProcess, AProgramThatCannotStartRaises) {
    EXPECT_THROW(ChildProcess(testChildPath("NoSuchChild")), std::runtime_error);
}

}  // namespace

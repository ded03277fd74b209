// At start-up only the tag manager's load-time hooks run: before a manager is
// made, no tag-manager file exists in the home folder, no "TKThread" runs and
// the analytics tracker keeps its own logger. The child makes a manager on
// request, which shows that the same checks see a manager's traces.
#include <gtest/gtest.h>

#include <chrono>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

class TKStartupTest : public TemporaryHomeTest {
protected:
    std::string run(std::vector<std::string> arguments) {
        ChildProcess::Options options;
        options.arguments = std::move(arguments);
        options.environment.emplace_back("WAYMINDER_HOME", home());
        ChildProcess child(testChildPath("TKStartupChild"), options);
        const auto result = child.wait(std::chrono::seconds(60));
        EXPECT_TRUE(result.exitedWith(0)) << result.describe();
        return result.output;
    }
};

TEST_F(TKStartupTest, OnlyTheLoadTimeHooksRunUntilAManagerIsMade) {
    const auto output = run({});
    EXPECT_NE(output.find("start tagmanager.db=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("start TagKit folder=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("start TKThread=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("analytics logger is the tag manager's=0\n"), std::string::npos) << output;
}

TEST_F(TKStartupTest, AManagerLeavesItsDatabaseWhichTheChecksSee) {
    const auto output = run({"manager"});
    EXPECT_NE(output.find("start tagmanager.db=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("manager tagmanager.db=1\n"), std::string::npos) << output;
}

}  // namespace

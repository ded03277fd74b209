// The resets of process-wide state run before every test: two tests that each find the value fresh and
// then change it pass in one process in either order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/ProcessReset.h"

namespace {

int resetTestValue = 0;
std::vector<std::string> resetTestLog;

[[maybe_unused]] const bool resetsShared = resetBeforeEveryTest([] {
    resetTestValue = 0;
    resetTestLog.push_back("first");
});
[[maybe_unused]] const bool resetsInOrder = resetBeforeEveryTest([] { resetTestLog.push_back("second"); });

class ProcessReset : public ::testing::Test {
protected:
    // The fixture is made after the resets: it sees the value fresh.
    ProcessReset() : valueAtConstruction_(resetTestValue) {}
    void checkFreshAndChange() {
        EXPECT_EQ(valueAtConstruction_, 0);
        EXPECT_EQ(resetTestValue, 0);
        ASSERT_GE(resetTestLog.size(), 2u);
        EXPECT_EQ(resetTestLog[resetTestLog.size() - 2], "first");
        EXPECT_EQ(resetTestLog.back(), "second");
        resetTestValue = 42;
    }

private:
    int valueAtConstruction_;
};

TEST_F(ProcessReset, TheFirstTestFindsTheValueFresh) { checkFreshAndChange(); }
TEST_F(ProcessReset, TheSecondTestFindsItFreshToo) { checkFreshAndChange(); }

}  // namespace

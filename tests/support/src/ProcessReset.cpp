#include "TestSupport/ProcessReset.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Runs the registered resets when a test starts, before its fixture is made. Registered during static
// initialisation, on the main thread, before any test runs.
class ProcessResetListener : public ::testing::EmptyTestEventListener {
public:
    void add(std::function<void()> reset) { resets_.push_back(std::move(reset)); }
    void OnTestStart(const ::testing::TestInfo&) override {
        for (const auto& reset : resets_) reset();
    }

private:
    std::vector<std::function<void()>> resets_;
};

ProcessResetListener& listener() {
    // gtest's listener list owns it from the first registration on.
    static ProcessResetListener* const made = [] {
        auto* made = new ProcessResetListener;
        ::testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *made;
}

}  // namespace

bool resetBeforeEveryTest(std::function<void()> reset) {
    listener().add(std::move(reset));
    return true;
}

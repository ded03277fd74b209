#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSBurstAllocator.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "TestSupport/Watchdog.h"

namespace {

std::string textFor(int i) { return "value " + std::to_string(i) + std::string(i % 40, '.'); }

// Numbers and strings of several sizes, each telling its index.
std::vector<id> makeValues(int first, int count) {
    std::vector<id> values;
    for (int i = first; i < first + count; ++i) {
        values.push_back(NSMakeBurstObject<NSNumber>(NSNumber::Kind::Int, int64_t{i}));
        values.push_back(NSMakeBurstObject<NSString>(textFor(i)));
    }
    return values;
}

bool valuesIntact(const std::vector<id>& values, int first) {
    for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
        const int i = first + static_cast<int>(k / 2);
        auto number = as<NSNumber>(values[k]);
        auto text = as<NSString>(values[k + 1]);
        if (!number || number->intValue() != i || !text || text->text() != textFor(i)) return false;
    }
    return true;
}

// Objects a thread holds until it ends.
struct HeldUntilExit {
    std::vector<id> values;
    std::atomic<bool>* intactAtExit = nullptr;
    ~HeldUntilExit() {
        if (intactAtExit) {
            // Made after the thread's own spans are gone, and released at once.
            auto late = makeValues(300000, 50);
            *intactAtExit = valuesIntact(late, 300000) && valuesIntact(values, 200000);
        }
        values.clear();
    }
};
thread_local HeldUntilExit heldUntilExit;

}  // namespace

TEST(ConcurrencyBurstAllocator, ObjectsMadeOnOneThreadAreReleasedOnAnother) {
    Watchdog watchdog("burst objects across threads");
    const std::size_t spansBefore = NSBurstSpanCount();
    constexpr int kThreads = 4, kValues = 3000;
    // Made on threads that have ended by the time the values are read.
    std::vector<std::vector<id>> made(kThreads);
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < kThreads; ++t) makers.emplace_back([&, t] { made[t] = makeValues(t * kValues, kValues); });
        for (auto& thread : makers) thread.join();
    }
    // Each thread releases another's values while it makes and releases its
    // own (so that released spans are made into again at once), and keeps a
    // last set that goes when the thread ends.
    std::vector<int> intact(kThreads, 0);
    {
        std::vector<std::thread> releasers;
        for (int t = 0; t < kThreads; ++t) {
            releasers.emplace_back([&, t] {
                const int other = (t + 1) % kThreads;
                if (valuesIntact(made[other], other * kValues)) ++intact[t];
                for (int round = 0; round < 5; ++round) {
                    auto own = makeValues(100000 + round * kValues, kValues);
                    made[other].resize(made[other].size() / 2);
                    if (valuesIntact(own, 100000 + round * kValues)) ++intact[t];
                }
                made[other].clear();
                heldUntilExit.values = makeValues(200000, kValues);
            });
        }
        for (auto& thread : releasers) thread.join();
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(intact[t], 6) << "thread " << t;
    EXPECT_EQ(NSBurstSpanCount(), spansBefore) << "every span went back";
}

TEST(ConcurrencyBurstAllocator, AnObjectThatOutlivesItsBurstKeepsOnlyItsSpan) {
    const std::size_t spansBefore = NSBurstSpanCount();
    id survivor;
    std::size_t spansWhileMaking = 0;
    std::thread([&] {
        auto values = makeValues(0, 20000);  // several spans
        spansWhileMaking = NSBurstSpanCount();
        survivor = values[values.size() / 2];
    }).join();
    EXPECT_GT(spansWhileMaking, spansBefore + 4);
    EXPECT_EQ(NSBurstSpanCount(), spansBefore + 1);
    EXPECT_EQ(as<NSNumber>(survivor)->intValue(), 10000);
    std::thread([&] { survivor.reset(); }).join();
    EXPECT_EQ(NSBurstSpanCount(), spansBefore);
}

TEST(ConcurrencyBurstAllocator, ObjectsAreMadeAndReleasedWhileTheirThreadEnds) {
    const std::size_t spansBefore = NSBurstSpanCount();
    std::atomic<bool> intactAtExit{false};
    std::thread([&] {
        heldUntilExit.intactAtExit = &intactAtExit;  // made before the thread's spans, so ended after them
        heldUntilExit.values = makeValues(200000, 500);
    }).join();
    EXPECT_TRUE(intactAtExit);
    EXPECT_EQ(NSBurstSpanCount(), spansBefore);
}

// Usage codes: the process-wide sequence and the per-object sets.
#include <gtest/gtest.h>

#include "AnalyticsKit/ATKUsageTracker.h"

namespace {

// Feeds selector names to the usage tracker and reads back one-character codes, as a process-wide
// sequence in call order and as a sorted set for one object. A read empties what it returns, so
// the order of reads matters, and both tests end by draining the shared sequence.
TEST(ATKUsageTracker, SequenceCollectsCodesAndStartsAfreshWhenRead) {
    EXPECT_EQ(ATKUsageTracker::getUsageSequence()->text(), "");
    for (const char* selector :
         {"setOptOut:", "setTrackUncaughtExceptions:", "setDispatchInterval:", "trackerWithName:trackingId:", "build",
          "clientId", "trackerWithName:trackingId:", "createEventWithCategory:action:label:value:", "send:"}) {
        ATKUsageTracker::trackAction(selector);
    }
    // Nine selectors leave seven codes after the dot: build and clientId add none, and the
    // repeated trackerWithName:trackingId: shows as nn.
    EXPECT_EQ(ATKUsageTracker::getUsageSequence()->text(), ".qetnnyL");
    ATKUsageTracker::trackAction("createAppView");
    EXPECT_EQ(ATKUsageTracker::getUsageSequence()->text(), ".-");
}

TEST(ATKUsageTracker, PerTargetSetsAreSortedAndCleared) {
    auto tracker = std::make_shared<ATKUsageTracker>();
    tracker->trackInstanceAction("send:");
    tracker->trackInstanceAction("set:value:");
    tracker->trackInstanceAction("send:");
    ATKUsageTracker::trackAction("setOptOut:");
    ATKUsageTracker::trackAction("dispatch");
    auto other = std::make_shared<ATKUsageTracker>();
    other->trackInstanceAction("get:");
    // The target's codes and the class's, each once, sorted.
    EXPECT_EQ(tracker->getUsage()->text(), "KLqs");
    EXPECT_EQ(tracker->getUsage()->text(), "");
    // The class's q and s went with the first tracker's read, so J stands alone.
    EXPECT_EQ(other->getUsage()->text(), "J");
    // Reading the sets left the sequence whole, with the repeated L.
    EXPECT_EQ(ATKUsageTracker::getUsageSequence()->text(), ".LKLqsJ");
}

}  // namespace

// Trackers: creation, values, throttling, and the hit map their models build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "AnalyticsKit/ATKDictionaryBuilder.h"
#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKHitUtil.h"
#include "AnalyticsKit/ATKTrackerImpl.h"
#include "AnalyticsKit/ATKUsageTracker.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSRunLoopClock.h"
#include "RecordingATKLogger.h"

namespace {

// Keeps the models as they arrive, without building their maps, so tests can look at the values
// the tracker put in. The class of the same name in the tracked screen tests builds the maps at
// once; the separate namespaces keep the two apart.
class RecordingSender : public ATKDispatchSender {
public:
    void queueDispatch(const std::shared_ptr<NSDictionary>& parameters) override { maps.push_back(parameters); }
    void queueModel(const std::shared_ptr<ATKTrackerModel>& model) override { models.push_back(model); }
    std::vector<std::shared_ptr<NSDictionary>> maps;
    std::vector<std::shared_ptr<ATKTrackerModel>> models;
};

// Makes the two kinds of absence distinguishable in a comparison: a key that is missing gives
// "<nil>", a key explicitly set to NSNull gives "<null>". The nil test comes first because the
// last line dereferences the value.
std::string text(const id& value) {
    if (!value) {
        return "<nil>";
    }
    if (isKind<NSNull>(value)) {
        return "<null>";
    }
    return value->descriptionText();
}

class ATKTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is fixed before the tracker exists, so throttling starts from a known moment
        // and time passes in these tests just when they advance it.
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(1700000000.0));
        sender_ = std::make_shared<RecordingSender>();
        tracker_ = ATKTrackerImpl::trackerWithDispatcher(sender_, NSStr("UA-12345678-9"));
        ASSERT_TRUE(tracker_);
    }
    std::shared_ptr<NSDictionary> hit(const char* type) {
        return NSDictionary::dictionaryWithPairs({{NSStr("&t"), NSStr(type)}});
    }

    // Declared first and therefore destroyed last, so the manual clock outlives the tracker.
    NSManualClock clock_;
    std::shared_ptr<RecordingSender> sender_;
    std::shared_ptr<ATKTrackerImpl> tracker_;
};

TEST_F(ATKTrackerTest, ThrottlesAfterSixtyHitsAndRefillsOneEveryTwoSeconds) {
    ScopedRecordingLogger logger;
    // No time passes during the loop, so nothing is refilled: 60 hits go through and the 61st is
    // dropped with one info line.
    for (int i = 0; i < 61; ++i) {
        tracker_->send(hit("event"));
    }
    EXPECT_EQ(sender_->models.size(), 60u);
    // Checked here, before the later sends that are also throttled.
    EXPECT_EQ(logger->texts(), std::vector<std::string>{"info|Excessive tracking detected and throttled."});
    // Transactions and items pass and take no credit.
    tracker_->send(hit("transaction"));
    tracker_->send(hit("item"));
    EXPECT_EQ(sender_->models.size(), 62u);
    // One second earns half a credit, which is not enough, so the count stays at 62. The refused
    // hit does not discard that half: after another second there is one whole credit, and of the
    // next two hits one passes, giving 63.
    clock_.advance(1.0);
    tracker_->send(hit("appview"));
    EXPECT_EQ(sender_->models.size(), 62u);
    clock_.advance(1.0);
    tracker_->send(hit("appview"));
    tracker_->send(hit("appview"));
    EXPECT_EQ(sender_->models.size(), 63u);
    // The bucket never holds more than 60.
    clock_.advance(3600.0);
    for (int i = 0; i < 70; ++i) {
        tracker_->send(hit("event"));
    }
    EXPECT_EQ(sender_->models.size(), 123u);
}

TEST_F(ATKTrackerTest, HitOverridesAModelCopyAndLeavesTheTrackerAlone) {
    ScopedRecordingLogger logger;
    tracker_->set(NSStr("&cd"), NSStr("Home"));
    tracker_->set(NSStr("&el"), NSStr("kept"));
    // The three pairs cover a type, a value the tracker already has, here replaced by NSNull, and
    // a value the tracker does not know.
    auto event = NSDictionary::dictionaryWithPairs(
        {{NSStr("&t"), NSStr("event")}, {NSStr("&el"), NSNull::null()}, {NSStr("&ec"), NSStr("Application")}});
    tracker_->send(event);
    tracker_->send(NSDictionary::dictionary());
    ASSERT_EQ(sender_->models.size(), 2u);
    auto sent = sender_->models[0];
    EXPECT_EQ(text(sent->objectForKeyedSubscript(NSStr("&cd"))), "Home");
    // NSNull in the hit replaces "kept" in the model instead of being skipped, while the tracker's
    // own value, checked below, is unchanged.
    EXPECT_EQ(text(sent->objectForKeyedSubscript(NSStr("&el"))), "<null>");
    EXPECT_EQ(text(sent->objectForKeyedSubscript(NSStr("&ec"))), "Application");
    EXPECT_EQ(text(tracker_->get(NSStr("&el"))), "kept");
    EXPECT_EQ(tracker_->get(NSStr("&ec")), nullptr);
    // A hit without type still goes, with a warning.
    EXPECT_EQ(logger->texts(), std::vector<std::string>{"warning|Bad or missing hit type."});
}

TEST_F(ATKTrackerTest, EachHitCarriesTheUsageSinceTheLastOne) {
    // Reading the sequence also clears it. The usage is shared by the whole process, so without
    // this call the marks of earlier tests would turn up in the first hit.
    ATKUsageTracker::getUsageSequence();
    tracker_->set(NSStr("&cd"), NSStr("Home"));
    // The first hit collects the marks of the set, the builder and the send. Sending takes them
    // away, so the second hit, made from a plain dictionary, carries the mark of its own send
    // alone.
    tracker_->send(ATKDictionaryBuilder::createAppView()->build());
    tracker_->send(hit("event"));
    ASSERT_EQ(sender_->models.size(), 2u);
    EXPECT_EQ(text(sender_->models[0]->objectForKeyedSubscript(NSStr("&_u"))), ".K-L");
    EXPECT_EQ(text(sender_->models[1]->objectForKeyedSubscript(NSStr("&_u"))), ".L");
}

TEST_F(ATKTrackerTest, GetAnswersStringsOnly) {
    // Sets several values in one call. NSNull and a null value look the same through get(): both
    // come back as null, so a caller can treat a result that is not null as a string.
    tracker_->gai_set(NSDictionary::dictionaryWithPairs({{NSStr("&cd"), NSStr("x")}, {NSStr("&cd1"), NSNull::null()}}));
    tracker_->set(NSStr("&cd2"), nullptr);
    EXPECT_EQ(text(tracker_->get(NSStr("&cd"))), "x");
    EXPECT_EQ(tracker_->get(NSStr("&cd1")), nullptr);
    EXPECT_EQ(tracker_->get(NSStr("&cd2")), nullptr);
    // A tracker's name is the string it was created with.
    EXPECT_EQ(tracker_->name()->text(), "UA-12345678-9");
}

TEST(ATKTrackerCreation, NeedsADispatcher) {
    ScopedRecordingLogger logger;
    // A missing dispatcher gives no tracker at all, plus an error line, rather than a tracker that
    // fails on its first send.
    EXPECT_EQ(ATKTrackerImpl::trackerWithDispatcher(nullptr, NSStr("t")), nullptr);
    EXPECT_EQ(logger->texts(), std::vector<std::string>{"error|initialization failed: dispatcher is required."});
}

TEST(ATKTrackerModel, BuildsTheRequiredDefaultAndForcedParameters) {
    // The provider is static and stays in force for later tests in the process, so this test ends
    // by setting it to null.
    ATKTrackerModel::setClientIdProvider([] { return NSStr("35009a79-1a05-49d7-b876-2b884d0f825b"); });
    auto model = std::make_shared<ATKTrackerModel>();
    model->setObjectForKeyedSubscript(NSStr("UA-1-1"), NSStr("&tid"));
    // This value and the next one show the two rules side by side. &v is forced, so the 9 is
    // overwritten with 1. &sr is a default, so the model's own 1x1 wins over the real screen size.
    model->setObjectForKeyedSubscript(NSStr("9"), NSStr("&v"));
    model->setObjectForKeyedSubscript(NSStr("1x1"), NSStr("&sr"));
    // A null key with a null value has to be tolerated; there is no check beyond getting past it.
    model->setObjectForKeyedSubscript(nullptr, nullptr);
    auto first = model->buildDictionary();
    // Built directly after the first, because the counter comparison below expects no other map to
    // be built in between.
    auto second = model->buildDictionary();
    EXPECT_EQ(text(first->objectForKey("&cid")), "35009a79-1a05-49d7-b876-2b884d0f825b");
    EXPECT_EQ(text(first->objectForKey("&ul")), text(ATKHitUtil::systemLanguage()));
    EXPECT_EQ(text(first->objectForKey("&sr")), "1x1");
    EXPECT_EQ(text(first->objectForKey("&tid")), "UA-1-1");
    EXPECT_EQ(text(first->objectForKey("&_v")), "mi3.0.7");
    EXPECT_EQ(text(first->objectForKey("&v")), "1");
    EXPECT_EQ(text(first->objectForKey("gaVersionChecker")), "3.07");
    // The cache buster counts up by one per built hit.
    const auto z1 = std::stoull(text(first->objectForKey("&z")));
    const auto z2 = std::stoull(text(second->objectForKey("&z")));
    EXPECT_EQ(z2, z1 + 1);
    // Without a client id the key stays, as NSNull.
    ATKTrackerModel::setClientIdProvider([] { return NSStr(""); });
    EXPECT_EQ(text(model->buildDictionary()->objectForKey("&cid")), "<null>");
    // Having no provider gives the same result as a provider without an id.
    ATKTrackerModel::setClientIdProvider(nullptr);
    EXPECT_EQ(text(model->buildDictionary()->objectForKey("&cid")), "<null>");
    // The model answers null for a key it does not hold; the NSNull above belongs to the built
    // map.
    EXPECT_EQ(model->objectForKeyedSubscript(NSStr("&nothing")), nullptr);
}

}  // namespace

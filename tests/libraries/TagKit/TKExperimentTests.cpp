// Experiment supplementals: keys cleared, maps pushed, random values set and
// kept for the experiment's lifetime, and malformed entries skipped with one
// warning each.
#include <gtest/gtest.h>

#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "TKLineRecorder.h"
#include "TKRuleValues.h"
#include "TagKit/TKExperimentMacroHelper.h"

// Inside the namespace of the value helpers, so that their names come first,
// and in one of its own: in a unity batch these names meet other files'.
namespace tkv::experiment_tests {

// Records what the data layer hands to its store.
class RecordingStore : public TKDataLayerPersistentStore {
public:
    void saveKeyValues(const TKKeyValues& keyValues, uint64_t lifetime) override {
        for (const auto& kv : keyValues) saved.emplace_back(kv->key()->text(), lifetime);
    }
    void loadSaved(std::shared_ptr<TKDataLayerPersistentStoreCallback> callback) override {
        callback->onKeyValuesLoaded({});
    }
    void clearKeysWithPrefix(const std::shared_ptr<NSString>& prefix) override { cleared.push_back(prefix->text()); }
    std::vector<std::pair<std::string, uint64_t>> saved;
    std::vector<std::string> cleared;
};

class TKExperimentTest : public ::testing::Test {
protected:
    tkp::TKPExperimentRandom* random(const std::string& key, int64_t min, int64_t max) {
        auto* entry = supplemental_.mutable_experiment_supplemental()->add_experiment_random();
        entry->set_key(key);
        entry->set_min_random(min);
        entry->set_max_random(max);
        return entry;
    }
    void apply() { TKExperimentMacroHelper::handleExperimentSupplemental(dataLayer_, supplemental_); }
    id get(const std::string& key) { return dataLayer_->get(text(key)); }

    TKLogCapture log_;
    std::shared_ptr<RecordingStore> store_ = std::make_shared<RecordingStore>();
    std::shared_ptr<TKDataLayer> dataLayer_ = TKDataLayer::dataLayerWithPersistentStore(store_);
    tkp::TKPSupplemental supplemental_;
};

TEST_F(TKExperimentTest, ClearsPushesAndSetsRandomValuesInOrder) {
    auto* experiment = supplemental_.mutable_experiment_supplemental();
    *experiment->add_value_to_clear() = str("old")->toMessage();
    *experiment->add_value_to_push() = list({str("a")})->toMessage();
    *experiment->add_value_to_push() = map({{str("pushed"), integer(1)}})->toMessage();
    random("fixed", 10, 10);
    random("tk.exp", 10, 10)->set_lifetime_in_milliseconds(5000);
    random("kept", 3, 7)->set_lifetime_in_milliseconds(60000);
    random("", 1, 2)->clear_key();
    random("bad", 9, 3);
    dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("old"), text("x")}, {text("bad"), text("y")}}));
    apply();

    // Cleared: pushed as null.
    EXPECT_TRUE(as<NSNull>(get("old")));
    EXPECT_TRUE(get("pushed")->isEqual(NSNumber::numberWithInt(1)));
    EXPECT_TRUE(get("fixed")->isEqual(NSNumber::numberWithInt(10)));
    EXPECT_TRUE(get("tk.exp")->isEqual(NSNumber::numberWithInt(10)));
    const auto kept = as<NSNumber>(get("kept"));
    ASSERT_TRUE(kept);
    EXPECT_GE(kept->longLongValue(), 3);
    EXPECT_LT(kept->longLongValue(), 7);
    // An invalid range leaves the key untouched.
    EXPECT_TRUE(get("bad")->isEqual(text("y")));
    EXPECT_EQ(log_.takeLines(), (std::vector<std::string>{
                                    "warning|value: (\n    a\n) is not a map value, ignored.",
                                    "warning|ExperimentRandom: No key",
                                    "warning|ExperimentRandom: random range invalid",
                                }));
    // Lifetimes save the value ("tk" inside the key's own map, or added), lifetime 0 does not.
    EXPECT_EQ(store_->saved, (std::vector<std::pair<std::string, uint64_t>>{{"tk.exp", 5000}, {"kept", 60000}}));
    EXPECT_EQ(store_->cleared, (std::vector<std::string>{"old", "fixed", "tk.exp", "kept"}));
}

TEST_F(TKExperimentTest, RetainsANumberInsideTheRangeOnly) {
    const struct {
        id stored;
        bool retain;
        bool kept;
    } cases[] = {
        {NSNumber::numberWithInt(42), true, true},
        {NSNumber::numberWithInt(42), false, false},
        {NSNumber::numberWithInt(420), true, false},
        {text("42"), true, false},
    };
    for (const auto& c : cases) {
        supplemental_.Clear();
        dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("k"), c.stored}}));
        random("k", 40, 50)->set_retain_original_value(c.retain);
        // A fixed value outside the drawn range would show a retained one.
        for (int i = 0; i < 20; ++i) {
            apply();
            const auto value = as<NSNumber>(get("k"));
            ASSERT_TRUE(value);
            if (c.kept) {
                EXPECT_EQ(value->longLongValue(), 42);
            } else {
                EXPECT_GE(value->longLongValue(), 40);
                EXPECT_LT(value->longLongValue(), 50);
            }
            // Once replaced, a new value inside the range is retained in turn.
            if (!c.kept) break;
        }
    }
}

TEST_F(TKExperimentTest, MalformedSupplementals) {
    tkp::TKPSupplemental none;
    TKExperimentMacroHelper::handleExperimentSupplemental(dataLayer_, none);
    // A key under "tk." whose "tk" is no map cannot take the lifetime.
    dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("tk"), text("scalar")}}));
    random("tk", 1, 1)->set_lifetime_in_milliseconds(10);
    apply();
    EXPECT_EQ(log_.takeLines(), (std::vector<std::string>{"warning|supplemental missing experimentSupplemental",
                                                          "warning|ExperimentRandom: tk not a map"}));
    EXPECT_TRUE(get("tk")->isEqual(NSNumber::numberWithInt(1)));
}

}  // namespace tkv::experiment_tests

// When stored reference data is due for a refetch.
#include <gtest/gtest.h>

#include "DataObjects/ManagedObjects/AddressMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjectsTestSupport.h"
#include "Services/ORBServiceHelper.h"

namespace {

// Checks how shouldSyncObject weighs the age of an object's "synchronizedCoreData" date against a
// threshold in seconds. The fixture sets the manual clock to one fixed moment before each test, so
// ages that differ by half a second can be told apart, and clears it again before the base class
// tears down.
class ORBServiceHelperTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(800000000));
    }
    void TearDown() override {
        clock_.setDate(nullptr);
        DataObjectsTest::TearDown();
    }
    NSManualClock clock_;
};

TEST_F(ORBServiceHelperTest, TheAgeOfTheLastMappingAgainstTheThreshold) {
    struct Case {
        const char* name;
        std::optional<NSTimeInterval> age;  // seconds before now; nullopt: no date
        double threshold;
        bool sync;
    } cases[] = {
        {"an hour old, 300 s", 3600, 300, true},
        {"a minute old, 300 s", 60, 300, false},
        {"exactly the threshold", 300, 300, false},
        {"just past the threshold", 300.5, 300, true},
        {"in the future", -600, 300, false},
        {"no date, 300 s", std::nullopt, 300, false},
        {"no date, 0 s", std::nullopt, 0, false},
        {"no date, a negative threshold", std::nullopt, -1, true},
        {"now, 0 s", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto configuration = ConfigurationMO::createInContext(context_);
        // The age is negated to reach into the past: 3600 becomes a date one hour ago, -600 one
        // ten minutes ahead. Without an age the attribute stays unset, and the expected results
        // are those of age 0: not above 300 or 0, but above -1.
        if (c.age) configuration->setValueForKey(NSDate::dateWithTimeIntervalSinceNow(-*c.age), "synchronizedCoreData");
        EXPECT_EQ(ORBServiceHelper::shouldSyncObject(configuration, c.threshold), c.sync);
    }
}

TEST_F(ORBServiceHelperTest, NoObjectOrNoSynchronisationDateAttributeMeansFetch) {
    EXPECT_TRUE(ORBServiceHelper::shouldSyncObject(nullptr, 300));
    auto address = AddressMO::createInContext(context_);  // an entity without the attribute
    // At 1e9 seconds, over 31 years, an ordinary age would not be due, so the true result comes
    // from the missing attribute.
    EXPECT_TRUE(ORBServiceHelper::shouldSyncObject(address, 1e9));
}

}  // namespace

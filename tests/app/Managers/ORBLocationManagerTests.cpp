// The app's position: the freshness rule at its 119/120 s boundary, fixes from
// the position source on the manual clock, and failures that keep the last fix.
#include <gtest/gtest.h>

#include "CoreLocation/CLLocationManager.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Managers/ORBLocationManager.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace {

// Times here are offsets from this fixed instant, so ages don't depend on the wall clock. A double
// near 800000000 still resolves about a ten-millionth of a second, enough to keep 119.999 apart
// from 120.
constexpr NSTimeInterval kNow = 800000000;

std::shared_ptr<NSDate> at(NSTimeInterval offset) {
    return NSDate::dateWithTimeIntervalSinceReferenceDate(kNow + offset);
}

TEST(ORBLocationFreshness, TheAgeIsTruncatedTowardZeroAndMayLieEitherWay) {
    struct Case {
        NSTimeInterval offset;  // time stamp minus now
        bool fresh;
    } cases[] = {
        {0, true},    {-119.9, true}, {-120, false},  {-120.1, false}, {119.9, true},
        {120, false}, {-60, true},    {-3600, false}, {-119, true},    {119.999, true},
    };
    // The limit is exclusive and ignores the sign: -119.9 and 119.9 pass, -120 and 120 fail.
    // Rounding to the nearest second would turn 119.9 into 120 and break those rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(ORBLocationManager::isFresh(at(c.offset), at(0)), c.fresh);
    }
    // A missing fix counts as stale, so callers may pass null.
    EXPECT_FALSE(ORBLocationManager::isFresh(nullptr, at(0)));
}

class ORBLocationManagerTest : public testing::Test {
protected:
    void SetUp() override {
        CLLocationSourceResetForTesting();
        environment.set("WAYMINDER_LOCATION", nullptr);
        clock.setDate(at(0));
    }
    void TearDown() override {
        // Pending callbacks run while the manual date is still set; drained later, they would be
        // judged by another clock or spill into the next test.
        drainMainRunLoop();
        clock.setDate(nullptr);
        CLLocationSourceResetForTesting();
    }

    // Queues a fix and waits until the platform manager has delivered it.
    void deliver(const std::shared_ptr<ORBLocationManager>& manager, double latitude, double longitude,
                 NSTimeInterval offset) {
        auto fix = std::make_shared<CLLocation>(CLLocationCoordinate2DMake(latitude, longitude), at(offset));
        // A failed assertion here ends only this helper; the calling test carries on.
        ASSERT_TRUE(CLLocationSourceQueueLocation(fix));
        // Waits on the platform manager's location, compared by pointer, not on currentLocation.
        // That way the wait also ends for a fix the app's manager rejects as stale.
        runCurrentLoopUntil([&] { return manager->locationManager()->location() == fix; }, "the fix");
    }

    ScopedEnvironment environment;
    NSManualClock clock;
};

TEST_F(ORBLocationManagerTest, StartsAtZeroWithTheLocalisedPurposeAndTenMetres) {
    auto manager = ORBLocationManager::make();
    ASSERT_NE(manager->currentLocation(), nullptr);
    EXPECT_EQ(manager->currentLocation()->coordinate().latitude, 0);
    EXPECT_EQ(manager->currentLocation()->coordinate().longitude, 0);
    EXPECT_EQ(manager->locationManager()->desiredAccuracy(), kCLLocationAccuracyNearestTenMeters);
    ASSERT_NE(manager->locationManager()->purpose(), nullptr);
    // A failed lookup would give back the key itself, so any other text shows that the string was
    // found.
    EXPECT_NE(manager->locationManager()->purpose()->text(), "LOCATION_PURPOSE");
    EXPECT_EQ(manager->locationManager()->delegate(), manager);

    manager->start();
    EXPECT_EQ(CLLocationManager::authorizationStatus(), CLAuthorizationStatus::AuthorizedWhenInUse);
    EXPECT_TRUE(manager->locationManager()->isUpdatingLocation());
    // No source: the failure leaves the position at (0, 0).
    drainMainRunLoop();
    EXPECT_EQ(manager->currentLocation()->coordinate().latitude, 0);
    manager->stop();
    EXPECT_FALSE(manager->locationManager()->isUpdatingLocation());
}

TEST_F(ORBLocationManagerTest, KeepsFreshFixesDropsStaleOnesAndSurvivesFailures) {
    auto manager = ORBLocationManager::make();
    // Queued before start, so the first delivery is a fix already 119.9 s old, just inside the
    // window.
    ASSERT_TRUE(CLLocationSourceQueueLocation(
        std::make_shared<CLLocation>(CLLocationCoordinate2DMake(59.9, 10.7), at(-119.9))));
    manager->start();
    runCurrentLoopUntil([&] { return manager->locationManager()->location() != nullptr; }, "the cached fix");
    EXPECT_EQ(manager->currentLocation()->coordinate().latitude, 59.9);

    deliver(manager, -33.4, -70.6, -120);  // too old
    // The stale fix has reached the platform manager by now, so the old latitude means it was
    // rejected, not that it is still on its way.
    EXPECT_EQ(manager->currentLocation()->coordinate().latitude, 59.9);
    deliver(manager, -33.4, -70.6, 119.9);  // a clock ahead of ours, still within the window
    EXPECT_EQ(manager->currentLocation()->coordinate().latitude, -33.4);

    CLLocationSourceQueueFailure(NSError::errorWithDomain(kCLErrorDomain, kCLErrorLocationUnknown));
    drainMainRunLoop();
    EXPECT_EQ(manager->currentLocation()->coordinate().latitude, -33.4);

    // Time moves on: the same kind of fix is judged against the new now.
    clock.setDate(at(1000));
    // The offset still counts from kNow: 970 against a now of 1000 gives an age of 30 s. Against
    // the old now it would lie 970 s ahead and be dropped.
    deliver(manager, 1.5, 2.5, 1000 - 30);
    EXPECT_EQ(manager->currentLocation()->coordinate().longitude, 2.5);
    manager->stop();
}

TEST_F(ORBLocationManagerTest, TheSharedManagerIsMadeOnce) {
    // The shared instance can outlive a single test, so only its identity and a non-null position
    // are checked, not coordinates.
    auto first = ORBLocationManager::sharedORBLocationManager();
    EXPECT_EQ(ORBLocationManager::sharedORBLocationManager(), first);
    ASSERT_NE(first->currentLocation(), nullptr);
}

}  // namespace

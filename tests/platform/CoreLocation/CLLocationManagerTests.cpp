// The location manager on the process-wide position source: the fixed
// position of WAYMINDER_LOCATION, the test queue, the failure without either,
// and delivery only while updating, on the manager's run loop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CoreLocation/CLLocationManager.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoopClock.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace {

// Records what the manager reports. With `modern` it implements the
// list-taking method, otherwise only the older one.
class Recorder : public CLLocationManagerDelegate {
public:
    // One flag chooses which of the two delivery methods this delegate appears to have, so both
    // kinds can be tested with one class.
    explicit Recorder(bool modern) : modern_(modern) {}

    bool locationManagerDidUpdateLocations(const std::shared_ptr<CLLocationManager>&,
                                           const std::shared_ptr<NSArray>& locations) override {
        // Returning false stands for a method the delegate lacks; the manager is then expected to
        // call the older method with the same fix.
        if (!modern_) return false;
        EXPECT_EQ(locations->count(), 1u);
        fixes.push_back(as<CLLocation>(locations->lastObject()));
        // The list method is not told an earlier fix, so a null keeps previous in step with fixes,
        // index by index.
        previous.push_back(nullptr);
        return true;
    }
    void locationManagerDidUpdateToLocation(const std::shared_ptr<CLLocationManager>&,
                                            const std::shared_ptr<CLLocation>& newLocation,
                                            const std::shared_ptr<CLLocation>& oldLocation) override {
        // A delegate that took the list must not be called a second time through the older method.
        EXPECT_FALSE(modern_);
        fixes.push_back(newLocation);
        previous.push_back(oldLocation);
    }
    void locationManagerDidFailWithError(const std::shared_ptr<CLLocationManager>&,
                                         const std::shared_ptr<NSError>& error) override {
        failures.push_back(error);
    }

    std::vector<std::shared_ptr<CLLocation>> fixes;
    std::vector<std::shared_ptr<CLLocation>> previous;
    std::vector<std::shared_ptr<NSError>> failures;

private:
    bool modern_;
};

class CLLocationManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // The source is shared by the whole process, so what an earlier test left there would
        // otherwise reach this one. Unsetting the variable then makes "no position" the starting
        // state, and a test that wants one sets it itself.
        CLLocationSourceResetForTesting();
        environment.set("WAYMINDER_LOCATION", nullptr);
    }
    void TearDown() override {
        // Deliveries still waiting on the run loop are let out before the source is reset, so that
        // they do not turn up in the next test.
        drainMainRunLoop();
        CLLocationSourceResetForTesting();
    }

    // The manager does not keep the recorder alive, so the caller must hold it for as long as it
    // expects calls.
    std::shared_ptr<CLLocationManager> managerWith(const std::shared_ptr<Recorder>& recorder) {
        auto manager = CLLocationManager::make();
        manager->setDelegate(recorder);
        return manager;
    }

    ScopedEnvironment environment;
};

// The age counts seconds back from now: 119.9 is almost two minutes old, and a negative age such
// as -60 gives a time in the future.
std::shared_ptr<CLLocation> locationAt(double latitude, double longitude, NSTimeInterval age) {
    return std::make_shared<CLLocation>(CLLocationCoordinate2DMake(latitude, longitude),
                                        NSDate::dateWithTimeIntervalSinceNow(-age));
}

TEST(CLLocationCoordinateText, ReadsTwoFiniteCoordinatesInRange) {
    // The limits themselves are valid, as 90 and -180 show, and blanks around a number are
    // allowed. Anything left over, such as a third number or the x in "1x", makes the whole text
    // invalid.
    struct Case {
        const char* text;
        bool valid;
        double latitude, longitude;
    } cases[] = {
        {"59.9139,10.7522", true, 59.9139, 10.7522},
        {" -33.45 , -70.66 ", true, -33.45, -70.66},
        {"90,-180", true, 90, -180},
        {"0,0", true, 0, 0},
        {"90.0001,0", false, 0, 0},
        {"0,180.5", false, 0, 0},
        {"nan,10", false, 0, 0},
        {"10,inf", false, 0, 0},
        {"59.9", false, 0, 0},
        {"", false, 0, 0},
        {",", false, 0, 0},
        {"a,b", false, 0, 0},
        {"1,2,3", false, 0, 0},
        {"1x,2", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1 for a coordinate, so finding it afterwards proves that a refused text
        // wrote nothing.
        CLLocationCoordinate2D coordinate{-1, -1};
        ASSERT_EQ(CLLocationCoordinateFromText(c.text, &coordinate), c.valid);
        if (c.valid) {
            EXPECT_DOUBLE_EQ(coordinate.latitude, c.latitude);
            EXPECT_DOUBLE_EQ(coordinate.longitude, c.longitude);
        } else {
            EXPECT_EQ(coordinate.latitude, -1);  // untouched
        }
    }
}

TEST_F(CLLocationManagerTest, TheFixedPositionArrivesAfterStartStampedWithTheDeliveryTime) {
    environment.set("WAYMINDER_LOCATION", "59.9139,10.7522");
    // The manual clock holds the date still, so the time on the fix can be compared with an exact
    // number.
    NSManualClock clock;
    auto stamp = NSDate::dateWithTimeIntervalSinceReferenceDate(800000000);
    clock.setDate(stamp);
    auto recorder = std::make_shared<Recorder>(true);
    auto manager = managerWith(recorder);
    manager->startUpdatingLocation();
    // Delivery waits for the run loop; a delegate is not called back while its own call to start
    // is still running.
    EXPECT_TRUE(recorder->fixes.empty()) << "delivered from inside startUpdatingLocation";
    runCurrentLoopUntil([&] { return !recorder->fixes.empty(); }, "the fixed position");
    ASSERT_EQ(recorder->fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder->fixes[0]->coordinate().latitude, 59.9139);
    EXPECT_DOUBLE_EQ(recorder->fixes[0]->coordinate().longitude, 10.7522);
    EXPECT_DOUBLE_EQ(recorder->fixes[0]->timestamp()->timeIntervalSinceReferenceDate(), 800000000);
    // The manager keeps the very object it delivered, since this compares pointers.
    EXPECT_EQ(manager->location(), recorder->fixes[0]);
    EXPECT_TRUE(recorder->failures.empty());
    clock.setDate(nullptr);
}

TEST_F(CLLocationManagerTest, WithoutASourceStartReportsLocationUnknownOnce) {
    // Unset, not a number and out of range are treated alike: a latitude of 100 is above 90, so
    // that text gives no position either.
    for (const char* value : {static_cast<const char*>(nullptr), "nan,nan", "100,0"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        environment.set("WAYMINDER_LOCATION", value);
        auto recorder = std::make_shared<Recorder>(true);
        auto manager = managerWith(recorder);
        manager->startUpdatingLocation();
        EXPECT_TRUE(recorder->failures.empty());
        runCurrentLoopUntil([&] { return !recorder->failures.empty(); }, "the failure");
        // The wait above ends at the first failure. Running the loop dry afterwards gives a second
        // one the chance to appear, so the count of 1 really means once.
        drainMainRunLoop();
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(recorder->failures[0]->domain(), "kCLErrorDomain");
        EXPECT_EQ(recorder->failures[0]->code(), kCLErrorLocationUnknown);
        EXPECT_TRUE(recorder->fixes.empty());
        EXPECT_EQ(manager->location(), nullptr);
        manager->stopUpdatingLocation();
    }
}

// Two managers share one source, one with each kind of delegate. The test follows who receives
// what: a fix queued before the first start goes to that manager alone, later ones go to both.
TEST_F(CLLocationManagerTest, QueuedFixesAndFailuresReachEveryUpdatingManager) {
    auto modern = std::make_shared<Recorder>(true);
    auto older = std::make_shared<Recorder>(false);
    auto first = managerWith(modern);
    auto second = managerWith(older);
    // Queued before anyone updates: they wait for the first manager that starts.
    auto cached = locationAt(-33.45, -70.66, 119.9);
    ASSERT_TRUE(CLLocationSourceQueueLocation(cached));
    first->startUpdatingLocation();
    // The queue is empty again and there is no fixed position: the second start reports that.
    second->startUpdatingLocation();
    // A timestamp a minute ahead is no reason to refuse a fix, just as an age of 119.9 seconds was
    // none.
    auto future = locationAt(1, 2, -60);
    ASSERT_TRUE(CLLocationSourceQueueLocation(future));
    CLLocationSourceQueueFailure(NSError::errorWithDomain(kCLErrorDomain, kCLErrorDenied));
    // The older recorder gets two failures, its own from starting without a position and the
    // shared denial; the modern one gets the denial alone.
    runCurrentLoopUntil([&] { return modern->failures.size() == 1 && older->failures.size() == 2; }, "the queue");

    // Shared pointers compare by address, so the lists must hold the same objects in the same
    // order.
    EXPECT_EQ(modern->fixes, (std::vector<std::shared_ptr<CLLocation>>{cached, future}));
    EXPECT_EQ(older->fixes, (std::vector<std::shared_ptr<CLLocation>>{future}));
    // The older method is told the manager's previous fix.
    EXPECT_EQ(older->previous, (std::vector<std::shared_ptr<CLLocation>>{nullptr}));
    EXPECT_EQ(modern->failures[0]->code(), kCLErrorDenied);
    EXPECT_EQ(older->failures[0]->code(), kCLErrorLocationUnknown);
    EXPECT_EQ(older->failures[1]->code(), kCLErrorDenied);
    // A failure keeps the last fix.
    EXPECT_EQ(first->location(), future);
    EXPECT_EQ(second->location(), future);

    auto next = locationAt(3, 4, 0);
    ASSERT_TRUE(CLLocationSourceQueueLocation(next));
    runCurrentLoopUntil([&] { return older->fixes.size() == 2; }, "the next fix");
    // The second manager never saw the cached fix, so its previous one is the future fix that it
    // received itself.
    EXPECT_EQ(older->previous.back(), future);
}

TEST_F(CLLocationManagerTest, NothingArrivesAfterStopOrForAGoneDelegate) {
    auto recorder = std::make_shared<Recorder>(true);
    auto manager = managerWith(recorder);
    manager->startUpdatingLocation();
    drainMainRunLoop();  // the start's failure
    // Clearing the start's failure leaves the recorder empty before the part under test.
    recorder->failures.clear();
    ASSERT_TRUE(CLLocationSourceQueueLocation(locationAt(5, 6, 0)));
    // The fix is queued while the manager updates, but the stop comes before the loop runs. The
    // fix must then be dropped, neither delivered nor kept as the manager's location.
    manager->stopUpdatingLocation();
    drainMainRunLoop();
    EXPECT_TRUE(recorder->fixes.empty());
    EXPECT_EQ(manager->location(), nullptr);

    // The delegate is held weakly: once it is gone the fix is kept without a call.
    manager->startUpdatingLocation();
    // This test holds the only other strong reference, so the weak pointer expires only if the
    // manager has none.
    std::weak_ptr<Recorder> weak = recorder;
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    auto fix = locationAt(7, 8, 0);
    ASSERT_TRUE(CLLocationSourceQueueLocation(fix));
    // With nobody left to record the call, the manager's own location is the sign that the fix
    // arrived.
    runCurrentLoopUntil([&] { return manager->location() == fix; }, "the fix without a delegate");
}

TEST_F(CLLocationManagerTest, TheSourceRefusesCoordinatesThatAreNotFiniteOrInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each pair has one bad coordinate beside a valid 0, so each refusal has a single cause.
    for (auto [latitude, longitude] :
         {std::pair{nan, 0.0}, std::pair{0.0, inf}, std::pair{-90.5, 0.0}, std::pair{0.0, -181.0}}) {
        EXPECT_FALSE(CLLocationSourceQueueLocation(locationAt(latitude, longitude, 0)));
    }
    EXPECT_FALSE(CLLocationSourceQueueLocation(nullptr));
    auto recorder = std::make_shared<Recorder>(true);
    auto manager = managerWith(recorder);
    manager->startUpdatingLocation();
    drainMainRunLoop();
    EXPECT_TRUE(recorder->fixes.empty());
    ASSERT_EQ(recorder->failures.size(), 1u);  // nothing was queued: the start reports no source
}

// The status belongs to the class, not to one manager, so the first check needs a process in which
// no grant is in force yet.
TEST_F(CLLocationManagerTest, WhenInUseAuthorisationIsGranted) {
    EXPECT_EQ(CLLocationManager::authorizationStatus(), CLAuthorizationStatus::NotDetermined);
    auto manager = CLLocationManager::make();
    // The grant shows at once, without a turn of the run loop.
    manager->requestWhenInUseAuthorization();
    EXPECT_EQ(CLLocationManager::authorizationStatus(), CLAuthorizationStatus::AuthorizedWhenInUse);
}

}  // namespace

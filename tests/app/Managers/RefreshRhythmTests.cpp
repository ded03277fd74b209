// The settings manager's background rhythm against the demo backend of the
// process: the refresh interval from the stored configuration, the two timers
// started by a configuration refresh and stopped in the background, the first
// upcoming-flight check 5 s after the manager is made, and what every
// callback of a bookings refresh sets going (the upcoming-flight check, the
// message fetch and its broadcasts, the clean-up of the in-app notification
// list). Time is the manual clock's; the test runs the main run loop until
// the network callbacks have arrived.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "AppTestSupport/BroadcastRecorder.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSTimer.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIApplication.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace RefreshRhythmTests {

using ::testing::ElementsAre;

constexpr const char* kActiveBookings = "V1/Travel/ActiveFullBookings";
constexpr const char* kAnonymousBooking = "V1/Travel/AnonymousBooking";
constexpr const char* kMessageReport = "V1/Notification/MessageReport";
constexpr const char* kGetConfiguration = "V1/Config/GetConfiguration";

std::string textOf(const id& object) {
    auto text = as<NSString>(object);
    return text ? text->text() : "(nil)";
}

class RefreshRhythm : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        clock_.setDate(NSDate::date());
        ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(std::make_shared<CLLocation>(59.91, 10.75));
        // The app's own manager, as the services and managers reach it. Its
        // first check (5 s after it was made, in this test or an earlier one)
        // is let pass, and it starts every test without timers.
        manager_ = ORBSettingsManager::sharedORBSettingsManager();
        clock_.advance(5);
        manager_->invalidateTimer();
    }
    void TearDown() override {
        manager_->invalidateTimer();
        manager_ = nullptr;
        // A clean-up may still be saving after the last awaited callback:
        // saves run in order, so one more save's completion comes after it.
        bool saved = false;
        CDKCoreDataAction::saveDataInBackgroundWithBlock([](const std::shared_ptr<NSManagedObjectContext>&) {},
                                                         [&saved] { saved = true; });
        runMainLoopUntil([&] { return saved; }, "the background saves");
        AppBackendTest::TearDown();
        clock_.setDate(nullptr);
    }

    // The broadcast a configuration refresh ends with.
    static void postConfigurationUpdated() {
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBConfigurationUpdatedNotification, nullptr);
    }

    // The stored configuration, with this updateinterval (none: no row at all).
    static void storeConfiguration(const char* updateInterval) {
        CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            for (const auto& row : objectsOfArray<ConfigurationMO>(ConfigurationMO::findAllInContext(context)))
                context->deleteObject(row);
            if (!updateInterval) return;
            auto configuration = ConfigurationMO::createInContext(context);
            configuration->setUpdateinterval(NSStr(updateInterval));
        });
    }
    // A booking added by reference, as an earlier refresh left it.
    static void storeBookingAddedByReference(const char* reference, const char* lastName) {
        CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto booking = BookingMO::createInContext(context);
            booking->setReference(NSStr(reference));
            booking->setAddedAnonymouslyValue(true);
            booking->setLastNameLocallyStored(NSStr(lastName));
            booking->setSynchronizedCoreData(NSDate::date());
        });
    }
    // An in-app entry made from a check-in reminder of the booking's leg,
    // received just now (so that a message report keeps it).
    static void storeCheckinEntry(const char* reference, int legRef) {
        CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto entry = NotificationMO::createInContext(context);
            entry->setMessageType(NSStr("Checkin"));
            entry->setPnr(NSStr(reference));
            entry->setLegRefValue(legRef);
            entry->setMessageTitle(NSStr("Check-in is open"));
            entry->setMessageDate(NSDate::date());
        });
    }
    // "pnr/legRef" of every stored check-in entry, sorted.
    std::vector<std::string> checkinEntries() {
        std::vector<std::string> entries;
        for (const auto& entry :
             objectsOfArray<NotificationMO>(NotificationMO::findAllByType(NSStr("Checkin"), context_)))
            entries.push_back(textOf(entry->pnr()) + "/" + std::to_string(entry->legRefValue()));
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    static void logIn() {
        AwaitCallBack loggedIn;
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr,
                                                          loggedIn.callBack());
        ASSERT_TRUE(loggedIn.wait("the log-in").success);
    }

    // The requests of the backend's log to the endpoint.
    static std::size_t requestsTo(const std::string& endpoint) {
        std::size_t count = 0;
        for (const auto& request : demoBackend().requests())
            if (request.path.rfind("/" + endpoint, 0) == 0) ++count;
        return count;
    }
    // The results of the message fetches so far, as their broadcasts carried
    // them (the clean-up's posts carry none).
    std::vector<std::shared_ptr<ORBBaseObject>> messageFetches() const {
        std::vector<std::shared_ptr<ORBBaseObject>> results;
        for (const auto& object : listUpdates_.objects())
            if (object) results.push_back(as<ORBBaseObject>(object));
        return results;
    }
    // The clean-up's posts so far.
    long cleanUpsThatDeleted() const {
        return std::count(listUpdates_.objects().begin(), listUpdates_.objects().end(), nullptr);
    }
    // Runs the main run loop until `count` message fetches have called back.
    void awaitMessageFetches(std::size_t count) const {
        runMainLoopUntil([&] { return messageFetches().size() >= count; }, std::to_string(count) + " message fetches");
    }

    NSManualClock clock_;
    std::shared_ptr<ORBSettingsManager> manager_;
    BroadcastRecorder listUpdates_{ORBNotificationUpdatedNotification};
};

TEST_F(RefreshRhythm, TheRefreshIntervalComesFromTheStoredConfiguration) {
    struct Case {
        const char* updateInterval;  // nullptr: no configuration stored
        NSTimeInterval interval;
    } cases[] = {{nullptr, 300}, {"120", 120}, {"600", 600}, {"0", 300}, {"-5", 300}, {"", 300}, {"soon", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updateInterval ? c.updateInterval : "no configuration");
        storeConfiguration(c.updateInterval);
        EXPECT_EQ(manager_->calculateRefreshBookingsInterval(), c.interval);
        postConfigurationUpdated();
        ASSERT_TRUE(manager_->fetchBookingsTimer());
        ASSERT_TRUE(manager_->checkForUpcomingFlightTimer());
        EXPECT_EQ(manager_->fetchBookingsTimer()->timeInterval(), c.interval);
        EXPECT_EQ(manager_->checkForUpcomingFlightTimer()->timeInterval(), 60);
        manager_->invalidateTimer();
    }
}

TEST_F(RefreshRhythm, BookingsAreRefreshedEveryIntervalOfTheConfiguration) {
    storeConfiguration("120");
    storeBookingAddedByReference("WMAN07", "Ødegård");
    postConfigurationUpdated();
    clock_.advance(119);
    drainMainRunLoop();
    EXPECT_EQ(requestsTo(kAnonymousBooking), 0u);
    clock_.advance(1);
    awaitMessageFetches(1);
    EXPECT_EQ(requestsTo(kAnonymousBooking), 1u);
    clock_.advance(120);
    awaitMessageFetches(2);
    EXPECT_EQ(requestsTo(kAnonymousBooking), 2u);
    EXPECT_EQ(requestsTo(kMessageReport), 2u);
}

TEST_F(RefreshRhythm, RepeatedConfigurationBroadcastsMakeNoSecondPairOfTimers) {
    storeBookingAddedByReference("WMAN07", "Ødegård");
    BroadcastRecorder titleUpdates(ORBUpdateTitleView);
    postConfigurationUpdated();
    auto check = manager_->checkForUpcomingFlightTimer();
    auto refresh = manager_->fetchBookingsTimer();
    postConfigurationUpdated();
    postConfigurationUpdated();
    EXPECT_EQ(manager_->checkForUpcomingFlightTimer(), check);
    EXPECT_EQ(manager_->fetchBookingsTimer(), refresh);

    for (std::size_t refreshes = 1; refreshes <= 2; ++refreshes) {
        clock_.advance(300);
        awaitMessageFetches(refreshes);
    }
    drainMainRunLoop();
    EXPECT_EQ(requestsTo(kAnonymousBooking), 2u);
    EXPECT_EQ(requestsTo(kMessageReport), 2u);
    // Ten checks of the 60 s timer in 600 s, and one after each refresh's callback.
    EXPECT_EQ(titleUpdates.objects().size(), 12u);
}

TEST_F(RefreshRhythm, TheBackgroundStopsTheTimersAndTheNextConfigurationRefreshStartsThemAnew) {
    storeBookingAddedByReference("WMAN07", "Ødegård");
    postConfigurationUpdated();
    auto oldRefresh = manager_->fetchBookingsTimer();
    ASSERT_TRUE(oldRefresh);
    EXPECT_EQ(oldRefresh->timeInterval(), 300);

    BroadcastRecorder titleUpdates(ORBUpdateTitleView);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidEnterBackgroundNotification, nullptr);
    EXPECT_EQ(manager_->fetchBookingsTimer(), nullptr);
    EXPECT_EQ(manager_->checkForUpcomingFlightTimer(), nullptr);
    EXPECT_FALSE(oldRefresh->isValid());
    clock_.advance(900);
    drainMainRunLoop();
    EXPECT_EQ(requestsTo(kAnonymousBooking), 0u);
    EXPECT_TRUE(titleUpdates.objects().empty());

    // Back in the foreground the app refreshes the configuration, which now
    // says 120 s: the timers start again with the interval read anew.
    demoBackend().script(kGetConfiguration,
                         DemoAnswer::envelope(0, "",
                                              R"({"ConfigProperties": [)"
                                              R"({"Key": "Wayminder.App.updateinterval", "Value": "120"}]})"));
    BroadcastRecorder configurationUpdates(ORBConfigurationUpdatedNotification);
    ORBSettingsManager::getConfiguration();
    runMainLoopUntil([&] { return !configurationUpdates.objects().empty(); }, "the configuration broadcast");
    ASSERT_TRUE(manager_->fetchBookingsTimer());
    EXPECT_NE(manager_->fetchBookingsTimer(), oldRefresh);
    EXPECT_EQ(manager_->fetchBookingsTimer()->timeInterval(), 120);
    clock_.advance(120);
    awaitMessageFetches(1);
    EXPECT_EQ(requestsTo(kAnonymousBooking), 1u);
}

// The broadcast carries the refresh's result object whether it succeeded or
// not, and starts the timers either way.
TEST_F(RefreshRhythm, AConfigurationRefreshIsAnnouncedWithItsResultWhateverTheOutcome) {
    struct Case {
        const char* name;
        DemoAnswer answer;
        bool stored;  // the result holds the stored configuration
    } cases[] = {
        {"success", DemoAnswer::endpoint(), true},
        {"HTTP 500", DemoAnswer::status(500), false},
        {"an error code", DemoAnswer::envelope(-1, "broken"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        demoBackend().script(kGetConfiguration, c.answer);
        BroadcastRecorder configurationUpdates(ORBConfigurationUpdatedNotification);
        ORBSettingsManager::getConfiguration();
        runMainLoopUntil([&] { return !configurationUpdates.objects().empty(); }, "the configuration broadcast");
        drainMainRunLoop();
        ASSERT_EQ(configurationUpdates.objects().size(), 1u);
        auto result = as<ORBJsonObject>(configurationUpdates.objects()[0]);
        ASSERT_TRUE(result);
        auto configuration = as<ConfigurationMO>(result->result());
        EXPECT_EQ(configuration != nullptr, c.stored);
        if (configuration) {
            EXPECT_EQ(textOf(configuration->updateinterval()), "300");
        }
        EXPECT_TRUE(manager_->fetchBookingsTimer());
        manager_->invalidateTimer();
    }
}

TEST_F(RefreshRhythm, TheFirstUpcomingFlightCheckComesFiveSecondsAfterTheManagerIsMade) {
    // The demo profile's bookings, among them a flight leaving in 3 h.
    logIn();
    AwaitCallBack refreshed;
    ORBTravelManager::fetchAllBookingsWithCallBack(refreshed.callBack());
    ASSERT_TRUE(refreshed.wait("the profile's bookings").success);
    ORBTitleViewGenerator::sharedORBTitleViewGenerator()->setFlightWithCountDown(nullptr);

    BroadcastRecorder titleUpdates(ORBUpdateTitleView);
    auto manager = ORBSettingsManager::make();
    clock_.advance(4.9);
    EXPECT_TRUE(titleUpdates.objects().empty());
    clock_.advance(0.1);
    ASSERT_EQ(titleUpdates.objects().size(), 1u);
    auto flight = as<FlightMO>(titleUpdates.objects()[0]);
    ASSERT_TRUE(flight);
    EXPECT_EQ(textOf(flight->flightCode()), "WM603");
    EXPECT_EQ(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->flightWithCountDown(), flight);
    // Once only: the repeating check waits for a configuration refresh.
    clock_.advance(120);
    EXPECT_EQ(titleUpdates.objects().size(), 1u);
}

// Logged in, with two bookings added by reference (one the server no longer
// knows): each of the three callbacks, failed or not, runs the upcoming-flight
// check, a message fetch and the clean-up. The bookings broadcast follows only
// the message fetches that succeeded.
TEST_F(RefreshRhythm, EveryCallbackOfARefreshFetchesTheMessages) {
    logIn();
    storeBookingAddedByReference("WMAN07", "Ødegård");
    storeBookingAddedByReference("WMZZ99", "Nobody");  // answered -21
    clock_.advance(60);                                // the stored bookings are due for a refresh
    demoBackend().clearRequests();
    demoBackend().script(kMessageReport, DemoAnswer::status(500));
    BroadcastRecorder titleUpdates(ORBUpdateTitleView);
    BroadcastRecorder bookingsUpdates(ORBNotificationBookingsUpdated);

    manager_->fetchBookings();
    awaitMessageFetches(3);
    drainMainRunLoop();
    EXPECT_EQ(requestsTo(kActiveBookings), 1u);
    EXPECT_EQ(requestsTo(kAnonymousBooking), 2u);
    EXPECT_EQ(requestsTo(kMessageReport), 3u);
    auto fetches = messageFetches();
    ASSERT_EQ(fetches.size(), 3u);
    std::size_t failed = 0;
    for (const auto& result : fetches) {
        ASSERT_TRUE(result);
        if (result->statusCode() < 0) ++failed;
    }
    EXPECT_EQ(failed, 1u);
    ASSERT_EQ(bookingsUpdates.objects().size(), 2u);
    for (const auto& object : bookingsUpdates.objects()) {
        auto result = as<ORBBaseObject>(object);
        ASSERT_TRUE(result);
        EXPECT_GE(result->statusCode(), 0);
    }
    // Each callback checked for the upcoming flight, with the profile's
    // bookings stored (the profile's refresh also announces its booking with
    // a cancelled flight).
    auto checks = std::count_if(titleUpdates.objects().begin(), titleUpdates.objects().end(),
                                [](const id& object) { return !as<BookingMO>(object); });
    EXPECT_EQ(checks, 3);
    auto countdown = ORBTitleViewGenerator::sharedORBTitleViewGenerator()->flightWithCountDown();
    ASSERT_TRUE(countdown);
    EXPECT_EQ(textOf(countdown->flightCode()), "WM603");
}

// A check-in entry stays while its leg is open for check-in and goes with the
// first refresh after the leg has closed (here: its travellers checked in).
TEST_F(RefreshRhythm, ARefreshCleansUpCheckinEntriesOfLegsNoLongerOpen) {
    logIn();
    AwaitCallBack refreshed;
    ORBTravelManager::fetchAllBookingsWithCallBack(refreshed.callBack());
    ASSERT_TRUE(refreshed.wait("the profile's bookings").success);
    // WMRT01's outbound leg 1 is open for check-in; its return leg 2 is not.
    storeCheckinEntry("WMRT01", 1);
    storeCheckinEntry("WMRT01", 2);
    // No message report is stored, so whatever goes, the clean-up took it.
    demoBackend().script(kMessageReport, DemoAnswer::status(500), 2);
    postConfigurationUpdated();
    clock_.advance(300);
    awaitMessageFetches(1);
    runMainLoopUntil([&] { return cleanUpsThatDeleted() == 1; }, "the first clean-up");
    EXPECT_THAT(checkinEntries(), ElementsAre("WMRT01/1"));

    auto outbound = BookingMO::findByPnr(NSStr("WMRT01"), context_);
    ASSERT_TRUE(outbound);
    std::shared_ptr<FlightMO> flight;
    for (const auto& candidate : objectsOfArray<FlightMO>(FlightMO::findAllInContext(context_)))
        if (textOf(candidate->flightCode()) == "WM101") flight = candidate;
    ASSERT_TRUE(flight);
    // The departure's local wall clock, in the form the check-in request carries.
    auto departureFormatter = std::make_shared<NSDateFormatter>();
    departureFormatter->setDateFormat(NSStr("yyyy-MM-dd'T'HHmmss"));
    departureFormatter->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
    auto traveller = [](const char* first, const char* ticket) {
        return NSDictionary::dictionaryWithPairs({{NSStr("firstname"), NSStr(first)},
                                                  {NSStr("lastname"), NSStr("Nordvik")},
                                                  {NSStr("ticketnumber"), NSStr(ticket)}});
    };
    AwaitCallBack checkedIn;
    ORBTravelManager::checkin(
        NSStr("WMRT01"), NSStr("WM101"), departureFormatter->stringFromDate(flight->departureLocalDateTime()),
        NSStr("OSL"),
        NSArray::arrayWithObjects({traveller("Ada", "0742100000011"), traveller("Brede", "0742100000012")}),
        checkedIn.callBack());
    ASSERT_TRUE(checkedIn.wait("the check-in").success);

    clock_.advance(300);
    awaitMessageFetches(2);
    runMainLoopUntil([&] { return cleanUpsThatDeleted() == 2; }, "the second clean-up");
    EXPECT_TRUE(checkinEntries().empty());
}

}  // namespace RefreshRhythmTests

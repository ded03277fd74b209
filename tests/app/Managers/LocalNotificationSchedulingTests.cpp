// The rescheduling of the local reminders against the platform's scheduler on
// the manual clock, in the test process's temporary home: the fire dates of
// check-in and extras reminders with the pending list's keys, dates and user
// info; two calls in a row; keys received before; the reminder fired by the
// platform, received and stored once; a later launch; and bad input (odd
// notify and remove hours, missing fields, colliding keys, many bookings, a
// received-key default of the wrong kind); the log-outs, after which nothing
// of the traveller is left to fire. The clean-up runs on the real
// background-save queue against the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "AppTestSupport/AwaitCallBack.h"
#include "AppTestSupport/BroadcastRecorder.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryNotificationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBUserManager.h"
#include "Services/ORBTravelService.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UILocalNotification.h"
#include "UIKit/UITestApp.h"

namespace local_notification_scheduling_tests {

// The instant every launch starts from, in seconds since the reference date.
constexpr NSTimeInterval kNow = 820000000;

// The demo profile's reminders when its bookings are rendered at kNow.
const std::vector<std::string> kDemoProfileReminders{
    "Checkin_WMOJ08_1_#_# @7",                             // 12 h away, open
    "Checkin_WMRT01_1_#_# @7",                             // 20 h away, open
    "PurchaseAncillary_WMDL09_#_1_fasttrack-del @120",     // notify 192 h, 192 h 2 min away
    "PurchaseAncillary_WMRT01_#_1_fasttrack-osl @7",       // 20 h away, notify 24, remove 2
    "PurchaseAncillary_WMTR02_#_1_fasttrack-bgo @172800",  // 3 days away, notify 24
};

// Hands every reminder the platform fires to the manager, as the app delegate does.
class ForwardingDelegate : public UIResponder, public UIApplicationDelegate {
public:
    void applicationDidReceiveLocalNotification(const std::shared_ptr<UIApplication>&,
                                                const std::shared_ptr<UILocalNotification>& notification) override {
        ++fired;
        ORBLocalNotificationManager::receiveLocalNotification(notification);
    }
    int fired = 0;
};

// A pending reminder in one line: its key and its fire date in seconds from kNow.
std::string describe(const std::shared_ptr<UILocalNotification>& notification) {
    const auto key = ORBLocalNotificationManager::uniqueKeyForLocalNotification(notification);
    const double offset = notification->fireDate()->timeIntervalSinceReferenceDate() - kNow;
    return key->text() + " @" + std::to_string(std::lround(offset));
}

std::string textOf(const id& value) { return value ? value->descriptionText() : "(nil)"; }

// An offer's texts and code; nullptr leaves one out.
struct OfferTexts {
    const char* gaCode = "bag";
    const char* title = "Extra bag";
    const char* message = "Add a bag before you fly";
    const char* buttonText = "Buy";
};

class LocalNotificationScheduling : public AppBackendTest {
protected:
    static void SetUpTestSuite() {
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "LocalNotificationSchedulingDelegate",
                             .superclassName = "UIResponder",
                             .factory = [] { return std::make_shared<ForwardingDelegate>(); }});
        });
    }
    void SetUp() override {
        AppBackendTest::SetUp();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kORBLocalNotificationListDefault);
        removePendingFile();
        launch(0);
    }
    void TearDown() override {
        app_.reset();
        removePendingFile();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kORBLocalNotificationListDefault);
        AppBackendTest::TearDown();
    }
    static void removePendingFile() {
        const auto path =
            NSPathSupport::appendingComponent(NSPathSupport::homePath(), "Library/UILocalNotifications.archive");
        (void)NSFileManager::defaultManager()->removeItemAtPath(path, nullptr);
    }
    // A launch of the application with the date `seconds` after kNow.
    void launch(NSTimeInterval seconds) {
        app_.reset();
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(kNow + seconds);
        app_ = std::make_unique<UITestApp>("LocalNotificationSchedulingDelegate", options);
    }
    std::shared_ptr<UIApplication> application() const { return app_->application(); }

    // The rescheduling to its end, with the end of its run-loop pass; answers what it logged.
    std::string schedule() {
        save();
        testing::internal::CaptureStderr();
        ORBLocalNotificationManager::scheduleLocalNotifications();
        finishBackgroundSaves();
        app_->advance(0);
        return testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> pending() const {
        std::vector<std::string> lines;
        for (const auto& notification : application()->scheduledLocalNotifications())
            lines.push_back(describe(notification));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    std::shared_ptr<UILocalNotification> pendingWithKey(const std::string& key) const {
        for (const auto& notification : application()->scheduledLocalNotifications()) {
            if (ORBLocalNotificationManager::uniqueKeyForLocalNotification(notification)->text() == key)
                return notification;
        }
        return nullptr;
    }

    // The store, built by hand: a booking, its routes, flights, the legs open
    // for check-in and the route offers. Device and airport clocks agree.
    // Built in the default context, or in buildingIn_ while a background
    // save's block sets it.
    const std::shared_ptr<NSManagedObjectContext>& buildingContext() const {
        return buildingIn_ ? buildingIn_ : context_;
    }
    std::shared_ptr<BookingMO> booking(const std::string& reference) {
        auto made = BookingMO::createInContext(buildingContext());
        made->setReference(NSStr(reference));
        return made;
    }
    // A route to `destination` (an IATA code), with that airport's record named `name` unless it is null.
    std::shared_ptr<RouteMO> route(const std::shared_ptr<BookingMO>& owner, int routeRef, int order,
                                   const char* destination = "BGO", const char* name = "Bergen") {
        auto made = RouteMO::createInContext(buildingContext());
        made->setRouteRefValue(routeRef);
        made->setOrderValue(order);
        made->setOrigin(NSStr("OSL"));
        made->setDestination(NSStr(destination));
        if (name) {
            auto airport = DestinationMO::createInContext(buildingContext());
            airport->setDisplayName(NSStr(name));
            made->setDestinationData(airport);
        }
        made->setBooking(owner);
        return made;
    }
    // A flight leaving `hours` from now; none: no departure time.
    std::shared_ptr<FlightMO> flight(const std::shared_ptr<RouteMO>& owner, int legRef, std::optional<double> hours,
                                     const char* code = "WM1101") {
        auto made = FlightMO::createInContext(buildingContext());
        made->setLegRefValue(legRef);
        made->setOrderValue(legRef);
        if (code) made->setFlightCode(NSStr(code));
        auto now = NSDate::date();
        made->setSynchronizedCoreData(now);
        made->setCurrentLocalTimeAtOrigin(now);
        if (hours) made->setDepartureLocalDateTime(now->dateByAddingTimeInterval(*hours * 3600));
        made->setRoute(owner);
        return made;
    }
    void openForCheckin(const std::shared_ptr<BookingMO>& owner, int legRef) {
        auto slice = SliceMO::createInContext(buildingContext());
        slice->setCheckinAllowedValue(true);
        slice->setOrderValue(legRef);
        slice->setBooking(owner);
        auto segment = SegmentMO::createInContext(buildingContext());
        segment->setLegRefValue(legRef);
        segment->setOrderValue(1);
        auto info = CheckInInfoMO::createInContext(buildingContext());
        info->setCheckinStatusValue(2);
        segment->setCheckinInfo(info);
        segment->setSlice(slice);
    }
    std::shared_ptr<PurchaseAncillaryNotificationMO> offer(const std::shared_ptr<RouteMO>& owner, int order, int notify,
                                                           int remove, const OfferTexts& texts = {}) {
        auto made = PurchaseAncillaryNotificationMO::createInContext(buildingContext());
        made->setOrderValue(order);
        made->setNotifyHoursBeforeDepartureValue(notify);
        made->setRemoveHoursBeforeDepartureValue(remove);
        if (texts.gaCode) made->setGaCode(NSStr(texts.gaCode));
        if (texts.title) made->setTitle(NSStr(texts.title));
        if (texts.message) made->setMessage(NSStr(texts.message));
        if (texts.buttonText) made->setButtonText(NSStr(texts.buttonText));
        made->setRoute(owner);
        return made;
    }
    // A booking with one route and one flight open for check-in.
    std::shared_ptr<FlightMO> checkinBooking(const std::string& reference, std::optional<double> hours) {
        auto made = booking(reference);
        auto departing = flight(route(made, 1, 1), 1, hours);
        openForCheckin(made, 1);
        return departing;
    }
    // A booking with one route, one flight not open for check-in, and one offer.
    std::shared_ptr<RouteMO> offerBooking(const std::string& reference, double hours, int notify, int remove,
                                          const OfferTexts& texts = {}) {
        auto made = route(booking(reference), 1, 1);
        flight(made, 1, hours);
        offer(made, 1, notify, remove, texts);
        return made;
    }
    void save() {
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(context_->save(&error));
    }
    void storeConfiguration(const char* checkinenabled) {
        ConfigurationMO::createInContext(context_)->setCheckinenabled(NSStr(checkinenabled));
        save();
    }
    std::vector<std::string> storedRows() const {
        std::vector<std::string> lines;
        for (const auto& row : objectsOfArray<NotificationMO>(NotificationMO::findAllInContext(context_)))
            lines.push_back(textOf(row->messageType()) + " " + textOf(row->pnr()) + " \"" + textOf(row->messageText()) +
                            "\"");
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The demo profile logged in and its bookings stored, rendered by the demo
    // apps API at the device clock's instant.
    void logInDemoProfile() {
        constexpr long long kReferenceDateSince1970 = 978307200;
        backend().setNow(std::chrono::system_clock::time_point(
            std::chrono::seconds(kReferenceDateSince1970 + static_cast<long long>(kNow))));
        AwaitCallBack loggedIn;
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr,
                                                          loggedIn.callBack());
        ASSERT_TRUE(loggedIn.wait("the log-in").success);
        // The profile's request alone: the travel manager would also ask for
        // each booking added by reference, and hand over the first answer.
        AwaitCallBack fetched;
        ORBTravelService::activeBookingsFullWithLocation(nullptr, fetched.callBack());
        ASSERT_TRUE(fetched.wait("the bookings").success);
        finishBackgroundSaves();
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<NSManagedObjectContext> buildingIn_;
};

TEST_F(LocalNotificationScheduling, FireDatesFollowTheDepartureAndTheOffersHours) {
    checkinBooking("CHKSOON", 20);       // under 24 h: 7 s after the call
    checkinBooking("CHKLATER", 30);      // over 24 h: departure less 24 h
    checkinBooking("CHKGONE", -2);       // already left, still open: its date has passed
    checkinBooking("CHKNOTIME", {});     // no departure time: nothing
    offerBooking("OFFER30", 30, 24, 2);  // departure less 24 h
    offerBooking("OFFER10", 10, 24, 2);  // between remove and notify: 7 s after the call
    offerBooking("OFFER01", 1, 24, 2);   // below remove: nothing
    const auto log = schedule();

    EXPECT_EQ(pending(), (std::vector<std::string>{
                             "Checkin_CHKGONE_1_#_# @7",
                             "Checkin_CHKLATER_1_#_# @21600",
                             "Checkin_CHKSOON_1_#_# @7",
                             "PurchaseAncillary_OFFER10_#_1_bag @7",
                             "PurchaseAncillary_OFFER30_#_1_bag @21600",
                         }));
    EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Can't schedule CHECKIN notification for booking, no departure time for "
                       "flight, pnr: CHKNOTIME, legRef: 1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Can't schedule CHECKIN notification for booking, no flight available "
                       "for checkin, pnr: OFFER01"),
              std::string::npos);
    EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Can't schedule PURCHASE ANCILLARY notification for booking, no flight "
                       "for route, pnr: CHKNOTIME, routeRef: 1"),
              std::string::npos);
    EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Scheduled local notification, key: Checkin_CHKSOON_1_#_#, date: "),
              std::string::npos);
    EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Didn't found CHECKIN notifications without segments eligible for "
                       "checkin"),
              std::string::npos);

    // What a check-in reminder and an extras reminder carry.
    const auto checkin = pendingWithKey("Checkin_CHKSOON_1_#_#");
    ASSERT_TRUE(checkin);
    EXPECT_EQ(textOf(checkin->alertBody()), "Check-in for WM1101 to Bergen is open");
    EXPECT_TRUE(checkin->timeZone() && checkin->timeZone()->isEqual(NSTimeZone::defaultTimeZone()));
    EXPECT_EQ(checkin->repeatInterval(), 0u);
    EXPECT_EQ(checkin->soundName(), nullptr);
    EXPECT_EQ(checkin->alertAction(), nullptr);
    EXPECT_EQ(checkin->applicationIconBadgeNumber(), 0);
    const auto checkinInfo = checkin->userInfo();
    EXPECT_EQ(checkinInfo->count(), 6u);
    EXPECT_EQ(textOf(checkinInfo->objectForKey("type")), "Checkin");
    EXPECT_EQ(textOf(checkinInfo->objectForKey("pnr")), "CHKSOON");
    EXPECT_TRUE(as<NSNumber>(checkinInfo->objectForKey("legRef")));
    EXPECT_EQ(textOf(checkinInfo->objectForKey("title")), textOf(NSLocalizedString("E_28_CHECKIN_READY", "")));
    EXPECT_EQ(textOf(checkinInfo->objectForKey("text")), "Check in now for your flight to Bergen. It leaves in 20:00.");
    EXPECT_EQ(textOf(checkinInfo->objectForKey("button")), textOf(NSLocalizedString("E_28_CHECKIN", "")));

    const auto extras = pendingWithKey("PurchaseAncillary_OFFER10_#_1_bag");
    ASSERT_TRUE(extras);
    EXPECT_EQ(textOf(extras->alertBody()), "Add a bag before you fly");
    const auto extrasInfo = extras->userInfo();
    EXPECT_EQ(extrasInfo->count(), 7u);
    EXPECT_EQ(textOf(extrasInfo->objectForKey("type")), "PurchaseAncillary");
    EXPECT_EQ(textOf(extrasInfo->objectForKey("pnr")), "OFFER10");
    EXPECT_TRUE(as<NSNumber>(extrasInfo->objectForKey("routeRef")));
    EXPECT_EQ(textOf(extrasInfo->objectForKey("gaCode")), "bag");
    EXPECT_EQ(textOf(extrasInfo->objectForKey("title")), "Extra bag");
    EXPECT_EQ(textOf(extrasInfo->objectForKey("text")), "Add a bag before you fly");
    EXPECT_EQ(textOf(extrasInfo->objectForKey("button")), "Buy");
}

TEST_F(LocalNotificationScheduling, TextsNeverShowNullForAMissingNameCodeOrTime) {
    // No airport record for the destination, no flight code.
    auto noName = booking("NONAME");
    flight(route(noName, 1, 1, "TRD", nullptr), 1, 5, nullptr);
    openForCheckin(noName, 1);
    // Departed: no time to departure.
    checkinBooking("LEFT", -1);
    schedule();
    const auto unnamed = pendingWithKey("Checkin_NONAME_1_#_#");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(textOf(unnamed->alertBody()), "Check-in for  to TRD is open");
    EXPECT_EQ(textOf(unnamed->userInfo()->objectForKey("text")),
              "Check in now for your flight to TRD. It leaves in 05:00.");
    const auto left = pendingWithKey("Checkin_LEFT_1_#_#");
    ASSERT_TRUE(left);
    EXPECT_EQ(textOf(left->userInfo()->objectForKey("text")), "Check in now for your flight to Bergen. It leaves in .");
}

TEST_F(LocalNotificationScheduling, TwoCallsInARowLeaveOneReminderPerKey) {
    checkinBooking("TWICE", 30);
    offerBooking("OFFERTWICE", 10, 24, 2);
    save();
    testing::internal::CaptureStderr();
    ORBLocalNotificationManager::scheduleLocalNotifications();
    ORBLocalNotificationManager::scheduleLocalNotifications();
    finishBackgroundSaves();
    app_->advance(0);
    const auto log = testing::internal::GetCapturedStderr();
    const std::vector<std::string> expected{"Checkin_TWICE_1_#_# @21600", "PurchaseAncillary_OFFERTWICE_#_1_bag @7"};
    EXPECT_EQ(pending(), expected);
    EXPECT_NE(log.find("Didn't schedule Local notification, it is already scheduled, key: Checkin_TWICE_1_#_#"),
              std::string::npos)
        << log;
    // A later call starts from an empty schedule and ends with the same list.
    schedule();
    EXPECT_EQ(pending(), expected);
}

TEST_F(LocalNotificationScheduling, AReceivedKeyIsNeverScheduledAgain) {
    auto departing = checkinBooking("RECEIVED", 20);
    checkinBooking("FRESH", 20);
    NSUserDefaults::standardUserDefaults()->setObjectForKey(
        NSArray::arrayWithObjects({NSStr("Checkin_RECEIVED_1_#_#")}), kORBLocalNotificationListDefault);
    auto log = schedule();
    EXPECT_EQ(pending(), (std::vector<std::string>{"Checkin_FRESH_1_#_# @7"}));
    EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Didn't schedule Local notification, it was received earlier, key: "
                       "Checkin_RECEIVED_1_#_#, date: "),
              std::string::npos)
        << log;
    // The flight moves: same key, still not scheduled.
    departing->setDepartureLocalDateTime(NSDate::date()->dateByAddingTimeInterval(40 * 3600));
    schedule();
    EXPECT_EQ(pending(), (std::vector<std::string>{"Checkin_FRESH_1_#_# @7"}));
}

TEST_F(LocalNotificationScheduling, FiredSevenSecondsLaterStoredOnceAndLeftOutAfterwards) {
    storeConfiguration("true");
    checkinBooking("ROAD", 20);
    offerBooking("ROADOFFER", 10, 24, 2);
    offerBooking("ROADLATER", 30, 24, 2);
    schedule();
    auto* delegate = app_->delegateAs<ForwardingDelegate>().get();
    app_->advance(6.9);
    EXPECT_EQ(delegate->fired, 0);
    app_->advance(0.1);
    EXPECT_EQ(delegate->fired, 2);
    finishBackgroundSaves();
    app_->advance(0);
    EXPECT_EQ(storedRows(), (std::vector<std::string>{
                                "Checkin ROAD \"Check in now for your flight to Bergen. It leaves in 20:00.\"",
                                "PurchaseAncillary ROADOFFER \"Add a bag before you fly\"",
                            }));
    EXPECT_EQ(pending(), (std::vector<std::string>{"PurchaseAncillary_ROADLATER_#_1_bag @21600"}));

    // A refresh: what was received stays out, the offer still to come is back once.
    const auto log = schedule();
    EXPECT_EQ(pending(), (std::vector<std::string>{"PurchaseAncillary_ROADLATER_#_1_bag @21600"}));
    EXPECT_NE(log.find("it was received earlier, key: Checkin_ROAD_1_#_#"), std::string::npos) << log;
    app_->advance(60);
    finishBackgroundSaves();
    EXPECT_EQ(delegate->fired, 2);
    EXPECT_EQ(storedRows().size(), 2u);
}

TEST_F(LocalNotificationScheduling, ACheckinReminderRejectedWhileCheckinIsOffComesBackAtEachRefresh) {
    storeConfiguration("false");
    checkinBooking("SWITCHOFF", 20);
    schedule();
    auto* delegate = app_->delegateAs<ForwardingDelegate>().get();
    app_->advance(7);
    finishBackgroundSaves();
    EXPECT_EQ(delegate->fired, 1);
    EXPECT_TRUE(storedRows().empty());
    // Not remembered: the next refresh schedules it again 7 s after its call.
    const auto log = schedule();
    EXPECT_EQ(pending(), (std::vector<std::string>{"Checkin_SWITCHOFF_1_#_# @14"}));
    EXPECT_NE(log.find("Scheduled local notification, key: Checkin_SWITCHOFF_1_#_#"), std::string::npos) << log;
}

TEST_F(LocalNotificationScheduling, ALaunchAfterTheFireDateSchedulesWhatStillAppliesAgainAndNothingElse) {
    // Launch in 6 h 10 s: the check-in reminder's date and the first offer's have passed meanwhile.
    checkinBooking("LATERLAUNCH", 30);
    auto route = offerBooking("LATEROFFER", 30, 24, 2);
    offer(route, 2, 29, 28, {.gaCode = "seat"});
    schedule();
    EXPECT_EQ(pending(), (std::vector<std::string>{
                             "Checkin_LATERLAUNCH_1_#_# @21600",
                             "PurchaseAncillary_LATEROFFER_#_1_bag @21600",
                             "PurchaseAncillary_LATEROFFER_#_1_seat @3600",
                         }));
    launch(6 * 3600 + 10);
    // The platform dropped all three and handed nothing to the launch.
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(app_->delegateAs<ForwardingDelegate>()->fired, 0);
    schedule();
    // Never received: back 7 s after the call; the seat offer is past its removal time (28 h) and stays gone.
    EXPECT_EQ(pending(), (std::vector<std::string>{
                             "Checkin_LATERLAUNCH_1_#_# @21617",
                             "PurchaseAncillary_LATEROFFER_#_1_bag @21617",
                         }));
}

TEST_F(LocalNotificationScheduling, BadOffersGiveAClearOutcome) {
    struct Case {
        const char* reference;
        double hours;
        int notify;
        int remove;
        OfferTexts texts;
        const char* expected;  // the pending line; nullptr: nothing scheduled
    };
    const Case cases[] = {
        {"NEGNOTIFY", 10, -5, -10, {}, "PurchaseAncillary_NEGNOTIFY_#_1_bag @54000"},  // after departure, as stated
        {"ZERO", 10, 0, 0, {}, "PurchaseAncillary_ZERO_#_1_bag @36000"},
        {"HUGE", 10, 10000, 2, {}, "PurchaseAncillary_HUGE_#_1_bag @7"},
        {"HUGEREMOVE", 10, 24, 10000, {}, nullptr},
        {"REMOVEABOVE", 10, 2, 24, {}, "PurchaseAncillary_REMOVEABOVE_#_1_bag @28800"},
        {"NOCODE", 10, 24, 2, {.gaCode = nullptr}, nullptr},
        {"NOTITLE", 10, 24, 2, {.title = nullptr}, nullptr},
        {"NOMESSAGE", 10, 24, 2, {.message = nullptr}, nullptr},
        {"NOBUTTON", 10, 24, 2, {.buttonText = nullptr}, nullptr},
        {"EMPTYCODE", 10, 24, 2, {.gaCode = ""}, "PurchaseAncillary_EMPTYCODE_#_1_ @7"},
        {"Å_#1", 10, 24, 2, {.gaCode = "bæg_#"}, "PurchaseAncillary_Å_#1_#_1_bæg_# @7"},
    };
    std::vector<std::string> expected;
    for (const auto& item : cases) {
        offerBooking(item.reference, item.hours, item.notify, item.remove, item.texts);
        if (item.expected) expected.push_back(item.expected);
    }
    // Two offers of one code on one route: one key, one reminder.
    auto twin = offerBooking("TWINS", 10, 24, 2);
    offer(twin, 2, 24, 2);
    expected.push_back("PurchaseAncillary_TWINS_#_1_bag @7");
    // Bookings without routes, routes without flights, flights without dates.
    booking("BARE");
    route(booking("NOFLIGHT"), 1, 1);
    flight(route(booking("NODATE"), 1, 1), 1, {});
    // No route at all for an offer's booking (the route has no booking).
    auto orphan = RouteMO::createInContext(context_);
    orphan->setRouteRefValue(9);
    flight(orphan, 9, 10);
    offer(orphan, 1, 24, 2);

    const auto log = schedule();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pending(), expected);
    EXPECT_NE(log.find("no flight for route, pnr: NOFLIGHT, routeRef: 1"), std::string::npos) << log;
    EXPECT_NE(log.find("no flight for route, pnr: NODATE, routeRef: 1"), std::string::npos);
    EXPECT_NE(log.find("it is already scheduled, key: PurchaseAncillary_TWINS_#_1_bag"), std::string::npos);
}

TEST_F(LocalNotificationScheduling, AReceivedKeyDefaultOfTheWrongKindCountsAsWhatItHolds) {
    checkinBooking("LISTED", 20);
    checkinBooking("UNLISTED", 20);
    // Not a list: as if empty.
    NSUserDefaults::standardUserDefaults()->setObjectForKey(NSStr("Checkin_LISTED_1_#_#"),
                                                            kORBLocalNotificationListDefault);
    schedule();
    EXPECT_EQ(pending(), (std::vector<std::string>{"Checkin_LISTED_1_#_# @7", "Checkin_UNLISTED_1_#_# @7"}));
    // A list with entries that are not texts: the texts count, the rest is passed over.
    NSUserDefaults::standardUserDefaults()->setObjectForKey(
        NSArray::arrayWithObjects({NSNum(5), NSStr("Checkin_LISTED_1_#_#"), NSDictionary::dictionary()}),
        kORBLocalNotificationListDefault);
    schedule();
    EXPECT_EQ(pending(), (std::vector<std::string>{"Checkin_UNLISTED_1_#_# @7"}));
}

TEST_F(LocalNotificationScheduling, AThousandBookingsAreAllScheduledAndReadBackByALaterLaunch) {
    for (int i = 0; i < 1000; ++i) {
        char reference[16];
        std::snprintf(reference, sizeof reference, "MANY%04d", i);
        checkinBooking(reference, 20.5 + i % 10);
    }
    schedule();
    EXPECT_EQ(pending().size(), 1000u);
    // Written at the end of the walk's pass and read back by a later launch,
    // less those whose date (7 s after the call) passed meanwhile.
    launch(8);
    EXPECT_EQ(pending().size(), 600u);
}

// The demo profile's bookings from the demo apps API, rendered at the same
// instant as the device clock: every reminder path once.
TEST_F(LocalNotificationScheduling, TheDemoProfileBringsEveryReminderPath) {
    ASSERT_NO_FATAL_FAILURE(logInDemoProfile());
    // A row left from the offer that is now past its removal time.
    auto stale = NotificationMO::createInContext(context_);
    stale->setMessageType(NSStr("PurchaseAncillary"));
    stale->setPnr(NSStr("WMCI03"));
    stale->setRouteRefValue(1);
    stale->setGaCode(NSStr("fasttrack-osl"));
    save();

    const auto log = schedule();
    EXPECT_EQ(pending(), kDemoProfileReminders) << log;
    // WMOJ08's offer has no button text; WMCI03's is 3 h away with remove 4: its row is gone.
    EXPECT_EQ(NotificationMO::findAllByType(NSStr("PurchaseAncillary"), context_)->count(), 0u);
    EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Deleted some CHECKIN notifications"), std::string::npos);
}

// Either log-out, asked for by the traveller (the profile screen's) or forced
// by an invalid token (the re-validation box's), leaves none of the
// traveller's reminders pending: none fires after it, so nothing reaches the
// app delegate, the list or the broadcast on which the side-menu container
// drops its banner over whatever screen follows. A booking added by its
// reference outlives the log-out, and so does its reminder.
TEST_F(LocalNotificationScheduling, ALogOutLeavesNoReminderOfTheTravellerToFire) {
    // Added by reference before the log-in: an offer 30 h away, due 24 h before.
    offerBooking("KEPT01", 30, 24, 2)->booking()->setAddedAnonymouslyValue(true);
    save();
    const std::string keptReminder = "PurchaseAncillary_KEPT01_#_1_bag @21600";
    auto beforeLogOut = kDemoProfileReminders;
    beforeLogOut.push_back(keptReminder);
    std::sort(beforeLogOut.begin(), beforeLogOut.end());

    struct LogOut {
        const char* name;
        std::function<void()> start;
    };
    const LogOut logOuts[] = {
        {"asked for by the traveller", [] { ORBUserManager::logOut(); }},
        {"after an invalid token", [] { ORBUserManager::logOutWithInvalidTokenCompletion(nullptr); }},
    };
    for (const auto& logOut : logOuts) {
        SCOPED_TRACE(logOut.name);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kORBLocalNotificationListDefault);
        removePendingFile();
        launch(0);
        ASSERT_NO_FATAL_FAILURE(logInDemoProfile());
        const auto log = schedule();
        ASSERT_EQ(pending(), beforeLogOut) << log;

        BroadcastRecorder loggedOut(ORBNotificationUserLoggedOut);
        BroadcastRecorder updates(ORBNotificationUpdatedNotification);
        logOut.start();
        runMainLoopUntil([&] { return !loggedOut.objects().empty(); }, "the log-out's broadcast");
        finishBackgroundSaves();
        app_->advance(0);
        EXPECT_EQ(pending(), std::vector<std::string>{keptReminder});

        // Past every date the profile's reminders had but one (two days away),
        // and the kept one's: only the kept one fires and is stored.
        auto* delegate = app_->delegateAs<ForwardingDelegate>().get();
        app_->advance(6 * 3600);
        finishBackgroundSaves();
        app_->advance(0);
        EXPECT_EQ(delegate->fired, 1);
        EXPECT_EQ(storedRows(), std::vector<std::string>{"PurchaseAncillary KEPT01 \"Add a bag before you fly\""});
        EXPECT_EQ(updates.objects().size(), 1u);
        EXPECT_TRUE(pending().empty());
    }
}

// A reminder delivered while an invalid-token log-out's save runs is stored
// after that save has emptied the list; the rescheduling that ends the
// log-out deletes it with the rows of the other bookings that are gone.
TEST_F(LocalNotificationScheduling, AReminderDeliveredWhileTheLogOutSavesGoesWithTheTraveller) {
    ASSERT_NO_FATAL_FAILURE(logInDemoProfile());
    schedule();
    const auto offer = pendingWithKey("PurchaseAncillary_WMRT01_#_1_fasttrack-osl");
    ASSERT_TRUE(offer);
    bool loggedOut = false;
    ORBUserManager::logOutWithInvalidTokenCompletion([&] { loggedOut = true; });
    // Delivered at once to the active app: its save comes after the log-out's.
    application()->presentLocalNotificationNow(offer);
    runMainLoopUntil([&] { return loggedOut; }, "the log-out");
    finishBackgroundSaves();
    app_->advance(0);
    EXPECT_EQ(app_->delegateAs<ForwardingDelegate>()->fired, 1);
    EXPECT_TRUE(storedRows().empty());
    EXPECT_TRUE(pending().empty());
}

// The background-save queue held shut until released: a save whose block
// waits for the gate. Saves set off meanwhile queue behind it.
class HeldBackgroundSaves {
public:
    HeldBackgroundSaves() {
        CDKCoreDataAction::saveDataInBackgroundWithBlock(
            [gate = gate_](const std::shared_ptr<NSManagedObjectContext>&) {
                (void)dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER);
            });
    }
    ~HeldBackgroundSaves() { release(); }
    void release() {
        if (std::exchange(held_, false)) (void)dispatch_semaphore_signal(gate_);
    }

private:
    dispatch_semaphore_t gate_ = dispatch_semaphore_create(0);
    bool held_ = true;
};

// The walk reads the store once the background saves set off before it have
// been committed and merged, and none commits while it reads: the deletion
// that a refresh's answer sets off just after its caller has asked for the
// reminders waits for the walk's end, so the walk never meets rows already
// gone. Each case holds the save queue while it sets its saves off.
TEST_F(LocalNotificationScheduling, TheWalkReadsTheStoreBetweenBackgroundSaves) {
    using Context = std::shared_ptr<NSManagedObjectContext>;
    const auto deleteGone = [](const Context& context) {
        NSLog("[TEST] the deletion of GONE starts");
        if (auto gone = BookingMO::findByPnr(NSStr("GONE"), context)) context->deleteObject(gone);
    };
    const auto insertNew = [this](const Context& context) {
        buildingIn_ = context;
        checkinBooking("NEW", 20);
        buildingIn_ = nullptr;
    };
    struct Case {
        const char* name;
        std::function<void(const Context&)> before;  // set off before the call; nullptr: none
        std::function<void(const Context&)> after;   // set off just after it, in the same turn
        std::vector<std::string> expected;
        bool deletesGone;
    };
    const Case cases[] = {
        {"nothing pending", nullptr, nullptr, {"Checkin_GONE_1_#_# @7", "Checkin_KEEP_1_#_# @7"}, false},
        {"a deletion pending", deleteGone, nullptr, {"Checkin_KEEP_1_#_# @7"}, true},
        {"an insertion pending",
         insertNew,
         nullptr,
         {"Checkin_GONE_1_#_# @7", "Checkin_KEEP_1_#_# @7", "Checkin_NEW_1_#_# @7"},
         false},
        // Read as it stood before the deletion, which commits after the walk.
        {"a deletion set off after the call",
         nullptr,
         deleteGone,
         {"Checkin_GONE_1_#_# @7", "Checkin_KEEP_1_#_# @7"},
         true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        checkinBooking("KEEP", 20);
        checkinBooking("GONE", 20);
        save();
        testing::internal::CaptureStderr();
        HeldBackgroundSaves held;
        if (item.before) CDKCoreDataAction::saveDataInBackgroundWithBlock(item.before);
        ORBLocalNotificationManager::scheduleLocalNotifications();
        if (item.after) CDKCoreDataAction::saveDataInBackgroundWithBlock(item.after);
        held.release();
        finishBackgroundSaves();
        app_->advance(0);
        const auto log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pending(), item.expected) << log;
        if (item.after) {
            // The walk's last line comes before the deletion's first.
            const auto walked = log.rfind("[LOCAL_NOTIFICATION] Scheduled local notification");
            const auto deleted = log.find("[TEST] the deletion of GONE starts");
            ASSERT_NE(walked, std::string::npos) << log;
            ASSERT_NE(deleted, std::string::npos) << log;
            EXPECT_LT(walked, deleted) << "the deletion ran while the walk read the store\n" << log;
        }
        EXPECT_EQ(BookingMO::findByPnr(NSStr("GONE"), context_) == nullptr, item.deletesGone);

        for (const auto& booking : objectsOfArray<BookingMO>(BookingMO::findAllInContext(context_)))
            context_->deleteObject(booking);
        save();
    }
}

}  // namespace local_notification_scheduling_tests

// The receipt of a local notification by the running app: the identity key,
// the gate (key received before, the check-in switch of the stored
// configuration, other types), the upsert of the stored row by type, the key
// remembered and "ORBNotificationUpdated" posted only once the row is stored,
// and bad input (no notification, no user info, values of the wrong kind, a
// received-key default that is not a list). The saves run on the real
// background-save queue and the test runs the main run loop until they have
// ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "AppTestSupport/BroadcastRecorder.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UILocalNotification.h"

namespace local_notification_receipt_tests {

using Info = std::vector<std::pair<id, id>>;

// Pairs are given key first, while setObjectForKey takes the value first. Both sides are plain
// objects, so a case can use a number as a key or put a number where a text is usual. An empty
// list still sets an empty dictionary, which differs from a notification whose user info was not
// set.
std::shared_ptr<UILocalNotification> reminder(const Info& info) {
    auto notification = UILocalNotification::notification();
    auto dictionary = NSMutableDictionary::dictionary();
    for (const auto& [key, value] : info) dictionary->setObjectForKey(value, key);
    notification->setUserInfo(dictionary);
    return notification;
}
// Leaves out routeRef and gaCode, so checkin("K7QX2M", 7) has the identity key
// "Checkin_K7QX2M_7_#_#". The title is no part of that key: a test can send the same reminder with
// another title and see whether the stored row changes.
std::shared_ptr<UILocalNotification> checkin(const char* pnr, int leg, const char* title = "Check-in is open") {
    return reminder({{NSStr("type"), NSStr("Checkin")},
                     {NSStr("pnr"), NSStr(pnr)},
                     {NSStr("legRef"), NSNum(leg)},
                     {NSStr("title"), NSStr(title)},
                     {NSStr("text"), NSStr("Your flight to Bergen leaves in 23 hours.")},
                     {NSStr("button"), NSStr("Check in")}});
}
// Leaves out legRef, so the third place of the key is a hash: offer("K7QX2M", 3, "BAG20") gives
// "PurchaseAncillary_K7QX2M_#_3_BAG20".
std::shared_ptr<UILocalNotification> offer(const char* pnr, int route, const char* gaCode,
                                           const char* title = "Extra bag") {
    return reminder({{NSStr("type"), NSStr("PurchaseAncillary")},
                     {NSStr("pnr"), NSStr(pnr)},
                     {NSStr("routeRef"), NSNum(route)},
                     {NSStr("gaCode"), NSStr(gaCode)},
                     {NSStr("title"), NSStr(title)},
                     {NSStr("text"), NSStr("Add a bag before you fly.")},
                     {NSStr("button"), NSStr("Buy")}});
}
// Carries no booking values, so the type alone makes the key: ofType("Update") gives
// "Update_#_#_#_#".
std::shared_ptr<UILocalNotification> ofType(const char* type, const char* title = "A new version") {
    return reminder({{NSStr("type"), NSStr(type)}, {NSStr("title"), NSStr(title)}});
}

// A null value becomes "-", which keeps the places in a described row fixed and tells a missing
// value from an empty text.
std::string textOf(const std::shared_ptr<NSObject>& value) { return value ? value->descriptionText() : "-"; }

// A stored row in one line: "type pnr legRef routeRef gaCode "title" read order showed", then "new" when
// its date is now and it is kept from every clean-up by its date, else "old".
std::string describe(const std::shared_ptr<NotificationMO>& row) {
    // Both dates must fit: the message date less than 60 seconds back, which leaves room for the
    // save to run, and the synchronized date equal to the distant future. The null checks come
    // first because a row may lack either date. Rows from storeRow are dated two days back in both
    // fields and so read "old" until a receipt rewrites them.
    const bool fresh = row->messageDate() && row->messageDate()->timeIntervalSinceNow() > -60 &&
                       row->synchronizedCoreData() &&
                       row->synchronizedCoreData()->isEqualToDate(NSDate::distantFuture().get());
    return textOf(row->messageType()) + " " + textOf(row->pnr()) + " " + textOf(row->legRef()) + " " +
           textOf(row->routeRef()) + " " + textOf(row->gaCode()) + " \"" + textOf(row->messageTitle()) + "\" read " +
           std::to_string(row->isReadValue()) + " order " + std::to_string(row->messageOrderValue()) + " showed " +
           std::to_string(row->isShowedValue()) + (fresh ? " new" : " old");
}

// The app's test fixture without its backend: an in-memory store, and the
// received-key list emptied before and after each test.
class LocalNotificationReceipt : public AppBackendTest {
protected:
    // The standard defaults are shared by the whole test program, so a key left by one test would
    // make the next test's equal reminder count as received earlier.
    void SetUp() override {
        AppBackendTest::SetUp();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kORBLocalNotificationListDefault);
    }
    void TearDown() override {
        AppBackendTest::TearDown();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kORBLocalNotificationListDefault);
    }

    // The receipt to its end; answers what it logged.
    static std::string receive(const std::shared_ptr<UILocalNotification>& notification) {
        // The capture starts before the call and ends after the background saves, so lines logged
        // while the save runs are in the answer too. Google Test allows one stderr capture at a
        // time; do not call this inside another one.
        testing::internal::CaptureStderr();
        ORBLocalNotificationManager::receiveLocalNotification(notification);
        finishBackgroundSaves();
        return testing::internal::GetCapturedStderr();
    }

    // The stored configuration with its check-in switch; nil: none stored.
    void storeConfiguration(const char* checkinenabled) {
        // Truncating first leaves one configuration at most, whatever an earlier case stored. With
        // a null argument the truncation is still saved, so the case runs with no configuration at
        // all. The text is stored as given, which lets a case try "TRUE" against "true".
        ConfigurationMO::truncateAllInContext(context_);
        if (checkinenabled) ConfigurationMO::createInContext(context_)->setCheckinenabled(NSStr(checkinenabled));
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(context_->save(&error));
    }
    // A row stored before the receipt: read, shown, ordered 4 and two days old.
    void storeRow(const char* type, const char* pnr, int leg, int route, const char* gaCode, const char* title) {
        // A null text or a 0 for leg or route leaves that value unset, and describe prints it as
        // "-". Read 1, order 4 and the old dates all differ from what a receipt writes, so the
        // described row shows whether it was touched. The showed flag is the mark of an updated
        // row: it stays 1 there, while a row made by the receipt has 0.
        auto row = NotificationMO::createInContext(context_);
        row->setMessageType(type ? NSStr(type) : nullptr);
        row->setPnr(pnr ? NSStr(pnr) : nullptr);
        if (leg) row->setLegRefValue(leg);
        if (route) row->setRouteRefValue(route);
        row->setGaCode(gaCode ? NSStr(gaCode) : nullptr);
        row->setMessageTitle(NSStr(title));
        row->setIsReadValue(true);
        row->setIsShowedValue(true);
        row->setMessageOrderValue(4);
        row->setMessageDate(NSDate::dateWithTimeIntervalSinceNow(-2 * 86400));
        row->setSynchronizedCoreData(NSDate::dateWithTimeIntervalSinceNow(-2 * 86400));
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(context_->save(&error));
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> lines;
        for (const auto& row : objectsOfArray<NotificationMO>(NotificationMO::findAllInContext(context_)))
            lines.push_back(describe(row));
        // Sorted by text so that the comparison does not hang on the order of the fetch. Expected
        // lists must be written in that order too: "Promotion" before "Update", "BAG20" before
        // "SEAT".
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Keeps the stored order, because the tests also check that a new key goes to the end. A
    // missing default gives an empty list here.
    static std::vector<std::string> receivedKeys() {
        std::vector<std::string> keys;
        auto list = NSUserDefaults::standardUserDefaults()->arrayForKey(kORBLocalNotificationListDefault);
        for (std::size_t i = 0; list && i < list->count(); ++i) keys.push_back(textOf(list->objectAtIndex(i)));
        return keys;
    }
    // Removes rows and remembered keys but leaves the configuration, so a test can store that once
    // ahead of its loop.
    void clear() {
        NotificationMO::truncateAllInContext(context_);
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(context_->save(&error));
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kORBLocalNotificationListDefault);
    }
};

// The places are type, pnr, legRef, routeRef and gaCode, joined by underscores. A missing value
// gives "#" but an empty text gives nothing, so an empty pnr reads "Checkin__#_#_#", with two
// underscores in a row. A notification without user info still has a key of five hashes; a null
// notification has none.
TEST_F(LocalNotificationReceipt, TheIdentityKeyJoinsFiveUserInfoValuesWithHashesForMissingOnes) {
    const struct {
        const char* name;
        std::shared_ptr<UILocalNotification> notification;
        const char* key;  // nullptr: none
    } cases[] = {
        {"check-in reminder", checkin("K7QX2M", 7), "Checkin_K7QX2M_7_#_#"},
        {"extras reminder", offer("K7QX2M", 3, "BAG20"), "PurchaseAncillary_K7QX2M_#_3_BAG20"},
        {"an empty text stays empty", reminder({{NSStr("type"), NSStr("Checkin")}, {NSStr("pnr"), NSStr("")}}),
         "Checkin__#_#_#"},
        {"numbers and texts by their description",
         reminder({{NSStr("type"), NSNum(5)}, {NSStr("pnr"), NSNum(123)}, {NSStr("legRef"), NSStr("7")}}),
         "5_123_7_#_#"},
        {"keys that are not texts are not the named keys", reminder({{NSNum(1), NSStr("Checkin")}}), "#_#_#_#_#"},
        {"no user info", UILocalNotification::notification(), "#_#_#_#_#"},
        {"no notification", nullptr, nullptr},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto key = ORBLocalNotificationManager::uniqueKeyForLocalNotification(item.notification);
        if (!item.key) {
            EXPECT_EQ(key, nullptr);
        } else {
            // Stops the test on a null key, since the next line dereferences it.
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->text(), item.key);
        }
    }
}

// Every case runs one receipt against a prepared switch and key list, then checks the log, the
// list, the rows and the broadcast. A rejected receipt must leave the list as it was, and an
// accepted one adds its key at the end: two other keys before give three after, the new one last.
// The switch counts as on for the exact text "true"; it holds back the check-in type and lets the
// others through.
TEST_F(LocalNotificationReceipt, TheGateLetsInAnyTypeButKeysReceivedBeforeAndCheckinWhileItIsOff) {
    const std::string earlier = "Local notification was received earlier";
    const std::string checkinOff = "CHECKIN notification can't be received, 'Checkin' option is disabled";
    const struct {
        const char* name;
        const char* checkinenabled;  // nullptr: no configuration stored
        id listBefore;               // the received-key default; nil: none
        std::shared_ptr<UILocalNotification> notification;
        const char* key;
        std::string rejection;  // empty: accepted
        std::vector<std::string> listAfter;
    } cases[] = {
        {"check-in reminder, check-in on",
         "true",
         nullptr,
         checkin("K7QX2M", 7),
         "Checkin_K7QX2M_7_#_#",
         "",
         {"Checkin_K7QX2M_7_#_#"}},
        {"check-in reminder, check-in off",
         "false",
         nullptr,
         checkin("K7QX2M", 7),
         "Checkin_K7QX2M_7_#_#",
         checkinOff,
         {}},
        {"check-in reminder, no configuration",
         nullptr,
         nullptr,
         checkin("K7QX2M", 7),
         "Checkin_K7QX2M_7_#_#",
         checkinOff,
         {}},
        {"check-in reminder, the switch not exactly true",
         "TRUE",
         nullptr,
         checkin("K7QX2M", 7),
         "Checkin_K7QX2M_7_#_#",
         checkinOff,
         {}},
        {"received earlier",
         "true",
         NSArr({NSStr("Checkin_K7QX2M_7_#_#")}),
         checkin("K7QX2M", 7),
         "Checkin_K7QX2M_7_#_#",
         earlier,
         {"Checkin_K7QX2M_7_#_#"}},
        {"other keys received: appended after them",
         "true",
         NSArr({NSStr("Checkin_K7QX2M_8_#_#"), NSStr("Update_#_#_#_#")}),
         checkin("K7QX2M", 7),
         "Checkin_K7QX2M_7_#_#",
         "",
         {"Checkin_K7QX2M_8_#_#", "Update_#_#_#_#", "Checkin_K7QX2M_7_#_#"}},
        {"extras reminder, check-in off",
         "false",
         nullptr,
         offer("K7QX2M", 3, "BAG20"),
         "PurchaseAncillary_K7QX2M_#_3_BAG20",
         "",
         {"PurchaseAncillary_K7QX2M_#_3_BAG20"}},
        {"update notice, no configuration",
         nullptr,
         nullptr,
         ofType("Update"),
         "Update_#_#_#_#",
         "",
         {"Update_#_#_#_#"}},
        {"a server's type, check-in off",
         "false",
         nullptr,
         ofType("Promotion"),
         "Promotion_#_#_#_#",
         "",
         {"Promotion_#_#_#_#"}},
        {"a received-key default that is not a list counts as empty",
         "true",
         NSStr("Checkin_K7QX2M_7_#_#"),
         checkin("K7QX2M", 7),
         "Checkin_K7QX2M_7_#_#",
         "",
         {"Checkin_K7QX2M_7_#_#"}},
        {"no user info", "false", nullptr, UILocalNotification::notification(), "#_#_#_#_#", "", {"#_#_#_#_#"}},
        {"a type that is no text is no check-in",
         "false",
         nullptr,
         reminder({{NSStr("type"), NSNum(5)}}),
         "5_#_#_#_#",
         "",
         {"5_#_#_#_#"}},
        {"no notification", "true", nullptr, nullptr, "(null)", "", {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Must come before listBefore is set, because it removes that same default. It also drops
        // the row of the previous case, which the count of one row below relies on.
        clear();
        storeConfiguration(item.checkinenabled);
        if (item.listBefore)
            NSUserDefaults::standardUserDefaults()->setObjectForKey(item.listBefore, kORBLocalNotificationListDefault);
        // Made before the receipt so that it hears the broadcast, and made anew for each case so
        // that the count starts at zero.
        BroadcastRecorder updates(ORBNotificationUpdatedNotification);
        const std::string log = receive(item.notification);
        const std::string key = item.key;
        // The space after the key closes it, so a longer key with the same beginning would not
        // match. A null notification has no key and is logged as "(null)".
        EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Received local notification, key: " + key + " "), std::string::npos)
            << log;
        EXPECT_EQ(receivedKeys(), item.listAfter);
        // An empty rejection is not enough: the case without a notification has no reason text and
        // yet must end as rejected, so the notification itself is tested too.
        const bool accepted = item.rejection.empty() && item.notification;
        if (accepted) {
            EXPECT_EQ(rows().size(), 1u);
            EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Saved local notification, key: " + key + " "), std::string::npos)
                << log;
            // Stops here on a wrong count, since the next line reads the first element. The
            // broadcast is posted without an object.
            ASSERT_EQ(updates.objects().size(), 1u);
            EXPECT_EQ(updates.objects()[0], nullptr);
        } else {
            EXPECT_EQ(rows(), std::vector<std::string>{});
            // The reason and the "Rejected" line are separate log entries. The null notification
            // has no reason to look for, so it is checked for the second one alone.
            if (!item.rejection.empty()) {
                EXPECT_NE(log.find("[LOCAL_NOTIFICATION] " + item.rejection + ", key: " + key + " "), std::string::npos)
                    << log;
            }
            EXPECT_NE(log.find("[LOCAL_NOTIFICATION] Rejected local notification, key: " + key + " "),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("Saved local notification"), std::string::npos) << log;
            EXPECT_TRUE(updates.objects().empty());
        }
    }
}

// Follows one reminder through two receipts with a single recorder, so a broadcast count that
// stays at 1 after the second receipt shows that it posted nothing.
TEST_F(LocalNotificationReceipt, TheKeyIsRememberedOnceStoredAndASecondReceiptChangesNothing) {
    storeConfiguration("true");
    BroadcastRecorder updates(ORBNotificationUpdatedNotification);
    // Called directly and not through receive, which would run the save to its end before the two
    // checks below could look at the state in between.
    ORBLocalNotificationManager::receiveLocalNotification(checkin("K7QX2M", 7));
    // The save has not ended yet: nothing is remembered or announced.
    EXPECT_EQ(receivedKeys(), std::vector<std::string>{});
    EXPECT_TRUE(updates.objects().empty());
    finishBackgroundSaves();
    EXPECT_EQ(receivedKeys(), std::vector<std::string>{"Checkin_K7QX2M_7_#_#"});
    EXPECT_EQ(updates.objects().size(), 1u);
    EXPECT_EQ(rows(),
              std::vector<std::string>{"Checkin K7QX2M 7 - - \"Check-in is open\" read 0 order 0 showed 0 new"});

    // The traveller reads it; the same reminder again is turned away and the row stays as it is.
    auto row = NotificationMO::findFirstInContext(context_);
    // Marks the row as read so that a second receipt that wrote to it would show up as read 0. The
    // other title sent below would give it away as well.
    row->setIsReadValue(true);
    std::shared_ptr<NSError> error;
    ASSERT_TRUE(context_->save(&error));
    const std::string log = receive(checkin("K7QX2M", 7, "Check-in is open again"));
    EXPECT_NE(log.find("Local notification was received earlier, key: Checkin_K7QX2M_7_#_# "), std::string::npos)
        << log;
    EXPECT_EQ(receivedKeys(), std::vector<std::string>{"Checkin_K7QX2M_7_#_#"});
    EXPECT_EQ(updates.objects().size(), 1u);
    EXPECT_EQ(rows(),
              std::vector<std::string>{"Checkin K7QX2M 7 - - \"Check-in is open\" read 1 order 0 showed 0 new"});
}

// Which values identify a row depends on the type: booking and leg for a check-in, the offer on a
// route for extras, the type alone for others. In the expected lines "showed 1 new" is the stored
// row updated in place, and "showed 0 new" is a row made beside the old one. An update sets read
// from 1 to 0 and order from 4 to 0, but leaves the showed flag alone.
TEST_F(LocalNotificationReceipt, AStoredRowOfTheSameReminderIsUpdatedNotDuplicated) {
    const struct {
        const char* name;
        // A function and not a stored row, because the table is built before the loop: a row saved
        // at that point would be wiped by the first clear.
        std::function<void()> stored;
        std::shared_ptr<UILocalNotification> notification;
        std::vector<std::string> rowsAfter;
    } cases[] = {
        {"check-in: the same booking and leg",
         [&] { storeRow("Checkin", "K7QX2M", 7, 0, nullptr, "Old"); },
         checkin("K7QX2M", 7, "New"),
         {"Checkin K7QX2M 7 - - \"New\" read 0 order 0 showed 1 new"}},
        {"check-in: another leg",
         [&] { storeRow("Checkin", "K7QX2M", 8, 0, nullptr, "Old"); },
         checkin("K7QX2M", 7, "New"),
         {"Checkin K7QX2M 7 - - \"New\" read 0 order 0 showed 0 new",
          "Checkin K7QX2M 8 - - \"Old\" read 1 order 4 showed 1 old"}},
        {"check-in: another booking",
         [&] { storeRow("Checkin", "ZZ9PLZ", 7, 0, nullptr, "Old"); },
         checkin("K7QX2M", 7, "New"),
         {"Checkin K7QX2M 7 - - \"New\" read 0 order 0 showed 0 new",
          "Checkin ZZ9PLZ 7 - - \"Old\" read 1 order 4 showed 1 old"}},
        {"extras: the same route and offer",
         [&] { storeRow("PurchaseAncillary", "K7QX2M", 0, 3, "BAG20", "Old"); },
         offer("K7QX2M", 3, "BAG20", "New"),
         {"PurchaseAncillary K7QX2M - 3 BAG20 \"New\" read 0 order 0 showed 1 new"}},
        {"extras: another offer on the route",
         [&] { storeRow("PurchaseAncillary", "K7QX2M", 0, 3, "SEAT", "Old"); },
         offer("K7QX2M", 3, "BAG20", "New"),
         {"PurchaseAncillary K7QX2M - 3 BAG20 \"New\" read 0 order 0 showed 0 new",
          "PurchaseAncillary K7QX2M - 3 SEAT \"Old\" read 1 order 4 showed 1 old"}},
        {"another type: found by the type alone",
         [&] {
             // Two rows of different types, so that the match is put to the test: "Version 1.1"
             // must become "Version 1.2" while the "Promotion" row keeps its title, flags and age.
             storeRow("Update", nullptr, 0, 0, nullptr, "Version 1.1");
             storeRow("Promotion", nullptr, 0, 0, nullptr, "Spring sale");
         },
         ofType("Update", "Version 1.2"),
         {"Promotion - - - - \"Spring sale\" read 1 order 4 showed 1 old",
          "Update - - - - \"Version 1.2\" read 0 order 0 showed 1 new"}},
    };
    // Once is enough, as clear does not touch the configuration. The switch must be on or the
    // check-in cases would stop at the gate.
    storeConfiguration("true");
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        clear();
        item.stored();
        (void)receive(item.notification);
        // Compares the whole list, so a duplicate would fail as an extra line even if the updated
        // row were right.
        EXPECT_EQ(rows(), item.rowsAfter);
    }
}

// Sends a number as pnr and a text as legRef, and leaves out title, button, route and offer. The
// row must convert the first two to the kinds of its own fields and keep the missing ones null,
// not empty.
TEST_F(LocalNotificationReceipt, TheRowTakesTheUserInfoValuesAndLeavesOutMissingOnes) {
    storeConfiguration("true");
    (void)receive(reminder({{NSStr("type"), NSStr("Checkin")},
                            {NSStr("pnr"), NSNum(123)},
                            {NSStr("legRef"), NSStr("7")},
                            {NSStr("text"), NSStr("Your flight leaves in 23 hours.")}}));
    // Reads the row itself because describe does not show the message text or the button.
    auto stored = objectsOfArray<NotificationMO>(NotificationMO::findAllInContext(context_));
    ASSERT_EQ(stored.size(), 1u);
    const auto& row = stored[0];
    EXPECT_EQ(textOf(row->messageType()), "Checkin");
    EXPECT_EQ(textOf(row->pnr()), "123");  // a number where a text belongs: its text
    EXPECT_EQ(row->legRefValue(), 7);      // a text where a number belongs: its leading integer
    EXPECT_EQ(textOf(row->messageText()), "Your flight leaves in 23 hours.");
    EXPECT_EQ(row->messageTitle(), nullptr);
    EXPECT_EQ(row->messageButton(), nullptr);
    EXPECT_EQ(row->routeRef(), nullptr);
    EXPECT_EQ(row->gaCode(), nullptr);
    // The key is made from the descriptions of the user info values, so the number 123 and the
    // text "7" give the same key as the text "123" and the number 7 would.
    EXPECT_EQ(receivedKeys(), std::vector<std::string>{"Checkin_123_7_#_#"});
}

}  // namespace local_notification_receipt_tests

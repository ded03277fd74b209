// The local reminders of the app and the in-app notification list.
//
// Clean-up: when the stored bookings have changed, the entries made from
// local notifications that the bookings no longer justify (check-in reminders
// of legs no longer open for check-in, offers of extras that are gone or past
// their removal time) are deleted in one background save. Cancelling and
// scheduling the platform's reminders is not done by this class yet:
// rescheduling is the clean-up of the stored entries only.
//
// Receipt: a reminder that the platform hands back to the running app is
// stored in the list once. Every reminder has an identity key made of its
// user-info values "type", "pnr", "legRef", "routeRef" and "gaCode"; the keys
// of the reminders stored so far are kept in the user default
// "no.quillfare.localNotificationList" (appended, never removed). A reminder
// whose key is there already, and a check-in reminder while the remote
// configuration has check-in off, are rejected; anything else is upserted as
// a row of the list and, once stored, its key remembered and
// "ORBNotificationUpdated" posted (object nil).
//
// Class operations only, no state of its own. Called on the main thread; the
// saves run on the background-save queue, their completions on the main queue.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class NSPredicate;
class UILocalNotification;

// The user default holding the identity keys of the reminders received.
inline constexpr const char* kORBLocalNotificationListDefault = "no.quillfare.localNotificationList";

class ORBLocalNotificationManager : public NSObject {
public:
    // Called after the stored bookings changed. Returns at once; the clean-up
    // ends after a background save, then "ORBNotificationUpdated" (object nil)
    // is posted when it deleted anything.
    static void scheduleLocalNotifications();

    // A reminder delivered to the running app: accepted and stored, or
    // rejected, as above; each step is logged with the tag
    // "LOCAL_NOTIFICATION". Returns at once; storing ends after a background
    // save. A nil notification is rejected.
    static void receiveLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    // "type_pnr_legRef_routeRef_gaCode" from the user info: each value's
    // description, "#" for a missing one (an empty text stays empty). nil for
    // a nil notification.
    static std::shared_ptr<NSString> uniqueKeyForLocalNotification(
        const std::shared_ptr<UILocalNotification>& notification);

    std::string className() const override { return "ORBLocalNotificationManager"; }

private:
    // The three clean-ups of NotificationMO in one background save, in order;
    // then, on the main queue, the log line and the broadcast, and the
    // completion (may be nil).
    static void deleteUselessNotificationsCompletion(const std::function<void()>& completion);

    // The receipt gate: the key not received before, and a "Checkin" reminder
    // only while check-in is enabled. Logs why it refuses.
    static bool canReceiveLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    // The stored configuration's checkinenabled is exactly "true".
    static bool isCheckinEnabled();
    // Appends the key to the received-key list and writes the user defaults.
    static void markNotificationAsReceived(const std::shared_ptr<UILocalNotification>& notification);
    // Upserts the reminder's row in a background save (the row that
    // findLocalNotificationInDatabasePredicate finds, else a new one), then
    // calls the completion (may be nil) on the main queue, telling whether
    // the save succeeded.
    static void saveLocalNotification(const std::shared_ptr<UILocalNotification>& notification,
                                      const std::function<void(bool stored)>& completion);
    // The stored row of a reminder, by type: "Checkin" by reservation and
    // leg, "PurchaseAncillary" by reservation, route and offer code, any
    // other type by the type alone.
    static std::shared_ptr<NSPredicate> findLocalNotificationInDatabasePredicate(
        const std::shared_ptr<UILocalNotification>& notification);
};

// The local reminders of the app and the in-app notification list.
//
// Scheduling: whenever the stored bookings may have changed (end of start-up,
// the settings manager's refresh, the front page's refresh, log-in, adding a
// booking, a check-in, either log-out), every pending reminder of the
// application is cancelled; then one background save deletes the list entries
// the bookings no longer justify (check-in reminders of legs no longer open for
// check-in, offers of extras that are gone or past their removal time), and on
// the main queue, once it has ended, "ORBNotificationUpdated" (object nil) is
// posted when it deleted anything, and every stored booking, in store order,
// gets its reminders again. The clean-up's save holds the background-save
// queue until the walk has ended: the walk reads the store once every
// background save set off before the call has been committed and merged, and
// no background save commits while it reads (those set off after the call
// wait for its end):
// - check-in: for the booking's flight open for check-in, at the real
//   departure on the device clock less 24 h;
// - extras: per route (by order) and offer (by order), at the route's first
//   departure less the offer's notify hours while the departure is further
//   away than that, 7 s after the walk while it is at least the remove hours
//   away, none closer;
// a date already past becomes 7 s after the walk. A reminder is not scheduled
// again while one with its identity key is pending, nor ever again once its
// key was received. A flight with no departure time gets no reminder (its
// date could not be worked out; the log says why), and the texts never show
// "(null)": the destination's IATA code stands in for its missing name, an
// empty text for a missing flight code or time. The walk reads the pending
// keys once and adds each key it schedules, so its cost grows with the number
// of reminders, not with its square.
//
// A reminder whose time passes while the app is not running is dropped by the
// platform, and nothing is stored for it at launch: the start-up's
// rescheduling brings each one that still applies back at 7 s after the walk
// (its key was never received), and an offer past its removal time stays
// gone.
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
// Every step is logged with the tag "LOCAL_NOTIFICATION". Class operations
// only, no state of its own beyond one walk. Called on the main thread; the
// saves run on the background-save queue, their completions on the main queue.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class BookingMO;
class FlightMO;
class NSDate;
class NSPredicate;
class PurchaseAncillaryNotificationMO;
class RouteMO;
class UILocalNotification;

// The user default holding the identity keys of the reminders received.
inline constexpr const char* kORBLocalNotificationListDefault = "no.quillfare.localNotificationList";

class ORBLocalNotificationManager : public NSObject {
public:
    // Called after the stored bookings changed: cancels and rebuilds every
    // reminder, as above. Returns at once; the clean-up ends after a
    // background save, then "ORBNotificationUpdated" (object nil) is posted
    // when it deleted anything and the reminders are scheduled, before any
    // background save set off after this call runs.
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
    // Cancels every pending reminder of the application.
    static void discardScheduledLocalNotifications();
    // The walk: every stored booking's reminders. Main thread.
    static void scheduleStoredBookings();

    // The booking's check-in reminder, for its flight open for check-in;
    // logs why there is none.
    static void scheduleCheckinNotificationsForBooking(const std::shared_ptr<BookingMO>& booking);
    static void scheduleCheckinNotification(const std::shared_ptr<BookingMO>& booking,
                                            const std::shared_ptr<FlightMO>& flight);
    // The departure on the device clock less 24 h, or 7 s from now when that
    // has passed; nil without a departure time.
    static std::shared_ptr<NSDate> checkinNotificationFireDate(const std::shared_ptr<FlightMO>& flight);
    // The alert body and the "text" value, with the destination as the texts write it.
    static std::shared_ptr<NSString> checkinNotificationAlertBody(const std::shared_ptr<FlightMO>& flight,
                                                                  const std::shared_ptr<NSString>& destination);
    static std::shared_ptr<NSString> checkinNotificationText(const std::shared_ptr<FlightMO>& flight,
                                                             const std::shared_ptr<NSString>& destination);
    // The booking's extras reminders: routes and offers by order, each
    // offer's date from its notify and remove hours.
    static void schedulePurchaseAncillaryNotificationsForBooking(const std::shared_ptr<BookingMO>& booking);
    // One extras reminder; an offer missing any of its texts or codes is skipped.
    static void schedulePurchseLocalNotificationWithFireDate(
        const std::shared_ptr<NSDate>& fireDate, const std::shared_ptr<PurchaseAncillaryNotificationMO>& offer,
        const std::shared_ptr<RouteMO>& route);
    // Schedules unless one with the same key is pending or the key was received.
    static void tryScheduleLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    // NO for an empty key.
    static bool localNotificationIsAlreadyScheduled(const std::shared_ptr<UILocalNotification>& notification);
    static bool localNotificationWasReceivedEarlier(const std::shared_ptr<UILocalNotification>& notification);

    // The three clean-ups of NotificationMO in one background save, in order,
    // committed and merged; then, on the main thread while that save still
    // holds the background-save queue, the log line and the broadcast, and the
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

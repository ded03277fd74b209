// Keeps the in-app notification list in step with the stored bookings when
// they have changed: the entries made from local notifications that the
// bookings no longer justify (check-in reminders of legs no longer open for
// check-in, offers of extras that are gone or past their removal time) are
// deleted in one background save.
//
// Cancelling and scheduling the platform's reminders, and storing a fired
// reminder, are not done by this class yet: rescheduling is the clean-up of
// the stored entries only.
//
// Class operations only, no state. Called on the main thread; the clean-up
// runs on the background-save queue and its announcement on the main queue.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSObject.h"

class ORBLocalNotificationManager : public NSObject {
public:
    // Called after the stored bookings changed. Returns at once; the clean-up
    // ends after a background save, then "ORBNotificationUpdated" (object nil)
    // is posted when it deleted anything.
    static void scheduleLocalNotifications();

    std::string className() const override { return "ORBLocalNotificationManager"; }

private:
    // The three clean-ups of NotificationMO in one background save, in order;
    // then, on the main queue, the log line and the broadcast, and the
    // completion (may be nil).
    static void deleteUselessNotificationsCompletion(const std::function<void()>& completion);
};

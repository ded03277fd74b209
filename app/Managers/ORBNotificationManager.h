// The face of the notification service for the rest of the app: it adds the
// current position, the stored push token (user default "deviceToken") and
// the logged-in user's phone number to the calls. Callbacks pass through
// unchanged.
#pragma once

#include <memory>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NotificationMO;

// Posted on the main thread when the in-app notification list may have
// changed: after each message fetch of the bookings refresh (with its result
// object) and after a clean-up that deleted entries (without object).
inline constexpr NSStringConstant ORBNotificationUpdatedNotification{"ORBNotificationUpdated"};

// The user default that holds the push token as a hex text.
inline constexpr const char* kORBDeviceTokenDefault = "deviceToken";

class ORBNotificationManager : public NSObject {
public:
    // Made once per process; nothing needs it beyond the class operations.
    static std::shared_ptr<ORBNotificationManager> sharedORBNotificationManager();

    // The message report with the stored token, the logged-in user's
    // mobilePhone and the current position; without either it still goes out.
    static void fetchMessagesWithCallBack(const ORBServiceCallBack& callBack);
    static void registerDeviceToken(const std::shared_ptr<NSString>& token, const ORBServiceCallBack& callBack);
    static void addNotificationWithTitle(const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& text,
                                         const std::shared_ptr<NSString>& button,
                                         const std::shared_ptr<NSString>& messageType, bool isRead,
                                         const ORBServiceCallBack& callBack);
    static void deleteAllNotificationOfType(const std::shared_ptr<NSString>& type, const ORBServiceCallBack& callBack);
    // Deletes the row found by its date, title and text when its type is still the row's type.
    static void deleteNotification(const std::shared_ptr<NotificationMO>& notification,
                                   const ORBServiceCallBack& callBack);

    std::string className() const override { return "ORBNotificationManager"; }
};

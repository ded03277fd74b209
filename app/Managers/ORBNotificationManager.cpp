/*
 * Passes the app's notification calls on to ORBNotificationService, filling in values that callers
 * would otherwise have to look up. The message report and the token registration read the position
 * from the shared ORBLocationManager at the moment of the call; the other operations forward their
 * arguments or unpack a row. The class operations keep no state between calls and hand callBack
 * over untouched.
 */
#include "Managers/ORBNotificationManager.h"

#include <mutex>

#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBUserManager.h"
#include "Services/ORBNotificationService.h"

std::shared_ptr<ORBNotificationManager> ORBNotificationManager::sharedORBNotificationManager() {
    static std::once_flag once;
    static std::shared_ptr<ORBNotificationManager> shared;
    std::call_once(once, [] { shared = std::make_shared<ORBNotificationManager>(); });
    return shared;
}

// Token and user are looked up afresh on each call, so a token stored or a login made since the
// last fetch is used. With nobody logged in the phone number goes out as null.
void ORBNotificationManager::fetchMessagesWithCallBack(const ORBServiceCallBack& callBack) {
    auto token = NSUserDefaults::standardUserDefaults()->stringForKey(kORBDeviceTokenDefault);
    auto user = ORBUserManager::getLoggedInUser();
    ORBNotificationService::messageReportToken(token, user ? user->mobilePhone() : nullptr,
                                               ORBLocationManager::sharedORBLocationManager()->currentLocation(),
                                               callBack);
}

// Sends the caller's token and does not itself write it to kORBDeviceTokenDefault, the place
// fetchMessagesWithCallBack reads from.
void ORBNotificationManager::registerDeviceToken(const std::shared_ptr<NSString>& token,
                                                 const ORBServiceCallBack& callBack) {
    ORBNotificationService::registerDeviceToken(
        token, ORBLocationManager::sharedORBLocationManager()->currentLocation(), callBack);
}

void ORBNotificationManager::addNotificationWithTitle(const std::shared_ptr<NSString>& title,
                                                      const std::shared_ptr<NSString>& text,
                                                      const std::shared_ptr<NSString>& button,
                                                      const std::shared_ptr<NSString>& messageType, bool isRead,
                                                      const ORBServiceCallBack& callBack) {
    ORBNotificationService::addNotificationWithTitle(title, text, button, messageType, isRead, callBack);
}

void ORBNotificationManager::deleteAllNotificationOfType(const std::shared_ptr<NSString>& type,
                                                         const ORBServiceCallBack& callBack) {
    ORBNotificationService::deleteAllNotificationOfType(type, callBack);
}

void ORBNotificationManager::deleteNotification(const std::shared_ptr<NotificationMO>& notification,
                                                const ORBServiceCallBack& callBack) {
    // No row: nil values, which find nothing to delete; the callback still gets YES.
    auto row = notification;
    // The service receives the row's four values rather than the managed object.
    ORBNotificationService::deleteNotificationWithType(
        row ? row->messageType() : nullptr, row ? row->messageTitle() : nullptr, row ? row->messageText() : nullptr,
        row ? row->messageDate() : nullptr, callBack);
}

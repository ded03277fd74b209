// The push-token registration, the message report and the local rows of the
// in-app notification list (the Notification entity). A row is local when its
// messageType is "Update", "Checkin" or "PurchaseAncillary"; every other row
// came from the server's message report.
#pragma once

#include <memory>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class CLLocation;
class NSManagedObjectContext;

// How long a local row outlives message reports after its messageDate.
inline constexpr double kORBLocalNotificationLifetime = 86400;

class ORBNotificationService : public NSObject {
public:
    // POST "V1/Notification/RegisterDevice" (registerDeviceParameters); nothing stored.
    static void registerDeviceToken(const std::shared_ptr<NSString>& token, const std::shared_ptr<CLLocation>& location,
                                    const ORBServiceCallBack& callBack);
    // POST "V1/Notification/MessageReport" (messageReportParameters); the
    // message-report save, then every Notification row by messageOrder,
    // descending. An answer whose "Notifications" is there but no list is
    // refused (NO, -333444) and the table stays as it was.
    static void messageReportToken(const std::shared_ptr<NSString>& token, const std::shared_ptr<NSString>& phone,
                                   const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);

    // The local operations: one background save each; their callback always gets YES.
    // The row with this title and type (made when missing) takes the texts and
    // type, messageDate = now, synchronizedCoreData = the distant future and
    // isRead = `isRead`; the result is every row of that type.
    static void addNotificationWithTitle(const std::shared_ptr<NSString>& title,
                                         const std::shared_ptr<NSString>& messageText,
                                         const std::shared_ptr<NSString>& messageButton,
                                         const std::shared_ptr<NSString>& messageType, bool isRead,
                                         const ORBServiceCallBack& callBack);
    // Deletes every row of the type; the result is the rows of that type still found (none).
    static void deleteAllNotificationOfType(const std::shared_ptr<NSString>& type, const ORBServiceCallBack& callBack);
    // Deletes the first row with that date, title and text when its type is
    // `type`; the callback gets YES and no result object.
    static void deleteNotificationWithType(const std::shared_ptr<NSString>& type,
                                           const std::shared_ptr<NSString>& title,
                                           const std::shared_ptr<NSString>& text, const std::shared_ptr<NSDate>& date,
                                           const ORBServiceCallBack& callBack);

    // "devicetoken" (left out when nil), "devicetype" = "IOS", "latitude", "longitude".
    static std::shared_ptr<NSDictionary> registerDeviceParameters(const std::shared_ptr<NSString>& token,
                                                                  const std::shared_ptr<CLLocation>& location);
    // "devicetoken" and "phonenumber" each only when not empty, "latitude", "longitude".
    static std::shared_ptr<NSDictionary> messageReportParameters(const std::shared_ptr<NSString>& token,
                                                                 const std::shared_ptr<NSString>& phone,
                                                                 const std::shared_ptr<CLLocation>& location);

    // The message-report save in `context`: every message of "Notifications"
    // (its "MessageText" URL-decoded) becomes a fresh row; an old row's isRead
    // and isShowed carry over to the new rows equal to it in type, title,
    // text, date and reservation (nil equals nil); local rows whose
    // messageDate lies at most a day back are kept; every other old row is
    // deleted; the kept rows are numbered 0, 1, ... in messageOrder, the
    // server's messages first in answer order.
    static void saveMessageReport(const id& answer, const std::shared_ptr<NSManagedObjectContext>& context);

    std::string className() const override { return "ORBNotificationService"; }
};

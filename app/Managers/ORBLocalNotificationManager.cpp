#include "Managers/ORBLocalNotificationManager.h"

#include <atomic>
#include <utility>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBNotificationManager.h"
#include "UIKit/UILocalNotification.h"

namespace {

constexpr const char* kTag = "LOCAL_NOTIFICATION";

// A user-info value; nil when the notification, its user info or the key is missing.
id userInfoValue(const std::shared_ptr<UILocalNotification>& notification, const char* key) {
    auto info = notification ? notification->userInfo() : nullptr;
    return info ? info->objectForKey(key) : nullptr;
}

bool typeIs(const id& type, std::string_view name) {
    auto text = as<NSString>(type);
    return text && text->text() == name;
}

// The received-key list; a stored value that is not a list counts as an empty one.
std::shared_ptr<NSArray> receivedKeys() {
    auto keys = as<NSArray>(NSUserDefaults::standardUserDefaults()->objectForKey(kORBLocalNotificationListDefault));
    return keys ? keys : NSArray::array();
}

// The record the JSON mapping writes onto the row: each user-info value under
// the row's JSON name, a missing (or null) one left out.
std::shared_ptr<NSDictionary> recordOf(const std::shared_ptr<UILocalNotification>& notification) {
    static const std::pair<const char*, const char*> kFields[] = {
        {"type", "MessageType"}, {"pnr", "Pnr"},
        {"legRef", "LegRef"},    {"routeRef", "RouteRef"},
        {"gaCode", "GaCode"},    {"title", "MessageTitle"},
        {"text", "MessageText"}, {"button", "MessageButton"},
    };
    auto record = NSMutableDictionary::dictionary();
    for (const auto& [from, to] : kFields) {
        id value = userInfoValue(notification, from);
        if (value && value->valueKind() != NSValueKind::Null) record->setObjectForKey(value, to);
    }
    return record;
}

}  // namespace

void ORBLocalNotificationManager::scheduleLocalNotifications() { deleteUselessNotificationsCompletion(nullptr); }

void ORBLocalNotificationManager::deleteUselessNotificationsCompletion(const std::function<void()>& completion) {
    // Written by the save block on the save queue, read by the completion on the main queue.
    auto deletedSome = std::make_shared<std::atomic<bool>>(false);
    const char* function = __func__;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [deletedSome](const std::shared_ptr<NSManagedObjectContext>& context) {
            NotificationMO::deleteAllCheckinNotificationsWithSegmentsNotEligibleForCheckinInContext(context);
            NotificationMO::deleteAllPurchaseAncillaryNotificationsWithoutRelatedDataInContext(context);
            NotificationMO::deleteAllPurchaseAncillaryNotificationsWithOutdatedFireDateContext(context);
            deletedSome->store(context->hasChanges());
        },
        [deletedSome, completion, function] {
            if (deletedSome->load()) {
                NSLogFormat("[%@] Deleted some CHECKIN notifications without segments eligible for checkin %s[#%d] ",
                            NSStr(kTag), function, __LINE__);
                NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUpdatedNotification,
                                                                            nullptr);
            } else {
                NSLogFormat("[%@] Didn't found CHECKIN notifications without segments eligible for checkin %s[#%d] ",
                            NSStr(kTag), function, __LINE__);
            }
            if (completion) completion();
        });
}

void ORBLocalNotificationManager::receiveLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
    auto key = uniqueKeyForLocalNotification(notification);
    NSLogFormat("[%@] Received local notification, key: %@ %s[#%d] ", NSStr(kTag), key, __func__, __LINE__);
    if (!notification || !canReceiveLocalNotification(notification)) {
        NSLogFormat("[%@] Rejected local notification, key: %@ %s[#%d] ", NSStr(kTag), key, __func__, __LINE__);
        return;
    }
    const char* function = __func__;
    saveLocalNotification(notification, [notification, key, function](bool stored) {
        // A reminder that could not be stored keeps its key out of the list,
        // so that it is scheduled, and received, again.
        if (!stored) {
            NSLogFormat("[%@] Local notification could not be saved, key: %@ %s[#%d] ", NSStr(kTag), key, function,
                        __LINE__);
            return;
        }
        NSLogFormat("[%@] Saved local notification, key: %@ %s[#%d] ", NSStr(kTag), key, function, __LINE__);
        markNotificationAsReceived(notification);
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUpdatedNotification, nullptr);
    });
}

std::shared_ptr<NSString> ORBLocalNotificationManager::uniqueKeyForLocalNotification(
    const std::shared_ptr<UILocalNotification>& notification) {
    if (!notification) return nullptr;
    std::string key;
    const char* separator = "";
    for (const char* part : {"type", "pnr", "legRef", "routeRef", "gaCode"}) {
        id value = userInfoValue(notification, part);
        key += separator;
        key += value ? value->descriptionText() : "#";
        separator = "_";
    }
    return NSStr(key);
}

bool ORBLocalNotificationManager::canReceiveLocalNotification(
    const std::shared_ptr<UILocalNotification>& notification) {
    auto key = uniqueKeyForLocalNotification(notification);
    if (receivedKeys()->containsObject(key)) {
        NSLogFormat("[%@] Local notification was received earlier, key: %@ %s[#%d] ", NSStr(kTag), key, __func__,
                    __LINE__);
        return false;
    }
    if (typeIs(userInfoValue(notification, "type"), NotificationType_Checkin) && !isCheckinEnabled()) {
        NSLogFormat("[%@] CHECKIN notification can't be received, 'Checkin' option is disabled, key: %@ %s[#%d] ",
                    NSStr(kTag), key, __func__, __LINE__);
        return false;
    }
    return true;
}

bool ORBLocalNotificationManager::isCheckinEnabled() {
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    auto enabled = configuration ? configuration->checkinenabled() : nullptr;
    return enabled && enabled->text() == "true";
}

void ORBLocalNotificationManager::markNotificationAsReceived(const std::shared_ptr<UILocalNotification>& notification) {
    auto key = uniqueKeyForLocalNotification(notification);
    if (!key) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(receivedKeys()->arrayByAddingObject(key), kORBLocalNotificationListDefault);
    (void)defaults->synchronize();
}

void ORBLocalNotificationManager::saveLocalNotification(const std::shared_ptr<UILocalNotification>& notification,
                                                        const std::function<void(bool stored)>& completion) {
    auto record = recordOf(notification);
    auto predicate = findLocalNotificationInDatabasePredicate(notification);
    // Set by the error handler on the save queue, read by the completion on the main queue.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [record, predicate](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto row = NotificationMO::findFirstWithPredicate(predicate, context);
            row = as<NotificationMO>(
                managedObjectFromJSON(record, row, NotificationMO::entityDescriptionInContext(context), context));
            if (!row) return;
            row->setMessageOrderValue(0);
            row->setMessageDate(NSDate::date());
            row->setSynchronizedCoreData(NSDate::distantFuture());
            row->setIsReadValue(false);
        },
        [failed, completion] {
            if (completion) completion(!failed->load());
        },
        [failed](const std::shared_ptr<NSError>&) { failed->store(true); });
}

std::shared_ptr<NSPredicate> ORBLocalNotificationManager::findLocalNotificationInDatabasePredicate(
    const std::shared_ptr<UILocalNotification>& notification) {
    id type = userInfoValue(notification, "type");
    id pnr = userInfoValue(notification, "pnr");
    if (typeIs(type, NotificationType_Checkin)) {
        return NSPredicate::predicateWithFormat("messageType == %@ AND pnr == %@ AND legRef == %@", type, pnr,
                                                userInfoValue(notification, "legRef"));
    }
    if (typeIs(type, NotificationType_PurchaseAncillary)) {
        return NSPredicate::predicateWithFormat("messageType == %@ AND pnr == %@ AND routeRef == %@ AND gaCode == %@",
                                                type, pnr, userInfoValue(notification, "routeRef"),
                                                userInfoValue(notification, "gaCode"));
    }
    return NSPredicate::predicateWithFormat("messageType == %@", type);
}

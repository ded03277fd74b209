#include "Managers/ORBLocalNotificationManager.h"

#include <atomic>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryNotificationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBNotificationManager.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILocalNotification.h"

namespace {

constexpr const char* kTag = "LOCAL_NOTIFICATION";
// A reminder whose time has passed fires this long after the call.
constexpr NSTimeInterval kSoon = 7;
constexpr NSTimeInterval kSecondsPerHour = 3600;
constexpr NSTimeInterval kCheckinLead = 24 * kSecondsPerHour;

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

// The keys a rescheduling walk tests against, read once when it starts: the
// reminders pending then (and each one the walk schedules, added as it goes)
// and the received-key list. Asking the platform for its pending list copies
// and sorts the whole list, so asking it for every reminder made a walk over
// n reminders cost n * n; the answers are the same, since nothing else
// schedules or receives while the walk runs on the main thread.
struct LocalNotificationWalkKeys {
    std::unordered_set<std::string> pending;
    std::unordered_set<std::string> received;
    // The check-in reminder's localised texts, looked up once per walk
    // rather than four lookups per booking.
    std::unordered_map<std::string, std::shared_ptr<NSString>> texts;
};
// The running walk's keys; nil outside a walk. Main thread only.
LocalNotificationWalkKeys* runningLocalNotificationWalk = nullptr;

std::string keyText(const std::shared_ptr<NSString>& key) { return key ? key->text() : std::string(); }

// The localised text of key; inside a walk, looked up once.
std::shared_ptr<NSString> reminderText(const char* key) {
    if (!runningLocalNotificationWalk) return NSLocalizedString(key, "");
    auto& text = runningLocalNotificationWalk->texts[key];
    if (!text) text = NSLocalizedString(key, "");
    return text;
}

// Text for a reminder's texts: never nil, so that no "(null)" is written into
// them (and, once received, into the stored row for good).
std::shared_ptr<NSString> textOrEmpty(const std::shared_ptr<NSString>& text) { return text ? text : NSStr(""); }

// Where the trip goes, for the texts: the airport's name, its IATA code while
// the route has no record of it, else empty.
std::shared_ptr<NSString> destinationForLocalNotification(const std::shared_ptr<BookingMO>& booking) {
    if (auto name = booking->destinationAirportDisplayName()) return name;
    return textOrEmpty(booking->destinationAirportCode());
}

// The date `seconds` from `departure`; now + 7 s when that has passed.
std::shared_ptr<NSDate> fireDateBefore(const std::shared_ptr<NSDate>& departure, NSTimeInterval seconds) {
    auto date = departure->dateByAddingTimeInterval(-seconds);
    auto now = NSDate::date();
    return date->timeIntervalSinceReferenceDate() < now->timeIntervalSinceReferenceDate()
               ? now->dateByAddingTimeInterval(kSoon)
               : date;
}

}  // namespace

void ORBLocalNotificationManager::scheduleLocalNotifications() {
    discardScheduledLocalNotifications();
    deleteUselessNotificationsCompletion([] { scheduleStoredBookings(); });
}

void ORBLocalNotificationManager::scheduleStoredBookings() {
    LocalNotificationWalkKeys keys;
    if (auto application = UIApplication::sharedApplication()) {
        for (const auto& pending : application->scheduledLocalNotifications())
            keys.pending.insert(keyText(uniqueKeyForLocalNotification(pending)));
    }
    const auto received = receivedKeys();
    for (const auto& key : *received) {
        if (auto text = as<NSString>(key)) keys.received.insert(text->text());
    }
    // Set for the walk, and cleared however it ends.
    struct RunningWalk {
        explicit RunningWalk(LocalNotificationWalkKeys* keys) { runningLocalNotificationWalk = keys; }
        ~RunningWalk() { runningLocalNotificationWalk = nullptr; }
        RunningWalk(const RunningWalk&) = delete;
        RunningWalk& operator=(const RunningWalk&) = delete;
    } running(&keys);
    // Every stored booking in store order, travelled ones too.
    for (const auto& booking : objectsOfArray<BookingMO>(BookingMO::findAll())) {
        scheduleCheckinNotificationsForBooking(booking);
        schedulePurchaseAncillaryNotificationsForBooking(booking);
    }
}

void ORBLocalNotificationManager::discardScheduledLocalNotifications() {
    if (auto application = UIApplication::sharedApplication()) application->cancelAllLocalNotifications();
}

// The check-in reminder.

void ORBLocalNotificationManager::scheduleCheckinNotificationsForBooking(const std::shared_ptr<BookingMO>& booking) {
    auto flight = booking->findFlightAvailableForCheckin();
    if (!flight) {
        NSLogFormat(
            "[%@] Can't schedule CHECKIN notification for booking, no flight available for checkin, pnr: %@ "
            "%s[#%d] ",
            NSStr(kTag), booking->reference(), __func__, __LINE__);
        return;
    }
    scheduleCheckinNotification(booking, flight);
}

void ORBLocalNotificationManager::scheduleCheckinNotification(const std::shared_ptr<BookingMO>& booking,
                                                              const std::shared_ptr<FlightMO>& flight) {
    auto fireDate = checkinNotificationFireDate(flight);
    // Without a departure time there is nothing to count back from: a nil
    // fire date would fire at once, and the key would then be remembered for
    // good, for a flight whose time is not known yet.
    if (!fireDate) {
        NSLogFormat(
            "[%@] Can't schedule CHECKIN notification for booking, no departure time for flight, pnr: %@, "
            "legRef: %@ %s[#%d] ",
            NSStr(kTag), booking->reference(), flight->legRef(), __func__, __LINE__);
        return;
    }
    // Both texts name the destination: read from the store once.
    const auto destination = destinationForLocalNotification(booking);
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSStr(NotificationType_Checkin), NSStr("type"));
    if (auto reference = booking->reference()) info->setObjectForKey(reference, NSStr("pnr"));
    if (auto leg = flight->legRef()) info->setObjectForKey(leg, NSStr("legRef"));
    info->setObjectForKey(reminderText("E_28_CHECKIN_READY"), NSStr("title"));
    info->setObjectForKey(checkinNotificationText(flight, destination), NSStr("text"));
    info->setObjectForKey(reminderText("E_28_CHECKIN"), NSStr("button"));

    auto notification = UILocalNotification::notification();
    notification->setFireDate(fireDate);
    notification->setTimeZone(NSTimeZone::defaultTimeZone());
    notification->setRepeatInterval(0);
    notification->setAlertBody(checkinNotificationAlertBody(flight, destination));
    notification->setUserInfo(info);
    tryScheduleLocalNotification(notification);
}

std::shared_ptr<NSDate> ORBLocalNotificationManager::checkinNotificationFireDate(
    const std::shared_ptr<FlightMO>& flight) {
    auto departure = flight->realDepartureDeviceDateTime();
    return departure ? fireDateBefore(departure, kCheckinLead) : nullptr;
}

std::shared_ptr<NSString> ORBLocalNotificationManager::checkinNotificationAlertBody(
    const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<NSString>& destination) {
    return NSString::stringWithFormat(reminderText("E_28_CHECKIN_READY_IN_APP_NOTIFICATION")->text(),
                                      textOrEmpty(flight->flightCode()), destination);
}

std::shared_ptr<NSString> ORBLocalNotificationManager::checkinNotificationText(
    const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<NSString>& destination) {
    // The time to departure as it is now, at scheduling; empty once departed.
    return NSString::stringWithFormat(reminderText("E_28_CHECKIN_READY_MSG")->text(), destination,
                                      textOrEmpty(flight->formatTimeToDeparture()));
}

// The extras reminders.

void ORBLocalNotificationManager::schedulePurchaseAncillaryNotificationsForBooking(
    const std::shared_ptr<BookingMO>& booking) {
    for (const auto& route : sortedArrayByOrderProperty<RouteMO>(booking->routeList())) {
        auto flight = route->firstFlight();
        if (!flight) {
            NSLogFormat(
                "[%@] Can't schedule PURCHASE ANCILLARY notification for booking, no flight for route, pnr: "
                "%@, routeRef: %@ %s[#%d] ",
                NSStr(kTag), booking->reference(), route->routeRef(), __func__, __LINE__);
            continue;
        }
        auto departure = flight->realDepartureDeviceDateTime();
        const double hours = flight->timeUntilDepartureInHours();
        if (!departure || std::isnan(hours)) {
            NSLogFormat(
                "[%@] Can't schedule PURCHASE ANCILLARY notification for booking, no departure time for "
                "flight, pnr: %@, routeRef: %@ %s[#%d] ",
                NSStr(kTag), booking->reference(), route->routeRef(), __func__, __LINE__);
            continue;
        }
        for (const auto& offer :
             sortedArrayByOrderProperty<PurchaseAncillaryNotificationMO>(route->notificationList())) {
            // Whole hours as stored; in floating point, so that no value overflows.
            const double notify = offer->notifyHoursBeforeDepartureValue();
            const double remove = offer->removeHoursBeforeDepartureValue();
            std::shared_ptr<NSDate> fireDate;
            if (hours > notify) {
                fireDate = fireDateBefore(departure, notify * kSecondsPerHour);
            } else if (hours >= remove) {
                fireDate = NSDate::date()->dateByAddingTimeInterval(kSoon);
            } else {
                continue;
            }
            schedulePurchseLocalNotificationWithFireDate(fireDate, offer, route);
        }
    }
}

void ORBLocalNotificationManager::schedulePurchseLocalNotificationWithFireDate(
    const std::shared_ptr<NSDate>& fireDate, const std::shared_ptr<PurchaseAncillaryNotificationMO>& offer,
    const std::shared_ptr<RouteMO>& route) {
    auto booking = route->booking();
    auto reference = booking ? booking->reference() : nullptr;
    // Only a complete offer becomes a reminder.
    if (!reference || !route->routeRef() || !offer->gaCode() || !offer->title() || !offer->message() ||
        !offer->buttonText())
        return;
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSStr(NotificationType_PurchaseAncillary), NSStr("type"));
    info->setObjectForKey(reference, NSStr("pnr"));
    info->setObjectForKey(route->routeRef(), NSStr("routeRef"));
    info->setObjectForKey(offer->gaCode(), NSStr("gaCode"));
    info->setObjectForKey(offer->title(), NSStr("title"));
    info->setObjectForKey(offer->message(), NSStr("text"));
    info->setObjectForKey(offer->buttonText(), NSStr("button"));

    auto notification = UILocalNotification::notification();
    notification->setFireDate(fireDate);
    notification->setTimeZone(NSTimeZone::defaultTimeZone());
    notification->setRepeatInterval(0);
    notification->setAlertBody(offer->message());
    notification->setUserInfo(info);
    tryScheduleLocalNotification(notification);
}

// Handing a reminder to the platform.

void ORBLocalNotificationManager::tryScheduleLocalNotification(
    const std::shared_ptr<UILocalNotification>& notification) {
    auto key = uniqueKeyForLocalNotification(notification);
    auto date = notification->fireDate();
    if (localNotificationIsAlreadyScheduled(notification)) {
        NSLogFormat("[%@] Didn't schedule Local notification, it is already scheduled, key: %@, date: %@ %s[#%d] ",
                    NSStr(kTag), key, date, __func__, __LINE__);
        return;
    }
    if (localNotificationWasReceivedEarlier(notification)) {
        NSLogFormat("[%@] Didn't schedule Local notification, it was received earlier, key: %@, date: %@ %s[#%d] ",
                    NSStr(kTag), key, date, __func__, __LINE__);
        return;
    }
    auto application = UIApplication::sharedApplication();
    if (!application) return;
    application->scheduleLocalNotification(notification);
    if (runningLocalNotificationWalk) runningLocalNotificationWalk->pending.insert(keyText(key));
    NSLogFormat("[%@] Scheduled local notification, key: %@, date: %@ %s[#%d] ", NSStr(kTag), key, date, __func__,
                __LINE__);
}

bool ORBLocalNotificationManager::localNotificationIsAlreadyScheduled(
    const std::shared_ptr<UILocalNotification>& notification) {
    const auto key = keyText(uniqueKeyForLocalNotification(notification));
    if (key.empty()) return false;
    if (runningLocalNotificationWalk) return runningLocalNotificationWalk->pending.contains(key);
    auto application = UIApplication::sharedApplication();
    if (!application) return false;
    for (const auto& pending : application->scheduledLocalNotifications()) {
        if (keyText(uniqueKeyForLocalNotification(pending)) == key) return true;
    }
    return false;
}

bool ORBLocalNotificationManager::localNotificationWasReceivedEarlier(
    const std::shared_ptr<UILocalNotification>& notification) {
    auto key = uniqueKeyForLocalNotification(notification);
    if (!key || key->text().empty()) return false;
    if (runningLocalNotificationWalk) return runningLocalNotificationWalk->received.contains(key->text());
    return receivedKeys()->containsObject(key);
}

void ORBLocalNotificationManager::deleteUselessNotificationsCompletion(const std::function<void()>& completion) {
    const char* function = __func__;
    CDKCoreDataAction::saveDataInBackgroundWithBlock([completion, function](
                                                         const std::shared_ptr<NSManagedObjectContext>& context) {
        NotificationMO::deleteAllCheckinNotificationsWithSegmentsNotEligibleForCheckinInContext(context);
        NotificationMO::deleteAllPurchaseAncillaryNotificationsWithoutRelatedDataInContext(context);
        NotificationMO::deleteAllPurchaseAncillaryNotificationsWithOutdatedFireDateContext(context);
        const bool deletedSome = context && context->hasChanges();
        // Committed, and merged into the default context, before going on.
        if (deletedSome) CDK_saveWithErrorHandler(context, nullptr);
        // The rest runs on the main thread while this save still holds the
        // background-save queue. The walk that follows reads every booking's
        // routes, flights, segments and offers from the default context; a
        // background save commits to the store on the save queue and is merged
        // into the default context on the main thread only afterwards, so one
        // committing while the walk read (the deletion of a booking that a
        // refresh's answer sets off just after its caller has asked for the
        // reminders) left the walk faulting rows already gone: an inaccessible
        // object. Held here, every save set off before this one has been
        // committed and merged, and those set off after it wait for its end.
        dispatch_sync(dispatch_get_main_queue(), [&] {
            if (deletedSome) {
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

/*
 * Registers the device for notifications and keeps the stored ones in step with the server's
 * message report. A report replaces the stored messages in a single save: its rows are created
 * anew, take over the read and shown marks of the old rows they match, and stand beside local
 * notifications that are still young enough. Notifications can also be added or deleted locally,
 * without a request. Changes are made in the context handed to the save block, while lists for the
 * callback are read from the default context.
 */
#include "Services/ORBNotificationService.h"

#include <algorithm>
#include <vector>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray+Predicate.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"
#include "HTTPClient/NSString+UrlCoding.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Services/ORBServiceAnswers.h"

namespace {

constexpr const char* kNotificationTag = "NOTIFICATION";

// Nil and empty count alike for the report's parameters. registerDeviceParameters does not use
// this test and leaves out only a nil token, so an empty one is sent.
bool isEmpty(const std::shared_ptr<NSString>& text) { return !text || text->length() == 0; }

// A message of the report as the mapping gets it: "MessageText" URL-decoded.
// A text that does not decode (a broken escape, bytes that are not UTF-8),
// and a "MessageText" that is missing or not text, stay as they are.
std::shared_ptr<NSDictionary> decodedMessage(const std::shared_ptr<NSDictionary>& message) {
    // Works on a copy, so the server's answer itself stays unchanged. A "MessageText" of
    // "Gate%20B" reaches the mapping as "Gate B".
    auto copy = message->mutableCopy();
    if (auto text = as<NSString>(copy->objectForKey("MessageText"))) {
        if (auto decoded = URLDecodedString(*text)) copy->setObjectForKey(decoded, "MessageText");
    }
    return copy;
}

// Run of the background save, then the callback with YES and a result object holding readBack().
void saveLocally(CDKCoreDataAction::ContextBlock save, std::function<id()> readBack,
                 const ORBServiceCallBack& callBack) {
    ORBSaveThenCallBack(std::move(save), std::move(readBack), std::make_shared<ORBJsonObject>(), callBack);
}

}  // namespace

std::shared_ptr<NSDictionary> ORBNotificationService::registerDeviceParameters(
    const std::shared_ptr<NSString>& token, const std::shared_ptr<CLLocation>& location) {
    auto parameters = NSMutableDictionary::dictionary();
    if (token) parameters->setObjectForKey(token, "devicetoken");
    parameters->setObjectForKey(NSStr("IOS"), "devicetype");
    ORBAddLocationParameters(*parameters, location);
    return parameters;
}

// Token and phone are each optional; with neither, the report is asked for with just what
// ORBAddLocationParameters adds.
std::shared_ptr<NSDictionary> ORBNotificationService::messageReportParameters(
    const std::shared_ptr<NSString>& token, const std::shared_ptr<NSString>& phone,
    const std::shared_ptr<CLLocation>& location) {
    auto parameters = NSMutableDictionary::dictionary();
    if (!isEmpty(token)) parameters->setObjectForKey(token, "devicetoken");
    if (!isEmpty(phone)) parameters->setObjectForKey(phone, "phonenumber");
    ORBAddLocationParameters(*parameters, location);
    return parameters;
}

// Merges a report into the store in passes whose order matters: create the new rows, let the old
// ones hand over their marks or be kept, delete the rest, then number what remains. It only
// changes the context; saving is up to the caller.
void ORBNotificationService::saveMessageReport(const id& answer,
                                               const std::shared_ptr<NSManagedObjectContext>& context) {
    // Taken before the loop below creates rows, so that it holds just what was stored earlier.
    // Fetched later, it could include the new rows, which would then be treated as old.
    auto oldRows = objectsOfArray<NotificationMO>(NotificationMO::findAllInContext(context));
    // This list decides two things at the end: old rows not in it are deleted, and a row's place
    // in it becomes its messageOrder. newRows holds the server's rows alone, for the matching
    // below.
    std::vector<std::shared_ptr<NotificationMO>> keep;
    auto newRows = NSMutableArray::array();

    auto dictionary = as<NSDictionary>(answer);
    auto messages = dictionary ? as<NSArray>(dictionary->objectForKey("Notifications")) : nullptr;
    auto entity = NotificationMO::entityDescriptionInContext(context);
    // With no list or an empty one the loop does not run, and the passes below then delete every
    // old row except the young local ones.
    for (std::size_t i = 0; messages && i < messages->count(); ++i) {
        auto message = as<NSDictionary>(messages->objectAtIndex(i));
        if (!message) {
            // The element cannot be a message; the others still are.
            NSLogFormat("[%@] Skipped message %d of the report: not a dictionary %s[#%d] ", NSStr(kNotificationTag),
                        static_cast<int>(i), __func__, __LINE__);
            continue;
        }
        // Nil in place of an existing row makes the mapping create a new one for each message,
        // even if the same message is already stored; the older copy goes in the deleting pass.
        auto row = as<NotificationMO>(managedObjectFromJSON(decodedMessage(message), nullptr, entity, context));
        if (!row) continue;
        newRows->addObject(row);
        keep.push_back(row);
    }

    // One moment for all rows, so that each age is measured against the same clock reading.
    auto now = NSDate::date();
    for (const auto& old : oldRows) {
        auto date = old->messageDate();
        // A local row whose age equals the lifetime exactly is still kept, and so is one dated in
        // the future, whose age is negative. A local row without a date cannot be aged and is
        // treated like a server row.
        if (old->isCreatedFromLocalNotification() && date &&
            now->timeIntervalSinceDate(*date) <= kORBLocalNotificationLifetime) {
            keep.push_back(old);
            continue;
        }
        // Messages are matched by content, all five fields together. The texts are comparable
        // because rows saved from earlier reports went through decodedMessage as well. If the
        // server changes one field, say the title, the message counts as new and the old marks are
        // not carried over.
        auto same = NSPredicate::predicateWithFormat(
            "(messageType == %@) AND (messageTitle == %@) AND (messageText == %@) AND (messageDate == %@) AND "
            "(pnr == %@)",
            old->messageType(), old->messageTitle(), old->messageText(), date, old->pnr());
        // Several new rows can match one old row, and each takes its marks. If several old rows
        // match the same new one, the last of them decides.
        for (const auto& row : objectsOfArray<NotificationMO>(filteredArrayUsingPredicate(*newRows, *same))) {
            row->setIsRead(old->isRead());
            row->setIsShowed(old->isShowed());
        }
    }
    // Deleting waits until the marks have been copied, so no row is read after its deletion. The
    // search compares object identity, not content, so an old row is not spared because an equal
    // new one exists.
    for (const auto& old : oldRows) {
        if (std::find(keep.begin(), keep.end(), old) == keep.end()) context->deleteObject(old);
    }
    int16_t order = 0;
    // Server rows come first in report order, then the kept local ones: two messages and one local
    // notification get 0, 1 and 2.
    for (const auto& row : keep) row->setMessageOrderValue(order++);
}

void ORBNotificationService::registerDeviceToken(const std::shared_ptr<NSString>& token,
                                                 const std::shared_ptr<CLLocation>& location,
                                                 const ORBServiceCallBack& callBack) {
    // Nothing is stored here; the server's result goes to the callback as it came.
    ORBAPIClient::sharedClient()->postPath(
        "V1/Notification/RegisterDevice", registerDeviceParameters(token, location),
        [callBack](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>& result) {
            if (callBack) callBack(true, result);
        },
        ORBServiceFailure(callBack));
}

void ORBNotificationService::messageReportToken(const std::shared_ptr<NSString>& token,
                                                const std::shared_ptr<NSString>& phone,
                                                const std::shared_ptr<CLLocation>& location,
                                                const ORBServiceCallBack& callBack) {
    ORBAPIClient::sharedClient()->postPath(
        "V1/Notification/MessageReport", messageReportParameters(token, phone, location),
        [callBack](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>& result) {
            id answer = ORBAnswerJSON(result);
            // This has to be checked before the save: saveMessageReport treats an answer without a
            // list like an empty report and would delete the stored server messages.
            if (ORBAnswerListIsUnusable(answer, "Notifications")) {
                ORBCallBackWithUnusableAnswer(kNotificationTag, "Notifications", callBack);
                return;
            }
            ORBSaveThenCallBack(
                [answer](const auto& context) { saveMessageReport(answer, context); },
                [] { return NotificationMO::findAllSortedBy("messageOrder", false, CDK_defaultContext()); }, result,
                callBack);
        },
        ORBServiceFailure(callBack));
}

// Adds a notification, or rewrites the stored one with the same title and type, so repeating a
// call does not pile up rows. The callback gets all notifications of that type, not only this one.
void ORBNotificationService::addNotificationWithTitle(const std::shared_ptr<NSString>& title,
                                                      const std::shared_ptr<NSString>& messageText,
                                                      const std::shared_ptr<NSString>& messageButton,
                                                      const std::shared_ptr<NSString>& messageType, bool isRead,
                                                      const ORBServiceCallBack& callBack) {
    // The block captures by value because it may run after this method has returned.
    saveLocally(
        [=](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto row = NotificationMO::findByMessageTitle(title, messageType, context);
            if (!row) row = NotificationMO::createInContext(context);
            // A text that is not given is left out (a dictionary holds no nil).
            auto local = NSMutableDictionary::dictionary();
            if (title) local->setObjectForKey(title, "MessageTitle");
            if (messageText) local->setObjectForKey(messageText, "MessageText");
            if (messageButton) local->setObjectForKey(messageButton, "MessageButton");
            if (messageType) local->setObjectForKey(messageType, "MessageType");
            (void)managedObjectFromJSON(local, row, NotificationMO::entityDescriptionInContext(context), context);
            // Set after the mapping, so that these values stand whatever the mapping wrote. Adding
            // the same notification again renews its date, from which saveMessageReport reckons a
            // local notification's age.
            row->setMessageDate(NSDate::date());
            row->setSynchronizedCoreData(NSDate::distantFuture());
            row->setIsReadValue(isRead);
        },
        [messageType] { return NotificationMO::findAllByType(messageType, CDK_defaultContext()); }, callBack);
}

void ORBNotificationService::deleteAllNotificationOfType(const std::shared_ptr<NSString>& type,
                                                         const ORBServiceCallBack& callBack) {
    saveLocally(
        [type](const std::shared_ptr<NSManagedObjectContext>& context) {
            // The rows are fetched from the saving context itself, since a context can delete only
            // its own objects.
            for (const auto& row : objectsOfArray<NotificationMO>(NotificationMO::findAllByType(type, context)))
                context->deleteObject(row);
        },
        [type] { return NotificationMO::findAllByType(type, CDK_defaultContext()); }, callBack);
}

// Deletes at most one notification. The callback gets YES whether or not a row was found, and a
// nil result, so it must not read the result. With nothing to read back, this goes to the save
// directly and not through saveLocally.
void ORBNotificationService::deleteNotificationWithType(const std::shared_ptr<NSString>& type,
                                                        const std::shared_ptr<NSString>& title,
                                                        const std::shared_ptr<NSString>& text,
                                                        const std::shared_ptr<NSDate>& date,
                                                        const ORBServiceCallBack& callBack) {
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [=](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto row = NotificationMO::findByDate(date, title, text, context);
            auto rowType = row ? row->messageType() : nullptr;
            // The lookup does not include the type, so it is compared here: a row of another type
            // stays, and a nil type deletes nothing.
            if (rowType && type && rowType->isEqualToString(type)) context->deleteObject(row);
        },
        [callBack] {
            if (callBack) callBack(true, nullptr);
        });
}

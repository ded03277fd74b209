#include "ORBLocalNotificationManager.h"

#include <atomic>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "NotificationMO.h"
#include "ORBNotificationManager.h"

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
                            NSStr("LOCAL_NOTIFICATION"), function, __LINE__);
                NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUpdatedNotification,
                                                                            nullptr);
            } else {
                NSLogFormat("[%@] Didn't found CHECKIN notifications without segments eligible for checkin %s[#%d] ",
                            NSStr("LOCAL_NOTIFICATION"), function, __LINE__);
            }
            if (completion) completion();
        });
}

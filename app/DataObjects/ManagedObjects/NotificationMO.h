// An entry of the in-app notification list: a server message, or one made
// from a local notification ("Update", "Checkin" for a booking's leg,
// "PurchaseAncillary" for an offer of extras on a route). The clean-ups remove
// entries that the stored bookings no longer justify; they run in this order
// in one context, and their deletions take effect when that context is saved.
#pragma once

#include <memory>
#include <vector>

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_NotificationMO.h"
#include "Foundation/NSStringConstant.h"

class NSDate;
class PurchaseAncillaryNotificationMO;
class SegmentMO;

// The messageType of the entries made from local notifications; other types come from the server.
inline constexpr NSStringConstant NotificationType_Checkin{"Checkin"};
inline constexpr NSStringConstant NotificationType_PurchaseAncillary{"PurchaseAncillary"};
inline constexpr NSStringConstant NotificationType_UpdateApplication{"Update"};

class NotificationMO : public _NotificationMO, public NSManagedObjectCDK<NotificationMO> {
public:
    bool isCreatedFromLocalNotification();
    // Server messages without a booking reference hide their button; local entries never do.
    bool mustHideButton();
    // For a "PurchaseAncillary" entry, the offer with its gaCode on the route
    // with its routeRef of the booking with its pnr, searched in the entry's
    // own context (the saved offers); nil for other kinds.
    std::shared_ptr<PurchaseAncillaryNotificationMO> findRelatedPurchaseNotification();
    // Some segment belongs to the booking pnr and the leg legRef.
    bool hasSegmentAmongSegments(const std::vector<std::shared_ptr<SegmentMO>>& segments);

    static std::shared_ptr<NotificationMO> findByDate(const std::shared_ptr<NSDate>& date,
                                                      const std::shared_ptr<NSString>& title,
                                                      const std::shared_ptr<NSString>& text, const Context& context);
    static std::shared_ptr<NotificationMO> findByMessageTitle(const std::shared_ptr<NSString>& title,
                                                              const std::shared_ptr<NSString>& type,
                                                              const Context& context);
    static std::shared_ptr<NSArray> findAllByType(const std::shared_ptr<NSString>& type, const Context& context);
    static std::shared_ptr<NSArray> findNotificationsSynchedEarlierThan(const std::shared_ptr<NSDate>& date,
                                                                        const Context& context);
    static std::shared_ptr<NSArray> findNotificationsByPurchaseAncillaryNotification(
        const std::shared_ptr<PurchaseAncillaryNotificationMO>& offer, const Context& context);

    // "Checkin" entries whose leg has no segment open for check-in in a check-in-allowed slice.
    static void deleteAllCheckinNotificationsWithSegmentsNotEligibleForCheckinInContext(const Context& context);
    // "PurchaseAncillary" entries whose offer is gone.
    static void deleteAllPurchaseAncillaryNotificationsWithoutRelatedDataInContext(const Context& context);
    // Entries of offers whose route's first flight leaves in fewer hours than
    // the offer's removeHoursBeforeDeparture.
    static void deleteAllPurchaseAncillaryNotificationsWithOutdatedFireDateContext(const Context& context);
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<NotificationMO>;

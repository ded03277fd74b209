/*
 * Finds notification entries and removes those the stored bookings no longer support. Entries are
 * tied to bookings, legs, routes and offers by comparing the values pnr, legRef, routeRef and
 * gaCode, either from an entry to its offer or segment or from an offer to its entries. Each
 * clean-up gathers candidates with a finder, tests them against that data and hands the ones to
 * remove to one helper that logs and deletes.
 */
#include "DataObjects/ManagedObjects/NotificationMO.h"

#include <algorithm>

#include "CoreData/NSManagedObjectContext.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryNotificationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

namespace {

// A nil type equals no name, so such an entry is treated as a server message.
bool typeIs(const std::shared_ptr<NSString>& type, const char* name) { return type && type->text() == name; }

// The callers pass their own __func__ and __LINE__, so the log names the clean-up that removed the
// entry; read in here, they would name this helper each time.
void logAndDelete(const std::shared_ptr<NotificationMO>& entry, const std::shared_ptr<NSManagedObjectContext>& context,
                  const char* function, int line) {
    NSLogFormat("[%@] Deleted notification, type %@, pnr %@, legRef %@, routeRef %@, gaCode %@ %s[#%d] ",
                NSStr("NOTIFICATION"), entry->messageType(), entry->pnr(), entry->legRef(), entry->routeRef(),
                entry->gaCode(), function, line);
    context->deleteObject(entry);
}

}  // namespace

bool NotificationMO::isCreatedFromLocalNotification() {
    auto type = messageType();
    return typeIs(type, "Update") || typeIs(type, "Checkin") || typeIs(type, "PurchaseAncillary");
}

bool NotificationMO::mustHideButton() {
    if (isCreatedFromLocalNotification()) return false;
    auto reference = pnr();
    return !reference || reference->length() == 0;
}

std::shared_ptr<PurchaseAncillaryNotificationMO> NotificationMO::findRelatedPurchaseNotification() {
    if (!typeIs(messageType(), "PurchaseAncillary")) return nullptr;
    // This is the mirror of findNotificationsByPurchaseAncillaryNotification: both compare the
    // same three values, so a change to one needs the same change in the other.
    return PurchaseAncillaryNotificationMO::findFirstWithPredicate(
        NSPredicate::predicateWithFormat("gaCode = %@ AND route.routeRef = %@ AND route.booking.reference = %@",
                                         gaCode(), routeRef(), pnr()),
        managedObjectContext());
}

bool NotificationMO::hasSegmentAmongSegments(const std::vector<std::shared_ptr<SegmentMO>>& segments) {
    auto reference = pnr();
    auto leg = legRef();
    return std::any_of(segments.begin(), segments.end(), [&](const std::shared_ptr<SegmentMO>& segment) {
        auto owner = segment->slice();
        auto booking = owner ? owner->booking() : nullptr;
        auto bookingReference = booking ? booking->reference() : nullptr;
        // Nil on both sides is no match. Booking and leg must fit on the same segment: an entry
        // for booking R1, leg 2 is not met by leg 1 of R1 together with leg 2 of R2.
        bool sameBooking = bookingReference && reference && bookingReference->isEqualToString(reference);
        bool sameLeg = leg && segment->legRef() && segment->legRef()->isEqual(leg.get());
        return sameBooking && sameLeg;
    });
}

std::shared_ptr<NotificationMO> NotificationMO::findByDate(const std::shared_ptr<NSDate>& date,
                                                           const std::shared_ptr<NSString>& title,
                                                           const std::shared_ptr<NSString>& text,
                                                           const Context& context) {
    return findFirstWithPredicate(
        NSPredicate::predicateWithFormat("messageDate == %@ AND messageTitle == %@ AND messageText == %@", date, title,
                                         text),
        context);
}

std::shared_ptr<NotificationMO> NotificationMO::findByMessageTitle(const std::shared_ptr<NSString>& title,
                                                                   const std::shared_ptr<NSString>& type,
                                                                   const Context& context) {
    return findFirstWithPredicate(
        NSPredicate::predicateWithFormat("messageTitle == %@ AND messageType == %@", title, type), context);
}

std::shared_ptr<NSArray> NotificationMO::findAllByType(const std::shared_ptr<NSString>& type, const Context& context) {
    return findAllWithPredicate(NSPredicate::predicateWithFormat("messageType == %@", type), context);
}

std::shared_ptr<NSArray> NotificationMO::findNotificationsSynchedEarlierThan(const std::shared_ptr<NSDate>& date,
                                                                             const Context& context) {
    // An entry without a synchronization date is included whatever the given date.
    return findAllWithPredicate(
        NSPredicate::predicateWithFormat("synchronizedCoreData < %@ OR synchronizedCoreData == nil", date), context);
}

std::shared_ptr<NSArray> NotificationMO::findNotificationsByPurchaseAncillaryNotification(
    const std::shared_ptr<PurchaseAncillaryNotificationMO>& offer, const Context& context) {
    // The offer must not be null. A missing route or booking does not end the search; nil goes
    // into the predicate in its place.
    auto route = offer->route();
    auto booking = route ? route->booking() : nullptr;
    return findAllWithPredicate(
        NSPredicate::predicateWithFormat("gaCode = %@ AND routeRef = %@ AND pnr = %@", offer->gaCode(),
                                         route ? route->routeRef() : nullptr, booking ? booking->reference() : nullptr),
        context);
}

void NotificationMO::deleteAllCheckinNotificationsWithSegmentsNotEligibleForCheckinInContext(const Context& context) {
    auto entries = objectsOfArray<NotificationMO>(findAllByType(NSStr("Checkin"), context));
    // Fetched once and shared by all entries. With no eligible segment the list is empty, so every
    // "Checkin" entry is deleted.
    auto eligible = SegmentMO::fetchAllSegmentsEligibleForCheckinInContext(context);
    for (const auto& entry : entries) {
        if (!entry->hasSegmentAmongSegments(eligible)) logAndDelete(entry, context, __func__, __LINE__);
    }
}

void NotificationMO::deleteAllPurchaseAncillaryNotificationsWithoutRelatedDataInContext(const Context& context) {
    for (const auto& entry : objectsOfArray<NotificationMO>(findAllByType(NSStr("PurchaseAncillary"), context))) {
        if (!entry->findRelatedPurchaseNotification()) logAndDelete(entry, context, __func__, __LINE__);
    }
}

void NotificationMO::deleteAllPurchaseAncillaryNotificationsWithOutdatedFireDateContext(const Context& context) {
    // The walk starts from the bookings, so an entry whose offer hangs from no booking's route is
    // not reached here; the clean-up for missing offers handles it.
    for (const auto& booking : objectsOfArray<BookingMO>(BookingMO::findAllInContext(context))) {
        for (const auto& route : sortedArrayByOrderProperty<RouteMO>(booking->routeList())) {
            auto flight = route->firstFlight();
            if (!flight) continue;
            // Taken once per route so that its offers are judged against the same moment; the
            // delay and the clock offset are already in it.
            const double hours = flight->timeUntilDepartureInHours();
            for (const auto& offer :
                 sortedArrayByOrderProperty<PurchaseAncillaryNotificationMO>(route->notificationList())) {
                // With a limit of 24, 23.5 hours removes the entries and exactly 24 keeps them.
                // After departure the hours are negative, below any limit of 0 or more; NaN, from
                // a flight without a departure, keeps the entries.
                if (!(hours < offer->removeHoursBeforeDepartureValue())) continue;
                for (const auto& entry :
                     objectsOfArray<NotificationMO>(findNotificationsByPurchaseAncillaryNotification(offer, context))) {
                    // Two offers on a route with the same gaCode find the same entries, and
                    // earlier deletions in this context may still be unsaved; the test keeps an
                    // entry from being logged and deleted twice.
                    if (!entry->isDeleted()) logAndDelete(entry, context, __func__, __LINE__);
                }
            }
        }
    }
}

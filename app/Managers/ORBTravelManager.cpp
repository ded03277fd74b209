/*
 * Puts the phone's position on the travel service's requests and pairs some of them with what the
 * store already holds. Plain operations forward to the service within the call. Those that return
 * a stored value read the default context first and leave the request to a queued block, so the
 * returned value is what was stored before that request. The two refreshes of all bookings share
 * one routine that starts the requests and counts them: one passes each answer on, the other
 * gathers the answers into a single one. The manager keeps no state between calls; the gathering
 * refresh holds its own in an object shared by its callbacks.
 */
#include "Managers/ORBTravelManager.h"

#include <mutex>
#include <optional>
#include <utility>

#include "CoreData/NSFetchedResultsController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBAvailabilityForm.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBUserManager.h"
#include "Services/ORBTravelService.h"

namespace {
// Reads the position held by the location manager at the moment of the call, so the place of the
// call decides how fresh a request's position is. Some methods below call it before queueing their
// block, others inside the block.
std::shared_ptr<CLLocation> phonePosition() {
    return ORBLocationManager::sharedORBLocationManager()->currentLocation();
}

// The block on a later turn of the main queue.
void onALaterTurn(dispatch_block_t block) { dispatch_async(dispatch_get_main_queue(), std::move(block)); }
}  // namespace

std::shared_ptr<ORBTravelManager> ORBTravelManager::sharedORBTravelManager() {
    // Threads that arrive together wait for one construction. The Private argument lets
    // make_shared use a public constructor whose parameter type is named only inside the class.
    static std::once_flag once;
    static std::shared_ptr<ORBTravelManager> shared;
    std::call_once(once, [] { shared = std::make_shared<ORBTravelManager>(Private{}); });
    return shared;
}

void ORBTravelManager::checkin(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<NSString>& flightCode,
                               const std::shared_ptr<NSString>& departurLocalTime,
                               const std::shared_ptr<NSString>& origin, const std::shared_ptr<NSArray>& travelers,
                               const ORBServiceCallBack& callBack) {
    // Nothing stored is returned here, so the request need not wait for a later turn: position and
    // service call both happen before this method returns. The upgrade, schedule-change and delay
    // calls below work the same way.
    ORBTravelService::checkin(pnr, flightCode, departurLocalTime, origin, travelers, phonePosition(), callBack);
}

void ORBTravelManager::upgradeAcceptPnr(const std::shared_ptr<NSString>& pnr,
                                        const std::shared_ptr<NSString>& originAirport,
                                        const std::shared_ptr<NSString>& desinationAirport,
                                        const std::shared_ptr<NSString>& departureLocalTime,
                                        const std::shared_ptr<NSString>& flightCode,
                                        const ORBServiceCallBack& callBack) {
    ORBTravelService::upgradeAcceptPnr(pnr, originAirport, desinationAirport, departureLocalTime, flightCode,
                                       phonePosition(), callBack);
}

void ORBTravelManager::upgradeAcceptNoChargePnr(const std::shared_ptr<NSString>& pnr,
                                                const std::shared_ptr<NSString>& originAirport,
                                                const std::shared_ptr<NSString>& desinationAirport,
                                                const std::shared_ptr<NSString>& departureLocalTime,
                                                const std::shared_ptr<NSString>& flightCode,
                                                const ORBServiceCallBack& callBack) {
    ORBTravelService::upgradeAcceptNoChargePnr(pnr, originAirport, desinationAirport, departureLocalTime, flightCode,
                                               phonePosition(), callBack);
}

void ORBTravelManager::acceptScheduleChangePnr(const std::shared_ptr<NSString>& pnr,
                                               const ORBServiceCallBack& callBack) {
    ORBTravelService::acceptChangedReservationPnr(pnr, phonePosition(), callBack);
}

void ORBTravelManager::delayInfoFlight(const std::shared_ptr<NSString>& flightCode,
                                       const std::shared_ptr<NSDate>& depatureDate,
                                       const ORBServiceCallBack& callBack) {
    ORBTravelService::delayInfoFlight(flightCode, depatureDate, phonePosition(), callBack);
}

void ORBTravelManager::delayInfoForAirport(const std::shared_ptr<NSString>& airportCode,
                                           const std::shared_ptr<NSDate>& date, int direction,
                                           const ORBServiceCallBack& callBack) {
    // The number becomes the service's word here: 1 is sent as "Departures", and an unlisted value
    // such as 7 as "All".
    ORBTravelService::delayInfoAirport(airportCode, date, stringFromDirectionEnum(direction), phonePosition(),
                                       callBack);
}

std::shared_ptr<BookingMO> ORBTravelManager::addAnonymousBookingPnr(const std::shared_ptr<NSString>& pnr,
                                                                    const std::shared_ptr<NSString>& lastName,
                                                                    const ORBServiceCallBack& callBack) {
    auto stored = BookingMO::findByPnr(pnr, CDK_defaultContext());
    if (callBack) {
        auto location = phonePosition();
        // Everything is captured by value because the parameters are references that may no longer
        // exist when the block runs; the shared pointers keep the strings and the position alive
        // until then.
        onALaterTurn([pnr, lastName, location, callBack] {
            ORBTravelService::anonymousBookingPnr(pnr, lastName, location, callBack);
        });
    }
    return stored;
}

std::shared_ptr<NSArray> ORBTravelManager::getAnonymouslyAddedBookings() {
    return BookingMO::findAnonymouslyAddedInContext(CDK_defaultContext());
}

std::shared_ptr<NSArray> ORBTravelManager::getBookingsCallBack(const ORBServiceCallBack& callBack) {
    // Read before anything is queued, so the array returned does not depend on the request below.
    auto stored = ArchivedBookingSummaryMO::findAllInContext(CDK_defaultContext());
    if (callBack) {
        auto location = phonePosition();
        onALaterTurn([location, callBack] { ORBTravelService::bookingsLocation(location, callBack); });
    }
    return stored;
}

std::shared_ptr<NSSet> ORBTravelManager::getActiveBookingsWithCallBack(const ORBServiceCallBack& callBack) {
    auto user = UserMO::findLoggedInUser();
    auto stored = user ? user->ticketSummaries() : nullptr;
    // The missing user is not checked here: with a callback the request is queued even when
    // nothing is stored to return.
    if (callBack) onALaterTurn([callBack] { ORBTravelService::activeBookingsWithLocation(phonePosition(), callBack); });
    return stored;
}

std::shared_ptr<BookingMO> ORBTravelManager::bookingPnr(const std::shared_ptr<NSString>& pnr,
                                                        const std::shared_ptr<CLLocation>&,
                                                        const ORBServiceCallBack& callBack) {
    auto stored = BookingMO::findByPnr(pnr, CDK_defaultContext());
    // The position is read inside the block, so a change between this call and the later turn
    // still reaches the request.
    if (callBack) onALaterTurn([pnr, callBack] { ORBTravelService::bookingPnr(pnr, phonePosition(), callBack); });
    return stored;
}

void ORBTravelManager::updateBookingWithPnr(const std::shared_ptr<NSString>& pnr,
                                            const std::function<void(bool success)>& completion) {
    (void)bookingPnr(pnr, nullptr, [completion](bool success, const std::shared_ptr<ORBBaseObject>&) {
        // The lambda around the completion is never empty, and that is what makes bookingPnr send
        // the request. Handing over an empty completion directly would count as "no callback" and
        // skip the fetch, hence the test in here.
        if (completion) completion(success);
    });
}

std::shared_ptr<AvailabilitySearchMO> ORBTravelManager::availabilityDay(
    const std::shared_ptr<ORBAvailabilityForm>& form, const ORBServiceCallBack& callBack) {
    // The lookup runs before the position is put into the form, so it sees the form as the caller
    // filled it in. A null form finds nothing, but with a callback the request below is still
    // made.
    auto stored = form ? AvailabilitySearchMO::findByForm(form, CDK_defaultContext()) : nullptr;
    if (callBack) {
        onALaterTurn([form, callBack] {
            // The form is shared with the caller, not copied: the caller's object receives the
            // position, and changes made to it before this block runs go into the search.
            if (form) form->setLocation(phonePosition());
            ORBTravelService::availabilityDay(form, callBack);
        });
    }
    return stored;
}

void ORBTravelManager::fetchAllBookingsWithCallBack(const ORBServiceCallBack& callBack) {
    (void)startAllBookingsRequests(callBack);
}

// The returned count must equal the number of requests handed this callback, because the
// single-answer refresh waits for exactly that many. A logged-in user with two bookings added by
// reference gives 3; no user and no such bookings gives 0.
std::size_t ORBTravelManager::startAllBookingsRequests(const ORBServiceCallBack& callBack) {
    std::size_t started = 0;
    auto location = phonePosition();
    auto user = ORBUserManager::getLoggedInUser();
    // The stored user alone is not enough: its logged-in flag must be set as well, otherwise only
    // the bookings added by reference are refreshed.
    if (user && user->loggedInValue()) {
        ORBTravelService::activeBookingsFullWithLocation(location, callBack);
        ++started;
    }
    // Taken after the profile's request has started and before any answer.
    auto anonymous = BookingMO::findAnonymouslyAddedInContext(CDK_defaultContext());
    for (const auto& booking : objectsOfArray<BookingMO>(anonymous)) {
        // Such a booking is requested by reference and last name together, so the name comes from
        // the booking's own locally stored field.
        ORBTravelService::anonymousBookingPnr(booking->reference(), booking->lastNameLocallyStored(), location,
                                              callBack);
        ++started;
    }
    return started;
}

void ORBTravelManager::fetchAllBookingsOnceWithCallBack(const ORBServiceCallBack& callBack) {
    // The state of one refresh, owned jointly by the callback copies and the queued block, so it
    // outlives this method and goes with the last of them. It has no lock and relies on the
    // answers arriving on the main queue.
    struct Pending {
        std::size_t answered = 0;
        std::optional<std::size_t> started;  // known once every request is on its way
        bool success = true;
        std::shared_ptr<ORBBaseObject> failure;
        ORBServiceCallBack callBack;
        // Hands the outcome on once; later calls do nothing.
        void finish() {
            // The callback is taken out before it is called, so a further finish, even one made
            // from within the callback, finds it empty.
            auto answer = std::exchange(callBack, nullptr);
            if (answer) answer(success, failure);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->callBack = callBack;
    const std::size_t started =
        startAllBookingsRequests([pending](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            ++pending->answered;
            // Only the first failure stores its result; later failures change nothing, and a later
            // success does not turn the outcome back.
            if (!success && pending->success) {
                pending->success = false;
                pending->failure = result;
            }
            // While the total is unknown, an answer is only counted; otherwise one arriving in the
            // middle of the sending could end the refresh too early. With three requests, the
            // first two answers leave 1 and 2 below 3, and the third finishes.
            if (pending->started && pending->answered >= *pending->started) pending->finish();
        });
    // From here on an answer can finish the refresh itself. When none was started, 0 >= 0 holds
    // and no answer will ever come, so the finish is queued; the queue also keeps the callback
    // from running before this method has returned.
    pending->started = started;
    // Nothing sent, or (should a request answer inside its own call) all answered already.
    if (pending->answered >= started) onALaterTurn([pending] { pending->finish(); });
}

std::shared_ptr<NSString> ORBTravelManager::stringFromDirectionEnum(int direction) {
    switch (direction) {
        case ORBFlightDirectionArrivals:
            return NSStr("Arrivals");
        case ORBFlightDirectionDepartures:
            return NSStr("Departures");
        // Takes ORBFlightDirectionAll (2) together with any number outside the enum, so the result
        // is never null for an unknown direction.
        default:
            return NSStr("All");
    }
}

std::shared_ptr<NSFetchedResultsController> ORBTravelManager::fetchResultControllerForAllBookingsWithDelegate(
    const std::shared_ptr<NSFetchedResultsControllerDelegate>& delegate) {
    // The departure date leads the sort and the reference decides between bookings with equal
    // dates.
    return BookingMO::fetchAllGroupedBy("reference", NSPredicate::predicateWithFormat("(isTraveled == NO)"),
                                        "firstDepartureLocalDateTime,reference", true, delegate, CDK_defaultContext());
}

std::shared_ptr<NSFetchedResultsController> ORBTravelManager::fetchResultControllerForAllHistoryBookingsWithDelegate(
    const std::shared_ptr<NSFetchedResultsControllerDelegate>& delegate) {
    // The null predicate filters nothing out. The sort starts with the key that forms the
    // sections, so the rows of one section stay together, and the departure time orders them
    // within it.
    return ArchivedBookingSummaryMO::fetchAllGroupedBy("order", nullptr, "order,departureScheduledLocalDateTime", true,
                                                       delegate, CDK_defaultContext());
}

// The face of the travel calls for the screens and the refresh timer: adds
// the phone's current position to every call of the travel service, hands
// back what is stored at once where a screen needs something to show, decides
// which requests a refresh of all bookings means, and builds the
// fetched-results controllers through which the front page and the travel
// history follow the store.
//
// An operation that returns a stored value makes its request on a later turn
// of the main queue (so the caller has shown the stored value before any
// answer can come), and none at all without a callback. Main thread only;
// callbacks run on the main queue.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class AvailabilitySearchMO;
class BookingMO;
class CLLocation;
class NSFetchedResultsController;
class NSFetchedResultsControllerDelegate;
class ORBAvailabilityForm;

// The direction of an airport's flight-status search.
enum ORBFlightDirection : int {
    ORBFlightDirectionArrivals = 0,
    ORBFlightDirectionDepartures = 1,
    ORBFlightDirectionAll = 2
};

class ORBTravelManager : public NSObject {
    struct Private {};

public:
    // Made once per process; nothing needs it beyond the class operations.
    static std::shared_ptr<ORBTravelManager> sharedORBTravelManager();
    explicit ORBTravelManager(Private) {}

    // The travel service's calls with the current position.
    static void checkin(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<NSString>& flightCode,
                        const std::shared_ptr<NSString>& departurLocalTime, const std::shared_ptr<NSString>& origin,
                        const std::shared_ptr<NSArray>& travelers, const ORBServiceCallBack& callBack);
    static void upgradeAcceptPnr(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<NSString>& originAirport,
                                 const std::shared_ptr<NSString>& desinationAirport,
                                 const std::shared_ptr<NSString>& departureLocalTime,
                                 const std::shared_ptr<NSString>& flightCode, const ORBServiceCallBack& callBack);
    static void upgradeAcceptNoChargePnr(const std::shared_ptr<NSString>& pnr,
                                         const std::shared_ptr<NSString>& originAirport,
                                         const std::shared_ptr<NSString>& desinationAirport,
                                         const std::shared_ptr<NSString>& departureLocalTime,
                                         const std::shared_ptr<NSString>& flightCode,
                                         const ORBServiceCallBack& callBack);
    static void acceptScheduleChangePnr(const std::shared_ptr<NSString>& pnr, const ORBServiceCallBack& callBack);
    static void delayInfoFlight(const std::shared_ptr<NSString>& flightCode,
                                const std::shared_ptr<NSDate>& depatureDate, const ORBServiceCallBack& callBack);
    // The direction is sent as stringFromDirectionEnum(direction).
    static void delayInfoForAirport(const std::shared_ptr<NSString>& airportCode, const std::shared_ptr<NSDate>& date,
                                    int direction, const ORBServiceCallBack& callBack);

    // The stored booking of the reference, or nil. With a callback: the
    // position is taken now, the request made on the next turn of the main queue.
    static std::shared_ptr<BookingMO> addAnonymousBookingPnr(const std::shared_ptr<NSString>& pnr,
                                                             const std::shared_ptr<NSString>& lastName,
                                                             const ORBServiceCallBack& callBack);
    // Every booking added by reference (default context).
    static std::shared_ptr<NSArray> getAnonymouslyAddedBookings();
    // Every stored travel-history summary. With a callback: the position is
    // taken now, the history fetched on a later turn of the main queue.
    static std::shared_ptr<NSArray> getBookingsCallBack(const ORBServiceCallBack& callBack);
    // The logged-in user's booking summaries (nil without a user). With a
    // callback, a later turn of the main queue takes the position and fetches them.
    static std::shared_ptr<NSSet> getActiveBookingsWithCallBack(const ORBServiceCallBack& callBack);
    // The stored booking of the reference, or nil. With a callback, a later
    // turn of the main queue takes the current position (the location given is
    // not used) and fetches the booking.
    static std::shared_ptr<BookingMO> bookingPnr(const std::shared_ptr<NSString>& pnr,
                                                 const std::shared_ptr<CLLocation>& location,
                                                 const ORBServiceCallBack& callBack);
    // bookingPnr with a callback that hands the success flag alone to the
    // completion (when there is one): the booking is fetched either way.
    static void updateBookingWithPnr(const std::shared_ptr<NSString>& pnr,
                                     const std::function<void(bool success)>& completion);
    // The stored search of the form, or nil. With a callback, a later turn of
    // the main queue puts the current position into the form and searches.
    static std::shared_ptr<AvailabilitySearchMO> availabilityDay(const std::shared_ptr<ORBAvailabilityForm>& form,
                                                                 const ORBServiceCallBack& callBack);

    // The refresh of all bookings: the profile's active bookings when a user
    // is logged in, and each booking added by reference (those stored when
    // the call is made), all with the position taken once, side by side.
    // The callback runs once per request started, in the order the answers
    // come, and never when none was started.
    static void fetchAllBookingsWithCallBack(const ORBServiceCallBack& callBack);
    // The same refresh, answered exactly once: after every request it started
    // has answered (success only when all succeeded; the result is the first
    // failure's, nil on success), or on the next turn of the main queue when it
    // started none. For a caller that must act once on the refreshed store.
    static void fetchAllBookingsOnceWithCallBack(const ORBServiceCallBack& callBack);

    // 0 "Arrivals", 1 "Departures", anything else "All".
    static std::shared_ptr<NSString> stringFromDirectionEnum(int direction);

    // Already fetched, in the default context, ascending: the bookings not
    // travelled, one section per "reference", sorted by
    // "firstDepartureLocalDateTime,reference"; and every history summary, one
    // section per "order", sorted by "order,departureScheduledLocalDateTime".
    static std::shared_ptr<NSFetchedResultsController> fetchResultControllerForAllBookingsWithDelegate(
        const std::shared_ptr<NSFetchedResultsControllerDelegate>& delegate);
    static std::shared_ptr<NSFetchedResultsController> fetchResultControllerForAllHistoryBookingsWithDelegate(
        const std::shared_ptr<NSFetchedResultsControllerDelegate>& delegate);

    std::string className() const override { return "ORBTravelManager"; }

private:
    // Starts the requests of a refresh of all bookings, each answering the
    // callback; the number started.
    static std::size_t startAllBookingsRequests(const ORBServiceCallBack& callBack);
};

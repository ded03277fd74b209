// The calls of the apps API under "V1/Travel/": the refresh of the profile's
// active bookings, one booking by reference, a booking added without a profile
// (reference and last name), the travel history and the booking summaries,
// check-in, the acceptance of a flight or schedule change, flight status by
// flight and by airport, and the availability search of the change of flight.
//
// Each call sends one request through the API client. Answers that are stored
// are written in one background save; the completion, on the main queue after
// the merge, reads the saved rows back from the default context into the
// result object's `result` and calls back with YES. Failures reach the
// callback through ORBAPIClient::callBackOnError and change nothing stored
// (but for the anonymous booking's -21, below). An answer whose list ("booking",
// "list", "OutboundRoutes", "ReturnRoutes") or flight ("FlightData") has the
// wrong shape is refused as a whole: NO with -333444, nothing stored.
// Positions travel as "%f" texts in bodies and latitude first in paths; days
// as "yyyy-MM-dd" in GMT. Every callback runs once, on the main queue.
#pragma once

#include <memory>

#include "DataObjects/ORBAppConstants.h"
#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class BookingMO;
class CLLocation;
class NSManagedObjectContext;
class ORBAvailabilityForm;

// The code with which the server refuses a booking added by reference that it
// does not know (or whose last name does not match).
inline constexpr int32_t kORBStatusUnknownBooking = -21;
// At most this many flight-status and availability answers are kept per kind.
inline constexpr std::size_t kORBStoredSearchLimit = 11;

class ORBTravelService : public NSObject {
public:
    // POST "V1/Travel/Checkin": "pnr", "flightcode", "departuredate" (the
    // server form, as given), "origin", "paxlist" (exactly as the caller built
    // it: dictionaries with "firstname", "lastname", "ticketnumber") and the
    // position. Nothing is stored.
    static void checkin(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<NSString>& flightCode,
                        const std::shared_ptr<NSString>& departurLocalTime, const std::shared_ptr<NSString>& origin,
                        const std::shared_ptr<NSArray>& travelers, const std::shared_ptr<CLLocation>& location,
                        const ORBServiceCallBack& callBack);
    // POST "V1/Travel/UpgradeAccept" (and UpgradeAcceptNoCharge): "pnr",
    // "originairport", "destinationairport", "newdeparturelocaldatetime",
    // "flightcode" and the position. Nothing is stored.
    static void upgradeAcceptPnr(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<NSString>& originAirport,
                                 const std::shared_ptr<NSString>& desinationAirport,
                                 const std::shared_ptr<NSString>& departureLocalTime,
                                 const std::shared_ptr<NSString>& flightCode,
                                 const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    static void upgradeAcceptNoChargePnr(const std::shared_ptr<NSString>& pnr,
                                         const std::shared_ptr<NSString>& originAirport,
                                         const std::shared_ptr<NSString>& desinationAirport,
                                         const std::shared_ptr<NSString>& departureLocalTime,
                                         const std::shared_ptr<NSString>& flightCode,
                                         const std::shared_ptr<CLLocation>& location,
                                         const ORBServiceCallBack& callBack);
    // POST "V1/Travel/AcceptChangedReservation": "pnr" and the position. Nothing is stored.
    static void acceptChangedReservationPnr(const std::shared_ptr<NSString>& pnr,
                                            const std::shared_ptr<CLLocation>& location,
                                            const ORBServiceCallBack& callBack);

    // GET "V1/Travel/AnonymousBooking/<reference>/<last name>/<lat>/<lon>",
    // unless the stored booking of the reference is not yet due
    // (ORBServiceHelper, threshold 0): then the callback runs before this
    // returns, with YES and the stored booking. Result: the stored booking of
    // the reference. A failure with -21 deletes that booking in a background
    // save after the callback has run; other failures leave it.
    static void anonymousBookingPnr(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<NSString>& lastName,
                                    const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    // POST "V1/Travel/Booking": "pnr" and the position. Result: the stored booking of the reference.
    static void bookingPnr(const std::shared_ptr<NSString>& pnr, const std::shared_ptr<CLLocation>& location,
                           const ORBServiceCallBack& callBack);
    // GET "V1/Travel/Bookings/<lat>/<lon>", unless the first stored history
    // row is not yet due (then at once with the stored history). Result: the
    // logged-in user's history (a set of ArchivedBookingSummaryMO).
    static void bookingsLocation(const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    // POST "V1/Travel/ActiveFullBookings" with the position only. The
    // completion writes "lastSyncronized", hands the first profile booking
    // with an unhandled cancellation that is not travelled to the title
    // (ORBTitleViewHooks, which posts "ORBUpdateTitleView" with it), then reads back
    // every booking not added by reference.
    static void activeBookingsFullWithLocation(const std::shared_ptr<CLLocation>& location,
                                               const ORBServiceCallBack& callBack);
    // GET "V1/Travel/ActiveBookings/<lat>/<lon>". Result: the logged-in user's ticketSummaries.
    static void activeBookingsWithLocation(const std::shared_ptr<CLLocation>& location,
                                           const ORBServiceCallBack& callBack);
    // GET "V1/Travel/DelayInfoFlight/<code>/<day>/<lat>/<lon>". Result: the
    // stored DelayInfoFlightMO of the code and day.
    static void delayInfoFlight(const std::shared_ptr<NSString>& flightCode,
                                const std::shared_ptr<NSDate>& departureDate,
                                const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    // GET "V1/Travel/DelayInfoAirport/<airport>/<day>/<direction>/<lat>/<lon>"
    // (direction "Arrivals", "Departures" or "All"). Result: the stored
    // DelayInfoAirportMO of the airport and day (the direction is no part of the key).
    static void delayInfoAirport(const std::shared_ptr<NSString>& airportCode, const std::shared_ptr<NSDate>& date,
                                 const std::shared_ptr<NSString>& direction,
                                 const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    // POST "V1/Travel/AvailabilityDay" with availabilityParameters(form).
    // Result: the stored AvailabilitySearchMO of the form.
    static void availabilityDay(const std::shared_ptr<ORBAvailabilityForm>& form, const ORBServiceCallBack& callBack);
    // Logs "Booking doesn't have routes" for a booking without routes; nothing else.
    static void validateBooking(const std::shared_ptr<BookingMO>& booking);

    // The body of AvailabilityDay: "origin", "destination" ("%@"),
    // "numberOfSeats" ("%i"), "departureDate" and "returnDate" (days; a nil
    // date leaves its key out), and the form's position.
    static std::shared_ptr<NSDictionary> availabilityParameters(const std::shared_ptr<ORBAvailabilityForm>& form);

    // The saves of the answers, each run inside one background save's block.
    // An element of a list that is not a dictionary is skipped.
    //
    // Active bookings: every element mapped onto the stored booking of its
    // "Reference" (made when missing) and marked not added by reference; then
    // every booking stamped before the save started and not added by reference is deleted.
    static void saveActiveBookings(const id& answer, const std::shared_ptr<NSManagedObjectContext>& context);
    // A booking added by reference: a new booking is marked added by
    // reference, a stored one keeps its mark; the last name is kept with it.
    static void saveAnonymousBookings(const id& answer, const std::shared_ptr<NSString>& lastName,
                                      const std::shared_ptr<NSManagedObjectContext>& context);
    static void saveBookings(const id& answer, const std::shared_ptr<NSManagedObjectContext>& context);
    // The travel history: the summaries of "list" numbered in groups per
    // reservation (see the source), the logged-in user's history replaced.
    static void saveTravelHistory(const id& answer, const std::shared_ptr<NSManagedObjectContext>& context);
    static void saveBookingSummaries(const id& answer, const std::shared_ptr<NSManagedObjectContext>& context);
    // Flight status of one flight and day (`day` the "yyyy-MM-dd" text).
    static void saveFlightStatus(const id& answer, const std::shared_ptr<NSString>& flightCode,
                                 const std::shared_ptr<NSString>& day,
                                 const std::shared_ptr<NSManagedObjectContext>& context);
    // Flight status of one airport and day: "FlighDataList" (spelled so); a
    // value that is not a list leaves the stored flights as they were.
    static void saveAirportStatus(const id& answer, const std::shared_ptr<NSString>& airportCode,
                                  const std::shared_ptr<NSString>& day,
                                  const std::shared_ptr<NSManagedObjectContext>& context);
    static void saveAvailability(const id& answer, const std::shared_ptr<ORBAvailabilityForm>& form,
                                 const std::shared_ptr<NSManagedObjectContext>& context);

    std::string className() const override { return "ORBTravelService"; }
};

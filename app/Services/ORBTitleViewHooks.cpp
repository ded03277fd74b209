/*
 * Keeps one pair of hooks for the whole program and calls the matching one before posting the
 * notification, so an observer runs after the hook has returned. Without an installed hook the
 * notification is still posted.
 */
#include "Services/ORBTitleViewHooks.h"

#include <utility>

#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ORBAppConstants.h"
#include "Foundation/NSNotificationCenter.h"

namespace {

struct Hooks {
    ORBTitleViewHooks::BookingHook bookingWithCancelledFlights;
    ORBTitleViewHooks::FlightHook flightWithCountDown;
};

// Installed before main runs (by a static initializer of the screens' layer)
// and only read afterwards.
Hooks& hooks() {
    // Built on the first call, so an install from another file's static initializer finds it
    // constructed, whatever order the initializers run in.
    static Hooks installed;
    return installed;
}

}  // namespace

void ORBTitleViewHooks::install(BookingHook bookingWithCancelledFlights, FlightHook flightWithCountDown) {
    hooks() = Hooks{std::move(bookingWithCancelledFlights), std::move(flightWithCountDown)};
}

void ORBTitleViewHooks::announceBookingWithCancelledFlights(const std::shared_ptr<BookingMO>& booking) {
    if (hooks().bookingWithCancelledFlights) hooks().bookingWithCancelledFlights(booking);
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBUpdateTitleView, booking);
}

void ORBTitleViewHooks::announceFlightWithCountDown(const std::shared_ptr<FlightMO>& flight) {
    if (hooks().flightWithCountDown) hooks().flightWithCountDown(flight);
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBUpdateTitleView, flight);
}

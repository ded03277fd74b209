// The bookings refresh and the upcoming-flight check find what the navigation
// title must announce (a booking whose flight was cancelled, the flight to
// count down to), but the title belongs to the screens above them. The
// screens' title-view generator installs these hooks when the program starts.
// Each announcement hands the object to its hook, when one is installed, and
// then posts "ORBUpdateTitleView" with it: one step on the calling thread (the
// main thread), so observers of the broadcast see the new state.
#pragma once

#include <functional>
#include <memory>

class BookingMO;
class FlightMO;

class ORBTitleViewHooks {
public:
    using BookingHook = std::function<void(const std::shared_ptr<BookingMO>&)>;
    using FlightHook = std::function<void(const std::shared_ptr<FlightMO>&)>;

    // Replaces both hooks (an empty function removes one).
    static void install(BookingHook bookingWithCancelledFlights, FlightHook flightWithCountDown);

    static void announceBookingWithCancelledFlights(const std::shared_ptr<BookingMO>& booking);
    static void announceFlightWithCountDown(const std::shared_ptr<FlightMO>& flight);
};

// The navigation title of every screen is chosen from three pieces of state
// that other parts of the app set: a booking whose flight was cancelled (set
// by the bookings refresh), the flight whose time to departure is counted down
// (set by the upcoming-flight check) and the booking the user is looking at
// (set by the front page). This is the shared keeper of that state; the title
// views are built from it on the main thread.
//
// The bookings held here are objects of the default context. A later refresh
// may delete a held booking from the store without clearing it here: whoever
// reads it must cope with an object that has left its context.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class BookingMO;
class FlightMO;

// Posted on the main thread, with the booking as object, when a refresh found
// a booking with a cancelled flight to announce in the title.
inline constexpr NSStringConstant ORBUpdateTitleView{"ORBUpdateTitleView"};

class ORBTitleViewGenerator : public NSObject {
    struct Private {};

public:
    // The shared generator, made once per process on first use.
    static std::shared_ptr<ORBTitleViewGenerator> sharedORBTitleViewGenerator();
    explicit ORBTitleViewGenerator(Private) {}

    std::shared_ptr<BookingMO> bookingWithCancelledFlights() const { return bookingWithCancelledFlights_; }
    void setBookingWithCancelledFlights(std::shared_ptr<BookingMO> booking) {
        bookingWithCancelledFlights_ = std::move(booking);
    }
    std::shared_ptr<FlightMO> flightWithCountDown() const { return flightWithCountDown_; }
    void setFlightWithCountDown(std::shared_ptr<FlightMO> flight) { flightWithCountDown_ = std::move(flight); }
    std::shared_ptr<BookingMO> selectedBooking() const { return selectedBooking_; }
    void setSelectedBooking(std::shared_ptr<BookingMO> booking) { selectedBooking_ = std::move(booking); }

    std::string className() const override { return "ORBTitleViewGenerator"; }

private:
    std::shared_ptr<BookingMO> bookingWithCancelledFlights_;
    std::shared_ptr<FlightMO> flightWithCountDown_;
    std::shared_ptr<BookingMO> selectedBooking_;
};

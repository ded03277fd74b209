// The navigation title of every screen. A screen asks for a logo or a text
// title (ORBViewController's TitleType, read by the side-menu container), and
// the generator decides from three pieces of state that other parts of the
// app set which view it really gets: a booking whose flight was cancelled
// (set by the bookings refresh) wins over everything, then no network, then
// the countdown to the flight departing next (set by the upcoming-flight
// check); the booking the user is looking at (set by the front page) only
// changes the countdown's first line.
//
// Every call builds a new view from the state at that moment; the generator
// keeps no views, so the container asks again on "ORBUpdateTitleView" and on
// network changes. Every view is 185 x 40 points; its texts are white and
// centred, with a dark shadow one point above.
//
// The bookings held here are objects of the default context. A later refresh
// may delete a held booking from the store without clearing it here; the
// views read such a booking safely (a deleted booking holds no flights, and
// one that can no longer be read at all counts as holding none).
//
// Main thread only; showContactInfo's save runs on the background-save queue
// in a context of its own.
#pragma once

#include <functional>
#include <memory>

#include "DataObjects/ORBAppConstants.h"
#include "Foundation/NSObject.h"

class BookingMO;
class FlightMO;
class NSString;
class UIView;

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

    // The logo title: the cancelled-flight view while a cancelled booking is
    // held, else the offline view while the apps API's host cannot be reached
    // (asked at this moment), else the countdown while a flight is held, else
    // "logo_navbar_quillfare.png" (109 x 26) centred 4 points below the middle.
    std::shared_ptr<UIView> showLogo();
    // The text title: the same choice, else the text on one line of
    // "HelveticaNeueLTStd-Bd" 16 at (0, 12, 185, 25).
    std::shared_ptr<UIView> showTitle(const std::shared_ptr<NSString>& text);
    // "APPBAR_OFFLINE" under "APPBAR_LAST_UPDATED" with the time of the last
    // bookings refresh (the user default "lastSyncronized"), or under
    // "APPBAR_NO_DATA" before the first one.
    std::shared_ptr<UIView> showOfflineStatus();
    // The cancelled-flight view while a cancelled booking is held, else the
    // offline view while the host cannot be reached, else the held flight's
    // time to departure under formatCountDownMessage.
    std::shared_ptr<UIView> showCountDown();
    // "APPBAR_FLIGHT_CANCELLED" over "APPBAR_TAP_FOR_HELP" in a button whose
    // touch-up-inside sends showContactInfo.
    std::shared_ptr<UIView> showCancelledFlights();
    // "COMMON_TIME_UNTIL_FIRST_DEPARTURE" while the selected booking does not
    // hold the countdown flight (both set), else "COMMON_TIME_UNTIL_DEPARTURE".
    std::shared_ptr<NSString> formatCountDownMessage();
    // The cancelled-flight view's action: marks the held booking's
    // cancellation as handled in the store (a background save that finds it
    // by its reference; nothing is saved when the reference cannot be read or
    // the booking has gone), lets the booking go, then runs the contact-screen
    // hook.
    void showContactInfo();

    // What showContactInfo does last: make a new contact screen the root of
    // the app's side-menu container, animated. Whoever owns the container
    // installs it; without one the step does nothing.
    void setContactScreenAsRootHook(std::function<void()> hook) { contactScreenAsRootHook_ = std::move(hook); }

    std::string className() const override { return "ORBTitleViewGenerator"; }

private:
    // The view that wins over a plain logo or text: cancelled flight, offline,
    // then (when asked) the countdown; nil when none does.
    std::shared_ptr<UIView> overridingView(bool countDownWins);
    std::shared_ptr<UIView> countDownView();

    std::shared_ptr<BookingMO> bookingWithCancelledFlights_;
    std::shared_ptr<FlightMO> flightWithCountDown_;
    std::shared_ptr<BookingMO> selectedBooking_;
    std::function<void()> contactScreenAsRootHook_;
};

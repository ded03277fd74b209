// What the bookings refresh and the upcoming-flight check announce for the
// title goes to the title-view generator. Installed before main runs in every
// program that links the screens' layer (app/CMakeLists.txt links this file
// into each of them, used or not).
#include <memory>

#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Services/ORBTitleViewHooks.h"

namespace {

[[maybe_unused]] const bool titleViewHooksInstalled = [] {
    ORBTitleViewHooks::install(
        [](const std::shared_ptr<BookingMO>& booking) {
            ORBTitleViewGenerator::sharedORBTitleViewGenerator()->setBookingWithCancelledFlights(booking);
        },
        [](const std::shared_ptr<FlightMO>& flight) {
            ORBTitleViewGenerator::sharedORBTitleViewGenerator()->setFlightWithCountDown(flight);
        });
    return true;
}();

}  // namespace

// The choose-flight box's delegate protocol, apart so that an adopter need not see the box.
#pragma once

#include <memory>

class BookingMO;
class FlightMO;
class ORBChooseFlightToChangeModal;

class ORBChooseFlightToChangeModalDelegate {
public:
    virtual ~ORBChooseFlightToChangeModalDelegate() = default;
    // The traveller chose the flight of the booking to change; expected to
    // remove the box.
    virtual void userWantsToChangeFlightInBookingFromModal(
        const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<BookingMO>& booking,
        const std::shared_ptr<ORBChooseFlightToChangeModal>& modal) = 0;
};

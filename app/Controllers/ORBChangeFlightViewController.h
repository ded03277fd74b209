// The screen where a traveller changes one flight of a booking to another
// departure.
//
// A first form: made with UIViewController::make (its interface file is
// named after the class), it keeps the booking and the flight and shows an
// empty screen with the logo title. The alternatives, the confirmation and the
// request grow this class in place. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class BookingMO;
class FlightMO;

class ORBChangeFlightViewController : public ORBViewController {
public:
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBChangeFlightViewController"; }

    std::shared_ptr<BookingMO> booking() const { return booking_; }
    void setBooking(const std::shared_ptr<BookingMO>& booking);
    std::shared_ptr<FlightMO> flight() const { return flight_; }
    void setFlight(const std::shared_ptr<FlightMO>& flight);

private:
    std::shared_ptr<BookingMO> booking_;
    std::shared_ptr<FlightMO> flight_;
};

#include "Controllers/ORBChangeFlightViewController.h"

#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"

void ORBChangeFlightViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                    const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

void ORBChangeFlightViewController::setBooking(const std::shared_ptr<BookingMO>& booking) { booking_ = booking; }

void ORBChangeFlightViewController::setFlight(const std::shared_ptr<FlightMO>& flight) { flight_ = flight; }

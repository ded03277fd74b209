#include "Controllers/Checkin/ORBCheckInVC.h"

#include "Controllers/ORBFrontpageController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"

void ORBCheckInVC::setBooking(const std::shared_ptr<BookingMO>& booking) { booking_ = booking; }

void ORBCheckInVC::setDelegate(const std::shared_ptr<ORBFrontpageController>& delegate) { delegate_ = delegate; }

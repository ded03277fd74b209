#include "Controllers/TripSummary/ORBTripSummaryViewController.h"

#include "DataObjects/ManagedObjects/BookingMO.h"

std::shared_ptr<ORBTripSummaryViewController> ORBTripSummaryViewController::initWithBooking(
    const std::shared_ptr<BookingMO>& booking) {
    auto summary = UIViewController::make<ORBTripSummaryViewController>();
    summary->booking_ = booking;
    return summary;
}

void ORBTripSummaryViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                   const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

// The summary of one booking: its flights, travellers and extras as a table.
//
// A first form: made for a booking, with a weak delegate and the logo title,
// it shows an empty screen from its interface file. The table, its rows and
// the extras grow this class in place. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class BookingMO;
class ORBTripSummaryViewControllerDelegate;

class ORBTripSummaryViewController : public ORBViewController {
public:
    // The summary of the booking (may be nil), from the interface file named
    // after the class.
    static std::shared_ptr<ORBTripSummaryViewController> initWithBooking(const std::shared_ptr<BookingMO>& booking);

    // The logo title.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBTripSummaryViewController"; }

    std::shared_ptr<BookingMO> booking() const { return booking_; }

    std::shared_ptr<ORBTripSummaryViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBTripSummaryViewControllerDelegate>& delegate) { delegate_ = delegate; }

private:
    std::shared_ptr<BookingMO> booking_;
    std::weak_ptr<ORBTripSummaryViewControllerDelegate> delegate_;
};

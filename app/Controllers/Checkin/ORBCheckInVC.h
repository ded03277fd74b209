// The check-in screen of one booking: who of its travellers checks in on the
// flight open for check-in.
//
// A first form: made with UIViewController::make (its interface file is named
// after the class), it keeps its booking and its delegate and shows an empty
// screen. The traveller list, the confirmation and the request grow this
// class in place. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIViewController.h"

class BookingMO;
class ORBFrontpageController;

class ORBCheckInVC : public UIViewController {
public:
    std::string className() const override { return "ORBCheckInVC"; }

    std::shared_ptr<BookingMO> booking() const { return booking_; }
    void setBooking(const std::shared_ptr<BookingMO>& booking);
    // Held strongly, as the grown screen holds it: the front page that opens
    // this screen outlives it, so no cycle stays.
    std::shared_ptr<ORBFrontpageController> delegate() const { return delegate_; }
    void setDelegate(const std::shared_ptr<ORBFrontpageController>& delegate);

private:
    std::shared_ptr<BookingMO> booking_;
    std::shared_ptr<ORBFrontpageController> delegate_;
};

// The box in which a traveller chooses which flight of a booking to change,
// from the nib "ORBChooseFlightToChangeView" with rounded corners and a
// shadow.
//
// A first form: it shows the booking's reference and no flights, and closes
// through its close button or the backdrop (remove). The list of changeable
// flights and the choice that tells the delegate grow this class in place.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Modals/ORBChooseFlightToChangeModalDelegate.h"
#include "Modals/ORBModalController.h"

class BookingMO;
class UIButton;

class ORBChooseFlightToChangeModal : public ORBModalController {
public:
    // Shows the box for the booking (may be nil) and answers it, already on
    // screen; nil when it cannot be shown. The list of displayed modals keeps
    // it alive; set the delegate right away.
    static std::shared_ptr<ORBChooseFlightToChangeModal> showFlightsWithBooking(
        const std::shared_ptr<BookingMO>& booking);

    std::string className() const override { return "ORBChooseFlightToChangeModal"; }

    std::shared_ptr<BookingMO> booking() const { return booking_; }
    // Shows the booking's reference in the message label.
    void setBooking(const std::shared_ptr<BookingMO>& booking);

    std::shared_ptr<ORBChooseFlightToChangeModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBChooseFlightToChangeModalDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UILabel> messageLabel() const { return messageLabel_.lock(); }
    std::shared_ptr<UIButton> closeButton() const { return closeButton_.lock(); }

    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    void viewDidUnload() override;
    void setValueForKey(const id& value, const std::string& key) override;

protected:
    ORBChooseFlightToChangeModal() = default;

private:
    void showReference();

    std::shared_ptr<BookingMO> booking_;
    std::weak_ptr<ORBChooseFlightToChangeModalDelegate> delegate_;
    std::weak_ptr<UILabel> messageLabel_;
    std::weak_ptr<UIButton> closeButton_;
};

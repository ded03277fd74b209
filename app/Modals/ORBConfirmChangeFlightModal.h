// The last question of a change of flight: a box, from the nib
// "ORBConfirmChangeFlightModal" with rounded corners and a shadow, that shows
// the chosen departure (times and airports, flight, duration, gate, status)
// with OK and Cancel. It decides nothing: both buttons only tell the delegate.
// The caller sets the delegate and sends populateView, since the flight
// arrives after the nib's content was prepared. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Modals/ORBConfirmChangeFlightModalDelegate.h"
#include "Modals/ORBModalController.h"

class FlightMO;
class UIButton;

class ORBConfirmChangeFlightModal : public ORBModalController {
public:
    // Shows the box for the flight and the booking's reference and answers
    // it, already on screen; nil when it cannot be shown. The list of
    // displayed modals keeps it alive.
    static std::shared_ptr<ORBConfirmChangeFlightModal> showWithFlightMOAndBooking(
        const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<NSString>& bookingReference);

    std::string className() const override { return "ORBConfirmChangeFlightModal"; }

    std::shared_ptr<FlightMO> selectedFlight() const { return selectedFlight_; }
    void setSelectedFlight(const std::shared_ptr<FlightMO>& flight) { selectedFlight_ = flight; }
    std::shared_ptr<NSString> boogkingPnr() const { return boogkingPnr_; }
    void setBoogkingPnr(const std::shared_ptr<NSString>& pnr) { boogkingPnr_ = pnr; }
    std::shared_ptr<ORBConfirmChangeFlightModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBConfirmChangeFlightModalDelegate>& delegate) { delegate_ = delegate; }

    std::shared_ptr<UIButton> okButton() const { return okButton_.lock(); }
    std::shared_ptr<UIButton> cancelButton() const { return cancelButton_.lock(); }
    std::shared_ptr<UILabel> fromLabel() const { return fromLabel_.lock(); }
    std::shared_ptr<UILabel> toLabel() const { return toLabel_.lock(); }
    std::shared_ptr<UILabel> flightNrLabel() const { return flightNrLabel_.lock(); }
    std::shared_ptr<UILabel> durationLabel() const { return durationLabel_.lock(); }
    std::shared_ptr<UILabel> gateLabel() const { return gateLabel_.lock(); }
    std::shared_ptr<UILabel> statusLabel() const { return statusLabel_.lock(); }

    // The value labels from the selected flight; nothing without one.
    void populateView();
    // The action of both buttons: tells the delegate.
    void pressedButton(const id& sender);

    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    void viewDidUnload() override;
    void setValueForKey(const id& value, const std::string& key) override;

protected:
    ORBConfirmChangeFlightModal() = default;

private:
    std::shared_ptr<ORBConfirmChangeFlightModal> selfModal() {
        return std::static_pointer_cast<ORBConfirmChangeFlightModal>(selfController());
    }

    std::shared_ptr<FlightMO> selectedFlight_;
    std::shared_ptr<NSString> boogkingPnr_;
    std::weak_ptr<ORBConfirmChangeFlightModalDelegate> delegate_;
    std::weak_ptr<UIButton> okButton_, cancelButton_;
    std::weak_ptr<UILabel> fromLabel_, toLabel_, flightNrLabel_, durationLabel_, gateLabel_, statusLabel_;
    std::weak_ptr<UILabel> headerTextLabel_, flightTextLabel_, flightTimeTextLabel_, gateTextLabel_, statusTextLabel_;
};

/*
 * Asks the traveller to confirm a change of flight, laying the chosen departure into a nib's
 * labels and handing a tap on either button to the delegate. The nib hook fills in what does not
 * depend on the flight, such as captions and button titles. The booking reference and the flight
 * are stored once the box is up, so the value labels need a further populateView. Label and button
 * outlets are weak, so each is locked before use and one that is not connected is skipped.
 */
#include "Modals/ORBConfirmChangeFlightModal.h"

#include "Controllers/ORBChangeFlightRules.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

std::shared_ptr<ORBConfirmChangeFlightModal> ORBConfirmChangeFlightModal::showWithFlightMOAndBooking(
    const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<NSString>& bookingReference) {
    auto modal = showNibNameWithRoundedCornersAndShadow<ORBConfirmChangeFlightModal>(
        NSStr("ORBConfirmChangeFlightModal"), nullptr, true);
    if (!modal) return nullptr;
    // The nib hook has already run by now. These setters only store, so the value labels stay as
    // the nib has them until populateView is called.
    modal->setBoogkingPnr(bookingReference);
    modal->setSelectedFlight(flight);
    return modal;
}

bool ORBConfirmChangeFlightModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    showTitleAndMessageOnPattern("bg_message_content.png");
    // On the showWithFlightMOAndBooking path no flight is set yet, so this returns without
    // touching a label.
    populateView();
    if (auto button = okButton()) button->setTitle(NSLocalizedString("COMMON_OK", ""), UIControlStateNormal);
    if (auto button = cancelButton()) button->setTitle(NSLocalizedString("COMMON_CANCEL", ""), UIControlStateNormal);
    const std::pair<std::weak_ptr<UILabel>*, const char*> captions[] = {
        {&headerTextLabel_, "F_19_CHANGE_FLIGHT"},    {&flightTextLabel_, "F_40B_FLIGHT_NUMBER"},
        {&statusTextLabel_, "F_40B_STATUS"},          {&gateTextLabel_, "COMMON_GATE"},
        {&flightTimeTextLabel_, "F_40B_FLIGHT_TIME"},
    };
    for (const auto& [label, key] : captions)
        if (auto caption = label->lock()) caption->setText(NSLocalizedString(key, ""));
    return true;
}

void ORBConfirmChangeFlightModal::populateView() {
    auto flight = selectedFlight_;
    if (!flight) return;
    auto setText = [](const std::weak_ptr<UILabel>& outlet, const std::shared_ptr<NSString>& text) {
        if (auto label = outlet.lock()) label->setText(text);
    };
    setText(durationLabel_, ORBFormatAndStringHelper::dontDisplayNullForString(flight->duration()));
    setText(flightNrLabel_, ORBFormatAndStringHelper::dontDisplayNullForString(flight->flightCode()));
    setText(gateLabel_, ORBFormatAndStringHelper::dontDisplayNullForString(flight->originGate()));
    // The status is worked out from both the cancelled flag and the estimated delay. It is a
    // snapshot: a later change to the flight shows only after another populateView.
    setText(statusLabel_,
            ORBChangeFlightRules::statusText(flight->isCancelledValue(), flight->estimatedDepartureDelayValue(),
                                             "COMMON_FLIGHT_CANCELLED_SHORT"));
    setText(fromLabel_, ORBChangeFlightRules::colloquialEndText(flight->departureLocalDateTime(), flight->origin()));
    setText(toLabel_, ORBChangeFlightRules::colloquialEndText(flight->arrivalLocalDateTime(), flight->destination()));
}

// The tapped button goes along so that the delegate can compare it with okButton() and
// cancelButton(). Without a living delegate nothing happens and the box stays.
void ORBConfirmChangeFlightModal::pressedButton(const id& sender) {
    if (auto delegate = delegate_.lock())
        delegate->userTappedButtonInORBMessageModal(as<UIButton>(sender), selfModal());
}

void ORBConfirmChangeFlightModal::viewDidUnload() {
    releaseBoxOutlets();
    okButton_.reset();
    cancelButton_.reset();
    for (auto* outlet :
         {&fromLabel_, &toLabel_, &flightNrLabel_, &durationLabel_, &gateLabel_, &statusLabel_, &headerTextLabel_,
          &flightTextLabel_, &flightTimeTextLabel_, &gateTextLabel_, &statusTextLabel_})
        outlet->reset();
    ORBModalController::viewDidUnload();
}

// Connects the nib's outlets by name. The name is compared by its text, and a key found neither in
// the table nor among the buttons goes to the base class, which knows the outlets the boxes share.
void ORBConfirmChangeFlightModal::setValueForKey(const id& value, const std::string& key) {
    const std::pair<const char*, std::weak_ptr<UILabel>*> labels[] = {
        {"fromLabel", &fromLabel_},
        {"toLabel", &toLabel_},
        {"flightNrLabel", &flightNrLabel_},
        {"durationLabel", &durationLabel_},
        {"gateLabel", &gateLabel_},
        {"statusLabel", &statusLabel_},
        {"headerTextLabel", &headerTextLabel_},
        {"flightTextLabel", &flightTextLabel_},
        {"flightTimeTextLabel", &flightTimeTextLabel_},
        {"gateTextLabel", &gateTextLabel_},
        {"statusTextLabel", &statusTextLabel_},
    };
    for (const auto& [name, outlet] : labels) {
        if (key == name) {
            *outlet = as<UILabel>(value);
            return;
        }
    }
    if (key == "okButton")
        okButton_ = as<UIButton>(value);
    else if (key == "cancelButton")
        cancelButton_ = as<UIButton>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

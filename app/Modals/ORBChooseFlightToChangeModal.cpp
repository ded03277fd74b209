#include "Modals/ORBChooseFlightToChangeModal.h"

#include "DataObjects/ManagedObjects/BookingMO.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

std::shared_ptr<ORBChooseFlightToChangeModal> ORBChooseFlightToChangeModal::showFlightsWithBooking(
    const std::shared_ptr<BookingMO>& booking) {
    auto modal = showNibNameWithRoundedCornersAndShadow<ORBChooseFlightToChangeModal>(
        NSStr("ORBChooseFlightToChangeView"), nullptr, true);
    if (modal) modal->setBooking(booking);
    return modal;
}

void ORBChooseFlightToChangeModal::setBooking(const std::shared_ptr<BookingMO>& booking) {
    booking_ = booking;
    showReference();
}

bool ORBChooseFlightToChangeModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    showTitleAndMessageOnPattern("bg_recieve_content.png");
    if (auto button = closeButton()) button->setTitle(NSLocalizedString("COMMON_OK", ""), UIControlStateNormal);
    showReference();
    return true;
}

void ORBChooseFlightToChangeModal::showReference() {
    if (auto label = messageLabel_.lock()) label->setText(booking_ ? booking_->reference() : nullptr);
}

void ORBChooseFlightToChangeModal::viewDidUnload() {
    releaseBoxOutlets();
    messageLabel_.reset();
    closeButton_.reset();
    ORBModalController::viewDidUnload();
}

void ORBChooseFlightToChangeModal::setValueForKey(const id& value, const std::string& key) {
    if (key == "messageLabel")
        messageLabel_ = as<UILabel>(value);
    else if (key == "closeButton")
        closeButton_ = as<UIButton>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

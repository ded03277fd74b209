// The front page's page for a traveller without active bookings: it stands
// where the booking folders would, between the front banner and the
// add-booking page, says that there are no reservations yet, and its button
// takes the front page to its add-booking page.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBFrontPageBannerController.h"
#include "Foundation/NSForward.h"

class UIButton;
class UILabel;

class ORBNoBoardingPassViewController : public ORBFrontPageBannerController {
public:
    std::string className() const override { return "ORBNoBoardingPassViewController"; }

    // The base's viewDidLoad, then the three texts.
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // The add-booking button's action: sends scrollToAddAnonymousTravel: with
    // this page to the side-menu container's last controller when that is the
    // front page; otherwise nothing happens.
    void scrollToAddAnonumousTravel(const id& sender);

    std::shared_ptr<UILabel> noBookingsLabel() const { return noBookingsLabel_; }
    std::shared_ptr<UILabel> noBookingExtendedInfoLabel() const { return noBookingExtendedInfoLabel_; }
    std::shared_ptr<UIButton> addBookingButton() const { return addBookingButton_; }

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> noBookingsLabel_;
    std::shared_ptr<UILabel> noBookingExtendedInfoLabel_;
    std::shared_ptr<UIButton> addBookingButton_;
};

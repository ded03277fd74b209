/*
 * Puts the three texts on the empty-bookings page and passes its button's tap on to the front
 * page. The page keeps no link to the front page but finds it through the menu container at each
 * tap.
 */
#include "Controllers/ORBNoBoardingPassViewController.h"

#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ORBLocalizedText.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

void ORBNoBoardingPassViewController::viewDidLoad() {
    // The base goes first here and last in viewDidUnload, so this class's outlets are released
    // before the base unloads.
    ORBFrontPageBannerController::viewDidLoad();
    if (noBookingsLabel_) noBookingsLabel_->setText(ORBLocalizedText("C_44_NO_ACTIVE_RESERVATIONS"));
    if (noBookingExtendedInfoLabel_)
        noBookingExtendedInfoLabel_->setText(ORBLocalizedText("C_44_WHEN_YOU_HAVE_RESERVATIONS"));
    if (addBookingButton_) addBookingButton_->setTitle(ORBLocalizedText("C_44_ADD_RESERVATION"), UIControlStateNormal);
}

void ORBNoBoardingPassViewController::viewDidUnload() {
    noBookingsLabel_ = nullptr;
    noBookingExtendedInfoLabel_ = nullptr;
    addBookingButton_ = nullptr;
    ORBFrontPageBannerController::viewDidUnload();
}

bool ORBNoBoardingPassViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    // Upside-down portrait is refused as well as both landscapes.
    return orientation == UIInterfaceOrientation::Portrait;
}

void ORBNoBoardingPassViewController::scrollToAddAnonumousTravel(const id& /*sender*/) {
    auto menu = ORBAppMenuController();
    // The empty test must come before back(), which is undefined on an empty list.
    if (!menu || menu->viewControllers().empty()) return;
    if (auto front = as<ORBFrontpageController>(menu->viewControllers().back()))
        front->scrollToAddAnonymousTravel(shared_from_this());
}

void ORBNoBoardingPassViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "noBookingsLabel") {
        noBookingsLabel_ = as<UILabel>(value);
    } else if (key == "noBookingExtendedInfoLabel") {
        noBookingExtendedInfoLabel_ = as<UILabel>(value);
    } else if (key == "addBookingButton") {
        addBookingButton_ = as<UIButton>(value);
    } else {
        // Outlets not named here belong to the banner base class, which must still receive them.
        ORBFrontPageBannerController::setValueForKey(value, key);
    }
}

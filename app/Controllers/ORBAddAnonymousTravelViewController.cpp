#include "Controllers/ORBAddAnonymousTravelViewController.h"

#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSString.h"
#include "Misc/CustomPageControl.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

void ORBAddAnonymousTravelViewController::viewDidLoad() {
    ORBFrontPageBannerController::viewDidLoad();
    if (addBookingLabel_) {
        auto heading = ORBLocalizedText("C_11_ADD_RESERVATION");
        addBookingLabel_->setText(heading ? heading->uppercaseString() : nullptr);
    }
    if (addBookingDescription_) addBookingDescription_->setText(ORBLocalizedText("C_11_RESERVATION_NOT_REGISTERED"));
    if (backButton_) backButton_->setTitle(ORBLocalizedText("C_11_BACK"), UIControlStateNormal);
}

void ORBAddAnonymousTravelViewController::viewDidUnload() {
    addBookingLabel_ = nullptr;
    addBookingDescription_ = nullptr;
    backButton_ = nullptr;
    ORBFrontPageBannerController::viewDidUnload();
}

void ORBAddAnonymousTravelViewController::setPageController(const std::shared_ptr<CustomPageControl>& pageControl) {
    ORBFrontPageBannerController::setValueForKey(pageControl, "pageController");
}

void ORBAddAnonymousTravelViewController::back(const id& sender) {
    auto container = ORBAppMenuController();
    if (!container || container->viewControllers().empty()) return;
    if (auto frontpage = as<ORBFrontpageController>(container->viewControllers().back()))
        frontpage->scrollToAdBanner(sender);
}

void ORBAddAnonymousTravelViewController::keyboardWillHide(const std::shared_ptr<NSNotification>& /*notification*/) {
    if (isViewLoaded()) (void)view()->endEditing(true);
}

void ORBAddAnonymousTravelViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "addBookingLabel")
        addBookingLabel_ = as<UILabel>(value);
    else if (key == "addBookingDescription")
        addBookingDescription_ = as<UILabel>(value);
    else if (key == "backButton")
        backButton_ = as<UIButton>(value);
    else
        ORBFrontPageBannerController::setValueForKey(value, key);
}

/*
 * Fills the welcome screen's outlets, which arrive by name through setValueForKey, with localized
 * texts and turns its buttons into navigation. Log-in and registration are pushed onto the current
 * navigation controller, while going on without a profile stores a flag and replaces the root of
 * the menu container. viewDidLoad reads that flag back, so the tutorial stops appearing once it is
 * set. Outlets are tested for null before use, so one that is not connected is skipped.
 */
#include "Controllers/ORBWelcomViewController.h"

#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBLoginViewController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/ORBRegisterUserViewController.h"
#include "Controllers/ORBTutorialViewController.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIExtentions/UIView+frameExtra.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

void ORBWelcomViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    // A key that was never stored reads as false, so a first start counts as not returning. The
    // push is not animated: the tutorial covers this screen without a visible slide.
    if (!NSUserDefaults::standardUserDefaults()->boolForKey(ORBReturningUserDefault)) {
        if (auto navigation = navigationController()) {
            navigation->pushViewController(
                UIViewController::makeWithNib<ORBTutorialViewController>(NSStr("ORBTutorialView"), nullptr), false);
        }
    }
    if (loginLabel_) loginLabel_->setText(ORBLocalizedText("B_4_WELCOME"));
    if (loginDescription_) loginDescription_->setText(ORBLocalizedText("B_4_LOGIN_TEXT"));
    if (loginButton_) loginButton_->setTitle(ORBLocalizedText("COMMON_LOG_IN"), UIControlStateNormal);
    if (createUserButton_)
        createUserButton_->setTitle(ORBLocalizedText("B_4_CREATE_NEW_ACCOUNT"), UIControlStateNormal);
    if (withoutProfileButton_) {
        withoutProfileButton_->setTitle(ORBLocalizedText("B_4_CONTINUE_WITHOUT_PROFILE"), UIControlStateNormal);
    }
    // Kept for the container, which reads the type whenever it refreshes titles; viewWillAppear
    // sets the logo view itself.
    setTitleType(ORBTitleTypeLogo);
    if (resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall) setupForLargeScreen();
}

// The three buttons keep an even step of 54 points: 317, 371, 425.
void ORBWelcomViewController::setupForLargeScreen() {
    if (loginLabel_) setFrameY(*loginLabel_, 52.5);
    if (auto view = logoImageView()) setFrameY(*view, 119.5);
    if (loginDescription_) setFrameY(*loginDescription_, 200);
    if (loginButton_) setFrameY(*loginButton_, 317);
    if (createUserButton_) setFrameY(*createUserButton_, 371);
    if (withoutProfileButton_) setFrameY(*withoutProfileButton_, 425);
}

// Works on this screen's own navigation item, the same one on which the container places its menu
// and notification buttons while this screen is the root.
void ORBWelcomViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    auto item = navigationItem();
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    item->setLeftBarButtonItem(nullptr);
    item->setRightBarButtonItem(nullptr);
    forceBackButtonToHide(*item);
}

void ORBWelcomViewController::loginUser(const id&) {
    if (auto navigation = navigationController()) {
        navigation->pushViewController(UIViewController::make<ORBLoginViewController>(), true);
    }
}

void ORBWelcomViewController::createUser(const id&) {
    if (auto navigation = navigationController()) {
        navigation->pushViewController(UIViewController::make<ORBRegisterUserViewController>(), true);
    }
}

void ORBWelcomViewController::continueWithoutProfile(const id&) {
    // The flag is written out before the screen changes, so the choice is kept even when there is
    // no container to switch.
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBoolForKey(true, ORBReturningUserDefault);
    (void)defaults->synchronize();
    if (auto container = ORBAppMenuController()) {
        container->setRootController(UIViewController::make<ORBFrontpageController>(), true);
    }
}

void ORBWelcomViewController::showInfo(const id&) { NSLog("Not Implemented"); }

// Lets go of the outlets along with the unloaded view; the next load hands them in again through
// setValueForKey. The logo is held weakly and does not keep its view alive.
void ORBWelcomViewController::viewDidUnload() {
    loginLabel_ = nullptr;
    loginDescription_ = nullptr;
    loginButton_ = nullptr;
    createUserButton_ = nullptr;
    withoutProfileButton_ = nullptr;
    logoImageView_.reset();
    ORBViewController::viewDidUnload();
}

// The keys must equal the outlet names used in the interface file; any other key goes on to the
// base class.
void ORBWelcomViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "loginLabel")
        loginLabel_ = as<UILabel>(value);
    else if (key == "loginDescription")
        loginDescription_ = as<UILabel>(value);
    else if (key == "loginButton")
        loginButton_ = as<UIButton>(value);
    else if (key == "createUserButton")
        createUserButton_ = as<UIButton>(value);
    else if (key == "withoutProfileButton")
        withoutProfileButton_ = as<UIButton>(value);
    else if (key == "logoImageView")
        logoImageView_ = as<UIImageView>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

/*
 * Fills the settings screen's views with stored state and localised texts, and turns its taps into
 * navigation or a saved setting. The views come in through setValueForKey and must be there before
 * viewDidLoad sets the switch, the texts and the scroll area. The user default is the state shared
 * between loading and use: viewDidLoad reads it into the switch, and valueChanged writes it back.
 * Buttons and labels are held weakly, so code that uses them first checks that they still exist.
 */
#include "Controllers/ORBSettingsViewController.h"

#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/ORBMyProfileViewController.h"
#include "Controllers/ORBTutorialViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBUserManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/UICustomSwitch.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"

void ORBSettingsViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    // The title is stored here, before any view exists; viewWillAppear reads it back through
    // titleString.
    setTitleType(ORBTitleTypeText);
    setTitleString(ORBLocalizedText("D_21_SETTINGS"));
    if (auto item = navigationItem()) forceBackButtonToHide(*item);
}

void ORBSettingsViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    if (crashReportSwitch_)
        crashReportSwitch_->setOn(
            NSUserDefaults::standardUserDefaults()->boolForKey(kORBUseAutomaticCrashReportingDefault), false);
    setupLabels();
    const CGRect bounds = view()->bounds();
    // The height is derived from the loaded view: bounds of 320 by 460 give a rectangle of 320 by
    // 461.
    ORBUIHelper::makeThisViewScrollable(scrollView_, CGRectMake(0, 0, bounds.size.width, bounds.size.height + 1));
}

// Each accessor locks a weak pointer, and the local variable keeps that view alive during the
// call. A view that is absent is skipped and the others still get their texts.
void ORBSettingsViewController::setupLabels() {
    if (auto button = myProfileButton()) button->setTitle(ORBLocalizedText("D_21_MY_PROFILE"), UIControlStateNormal);
    if (auto button = informationButton()) button->setTitle(ORBLocalizedText("D_21_TUTORIAL"), UIControlStateNormal);
    if (auto label = infoTextHeaderLabel()) label->setText(ORBLocalizedText("D_21_IMPROVE_APP"));
    if (auto label = infoTextLabel()) label->setText(ORBLocalizedText("D_21_IMPROVE_APP_DETAIL"));
    if (auto label = automaticCrashReportTitleLabel()) label->setText(ORBLocalizedText("D_21_CRASH_REPORT"));
}

void ORBSettingsViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    if (auto item = navigationItem())
        item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showTitle(titleString()));
}

void ORBSettingsViewController::viewDidUnload() {
    myProfileButton_.reset();
    informationButton_.reset();
    infoTextHeaderLabel_.reset();
    infoTextLabel_.reset();
    automaticCrashReportTitleLabel_.reset();
    // Unlike the weak pointers above, this one holds a share of ownership, which the reset gives
    // up.
    scrollView_.reset();
    ORBViewController::viewDidUnload();
}

bool ORBSettingsViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    // Upside-down portrait is a separate value and is refused too.
    return orientation == UIInterfaceOrientation::Portrait;
}

void ORBSettingsViewController::valueChanged(const id&) {
    // The state is read from the held switch, not from the sender, so without a switch the stored
    // consent stays as it was.
    if (!crashReportSwitch_) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBoolForKey(crashReportSwitch_->isOn(), kORBUseAutomaticCrashReportingDefault);
    // The switch keeps its state when the file cannot be written; the next
    // start reads whatever is stored.
    if (!defaults->synchronize()) NSLog("The crash-report setting could not be saved");
}

void ORBSettingsViewController::showProfile(const id&) {
    auto menu = ORBAppMenuController();
    // Checked before a controller is made, so that none is built without a container to take it.
    if (!menu) return;
    std::shared_ptr<UIViewController> next;
    // Asked at every tap, so a login or logout since the last one changes the destination.
    if (ORBUserManager::getLoggedInUser())
        next = UIViewController::make<ORBMyProfileViewController>();
    else
        next = UIViewController::make<ORBWelcomViewController>();
    menu->setRootController(next, true);
}

void ORBSettingsViewController::showInformation(const id&) {
    auto navigation = navigationController();
    // A second tap while the first tutorial is being pushed pushes no second one.
    if (!navigation || navigation->topViewController() != selfController()) return;
    navigation->pushViewController(
        UIViewController::makeWithNib<ORBTutorialViewController>(NSStr("ORBTutorialView"), nullptr), true);
}

// The keys must match the outlet names exactly; others go to the base class. Buttons and labels
// land in weak pointers, so something else, such as their superview, must own them or they expire
// at once.
void ORBSettingsViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "myProfileButton")
        myProfileButton_ = as<UIButton>(value);
    else if (key == "informationButton")
        informationButton_ = as<UIButton>(value);
    else if (key == "infoTextHeaderLabel")
        infoTextHeaderLabel_ = as<UILabel>(value);
    else if (key == "infoTextLabel")
        infoTextLabel_ = as<UILabel>(value);
    else if (key == "automaticCrashReportTitleLabel")
        automaticCrashReportTitleLabel_ = as<UILabel>(value);
    else if (key == "crashReportSwitch")
        crashReportSwitch_ = as<UICustomSwitch>(value);
    else if (key == "scrollView")
        scrollView_ = as<UIScrollView>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

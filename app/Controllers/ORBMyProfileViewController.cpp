/*
 * Fills the profile screen from the stored user and refreshes it at each appearance. viewDidLoad
 * sets the fixed captions; viewWillAppear writes the stored values through setUserInfo, asks the
 * user manager for fresh ones, which come back through the same setUserInfo, and leaves the two
 * counts to updateBookingInfo. Both answers hold the screen only weakly and check what they need
 * again on arrival, because the screen, its outlets or the user's row may have gone meanwhile. The
 * outlets come in by name through setValueForKey and are dropped in viewDidUnload.
 */
#include "Controllers/ORBMyProfileViewController.h"

#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/ORBTravelHistoryViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/AddressMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"

namespace profile_screen {

// The text, or "" for nil.
std::shared_ptr<NSString> shown(const std::shared_ptr<NSString>& text) { return text ? text : NSStr(""); }
std::shared_ptr<NSString> shownUpperCased(const std::shared_ptr<NSString>& text) {
    return text ? text->uppercaseString() : NSStr("");
}

// A missing label is skipped, so an answer that arrives after viewDidUnload has cleared the
// outlets does nothing here; a nil text is still passed on to the label.
void setText(const std::shared_ptr<UILabel>& label, const std::shared_ptr<NSString>& text) {
    if (label) label->setText(text);
}

// The counted text: the singular key for exactly 1, the plural otherwise,
// with the count as a decimal string.
std::shared_ptr<NSString> countedText(std::size_t count, const char* singular, const char* plural) {
    // Zero takes the plural key just as 2 does, so no bookings gives the plural text with "0". If
    // the key has no text, the format is empty and the count does not show either.
    auto format = ORBLocalizedText(count == 1 ? singular : plural);
    return NSString::stringWithFormat(format ? format->text() : std::string(), NSStr(std::to_string(count)));
}

// Whether the user row can still be read (a log-out elsewhere deletes it).
bool isLive(const std::shared_ptr<UserMO>& user) { return user && !user->isDeleted() && user->managedObjectContext(); }

}  // namespace profile_screen

using namespace profile_screen;

void ORBMyProfileViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                 const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

void ORBMyProfileViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    setCaptions();
    setTitleType(ORBTitleTypeLogo);
    const CGRect bounds = view()->bounds();
    // The height is worked out once per load from the bounds at that moment: a view of 320 by 460
    // points hands over a rectangle of 320 by 461.
    ORBUIHelper::makeThisViewScrollable(scrollView_, CGRectMake(0, 0, bounds.size.width, bounds.size.height + 1));
}

void ORBMyProfileViewController::setCaptions() {
    auto myPage = ORBLocalizedText("D_16_MY_PAGE");
    // Only this caption is upper-cased, and that needs a text to call; without one the label gets
    // nil.
    setText(myProfileLabel_, myPage ? myPage->uppercaseString() : nullptr);
    setText(usernameLabel_, ORBLocalizedText("D_16_USERNAME"));
    setText(firstNameLabel_, ORBLocalizedText("D_16_FIRST_NAME"));
    setText(lastNameLabel_, ORBLocalizedText("D_16_LAST_NAME"));
    setText(addressLabel_, ORBLocalizedText("D_16_ADDRESS"));
    setText(cityLabel_, ORBLocalizedText("D_16_CITY"));
    setText(postalCodeLabel_, ORBLocalizedText("D_16_POSTCODE"));
    setText(rewardNumberLabel_, ORBLocalizedText("D_16_REWARD_NUMBER"));
    setText(myZephyrPointsLabel_, ORBLocalizedText("D_16_MY_ZEPHYRPOINTS"));
    setText(travelsLabel_, ORBLocalizedText("D_16_RESERVATIONS"));
    setText(changeUserLabel_, ORBLocalizedText("D_16_CHANGE_USER"));
    if (logoutButton_) logoutButton_->setTitle(ORBLocalizedText("D_16_LOG_OUT"), UIControlStateNormal);
}

void ORBMyProfileViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    customiseNavigationBar();
    setUserInfo(ORBUserManager::getLoggedInUser());
    // Weak, so that a refresh still running does not keep a closed screen alive.
    std::weak_ptr<ORBMyProfileViewController> weakSelf = selfProfile();
    ORBUserManager::updateProfileCallBack([weakSelf](bool, const std::shared_ptr<ORBBaseObject>& result) {
        auto self = weakSelf.lock();
        // The success flag is ignored: what counts is whether the answer is a JSON object whose
        // result is a user. Anything else leaves the stored values on show.
        auto json = as<ORBJsonObject>(result);
        if (self && json) self->setUserInfo(as<UserMO>(json->result()));
    });
    // The loading text has to go in before updateBookingInfo, which replaces the active title at
    // once and the past title when its refresh answers. Set afterwards, it would cover the active
    // count.
    for (const auto& button : {upcomingTravelsButton_, completedTravelsButton_})
        if (button) button->setTitle(ORBLocalizedText("LOADER_LOADING"), UIControlStateNormal);
    updateBookingInfo();
}

void ORBMyProfileViewController::customiseNavigationBar() {
    auto item = navigationItem();
    if (!item) return;
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    forceBackButtonToHide(*item);
}

// Runs twice in a normal appearance, first with the stored user and then with the refreshed one.
// Each run writes all the value labels, with empty text for what is missing, so nothing from an
// earlier run stays behind. A user without an address gets empty street, city and postal code.
void ORBMyProfileViewController::setUserInfo(const std::shared_ptr<UserMO>& user) {
    // A user deleted by a log-out while the refresh ran has nothing to show.
    if (!isLive(user)) return;
    setText(username_, shown(user->userName()));
    setText(firstName_, shownUpperCased(user->firstName()));
    setText(lastName_, shownUpperCased(user->lastName()));
    auto address = user->address();
    setText(address_, shownUpperCased(address ? address->addressLine1() : nullptr));
    setText(city_, shownUpperCased(address ? address->city() : nullptr));
    setText(postalCode_, shown(address ? address->postalCode() : nullptr));
    setText(rewardNumber_, shown(user->rewardNumber()));
    auto format = ORBLocalizedText("D_16_YOU_HAVE_ZEPHYRPOINTS");
    // A traveller who registered on this phone has no balance stored until the profile's answer comes:
    // that is 0 points, not "(null)".
    auto balance = user->rewardBalance() ? user->rewardBalance() : NSNumber::numberWithInt(0);
    setText(myZephyrPoints_, NSString::stringWithFormat(format ? format->text() : std::string(), balance));
}

void ORBMyProfileViewController::updateBookingInfo() {
    // Without a store (a program that sets none up) both counts are 0.
    const bool stored = CDK_defaultContext() != nullptr;
    // Without a delegate the fetch serves as a one-time count; bookings stored later show only
    // when this method runs again.
    auto active = stored ? ORBTravelManager::fetchResultControllerForAllBookingsWithDelegate(nullptr) : nullptr;
    auto activeRows = active ? active->fetchedObjects() : nullptr;
    if (upcomingTravelsButton_)
        upcomingTravelsButton_->setTitle(
            countedText(activeRows ? activeRows->count() : 0, "D_16_YOU_HAVE_ACTIVE_RESERVATION_SINGULAR",
                        "D_16_YOU_HAVE_ACTIVE_RESERVATIONS"),
            UIControlStateNormal);
    // Disabled before the request starts, so that the answer, however soon it comes, is what
    // enables the button last.
    if (completedTravelsButton_) completedTravelsButton_->setEnabled(false);
    std::weak_ptr<ORBMyProfileViewController> weakSelf = selfProfile();
    (void)ORBTravelManager::getBookingsCallBack([weakSelf](bool, const std::shared_ptr<ORBBaseObject>&) {
        auto self = weakSelf.lock();
        // The button is tested again because viewDidUnload may have cleared it while the request
        // ran, even though the screen itself is still there.
        if (!self || !self->completedTravelsButton_) return;
        auto past = CDK_defaultContext()
                        ? ORBTravelManager::fetchResultControllerForAllHistoryBookingsWithDelegate(nullptr)
                        : nullptr;
        // Past reservations are counted by the sections of the fetch, not by its rows as the
        // active ones are: five rows in two sections count as 2.
        const std::size_t reservations = past ? past->sections().size() : 0;
        self->completedTravelsButton_->setTitle(countedText(reservations, "D_16_YOU_HAVE_PREVIOUS_RESERVATION_SINGULAR",
                                                            "D_16_YOU_HAVE_PREVIOUS_RESERVATIONS"),
                                                UIControlStateNormal);
        // Enabled whether the refresh succeeded or not, and also when the count is 0; the title
        // then tells what the store holds.
        self->completedTravelsButton_->setEnabled(true);
    });
}

void ORBMyProfileViewController::showUpcomingTravels(const id&) {
    auto menu = ORBAppMenuController();
    if (!menu) return;
    auto front = UIViewController::make<ORBFrontpageController>();
    menu->setRootController(front, true);
    // The scroll is sent through the run loop after a short delay instead of directly, so it does
    // not run in the same pass that makes the page the root.
    performAfterDelay(front,
                      NSSelector{"scrollToFirstTravel:",
                                 [](const id& target, const id& argument) {
                                     // The selector carries its target as a plain object, so it is
                                     // cast back to the front page before the call.
                                     if (auto page = as<ORBFrontpageController>(target))
                                         page->scrollToFirstTravel(argument);
                                 }},
                      nullptr, kORBProfileScrollToFirstTravelDelay);
}

void ORBMyProfileViewController::showCompletedTravels(const id&) {
    if (auto navigation = navigationController())
        navigation->pushViewController(UIViewController::make<ORBTravelHistoryViewController>(), true);
}

void ORBMyProfileViewController::logout(const id&) {
    auto box = ORBMessageWithConfirmModal::showWithMessageTitle(ORBLocalizedText("D_16_LOG_OUT_MESSAGE_HEADER"),
                                                                ORBLocalizedText("D_16_LOG_OUT_MESSAGE"), 1);
    // The box answers through this delegate: Cancel and OK arrive in the two methods below, and
    // nothing is logged out until OK does.
    if (box) box->setDelegate(selfProfile());
}

void ORBMyProfileViewController::userTappedCancelInORBMessageWithConfirmModal(
    const std::shared_ptr<ORBMessageWithConfirmModal>& modal) {
    if (modal) modal->remove();
}

void ORBMyProfileViewController::userTappedOKInORBMessageWithConfirm(
    const std::shared_ptr<ORBMessageWithConfirmModal>& modal) {
    // The box goes first, so it is already removed when the log-out starts. No label is cleared
    // here; isLive keeps a later answer from reading the deleted user.
    if (modal) modal->remove();
    ORBUserManager::logOut();
}

void ORBMyProfileViewController::viewDidUnload() {
    // The list holds the addresses of the members, so reset() empties the fields themselves; a
    // list of shared pointers would only empty copies and the labels would stay alive.
    for (auto* label :
         {&myProfileLabel_, &usernameLabel_, &firstNameLabel_, &lastNameLabel_, &addressLabel_, &cityLabel_,
          &postalCodeLabel_, &rewardNumberLabel_, &myZephyrPointsLabel_, &travelsLabel_, &changeUserLabel_, &username_,
          &firstName_, &lastName_, &address_, &city_, &postalCode_, &rewardNumber_, &myZephyrPoints_})
        label->reset();
    upcomingTravelsButton_.reset();
    completedTravelsButton_.reset();
    logoutButton_.reset();
    scrollView_.reset();
    viewInScrollView_.reset();
    ORBViewController::viewDidUnload();
}

void ORBMyProfileViewController::setValueForKey(const id& value, const std::string& key) {
    // Maps outlet names to members, so one loop serves all the labels; the table is built once and
    // shared, since member pointers belong to no single screen. Names ending in "Label" are mostly
    // captions and the bare ones are values: "cityLabel" sets cityLabel_, "city" sets city_. A new
    // label needs a row here and an entry in viewDidUnload.
    static const std::pair<const char*, std::shared_ptr<UILabel> ORBMyProfileViewController::*> labels[] = {
        {"myProfileLabel", &ORBMyProfileViewController::myProfileLabel_},
        {"usernameLabel", &ORBMyProfileViewController::usernameLabel_},
        {"firstNameLabel", &ORBMyProfileViewController::firstNameLabel_},
        {"lastNameLabel", &ORBMyProfileViewController::lastNameLabel_},
        {"addressLabel", &ORBMyProfileViewController::addressLabel_},
        {"cityLabel", &ORBMyProfileViewController::cityLabel_},
        {"postalCodeLabel", &ORBMyProfileViewController::postalCodeLabel_},
        {"rewardNumberLabel", &ORBMyProfileViewController::rewardNumberLabel_},
        {"myZephyrPointsLabel", &ORBMyProfileViewController::myZephyrPointsLabel_},
        {"travelsLabel", &ORBMyProfileViewController::travelsLabel_},
        {"changeUserLabel", &ORBMyProfileViewController::changeUserLabel_},
        {"username", &ORBMyProfileViewController::username_},
        {"firstName", &ORBMyProfileViewController::firstName_},
        {"lastName", &ORBMyProfileViewController::lastName_},
        {"address", &ORBMyProfileViewController::address_},
        {"city", &ORBMyProfileViewController::city_},
        {"postalCode", &ORBMyProfileViewController::postalCode_},
        {"rewardNumber", &ORBMyProfileViewController::rewardNumber_},
        {"myZephyrPoints", &ORBMyProfileViewController::myZephyrPoints_},
    };
    for (const auto& [name, member] : labels) {
        if (key == name) {
            this->*member = as<UILabel>(value);
            return;
        }
    }
    // Reached only when no label name matched. These outlets have other types and so cannot share
    // the table; a key unknown here too goes to the base class.
    if (key == "upcomingTravelsButton")
        upcomingTravelsButton_ = as<UIButton>(value);
    else if (key == "completedTravelsButton")
        completedTravelsButton_ = as<UIButton>(value);
    else if (key == "logoutButton")
        logoutButton_ = as<UIButton>(value);
    else if (key == "scrollView")
        scrollView_ = as<UIScrollView>(value);
    else if (key == "viewInScrollView")
        viewInScrollView_ = as<UIView>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

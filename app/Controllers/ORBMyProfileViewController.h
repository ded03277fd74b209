// The logged-in user's profile, which the side menu and the settings screen
// make the container's root: the stored name, address, loyalty number and
// balance, refreshed from the backend at every appearance; the counts of the
// user's active and past reservations, leading to the front page and to the
// travel history; and the log-out after a confirmation.
//
// The screen shows what is stored at once and again when the refresh answers
// with the user. The past count waits for the history refresh, with the
// completed button disabled and showing the loading text meanwhile. Answers
// that come after the screen has gone, or after the user was logged out,
// change nothing. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"
#include "Modals/ORBMessageWithConfirmModalDelegate.h"

class UIButton;
class UILabel;
class UIScrollView;
class UIView;
class UserMO;

// How long after the new front page becomes the root it shows its first folder.
inline constexpr NSTimeInterval kORBProfileScrollToFirstTravelDelay = 0.1;

class ORBMyProfileViewController : public ORBViewController, public ORBMessageWithConfirmModalDelegate {
public:
    // Made with UIViewController::make<ORBMyProfileViewController>(): the
    // interface file of the class's name, the logo title.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBMyProfileViewController"; }

    // The captions, the log-out title and the scroll view one point taller than the view.
    void viewDidLoad() override;
    // The navigation bar, the stored user, the refresh, the counts.
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    // The value labels from the user (names, street and city upper-cased;
    // postal code, user name and loyalty number as stored; nil or empty as
    // empty); nil changes nothing.
    void setUserInfo(const std::shared_ptr<UserMO>& user);
    // The active count at once, the past count when the history refresh has answered.
    void updateBookingInfo();
    void customiseNavigationBar();

    // A new front page as the container's root, which shows its first folder 0.1 s later.
    void showUpcomingTravels(const id& sender);
    // Pushes the travel history.
    void showCompletedTravels(const id& sender);
    // The confirmation box, this screen its delegate.
    void logout(const id& sender);
    void userTappedCancelInORBMessageWithConfirmModal(
        const std::shared_ptr<ORBMessageWithConfirmModal>& modal) override;
    // Closes the box, then logs out.
    void userTappedOKInORBMessageWithConfirm(const std::shared_ptr<ORBMessageWithConfirmModal>& modal) override;

    std::shared_ptr<UILabel> myProfileLabel() const { return myProfileLabel_; }
    std::shared_ptr<UILabel> username() const { return username_; }
    std::shared_ptr<UILabel> firstName() const { return firstName_; }
    std::shared_ptr<UILabel> lastName() const { return lastName_; }
    std::shared_ptr<UILabel> address() const { return address_; }
    std::shared_ptr<UILabel> city() const { return city_; }
    std::shared_ptr<UILabel> postalCode() const { return postalCode_; }
    std::shared_ptr<UILabel> rewardNumber() const { return rewardNumber_; }
    std::shared_ptr<UILabel> myZephyrPoints() const { return myZephyrPoints_; }
    std::shared_ptr<UIButton> upcomingTravelsButton() const { return upcomingTravelsButton_; }
    std::shared_ptr<UIButton> completedTravelsButton() const { return completedTravelsButton_; }
    std::shared_ptr<UIButton> logoutButton() const { return logoutButton_; }
    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_; }

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBMyProfileViewController> selfProfile() {
        return std::static_pointer_cast<ORBMyProfileViewController>(selfController());
    }
    void setCaptions();

    std::shared_ptr<UILabel> myProfileLabel_, usernameLabel_, firstNameLabel_, lastNameLabel_, addressLabel_,
        cityLabel_, postalCodeLabel_, rewardNumberLabel_, myZephyrPointsLabel_, travelsLabel_, changeUserLabel_;
    std::shared_ptr<UILabel> username_, firstName_, lastName_, address_, city_, postalCode_, rewardNumber_,
        myZephyrPoints_;
    std::shared_ptr<UIButton> upcomingTravelsButton_, completedTravelsButton_, logoutButton_;
    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIView> viewInScrollView_;
};

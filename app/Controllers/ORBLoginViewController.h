// The log-in screen, which the welcome screen pushes: user name and password,
// Log in, and a forgotten-password link that opens the retrieval box by
// address. A log-in makes a new front page the container's root and starts
// the first refresh: at each answer of the bookings refresh, the messages
// (then "ORBNotificationUpdated" with that answer's result), the destinations
// and the reminders.
//
// Offline the user manager compares the typed password with the hash token
// that the keychain holds for that user name; equal logs the stored user in
// and the screen takes the success road, else it answers -100 with
// "DIALOG_NO_NETWORK". A real password is never equal to the token, so an
// offline log-in with the password always ends in that message. That is the
// specified behaviour and is kept.
//
// The form moves 205 points up while the keyboard is up, except while the
// retrieval box (which moves itself) is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"
#include "CoreGraphics/CGGeometry.h"
#include "Modals/ORBMessageModalDelegate.h"
#include "Modals/ORBRetrivePasswordModalDelegate.h"
#include "UIKit/UITextFieldDelegate.h"

class NSNotification;
class ORBBaseObject;
class UIButton;
class UILabel;

class ORBLoginViewController : public ORBViewController,
                               public UITextFieldDelegate,
                               public ORBRetrivePasswordModalDelegate,
                               public ORBMessageModalDelegate {
public:
    // Made with UIViewController::make<ORBLoginViewController>(): the logo
    // title and the interface file of the class's name.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    std::string className() const override { return "ORBLoginViewController"; }

    std::shared_ptr<UILabel> loginTitle() const { return loginTitle_.lock(); }
    std::shared_ptr<UILabel> loginDescription() const { return loginDescription_.lock(); }
    std::shared_ptr<UILabel> usernameLabel() const { return usernameLabel_.lock(); }
    std::shared_ptr<UILabel> passwordLabel() const { return passwordLabel_.lock(); }
    std::shared_ptr<UITextField> usernameField() const { return usernameField_.lock(); }
    std::shared_ptr<UITextField> passwordField() const { return passwordField_.lock(); }
    std::shared_ptr<UIButton> forgotPasswordButton() const { return forgotPasswordButton_.lock(); }
    std::shared_ptr<UIButton> loginButton() const { return loginButton_.lock(); }
    std::shared_ptr<UIView> contentView() const { return contentView_.lock(); }
    std::shared_ptr<UIView> infoView() const { return infoView_.lock(); }
    CGRect oldViewFrame() const { return oldViewFrame_; }
    bool isShouldMoveView() const { return shouldMoveView_; }
    void setShouldMoveView(bool move) { shouldMoveView_ = move; }
    // Whether the form stands moved up now.
    bool isViewMoved() const { return viewMoved_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    // The 4-inch layout: the log-in button at y 425, the info view at y 33.
    void setupForLargeScreen();
    // The logo as title, the back button on the left, nothing on the right.
    void customiseNavigationBar();
    void back();

    void loginUser(const id& sender);
    void retrivePassword(const id& sender);
    void dismissKeyboard(const id& sender);
    void moveViewUp(const std::shared_ptr<NSNotification>& notification);
    void moveViewDown(const std::shared_ptr<NSNotification>& notification);
    // Moving the form with the keyboard allowed again.
    void delayedMove();

    bool textFieldShouldBeginEditing(UITextField& textField) override;
    // The user name (tag 1) moves on to the password; the password logs in.
    bool textFieldShouldReturn(UITextField& textField) override;

    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;
    void userTappedSendInORBRetrivePasswordModalWithInfo(const std::shared_ptr<ORBRetrivePasswordModal>& modal,
                                                         const std::shared_ptr<NSString>& info) override;
    void userTappedCancelInORBRetrivePasswordModal(const std::shared_ptr<ORBRetrivePasswordModal>& modal) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBLoginViewController> selfLogin();
    static void logInAnswered(const std::weak_ptr<ORBLoginViewController>& weakSelf, bool success,
                              const std::shared_ptr<ORBBaseObject>& result);
    void resetByEmailAnswered(const std::shared_ptr<ORBBaseObject>& result);

    std::weak_ptr<UILabel> loginTitle_;
    std::weak_ptr<UILabel> loginDescription_;
    std::weak_ptr<UILabel> usernameLabel_;
    std::weak_ptr<UILabel> passwordLabel_;
    std::weak_ptr<UITextField> usernameField_;
    std::weak_ptr<UITextField> passwordField_;
    std::weak_ptr<UIButton> forgotPasswordButton_;
    std::weak_ptr<UIButton> loginButton_;
    std::weak_ptr<UIView> contentView_;
    std::weak_ptr<UIView> infoView_;
    CGRect oldViewFrame_ = CGRectZero;
    bool shouldMoveView_ = false;
    bool viewMoved_ = false;
};

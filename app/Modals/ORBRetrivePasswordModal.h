// The box in which the user types the e-mail address (type 1) or, when an
// address belongs to several profiles, the user name (any other type) for
// which a new password is to be sent. Built on ORBModalController from the
// nib "ORBRetrivePasswordView", which it owns. It only collects the text:
// Send (or Return in the field) and Cancel go to the delegate, which checks
// the text, sends the reset and removes the box. A tap outside the box closes
// it without telling the delegate, unless dontHideOnOutsideTap is set: then
// it only puts the keyboard away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Modals/ORBModalController.h"
#include "Modals/ORBRetrivePasswordModalDelegate.h"
#include "UIKit/UITextFieldDelegate.h"

class ORBBaseObject;
class ORBMessageModalDelegate;
class UIButton;
class UIImageView;
class UITextView;

class ORBRetrivePasswordModal : public ORBModalController, public UITextFieldDelegate {
public:
    // Shows the box and answers it, already on screen; nil when it cannot be
    // shown. Set the delegate (and dontHideOnOutsideTap) right after.
    static std::shared_ptr<ORBRetrivePasswordModal> showWithMessageTitle(const std::shared_ptr<NSString>& title,
                                                                         const std::shared_ptr<NSString>& message,
                                                                         int32_t retriveType);

    // What the log-in screen and the re-validation box show for the answer of
    // a reset by address: when the address belongs to several profiles
    // (-52), a new box by user name with the server's text; otherwise the
    // server's text in a message box titled "DIALOG_ERROR" for a negative
    // code and "COMMON_APP_NAME" otherwise (a success has no error: code 0).
    static void showAnswerOfResetByEmail(const std::shared_ptr<ORBBaseObject>& result,
                                         const std::shared_ptr<ORBRetrivePasswordModalDelegate>& retrieveDelegate,
                                         const std::shared_ptr<ORBMessageModalDelegate>& messageDelegate);
    // The answer of a reset by user name, success or not: the server's text
    // under "B_5_PASSWORD_SENT".
    static void showAnswerOfResetByUserName(const std::shared_ptr<ORBBaseObject>& result,
                                            const std::shared_ptr<ORBMessageModalDelegate>& messageDelegate);

    std::string className() const override { return "ORBRetrivePasswordModal"; }

    std::shared_ptr<ORBRetrivePasswordModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBRetrivePasswordModalDelegate>& delegate) { delegate_ = delegate; }
    bool dontHideOnOutsideTap() const { return dontHideOnOutsideTap_; }
    void setDontHideOnOutsideTap(bool dontHide) { dontHideOnOutsideTap_ = dontHide; }
    std::shared_ptr<UITextField> emailField() const { return emailField_; }
    std::shared_ptr<UILabel> emailLabel() const { return emailLabel_; }
    std::shared_ptr<UIImageView> emailVerifiedImage() const { return emailVerifiedImage_.lock(); }
    std::shared_ptr<UILabel> retrivePasswordLabel() const { return retrivePasswordLabel_; }
    std::shared_ptr<UITextView> retriveDescription() const { return retriveDescription_; }
    std::shared_ptr<UIButton> sendButton() const { return sendButton_; }
    std::shared_ptr<UIButton> cancelButton() const { return cancelButton_; }

    // Fills the nib's views (title, message, the field's label by type, the
    // buttons, the box pattern) and fits the box to the message.
    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    // The field's text to the delegate.
    void send(const id& sender);
    void cancel(const id& sender);
    // Return sends, as Send does.
    bool textFieldShouldReturn(UITextField& textField) override;
    void closeMessageModal(const id& sender) override;
    void viewDidUnload() override;

    void setValueForKey(const id& value, const std::string& key) override;

protected:
    ORBRetrivePasswordModal() = default;

private:
    std::shared_ptr<ORBRetrivePasswordModal> selfModal() {
        return std::static_pointer_cast<ORBRetrivePasswordModal>(selfController());
    }

    std::weak_ptr<ORBRetrivePasswordModalDelegate> delegate_;
    bool dontHideOnOutsideTap_ = false;
    std::shared_ptr<UITextField> emailField_;
    std::shared_ptr<UILabel> emailLabel_;
    std::weak_ptr<UIImageView> emailVerifiedImage_;
    std::shared_ptr<UILabel> retrivePasswordLabel_;
    std::shared_ptr<UITextView> retriveDescription_;
    std::shared_ptr<UIButton> sendButton_;
    std::shared_ptr<UIButton> cancelButton_;
};

// The box that asks the logged-in user for the password again after the
// backend refused a request for want of it: title, message, a secure password
// field, OK, log-out and a forgotten-password link. Built on
// ORBModalController from the nib "ORBReValidateView", which it owns.
//
// OK (or Return in the field) hands the typed password to the delegate, which
// removes the box when it is done. Log-out fades the box out and asks in a
// confirm box: Cancel fades it back with the typed password kept, OK tells
// the delegate (the box stays faded until the delegate removes it). The
// forgotten-password link fades the box out and opens a retrieval box by
// address: under three characters nothing happens; otherwise the reset goes
// out as typed, the box fades back in and the retrieval box goes; the answer
// shows in a message box, or, when the address belongs to several profiles,
// in a second retrieval box by user name. A tap outside the box only puts the
// keyboard away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Modals/ORBMessageModalDelegate.h"
#include "Modals/ORBMessageWithConfirmModalDelegate.h"
#include "Modals/ORBModalController.h"
#include "Modals/ORBRetrivePasswordModalDelegate.h"
#include "Modals/ORBRevalidateModalDelegate.h"
#include "UIKit/UITextFieldDelegate.h"

class ORBBaseObject;
class UIButton;
class UILabel;

class ORBReValidateModal : public ORBModalController,
                           public UITextFieldDelegate,
                           public ORBMessageWithConfirmModalDelegate,
                           public ORBRetrivePasswordModalDelegate,
                           public ORBMessageModalDelegate {
public:
    // Shows the box and answers it, already on screen; nil when it cannot be
    // shown. The retrieve type is kept (retriveType()), not interpreted.
    static std::shared_ptr<ORBReValidateModal> showWithMessageTitle(const std::shared_ptr<NSString>& title,
                                                                    const std::shared_ptr<NSString>& message,
                                                                    int32_t retriveType);

    std::string className() const override { return "ORBReValidateModal"; }

    std::shared_ptr<ORBRevalidateModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBRevalidateModalDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UITextField> passwordField() const { return passwordField_; }
    std::shared_ptr<UILabel> passwordLabel() const { return passwordLabel_; }
    std::shared_ptr<UILabel> reValidateLabel() const { return reValidateLabel_; }
    std::shared_ptr<UIButton> sendButton() const { return sendButton_; }
    std::shared_ptr<UIButton> logoutButton() const { return logoutButton_; }
    std::shared_ptr<UIButton> forgotPasswordButton() const { return forgotPasswordButton_; }

    // Fills the nib's views (texts, the field's placeholder, the box pattern)
    // and fits the box to the message.
    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    // OK: the field's text to the delegate.
    void send(const id& sender);
    // Log-out: fades out and asks for a confirmation.
    void logout(const id& sender);
    // Forgotten password: fades out and opens the retrieval box by address.
    void retrivePassword(const id& sender);
    // Animates the alpha of the box's view in 0.2 s.
    void currentModalSetAlpha(float alpha);
    // Return in the password field sends, as OK does.
    bool textFieldShouldReturn(UITextField& textField) override;
    // The tap outside the box: only ends editing; the box stays.
    void closeMessageModal(const id& sender) override;
    void viewDidUnload() override;

    void userTappedCancelInORBMessageWithConfirmModal(
        const std::shared_ptr<ORBMessageWithConfirmModal>& modal) override;
    void userTappedOKInORBMessageWithConfirm(const std::shared_ptr<ORBMessageWithConfirmModal>& modal) override;
    void userTappedSendInORBRetrivePasswordModalWithInfo(const std::shared_ptr<ORBRetrivePasswordModal>& modal,
                                                         const std::shared_ptr<NSString>& info) override;
    void userTappedCancelInORBRetrivePasswordModal(const std::shared_ptr<ORBRetrivePasswordModal>& modal) override;
    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;

    void setValueForKey(const id& value, const std::string& key) override;

protected:
    ORBReValidateModal() = default;

private:
    std::shared_ptr<ORBReValidateModal> selfModal() {
        return std::static_pointer_cast<ORBReValidateModal>(selfController());
    }
    static void answerResetByEmail(const std::weak_ptr<ORBReValidateModal>& weakSelf,
                                   const std::shared_ptr<ORBBaseObject>& result);
    static void answerResetByUserName(const std::weak_ptr<ORBReValidateModal>& weakSelf,
                                      const std::shared_ptr<ORBBaseObject>& result);

    std::weak_ptr<ORBRevalidateModalDelegate> delegate_;
    std::shared_ptr<UITextField> passwordField_;
    std::shared_ptr<UILabel> passwordLabel_;
    std::shared_ptr<UILabel> reValidateLabel_;
    std::shared_ptr<UIButton> sendButton_;
    std::shared_ptr<UIButton> logoutButton_;
    std::shared_ptr<UIButton> forgotPasswordButton_;
};

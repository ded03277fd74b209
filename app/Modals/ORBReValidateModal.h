// The box that asks the logged-in user for the password again after the
// backend refused a request for want of it: title, message, a secure password
// field, OK and log-out. Built on ORBModalController from the nib
// "ORBReValidateView", which it owns. The box never closes itself: OK (or
// Return in the field) hands the typed password to the delegate and log-out
// tells the delegate, which removes the box when it is done; a tap outside the
// box only puts the keyboard away.
//
// This is the first form of the dialog: later work grows it in place with the
// confirmation before logging out and the forgotten-password flow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Modals/ORBModalController.h"
#include "Modals/ORBRevalidateModalDelegate.h"
#include "UIKit/UITextFieldDelegate.h"

class UIButton;
class UILabel;

class ORBReValidateModal : public ORBModalController, public UITextFieldDelegate {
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
    std::shared_ptr<UIButton> sendButton() const { return sendButton_; }
    std::shared_ptr<UIButton> logoutButton() const { return logoutButton_; }

    // Fills the nib's views (texts, the field's placeholder, the box pattern)
    // and fits the box to the message.
    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    // OK: the field's text to the delegate.
    void send(const id& sender);
    // Log-out: the delegate is told.
    void logout(const id& sender);
    // Return in the password field sends, as OK does.
    bool textFieldShouldReturn(UITextField& textField) override;
    // The tap outside the box: only ends editing; the box stays.
    void closeMessageModal(const id& sender) override;
    void viewDidUnload() override;

    void setValueForKey(const id& value, const std::string& key) override;

protected:
    ORBReValidateModal() = default;

private:
    std::shared_ptr<ORBReValidateModal> selfModal() {
        return std::static_pointer_cast<ORBReValidateModal>(selfController());
    }

    std::weak_ptr<ORBRevalidateModalDelegate> delegate_;
    std::shared_ptr<UITextField> passwordField_;
    std::shared_ptr<UILabel> passwordLabel_;
    std::shared_ptr<UIButton> sendButton_;
    std::shared_ptr<UIButton> logoutButton_;
};

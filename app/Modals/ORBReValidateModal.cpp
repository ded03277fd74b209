#include "Modals/ORBReValidateModal.h"

#include "Foundation/NSBundle.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

std::shared_ptr<ORBReValidateModal> ORBReValidateModal::showWithMessageTitle(const std::shared_ptr<NSString>& title,
                                                                             const std::shared_ptr<NSString>& message,
                                                                             int32_t retriveType) {
    return showNibName<ORBReValidateModal>(NSStr("ORBReValidateView"), nullptr, title, message, retriveType);
}

bool ORBReValidateModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    showTitleAndMessageOnPattern("bg_recieve_content.png");
    if (passwordLabel_) passwordLabel_->setText(NSLocalizedString("DIALOG_REVALIDATE_PASSWORD", ""));
    if (sendButton_) sendButton_->setTitle(NSLocalizedString("DIALOG_REVALIDATE_OK", ""), UIControlStateNormal);
    if (logoutButton_) logoutButton_->setTitle(NSLocalizedString("DIALOG_REVALIDATE_LOGOUT", ""), UIControlStateNormal);
    if (passwordField_) {
        passwordField_->setPlaceholder(NSLocalizedString("DIALOG_REVALIDATE_CLICK_HERE_TO_ENTER_TEXT", ""));
        passwordField_->setDelegate(selfModal());
    }
    adjustViewToText();
    return true;
}

void ORBReValidateModal::send(const id&) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    delegate->userTappedReValidate(selfModal(), passwordField_ ? passwordField_->text() : NSStr(""));
}

void ORBReValidateModal::logout(const id&) {
    if (auto delegate = delegate_.lock()) delegate->userTappedLogout(selfModal());
}

bool ORBReValidateModal::textFieldShouldReturn(UITextField&) {
    send(nullptr);
    return true;
}

void ORBReValidateModal::closeMessageModal(const id&) { view()->endEditing(true); }

void ORBReValidateModal::viewDidUnload() {
    passwordField_ = nullptr;
    passwordLabel_ = nullptr;
    sendButton_ = nullptr;
    logoutButton_ = nullptr;
    ORBModalController::viewDidUnload();
}

void ORBReValidateModal::setValueForKey(const id& value, const std::string& key) {
    if (key == "passwordField")
        passwordField_ = as<UITextField>(value);
    else if (key == "passwordLabel")
        passwordLabel_ = as<UILabel>(value);
    else if (key == "sendButton")
        sendButton_ = as<UIButton>(value);
    else if (key == "logoutButton")
        logoutButton_ = as<UIButton>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

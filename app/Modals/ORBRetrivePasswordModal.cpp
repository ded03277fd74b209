/*
 * Asks for an address or a user name and turns the server's answer to a reset into the next box on
 * screen. The nib's views arrive through setValueForKey, are filled according to retriveType()
 * once loaded, and the typed text then goes to a weakly held delegate. The two static answer
 * methods close the loop: a reset by address can lead to a second box of this same class, this
 * time for the user name, while the other answers end in an ORBMessageModal.
 */
#include "Modals/ORBRetrivePasswordModal.h"

#include "DataObjects/ORBBaseObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSError.h"
#include "Modals/ORBMessageModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"

namespace {

constexpr int32_t kRetrieveByEmail = 1;
constexpr int32_t kRetrieveByUserName = 2;
// The address belongs to more than one profile: ask for the user name.
constexpr long kResetSharedEmailAddress = -52;

// Falls back to an empty string when the result or its message is missing, so the boxes get a
// string and not nil.
std::shared_ptr<NSString> messageOf(const std::shared_ptr<ORBBaseObject>& result) {
    return result && result->message() ? result->message() : NSStr("");
}

}  // namespace

std::shared_ptr<ORBRetrivePasswordModal> ORBRetrivePasswordModal::showWithMessageTitle(
    const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message, int32_t retriveType) {
    return showNibName<ORBRetrivePasswordModal>(NSStr("ORBRetrivePasswordView"), nullptr, title, message, retriveType);
}

void ORBRetrivePasswordModal::showAnswerOfResetByEmail(
    const std::shared_ptr<ORBBaseObject>& result,
    const std::shared_ptr<ORBRetrivePasswordModalDelegate>& retrieveDelegate,
    const std::shared_ptr<ORBMessageModalDelegate>& messageDelegate) {
    // A missing result counts as code 0, just like a result without an error, and so ends in the
    // message box under "COMMON_APP_NAME".
    const long code = result && result->error() ? result->error()->code() : 0;
    // This test has to come before the sign test below, because -52 is negative too and would
    // otherwise be shown as "DIALOG_ERROR". A code of -7, for example, passes here and does get
    // that title.
    if (code == kResetSharedEmailAddress) {
        // The new box reports to the same retrieveDelegate, so one delegate method receives both
        // addresses and user names; the box passed along with the text tells them apart.
        if (auto byUserName = showWithMessageTitle(ORBLocalizedText("B_32_SEND_NEW_PASSWORD"), messageOf(result),
                                                   kRetrieveByUserName))
            byUserName->setDelegate(retrieveDelegate);
        return;
    }
    auto box = ORBMessageModal::showWithTitle(ORBLocalizedText(code < 0 ? "DIALOG_ERROR" : "COMMON_APP_NAME"),
                                              messageOf(result));
    if (box) box->setDelegate(messageDelegate);
}

void ORBRetrivePasswordModal::showAnswerOfResetByUserName(
    const std::shared_ptr<ORBBaseObject>& result, const std::shared_ptr<ORBMessageModalDelegate>& messageDelegate) {
    auto box = ORBMessageModal::showWithTitle(ORBLocalizedText("B_5_PASSWORD_SENT"), messageOf(result));
    if (box) box->setDelegate(messageDelegate);
}

bool ORBRetrivePasswordModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    showTitleAndMessageOnPattern("bg_recieve_content.png");
    if (emailLabel_)
        emailLabel_->setText(ORBLocalizedText(retriveType() == kRetrieveByEmail ? "B_32_EMAIL" : "B_32_USERNAME"));
    if (sendButton_) sendButton_->setTitle(ORBLocalizedText("B_32_SEND"), UIControlStateNormal);
    if (cancelButton_) cancelButton_->setTitle(ORBLocalizedText("COMMON_CANCEL"), UIControlStateNormal);
    if (emailField_) {
        // The address keyboard only for an address; a user name may be anything.
        if (retriveType() != kRetrieveByEmail) emailField_->setKeyboardType(UIKeyboardType::Default);
        // This makes Return in the field reach textFieldShouldReturn, and through it send.
        emailField_->setDelegate(selfModal());
    }
    // Fitting comes last, since it depends on the message that showTitleAndMessageOnPattern has
    // put in above.
    adjustViewToText();
    return true;
}

// Locking keeps the delegate alive for the length of the call; once it is gone, a tap does
// nothing. The box stays on screen either way, and a missing field is reported as an empty text.
void ORBRetrivePasswordModal::send(const id&) {
    if (auto delegate = delegate_.lock())
        delegate->userTappedSendInORBRetrivePasswordModalWithInfo(selfModal(),
                                                                  emailField_ ? emailField_->text() : NSStr(""));
}

void ORBRetrivePasswordModal::cancel(const id&) {
    if (auto delegate = delegate_.lock()) delegate->userTappedCancelInORBRetrivePasswordModal(selfModal());
}

bool ORBRetrivePasswordModal::textFieldShouldReturn(UITextField&) {
    send(nullptr);
    return true;
}

void ORBRetrivePasswordModal::closeMessageModal(const id& sender) {
    // Returning before the base class is reached is what keeps the box open.
    if (dontHideOnOutsideTap_) {
        (void)view()->endEditing(true);
        return;
    }
    ORBModalController::closeMessageModal(sender);
}

// Releases the views this class holds strongly before the base class does its own part.
// emailVerifiedImage_ is weak and needs no reset, and the delegate stays set.
void ORBRetrivePasswordModal::viewDidUnload() {
    emailField_ = nullptr;
    emailLabel_ = nullptr;
    retrivePasswordLabel_ = nullptr;
    retriveDescription_ = nullptr;
    sendButton_ = nullptr;
    cancelButton_ = nullptr;
    ORBModalController::viewDidUnload();
}

// The keys are the nib's outlet names, so renaming one here means renaming it in the nib too. Keys
// not known here go on to the base class, which has outlets of its own.
void ORBRetrivePasswordModal::setValueForKey(const id& value, const std::string& key) {
    if (key == "emailField")
        emailField_ = as<UITextField>(value);
    else if (key == "emailLabel")
        emailLabel_ = as<UILabel>(value);
    else if (key == "emailVerifiedImage")
        emailVerifiedImage_ = as<UIImageView>(value);
    else if (key == "retrivePasswordLabel")
        retrivePasswordLabel_ = as<UILabel>(value);
    else if (key == "retriveDescription")
        retriveDescription_ = as<UITextView>(value);
    else if (key == "sendButton")
        sendButton_ = as<UIButton>(value);
    else if (key == "cancelButton")
        cancelButton_ = as<UIButton>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

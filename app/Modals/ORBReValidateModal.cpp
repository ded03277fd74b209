/*
 * Runs the re-validation box: it fills the nib's views, passes the typed password to a delegate,
 * and opens further boxes for log-out and password retrieval. The box itself is not removed here.
 * It is faded to alpha 0 while another box asks its question, and the callbacks of that box bring
 * it back or leave the next step to the delegate. The delegate is held weakly, so it is locked at
 * each use. Password resets answer later through static functions that hold only a weak pointer to
 * the box.
 */
#include "Modals/ORBReValidateModal.h"

#include "DataObjects/ORBBaseObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Managers/ORBUserManager.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

namespace {

constexpr NSTimeInterval kReValidateFadeDuration = 0.2;
// Passed to the confirm box only; its callbacks below do not read the type back.
constexpr int32_t kReValidateConfirmType = 1;
// These two values select the reset request when the retrieval box reports its text.
constexpr int32_t kReValidateByEmail = 1;
constexpr int32_t kReValidateByUserName = 2;
// Shorter texts are not sent: the box waits for more.
constexpr std::size_t kReValidateShortestAddress = 3;

}  // namespace

// The null owner makes the modal own its nib, so the nib hook below runs on this object. That hook
// has already run when this returns, and a caller can set the delegate only afterwards; until then
// OK does nothing.
std::shared_ptr<ORBReValidateModal> ORBReValidateModal::showWithMessageTitle(const std::shared_ptr<NSString>& title,
                                                                             const std::shared_ptr<NSString>& message,
                                                                             int32_t retriveType) {
    return showNibName<ORBReValidateModal>(NSStr("ORBReValidateView"), nullptr, title, message, retriveType);
}

bool ORBReValidateModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    // Goes before adjustViewToText, which measures the message label and so needs its text in
    // place.
    showTitleAndMessageOnPattern("bg_recieve_content.png");
    if (passwordLabel_) passwordLabel_->setText(ORBLocalizedText("DIALOG_REVALIDATE_PASSWORD"));
    if (forgotPasswordButton_)
        forgotPasswordButton_->setTitle(ORBLocalizedText("DIALOG_REVALIDATE_FORGOT_PASSWORD"), UIControlStateNormal);
    if (sendButton_) sendButton_->setTitle(ORBLocalizedText("DIALOG_REVALIDATE_OK"), UIControlStateNormal);
    if (logoutButton_) logoutButton_->setTitle(ORBLocalizedText("DIALOG_REVALIDATE_LOGOUT"), UIControlStateNormal);
    // Being the field's delegate is what brings the Return key to textFieldShouldReturn.
    if (passwordField_) {
        passwordField_->setPlaceholder(ORBLocalizedText("DIALOG_REVALIDATE_CLICK_HERE_TO_ENTER_TEXT"));
        passwordField_->setDelegate(selfModal());
    }
    adjustViewToText();
    return true;
}

void ORBReValidateModal::send(const id&) {
    // The lock keeps the delegate alive for the whole call, even if its last other owner lets go
    // meanwhile.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    delegate->userTappedReValidate(selfModal(), passwordField_ ? passwordField_->text() : NSStr(""));
}

// Only the view is faded; the modal and its field stay as they are, so Cancel can bring back the
// typed password.
void ORBReValidateModal::logout(const id&) {
    currentModalSetAlpha(0.0f);
    auto confirm = ORBMessageWithConfirmModal::showWithMessageTitle(ORBLocalizedText("D_16_LOG_OUT_MESSAGE_HEADER"),
                                                                    ORBLocalizedText("D_16_LOG_OUT_MESSAGE"),
                                                                    kReValidateConfirmType);
    if (confirm) confirm->setDelegate(selfModal());
}

void ORBReValidateModal::retrivePassword(const id&) {
    currentModalSetAlpha(0.0f);
    auto retrieve = ORBRetrivePasswordModal::showWithMessageTitle(
        ORBLocalizedText("B_32_SEND_NEW_PASSWORD"), ORBLocalizedText("B_32_EMAIL_USERPROFILE"), kReValidateByEmail);
    if (!retrieve) return;
    retrieve->setDelegate(selfModal());
    retrieve->setDontHideOnOutsideTap(true);
}

void ORBReValidateModal::currentModalSetAlpha(float alpha) {
    // The animation block holds the view itself, not the modal, so the view outlives the fade even
    // if the modal goes first.
    auto box = view();
    UIView::animateWithDuration(
        kReValidateFadeDuration, 0, 0, [box, alpha] { box->setAlpha(alpha); }, [](bool) {});
}

bool ORBReValidateModal::textFieldShouldReturn(UITextField&) {
    send(nullptr);
    return true;
}

// Replaces the base action, which would remove the box.
void ORBReValidateModal::closeMessageModal(const id&) { (void)view()->endEditing(true); }

void ORBReValidateModal::userTappedCancelInORBMessageWithConfirmModal(
    const std::shared_ptr<ORBMessageWithConfirmModal>& modal) {
    currentModalSetAlpha(1.0f);
    if (modal) modal->remove();
}

void ORBReValidateModal::userTappedOKInORBMessageWithConfirm(const std::shared_ptr<ORBMessageWithConfirmModal>& modal) {
    if (modal) modal->remove();
    // The box stays faded out until the delegate removes it.
    if (auto delegate = delegate_.lock()) delegate->userTappedLogout(selfModal());
}

void ORBReValidateModal::userTappedSendInORBRetrivePasswordModalWithInfo(
    const std::shared_ptr<ORBRetrivePasswordModal>& modal, const std::shared_ptr<NSString>& info) {
    // A missing modal gives type 0, which matches neither branch: no reset is sent and the box
    // just fades back in.
    const int32_t type = modal ? modal->retriveType() : 0;
    const auto text = info ? info : NSStr("");
    // A strong pointer in the callbacks would keep the box alive until the backend answers.
    std::weak_ptr<ORBReValidateModal> weakSelf = selfModal();
    if (type == kReValidateByEmail) {
        // Returns before the fade and the removal below, so with "ab" (length 2) the retrieval box
        // stays open, while "abc" goes out.
        if (text->length() < kReValidateShortestAddress) return;
        // Sent as typed: the address rule of the log-in screen does not apply here.
        ORBUserManager::resetPasswordByEmail(text, [weakSelf](bool, const std::shared_ptr<ORBBaseObject>& result) {
            answerResetByEmail(weakSelf, result);
        });
    } else if (type == kReValidateByUserName) {
        ORBUserManager::resetPasswordByUserName(text, [weakSelf](bool, const std::shared_ptr<ORBBaseObject>& result) {
            answerResetByUserName(weakSelf, result);
        });
    }
    // Does not wait for the answer, which arrives in its own box.
    currentModalSetAlpha(1.0f);
    if (modal) modal->remove();
}

void ORBReValidateModal::answerResetByEmail(const std::weak_ptr<ORBReValidateModal>& weakSelf,
                                            const std::shared_ptr<ORBBaseObject>& result) {
    auto self = weakSelf.lock();
    // Self is null here if the box has gone by now. It is passed twice because the answer may open
    // either a message box or a second retrieval box, and this class is the delegate type of both.
    ORBRetrivePasswordModal::showAnswerOfResetByEmail(result, self, self);
}

void ORBReValidateModal::answerResetByUserName(const std::weak_ptr<ORBReValidateModal>& weakSelf,
                                               const std::shared_ptr<ORBBaseObject>& result) {
    ORBRetrivePasswordModal::showAnswerOfResetByUserName(result, weakSelf.lock());
}

void ORBReValidateModal::userTappedCancelInORBRetrivePasswordModal(
    const std::shared_ptr<ORBRetrivePasswordModal>& modal) {
    currentModalSetAlpha(1.0f);
    if (modal) modal->remove();
}

bool ORBReValidateModal::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    // Only the message box goes; this one was already faded back in when the reset was sent.
    if (modal) modal->remove();
    return true;
}

void ORBReValidateModal::viewDidUnload() {
    passwordField_ = nullptr;
    passwordLabel_ = nullptr;
    logoutButton_ = nullptr;
    sendButton_ = nullptr;
    ORBModalController::viewDidUnload();
}

// Connects the nib's outlets by name. Keys not listed here, such as the title and message labels,
// go on to the base class, which must stay the last branch.
void ORBReValidateModal::setValueForKey(const id& value, const std::string& key) {
    if (key == "passwordField")
        passwordField_ = as<UITextField>(value);
    else if (key == "passwordLabel")
        passwordLabel_ = as<UILabel>(value);
    else if (key == "reValidateLabel")
        reValidateLabel_ = as<UILabel>(value);
    else if (key == "sendButton")
        sendButton_ = as<UIButton>(value);
    else if (key == "logoutButton")
        logoutButton_ = as<UIButton>(value);
    else if (key == "forgotPasswordButton")
        forgotPasswordButton_ = as<UIButton>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

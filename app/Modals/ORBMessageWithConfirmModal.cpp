#include "Modals/ORBMessageWithConfirmModal.h"

#include "DataObjects/ORBLocalizedText.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

namespace {

constexpr int32_t kConfirmTypeWithIcon = 1;
// The icon's centre lies this far left of the title's left edge.
constexpr CGFloat kConfirmIconGap = 20.0;

}  // namespace

std::shared_ptr<ORBMessageWithConfirmModal> ORBMessageWithConfirmModal::showWithMessageTitle(
    const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message, int32_t type) {
    auto modal = showNibName<ORBMessageWithConfirmModal>(NSStr("ORBMessageWithConfirmView"), nullptr, title, message);
    if (modal && type == kConfirmTypeWithIcon) modal->showAsType1();
    return modal;
}

bool ORBMessageWithConfirmModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    showTitleAndMessageOnPattern("bg_recieve_content.png");
    adjustViewToText();
    translate();
    return true;
}

void ORBMessageWithConfirmModal::showAsType1() {
    auto title = titleLabel();
    auto box = messageBoxView();
    if (!title || !box) return;
    title->setTextColor(UIColor::colorWithRed(0.812, 0.055, 0.122, 1.0));
    title->sizeToFit();
    auto frame = title->frame();
    frame.origin.x = (box->frame().size.width - frame.size.width) * 0.5;
    title->setFrame(frame);
    if (messageTypeImage_) {
        // As large as the title, centred on its line: the interface file
        // draws the icon centred, not stretched over that width.
        messageTypeImage_->setFrame(CGRectMake(frame.origin.x - (frame.size.width * 0.5 + kConfirmIconGap),
                                               frame.origin.y, frame.size.width, frame.size.height));
        messageTypeImage_->setHidden(false);
    }
}

void ORBMessageWithConfirmModal::translate() {
    if (cancelButton_) cancelButton_->setTitle(ORBLocalizedText("COMMON_CANCEL"), UIControlStateNormal);
    if (okButton_) okButton_->setTitle(ORBLocalizedText("COMMON_OK"), UIControlStateNormal);
}

void ORBMessageWithConfirmModal::cancel(const id&) {
    if (auto delegate = delegate_.lock()) delegate->userTappedCancelInORBMessageWithConfirmModal(selfModal());
}

void ORBMessageWithConfirmModal::send(const id&) {
    if (auto delegate = delegate_.lock()) delegate->userTappedOKInORBMessageWithConfirm(selfModal());
}

// The base box closes on a tap beside it without a word to its delegate. Every
// caller waits for one of the two answers: the re-validation box stays faded
// out behind this box, and the application delegate shows no other one while
// it is up, so a box closed unheard left an invisible re-validation box and
// no way to log in again. The tap beside the box is the user's Cancel.
void ORBMessageWithConfirmModal::closeMessageModal(const id& sender) {
    if (delegate_.lock()) {
        cancel(sender);
        return;
    }
    ORBModalController::closeMessageModal(sender);
}

void ORBMessageWithConfirmModal::viewDidUnload() {
    setMessage(nullptr);
    cancelButton_ = nullptr;
    okButton_ = nullptr;
    messageTypeImage_ = nullptr;
    ORBModalController::viewDidUnload();
}

void ORBMessageWithConfirmModal::setValueForKey(const id& value, const std::string& key) {
    if (key == "cancelButton")
        cancelButton_ = as<UIButton>(value);
    else if (key == "okButton")
        okButton_ = as<UIButton>(value);
    else if (key == "messageTypeImage")
        messageTypeImage_ = as<UIImageView>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

/*
 * Shows a title, a text and one OK button from a nib. The nib hook fills and fits the box before
 * it appears, and OK then either goes to the delegate or closes the box.
 */
#include "Modals/ORBMessageModal.h"

#include "Foundation/NSBundle.h"
#include "UIKit/UIButton.h"

std::shared_ptr<ORBMessageModal> ORBMessageModal::showWithTitle(const std::shared_ptr<NSString>& title,
                                                                const std::shared_ptr<NSString>& message) {
    return showNibName<ORBMessageModal>(NSStr("ORBMessageView"), nullptr, title, message);
}

bool ORBMessageModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    showTitleAndMessageOnPattern("bg_message_content.png");
    if (auto button = okButton()) button->setTitle(NSLocalizedString("COMMON_OK", ""), UIControlStateNormal);
    // Must follow the call that sets the text, because the box is fitted to what the label holds.
    adjustViewToText();
    return true;
}

// The delegate is held weakly, so one that has been destroyed counts as none and OK still closes
// the box.
void ORBMessageModal::ok(const id&) {
    auto delegate = delegate_.lock();
    if (!delegate || !delegate->userTappedButtonInORBMessageModal(selfModal())) remove();
}

void ORBMessageModal::viewDidUnload() {
    releaseBoxOutlets();
    okButton_.reset();
    ORBModalController::viewDidUnload();
}

void ORBMessageModal::setValueForKey(const id& value, const std::string& key) {
    if (key == "okButton")
        okButton_ = as<UIButton>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

/*
 * Shows a message box with an extra link line and reports taps on the link and on OK to an
 * optional delegate. Title and message are in place before the box is fitted, while the link text
 * is set on the box already shown.
 */
#include "Modals/ORBMessageWithLinkModal.h"

#include "Foundation/NSBundle.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

std::shared_ptr<ORBMessageWithLinkModal> ORBMessageWithLinkModal::showWithTitle(
    const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message,
    const std::shared_ptr<NSString>& link) {
    auto modal = showNibName<ORBMessageWithLinkModal>(NSStr("ORBMessageWithLinkView"), nullptr, title, message);
    if (!modal) return nullptr;
    // The box height was worked out without this text, so a long link does not make the box grow.
    if (auto label = modal->linkLabel()) label->setText(link);
    return modal;
}

bool ORBMessageWithLinkModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    showTitleAndMessageOnPattern("bg_message_content.png");
    if (auto button = okButton()) button->setTitle(NSLocalizedString("COMMON_OK", ""), UIControlStateNormal);
    adjustViewToText();
    return true;
}

// The delegate's answer is ignored here, unlike in ok: a tap on the link never closes the dialog
// by itself.
void ORBMessageWithLinkModal::linkTouched(const id&) {
    if (auto delegate = delegate_.lock()) delegate->userTappedLinkInORBMessageWithLinkModal(selfModal());
}

void ORBMessageWithLinkModal::ok(const id&) {
    auto delegate = delegate_.lock();
    if (!delegate || !delegate->userTappedButtonInORBMessageWithLinkModal(selfModal())) remove();
}

void ORBMessageWithLinkModal::viewDidUnload() {
    releaseBoxOutlets();
    okButton_.reset();
    ORBModalController::viewDidUnload();
}

bool ORBMessageWithLinkModal::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

// Handles the two outlets this dialog adds; the shared ones are left to the base class.
void ORBMessageWithLinkModal::setValueForKey(const id& value, const std::string& key) {
    if (key == "okButton")
        okButton_ = as<UIButton>(value);
    else if (key == "linkLabel")
        linkLabel_ = as<UILabel>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

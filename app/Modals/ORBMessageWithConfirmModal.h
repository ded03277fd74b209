// The two-button (Cancel / OK) companion of the message box: a title, a text
// and two buttons whose taps go to the delegate, which decides and removes
// the box. Built on ORBModalController from the nib
// "ORBMessageWithConfirmView", which it owns. A tap beside the box counts as
// Cancel while it has a delegate. Type 1 shows the title in red, centred in
// the box, with the type icon left of it; other types leave the title and the
// icon as the nib has them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Modals/ORBMessageWithConfirmModalDelegate.h"
#include "Modals/ORBModalController.h"

class UIButton;
class UIImageView;

class ORBMessageWithConfirmModal : public ORBModalController {
public:
    // Shows the box and answers it, already on screen; nil when it cannot be
    // shown. Set the delegate right after.
    static std::shared_ptr<ORBMessageWithConfirmModal> showWithMessageTitle(const std::shared_ptr<NSString>& title,
                                                                            const std::shared_ptr<NSString>& message,
                                                                            int32_t type);

    std::string className() const override { return "ORBMessageWithConfirmModal"; }

    std::shared_ptr<ORBMessageWithConfirmModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBMessageWithConfirmModalDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UIButton> cancelButton() const { return cancelButton_; }
    std::shared_ptr<UIButton> okButton() const { return okButton_; }
    std::shared_ptr<UIImageView> messageTypeImage() const { return messageTypeImage_; }

    // Fills the title, message and box pattern, fits the box to the text and
    // titles the buttons.
    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    // The two button titles.
    void translate();
    // Cancel and OK: to the delegate; nothing without one.
    void cancel(const id& sender);
    void send(const id& sender);
    // A tap beside the box: Cancel for the delegate, which removes the box;
    // without a delegate the box closes.
    void closeMessageModal(const id& sender) override;
    void viewDidUnload() override;

    void setValueForKey(const id& value, const std::string& key) override;

protected:
    ORBMessageWithConfirmModal() = default;

private:
    std::shared_ptr<ORBMessageWithConfirmModal> selfModal() {
        return std::static_pointer_cast<ORBMessageWithConfirmModal>(selfController());
    }
    // Type 1: the red title centred in the box, the icon left of it.
    void showAsType1();

    std::weak_ptr<ORBMessageWithConfirmModalDelegate> delegate_;
    std::shared_ptr<UIButton> cancelButton_;
    std::shared_ptr<UIButton> okButton_;
    std::shared_ptr<UIImageView> messageTypeImage_;
};

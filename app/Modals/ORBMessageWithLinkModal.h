// A dialog with a title, a message, a tappable link line and an OK button,
// built on ORBModalController from the nib "ORBMessageWithLinkView", which it
// owns.
#pragma once

#include <memory>
#include <string>

#include "Modals/ORBModalController.h"

class UIButton;
class ORBMessageWithLinkModal;

// What the dialog tells its delegate. Optional: the defaults answer false
// ("not implemented") and do nothing.
class ORBMessageWithLinkModalDelegate {
public:
    virtual ~ORBMessageWithLinkModalDelegate() = default;
    virtual bool userTappedLinkInORBMessageWithLinkModal(const std::shared_ptr<ORBMessageWithLinkModal>&) {
        return false;
    }
    // Expected to remove the dialog.
    virtual bool userTappedButtonInORBMessageWithLinkModal(const std::shared_ptr<ORBMessageWithLinkModal>&) {
        return false;
    }
};

class ORBMessageWithLinkModal : public ORBModalController {
public:
    // Shows the dialog, then sets the link line (after the box was fitted to
    // the message). Answers the displayed dialog; nil when it cannot be shown.
    static std::shared_ptr<ORBMessageWithLinkModal> showWithTitle(const std::shared_ptr<NSString>& title,
                                                                  const std::shared_ptr<NSString>& message,
                                                                  const std::shared_ptr<NSString>& link);

    std::string className() const override { return "ORBMessageWithLinkModal"; }

    std::shared_ptr<ORBMessageWithLinkModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBMessageWithLinkModalDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UIButton> okButton() const { return okButton_.lock(); }
    std::shared_ptr<UILabel> linkLabel() const { return linkLabel_.lock(); }

    // Fills the nib's views from the title and message and fits the box.
    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    // Tells the delegate; the dialog stays.
    void linkTouched(const id& sender);
    // Tells the delegate when it takes the call, else removes the dialog.
    void ok(const id& sender);
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    void setValueForKey(const id& value, const std::string& key) override;

protected:
    ORBMessageWithLinkModal() = default;

private:
    std::shared_ptr<ORBMessageWithLinkModal> selfModal() {
        return std::static_pointer_cast<ORBMessageWithLinkModal>(selfController());
    }

    std::weak_ptr<ORBMessageWithLinkModalDelegate> delegate_;
    std::weak_ptr<UIButton> okButton_;
    std::weak_ptr<UILabel> linkLabel_;
};

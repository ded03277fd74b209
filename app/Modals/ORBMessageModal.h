// The one-button message box of the whole app: a title, a text and an OK
// button over everything, built on ORBModalController from the nib
// "ORBMessageView", which it owns. Every error and server message a screen
// shows goes through it; several may be open at once, each removed on its own.
// Like every controller of the app it turns to portrait only.
#pragma once

#include <memory>
#include <string>

#include "Modals/ORBMessageModalDelegate.h"
#include "Modals/ORBModalController.h"

class UIButton;

class ORBMessageModal : public ORBModalController {
public:
    // Shows the box (title and message may each be nil) and answers it, already
    // on screen; nil when it cannot be shown. The list of displayed modals keeps
    // it alive, so the caller need not; set the delegate right away.
    static std::shared_ptr<ORBMessageModal> showWithTitle(const std::shared_ptr<NSString>& title,
                                                          const std::shared_ptr<NSString>& message);

    std::string className() const override { return "ORBMessageModal"; }

    std::shared_ptr<ORBMessageModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBMessageModalDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UIButton> okButton() const { return okButton_.lock(); }

    // Fills the nib's views from the title and message and fits the box to the text.
    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    // Tells the delegate when it takes the call, else removes the box.
    void ok(const id& sender);
    void viewDidUnload() override;

    void setValueForKey(const id& value, const std::string& key) override;

protected:
    ORBMessageModal() = default;

private:
    std::shared_ptr<ORBMessageModal> selfModal() { return std::static_pointer_cast<ORBMessageModal>(selfController()); }

    std::weak_ptr<ORBMessageModalDelegate> delegate_;
    std::weak_ptr<UIButton> okButton_;
};

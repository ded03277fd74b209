// The add-passes screen: a pass shown as a card in its own colours, with
// Cancel and Add. Present it modally. Add stores the pass in the library
// (PassKit/PKPassLibrary.h), replacing an older one of the same type
// identifier and serial number; Cancel stores nothing. Either tells the
// delegate addPassesViewControllerDidFinish, then the screen dismisses
// itself, animated, unless the delegate has dismissed it meanwhile. A pass
// that cannot be stored is logged and the screen goes all the same.
//
//     auto add = PKAddPassesViewController::makeWithPass(pass);
//     presenter->presentViewController(add, true, nullptr);
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "PassKit/PKAddPassesViewControllerDelegate.h"
#include "UIKit/UIViewController.h"

class PKAddPassesViewController;
class PKPass;
class UIButton;

class PKAddPassesViewController : public UIViewController {
public:
    // Makes a T (PKAddPassesViewController or a subclass) and runs initWithPass.
    template <class T = PKAddPassesViewController, class... Args>
    static std::shared_ptr<T> makeWithPass(const std::shared_ptr<PKPass>& pass, Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->initWithPass(pass);
        return controller;
    }
    // The init step: initWithNibName(nil, nil), then the pass is kept. A nil
    // pass raises NSInvalidArgumentException.
    virtual void initWithPass(const std::shared_ptr<PKPass>& pass);

    std::shared_ptr<PKAddPassesViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PKAddPassesViewControllerDelegate>& delegate) { delegate_ = delegate; }

    // The sheet with the card, the Cancel and the Add button.
    void loadView() override;

    std::string className() const override { return "PKAddPassesViewController"; }

private:
    void finish(bool add);

    std::shared_ptr<PKPass> pass_;
    std::weak_ptr<PKAddPassesViewControllerDelegate> delegate_;
};

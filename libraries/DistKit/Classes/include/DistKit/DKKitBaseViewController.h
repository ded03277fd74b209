// The kit's table screens' base (the feedback list, the update screen). A
// screen is opened either as a modal sheet, when it carries its own Done button
// and closes itself, or pushed onto a navigation stack, when it pops itself.
// Around its appearance it saves and restores the application's status bar
// style, but only under the kit's dark bar tint.
//
// Making one: makeWithStyleModal<T>(style, modal, constructor arguments...)
// constructs the screen, then runs its init steps in order: the virtual
// initWithStyle (so a subclass's own step runs, as a constructor could not
// arrange), then the modal flag and the Done button. showView sets
// modalAnimated: true when the screen is presented by a parent controller,
// false when its navigation controller's view was added straight to a window
// (the screen then closes by removing that view).
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UITableViewController.h"

class UIColor;

class DKKitBaseViewController : public UITableViewController {
public:
    template <class T = DKKitBaseViewController, class... Args>
    static std::shared_ptr<T> makeWithStyleModal(UITableViewStyle style, bool modal, Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->initWithStyleModal(style, modal);
        return controller;
    }
    // The same with the plain table style.
    template <class T = DKKitBaseViewController, class... Args>
    static std::shared_ptr<T> makeWithModalStyle(bool modal, Args&&... args) {
        return makeWithStyleModal<T>(UITableViewStylePlain, modal, std::forward<Args>(args)...);
    }

    // The kit's dark navigation bar tint: grey 25/255, opaque.
    static std::shared_ptr<UIColor> kitDarkTintColor();

    std::string className() const override { return "DKKitBaseViewController"; }

    // The base step, then modalAnimated on and modal off.
    void initWithStyle(UITableViewStyle style) override;
    // initWithStyle (this object's own, overrides included), then the modal
    // flag; a modal screen gets a system Done item as its left bar button.
    void initWithStyleModal(UITableViewStyle style, bool modal);
    void initWithModalStyle(bool modal) { initWithStyleModal(UITableViewStylePlain, modal); }

    // A modal screen is dismissed by its presenter (animated) when it has one
    // and modalAnimated is on, otherwise its navigation controller's view is
    // taken off the window; a pushed one is popped. Then the saved status bar
    // style is put back.
    void onDismissModal(const id& sender);

    // Both call the base first; see the top of this file.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Every orientation on a tablet; on a phone all but upside down.
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
    // The rule above as a function of the device's idiom.
    static bool acceptsOrientation(UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation);

    bool modal() const { return modal_; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    bool modalAnimated() const { return modalAnimated_; }
    void setModalAnimated(bool modalAnimated) { modalAnimated_ = modalAnimated; }

private:
    // Whether the navigation bar (when there is one) carries the kit's dark tint.
    bool underKitDarkTint();

    bool modal_ = false;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyle::Default;
    bool modalAnimated_ = false;
};

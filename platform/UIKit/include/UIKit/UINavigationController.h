// Navigation controllers: a stack of view controllers under a navigation
// bar. The top controller's view fills the content area below the bar (the
// whole view when the bar is hidden); the bar shows the navigation items of
// the stack (UIViewController::navigationItem), so the controller under the
// top one gives the back button, whose tap pops the top controller.
//
// Pushing and popping with animation slide the incoming view in from the
// right (from the left for a pop) while the outgoing one leaves on the other
// side, in kUINavigationBarTransitionDuration with ease in-out, and the
// bar's titles cross-fade; touches are ignored meanwhile. While the
// navigation controller is on screen the callbacks come in this order:
// the outgoing controller's viewWillDisappear, the incoming one's
// viewWillAppear, the delegate's willShowViewController; when the slide
// ends, the outgoing viewDidDisappear, the incoming viewDidAppear, the moves
// to and from the parent, and the delegate's didShowViewController. Without
// animation all of it happens at once, in the same order. Off screen the
// stack changes with no appearance callbacks; the top controller's view is
// shown when the navigation controller's view loads. A change asked for
// while a slide runs first finishes that slide at once.
//
// A controller pushed from the viewDidLoad of the controller being shown
// (the first screen pushing a tutorial over itself) ends on top: only its
// view is shown and gets the appearance callbacks, and the one under it
// appears when a pop uncovers it.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UINavigationBarDelegate.h"
#include "UIKit/UINavigationControllerDelegate.h"
#include "UIKit/UIViewController.h"

class UINavigationBar;
class UINavigationController;

class UINavigationController : public UIViewController, public UINavigationBarDelegate {
public:
    // Makes a T (UINavigationController or a subclass) from the constructor
    // arguments and runs initWithRootViewController.
    template <class T = UINavigationController, class... Args>
    static std::shared_ptr<T> makeWithRootViewController(const std::shared_ptr<UIViewController>& root,
                                                         Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->initWithRootViewController(root);
        return controller;
    }
    // The init step of a stack holding root: initWithNibName(nil, nil), then
    // the root as the only controller. Subclasses call the base first.
    virtual void initWithRootViewController(const std::shared_ptr<UIViewController>& root);
    // Makes the bar; the stack starts empty.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    std::string className() const override { return "UINavigationController"; }

    // The stack, root first.
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    // Replaces the stack. The new top slides in from the right when it was
    // not on the stack before, from the left when it was. Controllers that
    // leave it leave the navigation controller. An empty list, nil, a
    // controller given twice or one that has another parent raise
    // NSInvalidArgumentException.
    virtual void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated);
    // Puts a controller on top. nil, a controller on the stack already or one
    // with another parent raise NSInvalidArgumentException.
    virtual void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // Takes the top controller off and answers it; nil (and nothing changes)
    // when only the root is left.
    virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    // Pops every controller above the one given and answers them, bottom
    // first; a controller not on the stack raises NSInvalidArgumentException.
    virtual std::vector<std::shared_ptr<UIViewController>> popToViewController(
        const std::shared_ptr<UIViewController>& controller, bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);

    // The top of the stack, nil when empty.
    std::shared_ptr<UIViewController> topViewController() const;
    // The controller presented over the navigation controller, else the top one.
    std::shared_ptr<UIViewController> visibleViewController() const;

    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    // Hides or shows the bar; the content area follows (in
    // kUINavigationBarTransitionDuration when animated).
    void setNavigationBarHidden(bool hidden, bool animated);

    std::shared_ptr<UINavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UINavigationControllerDelegate>& delegate) { delegate_ = delegate; }

    // The view: the content area and the bar over it; the top controller's view in it.
    void loadView() override;

    // The back button: pops the top controller, animated.
    bool navigationBarShouldPopItem(UINavigationBar& bar, UINavigationItem& item) override;

private:
    struct Transition;

    std::shared_ptr<UINavigationController> selfNavigation() {
        return std::static_pointer_cast<UINavigationController>(selfController());
    }
    void checkNewChild(const std::shared_ptr<UIViewController>& controller) const;
    // The rectangle the top view fills in the content view.
    CGRect contentFrame() const;
    // Shows the top controller's view now (its view loaded first; a
    // controller pushed meanwhile is shown instead).
    std::shared_ptr<UIViewController> loadTopView();
    // Moves from the controller shown to the top of the stack.
    void showTop(bool animated, bool forward, std::vector<std::shared_ptr<UIViewController>> leaving,
                 std::vector<std::shared_ptr<UIViewController>> arriving);
    void finishTransition();
    void updateBarItems(bool animated);

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> navigationBar_;
    // Holds the views of the controllers shown (the content area).
    std::shared_ptr<UIView> contentView_;
    // The controller whose view is in the content view.
    std::shared_ptr<UIViewController> shown_;
    std::shared_ptr<Transition> transition_;
    std::weak_ptr<UINavigationControllerDelegate> delegate_;
    bool navigationBarHidden_ = false;
    // Set while loadView shows the first controller.
    bool loadingTop_ = false;
};

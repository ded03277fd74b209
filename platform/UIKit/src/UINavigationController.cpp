/*
 * Keeps a stack of child view controllers and shows the top one's view below a navigation bar.
 * Pushes, pops and setViewControllers share one path: they check their input, finish any move
 * under way, change the stack, and call showTop with the controllers that leave and arrive.
 * showTop starts a Transition, sliding the views if the controller is on screen, and
 * finishTransition settles views, callbacks and parent links. The stack changes at once, while
 * shown_ follows when the move ends, so the two differ in between. The bar's items are derived
 * from the stack, and a back tap comes in through the bar's delegate call.
 */
#include "UIKit/UINavigationController.h"

#include <algorithm>

#include "Foundation/NSException.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKitMainThread.h"
#include "UIViewControllerAppearance.h"

// Both callbacks do nothing by default, so a delegate overrides just the one it needs.
void UINavigationControllerDelegate::navigationControllerWillShowViewController(
    UINavigationController&, const std::shared_ptr<UIViewController>&, bool) {}
void UINavigationControllerDelegate::navigationControllerDidShowViewController(UINavigationController&,
                                                                               const std::shared_ptr<UIViewController>&,
                                                                               bool) {}

// A move from the controller shown to the top of the stack, under way.
struct UINavigationController::Transition {
    // Null if no controller was shown before.
    std::shared_ptr<UIViewController> from;
    // Null if the stack changed without anything to show yet; finishTransition then settles the
    // parent links and leaves the views alone.
    std::shared_ptr<UIViewController> to;
    // Controllers that leave the navigation controller, and that join it,
    // when the move ends.
    std::vector<std::shared_ptr<UIViewController>> leaving;
    std::vector<std::shared_ptr<UIViewController>> arriving;
    bool animated = false;
    // Whether the navigation controller is on screen: only then do the
    // controllers get appearance callbacks.
    bool visible = false;
};

namespace {

bool stackHolds(const std::vector<std::shared_ptr<UIViewController>>& list,
                const std::shared_ptr<UIViewController>& c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

// Making it.

void UINavigationController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                             const std::shared_ptr<NSBundle>& bundle) {
    UIViewController::initWithNibName(nibName, bundle);
    // The bar is made here and not in loadView, because the stack can put items on it long before
    // the view is loaded. The check keeps an existing bar, with its items, if this runs again.
    if (navigationBar_) return;
    const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
    navigationBar_ = UIView::make<UINavigationBar>(CGRectMake(0, 0, width, kUINavigationBarHeight));
    navigationBar_->setDelegate(selfNavigation());
}

// Sets the stack directly, without showTop: nothing is on screen, so there is no move to make. The
// root hears didMove once the stack and the bar know it.
void UINavigationController::initWithRootViewController(const std::shared_ptr<UIViewController>& root) {
    initWithNibName(nullptr, nullptr);
    checkNewChild(root);
    addChildViewController(root);
    stack_ = {root};
    updateBarItems(false);
    root->didMoveToParentViewController(selfController());
}

// Raises before the caller changes anything. A parent equal to this controller is allowed: one
// popped a moment ago stays a child until its slide ends, and may be pushed again meanwhile.
void UINavigationController::checkNewChild(const std::shared_ptr<UIViewController>& controller) const {
    if (!controller) NSException::raise(NSInvalidArgumentException, "UINavigationController: a nil view controller");
    if (stackHolds(stack_, controller)) {
        NSException::raise(NSInvalidArgumentException,
                           "UINavigationController: the stack already holds the " + controller->className());
    }
    auto parent = controller->parentViewController();
    if (parent && parent.get() != this) {
        NSException::raise(NSInvalidArgumentException, "UINavigationController: the " + controller->className() +
                                                           " is a child of another controller");
    }
}

// The view.

void UINavigationController::loadView() {
    auto view = UIView::make(UIScreen::mainScreen()->applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const CGRect bounds = view->bounds();
    contentView_ = UIView::make(bounds);
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    navigationBar_->setFrame(CGRectMake(0, 0, bounds.size.width, kUINavigationBarHeight));
    navigationBar_->setHidden(navigationBarHidden_);
    // The bar goes in after the content view and so lies above it.
    view->addSubview(contentView_);
    view->addSubview(navigationBar_);
    // Set before the top is loaded, since the top's viewDidLoad may ask for this controller's
    // view, which should then be there already.
    setView(view);
    // Needs the content view to have its superview, whose bounds contentFrame reads.
    contentView_->setFrame(contentFrame());
    const auto top = loadTopView();
    if (!top) return;
    auto topView = top->view();
    topView->setFrame(contentView_->bounds());
    topView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    contentView_->addSubview(topView);
    // The next showTop takes this as the controller to move away from.
    shown_ = top;
}

// With a bar 44 high, a view of 320 by 460 leaves a content frame at y = 44 that is 416 high; with
// the bar hidden it is the full bounds. A view shorter than the bar gives height zero, not a
// negative one.
CGRect UINavigationController::contentFrame() const {
    const CGRect bounds = contentView_->superview() ? contentView_->superview()->bounds() : contentView_->frame();
    if (navigationBarHidden_) return bounds;
    return CGRectMake(0, kUINavigationBarHeight, bounds.size.width,
                      std::max<CGFloat>(0, bounds.size.height - kUINavigationBarHeight));
}

std::shared_ptr<UIViewController> UINavigationController::loadTopView() {
    // Loading a view runs its viewDidLoad, which may push another controller:
    // meanwhile pushes and pops only change the stack, and the new top is loaded.
    const bool wasLoading = loadingTop_;
    // Makes showTop return early for any push or pop during the load. The old value is put back on
    // both ways out: left set after an exception, the flag would keep later pushes from being
    // shown.
    loadingTop_ = true;
    std::shared_ptr<UIViewController> top;
    try {
        // Repeats until the controller just loaded is still the top. If A's viewDidLoad pushes B,
        // the check finds B on top, and the next round loads B.
        for (top = topViewController(); top; top = topViewController()) {
            (void)top->view();  // loads it
            if (top == topViewController()) break;
        }
    } catch (...) {
        loadingTop_ = wasLoading;
        throw;
    }
    loadingTop_ = wasLoading;
    return top;
}

// The stack.

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    // A presented controller covers the stack, so it comes before the top.
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

// The check comes first, so a raise leaves the stack and a running move alone. The controller
// becomes a child now, but its didMove call waits for finishTransition, which finds it in the
// arriving list.
void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    UIKitCheckMainThread("UINavigationController pushViewController");
    checkNewChild(controller);
    finishTransition();
    addChildViewController(controller);
    stack_.push_back(controller);
    showTop(animated, true, {}, {controller});
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    UIKitCheckMainThread("UINavigationController popViewController");
    // Before the size is read, because finishing a move runs callbacks that may themselves change
    // the stack.
    finishTransition();
    // The root is not popped: a stack of one or none gives nullptr.
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    // Told now that it will leave; it stays a child until the move ends, when finishTransition
    // removes it.
    popped->willMoveToParentViewController(nullptr);
    showTop(animated, false, {popped}, {});
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& controller, bool animated) {
    UIKitCheckMainThread("UINavigationController popToViewController");
    const auto at = std::find(stack_.begin(), stack_.end(), controller);
    if (!controller || at == stack_.end()) {
        NSException::raise(NSInvalidArgumentException,
                           "UINavigationController popToViewController: the controller is not on the stack");
    }
    finishTransition();
    // For a stack A, B, C, D and target B this is C, D, in stack order, and A, B stay. If the
    // target is the top already, the list is empty and nothing moves.
    std::vector<std::shared_ptr<UIViewController>> popped(at + 1, stack_.end());
    if (popped.empty()) return popped;
    stack_.erase(at + 1, stack_.end());
    for (const auto& leaving : popped) leaving->willMoveToParentViewController(nullptr);
    showTop(animated, false, popped, {});
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    // An empty stack has no front, so it gives an empty list where popToViewController would
    // raise.
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers,
                                                bool animated) {
    UIKitCheckMainThread("UINavigationController setViewControllers");
    // All checks run before the first change. They differ from checkNewChild in one point:
    // controllers already on the stack are welcome, and just repeats within the new list are
    // refused.
    if (controllers.empty()) {
        NSException::raise(NSInvalidArgumentException, "UINavigationController setViewControllers: an empty stack");
    }
    for (auto it = controllers.begin(); it != controllers.end(); ++it) {
        if (!*it) NSException::raise(NSInvalidArgumentException, "UINavigationController: a nil view controller");
        if (std::find(controllers.begin(), it, *it) != it) {
            NSException::raise(NSInvalidArgumentException, "UINavigationController setViewControllers: the " +
                                                               (*it)->className() + " is given twice");
        }
        auto parent = (*it)->parentViewController();
        if (parent && parent.get() != this) {
            NSException::raise(NSInvalidArgumentException, "UINavigationController: the " + (*it)->className() +
                                                               " is a child of another controller");
        }
    }
    finishTransition();
    // Going from A, B, C to A, D makes B and C leave and D arrive, while A keeps its parent link
    // and gets no calls.
    std::vector<std::shared_ptr<UIViewController>> leaving, arriving;
    for (const auto& controller : stack_) {
        if (!stackHolds(controllers, controller)) leaving.push_back(controller);
    }
    for (const auto& controller : controllers) {
        if (!stackHolds(stack_, controller)) arriving.push_back(controller);
    }
    // Must be worked out while stack_ is still the old one. A new top that was not on it slides in
    // like a push; one that was on it slides in like a pop.
    const bool forward = !stackHolds(stack_, controllers.back());
    for (const auto& controller : arriving) addChildViewController(controller);
    for (const auto& controller : leaving) controller->willMoveToParentViewController(nullptr);
    stack_ = controllers;
    showTop(animated, forward, std::move(leaving), std::move(arriving));
}

// Moving between the shown controller and the top.

void UINavigationController::showTop(bool animated, bool forward,
                                     std::vector<std::shared_ptr<UIViewController>> leaving,
                                     std::vector<std::shared_ptr<UIViewController>> arriving) {
    // Callers have finished the earlier move and changed the stack already. The strong reference
    // keeps this controller alive through the callbacks below, which may drop the last other one.
    auto self = selfNavigation();
    auto transition = std::make_shared<Transition>();
    transition->leaving = std::move(leaving);
    transition->arriving = std::move(arriving);
    if (!isViewLoaded() || loadingTop_) {
        // Not shown yet: the top's view goes in when the view loads.
        updateBarItems(false);
        transition_ = transition;
        // The transition has neither from nor to, so this just removes the leaving children and
        // tells the arriving ones.
        finishTransition();
        return;
    }
    // Loading may run a viewDidLoad that changes the stack, so the result can differ from the
    // controller just pushed. The bar's items are set afterwards and match the final stack.
    auto to = loadTopView();
    transition->from = shown_;
    transition->to = to;
    transition->visible = UIViewControllerAppearance::isAppearingOrShown(*this) && view()->window();
    // An animated move asked for off screen, or with animations switched off, becomes a plain one
    // from here on, for the bar and the delegate too.
    transition->animated = animated && transition->visible && UIView::areAnimationsEnabled();
    updateBarItems(transition->animated);
    transition_ = transition;
    // The same controller stays on top, as when setViewControllers changes just those beneath it,
    // so no view has to move.
    if (transition->from == to) {
        finishTransition();
        return;
    }

    const auto from = transition->from;
    // Set before the appearance calls, so that viewWillAppear and viewWillDisappear can ask about
    // it. A controller uncovered by a pop is not in the arriving list and so does not count as
    // moving to its parent.
    if (stackHolds(transition->arriving, to)) UIViewControllerAppearance::setMovingToParent(*to, true);
    if (from && stackHolds(transition->leaving, from)) UIViewControllerAppearance::setMovingFromParent(*from, true);
    if (transition->visible) {
        if (from) UIViewControllerAppearance::begin(*from, false, transition->animated);
        UIViewControllerAppearance::begin(*to, true, transition->animated);
    }
    if (auto delegate = delegate_.lock()) {
        delegate->navigationControllerWillShowViewController(*this, to, transition->animated);
    }

    const CGRect area = contentView_->bounds();
    const CGFloat width = area.size.width;
    auto toView = to->view();
    toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // With a width of 320, a push starts the new view at x = 320 and sends the old one to -320; a
    // pop starts the new one at -320 and sends the old one to 320.
    toView->setFrame(transition->animated ? CGRectOffset(area, forward ? width : -width, 0) : area);
    contentView_->addSubview(toView);
    if (!transition->animated) {
        finishTransition();
        return;
    }
    UIViewControllerAppearance::beginTransition();
    auto fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    std::weak_ptr<UINavigationController> weakSelf = self;
    UIView::animateWithDuration(
        kUINavigationBarTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] {
            toView->setFrame(area);
            if (fromView) fromView->setFrame(CGRectOffset(area, forward ? -width : width, 0));
        },
        [weakSelf, transition](bool) {
            auto navigation = weakSelf.lock();
            // A move cut short by a later one has been finished already, yet its completion can
            // still run. Comparing the transitions keeps it from ending the later move.
            if (navigation && navigation->transition_ == transition) navigation->finishTransition();
        });
}

// Ends the move under way at once, or does nothing if there is none. It is called by the
// animation's completion, by plain moves, and before each new change of the stack.
void UINavigationController::finishTransition() {
    // Taken out of the member first: stopping the animations or running the callbacks below can
    // lead back here, and that call must find nothing to finish.
    auto transition = std::move(transition_);
    transition_ = nullptr;
    if (!transition) return;
    auto self = selfNavigation();
    const auto& from = transition->from;
    const auto& to = transition->to;
    if (to && from != to) {
        const CGRect area = contentView_->bounds();
        auto toView = to->view();
        // Without this a move cut short would go on sliding although its frame is already final.
        if (transition->animated) toView->layer()->removeAllAnimations();
        toView->setFrame(area);
        if (from && from->isViewLoaded()) {
            auto fromView = from->view();
            if (transition->animated) fromView->layer()->removeAllAnimations();
            // The old view may have been put elsewhere meanwhile, and is then left there.
            if (fromView->superview() == contentView_) fromView->removeFromSuperview();
            // The slide left it a full width to the side; it goes back in place for the next time
            // it is shown.
            fromView->setFrame(area);
        }
        // Set before the callbacks, so that a push from viewDidAppear moves away from the right
        // controller.
        shown_ = to;
        if (transition->visible) {
            if (from) UIViewControllerAppearance::end(*from);
            UIViewControllerAppearance::end(*to);
        }
        // Cleared after the end calls, so that viewDidAppear and viewDidDisappear still see the
        // flags.
        if (from) UIViewControllerAppearance::setMovingFromParent(*from, false);
        UIViewControllerAppearance::setMovingToParent(*to, false);
    }
    // Parent links change after the views have settled and the appearance calls are done.
    for (const auto& controller : transition->leaving) controller->removeFromParentViewController();
    for (const auto& controller : transition->arriving) controller->didMoveToParentViewController(self);
    if (transition->animated) UIViewControllerAppearance::endTransition();
    if (to && from != to) {
        // The delegate hears last, when stack, views and parents agree, so it may start another
        // move from here.
        if (auto delegate = delegate_.lock()) {
            delegate->navigationControllerDidShowViewController(*this, to, transition->animated);
        }
    }
}

// Hands over one item per controller in stack order, so the bar's top item belongs to the top
// controller and the one beneath it names the back button. The bar accepts items it already has.
void UINavigationController::updateBarItems(bool animated) {
    std::vector<std::shared_ptr<UINavigationItem>> items;
    items.reserve(stack_.size());
    for (const auto& controller : stack_) items.push_back(controller->navigationItem());
    navigationBar_->setItems(items, animated);
}

bool UINavigationController::navigationBarShouldPopItem(UINavigationBar&, UINavigationItem&) {
    (void)popViewControllerAnimated(true);  // the back button keeps nothing
    // The pop above has already given the bar its shortened list. Answering true would make the
    // bar remove one more item and fall out of step with the stack.
    return false;
}

// The bar.

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    UIKitCheckMainThread("UINavigationController setNavigationBarHidden");
    if (hidden == navigationBarHidden_) return;
    navigationBarHidden_ = hidden;
    // Before the view is loaded the flag is enough, since loadView reads it for the bar and the
    // content frame.
    if (!isViewLoaded()) return;
    const CGFloat width = navigationBar_->frame().size.width;
    // contentFrame reads navigationBarHidden_, so the flag has to be set before this runs. Hiding
    // moves the bar up by its own height, just out of the view, while the content grows into the
    // space.
    auto place = [this, hidden, width] {
        contentView_->setFrame(contentFrame());
        navigationBar_->setFrame(CGRectMake(0, hidden ? -kUINavigationBarHeight : 0, width, kUINavigationBarHeight));
    };
    // A bar coming back must be visible before it slides in; one going away is hidden after its
    // slide.
    if (!hidden) navigationBar_->setHidden(false);
    if (!animated || !UIView::areAnimationsEnabled()) {
        place();
        navigationBar_->setHidden(hidden);
        return;
    }
    std::weak_ptr<UINavigationController> weakSelf = selfNavigation();
    UIView::animateWithDuration(kUINavigationBarTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut, place,
                                [weakSelf](bool) {
                                    auto navigation = weakSelf.lock();
                                    // Asks for the present state, not the one captured at the
                                    // start: a bar shown again during its slide out must not be
                                    // hidden by the older completion.
                                    if (navigation && navigation->navigationBarHidden_) {
                                        navigation->navigationBar_->setHidden(true);
                                    }
                                });
}

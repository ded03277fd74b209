// Modal presentation: a controller shown over the whole window by the
// outermost parent of the one that presents it, and taken away again.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"
#include "UIViewControllerAppearance.h"

namespace {

// The presented controllers whose presentation is ending: their did-appear
// callbacks run. They still answer isBeingPresented, but may present or be
// dismissed from those callbacks, as the transition itself is over.
std::vector<const UIViewController*>& endingPresentations() {
    // One list for the whole process, holding plain pointers. An entry stays valid because
    // EndingPresentation is built inside the presentation's final step, which holds the controller
    // for as long as the mark exists.
    static std::vector<const UIViewController*> controllers;
    return controllers;
}

bool presentationEnding(const UIViewController& controller) {
    const auto& ending = endingPresentations();
    return std::find(ending.begin(), ending.end(), &controller) != ending.end();
}

// Marks a presentation as ending for the scope's life.
class EndingPresentation {
public:
    // The mark is the controller's address, so the controller must outlive this object.
    explicit EndingPresentation(const UIViewController& controller) : controller_(&controller) {
        endingPresentations().push_back(controller_);
    }
    ~EndingPresentation() {
        // Runs also when a did-appear callback throws, so no mark is left behind. The
        // constructor's entry is what makes the find succeed; erase must not be given the end
        // iterator.
        auto& ending = endingPresentations();
        ending.erase(std::find(ending.begin(), ending.end(), controller_));
    }
    // A copy would remove the same entry a second time, hence no copying.
    EndingPresentation(const EndingPresentation&) = delete;
    EndingPresentation& operator=(const EndingPresentation&) = delete;

private:
    const UIViewController* controller_;
};

// Climbs the parent links until a controller has none. With C inside B inside A, starting at C
// gives A; a controller without a parent gives itself. The argument is held by value so that each
// step owns the controller it stands on.
std::shared_ptr<UIViewController> presentationRootOf(std::shared_ptr<UIViewController> controller) {
    while (auto up = controller->parentViewController()) controller = up;
    return controller;
}

std::string controllerText(const std::shared_ptr<UIViewController>& controller) {
    return controller ? controller->descriptionText() : "nil";
}

// Called before the presentation touches any link or flag, so a raise here leaves both controllers
// as they were.
void checkPresentationStyles(const UIViewController& controller) {
    auto transition = controller.modalTransitionStyle();
    if (transition != UIModalTransitionStyle::CoverVertical && transition != UIModalTransitionStyle::CrossDissolve) {
        NSException::raise(NSInvalidArgumentException,
                           "UIViewController presentViewController: the flip and curl transitions are not built (" +
                               controller.className() + ")");
    }
    if (controller.modalPresentationStyle() == UIModalPresentationStyle::CurrentContext) {
        NSException::raise(NSInvalidArgumentException,
                           "UIViewController presentViewController: the current-context presentation is not built (" +
                               controller.className() + ")");
    }
}

// Runs the change of a presented view over the presentation's time, or at
// once; then `done`. Touches are ignored while it runs.
void runPresentationChange(bool animated, std::function<void()> change, std::function<void()> done) {
    // Without animation both steps have run by the time this returns. The dismissal of stacked
    // controllers relies on that: the upper one is gone before the lower one starts to leave.
    if (!animated) {
        change();
        done();
        return;
    }
    UIViewControllerAppearance::beginTransition();
    UIView::animateWithDuration(UIViewControllerPresentationDuration, 0, UIViewAnimationOptionCurveEaseInOut,
                                std::move(change), [done = std::move(done)](bool) {
                                    // The transition is counted out before `done`, so the
                                    // did-callbacks and the completion run with this transition no
                                    // longer blocking touches. The animation's finished flag is
                                    // ignored: `done` runs either way.
                                    UIViewControllerAppearance::endTransition();
                                    done();
                                });
}

}  // namespace

// The outermost parent of a controller, for the accessors (a parent that
// answers its child's weak link is held by someone else).
static const UIViewController& presentationRootOfConst(const UIViewController& controller) {
    const UIViewController* top = &controller;
    while (auto up = top->parentViewController()) top = up.get();
    return *top;
}

// A child answers for its outermost parent: if N holds page P and N presents M, both N and P
// answer M. The presenter owns the presented controller through this link.
std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
    return presentationRootOfConst(*this).presented_;
}

// The link back is weak, so the pair does not keep itself alive; it answers nil once the presenter
// is gone.
std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    return presentationRootOfConst(*this).presenting_.lock();
}

// Misuse (nil, itself, a controller already in use, a style not built) raises. Bad timing
// (something is presented already, a transition runs, no window) only logs and returns, and then
// the completion is not called. Past these checks the order is: links, appearance will-callbacks,
// view into the window, movement, did-callbacks, completion.
void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    UIKitCheckMainThread("UIViewController presentViewController");
    if (!controller) NSException::raise(NSInvalidArgumentException, "UIViewController presentViewController: nil");
    auto presenter = presentationRootOf(selfController());
    // Compared with the outermost parent, not with `this`, so a child that tries to present its
    // own container is caught here too. A child presenting itself has a parent and fails the next
    // check.
    if (controller == presenter) {
        NSException::raise(NSInvalidArgumentException,
                           "UIViewController presentViewController: a controller cannot present itself");
    }
    if (controller->parentViewController() || !controller->presenting_.expired()) {
        NSException::raise(NSInvalidArgumentException,
                           "UIViewController presentViewController: " + controller->descriptionText() +
                               " is presented already or is the child of another controller");
    }
    checkPresentationStyles(*controller);
    // Each outermost parent presents one controller at a time. While A shows B, a further
    // controller has to be presented from B.
    if (presenter->presented_) {
        NSLog("Warning: Attempt to present " + controller->descriptionText() + " on " + presenter->descriptionText() +
              " which is already presenting " + controllerText(presenter->presented_));
        return;
    }
    // beingPresented_ stays set during viewDidAppear, so the ending mark is what lets a controller
    // present another one from that callback.
    if ((presenter->beingPresented_ && !presentationEnding(*presenter)) || presenter->beingDismissed_) {
        NSLog("Warning: Attempt to present " + controller->descriptionText() + " on " + presenter->descriptionText() +
              " while a presentation or dismissal is in progress");
        return;
    }
    // Reads the field, not view(), so a presenter that has no view yet does not load one just to
    // be turned down below.
    auto presenterView = presenter->view_;
    auto window = presenterView ? presenterView->window() : nullptr;
    if (!window) {
        NSLog("Warning: Attempt to present " + controller->descriptionText() + " on " + presenter->descriptionText() +
              " whose view is not in the window hierarchy");
        return;
    }

    // Links and flag are set before view() may load the view, so the controller's viewDidLoad
    // already finds its presenter.
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    controller->beingPresented_ = true;
    auto view = controller->view();
    // Every style built covers the window below the status bar on the phone.
    CGRect frame = window->convertRectFromWindow(UIScreen::mainScreen()->applicationFrame(), nullptr);
    // Noted while the presenter's view is still in place, as the final step takes it out. With
    // siblings [a, presenterView, b] the index is 1, and dismissal inserts it there again.
    auto place = std::make_shared<PresenterPlace>();
    if (auto superview = presenterView->superview()) {
        place->superview = superview;
        const auto& siblings = superview->subviews();
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i] == presenterView) place->index = i;
        }
    }
    controller->presenterPlace_ = place;

    // Both begin calls must come before the view enters the window: they mark the controllers as
    // driven, which keeps the window-move hooks from sending the same callbacks a second time.
    UIViewControllerAppearance::begin(*presenter, false, animated);
    UIViewControllerAppearance::begin(*controller, true, animated);
    bool dissolve = controller->modalTransitionStyle() == UIModalTransitionStyle::CrossDissolve;
    view->setFrame(frame);
    if (animated) {
        if (dissolve) {
            view->setAlpha(0);
        } else {
            // The start position is just under the window's lower edge: with a window 480 high and
            // a frame starting at y 20, the offset is 460 and the view's top lies at 480.
            view->setFrame(CGRectOffset(frame, 0, window->bounds().size.height - frame.origin.y));
        }
    }
    window->addSubview(view);
    runPresentationChange(
        animated,
        [view, frame, dissolve] {
            if (dissolve) {
                view->setAlpha(1);
            } else {
                view->setFrame(frame);
            }
        },
        [presenter, controller, presenterView, completion = std::move(completion)] {
            // The presented view covers the presenter's: it leaves the window.
            if (presenterView->superview() && presenterView != controller->view_) presenterView->removeFromSuperview();
            // Called after the view has left the window, so that removal still counts as driven.
            // The presenter's viewDidDisappear comes before the presented controller's
            // viewDidAppear.
            UIViewControllerAppearance::end(*presenter);
            {
                const EndingPresentation ending(*controller);
                UIViewControllerAppearance::end(*controller);
            }
            // Cleared only after viewDidAppear, so isBeingPresented still holds inside it.
            controller->beingPresented_ = false;
            if (completion) completion();
        });
}

// Works from either side. If A presents B, the call on A removes B, and the call on B, when B
// presents nothing, removes B as well. If B presents C, the call on B removes C and leaves B. With
// nothing to dismiss it returns without calling the completion.
void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    UIKitCheckMainThread("UIViewController dismissViewControllerAnimated");
    auto top = presentationRootOf(selfController());
    auto presented = top->presented_ ? top->presented_ : top;
    auto presenter = presented->presenting_.lock();
    if (!presenter) return;
    if ((presented->beingPresented_ && !presentationEnding(*presented)) || presented->beingDismissed_) {
        NSLog("Warning: Attempt to dismiss " + presented->descriptionText() +
              " while a presentation or dismissal is in progress");
        return;
    }
    // Controllers presented over this one go first, at once.
    if (presented->presented_) presented->dismissViewControllerAnimated(false, nullptr);

    presented->beingDismissed_ = true;
    // As in presenting, both are marked as driven before any view moves, here before the
    // presenter's view is put back.
    UIViewControllerAppearance::begin(*presented, false, animated);
    UIViewControllerAppearance::begin(*presenter, true, animated);
    // The presenter's view goes back where it was, under the presented one.
    auto place = presented->presenterPlace_;
    auto presenterView = presenter->view();
    // The old superview is held weakly; if it no longer exists, the view is not put back.
    if (auto superview = place ? place->superview.lock() : nullptr) {
        if (presenterView->superview() != superview) superview->insertSubviewAtIndex(presenterView, place->index);
    }
    auto view = presented->view_;
    bool dissolve = presented->modalTransitionStyle() == UIModalTransitionStyle::CrossDissolve;
    CGRect frame = view ? view->frame() : CGRectZero;
    auto window = view ? view->window() : nullptr;
    // The distance that takes the top edge to the window's lower edge, for example 480 - 20 = 460.
    CGFloat below = window ? window->bounds().size.height - frame.origin.y : 0;
    runPresentationChange(
        animated,
        [view, frame, below, dissolve] {
            if (!view) return;
            if (dissolve) {
                view->setAlpha(0);
            } else {
                view->setFrame(CGRectOffset(frame, 0, below));
            }
        },
        [presenter, presented, view, frame, completion = std::move(completion)] {
            if (view) {
                // Alpha and frame are restored only once the view is out of the window, so the
                // reset does not show, and the view is ready to be presented again.
                view->removeFromSuperview();
                view->setAlpha(1);
                view->setFrame(frame);
            }
            UIViewControllerAppearance::end(*presented);
            UIViewControllerAppearance::end(*presenter);
            presented->beingDismissed_ = false;
            // The links last through the did-callbacks, so viewDidDisappear can still ask for the
            // presenter. They are gone before the completion, which may therefore present anew.
            presented->presenting_.reset();
            presented->presenterPlace_.reset();
            if (presenter->presented_ == presented) presenter->presented_.reset();
            if (completion) completion();
        });
}

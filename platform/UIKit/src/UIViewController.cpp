// View controllers: the init step, the lazy view, appearance, containment,
// memory warnings. Presentation lives in UIViewController+Presentation.cpp.
#include "UIKit/UIViewController.h"

#include <algorithm>

#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"
#include "UIViewControllerAppearance.h"

// Loads a controller's view on first use, tracks whether that view is shown, and keeps the tree of
// parent and child controllers. Asking for the view runs loadView, which must end in setView, and
// then viewDidLoad. Appearance callbacks have two sources that share one state: begin and end,
// called in pairs by whoever drives a change, and the window-move hooks, which stand back while
// appearanceDriven_ is set. Running transitions are counted on the application, and touches are
// ignored while the count is above zero. The memory-warning observer added by the init step is
// removed on destruction.
UIViewController::~UIViewController() {
    if (observingMemoryWarnings_) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// May be called again: the name and bundle are replaced, but the observer is added only once.
// Nothing is loaded here; the name is used when the view is first needed.
void UIViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                       const std::shared_ptr<NSBundle>& bundle) {
    UIKitCheckMainThread("UIViewController initWithNibName");
    nibNameGiven_ = nibName;
    nibBundle_ = bundle;
    if (observingMemoryWarnings_) return;
    // The centre holds the controller weakly and calls only while it exists.
    UIViewController* controller = this;
    // The block captures a plain pointer, as a shared one would let the registration keep the
    // controller alive.
    NSNotificationCenter::defaultCenter()->addObserver(
        selfController(),
        [controller](const std::shared_ptr<NSNotification>&) { controller->didReceiveMemoryWarning(); },
        UIApplicationDidReceiveMemoryWarningNotification, nullptr);
    observingMemoryWarnings_ = true;
}

std::shared_ptr<NSBundle> UIViewController::bundleForNib() const {
    return nibBundle_ ? nibBundle_ : NSBundle::mainBundle();
}

// A name given at init is returned as it is, without a check that the file exists. Otherwise the
// search goes up the class chain: for B derived from A, with no B file but an A file in the
// bundle, the answer is "A". Nil means that loadView builds a plain view.
std::shared_ptr<NSString> UIViewController::nibName() const {
    if (nibNameGiven_) return nibNameGiven_;
    auto bundle = bundleForNib();
    if (!bundle) return nullptr;
    // The class's own name, then those of its registered superclasses below
    // UIViewController: a screen that only changes behaviour keeps its
    // superclass's file.
    std::string name = className();
    while (!name.empty() && name != "UIViewController") {
        if (bundle->pathForResource(name, "nib")) return NSString::stringWithText(name);
        const NSClass* registered = NSClassFromString(name);
        // A class that is not registered gives an empty name, which ends the search.
        name = registered ? registered->superclassName() : std::string();
    }
    return nullptr;
}

// The view.

std::shared_ptr<UIView> UIViewController::view() {
    UIKitCheckMainThread("UIViewController view");
    loadViewIfNeeded();
    return view_;
}

void UIViewController::loadViewIfNeeded() {
    if (view_) return;
    // Catches a loadView that reads view() before it has set one, which would otherwise call
    // itself without end. Once setView has run, the check above returns first and view() may be
    // used.
    if (loadingView_) {
        NSException::raise(NSInternalInconsistencyException,
                           "UIViewController: the view was asked for while it loads (" + className() + ")");
    }
    loadingView_ = true;
    try {
        loadView();
    } catch (...) {
        // A load that failed half-way (an interface file whose view outlet
        // was connected before a fault) leaves no view: the next access tries again.
        loadingView_ = false;
        // Goes through setView so that the half-loaded view also loses its link to this
        // controller.
        if (view_) setView(nullptr);
        throw;
    }
    // The flag falls before viewDidLoad. That callback may use view() freely, since view_ is set
    // by then.
    loadingView_ = false;
    if (!view_) {
        NSException::raise(NSInternalInconsistencyException,
                           "UIViewController: loadView of " + className() + " did not set a view");
    }
    // Runs once for each load: after setView(nullptr) the next access loads again and calls it
    // again.
    viewDidLoad();
}

void UIViewController::setView(const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UIViewController setView");
    if (view == view_) return;
    // The old view's link is cleared only if it still names this controller; another controller
    // may have taken the view over in the meantime.
    if (view_ && view_->viewController().get() == this) view_->setViewController(nullptr);
    view_ = view;
    if (view_) view_->setViewController(selfController());
    // The appearance follows the view the controller has now: a view dropped
    // while shown takes the shown state with it (without callbacks, which
    // belong to views that move), so the next view brings its own when it
    // enters a window. A change a container drives keeps its course.
    if (!appearanceDriven_) {
        // Example: a shown controller given a new view outside any window becomes Disappeared, so
        // adding that view to a window later sends viewWillAppear and viewDidAppear.
        appearance_ = view_ && view_->window() ? Appearance::Appeared : Appearance::Disappeared;
    }
}

void UIViewController::loadView() {
    if (auto name = nibName()) {
        auto bundle = bundleForNib();
        // Possible when the name was given at init, because nibName then answers without looking
        // at a bundle.
        if (!bundle) {
            NSException::raise(
                NSInternalInconsistencyException,
                "UIViewController: " + className() + " has no bundle to load \"" + name->text() + "\" from");
        }
        // The controller is passed along for the file's outlets; a "view" outlet set by key
        // arrives in setValueForKey, which hands it to setView.
        loadNibNamed(*bundle, name->text(), selfController());
        if (!view_) {
            NSException::raise(NSInternalInconsistencyException, "UIViewController: " + className() +
                                                                     " loaded the interface file \"" + name->text() +
                                                                     "\" but its view outlet was not set");
        }
        return;
    }
    // No interface file: an empty view of the application frame's size that stretches with its
    // superview.
    auto view = UIView::make(UIScreen::mainScreen()->applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

// The callbacks from here to didReceiveMemoryWarning are empty hooks for subclasses. A memory
// warning by itself thus leaves the view loaded.
void UIViewController::viewDidLoad() {}
void UIViewController::viewDidUnload() {}
void UIViewController::viewWillAppear(bool) {}
void UIViewController::viewDidAppear(bool) {}
void UIViewController::viewWillDisappear(bool) {}
void UIViewController::viewDidDisappear(bool) {}
void UIViewController::viewWillLayoutSubviews() {}
void UIViewController::viewDidLayoutSubviews() {}
void UIViewController::didReceiveMemoryWarning() {}

void UIViewController::setTitle(const std::shared_ptr<NSString>& title) {
    UIKitCheckMainThread("UIViewController setTitle");
    title_ = title;
    // Only an item that exists is updated. One made later takes title_ when navigationItem()
    // creates it, so setting a title does not create an item.
    if (navigationItem_) navigationItem_->setTitle(title);
}

// Containment.

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    UIKitCheckMainThread("UIViewController addChildViewController");
    if (!child) NSException::raise(NSInvalidArgumentException, "UIViewController addChildViewController: nil child");
    // Starts at this controller and climbs, so both itself and each ancestor are refused. If A
    // holds B, adding A to B raises; a ring of parents would make the loops that look for the
    // outermost parent run forever.
    for (auto up = selfController(); up; up = up->parentViewController()) {
        if (up == child) {
            NSException::raise(NSInvalidArgumentException,
                               "UIViewController addChildViewController: a controller cannot be its own child");
        }
    }
    // A child that is here already stays where it is, without callbacks or a second entry.
    if (child->parentViewController().get() == this) return;
    // A controller has one parent at a time. The old one lets go first, so the child hears didMove
    // with nil before willMove with the new parent.
    if (child->parentViewController()) child->removeFromParentViewController();
    // Told before the list and the link change, so parentViewController is still nil in this
    // callback. The matching didMoveToParentViewController is not called from here.
    child->willMoveToParentViewController(selfController());
    children_.push_back(child);
    child->parent_ = selfController();
}

void UIViewController::removeFromParentViewController() {
    UIKitCheckMainThread("UIViewController removeFromParentViewController");
    auto parent = parent_.lock();
    if (!parent) return;
    auto keep = selfController();  // the parent's list may hold the last reference
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
    // Called when both links are cut, so the child sees itself without a parent. The will-callback
    // with nil is not called from here.
    didMoveToParentViewController(nullptr);
}

void UIViewController::willMoveToParentViewController(const std::shared_ptr<UIViewController>&) {}
void UIViewController::didMoveToParentViewController(const std::shared_ptr<UIViewController>&) {}

// Only "view" is handled here, so that a view set by key gets the same linking and appearance
// handling as one set directly.
void UIViewController::setValueForKey(const id& value, const std::string& key) {
    if (key != "view") {
        UIResponder::setValueForKey(value, key);
        return;
    }
    auto view = as<UIView>(value);
    // Nil is accepted and drops the view; only a value of another class raises.
    if (value && !view) {
        NSException::raise(NSInvalidArgumentException, "UIViewController setValueForKey: the view of " + className() +
                                                           " must be a UIView, not " + value->className());
    }
    setView(view);
}

// Orientation and responders.

UIInterfaceOrientation UIViewController::interfaceOrientation() const {
    return UIApplication::sharedApplication()->statusBarOrientation();
}

bool UIViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

// The controller's own view is skipped: the next responder is that view's superview, or nil
// without a view. It reads view_, so walking the responder chain does not load anything.
std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
    return view_ ? std::shared_ptr<UIResponder>(view_->superview()) : nullptr;
}

// Appearance.

namespace {

// The children whose views are in the controller's view now.
std::vector<std::shared_ptr<UIViewController>> childrenShownInView(const UIViewController& controller,
                                                                   const std::shared_ptr<UIView>& view) {
    // A separate list that holds the children, so callbacks may add or remove children while the
    // caller goes through it.
    std::vector<std::shared_ptr<UIViewController>> out;
    if (!view) return out;
    for (const auto& child : controller.childViewControllers()) {
        // isViewLoaded is asked first because view() would load the view of a child that is not on
        // screen.
        if (child->isViewLoaded() && child->view()->isDescendantOfView(view.get())) out.push_back(child);
    }
    return out;
}

// The view's link alone is not enough: the controller must still have this very view. The loaded
// check keeps a window move or a layout pass from loading one.
UIViewController* controllerOwningView(UIView& view) {
    auto controller = std::dynamic_pointer_cast<UIViewController>(view.viewController());
    if (!controller || !controller->isViewLoaded() || controller->view().get() != &view) return nullptr;
    return controller.get();
}

}  // namespace

// Starts a change and sends the will-callbacks, parent before children. A controller already in
// that state or on its way there is left alone: begin with appearing on an Appeared one does
// nothing. A change can turn round midway: Appearing goes to Disappearing, and viewDidAppear is
// then not sent for it.
void UIViewControllerAppearance::begin(UIViewController& controller, bool appearing, bool animated) {
    using A = UIViewController::Appearance;
    // Callbacks may drop the last other reference to the controller; this one keeps it alive to
    // the end of the method.
    auto keep = controller.selfController();
    auto state = controller.appearance_;
    bool already = appearing ? (state == A::Appearing || state == A::Appeared)
                             : (state == A::Disappearing || state == A::Disappeared);
    if (already) return;
    controller.appearanceDriven_ = true;
    controller.appearanceAnimated_ = animated;
    // State and flag are set before the callback, so code run from it sees the change as under way
    // and a repeated begin in the same direction is ignored.
    controller.appearance_ = appearing ? A::Appearing : A::Disappearing;
    if (appearing) {
        controller.viewWillAppear(animated);
    } else {
        controller.viewWillDisappear(animated);
    }
    // The children are collected after the parent's callback, so a child view added in
    // viewWillAppear is included.
    for (const auto& child : childrenShownInView(controller, controller.view_)) begin(*child, appearing, animated);
}

// Completes what begin started. Without a change under way it does nothing, so callers need not
// know whether their begin was ignored.
void UIViewControllerAppearance::end(UIViewController& controller) {
    using A = UIViewController::Appearance;
    auto keep = controller.selfController();
    auto state = controller.appearance_;
    if (state != A::Appearing && state != A::Disappearing) return;
    // Read before the callback, which may start another change and overwrite the field.
    bool animated = controller.appearanceAnimated_;
    // Released before the did-callback, so a view change made there is handled by the window hooks
    // again.
    controller.appearanceDriven_ = false;
    if (state == A::Appearing) {
        controller.appearance_ = A::Appeared;
        controller.viewDidAppear(animated);
    } else {
        controller.appearance_ = A::Disappeared;
        controller.viewDidDisappear(animated);
    }
    // Chosen by the flag, not by where the views are: the child views that begin found may have
    // left the parent's view since.
    for (const auto& child : controller.childViewControllers()) {
        if (child->appearanceDriven_) end(*child);
    }
}

bool UIViewControllerAppearance::isAppearingOrShown(const UIViewController& controller) {
    using A = UIViewController::Appearance;
    return controller.appearance_ == A::Appearing || controller.appearance_ == A::Appeared;
}

void UIViewControllerAppearance::setMovingToParent(UIViewController& controller, bool moving) {
    controller.movingToParent_ = moving;
}

void UIViewControllerAppearance::setMovingFromParent(UIViewController& controller, bool moving) {
    controller.movingFromParent_ = moving;
}

namespace {

// The transitions under way are counted on the application, so that a new
// application (a new test) starts with none.
const char kTransitionsKey = 0;

int transitionsUnderWay(UIApplication& application) {
    auto count = as<NSNumber>(application.associatedObject(&kTransitionsKey));
    return count ? count->intValue() : 0;
}

}  // namespace

// Transitions may overlap. Only the step from 0 to 1 turns touches off and only the step from 1 to
// 0 turns them on again; going from 1 to 2 changes the count alone.
void UIViewControllerAppearance::beginTransition() {
    auto application = UIApplication::sharedApplication();
    int count = transitionsUnderWay(*application);
    application->setAssociatedObject(&kTransitionsKey, NSNumber::numberWithInt(count + 1));
    if (count == 0) application->beginIgnoringInteractionEvents();
}

void UIViewControllerAppearance::endTransition() {
    auto application = UIApplication::sharedApplication();
    int count = transitionsUnderWay(*application);
    // A transition can outlive the application it began on. Its end then finds a count of zero,
    // which must not become -1.
    if (count == 0) return;
    application->setAssociatedObject(&kTransitionsKey, NSNumber::numberWithInt(count - 1));
    if (count == 1) application->endIgnoringInteractionEvents();
}

bool UIViewControllerAppearance::isInTransition() {
    return transitionsUnderWay(*UIApplication::sharedApplication()) > 0;
}

// A view that enters or leaves a window by itself (not through a container)
// brings its controller's callbacks with it: the will-callback before the
// move, the did-callback after it.
void UIViewControllerAppearance::viewWillMoveToWindow(UIView& view, const std::shared_ptr<UIWindow>& window) {
    using A = UIViewController::Appearance;
    auto* controller = controllerOwningView(view);
    // While a container or a presentation drives the change, its begin and end send the callbacks;
    // acting here too would send them twice.
    if (!controller || controller->appearanceDriven_) return;
    auto keep = controller->selfController();
    auto state = controller->appearance_;
    // The states decide, not the move alone: an Appeared controller whose view goes straight from
    // one window to another matches neither branch and gets no callbacks.
    if (window && (state == A::Disappeared || state == A::Disappearing)) {
        controller->appearance_ = A::Appearing;
        controller->appearanceAnimated_ = false;
        controller->viewWillAppear(false);
    } else if (!window && (state == A::Appeared || state == A::Appearing)) {
        controller->appearance_ = A::Disappearing;
        controller->appearanceAnimated_ = false;
        controller->viewWillDisappear(false);
    }
}

void UIViewControllerAppearance::viewDidMoveToWindow(UIView& view) {
    using A = UIViewController::Appearance;
    auto* controller = controllerOwningView(view);
    if (!controller || controller->appearanceDriven_) return;
    auto keep = controller->selfController();
    // The window is read after the move, and only a change opened by the will-step is closed:
    // Appearing with a window, or Disappearing without one.
    bool inWindow = view.window() != nullptr;
    if (inWindow && controller->appearance_ == A::Appearing) {
        controller->appearance_ = A::Appeared;
        controller->viewDidAppear(false);
    } else if (!inWindow && controller->appearance_ == A::Disappearing) {
        controller->appearance_ = A::Disappeared;
        controller->viewDidDisappear(false);
    }
}

// Runs for a view's layout pass; views that are not some controller's own view are passed over.
void UIViewControllerAppearance::viewWillLayoutSubviews(UIView& view) {
    if (auto* controller = controllerOwningView(view)) controller->viewWillLayoutSubviews();
}

void UIViewControllerAppearance::viewDidLayoutSubviews(UIView& view) {
    if (auto* controller = controllerOwningView(view)) controller->viewDidLayoutSubviews();
}

void UIViewControllerAppearance::placeRootView(UIWindow& window, UIViewController& controller) {
    // Loads the view if needed. The frame is set before the view enters the window, so it has its
    // final size when the appearance callbacks run.
    auto view = controller.view();
    view->setFrame(window.convertRectFromWindow(UIScreen::mainScreen()->applicationFrame(), nullptr));
    window.addSubview(view);
}

// View controllers: the object behind one screen. A controller loads its view
// lazily (from an interface file or its own loadView), tells subclasses when
// the view appears and disappears, holds child controllers and presents other
// controllers modally.
//
// Making a controller: UIViewController::make<T>(constructor arguments...)
// makes a T with std::make_shared and runs its init step, initWithNibName
// with a nil name and bundle; makeWithNib names the interface file. A
// subclass that sets itself up overrides initWithNibName and calls the base
// first; a controller is used only after its init step.
//
// The view: the first call of view() loads it. With a nib name the interface
// file of that name ("Name.nib" in the nib bundle, else the main bundle) is
// loaded with the controller as owner, and its "view" outlet sets the view
// through setView; with a nil name the file named after the class, or after
// its nearest registered superclass, is used when the bundle has one. A class
// that overrides loadView builds the view itself (and does not call the
// base). Without either the view is a plain UIView of the screen's
// application frame. viewDidLoad follows every load. Setting
// the view to nil drops it; the next view() loads it again, viewDidLoad
// included. The view points back at its controller (UIView::viewController),
// which makes the controller the view's next responder; the controller's own
// next responder is the view's superview.
//
// Appearance: viewWillAppear / viewDidAppear and viewWillDisappear /
// viewDidDisappear come in pairs, once per change, when
//   - the view enters or leaves a window (a window's root controller, a view
//     added by hand), at the will and did moves of the view;
//   - a container (a navigation controller, a presentation) shows or hides the
//     controller, animated or not: the will-callback when the transition
//     starts, the did-callback when it ends;
//   - a parent's callbacks go to the children whose views are in its view.
// viewWillLayoutSubviews and viewDidLayoutSubviews come around each layout of
// the view. The system never calls viewDidUnload.
//
// Presentation: presentViewController shows a controller over the whole
// window below the status bar (a form sheet too: the phone has no smaller
// sheet), and the presenting view leaves the window once it is covered.
// Cover vertical slides the presented view up from the bottom in 0.4 s;
// cross dissolve fades it in over 0.4 s; without animation it is there at
// once. The presenting side gets will-disappear and the presented one
// will-appear when it starts; did-disappear, did-appear and then the
// completion come when it ends, on the run-loop clock. Dismissal is the same
// with the roles swapped: the presented side's will-disappear comes first.
// Touches are ignored while either moves.
//
// Memory warnings: every controller that exists gets didReceiveMemoryWarning
// when the application posts UIApplicationDidReceiveMemoryWarningNotification.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSForward.h"
#include "UIKit/UIInterfaceOrientation.h"
#include "UIKit/UIResponder.h"

class NSBundle;
class UINavigationController;
class UINavigationItem;
class UIView;
class UIWindow;

// How a presented controller covers the screen; on the phone every style
// built covers the whole window.
enum class UIModalPresentationStyle : long {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
};

// How a presented view comes in. Flip and curl are not built: presenting
// with them raises NSInvalidArgumentException.
enum class UIModalTransitionStyle : long {
    CoverVertical = 0,
    FlipHorizontal = 1,
    CrossDissolve = 2,
    PartialCurl = 3,
};

class UIViewController : public UIResponder {
public:
    // Use make(): a controller is usable only after its init step.
    UIViewController() = default;
    ~UIViewController() override;

    // Makes a T (UIViewController or a subclass) from the constructor
    // arguments and runs initWithNibName(nil, nil).
    template <class T = UIViewController, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->initWithNibName(nullptr, nullptr);
        return controller;
    }
    // The same with an interface file's name and bundle (nil: the main bundle).
    template <class T = UIViewController, class... Args>
    static std::shared_ptr<T> makeWithNib(const std::shared_ptr<NSString>& nibName,
                                          const std::shared_ptr<NSBundle>& bundle, Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->initWithNibName(nibName, bundle);
        return controller;
    }
    // The init step: keeps the name and bundle and starts following memory
    // warnings. Subclasses call the base first.
    virtual void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle);

    std::string className() const override { return "UIViewController"; }

    // The interface file the view comes from: the name given; else the first
    // name with a file in the nib bundle (nil: the main bundle) among the
    // class's own and those of its superclasses registered by name (up to
    // UIViewController); else nil.
    std::shared_ptr<NSString> nibName() const;
    // The bundle given, nil when none was.
    std::shared_ptr<NSBundle> nibBundle() const { return nibBundle_; }

    // The view, loaded on first access (see the top of this file).
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Takes a view (the old one loses its link back to this controller); nil
    // drops it. Subclasses may override it, and an interface file's "view"
    // outlet comes through here.
    virtual void setView(const std::shared_ptr<UIView>& view);
    // Builds the view: from the interface file when there is one (whose
    // "view" outlet must set it: a file that leaves it unset raises
    // NSInternalInconsistencyException, as does a name the bundle has no
    // file for), else a plain view. An override builds its own and sets it
    // with setView.
    virtual void loadView();
    // After each load of the view; empty by default.
    virtual void viewDidLoad();
    // Never called by the system; empty, for subclasses that call up.
    virtual void viewDidUnload();

    // The appearance and layout callbacks; empty by default.
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews();
    virtual void viewDidLayoutSubviews();
    // True inside the callbacks of a presentation (dismissal) of this controller.
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    // True inside the appearance callbacks of a move into (out of) a parent.
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // When the application reports a memory warning; empty by default.
    virtual void didReceiveMemoryWarning();

    // The title; setting it also titles the navigation item.
    std::shared_ptr<NSString> title() const { return title_; }
    virtual void setTitle(const std::shared_ptr<NSString>& title);
    // The item a navigation bar shows for this controller, made on first use
    // with the title.
    std::shared_ptr<UINavigationItem> navigationItem();
    // The nearest navigation controller among this controller and its
    // parents; nil when none.
    std::shared_ptr<UINavigationController> navigationController() const;

    // Containment. A parent holds its children strongly, a child its parent
    // weakly. addChildViewController calls the child's
    // willMoveToParentViewController(this) (a child of another parent leaves
    // that one first); removeFromParentViewController calls its
    // didMoveToParentViewController(nil). The other half of each pair, and
    // placing the child's view, are the caller's. Adding nil, the controller
    // itself or one of its parents raises NSInvalidArgumentException.
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    // Empty by default.
    virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent);
    virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent);

    // Modal presentation (see the top of this file). The presenting controller
    // is the outermost parent of the one asked to present. Presenting nil, a
    // controller that has a parent or is presented already, or with a
    // transition style not built raises NSInvalidArgumentException. A
    // controller that presents another already, or while a presentation or
    // dismissal is under way, presents nothing (it logs why; the completion
    // does not run).
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion);
    // Dismisses the controller this one presents, or, when it presents none,
    // this one (or the outermost parent of it) from its presenter; the
    // completion runs after the did-callbacks. Nothing is presented: nothing
    // happens and the completion does not run.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion);
    // The controller presented by this one or by its outermost parent; nil when none.
    std::shared_ptr<UIViewController> presentedViewController() const;
    // The controller that presented this one or its outermost parent; nil when none.
    std::shared_ptr<UIViewController> presentingViewController() const;
    UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { modalPresentationStyle_ = style; }
    UIModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { modalTransitionStyle_ = style; }

    // The application's status-bar orientation: the screen never rotates.
    UIInterfaceOrientation interfaceOrientation() const;
    // Whether the controller would turn to the orientation; portrait only by
    // default. Only asked: nothing ever rotates.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation);

    // Outlets of an interface file's owner: "view" goes through setView (a
    // value that is not a view raises NSInvalidArgumentException); other keys
    // go to NSObject, which raises NSUnknownKeyException. Subclasses with
    // outlets of their own take their keys and pass the rest up.
    void setValueForKey(const id& value, const std::string& key) override;

    // The view's superview (a controller's view has this controller as its
    // own next responder).
    std::shared_ptr<UIResponder> nextResponder() const override;

protected:
    // This controller as a shared pointer of its own type.
    std::shared_ptr<UIViewController> selfController() {
        return std::static_pointer_cast<UIViewController>(shared_from_this());
    }

private:
    friend struct UIViewControllerAppearance;

    // Where the controller stands in its appearance.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    // Where the presenting controller's view was before a presentation took it
    // out of the window (UIViewController+Presentation.cpp).
    struct PresenterPlace;

    void loadViewIfNeeded();
    // The bundle the interface file comes from: the one given, else the main bundle.
    std::shared_ptr<NSBundle> bundleForNib() const;

    std::shared_ptr<NSString> nibNameGiven_;
    std::shared_ptr<NSBundle> nibBundle_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<NSString> title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::shared_ptr<PresenterPlace> presenterPlace_;
    bool observingMemoryWarnings_ = false;
    UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationStyle::FullScreen;
    UIModalTransitionStyle modalTransitionStyle_ = UIModalTransitionStyle::CoverVertical;
    Appearance appearance_ = Appearance::Disappeared;
    // Set while a container drives this controller's appearance: the window
    // moves of its view then send nothing of their own.
    bool appearanceDriven_ = false;
    // The animated flag of the change under way.
    bool appearanceAnimated_ = false;
    bool loadingView_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
};

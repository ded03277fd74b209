// What containers (the navigation controller, presentation) use to drive the
// controllers they show: appearance transitions, the moving-to/from-parent
// marks and the switch that ignores touches while views move.
#pragma once

#include <cstddef>
#include <memory>

#include "UIKit/UIViewController.h"

class UIView;
class UIWindow;

struct UIViewControllerAppearance {
    // Starts showing (appearing true) or hiding the controller: viewWillAppear
    // or viewWillDisappear, unless it already is on its way there or there.
    // Until end, moves of its view in and out of windows send nothing of their
    // own. The same then goes to the children whose views are in its view.
    static void begin(UIViewController& controller, bool appearing, bool animated);
    // Ends the change begin started: viewDidAppear or viewDidDisappear (with
    // the begin's animated flag), to the controller first, then to the same
    // children. Nothing when no change is under way.
    static void end(UIViewController& controller);
    // Whether the controller is appearing or shown (true), or disappearing or hidden.
    static bool isAppearingOrShown(const UIViewController& controller);

    // Marks a controller as moving into (out of) its parent for the
    // appearance callbacks that follow, until cleared.
    static void setMovingToParent(UIViewController& controller, bool moving);
    static void setMovingFromParent(UIViewController& controller, bool moving);

    // Transitions in progress (counted): the first begin makes the application
    // ignore touches, the last end lets them through again.
    static void beginTransition();
    static void endTransition();
    static bool isInTransition();

    // From the view tree: the view of a controller enters or leaves a window.
    static void viewWillMoveToWindow(UIView& view, const std::shared_ptr<UIWindow>& window);
    static void viewDidMoveToWindow(UIView& view);
    // From the view's layout: around the layoutSubviews of a controller's view.
    static void viewWillLayoutSubviews(UIView& view);
    static void viewDidLayoutSubviews(UIView& view);

    // Puts controller's view into window as its root view, sized to the
    // window's application frame (UIWindow::setRootViewController).
    static void placeRootView(UIWindow& window, UIViewController& controller);
};

// Where the presenting controller's view was before a full-screen
// presentation took it out of the window: it goes back there on dismissal.
struct UIViewController::PresenterPlace {
    std::weak_ptr<UIView> superview;
    std::size_t index = 0;
};

// How long presentation's transitions take (cover vertical, cross dissolve).
inline constexpr double UIViewControllerPresentationDuration = 0.4;

// The window's root: a navigation controller holding the current main screen,
// with two panels lying underneath it, the side menu on the left and the
// in-app notification list on the right. Opening a panel slides the whole
// container (bar and screen) sideways until a strip of 58 points of it is left
// at the edge, revealing the panel in the window below it.
//
// The first screen of the stack carries a menu button at the left and a
// notification button with the unread count at the right; a touch-down on
// either arms dragging (buttonIsTapped), and only an armed drag moves the
// container. A tap on the container while a panel is open closes it. The
// root screen is replaced with a crossfade; every screen's navigation title
// comes from its TitleType through the shared title-view generator; while the
// network is unreachable a small "offline" strip lies over the bottom of the
// window, in the navigation bar.
//
// Screens reach the container as the application delegate's menuController
// (ORBMenuControllerProvider.h) or through displayedInstance(). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSNotification.h"
#include "UIKit/UIGestureRecognizerDelegate.h"
#include "UIKit/UINavigationController.h"

class CALayer;
class NSArray;
class NSNotification;
class SMMenuControllerDelegate;
class UIButton;
class UIGestureRecognizer;
class UIPanGestureRecognizer;
class UITapGestureRecognizer;
class UIView;

// The width of the container left visible beside an open panel.
inline constexpr CGFloat kSMMenuVisibleStrip = 58;
// How long a panel takes to open or close.
inline constexpr NSTimeInterval kSMMenuSlideDuration = 0.3;
// Released faster than this (points per second), a drag bounces past its end.
inline constexpr CGFloat kSMMenuBounceSpeed = 800;
// A drag from the menu button does not start at this rightward speed or above.
inline constexpr CGFloat kSMMenuDragStartSpeedLimit = 600;

class SMMenuController : public UINavigationController, public UIGestureRecognizerDelegate {
public:
    // A container with root as its first screen (see initWithRootViewController).
    static std::shared_ptr<SMMenuController> makeWithRootViewController(const std::shared_ptr<UIViewController>& root);
    // The root controller of the application's first window when it is a
    // container; nil otherwise (no application, no window, another root).
    static std::shared_ptr<SMMenuController> displayedInstance();

    // The stack holding root; root becomes the active screen and gets its
    // title view; the notification dropdown is made; the container's own
    // item hides its back button; "ORBUpdateTitleView" and "networkConnection"
    // are observed for the container's whole life.
    void initWithRootViewController(const std::shared_ptr<UIViewController>& root) override;
    ~SMMenuController() override;

    std::string className() const override { return "SMMenuController"; }

    // The view: the bar's look, the tap recogniser (disabled), the menu
    // button's drag recogniser and the drag view used while a panel is open.
    void viewDidLoad() override;
    // Follows the unread count, the selection of a notification and the
    // log-out while shown; the offline strip is refreshed on appearing, and
    // again once the view is in its window (the strip needs the window).
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    void customiseNavigationBar();

    // The panels; nil removes the panel and its bar button.
    std::shared_ptr<UIViewController> leftController() const { return leftController_; }
    void setLeftController(const std::shared_ptr<UIViewController>& controller);
    std::shared_ptr<UIViewController> rightController() const { return rightController_; }
    void setRightController(const std::shared_ptr<UIViewController>& controller);
    // The screen at the bottom of the stack.
    std::shared_ptr<UIViewController> activeController() const { return activeController_; }

    // Held weakly, and handed to the navigation controller as its delegate.
    std::shared_ptr<SMMenuControllerDelegate> delegate() const { return menuDelegate_.lock(); }
    void setDelegate(const std::shared_ptr<SMMenuControllerDelegate>& delegate);

    // Replaces the root screen: a crossfade of 0.3 s when animated (else of
    // 0 s, which completes on the next pass of the run loop), then any open
    // panel closes with the same flag. nil changes nothing.
    void setRootController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // Open the left or right panel (only when it exists), or close any panel.
    // Not animated, view animations are switched off for the call and the
    // previous setting is restored after it.
    void showLeftController(bool animated);
    void showRightController(bool animated);
    void showRootController(bool animated);
    // The bar buttons' actions: announce ("ORBDisplayMenu" /
    // "ORBDisplayNotifications", with the sender), arm dragging and open the
    // panel; close it when it is open.
    void showLeft(const id& sender);
    void showRight(const id& sender);
    // The right panel, animated (on "ORBNotificationSelected").
    void showNotificationInRightView();

    // The screen's title view is set first. With the right panel open the
    // new screen slides in from the right over the whole window and the
    // panel closes; otherwise it is the navigation controller's own push,
    // and an open left panel closes with it. nil raises, as the navigation
    // controller's push does.
    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) override;

    // Fades from the active screen to controller over duration, making it the
    // only screen of the stack; the active screen changes when the fade ends.
    void crossfadeTo(const std::shared_ptr<UIViewController>& controller, NSTimeInterval duration);

    // Navigation titles. A screen that is an ORBViewController gives its
    // TitleType and titleString; others, and other types, get nothing.
    void updateTitleView();
    void updateTitleViewForController(const std::shared_ptr<UIViewController>& controller);
    void setTitleViewForViewController(const std::shared_ptr<UIViewController>& controller);
    void setTitleViewForViewController(const std::shared_ptr<UIViewController>& controller, int titleType,
                                       const std::shared_ptr<NSString>& titleText);
    void showLogoInTitleView(const std::shared_ptr<UIViewController>& controller);
    void showTextInTitleView(const std::shared_ptr<NSString>& text,
                             const std::shared_ptr<UIViewController>& controller);
    void showOfflineTitleView(const std::shared_ptr<UIViewController>& controller);

    // The unread count: read from the store on "ORBNotificationUpdated",
    // shown on the active screen's right button, and the unread ones shown in
    // the dropdown 1 s later when there are any.
    int numberOfNotifications() const { return numberOfNotifications_; }
    void updateNotificationButton(const std::shared_ptr<NSNotification>& notification);
    void setNotificationNumberOnButton(int number);
    void showNotificationDropdown(const std::shared_ptr<NSArray>& notifications);
    // One notification was read: the count goes down by one, never below 0.
    void notificationRead();
    // The dropdown of unread notifications; nil when the app has no such screen.
    std::shared_ptr<UIViewController> dropdownNotificationVC() const { return dropdownNotificationVC_; }

    // Back to the welcome screen after a log-out.
    void userLoggedOut();

    // The offline strip and the title on a change of the network.
    void networkConnectionChanged();
    void refreshNetworkStatusOverlay();
    void showOfflineOverlay();
    void hideOfflineOverlay();
    std::shared_ptr<UIView> offlineOverlayView() const { return offlineOverlayView_; }

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Gestures: the menu button's drag starts only slower than 600 points per
    // second to the right and more sideways than up or down.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
    void tap(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void pan(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void startDrag();
    // The recognisers: the tap on the container's view (enabled while a panel
    // is open) and the menu button's drag.
    std::shared_ptr<UITapGestureRecognizer> tap() const { return tap_; }
    std::shared_ptr<UIPanGestureRecognizer> pan() const { return pan_; }
    // Laid over the root screen while a panel is open, with a drag of its own.
    std::shared_ptr<UIView> panView() const { return panView_; }

    // The container's shadow while it is slid aside.
    void showShadow(bool on);

    bool animating() const { return animating_; }
    bool buttonIsTapped() const { return buttonIsTapped_; }
    bool showingLeftView() const { return showingLeftView_; }
    bool showingRightView() const { return showingRightView_; }
    bool canShowLeft() const { return canShowLeft_; }
    bool canShowRight() const { return canShowRight_; }
    bool respondsToWillShowViewController() const { return respondsToWillShowViewController_; }

private:
    enum class Panel { Left, Right };

    std::shared_ptr<SMMenuController> selfMenu() {
        return std::static_pointer_cast<SMMenuController>(selfController());
    }
    std::shared_ptr<UIGestureRecognizerDelegate> selfGestureDelegate() { return selfMenu(); }
    std::shared_ptr<UIPanGestureRecognizer> makePanRecognizer();
    // Calls handler with this container for each broadcast of name, while the container lives.
    void observe(const NSNotificationName& name,
                 void (*handler)(SMMenuController&, const std::shared_ptr<NSNotification>&));
    // A bar button's actions: show on touch-up inside, startDrag on touch-down.
    void addButtonActions(UIButton& button, const std::string& show,
                          void (*action)(SMMenuController&, const id& sender));
    void placeLeftBarButtonItem();
    void placeRightBarButtonItem();
    void removeBackButton();
    void showPanel(Panel panel, bool animated);
    // The panel's view at the application frame, just below the container's view.
    void insertPanelView(const std::shared_ptr<UIViewController>& panel);
    void setContainerX(CGFloat x);
    void releaseDrag(UIPanGestureRecognizer& recognizer);
    // Runs animations as a block of duration; not animated, with view
    // animations switched off for the call.
    static void slide(bool animated, std::function<void()> animations, std::function<void(bool)> completion);

    std::shared_ptr<UITapGestureRecognizer> tap_;
    std::shared_ptr<UIPanGestureRecognizer> pan_;
    CGFloat panOriginX_ = 0;
    CGPoint panVelocity_ = CGPointZero;
    int panDirection_ = 0;
    bool respondsToWillShowViewController_ = false;
    bool showingLeftView_ = false;
    bool showingRightView_ = false;
    bool canShowRight_ = false;
    bool canShowLeft_ = false;
    bool animating_ = false;
    // Counts the slides begun: the end of a slide that a later one overtook
    // leaves the state to the later one.
    unsigned slideSerial_ = 0;
    std::shared_ptr<UIView> panView_;
    bool buttonIsTapped_ = false;
    int numberOfNotifications_ = 0;
    std::weak_ptr<SMMenuControllerDelegate> menuDelegate_;
    std::shared_ptr<UIViewController> leftController_;
    std::shared_ptr<UIViewController> rightController_;
    std::shared_ptr<UIViewController> activeController_;
    std::shared_ptr<UIViewController> dropdownNotificationVC_;
    std::shared_ptr<UIView> offlineOverlayView_;
};

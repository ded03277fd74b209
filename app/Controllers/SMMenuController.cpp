/*
 * Slides the navigation container sideways over two panel views that lie below it in its
 * superview, and keeps bar buttons, titles, unread count and offline strip in step. Opening and
 * closing go through showPanel and showRootController; a drag moves the frame itself and calls one
 * of them once its settling animation has ended. The showing flags record which panel is open, for
 * taps, drags and pushes alike. Slides are numbered, so the completion of an overtaken one does
 * nothing. A new root comes in through crossfadeTo, which also places the bar buttons again.
 */
#include "Controllers/SMMenuController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/ORBViewController.h"
#include "Controllers/SMMenuControllerDelegate.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransaction.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"

namespace {

using Notice = std::shared_ptr<NSNotification>;

// Announced when a bar button opens a panel, with the button as object.
constexpr NSStringConstant kDisplayMenu{"ORBDisplayMenu"};
constexpr NSStringConstant kDisplayNotifications{"ORBDisplayNotifications"};
// Posted when the user picks a notification: the right panel opens.
constexpr NSStringConstant kNotificationSelected{"ORBNotificationSelected"};

// The view laid over the root screen while a panel is open.
constexpr CGRect kPanViewFrame{{0, 62}, {320, 418}};
constexpr CGFloat kOfflineStripWidth = 320;
constexpr CGFloat kOfflineStripHeight = 30;
// How far a fast release carries the container past its end.
constexpr CGFloat kBounceOvershoot = 4;
// A title type that no screen asks for: the title is left as it is.
constexpr int kNoTitleType = 32;

void setX(UIView& view, CGFloat x) {
    CGRect frame = view.frame();
    frame.origin.x = x;
    view.setFrame(frame);
}

// isViewLoaded is asked first because view() would load the view of a panel that has not been
// shown yet.
void removePanelView(const std::shared_ptr<UIViewController>& panel) {
    if (panel && panel->isViewLoaded() && panel->view()->superview()) panel->view()->removeFromSuperview();
}

// Key-frame values must be objects, so the point is boxed.
std::shared_ptr<NSValue> pointValue(CGFloat x, CGFloat y) { return valueWithCGPoint(CGPointMake(x, y)); }

}  // namespace

// Making and finding the container.

std::shared_ptr<SMMenuController> SMMenuController::makeWithRootViewController(
    const std::shared_ptr<UIViewController>& root) {
    return UINavigationController::makeWithRootViewController<SMMenuController>(root);
}

// Looks at the first window only, and gives null when there is no application, no window, or
// another kind of controller at its root.
std::shared_ptr<SMMenuController> SMMenuController::displayedInstance() {
    auto application = UIApplication::sharedApplication();
    if (!application) return nullptr;
    const auto windows = application->windows();
    if (windows.empty()) return nullptr;
    return std::dynamic_pointer_cast<SMMenuController>(windows.front()->rootViewController());
}

// observe uses shared_from_this, so this step must run once a shared_ptr owns the container; it
// could not be done in a constructor.
void SMMenuController::initWithRootViewController(const std::shared_ptr<UIViewController>& root) {
    UINavigationController::initWithRootViewController(root);
    activeController_ = root;
    setTitleViewForViewController(root);
    // The dropdown screen belongs to the notification screens; it is made by
    // name so that the container does not depend on them.
    if (const NSClass* dropdownClass = NSClassFromString("ORBNotificationDropdownViewController")) {
        // Stays null when the class is not registered; showNotificationDropdown then does nothing.
        dropdownNotificationVC_ = std::dynamic_pointer_cast<UIViewController>(dropdownClass->instantiate());
    }
    forceBackButtonToHide(*navigationItem());

    // These two observers last as long as the container, unlike those of viewWillAppear, so that a
    // change of title or network is also heard while the container is off screen.
    observe(ORBUpdateTitleView, [](SMMenuController& self, const Notice&) { self.updateTitleView(); });
    observe(ORBNetworkConnectionNotification,
            [](SMMenuController& self, const Notice&) { self.networkConnectionChanged(); });
}

// Passes the raw pointer, since shared_from_this no longer works once destruction has begun.
SMMenuController::~SMMenuController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// The block holds the container weakly, so it does not keep it alive, and a notification that
// comes after its end is dropped. The handler is a plain function pointer: it can capture nothing
// and works on the container it is given.
void SMMenuController::observe(const NSNotificationName& name,
                               void (*handler)(SMMenuController&, const std::shared_ptr<NSNotification>&)) {
    std::weak_ptr<SMMenuController> weakSelf = selfMenu();
    NSNotificationCenter::defaultCenter()->addObserver(
        shared_from_this(),
        [weakSelf, handler](const std::shared_ptr<NSNotification>& notification) {
            if (auto self = weakSelf.lock()) handler(*self, notification);
        },
        name, nullptr);
}

// The view.

void SMMenuController::viewDidLoad() {
    UINavigationController::viewDidLoad();
    customiseNavigationBar();
    if (!tap_) {
        tap_ = std::make_shared<UITapGestureRecognizer>(shared_from_this(),
                                                        "tap:", [](const id& target, const id& sender, const id&) {
                                                            if (auto self = as<SMMenuController>(target))
                                                                self->tap(as<UIGestureRecognizer>(sender));
                                                        });
        view()->addGestureRecognizer(tap_);
        // Off while the root screen stands alone, so that taps go to the screen. showPanel turns
        // it on when its slide has ended, and showRootController turns it off again.
        tap_->setEnabled(false);
    }
    // May exist already: placeLeftBarButtonItem makes it when a left panel is set before the view
    // loads.
    if (!pan_) pan_ = makePanRecognizer();
    panView_ = UIView::make(kPanViewFrame);
    // The cover gets a recognizer of its own, since a recognizer belongs to one view at a time and
    // pan_ sits on the left button.
    panView_->addGestureRecognizer(makePanRecognizer());
}

void SMMenuController::customiseNavigationBar() {
    const auto& bar = navigationBar();
    bar->setTranslucent(false);
    bar->setBarTintColor(UIColor::blackColor());
    bar->setBackgroundImage(ORBImageNamed("navigationBar.png"), UIBarMetricsDefault);
    const auto& layer = bar->layer();
    layer->setShadowColor(UIColor::blackColor()->CGColor());
    layer->setShadowOffset(CGSizeMake(0, 3));
    layer->setShadowOpacity(0.25f);
}

// The three observers added here are paired with the removals in viewWillDisappear. A name added
// without its removal would be handled twice after the next appearance.
void SMMenuController::viewWillAppear(bool animated) {
    UINavigationController::viewWillAppear(animated);
    observe(ORBNotificationUpdatedNotification,
            [](SMMenuController& self, const Notice& notification) { self.updateNotificationButton(notification); });
    observe(kNotificationSelected, [](SMMenuController& self, const Notice&) { self.showNotificationInRightView(); });
    observe(ORBNotificationUserLoggedOut, [](SMMenuController& self, const Notice&) { self.userLoggedOut(); });
    refreshNetworkStatusOverlay();
}

void SMMenuController::viewDidAppear(bool animated) {
    UINavigationController::viewDidAppear(animated);
    // On the first appearance the view enters its window only after
    // viewWillAppear: a container that appears while offline shows the
    // strip from here.
    refreshNetworkStatusOverlay();
}

void SMMenuController::viewWillDisappear(bool animated) {
    UINavigationController::viewWillDisappear(animated);
    // Removed name by name, so that the two observers made in initWithRootViewController stay.
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(this, ORBNotificationUpdatedNotification, nullptr);
    center->removeObserver(this, kNotificationSelected, nullptr);
    center->removeObserver(this, ORBNotificationUserLoggedOut, nullptr);
}

void SMMenuController::viewDidUnload() {
    UINavigationController::viewDidUnload();
    // Cleared so that viewDidLoad makes a new tap recognizer for the next view; with the old one
    // kept, its null check would leave the new view without any.
    tap_ = nullptr;
    pan_ = nullptr;
}

// Makes a separate recognizer on each call. They share pan() as action and this container as
// delegate, so a drag is handled the same way wherever it starts.
std::shared_ptr<UIPanGestureRecognizer> SMMenuController::makePanRecognizer() {
    auto recognizer = std::make_shared<UIPanGestureRecognizer>(
        shared_from_this(), "pan:", [](const id& target, const id& sender, const id&) {
            if (auto self = as<SMMenuController>(target)) self->pan(as<UIGestureRecognizer>(sender));
        });
    recognizer->setDelegate(selfGestureDelegate());
    return recognizer;
}

// Panels and bar buttons.

void SMMenuController::setLeftController(const std::shared_ptr<UIViewController>& controller) {
    // Stored first, because placeLeftBarButtonItem reads it. Null takes the button away and,
    // through canShowLeft_, also keeps the panel from opening.
    leftController_ = controller;
    placeLeftBarButtonItem();
}

void SMMenuController::setRightController(const std::shared_ptr<UIViewController>& controller) {
    rightController_ = controller;
    placeRightBarButtonItem();
}

void SMMenuController::setDelegate(const std::shared_ptr<SMMenuControllerDelegate>& delegate) {
    menuDelegate_ = delegate;
    UINavigationController::setDelegate(delegate);
    // The answer is remembered here, so showPanel need not ask the delegate at each opening; it is
    // false for a null delegate.
    respondsToWillShowViewController_ = delegate && delegate->respondsToMenuControllerWillShowViewController();
}

// Works on the item of the root screen, not of the top one, so the stack must not be empty. It
// runs when the left panel is set and again in crossfadeTo, since a new root has its own item
// without the button.
void SMMenuController::placeLeftBarButtonItem() {
    const auto& item = viewControllers().front()->navigationItem();
    if (!leftController_) {
        item->setLeftBarButtonItem(nullptr);
        canShowLeft_ = false;
        return;
    }
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("submenuButton.png"));
    button->setBackgroundImage(ORBImageNamed("submenuButton_s.png"), UIControlStateHighlighted);
    addButtonActions(*button, "showLeft:", [](SMMenuController& self, const id& sender) { self.showLeft(sender); });
    if (!pan_) pan_ = makePanRecognizer();
    // Adding pan_ to the new button takes it off the former one, so the same recognizer moves
    // along from root to root.
    button->addGestureRecognizer(pan_);
    item->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    canShowLeft_ = true;
}

void SMMenuController::placeRightBarButtonItem() {
    const auto& item = viewControllers().front()->navigationItem();
    if (!rightController_) {
        item->setRightBarButtonItem(nullptr);
        canShowRight_ = false;
        return;
    }
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_navbar.png"));
    button->setBackgroundImage(ORBImageNamed("button_navbar_s.png"), UIControlStateHighlighted);
    button->setImage(ORBImageNamed("icon_notifications.png"), UIControlStateNormal);
    button->setContentEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 0));
    button->setTitleEdgeInsets(UIEdgeInsetsMake(6, 6, 0, 0));
    button->setImageEdgeInsets(UIEdgeInsetsMake(2, 0, 0, 0));
    // A new recognizer, not pan_: gestureRecognizerShouldBegin lets its drags begin without the
    // speed and direction test.
    button->addGestureRecognizer(makePanRecognizer());
    // The title has no text yet; setNotificationNumberOnButton writes the unread count into it.
    button->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeueLTStd-Bd", 14));
    button->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
    button->setTitleShadowColor(UIColor::colorWithWhite(0.0, 0.5), UIControlStateNormal);
    button->setReversesTitleShadowWhenHighlighted(true);
    addButtonActions(*button, "showRight:", [](SMMenuController& self, const id& sender) { self.showRight(sender); });
    item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    canShowRight_ = true;
}

// Touch-down comes before both the tap and any drag, so startDrag has set buttonIsTapped_ by the
// time pan() tests it. Without that second target, a drag that starts on a button would be
// ignored.
void SMMenuController::addButtonActions(UIButton& button, const std::string& show,
                                        void (*action)(SMMenuController&, const id& sender)) {
    button.addTarget(shared_from_this(), show, UIControlEventTouchUpInside,
                     [action](const id& target, const id& sender, const id&) {
                         if (auto self = as<SMMenuController>(target)) action(*self, sender);
                     });
    button.addTarget(shared_from_this(), "startDrag", UIControlEventTouchDown,
                     [](const id& target, const id&, const id&) {
                         if (auto self = as<SMMenuController>(target)) self->startDrag();
                     });
}

void SMMenuController::removeBackButton() { forceBackButtonToHide(*viewControllers().front()->navigationItem()); }

// The button works as a switch: with the panel open, it closes it and announces nothing. Otherwise
// buttonIsTapped_ is set before the slide, so that drags on the open container are followed until
// showRootController clears the flag.
void SMMenuController::showLeft(const id& sender) {
    if (showingLeftView_) {
        showRootController(true);
        return;
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(kDisplayMenu, sender);
    buttonIsTapped_ = true;
    showLeftController(true);
}

void SMMenuController::showRight(const id& sender) {
    if (showingRightView_) {
        showRootController(true);
        return;
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(kDisplayNotifications, sender);
    buttonIsTapped_ = true;
    showRightController(true);
}

void SMMenuController::showNotificationInRightView() { showRightController(true); }

// Sliding.

void SMMenuController::slide(bool animated, std::function<void()> animations, std::function<void(bool)> completion) {
    const bool wereEnabled = UIView::areAnimationsEnabled();
    if (!animated) UIView::setAnimationsEnabled(false);
    UIView::animateWithDuration(kSMMenuSlideDuration, std::move(animations), std::move(completion));
    if (!animated) UIView::setAnimationsEnabled(wereEnabled);
}

// Puts the panel directly below the container among its siblings, so that moving the container
// aside uncovers it. Asking for view() loads a panel on its first showing. Without a superview the
// panel is sized but not inserted.
void SMMenuController::insertPanelView(const std::shared_ptr<UIViewController>& panel) {
    if (!panel) return;
    auto panelView = panel->view();
    panelView->setFrame(UIScreen::mainScreen()->applicationFrame());
    auto container = view();
    if (auto superview = container->superview()) superview->insertSubviewBelow(panelView, container.get());
}

void SMMenuController::setContainerX(CGFloat x) { setX(*view(), x); }

void SMMenuController::showLeftController(bool animated) { showPanel(Panel::Left, animated); }

void SMMenuController::showRightController(bool animated) { showPanel(Panel::Right, animated); }

// May be called for a panel that is already showing: releaseDrag does so after its own animation,
// to set the final frame and to get the tap recognizer switched on.
void SMMenuController::showPanel(Panel panel, bool animated) {
    const bool left = panel == Panel::Left;
    const auto& controller = left ? leftController_ : rightController_;
    // The canShow flags are set where the bar buttons are placed, so a panel whose button is
    // missing does not open.
    if (!(left ? canShowLeft_ : canShowRight_) || !controller) return;
    auto container = view();
    // The cover lies over the shifted root screen: touches there do not reach the screen's
    // controls, and drags go to pan().
    if (panView_) container->addSubview(panView_);
    if (respondsToWillShowViewController_) {
        if (auto delegate = menuDelegate_.lock()) delegate->menuControllerWillShowViewController(*this, controller);
    }
    (left ? showingLeftView_ : showingRightView_) = true;
    showShadow(true);
    insertPanelView(controller);

    CGRect target = container->frame();
    // Must follow insertPanelView, which gives the panel the frame measured here. With 320-point
    // widths and, say, a strip of 60, the left panel moves the container to 320 - 60 = 260 and the
    // right one to -(320 - 60) = -260.
    target.origin.x = left ? CGRectGetMaxX(controller->view()->frame()) - kSMMenuVisibleStrip
                           : -(target.size.width - kSMMenuVisibleStrip);
    // A later slide raises the number, and this one's completion then leaves the state alone. If
    // opening takes number 5 and a quick close takes 6, the completion of 5 returns early and does
    // not switch the tap recognizer on over the root screen.
    const unsigned serial = ++slideSerial_;
    std::weak_ptr<SMMenuController> weakSelf = selfMenu();
    slide(
        animated,
        [&] {
            animating_ = true;
            container->setFrame(target);
        },
        [weakSelf, serial](bool) {
            auto self = weakSelf.lock();
            if (!self || self->slideSerial_ != serial) return;
            self->animating_ = false;
            if (self->tap_) self->tap_->setEnabled(true);
        });
}

// Closes whichever panel is open. Tap, drag flag and cover are switched off at once, but the panel
// views, the showing flags and the shadow stay until the slide has ended, because the panel is in
// sight until then. Code that runs during the slide therefore still finds the panel marked as
// showing.
void SMMenuController::showRootController(bool animated) {
    buttonIsTapped_ = false;
    if (tap_) tap_->setEnabled(false);
    if (panView_) panView_->removeFromSuperview();
    auto container = view();
    const unsigned serial = ++slideSerial_;
    std::weak_ptr<SMMenuController> weakSelf = selfMenu();
    slide(
        animated,
        [&] {
            animating_ = true;
            setX(*container, 0);
        },
        [weakSelf, serial](bool) {
            auto self = weakSelf.lock();
            if (!self || self->slideSerial_ != serial) return;
            self->animating_ = false;
            removePanelView(self->leftController_);
            removePanelView(self->rightController_);
            self->showingLeftView_ = false;
            self->showingRightView_ = false;
            self->showShadow(false);
        });
}

// Switching off changes the opacity alone; the other settings have no visible effect without it
// and are set anew at the next opening.
void SMMenuController::showShadow(bool on) {
    auto container = view();
    const auto& layer = container->layer();
    layer->setShadowOpacity(on ? 0.8f : 0.0f);
    if (!on) return;
    layer->setCornerRadius(4);
    layer->setShadowOffset(CGSizeMake(0, 0));
    layer->setShadowRadius(4);
    // An explicit path spares the renderer from working the shadow out of the layer's contents. It
    // is fixed to the bounds of this moment and does not follow a later change of size.
    layer->setShadowPath(CGPathCreateWithRect(container->bounds(), nullptr));
}

// Gestures.

bool SMMenuController::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    if (&recognizer != pan_.get()) return true;
    // The cast holds because the address has just been found equal to that of pan_.
    auto& drag = static_cast<UIPanGestureRecognizer&>(recognizer);
    const UIView* container = view().get();
    if (drag.velocityInView(container).x >= kSMMenuDragStartSpeedLimit) return false;
    const CGPoint translation = drag.translationInView(container);
    return std::fabs(translation.x) > std::fabs(translation.y);
}

void SMMenuController::tap(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (recognizer) recognizer->setEnabled(false);
    showRootController(true);
}

void SMMenuController::startDrag() { buttonIsTapped_ = true; }

// Moves the container with the finger and exchanges the panels below it as it crosses zero; where
// it comes to rest is left to releaseDrag. Nothing happens until buttonIsTapped_ is set, by a
// touch on a bar button or by its tap.
void SMMenuController::pan(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!buttonIsTapped_) return;
    auto drag = std::dynamic_pointer_cast<UIPanGestureRecognizer>(recognizer);
    if (!drag) return;
    auto container = view();
    switch (drag->state()) {
        case UIGestureRecognizerStateBegan:
            showShadow(true);
            // The translation counts from the start of the gesture, so the starting place has to
            // be added: from 260, a translation of -100 gives 160.
            panOriginX_ = container->frame().origin.x;
            panVelocity_ = CGPointZero;
            // 1 stands for right and 0 for left; no horizontal speed counts as left.
            panDirection_ = drag->velocityInView(container.get()).x > 0 ? 1 : 0;
            break;
        case UIGestureRecognizerStateChanged: {
            const CGPoint velocity = drag->velocityInView(container.get());
            // A negative dot product means that the finger has turned by more than a right angle.
            // From (200, 0) to (-150, 10) it is -30000 and the direction flips. The stored
            // velocity starts at zero, so the first change cannot flip it.
            if (velocity.x * panVelocity_.x + velocity.y * panVelocity_.y < 0)
                panDirection_ = panDirection_ == 1 ? 0 : 1;
            panVelocity_ = velocity;
            CGFloat x = drag->translationInView(container.get()).x + panOriginX_;
            // On the way to the right the right panel's view leaves before the left one is
            // inserted, so that one panel at a time lies below the container. The flag keeps later
            // moves from inserting it again. With no left panel to show, the container stops at 0.
            if (x > 0 && !showingLeftView_) {
                if (showingRightView_) {
                    showingRightView_ = false;
                    removePanelView(rightController_);
                }
                if (canShowLeft_) {
                    showingLeftView_ = true;
                    insertPanelView(leftController_);
                } else {
                    x = 0;
                }
            } else if (x < 0 && !showingRightView_) {
                if (showingLeftView_) {
                    showingLeftView_ = false;
                    removePanelView(leftController_);
                }
                if (canShowRight_) {
                    showingRightView_ = true;
                    insertPanelView(rightController_);
                } else {
                    x = 0;
                }
            }
            // Not limited to the open position: the container follows the finger beyond it, and
            // releaseDrag brings it back.
            setX(*container, x);
            break;
        }
        // A cancelled drag settles like a finished one; otherwise the container would stay where
        // the touch was lost.
        case UIGestureRecognizerStateEnded:
        case UIGestureRecognizerStateCancelled:
            releaseDrag(*drag);
            break;
        default:
            break;
    }
}

// Animates the layer from the point of release to its resting place, then has showPanel or
// showRootController set the real frame. Touches on the container are off until then, because the
// frame does not match what is seen during the animation.
void SMMenuController::releaseDrag(UIPanGestureRecognizer& recognizer) {
    auto container = view();
    container->setUserInteractionEnabled(false);
    // Where the container settles: the panel showing in the direction of the
    // last movement, else the root.
    std::optional<Panel> destination;
    // Flag and direction must agree. An open left panel whose container was last moved to the left
    // matches neither line, so the container goes back to the root.
    if (panDirection_ == 0 && showingRightView_) destination = Panel::Right;
    if (panDirection_ == 1 && showingLeftView_) destination = Panel::Left;

    const CGFloat v = std::fabs(recognizer.velocityInView(container.get()).x);
    const CGRect frame = container->frame();
    const CGFloat x = frame.origin.x;
    const CGFloat w = frame.size.width;
    // The full way between closed and open: 320 - 60 = 260 for a width of 320 and, say, a strip of
    // 60. With that span a slow release at x = 130 takes 0.3 * (260 - 130) / 260 = 0.15 seconds,
    // while a bouncing one at speed 1300 takes 260 / 1300 = 0.2.
    const CGFloat span = w - kSMMenuVisibleStrip;
    const bool bounce = v > kSMMenuBounceSpeed;
    // Released beyond the open position the remaining way is negative: the
    // container then goes back at the animation's default pace.
    NSTimeInterval duration = bounce ? span / v : std::max(0.0, 0.3 * (span - x) / span);

    // The position is the layer's centre, not its left edge, hence the w / 2 in each stop. For a
    // width of 320 and a strip of 60 the root rests at 160, the left panel's stop is 160 + 260 =
    // 420 and the right panel's is -(160 - 60) = -100. The overshoot lies 4 points further on: 424
    // or -104.
    const CGPoint position = container->layer()->position();
    CGFloat endX = w / 2;
    CGFloat overshootX = panDirection_ == 0 ? w / 2 - kBounceOvershoot : w / 2 + kBounceOvershoot;
    if (destination == Panel::Left) {
        endX = w / 2 + span;
        overshootX = endX + kBounceOvershoot;
    } else if (destination == Panel::Right) {
        endX = -(w / 2 - kSMMenuVisibleStrip);
        overshootX = -(w / 2 - kSMMenuVisibleStrip + kBounceOvershoot);
    }

    // The three lists must stay in step: as many key times as values, and one timing function
    // fewer. That makes 2, 2 and 1 without a bounce, and 3, 3 and 2 with one.
    std::vector<id> values{pointValue(position.x, position.y)};
    std::vector<id> keyTimes{NSNumber::numberWithDouble(0)};
    // One timing function a segment: ease-in towards the first stop, ease-out after it.
    std::vector<id> timing{CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn)};
    if (bounce) {
        // Adds the time for the way back from the overshoot. If the way out takes 0.2 seconds and
        // the slide duration were 0.3, the total is 0.5 and the key time of the overshoot is 1 -
        // 0.3 / 0.5 = 0.4, which is again 0.2 seconds after the start.
        duration += kSMMenuSlideDuration;
        values.push_back(pointValue(overshootX, position.y));
        keyTimes.push_back(NSNumber::numberWithDouble(1.0 - kSMMenuSlideDuration / duration));
        timing.push_back(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut));
    }
    values.push_back(pointValue(endX, position.y));
    keyTimes.push_back(NSNumber::numberWithDouble(1.0));

    auto animation = CAKeyframeAnimation::animationWithKeyPath("position");
    animation->setValues(NSArray::arrayWithObjects(values));
    animation->setKeyTimes(NSArray::arrayWithObjects(keyTimes));
    animation->setTimingFunctions(NSArray::arrayWithObjects(timing));
    animation->setCalculationMode(kCAAnimationCubic);
    animation->setDuration(duration);
    // The animation stays in force after its end, holding the last position. The layer's own
    // position is still that of the release, so without this the container could jump back before
    // the completion block sets the frame.
    animation->setRemovedOnCompletion(false);
    animation->setFillMode(kCAFillModeForwards);

    std::weak_ptr<SMMenuController> weakSelf = selfMenu();
    CATransaction::begin();
    // Set before the animation is added, because the block covers the animations added to the
    // transaction after it.
    CATransaction::setCompletionBlock([weakSelf, destination] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (destination == Panel::Left) {
            self->showLeftController(false);
        } else if (destination == Panel::Right) {
            self->showRightController(false);
        } else {
            self->showRootController(false);
        }
        auto containerView = self->view();
        // Comes after the frame has been set without animation: the held picture and the real
        // place then agree, and removing the animation shows no jump. Touches are allowed again
        // last.
        containerView->layer()->removeAllAnimations();
        containerView->setUserInteractionEnabled(true);
    });
    container->layer()->addAnimation(animation, "");
    CATransaction::commit();
}

// Pushing and replacing screens.

void SMMenuController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    // With the right panel closed this is the ordinary push. A null controller also takes this way
    // and goes to the base class with no title set.
    if (!controller || !showingRightView_) {
        if (controller) setTitleViewForViewController(controller);
        // With the left panel open the panel closes as the screen is pushed,
        // so that the new screen is not left behind the open menu.
        if (controller && showingLeftView_) showRootController(animated);
        UINavigationController::pushViewController(controller, animated);
        return;
    }
    setTitleViewForViewController(controller);
    auto container = view();
    auto superview = container->superview();
    // Without a superview there is nothing to hold the picture or to shift, so the push and the
    // closing happen without animation.
    if (!superview) {
        UINavigationController::pushViewController(controller, false);
        showRootController(false);
        return;
    }

    // The right panel is open: the visible strip of the container is kept as
    // a picture while the container, with the new screen, slides in from the
    // right over the whole window.
    const CGRect applicationFrame = UIScreen::mainScreen()->applicationFrame();
    const CGFloat width = container->frame().size.width;
    auto snapshot = CALayer::layer();
    snapshot->setFrame(CGRectMake(applicationFrame.origin.x, applicationFrame.origin.y, kSMMenuVisibleStrip,
                                  applicationFrame.size.height));
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kSMMenuVisibleStrip, applicationFrame.size.height), true,
                                           UIScreen::mainScreen()->scale());
    // Shifts the drawing so that the container's right edge falls into the narrow picture. For a
    // width of 320 and a strip of 60 the shift is -260, and the container's points 260 to 320 land
    // on 0 to 60.
    CGContextTranslateCTM(UIGraphicsGetCurrentContext(), kSMMenuVisibleStrip - width, -20);
    // Has to come before the push, while the container still draws the old screen.
    container->layer()->renderInContext(UIGraphicsGetCurrentContext());
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (picture) snapshot->setContents(picture->CGImage());
    superview->layer()->addSublayer(snapshot);
    snapshot->setCornerRadius(4);
    snapshot->setShadowOpacity(0.8f);
    snapshot->setShadowOffset(CGSizeMake(0, 0));
    snapshot->setShadowRadius(4);
    snapshot->setShadowPath(CGPathCreateWithRect(snapshot->bounds(), nullptr));

    UINavigationController::pushViewController(controller, false);
    // Places the container one width to the right. The animation moves the whole superview to the
    // left, so the container comes in while the picture and the right panel go out together.
    setX(*container, width);
    std::weak_ptr<SMMenuController> weakSelf = selfMenu();
    UIView::animateWithDuration(
        kSMMenuSlideDuration,
        [&] { superview->setTransform(CGAffineTransformMakeTranslation(-applicationFrame.size.width, 0)); },
        [weakSelf, superview, snapshot](bool) {
            // Frame and transform are put back together, so nothing seems to move: for a 320-point
            // width, x = 320 under a shift of -320 looks the same as x = 0 without one. The
            // superview and the picture are captured strongly and are cleaned up even if the
            // container is gone.
            if (auto self = weakSelf.lock()) self->showRootController(false);
            superview->setTransform(CGAffineTransformMakeTranslation(0, 0));
            snapshot->removeFromSuperlayer();
        });
}

// The stack changes first and the container slides back afterwards, so an open panel closes onto
// the new screen. For the screen that is already active the crossfade does nothing and just the
// panel closes.
void SMMenuController::setRootController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    if (!controller) return;
    crossfadeTo(controller, animated ? kSMMenuSlideDuration : 0);
    showRootController(animated);
}

void SMMenuController::crossfadeTo(const std::shared_ptr<UIViewController>& controller, NSTimeInterval duration) {
    // The active screen faded into itself would end hidden: it stays as it is.
    if (!controller || controller == activeController_) return;
    auto container = view();
    auto newView = controller->view();
    // Transparent before it enters the container, so that it does not flash up ahead of the fade.
    newView->setAlpha(0);
    container->addSubview(newView);

    // The active screen's view fades out in the container, below the bar.
    // It moves there before the stack changes, so that it never leaves the
    // window; its place is set after, since the stack change lays out the
    // view of the screen it lets go.
    std::shared_ptr<UIView> activeView;
    if (activeController_ && activeController_->isViewLoaded()) {
        activeView = activeController_->view();
        container->insertSubviewBelow(activeView, navigationBar().get());
    }
    // The new screen is now the whole stack. activeController_ still points to the old one and
    // keeps it alive until the fade has ended.
    setViewControllers({controller}, false);
    if (activeView) {
        // The bounds origin of -4 moves the content 4 points down inside the view, so with the
        // frame at 60 it appears at 60 + 4 = 64, clipped to the view's edges. Setting the frame
        // later leaves that origin as it is.
        CGRect bounds = activeView->bounds();
        bounds.origin = CGPointMake(0, -4);
        activeView->setBounds(bounds);
        activeView->setClipsToBounds(true);
        CGRect frame = activeView->frame();
        frame.origin.y = 60;
        activeView->setFrame(frame);
    }
    // Must follow the change of the stack, since the buttons and the hidden back button go to the
    // item of its first screen.
    placeLeftBarButtonItem();
    placeRightBarButtonItem();
    removeBackButton();
    setTitleViewForViewController(controller);

    std::weak_ptr<SMMenuController> weakSelf = selfMenu();
    UIView::animateWithDuration(
        duration,
        [&] {
            newView->setAlpha(1);
            if (activeView) activeView->setAlpha(0);
        },
        [weakSelf, activeView, controller](bool) {
            if (activeView) activeView->removeFromSuperview();
            auto self = weakSelf.lock();
            if (!self) return;
            // Set before the count is written, because setNotificationNumberOnButton looks for the
            // button on the active screen's item; in the other order the number would go to the
            // old screen.
            self->activeController_ = controller;
            self->setNotificationNumberOnButton(self->numberOfNotifications_);
        });
}

// Navigation titles.

void SMMenuController::updateTitleView() { updateTitleViewForController(topViewController()); }

// A controller that is not an ORBViewController gets a type that matches no case, so its title
// stays as it is.
void SMMenuController::updateTitleViewForController(const std::shared_ptr<UIViewController>& controller) {
    if (auto screen = std::dynamic_pointer_cast<ORBViewController>(controller)) {
        setTitleViewForViewController(controller, screen->TitleType(), screen->titleString());
    } else {
        setTitleViewForViewController(controller, kNoTitleType, nullptr);
    }
}

void SMMenuController::setTitleViewForViewController(const std::shared_ptr<UIViewController>& controller) {
    if (auto screen = std::dynamic_pointer_cast<ORBViewController>(controller)) {
        setTitleViewForViewController(controller, screen->TitleType(), screen->titleString());
    }
}

void SMMenuController::setTitleViewForViewController(const std::shared_ptr<UIViewController>& controller, int titleType,
                                                     const std::shared_ptr<NSString>& titleText) {
    // updateTitleView can bring null here, when the stack has no top screen.
    if (!controller) return;
    switch (titleType) {
        case ORBTitleTypeOfflineStatus:
            showOfflineTitleView(controller);
            break;
        case ORBTitleTypeText:
            showTextInTitleView(titleText, controller);
            break;
        case ORBTitleTypeLogo:
            showLogoInTitleView(controller);
            break;
        default:
            break;
    }
}

void SMMenuController::showLogoInTitleView(const std::shared_ptr<UIViewController>& controller) {
    controller->navigationItem()->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
}

void SMMenuController::showTextInTitleView(const std::shared_ptr<NSString>& text,
                                           const std::shared_ptr<UIViewController>& controller) {
    controller->navigationItem()->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showTitle(text));
}

void SMMenuController::showOfflineTitleView(const std::shared_ptr<UIViewController>& controller) {
    controller->navigationItem()->setTitleView(
        ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showOfflineStatus());
}

// The unread count and the dropdown.

void SMMenuController::updateNotificationButton(const std::shared_ptr<NSNotification>&) {
    auto context = CDK_defaultContext();
    auto unread = context
                      ? NotificationMO::findAllWithPredicate(NSPredicate::predicateWithFormat("isRead == NO"), context)
                      : nullptr;
    numberOfNotifications_ = unread ? static_cast<int>(unread->count()) : 0;
    setNotificationNumberOnButton(numberOfNotifications_);
    if (numberOfNotifications_ >= 1) {
        performAfterDelay(shared_from_this(),
                          {"showNotificationDropdown:",
                           [](const id& target, const id& argument) {
                               if (auto self = as<SMMenuController>(target)) {
                                   self->showNotificationDropdown(as<NSArray>(argument));
                               }
                           }},
                          unread, 1.0);
    }
}

// Looks the button up through the active screen's item at each call, as placeRightBarButtonItem
// makes a new one for a new root. A screen without that button is passed over, and a count below 1
// removes the text instead of showing 0.
void SMMenuController::setNotificationNumberOnButton(int number) {
    if (!activeController_) return;
    auto item = activeController_->navigationItem()->rightBarButtonItem();
    auto button = item ? std::dynamic_pointer_cast<UIButton>(item->customView()) : nullptr;
    if (!button) return;
    UIView::animateWithDuration(1.3, [&] {
        if (number >= 1) {
            button->setTitle(std::to_string(number), UIControlStateNormal);
        } else {
            button->setTitle(nullptr, UIControlStateNormal);
        }
    });
}

void SMMenuController::showNotificationDropdown(const std::shared_ptr<NSArray>& notifications) {
    if (!notifications || notifications->count() == 0 || !dropdownNotificationVC_) return;
    // Index 1 is directly above the lowest subview, so the dropdown stays behind the views that
    // lie higher.
    view()->insertSubviewAtIndex(dropdownNotificationVC_->view(), 1);
    // Sent by name: the dropdown screen registers the action with its class.
    UIAction(dropdownNotificationVC_, "addNotifications:").performOn(dropdownNotificationVC_, notifications, nullptr);
}

// Counts down without a new fetch and stops at 0, so the number cannot become negative. The next
// updateNotificationButton replaces it with the stored state.
void SMMenuController::notificationRead() {
    if (numberOfNotifications_ < 1) return;
    --numberOfNotifications_;
    setNotificationNumberOnButton(numberOfNotifications_);
}

// Log-out.

void SMMenuController::userLoggedOut() {
    NSLogFormat("[%@] Will show Welcome view %s[#%d] ", NSStr("UI"), __func__, __LINE__);
    // The generator is shared, so what it holds of the traveller's flight and booking is cleared
    // before updateTitleView asks it for a view.
    auto generator = ORBTitleViewGenerator::sharedORBTitleViewGenerator();
    generator->setFlightWithCountDown(nullptr);
    generator->setSelectedBooking(nullptr);
    // The booking whose cancelled flight the title announces went with the
    // traveller: kept, its "Flight cancelled" stood over the welcome screen
    // and over the next traveller's screens.
    generator->setBookingWithCancelledFlights(nullptr);
    updateTitleView();
    // A refused log-in logs out locally too, and its broadcast comes while the
    // log-in screen stands over the welcome screen: a stack that already
    // starts at the welcome screen is kept, with the log-in screen and what
    // was typed in it, instead of being replaced by a fresh welcome screen.
    const auto& stack = viewControllers();
    if (!stack.empty() && stack.front() && stack.front()->className() == "ORBWelcomViewController") return;
    // The welcome screen is made by name: it sits in the screens above the container.
    if (const NSClass* welcomeClass = NSClassFromString("ORBWelcomViewController")) {
        setRootController(std::dynamic_pointer_cast<UIViewController>(welcomeClass->instantiate()), true);
    }
}

// The network.

void SMMenuController::networkConnectionChanged() {
    refreshNetworkStatusOverlay();
    updateTitleView();
}

// Runs at both steps of an appearance and at network changes, so repeating either branch must do
// no harm: showing replaces the former strip, and hiding accepts that there is none.
void SMMenuController::refreshNetworkStatusOverlay() {
    if (ORBSettingsManager::networkStatus() != 0) {
        hideOfflineOverlay();
    } else {
        showOfflineOverlay();
    }
}

void SMMenuController::showOfflineOverlay() {
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (!window) return;
    if (offlineOverlayView_) offlineOverlayView_->removeFromSuperview();
    const auto& bar = navigationBar();
    // The strip is a subview of the bar but stands at the bottom of the window, so its y is
    // converted into the bar's coordinates. In a window 480 high with the bar's top at 20, that is
    // 480 - 30 - 20 = 430. Being part of the bar, it moves with the container.
    const CGFloat y =
        window->convertPointToView(CGPointMake(0, window->bounds().size.height - kOfflineStripHeight), bar.get()).y;
    auto strip = UIView::make(CGRectMake(0, y, kOfflineStripWidth, kOfflineStripHeight));
    strip->setBackgroundColor(UIColor::colorWithWhite(0.0, 0.2));
    strip->setOpaque(false);
    bar->addSubview(strip);
    auto label = UIView::make<UILabel>(strip->bounds());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::fontWithName("Helvetica-Bold", 14));
    label->setText(ORBLocalizedText("APPBAR_OFFLINE"));
    strip->addSubview(label);
    offlineOverlayView_ = strip;
}

void SMMenuController::hideOfflineOverlay() {
    if (offlineOverlayView_) offlineOverlayView_->removeFromSuperview();
    offlineOverlayView_ = nullptr;
}

// Portrait alone is accepted; the pan cover and the offline strip have fixed widths of 320 points
// that do not adapt to a turned screen.
bool SMMenuController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

/*
 * Moves a view's content into a container on a host view, zooms that container up to full size and
 * later back down, and then returns the content. The root view, rotated and sized for the status
 * bar, holds the container and the optional close button. goFullscreen computes a start rectangle,
 * moves the content and animates the container to the root's bounds; goBack animates it to where
 * the content came from. The finishing steps run from the animation's did-stop callback, or
 * directly when goBack is not animated. The last of them drops the controller's reference to
 * itself, so the controller may be gone afterwards.
 */
#include "Misc/VKFullscreenVC.h"

#include <cmath>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIViewAnimationSelectors.h"
#include "UIKit/UIWindow.h"

namespace {

// A null colour counts as not clear.
bool isClearColor(const std::shared_ptr<UIColor>& color) { return color && color->isEqual(UIColor::clearColor()); }

}  // namespace

std::shared_ptr<VKFullscreenVC> VKFullscreenVC::fullscreenControllerOnView(const std::shared_ptr<UIView>& view,
                                                                           int32_t method) {
    // The shared pointer has to exist before the set-up, which registers the controller as
    // observer and stores a shared reference to it.
    auto controller = std::make_shared<VKFullscreenVC>(Private{});
    controller->initFullscreenControllerWithView(view, method);
    return controller;
}

void VKFullscreenVC::initFullscreenControllerWithView(const std::shared_ptr<UIView>& view, int32_t method) {
    initWithNibName(nullptr);
    contentView_ = view;
    zoomMode_ = method;
    animationDuration_ = 0.2;
    auto center = NSNotificationCenter::defaultCenter();
    // The callback holds a bare this, which is why the destructor removes the observer.
    auto update = [this](const std::shared_ptr<NSNotification>&) { updateViewAccordingToStatusBar(nullptr); };
    center->addObserver(self(), update, UIApplicationDidChangeStatusBarOrientationNotification, nullptr);
    center->addObserver(self(), update, UIApplicationDidChangeStatusBarFrameNotification, nullptr);
    selfReference_ = std::static_pointer_cast<VKFullscreenVC>(selfController());
}

VKFullscreenVC::~VKFullscreenVC() {
    // The delegate is told first, while the content view, container and proxy can still be read
    // from the controller.
    if (auto delegate = delegate_.lock()) delegate->willDeallocFullscreen(*this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    contentView_ = nullptr;
    viewContainer_ = nullptr;
    fullscreenContainer_ = nullptr;
    proxyView_ = nullptr;
    delegate_.reset();
    closeButton_ = nullptr;
}

bool VKFullscreenVC::loadView() {
    if (!fullscreenContainer_) {
        if (auto application = UIApplication::sharedApplication()) fullscreenContainer_ = application->keyWindow();
    }
    auto root = UIView::make(CGRectZero);
    root->setClipsToBounds(true);
    setView(root);
    // Joining the host here gives the root a window before viewDidLoad lays it out; the layout
    // takes its size from that window's bounds.
    if (fullscreenContainer_) fullscreenContainer_->addSubview(root);
    viewContainer_ = UIView::make(CGRectZero);
    // Both views start at zero size; the flexible mask lets the container grow with the root.
    viewContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    viewContainer_->setClipsToBounds(true);
    viewContainer_->setBackgroundColor(UIColor::blackColor());
    root->addSubview(viewContainer_);
    return true;
}

void VKFullscreenVC::viewDidLoad() {
    VKViewController::viewDidLoad();
    // The layout comes first because the close button is placed from the root's width.
    updateViewAccordingToStatusBar(nullptr);
    if (addCloseButton_)
        createAndPlaceCloseButton();
    else
        removeCloseButton();
}

void VKFullscreenVC::updateViewAccordingToStatusBar(const id&) {
    // The view is laid out once it exists; a change of the status bar before
    // that does not load it.
    auto root = VKViewController::viewLoadState() == VKViewLoadStateNotLoaded ? nullptr : view();
    if (!root) return;
    auto application = UIApplication::sharedApplication();
    auto window = root->window();
    CGRect r = window ? window->bounds() : CGRectZero;
    const CGRect s = application->statusBarFrame();
    CGFloat rotation = 0;
    // The status bar lies along a different window edge in each orientation, so its strip is cut
    // from that edge. With a 320 x 480 window and a bar 20 points thick, portrait gives (0, 20,
    // 320, 460), upside down (0, 0, 320, 460), landscape right (0, 0, 300, 480) and landscape left
    // (20, 0, 300, 480).
    switch (application->statusBarOrientation()) {
        case UIInterfaceOrientation::PortraitUpsideDown:
            r.size.height -= s.size.height;
            rotation = M_PI;
            break;
        case UIInterfaceOrientation::LandscapeRight:
            r.size.width -= s.size.width;
            rotation = M_PI_2;
            break;
        case UIInterfaceOrientation::LandscapeLeft:
            r.origin.x += s.size.width;
            r.size.width -= s.size.width;
            rotation = -M_PI_2;
            break;
        default:
            r.origin.y += s.size.height;
            r.size.height -= s.size.height;
            break;
    }
    const CGAffineTransform transform = CGAffineTransformMakeRotation(rotation);
    // The rotation is set before the frame, because the frame is measured in the host's
    // coordinates after the transform: under a quarter turn, a 300 x 480 frame gives the root 480
    // x 300 bounds.
    if (!CGAffineTransformEqualToTransform(root->transform(), transform)) root->setTransform(transform);
    if (!CGRectEqualToRect(root->frame(), r)) root->setFrame(r);
}

// The caller makes its view changes after this call and must close the block with
// commitAnimations. Starting from the current state lets a zoom back that interrupts the zoom up
// begin where the container is on screen.
void VKFullscreenVC::beginZoomAnimation(UIViewAnimationDidStopSelector didStop) {
    UIView::beginAnimations("animation", nullptr);
    UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
    UIView::setAnimationBeginsFromCurrentState(true);
    UIView::setAnimationDuration(animationDuration_);
    UIView::setAnimationDelegate(self());
    UIView::setAnimationDidStopSelector(std::move(didStop));
}

void VKFullscreenVC::goFullscreen(bool animated) {
    isFullscreen_ = true;
    auto root = view();
    if (!root) return;
    if (zoomMode_ == 1) {
        // The proxy copies the frame and resizing mask, so it follows its superview's size changes
        // and goBack can read the up-to-date place from it.
        proxyView_ = UIView::make(contentView_ ? contentView_->frame() : CGRectZero);
        if (contentView_) {
            proxyView_->setAutoresizingMask(contentView_->autoresizingMask());
            if (auto superview = contentView_->superview()) superview->addSubview(proxyView_);
        }
    }
    const CGRect bounds = root->bounds();
    CGRect start;
    auto proxySuperview = proxyView_ ? proxyView_->superview() : nullptr;
    // Read before the content moves: in mode 1 its superview becomes the container further down.
    auto contentSuperview = contentView_ ? contentView_->superview() : nullptr;
    if (!animated) {
        start = bounds;
    } else if (zoomMode_ == 1 && proxySuperview) {
        start = root->convertRectFromView(proxyView_->frame(), proxySuperview.get());
    } else if (zoomMode_ == 2 && contentSuperview) {
        start = root->convertRectFromView(contentView_->frame(), contentSuperview.get());
    } else {
        // With no place to grow from, the container fades in while it zooms. For bounds of 320 x
        // 460 the box starts at (60, 130).
        viewContainer_->setAlpha(0);
        // 250, where the way back uses 200: the zoom starts from a box a
        // little larger than the one it ends in.
        start = CGRectMake(bounds.size.width * 0.5 - 100, bounds.size.height * 0.5 - 100, 250, 250);
    }
    if (!CGRectEqualToRect(viewContainer_->frame(), start)) viewContainer_->setFrame(start);

    if (contentView_) {
        if (zoomMode_ == 1) {
            // Inserting the content takes it out of its old superview; its frame is now in the
            // container's coordinates.
            contentView_->setFrame(viewContainer_->bounds());
            viewContainer_->insertSubviewAtIndex(contentView_, 0);
        } else if (zoomMode_ == 2) {
            // A copy, because adding a subview to the container removes it from the content view's
            // own list during the loop.
            const std::vector<std::shared_ptr<UIView>> subviews = contentView_->subviews();
            for (const auto& subview : subviews) viewContainer_->addSubview(subview);
        }
    }

    // The block opens after the start frame and the moves are in place, so that these are not
    // animated themselves.
    if (animated)
        beginZoomAnimation({"postActionsForGoFullscreen", [](const id& delegate, const std::string&, bool, void*) {
                                if (auto controller = as<VKFullscreenVC>(delegate))
                                    controller->postActionsForGoFullscreen();
                            }});
    // When animated, this call falls inside the animation block, so view changes the delegate
    // makes here join the zoom.
    if (auto delegate = delegate_.lock()) delegate->willGoFullscreen(contentView_);
    if (!CGRectEqualToRect(viewContainer_->frame(), bounds)) viewContainer_->setFrame(bounds);
    viewContainer_->setAlpha(1);
    // The black backing is dropped when the content's frame matches the container's and its
    // background is not clear; a clear content view keeps the black behind it.
    if (contentView_ && CGRectEqualToRect(viewContainer_->frame(), contentView_->frame()) &&
        !isClearColor(contentView_->backgroundColor()))
        viewContainer_->setBackgroundColor(UIColor::clearColor());
    if (animated) UIView::commitAnimations();
}

// goFullscreen reaches this through the did-stop selector of its animation.
void VKFullscreenVC::postActionsForGoFullscreen() {
    if (auto delegate = delegate_.lock()) delegate->didGoFullscreen(contentView_);
}

void VKFullscreenVC::goBack(bool animated) {
    isFullscreen_ = false;
    if (auto delegate = delegate_.lock()) delegate->willEndFullscreen(contentView_);
    auto root = view();
    if (!root) return;
    const CGRect bounds = root->bounds();
    auto proxySuperview = proxyView_ ? proxyView_->superview() : nullptr;
    auto contentSuperview = contentView_ ? contentView_->superview() : nullptr;
    CGRect end;
    // The target is converted from the proxy's present frame, not from a remembered one, so a
    // layout change made meanwhile is respected.
    if (zoomMode_ == 1 && proxySuperview) {
        end = root->convertRectFromView(proxyView_->frame(), proxySuperview.get());
    } else if (zoomMode_ == 2 && contentSuperview) {
        end = root->convertRectFromView(contentView_->frame(), contentSuperview.get());
    } else {
        // Centred exactly: bounds of 320 x 460 give (60, 130, 200, 200).
        end = CGRectMake(bounds.size.width * 0.5 - 100, bounds.size.height * 0.5 - 100, 200, 200);
    }
    if (animated)
        beginZoomAnimation(
            {"postActionsForZoomingDownFromFullscreen", [](const id& delegate, const std::string&, bool, void*) {
                 if (auto controller = as<VKFullscreenVC>(delegate))
                     controller->postActionsForZoomingDownFromFullscreen();
             }});
    if (!CGRectEqualToRect(viewContainer_->frame(), end)) viewContainer_->setFrame(end);
    if (zoomMode_ == 1 && proxySuperview) viewContainer_->setAlpha(0);
    // The direct call may free the controller, so nothing may use its members after it.
    if (animated)
        UIView::commitAnimations();
    else
        postActionsForZoomingDownFromFullscreen();
}

void VKFullscreenVC::postActionsForZoomingDownFromFullscreen() {
    // A second goBack, as from a repeated tap on the close button, ends here. The flag is not
    // reset, so a controller returns its content once.
    if (didTearDown_) return;
    // The delegate hears of the end before the content is put back.
    if (auto delegate = delegate_.lock()) delegate->didEndFullscreen(contentView_);
    auto proxySuperview = proxyView_ ? proxyView_->superview() : nullptr;
    if (zoomMode_ == 1 && proxySuperview && contentView_) {
        // The proxy's frame is in the coordinates of the superview that the content returns to.
        contentView_->setFrame(proxyView_->frame());
        proxySuperview->addSubview(contentView_);
    } else if (zoomMode_ == 2 && contentView_ && contentView_->superview()) {
        // Copied for the same reason as in goFullscreen. The close button is a child of the root,
        // not of the container, so it does not move along.
        const std::vector<std::shared_ptr<UIView>> subviews = viewContainer_->subviews();
        for (const auto& subview : subviews) contentView_->addSubview(subview);
    }
    didTearDown_ = true;
    if (auto root = view()) root->removeFromSuperview();
    // The last step: dropping the reference may free the controller.
    auto self = std::move(selfReference_);
}

// The move empties the member at once, while the local keeps the controller alive until the
// function returns.
void VKFullscreenVC::releaseSelfReference() {
    // Dropping the reference may free the controller.
    auto self = std::move(selfReference_);
}

void VKFullscreenVC::setAddCloseButton(bool add) {
    // The flag is stored first, because creating the button may load the view, and viewDidLoad
    // decides by this flag.
    addCloseButton_ = add;
    if (add)
        createAndPlaceCloseButton();
    else
        removeCloseButton();
}

void VKFullscreenVC::createAndPlaceCloseButton() {
    // The view first: loading it may place the button already.
    auto root = view();
    if (closeButton_ || !root) return;
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    // On a root 320 wide the button starts at x = 260; the flexible left margin keeps it at the
    // right edge when the width changes.
    button->setFrame(CGRectMake(root->bounds().size.width - 60, 0, 60, 40));
    button->setTitle(NSLocalizedString("C_10_CLOSE", ""), UIControlStateNormal);
    button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
    button->addTarget(self(), "closeFullscreen:", UIControlEventTouchUpInside,
                      [](const id& target, const id& sender, const id&) {
                          // The handler reaches the controller through the target passed to it and
                          // does nothing if the cast fails.
                          if (auto controller = as<VKFullscreenVC>(target)) controller->closeFullscreen(sender);
                      });
    root->addSubview(button);
    closeButton_ = button;
}

void VKFullscreenVC::removeCloseButton() {
    if (closeButton_) closeButton_->removeFromSuperview();
    // Clearing the member lets createAndPlaceCloseButton make a new button later.
    closeButton_ = nullptr;
}

void VKFullscreenVC::closeFullscreen(const id&) { goBack(true); }

void VKFullscreenVC::frameDidChangeInView(const std::shared_ptr<UIView>&, CGRect, CGRect) {
    auto delegate = delegate_.lock();
    // The container does not exist until loadView has run, so nothing is reported before then.
    if (!delegate || !viewContainer_) return;
    const CGRect frame = viewContainer_->frame();
    delegate->fullscreenContainerDidChangeFrameFromTo(viewContainer_, frame, frame);
}

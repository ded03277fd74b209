/*
 * Watches the scroll view it is placed in and turns a pull past its top into a refresh.
 * didMoveToSuperview hooks up an observer of the bounds and a target on the pan. scrollViewDidMove
 * then measures the pull, redraws the spokes and starts the refresh, and fingerLifted opens the
 * top inset that keeps the control in view. refreshing_, insetOpen_ and pullTriggered_ are
 * separate because a refresh can run before its inset is open, and one pull must not trigger
 * twice. endRefreshing closes the inset again.
 */
#include "UIKit/UIRefreshControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSKeyValueObserving.h"
#include "UIKit/NSAttributedString+NSStringDrawing.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKitMainThread.h"

namespace {

constexpr int kSpokes = 12;
// The spinner's middle, from the control's top, and its radii.
constexpr CGFloat kSpinnerCentreY = 20;
constexpr CGFloat kSpokeInner = 5;
constexpr CGFloat kSpokeOuter = 11;
// The title's band under the spinner.
constexpr CGFloat kTitleTop = 36;
constexpr CGFloat kTitleHeight = 20;

// While refreshing every spoke shows; while pulling, as many as the pull has
// come towards the trigger.
int spokesForPull(CGFloat pull) {
    // Half the trigger distance shows floor(0.5 * 12) = 6 spokes. The clamp gives 0 for content
    // scrolled the other way and 12 for a pull beyond the trigger.
    return static_cast<int>(std::floor(std::clamp<CGFloat>(pull / kUIRefreshControlTriggerDistance, 0, 1) * kSpokes));
}

}  // namespace

std::shared_ptr<UIRefreshControl> UIRefreshControl::make() {
    const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
    return UIView::make<UIRefreshControl>(CGRectMake(0, -kUIRefreshControlHeight, width, kUIRefreshControlHeight));
}

void UIRefreshControl::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The drawing is centred on the width, so a change of size has to draw it again rather than
    // stretch it.
    setContentMode(UIViewContentMode::Redraw);
}

UIRefreshControl::~UIRefreshControl() {
    if (offsetObservation_) offsetObservation_->invalidate();
}

std::shared_ptr<UIScrollView> UIRefreshControl::scrollView() const {
    return std::dynamic_pointer_cast<UIScrollView>(superview());
}

void UIRefreshControl::didMoveToSuperview() {
    UIControl::didMoveToSuperview();
    auto old = observed_.lock();
    auto now = scrollView();
    // A move that ends in the same scroll view keeps the observer, the target and the inset as
    // they are.
    if (old == now) return;
    if (offsetObservation_) offsetObservation_->invalidate();
    offsetObservation_ = nullptr;
    if (old) old->panGestureRecognizer()->removeTarget(selfView(), "refreshControlPanned");
    // The inset this control added belongs to the scroll view it leaves.
    if (old && insetOpen_) {
        UIEdgeInsets insets = old->contentInset();
        insets.top -= kUIRefreshControlHeight;
        old->setContentInset(insets);
    }
    // Both flags describe the scroll view just left. refreshing_ is kept, so a running refresh
    // carries over to the next one.
    insetOpen_ = false;
    pullTriggered_ = false;
    observed_ = now;
    if (!now) return;
    // The frame ends at y 0, just above the content, so it comes into view as the content is
    // pulled down.
    setFrame(CGRectMake(0, -kUIRefreshControlHeight, now->bounds().size.width, kUIRefreshControlHeight));
    // Every move of the content moves the scroll view's bounds.
    std::weak_ptr<UIRefreshControl> weakSelf = std::static_pointer_cast<UIRefreshControl>(selfView());
    // The control keeps the observation, so the block holds the control weakly; a strong hold
    // would tie the two together and the destructor would not run.
    offsetObservation_ = NSKeyValueObservation::observe(now, "bounds", NSKeyValueObservingOptionNew,
                                                        [weakSelf](const id&, const std::shared_ptr<NSDictionary>&) {
                                                            if (auto control = weakSelf.lock())
                                                                control->scrollViewDidMove();
                                                        });
    // The scroll view's own handling of the pan comes first (it was added
    // first), so at a release the content has begun to move back.
    now->panGestureRecognizer()->addTarget(
        selfView(), "refreshControlPanned", [weakSelf](const id&, const id&, const id&) {
            auto control = weakSelf.lock();
            auto scroll = control ? control->scrollView() : nullptr;
            if (!scroll) return;
            const auto state = scroll->panGestureRecognizer()->state();
            if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled) {
                control->fingerLifted();
            }
        });
    // Covers beginRefreshing called before the control was in a scroll view, when setInsetOpen had
    // nothing to open.
    if (refreshing_) setInsetOpen(true, false);
}

void UIRefreshControl::fingerLifted() {
    auto scroll = scrollView();
    // A refresh started by a pull waits for the release to open its inset. One started by
    // beginRefreshing has it open already and leaves here.
    if (!scroll || !refreshing_ || insetOpen_) return;
    // A content springing back heads for the open top as soon as the inset opens.
    setInsetOpen(true, false);
    const CGFloat openTop = -scroll->contentInset().top;
    // Without a deceleration under way nothing would bring the content back, so it is scrolled to
    // the open top here.
    if (!scroll->isDecelerating() && scroll->contentOffset().y < openTop) {
        scroll->setContentOffset(CGPointMake(scroll->contentOffset().x, openTop), true);
    }
}

CGFloat UIRefreshControl::currentPull() const {
    auto scroll = scrollView();
    if (!scroll) return 0;
    // The control's own height is taken out, so the pull is measured from the same resting place
    // whether the inset is open or not. With a resting inset of 20, an offset of -50 is a pull of
    // 30.
    const CGFloat restingTop = scroll->contentInset().top - (insetOpen_ ? kUIRefreshControlHeight : 0);
    return -(scroll->contentOffset().y + restingTop);
}

void UIRefreshControl::scrollViewDidMove() {
    auto scroll = scrollView();
    if (!scroll) return;
    const CGFloat pull = currentPull();
    // Redrawn only when the number of spokes shown changes.
    if (!refreshing_ && spokesForPull(pull) != drawnSpokes_) setNeedsDisplay();
    // isDragging keeps a bounce or a scroll made in code from triggering. pullTriggered_ blocks a
    // second trigger if the action ends the refresh while the finger is still pulling.
    if (!refreshing_ && !pullTriggered_ && scroll->isDragging() && pull >= kUIRefreshControlTriggerDistance) {
        pullTriggered_ = true;
        // The state is set before the action is sent, so that an action calling endRefreshing
        // finds a refresh to end.
        refreshing_ = true;
        setNeedsDisplay();
        sendActionsForControlEvents(UIControlEventValueChanged);
        // The action may have ended the refresh, or moved the control.
        return;
    }
    // The next trigger is allowed once the content is back at its resting top.
    if (pullTriggered_ && !refreshing_ && pull <= 0) pullTriggered_ = false;
}

void UIRefreshControl::setInsetOpen(bool open, bool animated) {
    auto scroll = scrollView();
    if (!scroll || open == insetOpen_) return;
    // The flag changes before the inset is set. Should that move the bounds, the observer runs
    // currentPull, which needs the two to agree.
    insetOpen_ = open;
    UIEdgeInsets insets = scroll->contentInset();
    // The height is added to or taken from the present inset, so an inset set by others is kept.
    insets.top += open ? kUIRefreshControlHeight : -kUIRefreshControlHeight;
    scroll->setContentInset(insets);
    // Closing while the content rests on the open inset: the content goes back to its top.
    if (!open && !scroll->isDragging() && scroll->contentOffset().y < -insets.top) {
        scroll->setContentOffset(CGPointMake(scroll->contentOffset().x, -insets.top), animated);
    }
}

void UIRefreshControl::beginRefreshing() {
    UIKitCheckMainThread("UIRefreshControl::beginRefreshing");
    if (refreshing_) return;
    refreshing_ = true;
    setNeedsDisplay();
    // This path does not send the event, which is kept for refreshes the user starts.
    setInsetOpen(true, false);
}

void UIRefreshControl::endRefreshing() {
    UIKitCheckMainThread("UIRefreshControl::endRefreshing");
    if (!refreshing_) return;
    refreshing_ = false;
    setNeedsDisplay();
    setInsetOpen(false, true);
    // Already back at the top: the next pull may trigger.
    if (auto scroll = scrollView(); scroll && scroll->contentOffset().y >= -scroll->contentInset().top) {
        pullTriggered_ = false;
    }
}

void UIRefreshControl::setAttributedTitle(const std::shared_ptr<NSAttributedString>& title) {
    UIKitCheckMainThread("UIRefreshControl::setAttributedTitle");
    attributedTitle_ = title;
    setNeedsDisplay();
}

void UIRefreshControl::setTintColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UIRefreshControl::setTintColor");
    tintColor_ = color;
    setNeedsDisplay();
}

void UIRefreshControl::drawRect(CGRect) {
    int spokes = kSpokes;
    if (!refreshing_) spokes = spokesForPull(currentPull());
    // Remembered so that scrollViewDidMove can tell whether a further move changes the picture.
    drawnSpokes_ = spokes;
    const auto colour = tintColor_ ? tintColor_ : UIColor::grayColor();
    const CGPoint centre = CGPointMake(std::round(bounds().size.width / 2), kSpinnerCentreY);
    for (int i = 0; i < spokes; ++i) {
        // The first spoke points straight up and the rest follow clockwise 30 degrees apart, so
        // spoke 3 points right. Dividing by kSpokes rather than spokes keeps them in place as more
        // appear.
        const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / kSpokes;
        auto path = UIBezierPath::bezierPath();
        path->moveToPoint(
            CGPointMake(centre.x + kSpokeInner * std::cos(angle), centre.y + kSpokeInner * std::sin(angle)));
        path->addLineToPoint(
            CGPointMake(centre.x + kSpokeOuter * std::cos(angle), centre.y + kSpokeOuter * std::sin(angle)));
        path->setLineWidth(2);
        path->setLineCapStyle(kCGLineCapRound);
        colour->setStroke();
        path->stroke();
    }
    if (attributedTitle_ && attributedTitle_->length() > 0) {
        // The title is measured first and centred across the width and within its 20 point band,
        // rounded to whole points.
        const CGSize size = attributedStringSize(*attributedTitle_);
        drawAtPoint(*attributedTitle_, CGPointMake(std::round((bounds().size.width - size.width) / 2),
                                                   kTitleTop + std::round((kTitleHeight - size.height) / 2)));
    }
}

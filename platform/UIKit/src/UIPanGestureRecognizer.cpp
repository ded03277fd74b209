/*
 * Recognises a drag and reports how far and how fast it went. The centre of the touches that are
 * down is followed in window space: last_ is where it is, origin_ is where the translation counts
 * from, and their difference is the translation. Movement goes through moveTo, which also derives
 * the velocity, while a finger added or lifted goes through recentre, which shifts both points
 * alike. Results are converted to a view's space only when asked for.
 */
#include "UIKit/UIPanGestureRecognizer.h"

#include <cmath>

#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKitMainThread.h"

namespace {

// How far the touches move before a drag begins, in points.
constexpr CGFloat kPanMinimumMovement = 10;

// A vector of window space in view's space.
CGPoint panVectorInView(CGPoint vector, CGPoint at, const UIView* view) {
    if (!view) return vector;
    // Both ends of the vector are converted and then subtracted. The view's position cancels out,
    // while a scale or rotation still takes effect.
    const CGPoint from = view->convertPointFromView(at, nullptr);
    const CGPoint to = view->convertPointFromView(CGPointMake(at.x + vector.x, at.y + vector.y), nullptr);
    return CGPointMake(to.x - from.x, to.y - from.y);
}

bool panTouchIsDown(const UITouch& touch) {
    return touch.phase() != UITouchPhase::Ended && touch.phase() != UITouchPhase::Cancelled;
}

CGPoint panCentreOf(const UITouchSet& touches) {
    CGPoint sum = CGPointZero;
    for (const auto& touch : touches) {
        const CGPoint location = touch->locationInView(nullptr);
        sum.x += location.x;
        sum.y += location.y;
    }
    // The set must hold a touch, as an empty one would divide by zero.
    const auto count = static_cast<CGFloat>(touches.size());
    return CGPointMake(sum.x / count, sum.y / count);
}

}  // namespace

UITouchSet UIPanGestureRecognizer::touchesDown() const {
    UITouchSet down;
    for (const auto& touch : trackedTouches()) {
        if (panTouchIsDown(*touch)) down.push_back(touch);
    }
    return down;
}

void UIPanGestureRecognizer::moveTo(CGPoint centre, NSTimeInterval timestamp) {
    // An event with the same timestamp moves the centre but keeps the earlier velocity, since
    // there is no time to divide by. Otherwise 20 points in 0.1 seconds give 200 points a second.
    if (timestamp > lastTime_) {
        const NSTimeInterval elapsed = timestamp - lastTime_;
        velocity_ = CGPointMake((centre.x - last_.x) / elapsed, (centre.y - last_.y) / elapsed);
        lastTime_ = timestamp;
    }
    last_ = centre;
}

void UIPanGestureRecognizer::recentre(CGPoint centre) {
    // A second finger that takes the centre from x 100 to 150 moves origin_ by 50 too, so the
    // translation stays as it was and the content does not jump.
    origin_.x += centre.x - last_.x;
    origin_.y += centre.y - last_.y;
    last_ = centre;
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const {
    UIKitCheckMainThread("UIPanGestureRecognizer translationInView");
    return panVectorInView(CGPointMake(last_.x - origin_.x, last_.y - origin_.y), origin_, view);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view) {
    UIKitCheckMainThread("UIPanGestureRecognizer setTranslation");
    // The origin that makes last_ read `translation` in view's space.
    if (view) {
        // The subtraction is done in the view's space and the result taken back to the window's,
        // so that a scaled or rotated view reads back the translation just set.
        const CGPoint lastInView = view->convertPointFromView(last_, nullptr);
        origin_ =
            view->convertPointToView(CGPointMake(lastInView.x - translation.x, lastInView.y - translation.y), nullptr);
    } else {
        origin_ = CGPointMake(last_.x - translation.x, last_.y - translation.y);
    }
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const {
    UIKitCheckMainThread("UIPanGestureRecognizer velocityInView");
    return panVectorInView(velocity_, last_, view);
}

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    // The first touch sets the start. Later ones find tracking_ set and must not restart the drag.
    if (!tracking_) {
        tracking_ = true;
        last_ = origin_ = panCentreOf(touches);
        lastTime_ = touches.front()->timestamp();
        velocity_ = CGPointZero;
        return;
    }
    // Another finger moves the centre, not the gesture.
    recentre(panCentreOf(touchesDown()));
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    moveTo(panCentreOf(touchesDown()), touches.front()->timestamp());
    if (state() == UIGestureRecognizerStatePossible) {
        const CGPoint moved = CGPointMake(last_.x - origin_.x, last_.y - origin_.y);
        // The distance must exceed 10 points in a straight line: a move of (6, 8) is exactly 10
        // and does not begin the drag. origin_ is left alone, so the translation at the beginning
        // already includes this distance.
        if (std::hypot(moved.x, moved.y) > kPanMinimumMovement) setState(UIGestureRecognizerStateBegan);
    } else {
        setState(UIGestureRecognizerStateChanged);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    // The drag goes on while a finger is down. The remaining fingers have another centre, so it is
    // taken over without counting as movement.
    if (const auto down = touchesDown(); !down.empty()) {
        recentre(panCentreOf(down));
        return;
    }
    // The last lift: where it lifted counts as a move, at its time.
    moveTo(panCentreOf(touches), touches.front()->timestamp());
    // A lift before the threshold was passed in an earlier move fails the gesture, even if the
    // lift itself lands further away.
    if (state() == UIGestureRecognizerStatePossible) {
        setState(UIGestureRecognizerStateFailed);
    } else {
        setState(UIGestureRecognizerStateEnded);
    }
}

void UIPanGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
    // A drag that never began has nothing to cancel, so it fails instead.
    if (state() == UIGestureRecognizerStatePossible) {
        setState(UIGestureRecognizerStateFailed);
    } else {
        setState(UIGestureRecognizerStateCancelled);
    }
}

void UIPanGestureRecognizer::reset() {
    // Clearing tracking_ is enough to make the next touch set the origin, last point and time
    // afresh.
    tracking_ = false;
    velocity_ = CGPointZero;
}

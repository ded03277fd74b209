/*
 * Recognizes a finger held in place, by racing a one-shot timer against the touch. The first touch
 * records its position and starts the timer; if the timer fires while the state is still possible,
 * the gesture begins. Lifting, moving too far or adding a finger before that fails it, and
 * afterwards the same events end, change or cancel it.
 */
#include "UIKit/UILongPressGestureRecognizer.h"

#include <cmath>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"

// The run loop holds the timer too, so it has to be invalidated to be let go.
UILongPressGestureRecognizer::~UILongPressGestureRecognizer() {
    if (pressTimer_) pressTimer_->invalidate();
}

void UILongPressGestureRecognizer::setMinimumPressDuration(NSTimeInterval duration) {
    UIKitCheckMainThread("UILongPressGestureRecognizer setMinimumPressDuration");
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused as well.
    if (!(duration >= 0) || !std::isfinite(duration))
        NSException::raise(NSInvalidArgumentException, "A long press needs a duration of 0 s or more");
    // Read when a touch begins: a timer already running keeps its old duration.
    minimumPressDuration_ = duration;
}

void UILongPressGestureRecognizer::setAllowableMovement(CGFloat movement) {
    UIKitCheckMainThread("UILongPressGestureRecognizer setAllowableMovement");
    if (!(movement >= 0) || !std::isfinite(movement))
        NSException::raise(NSInvalidArgumentException, "A long press needs an allowable movement of 0 or more");
    allowableMovement_ = movement;
}

// Stops the timer first, so that it cannot fire for a gesture that has failed.
void UILongPressGestureRecognizer::fail() {
    stopWaiting();
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UILongPressGestureRecognizer::stopWaiting() {
    if (!pressTimer_) return;
    pressTimer_->invalidate();
    pressTimer_.reset();
}

void UILongPressGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    if (trackedTouches().size() > 1) {
        // A second finger.
        if (state() == UIGestureRecognizerStatePossible) {
            fail();
        } else {
            setState(UIGestureRecognizerStateCancelled);
        }
        return;
    }
    start_ = touches.front()->locationInView(nullptr);
    // Weak, because the recognizer holds the timer and the timer holds this block: a strong
    // pointer would keep all three alive.
    const std::weak_ptr<NSObject> weakSelf = weak_from_this();
    pressTimer_ = NSTimer::timerWithTimeInterval(minimumPressDuration_, false, [weakSelf](const auto&) {
        const auto self = std::static_pointer_cast<UILongPressGestureRecognizer>(weakSelf.lock());
        if (!self) return;
        // Cleared before the state changes, so whatever that sets off finds no timer pending.
        self->pressTimer_.reset();
        if (self->state() == UIGestureRecognizerStatePossible) self->setState(UIGestureRecognizerStateBegan);
    });
    // The common modes let the timer fire while the run loop is in a tracking mode.
    NSRunLoop::mainRunLoop()->addTimer(pressTimer_, NSRunLoopCommonModes);
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    if (state() == UIGestureRecognizerStatePossible) {
        const CGPoint now = touches.front()->locationInView(nullptr);
        // Straight-line distance from the start, not the path travelled: from (100, 100) to (106,
        // 108) is 10, which passes a limit of 10 and fails one of 9.
        if (std::hypot(now.x - start_.x, now.y - start_.y) > allowableMovement_) fail();
        return;
    }
    setState(UIGestureRecognizerStateChanged);
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
    if (state() == UIGestureRecognizerStatePossible) {
        fail();
    } else {
        setState(UIGestureRecognizerStateEnded);
    }
}

void UILongPressGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
    if (state() == UIGestureRecognizerStatePossible) {
        fail();
    } else {
        setState(UIGestureRecognizerStateCancelled);
    }
}

void UILongPressGestureRecognizer::reset() {
    stopWaiting();
    start_ = CGPointZero;
}

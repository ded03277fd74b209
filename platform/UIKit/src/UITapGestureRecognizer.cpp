/*
 * Recognises a tap made of a set number of fingers, repeated a set number of times. Each
 * touch-down records the finger and its starting point, moves are measured against that start, and
 * the lift of the last finger closes one tap. Between the taps of a multiple tap a one-shot timer
 * runs; the next touch-down stops it, and if it fires first the gesture fails.
 */
#include "UIKit/UITapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"

namespace {

// How far a finger may drift during a tap, in points.
constexpr CGFloat kTapMovementTolerance = 10;
// How long after a lift the next tap of a multiple tap may come down, in seconds.
constexpr NSTimeInterval kNextTapInterval = 0.35;

}  // namespace

UITapGestureRecognizer::~UITapGestureRecognizer() {
    if (nextTapTimer_) nextTapTimer_->invalidate();
}

void UITapGestureRecognizer::setNumberOfTapsRequired(std::size_t taps) {
    UIKitCheckMainThread("UITapGestureRecognizer setNumberOfTapsRequired");
    if (taps == 0) NSException::raise(NSInvalidArgumentException, "A tap recognizer needs at least one tap");
    tapsRequired_ = taps;
}

void UITapGestureRecognizer::setNumberOfTouchesRequired(std::size_t touches) {
    UIKitCheckMainThread("UITapGestureRecognizer setNumberOfTouchesRequired");
    if (touches == 0) NSException::raise(NSInvalidArgumentException, "A tap recognizer needs at least one touch");
    touchesRequired_ = touches;
}

// Stops the timer whatever the state, but moves to Failed only from Possible, so a gesture already
// decided keeps its outcome.
void UITapGestureRecognizer::fail() {
    stopWaiting();
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::stopWaiting() {
    if (!nextTapTimer_) return;
    nextTapTimer_->invalidate();
    nextTapTimer_.reset();
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    stopWaiting();
    for (const auto& touch : touches) fingers_.push_back({touch, touch->locationInView(nullptr)});
    fingersDown_ += touches.size();
    // Fingers already lifted in this tap still count here, as the list is emptied only when the
    // tap closes.
    if (fingers_.size() > touchesRequired_) fail();
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    for (const auto& touch : touches) {
        for (const auto& finger : fingers_) {
            if (finger.touch.lock() != touch) continue;
            const CGPoint now = touch->locationInView(nullptr);
            // Straight-line distance from the start, with the limit itself allowed: a drift of (6,
            // 8) is 10 points and passes, (8, 8) is about 11.3 and fails.
            if (std::hypot(now.x - finger.start.x, now.y - finger.start.y) > kTapMovementTolerance) {
                fail();
                return;
            }
        }
    }
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    // The last move may come with the lift.
    touchesMoved(touches, event);
    if (state() != UIGestureRecognizerStatePossible) return;
    // Capped because the count is unsigned: taking 2 from 1 would wrap round to a huge number.
    fingersDown_ -= std::min(fingersDown_, touches.size());
    if (fingersDown_ > 0) return;
    if (fingers_.size() != touchesRequired_) {
        fail();
        return;
    }
    fingers_.clear();
    if (++tapsDone_ == tapsRequired_) {
        setState(UIGestureRecognizerStateRecognized);
        return;
    }
    // The timer's block holds the recognizer weakly, so a waiting timer does not keep it alive.
    const std::weak_ptr<NSObject> weakSelf = weak_from_this();
    nextTapTimer_ = NSTimer::timerWithTimeInterval(kNextTapInterval, false, [weakSelf](const auto&) {
        if (const auto self = std::static_pointer_cast<UITapGestureRecognizer>(weakSelf.lock())) {
            self->nextTapTimer_.reset();
            self->fail();
        }
    });
    NSRunLoop::mainRunLoop()->addTimer(nextTapTimer_, NSRunLoopCommonModes);
}

void UITapGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) { fail(); }

void UITapGestureRecognizer::reset() {
    stopWaiting();
    fingers_.clear();
    fingersDown_ = 0;
    tapsDone_ = 0;
}

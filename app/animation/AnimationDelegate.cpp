/*
 * Turns a position from 0 (flat) to 10 (turned over) into rotation and shade animations on one
 * half of the deck's top frame. The first move of a step fixes the direction and raises
 * animationState_, which makes startAnimation refuse until the reset. value_ and oldOpacityValue_
 * remember where a move ended, so the next one starts there. A delegating rotation comes back
 * through animationDidStop and animationCallback to resetTransformValues; other moves leave the
 * step open until endStateWithSpeed or the reset is called.
 */
#include "animation/AnimationDelegate.h"

#include <algorithm>
#include <cmath>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/NSValue+CATransform3D.h"
#include "animation/AnimationFrame.h"
#include "animation/GenericAnimationView.h"

// The faces of a half, by their index among its sublayers.
static constexpr std::size_t kFrontFace = 0, kFrontShade = 1, kBackFace = 2, kBackShade = 3;
// The halves in a frame's animationImages: the second half first.
static constexpr std::size_t kSecondHalf = 0, kFirstHalf = 1;
// The flip position of a half lying over the other half.
static constexpr float kFullPosition = 10;

AnimationDelegate::AnimationDelegate(int sequenceType, int directionType)
    : sequenceType_(sequenceType), currentDirection_(directionType), repeat_(sequenceType == FlipSequenceRepeating) {}

CATransform3D AnimationDelegate::perspective() const {
    CATransform3D p = CATransform3DIdentity;
    p.m34 = 1.0 / -static_cast<double>(perspectiveDepth_);
    return p;
}

static std::shared_ptr<CALayer> face(const std::shared_ptr<CALayer>& half, std::size_t index) {
    if (!half || half->sublayers().size() <= index) return nullptr;
    return half->sublayers()[index];
}

static std::shared_ptr<CALayer> halfOf(const std::shared_ptr<AnimationFrame>& frame, std::size_t index) {
    if (!frame || frame->animationImages().size() <= index) return nullptr;
    return frame->animationImages()[index];
}

// A Turn without a half means there is nothing to move, and callers test for that first. Type 0
// turns about the x axis, type 1 about the y axis, with opposite signs: next is -pi for type 0 and
// +pi for type 1, and previous negates each.
AnimationDelegate::Turn AnimationDelegate::turnFor(const GenericAnimationView& view, int direction) const {
    Turn turn;
    const auto& deck = view.imageStackArray();
    if (deck.empty() || (direction != FlipDirectionNext && direction != FlipDirectionPrevious)) return turn;
    float sign = 0;
    if (view.animationType() == 0) {
        sign = -1;
        turn.axisX = 1;
    } else if (view.animationType() == 1) {
        sign = 1;
        turn.axisY = 1;
    } else {
        return turn;
    }
    turn.fullAngle =
        direction == FlipDirectionNext ? sign * static_cast<float>(M_PI) : sign * -static_cast<float>(M_PI);
    turn.half = halfOf(deck.back(), direction == FlipDirectionNext ? kFirstHalf : kSecondHalf);
    return turn;
}

// Decided here: with no view, or a deck of fewer than two frames, no step
// begins at all. No layer animation could run then, so nothing would ever end
// the step, and the engine would refuse every later one.
bool AnimationDelegate::canStep() const {
    auto view = transformView_.lock();
    return view && view->imageStackArray().size() >= 2;
}

bool AnimationDelegate::startAnimation(int direction) {
    if (animationState_ != 0) return false;
    // A repeat may still be waiting from the last step; left in place it would later start another
    // step on its own.
    cancelPreviousPerformRequests(self());
    if (direction != 0) currentDirection_ = direction;
    if (currentDirection_ != FlipDirectionNext && currentDirection_ != FlipDirectionPrevious) return false;
    if (!canStep()) return false;
    setTransformValue(currentDirection_ == FlipDirectionNext ? kFullPosition : -kFullPosition, true);
    return true;
}

void AnimationDelegate::setTransformValue(float target, bool delegating) {
    currentDuration_ = nextDuration_;
    if (!canStep()) return;
    auto view = transformView_.lock();
    const auto& deck = view->imageStackArray();
    const auto& top = deck.back();

    // The sign of the target is read on the first move alone: +10 picks next, -10 previous, and 0
    // counts as next. Later moves keep the direction, even for a target of the other sign.
    if (!stepBegun_) {
        if (target - value_ >= 0) {
            currentDirection_ = FlipDirectionNext;
            if (auto half = halfOf(top, kFirstHalf)) half->setZPosition(100);
        } else {
            currentDirection_ = FlipDirectionPrevious;
            view->rearrangeLayers(FlipDirectionPrevious, 1);
            if (auto half = halfOf(top, kSecondHalf)) half->setZPosition(100);
        }
        animationState_ += 1;
        stepBegun_ = true;
    }
    const Turn turn = turnFor(*view, currentDirection_);
    if (!turn.half) return;

    // In driven mode the raw target is scaled by sensitivity_ per thousand: with 40, a target of
    // 125 gives 5 (edge-on) and 250 gives 10. Larger targets are clamped.
    float p = sequenceType_ == FlipSequenceDriven ? std::fabs(target * static_cast<float>(sensitivity_) / 1000.0f)
                                                  : std::fabs(target);
    p = std::clamp(p, 0.0f, kFullPosition);
    // The shade peaks edge-on: position 2 gives 0.2, 5 gives 0.5, 8 gives 0.2 and 10 gives 0.
    const float o = p <= 5 ? p / 10 : (10 - p) / 10;

    const auto incoming = currentDirection_ == FlipDirectionNext
                              ? face(halfOf(deck[deck.size() - 2], kSecondHalf), kFrontFace)
                              : face(halfOf(deck.front(), kFirstHalf), kFrontFace);
    const auto backFace = face(turn.half, kBackFace);

    std::shared_ptr<CALayer> shadeA, shadeB;
    // A sweep from 0 to 10 in one move passes both faces, so both shades take part. A partial move
    // uses the shade of the face it ends on: from 4 to 7, the back one.
    if (p == kFullPosition && value_ == 0) {
        shadeA = face(turn.half, kFrontShade);
        shadeB = face(turn.half, kBackShade);
    } else {
        shadeA = face(turn.half, p > 5 ? kBackShade : kFrontShade);
    }

    // The half rests visibly where the previous move ended, in one frame.
    const CATransform3D p3 = perspective();
    // Finished animations stay on the layers and hide the layers' own values, so the resting pose
    // is set before they are removed. Actions are disabled so that setting it starts no implicit
    // animation.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    turn.half->setTransform(CATransform3DRotate(p3, value_ * turn.fullAngle / 10, turn.axisX, turn.axisY, turn.axisZ));
    if (shadeA) shadeA->setOpacity(oldOpacityValue_);
    if (shadeB) shadeB->setOpacity(oldOpacityValue_);
    for (const auto& sublayer : turn.half->sublayers()) sublayer->removeAllAnimations();
    turn.half->removeAllAnimations();
    CATransaction::commit();

    // An unchanged position starts no animation, so this move brings no animationDidStop even with
    // delegating.
    if (p == value_) return;

    turn.half->setSublayerTransform(p3);
    // Once per step: a second pass would record the incoming picture as the backup.
    if (!backFaceSet_ && backFace) {
        transitionImageBackup_ = as<CGImage>(backFace->contents());
        backFace->setContents(incoming ? incoming->contents() : nullptr);
        backFaceSet_ = true;
    }
    // The layer's own transform stays at the start angle; the forwards fill holds the end pose
    // until the next move or the reset.
    setTransformProgress(value_ * turn.fullAngle / 10, p * turn.fullAngle / 10, currentDuration_, turn.axisX,
                         turn.axisY, turn.axisZ, delegating, false, kCAFillModeForwards, turn.half);
    if (shadow_) {
        // Zero at both ends of a full sweep hides the dark middle: with a duration of 0.1 s the
        // front shade rises to 0.5 in 0.05 s, then the back shade fades from 0.5 in the other 0.05
        // s. The backwards fill shows the back shade at 0.5 while it waits.
        if (oldOpacityValue_ == 0 && o == 0) {
            if (shadeA) setOpacityProgress(0, 0.5f, 0, currentDuration_ / 2, kCAFillModeForwards, shadeA);
            if (shadeB)
                setOpacityProgress(0.5f, 0, currentDuration_ / 2, currentDuration_ / 2, kCAFillModeBackwards, shadeB);
        } else if (shadeA) {
            setOpacityProgress(oldOpacityValue_, o, 0, currentDuration_, kCAFillModeForwards, shadeA);
        }
    }
    value_ = p;
    oldOpacityValue_ = o;
}

// Decided here: when gravity + speed gives no positive duration, the fall
// takes 1 / gravity seconds (gravity is at least 1 by then).
void AnimationDelegate::endStateWithSpeed(float speed) {
    // Nothing is left to turn, so the step ends without an animation. A second call during a fall
    // also lands here, because value_ already holds the final position.
    if (value_ == 0 || value_ == kFullPosition) {
        resetTransformValues();
        return;
    }
    auto view = transformView_.lock();
    const Turn turn = view ? turnFor(*view, currentDirection_) : Turn{};
    if (!turn.half) {
        resetTransformValues();
        return;
    }
    const CATransform3D p3 = perspective();
    const float angle = value_ * turn.fullAngle / 10;
    turn.half->setTransform(CATransform3DRotate(p3, angle, turn.axisX, turn.axisY, turn.axisZ));
    for (const auto& sublayer : turn.half->sublayers()) sublayer->removeAllAnimations();
    turn.half->removeAllAnimations();
    if (gravity_ < 1) return;

    // animationDidStop ignores the end of the fall unless the state is exactly 1.
    animationState_ = 1;
    const float pace = static_cast<float>(gravity_) + speed;
    const float duration = pace > 0 ? 1.0f / pace : 1.0f / static_cast<float>(gravity_);
    // Speed counts as extra position: 4 with speed 2 completes, while 6 with speed -1 gives 5 and
    // falls back.
    if (value_ + speed > 5) {
        setTransformProgress(angle, turn.fullAngle, duration, turn.axisX, turn.axisY, turn.axisZ, true, false,
                             kCAFillModeForwards, turn.half);
        if (shadow_) {
            setOpacityProgress(oldOpacityValue_, 0, 0, currentDuration_, kCAFillModeForwards,
                               face(turn.half, kBackShade));
        }
        // Set before the animation has ended: resetTransformValues later reads it to tell a
        // completed step from a fallen one.
        value_ = kFullPosition;
    } else {
        setTransformProgress(angle, 0, duration, turn.axisX, turn.axisY, turn.axisZ, true, false, kCAFillModeForwards,
                             turn.half);
        if (shadow_) {
            setOpacityProgress(oldOpacityValue_, 0, 0, currentDuration_, kCAFillModeForwards,
                               face(turn.half, kFrontShade));
        }
        value_ = 0;
    }
}

void AnimationDelegate::resetTransformValues() {
    auto view = transformView_.lock();
    if (view) {
        // The turning half must be found before rearrangeLayers runs, as turnFor looks it up in
        // the top frame.
        const Turn turn = turnFor(*view, currentDirection_);
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        if (turn.half) {
            turn.half->setTransform(CATransform3DIdentity);
            if (auto shade = face(turn.half, kFrontShade)) shade->setOpacity(0);
            if (auto shade = face(turn.half, kBackShade)) shade->setOpacity(0);
            for (const auto& sublayer : turn.half->sublayers()) sublayer->removeAllAnimations();
            turn.half->removeAllAnimations();
            turn.half->setZPosition(0);
            turn.half->setSublayerTransform(CATransform3DIdentity);
        }
        view->rearrangeLayers(currentDirection_, value_ == kFullPosition ? 3 : 2);
        CATransaction::commit();
    }
    if (value_ == kFullPosition) {
        // value_ and currentDirection_ still describe the finished step here. A listener that
        // calls startAnimation from its callback is refused, since animationState_ is cleared only
        // below.
        auto controller = controller_.lock();
        if (auto listener = std::dynamic_pointer_cast<AnimationDelegateController>(controller)) {
            if (currentDirection_ == FlipDirectionNext) listener->animationDidFinish(1);
            if (currentDirection_ == FlipDirectionPrevious) listener->animationDidFinish(-1);
        }
    }
    animationState_ = 0;
    animationLock_ = false;
    transitionImageBackup_.reset();
    value_ = 0;
    oldOpacityValue_ = 0;
    stepBegun_ = false;
    backFaceSet_ = false;
}

void AnimationDelegate::animationCallback() {
    resetTransformValues();
    // Scheduled after the reset, because startAnimation needs animationState_ at 0. The argument 0
    // keeps the direction, and a step that fell back repeats as well.
    if (repeat_ && sequenceType_ == FlipSequenceRepeating) {
        performAfterDelay(self(),
                          NSSelector{"startAnimation:",
                                     [](const id& target, const id&) {
                                         if (auto engine = as<AnimationDelegate>(target)) engine->startAnimation(0);
                                     }},
                          nullptr, repeatDelay_);
    }
}

// A step whose view has gone still ends with its animation: the state is
// cleared (there is nothing to lay flat or re-stack), so that a view set
// later can be flipped again.
void AnimationDelegate::animationDidStop(const std::shared_ptr<CAAnimation>&, bool finished) {
    // A rotation removed early by a newer move reports finished as false; the step goes on with
    // that move and must not be reset.
    if (!finished || animationState_ != 1) return;
    auto view = transformView_.lock();
    if (view && view->animationType() != 0 && view->animationType() != 1) return;
    animationCallback();
}

void AnimationDelegate::setTransformProgress(float startAngle, float endAngle, float duration, int axisX, int axisY,
                                             int axisZ, bool delegating, bool removedOnCompletion,
                                             const std::string& fillMode, const std::shared_ptr<CALayer>& layer) {
    if (!layer) return;
    const CATransform3D p3 = perspective();
    auto animation = CABasicAnimation::animationWithKeyPath("transform");
    animation->setDuration(duration);
    animation->setFromValue(valueWithCATransform3D(CATransform3DRotate(p3, startAngle, axisX, axisY, axisZ)));
    animation->setToValue(valueWithCATransform3D(CATransform3DRotate(p3, endAngle, axisX, axisY, axisZ)));
    if (delegating) animation->setDelegate(std::dynamic_pointer_cast<AnimationDelegate>(self()));
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn));
    animation->setRemovedOnCompletion(removedOnCompletion);
    animation->setFillMode(fillMode);
    layer->addAnimation(animation, "transformAnimation");
}

void AnimationDelegate::setOpacityProgress(float startOpacity, float endOpacity, float beginOffset, float duration,
                                           const std::string& fillMode, const std::shared_ptr<CALayer>& layer) {
    if (!layer) return;
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->setDuration(duration);
    animation->setFromValue(NSNumber::numberWithFloat(startOpacity));
    animation->setToValue(NSNumber::numberWithFloat(endOpacity));
    // A begin time is absolute in the layer's time, so a bare offset would lie in the past and the
    // delay would be lost.
    animation->setBeginTime(layer->convertTimeFromLayer(CACurrentMediaTime(), nullptr) + beginOffset);
    animation->setRemovedOnCompletion(false);
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn));
    animation->setFillMode(fillMode);
    layer->addAnimation(animation, "opacityAnimation");
}

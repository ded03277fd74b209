/*
 * Turns a point in layer time into the progress of an animation, and holds the timing properties
 * that this rests on. The setters turn away values the arithmetic cannot use, such as NaN or a
 * negative duration, so progressAtTime() does not test for them again. activeDuration() gives the
 * length of the repetitions together, and both endTime() and progressAtTime() build on it. Copies
 * are made in two virtual steps, makeEmpty() for the object and copyPropertiesTo() for its fields,
 * which subclasses extend with their own.
 */
#include "QuartzCore/CAAnimation.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSException.h"

void CAAnimationDelegate::animationDidStart(const std::shared_ptr<CAAnimation>&) {}

void CAAnimationDelegate::animationDidStop(const std::shared_ptr<CAAnimation>&, bool) {}

namespace {

// Raises for infinities and NaN whatever the property; a negative value passes for the begin time
// alone, which may lie before the layer's zero.
void checkTime(double value, const char* what, bool mayBeNegative) {
    if (!std::isfinite(value) || (!mayBeNegative && value < 0)) {
        NSException::raise(NSInvalidArgumentException, std::string("CAAnimation: invalid ") + what);
    }
}

}  // namespace

// makeEmpty() decides the class of the copy, so the overrides of copyPropertiesTo() may cast their
// argument to their own class.
std::shared_ptr<CAAnimation> CAAnimation::copy() const {
    auto result = makeEmpty();
    copyPropertiesTo(*result);
    return result;
}

void CAAnimation::copyPropertiesTo(CAAnimation& copy) const {
    copy.delegate_ = delegate_;
    copy.timingFunction_ = timingFunction_;
    copy.removedOnCompletion_ = removedOnCompletion_;
    copy.beginTime_ = beginTime_;
    copy.duration_ = duration_;
    copy.repeatCount_ = repeatCount_;
    copy.autoreverses_ = autoreverses_;
    copy.speed_ = speed_;
    copy.timeOffset_ = timeOffset_;
    copy.fillMode_ = fillMode_;
}

void CAAnimation::setBeginTime(CFTimeInterval time) {
    checkTime(time, "begin time", true);
    beginTime_ = time;
}

void CAAnimation::setDuration(CFTimeInterval duration) {
    checkTime(duration, "duration", false);
    duration_ = duration;
}

// Infinity is accepted and means without end; zero is accepted too and plays once, as
// activeDuration() reads it.
void CAAnimation::setRepeatCount(float count) {
    if (std::isnan(count) || count < 0)
        NSException::raise(NSInvalidArgumentException, "CAAnimation: invalid repeat count");
    repeatCount_ = count;
}

void CAAnimation::setSpeed(float speed) {
    // Time running backwards is not supported: nothing here plays an animation in reverse that way.
    if (!std::isfinite(speed) || speed < 0)
        NSException::raise(NSInvalidArgumentException, "CAAnimation: invalid speed");
    speed_ = speed;
}

void CAAnimation::setTimeOffset(CFTimeInterval offset) {
    checkTime(offset, "time offset", false);
    timeOffset_ = offset;
}

void CAAnimation::setFillMode(const std::string& mode) {
    if (!(kCAFillModeRemoved == mode || kCAFillModeForwards == mode || kCAFillModeBackwards == mode ||
          kCAFillModeBoth == mode)) {
        NSException::raise(NSInvalidArgumentException, "CAAnimation: no fill mode is named \"" + mode + "\"");
    }
    fillMode_ = mode;
}

CFTimeInterval CAAnimation::activeDuration() const {
    // Autoreversing doubles a cycle: a duration of 2 with a repeat count of 3 is active for 12.
    const double cycle = effectiveDuration() * (autoreverses_ ? 2 : 1);
    if (std::isinf(repeatCount_)) return INFINITY;
    return cycle * (repeatCount_ > 0 ? double(repeatCount_) : 1.0);
}

CFTimeInterval CAAnimation::endTime() const {
    const double active = activeDuration();
    // At speed 0 the animation never reaches its end, and the division below would have no
    // meaning. Otherwise the speed stretches the active time: 2 seconds at speed 0.5 end 4 after
    // the begin time.
    if (std::isinf(active) || speed_ == 0) return INFINITY;
    return beginTime_ + active / speed_;
}

// Gives no value where the animation does not show: before its begin time without a backwards
// fill, and from its end on without a forwards fill or when it is removed on completion.
std::optional<double> CAAnimation::progressAtTime(CFTimeInterval layerTime) const {
    const double duration = effectiveDuration();
    const double cycle = duration * (autoreverses_ ? 2 : 1);
    const double active = activeDuration();
    // At speed 0 this stays 0, so the animation stands still at its time offset.
    const double elapsed = (layerTime - beginTime_) * speed_;
    const bool fillsForwards = kCAFillModeForwards == fillMode_ || kCAFillModeBoth == fillMode_;
    const bool fillsBackwards = kCAFillModeBackwards == fillMode_ || kCAFillModeBoth == fillMode_;
    // The wrapped offset within the active duration (an infinite one does not wrap).
    const double offset = std::isinf(active) ? timeOffset_ : std::fmod(timeOffset_, active);

    double local;
    bool atEnd = false;
    if (elapsed < 0) {
        if (!fillsBackwards) return std::nullopt;
        local = offset;
    } else if (elapsed >= active) {
        if (removedOnCompletion_ || !fillsForwards) return std::nullopt;
        // The last point shown: the end, or just before the offset where it wraps.
        local = offset > 0 ? offset : active;
        atEnd = true;
    } else {
        local = elapsed + offset;
        // The offset starts the animation part-way and the skipped beginning plays last: with an
        // active duration of 4 and an offset of 1, an elapsed 3.5 gives 4.5, which wraps to 0.5.
        if (local >= active) local -= active;
    }

    // The repetition and the time within it; at the end, the end of the last repetition.
    double iteration = std::floor(local / cycle);
    // An end that falls exactly on a cycle boundary would count as the start of a repetition that
    // never plays. With a cycle of 2 played twice, local 4 gives iteration 2; stepping back to 1
    // leaves 2 within it, the full progress of 1.
    if (atEnd && iteration > 0 && local - iteration * cycle <= 0) iteration -= 1;
    double within = local - iteration * cycle;
    // The way back mirrors the way there: with a duration of 2, 3 within the cycle of 4 becomes 1,
    // a fraction of 0.5. At the end of the cycle it reaches 0, so a filled autoreversed animation
    // rests on its starting value.
    if (autoreverses_ && within > duration) within = cycle - within;
    double fraction = std::clamp(within / duration, 0.0, 1.0);
    return timingFunction_ ? timingFunction_->evaluate(fraction) : fraction;
}

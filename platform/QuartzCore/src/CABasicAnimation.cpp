/*
 * Works out the value of a two-ended animation from whichever of fromValue, toValue and byValue
 * are set. valueAtProgress() first settles both ends, filling a missing one from the layer's model
 * value or by adding or subtracting byValue, and then interpolates between them. The arithmetic on
 * boxed values is left to the helpers of CAValueInterpolation.h.
 */
#include "QuartzCore/CABasicAnimation.h"

#include "CAValueInterpolation.h"
#include "Foundation/NSException.h"

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    return makeWithKeyPath<CABasicAnimation>(keyPath);
}

void CABasicAnimation::copyPropertiesTo(CAAnimation& copy) const {
    CAPropertyAnimation::copyPropertiesTo(copy);
    auto& basic = static_cast<CABasicAnimation&>(copy);
    basic.fromValue_ = fromValue_;
    basic.toValue_ = toValue_;
    basic.byValue_ = byValue_;
}

namespace {

// Both a and b must be set, since the error text asks each for its description; an empty result
// means that their types do not combine.
id sum(const id& a, const id& b, bool subtract) {
    id result = subtract ? CASubtractValues(a, b) : CAAddValues(a, b);
    if (!result) {
        NSException::raise(NSInvalidArgumentException, "CABasicAnimation: byValue " + b->descriptionText() +
                                                           " cannot be combined with " + a->descriptionText());
    }
    return result;
}

}  // namespace

// The order of the tests matters: with all three values set, the first case wins and byValue is
// ignored.
id CABasicAnimation::valueAtProgress(double progress, const id& modelValue) const {
    id from, to;
    if (fromValue_ && toValue_) {
        from = fromValue_, to = toValue_;
    } else if (fromValue_ && byValue_) {
        from = fromValue_, to = sum(fromValue_, byValue_, false);
    } else if (toValue_ && byValue_) {
        // Here byValue leads up to toValue: to 10 by 4 runs from 6 to 10.
        from = sum(toValue_, byValue_, true), to = toValue_;
    } else if (fromValue_) {
        from = fromValue_, to = modelValue;
    } else if (toValue_) {
        from = modelValue, to = toValue_;
    } else if (byValue_) {
        if (!modelValue) return modelValue;
        // With byValue alone the change starts at the model value: a model of 5 and a byValue of 3
        // run from 5 to 8.
        from = modelValue, to = sum(modelValue, byValue_, false);
    } else {
        return modelValue;
    }
    // An end is missing only when the model value had to supply it and is nil. There is nothing to
    // interpolate then, so the value switches from one end to the other at half the progress.
    if (!from || !to) return progress < 0.5 ? from : to;
    return CAInterpolateValues(from, to, progress);
}

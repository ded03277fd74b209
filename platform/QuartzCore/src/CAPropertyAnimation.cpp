/*
 * Turns a model value into the one shown at a layer time: without progress the model value stands,
 * otherwise valueAtProgress decides, here returning it unchanged.
 */
#include "QuartzCore/CAPropertyAnimation.h"

std::shared_ptr<CAPropertyAnimation> CAPropertyAnimation::animationWithKeyPath(const std::string& keyPath) {
    return makeWithKeyPath<CAPropertyAnimation>(keyPath);
}

void CAPropertyAnimation::copyPropertiesTo(CAAnimation& copy) const {
    CAAnimation::copyPropertiesTo(copy);
    // The cast is unchecked: copy must be a CAPropertyAnimation.
    static_cast<CAPropertyAnimation&>(copy).keyPath_ = keyPath_;
}

id CAPropertyAnimation::presentationValue(const id& modelValue, CFTimeInterval layerTime) const {
    const auto progress = progressAtTime(layerTime);
    return progress ? valueAtProgress(*progress, modelValue) : modelValue;
}

id CAPropertyAnimation::valueAtProgress(double, const id& modelValue) const { return modelValue; }

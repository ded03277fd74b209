// An animation of one property of a layer, named by its key path ("opacity",
// "position", "transform").
#pragma once

#include <memory>
#include <string>

#include "QuartzCore/CAAnimation.h"

class CAPropertyAnimation : public CAAnimation {
public:
    static std::shared_ptr<CAPropertyAnimation> animationWithKeyPath(const std::string& keyPath);

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }

    // The value the property shows at layer time t over its model value: the
    // model value when the animation shows nothing then.
    id presentationValue(const id& modelValue, CFTimeInterval layerTime) const;
    // The value at a progress (see CAAnimation::progressAtTime) over the model value.
    virtual id valueAtProgress(double progress, const id& modelValue) const;

    std::string className() const override { return "CAPropertyAnimation"; }

protected:
    // A new animation of class T (this one or a subclass) of the key path.
    template <class T>
    static std::shared_ptr<T> makeWithKeyPath(const std::string& keyPath) {
        auto animation = std::make_shared<T>();
        animation->setKeyPath(keyPath);
        return animation;
    }
    std::shared_ptr<CAAnimation> makeEmpty() const override { return std::make_shared<CAPropertyAnimation>(); }
    void copyPropertiesTo(CAAnimation& copy) const override;

private:
    std::string keyPath_;
};

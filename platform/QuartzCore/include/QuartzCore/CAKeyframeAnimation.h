// An animation through a list of values at key times.
//
// keyTimes (NSNumbers, rising, within 0 to 1) place the values on the
// animation's progress; without them the values are spread evenly. Before the
// first key time the first value holds, after the last the last. timingFunctions, one
// per segment between two values, pace each segment. The calculation mode
// chooses how the value between key times is found:
//   linear    each segment interpolated (as CABasicAnimation does);
//   discrete  each value held until the next key time (n values take n key
//             times, each the start of its value, or n + 1, the last 1);
//   paced     key times and timing functions ignored: the segments take times
//             in proportion to their lengths, so the value moves at an even pace;
//   cubic     a Catmull-Rom spline through the values, segments timed as in
//             linear mode, so that the curve passes every value and may
//             overshoot between them.
// A list of key times of another length, or not rising within 0 to 1, and a
// list of timing functions of another length, raise NSInvalidArgumentException
// when the animation is evaluated; an empty list of values shows the model value.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSArray.h"
#include "QuartzCore/CAPropertyAnimation.h"

inline constexpr NSStringConstant kCAAnimationLinear{"linear"};
inline constexpr NSStringConstant kCAAnimationDiscrete{"discrete"};
inline constexpr NSStringConstant kCAAnimationPaced{"paced"};
inline constexpr NSStringConstant kCAAnimationCubic{"cubic"};

class CAKeyframeAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(const std::string& keyPath);

    const std::shared_ptr<NSArray>& values() const { return values_; }
    void setValues(std::shared_ptr<NSArray> values) { values_ = std::move(values); }
    const std::shared_ptr<NSArray>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::shared_ptr<NSArray> keyTimes) { keyTimes_ = std::move(keyTimes); }
    const std::shared_ptr<NSArray>& timingFunctions() const { return timingFunctions_; }
    void setTimingFunctions(std::shared_ptr<NSArray> functions) { timingFunctions_ = std::move(functions); }
    // kCAAnimationLinear (the default), Discrete, Paced or Cubic; another name
    // raises NSInvalidArgumentException.
    const std::string& calculationMode() const { return calculationMode_; }
    void setCalculationMode(const std::string& mode);

    id valueAtProgress(double progress, const id& modelValue) const override;

    std::string className() const override { return "CAKeyframeAnimation"; }

protected:
    std::shared_ptr<CAAnimation> makeEmpty() const override { return std::make_shared<CAKeyframeAnimation>(); }
    void copyPropertiesTo(CAAnimation& copy) const override;

private:
    std::shared_ptr<NSArray> values_, keyTimes_, timingFunctions_;
    std::string calculationMode_{"linear"};
};

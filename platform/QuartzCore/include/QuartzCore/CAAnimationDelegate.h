// What an animation tells the object that follows it.
#pragma once

#include <memory>

class CAAnimation;

// The delegate. Both methods have defaults that do nothing.
class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    // The animation has begun on its layer (at the commit that added it).
    virtual void animationDidStart(const std::shared_ptr<CAAnimation>& animation);
    // The animation has ended: finished at its end time, or not when it was
    // removed from its layer or replaced under its key before.
    virtual void animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished);
};

// A transition: the layer's old rendering fades into its new one over the
// animation's duration. Fade is the only type. The old rendering is the
// layer's tree as the end of the last run-loop pass before the one that adds
// the transition left it, so that changes made in that pass fade in whether
// they come before the transition is added or after; the compositor draws
// each pixel as old x (1 - progress) + new x progress.
#pragma once

#include <memory>
#include <string>

#include "QuartzCore/CAAnimation.h"

inline constexpr NSStringConstant kCATransitionFade{"fade"};

class CATransition : public CAAnimation {
public:
    static std::shared_ptr<CATransition> animation() { return std::make_shared<CATransition>(); }

    // kCATransitionFade (the default); another type raises NSInvalidArgumentException.
    const std::string& type() const { return type_; }
    void setType(const std::string& type);

    std::string className() const override { return "CATransition"; }

protected:
    std::shared_ptr<CAAnimation> makeEmpty() const override { return std::make_shared<CATransition>(); }
    void copyPropertiesTo(CAAnimation& copy) const override;

private:
    std::string type_{"fade"};
};

// The flip engine: drives one flip step at a time over the deck of a
// GenericAnimationView. A step turns one half of the top frame by a
// half-turn about the frame's centre line, in perspective, with a black shade
// that darkens the turning face towards the vertical and lightens as it
// lands; the end of its rotation animation resets the half, re-stacks the
// deck and tells the controller. Three sequence modes: repeating, single
// step, and driven by the caller (setTransformValue / endStateWithSpeed).
//
// The view and the controller are not owned. A running rotation animation
// holds the engine as its delegate until it ends, as layer animations hold
// their delegates.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CATransform3D.h"

class CALayer;
class CGImage;
class GenericAnimationView;

inline constexpr int FlipSequenceRepeating = 0;
inline constexpr int FlipSequenceSingleStep = 1;
inline constexpr int FlipSequenceDriven = 2;

inline constexpr int FlipDirectionNext = 1;
inline constexpr int FlipDirectionPrevious = 2;

// What a controller of the engine may implement.
class AnimationDelegateController {
public:
    virtual ~AnimationDelegateController() = default;
    // After a completed step: +1 in direction 1, -1 in direction 2. Answers
    // false when not implemented (the default); the engine then sends nothing.
    virtual bool animationDidFinish(int direction) {
        (void)direction;
        return false;
    }
};

class AnimationDelegate : public NSObject, public CAAnimationDelegate {
public:
    AnimationDelegate(int sequenceType, int directionType);
    static std::shared_ptr<AnimationDelegate> initWithSequenceType(int sequenceType, int directionType) {
        return std::make_shared<AnimationDelegate>(sequenceType, directionType);
    }
    std::string className() const override { return "AnimationDelegate"; }

    std::shared_ptr<GenericAnimationView> transformView() const { return transformView_.lock(); }
    void setTransformView(const std::shared_ptr<GenericAnimationView>& view) { transformView_ = view; }
    // Any object; told of completed steps when it is an AnimationDelegateController.
    id controller() const { return controller_.lock(); }
    void setController(const id& controller) { controller_ = controller; }
    int sequenceType() const { return sequenceType_; }
    void setSequenceType(int type) { sequenceType_ = type; }
    int currentDirection() const { return currentDirection_; }
    bool repeat() const { return repeat_; }
    void setRepeat(bool repeat) { repeat_ = repeat; }
    float repeatDelay() const { return repeatDelay_; }
    void setRepeatDelay(float delay) { repeatDelay_ = delay; }
    float nextDuration() const { return nextDuration_; }
    void setNextDuration(float duration) { nextDuration_ = duration; }
    float currentDuration() const { return currentDuration_; }
    int sensitivity() const { return sensitivity_; }
    void setSensitivity(int sensitivity) { sensitivity_ = sensitivity; }
    int gravity() const { return gravity_; }
    void setGravity(int gravity) { gravity_ = gravity; }
    int perspectiveDepth() const { return perspectiveDepth_; }
    void setPerspectiveDepth(int depth) { perspectiveDepth_ = depth; }
    bool shadow() const { return shadow_; }
    void setShadow(bool shadow) { shadow_ = shadow; }
    int animationState() const { return animationState_; }
    void setAnimationState(int state) { animationState_ = state; }
    bool animationLock() const { return animationLock_; }
    void setAnimationLock(bool lock) { animationLock_ = lock; }
    float value() const { return value_; }
    float oldOpacityValue() const { return oldOpacityValue_; }
    // The back face's contents that the current step replaced, until the reset.
    std::shared_ptr<CGImage> transitionImageBackup() const { return transitionImageBackup_.lock(); }

    // Starts one step in the direction (0 keeps currentDirection). NO while a
    // step is under way, for a direction other than 1 or 2, and when the view
    // is gone or its deck holds fewer than two frames.
    bool startAnimation(int direction);
    // Moves the turning half from value to the target position (raw in driven
    // mode); with delegating the end of the rotation ends the step.
    void setTransformValue(float target, bool delegating);
    // Lets go of a flip moved by the caller: it completes or falls back.
    void endStateWithSpeed(float speed);
    // Ends the step: the half flat, the deck re-stacked, the controller told.
    void resetTransformValues();
    // The reset, then the automatic repeat when it is on.
    void animationCallback();
    void animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished) override;

    // The rotation of the layer from one angle to another about the axis.
    void setTransformProgress(float startAngle, float endAngle, float duration, int axisX, int axisY, int axisZ,
                              bool delegating, bool removedOnCompletion, const std::string& fillMode,
                              const std::shared_ptr<CALayer>& layer);
    // The opacity of the layer from one value to another, beginning offset
    // seconds from now in the layer's time.
    void setOpacityProgress(float startOpacity, float endOpacity, float beginOffset, float duration,
                            const std::string& fillMode, const std::shared_ptr<CALayer>& layer);

private:
    // The half that turns in a direction and how: what every move reads from the view.
    struct Turn {
        std::shared_ptr<CALayer> half;
        float fullAngle = 0;
        int axisX = 0, axisY = 0, axisZ = 0;
    };
    // The turn of the top frame in the direction; no half when the view or
    // its deck cannot show one.
    Turn turnFor(const GenericAnimationView& view, int direction) const;
    // The identity with the perspective of perspectiveDepth.
    CATransform3D perspective() const;
    // Whether the view can run a step: present, with two frames or more.
    bool canStep() const;

    std::weak_ptr<GenericAnimationView> transformView_;
    std::weak_ptr<NSObject> controller_;
    int sequenceType_;
    int currentDirection_;
    bool repeat_;
    float repeatDelay_ = 3.0f;
    float nextDuration_ = 0.1f;
    float currentDuration_ = 0;
    int sensitivity_ = 40;
    int gravity_ = 7;
    int perspectiveDepth_ = 500;
    bool shadow_ = true;
    int animationState_ = 0;
    bool animationLock_ = false;
    float value_ = 0;
    float oldOpacityValue_ = 0;
    std::weak_ptr<CGImage> transitionImageBackup_;
    // Whether a step has begun (its first move ran), and whether it has given
    // the back face the incoming picture.
    bool stepBegun_ = false;
    bool backFaceSet_ = false;
};

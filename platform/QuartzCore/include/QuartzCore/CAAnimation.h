// Animations: records of how a property (or, for a transition, the whole
// layer) changes over time, attached to a layer with a begin time in the
// layer's own time. A layer keeps a copy of what it is given, so changing an
// animation after adding it changes nothing on screen.
//
// Timing, in the layer's time t: the active local time is
// (t - beginTime) x speed; the animation is active while it lies in 0 to the
// active duration (duration x repeat count, twice that when it autoreverses),
// and reads the point timeOffset later, wrapping round within the active
// duration. Within each repetition the elapsed fraction goes through the timing
// function (linear when nil); an autoreversing repetition plays forwards, then
// backwards. Outside the active time the fill mode says whether the animation
// shows its first (before) or last (after) value or nothing; one removed on
// completion shows nothing after its end, whatever its fill mode, since the
// layer lets it go then.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"
#include "QuartzCore/CAAnimationDelegate.h"
#include "QuartzCore/CABase.h"
#include "QuartzCore/CAMediaTiming.h"
#include "QuartzCore/CAMediaTimingFunction.h"

class CAAnimation;

class CAAnimation : public NSObject {
public:
    // The duration an animation with duration 0 runs for.
    static constexpr CFTimeInterval defaultDuration = 0.25;

    static std::shared_ptr<CAAnimation> animation() { return std::make_shared<CAAnimation>(); }

    // A copy of every property (the delegate and timing function are shared).
    std::shared_ptr<CAAnimation> copy() const;

    // The delegate is held strongly, as the platform does, until the animation goes.
    const std::shared_ptr<CAAnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<CAAnimationDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<CAMediaTimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::shared_ptr<CAMediaTimingFunction> function) { timingFunction_ = std::move(function); }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }

    // Media timing. A negative or not-finite duration, time offset or begin
    // time, a negative or not-a-number repeat count, and a speed that is not a
    // finite number of at least 0 raise NSInvalidArgumentException.
    CFTimeInterval beginTime() const { return beginTime_; }
    void setBeginTime(CFTimeInterval time);
    // 0 (the default) runs for defaultDuration.
    CFTimeInterval duration() const { return duration_; }
    void setDuration(CFTimeInterval duration);
    // 0 (the default) plays once; CAMediaTimingRepeatForever never ends.
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float count);
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool autoreverses) { autoreverses_ = autoreverses; }
    float speed() const { return speed_; }
    void setSpeed(float speed);
    CFTimeInterval timeOffset() const { return timeOffset_; }
    void setTimeOffset(CFTimeInterval offset);
    // kCAFillModeRemoved (the default), Forwards, Backwards or Both; another name
    // raises NSInvalidArgumentException.
    const std::string& fillMode() const { return fillMode_; }
    void setFillMode(const std::string& mode);

    // The duration used: duration, or defaultDuration when it is 0.
    CFTimeInterval effectiveDuration() const { return duration_ > 0 ? duration_ : defaultDuration; }
    // The active duration in the animation's local time (infinite when it repeats forever).
    CFTimeInterval activeDuration() const;
    // The layer time at which the animation ends: beginTime + activeDuration / speed;
    // infinite when it repeats forever or its speed is 0.
    CFTimeInterval endTime() const;
    // The progress at layer time t: the elapsed fraction of its simple duration
    // through the timing function, or nullopt when the animation shows nothing
    // then (see the top of this file).
    std::optional<double> progressAtTime(CFTimeInterval layerTime) const;

    std::string className() const override { return "CAAnimation"; }

protected:
    // An empty animation of the receiver's class, and the copy of the receiver's
    // properties into one; subclasses with properties extend both.
    virtual std::shared_ptr<CAAnimation> makeEmpty() const { return std::make_shared<CAAnimation>(); }
    virtual void copyPropertiesTo(CAAnimation& copy) const;

private:
    std::shared_ptr<CAAnimationDelegate> delegate_;
    std::shared_ptr<CAMediaTimingFunction> timingFunction_;
    bool removedOnCompletion_ = true;
    CFTimeInterval beginTime_ = 0;
    CFTimeInterval duration_ = 0;
    float repeatCount_ = 0;
    bool autoreverses_ = false;
    float speed_ = 1;
    CFTimeInterval timeOffset_ = 0;
    std::string fillMode_{"removed"};
};

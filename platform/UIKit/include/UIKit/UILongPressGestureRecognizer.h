// Recognises a long press: one finger held still for minimumPressDuration
// (0.5 s on the run-loop clock by default). The gesture begins when that time
// is up, changes with every move after that and ends when the finger lifts.
// A finger that moves more than allowableMovement (10 points) from where it
// came down before the time is up, a second finger, and a lift before the
// time is up fail it.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSDate.h"
#include "UIKit/UIGestureRecognizer.h"

class NSTimer;

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UILongPressGestureRecognizer() override;

    std::string className() const override { return "UILongPressGestureRecognizer"; }

    // A negative or not finite duration raises NSInvalidArgumentException.
    NSTimeInterval minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(NSTimeInterval duration);
    // A negative or not finite distance raises NSInvalidArgumentException.
    CGFloat allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(CGFloat movement);

protected:
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void reset() override;

private:
    void fail();
    void stopWaiting();

    NSTimeInterval minimumPressDuration_ = 0.5;
    CGFloat allowableMovement_ = 10;
    // Where the finger came down, in window coordinates.
    CGPoint start_{};
    std::shared_ptr<NSTimer> pressTimer_;
};

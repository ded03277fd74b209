// Recognises a drag: it begins once the centre of its touches has moved more
// than 10 points from where they came down, changes with every move after that
// and ends when the last touch lifts. Lifting before it began fails it.
//
// Translation is the centre's movement since the touches came down (or since
// setTranslation), the movement before the drag began included, so a view
// that follows it stays under the finger. Velocity is the centre's movement
// between the last two touch events with different timestamps (the lift
// counts as one), divided by their time apart on the run-loop clock, in points
// per second: a finger that rests before it lifts ends with no velocity. Both
// are vectors, given in the coordinates of the view asked about (the window's
// for nil).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "UIKit/UIGestureRecognizer.h"

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    std::string className() const override { return "UIPanGestureRecognizer"; }

    CGPoint translationInView(const UIView* view) const;
    // Makes the translation in view's coordinates read translation from now on.
    void setTranslation(CGPoint translation, const UIView* view);
    CGPoint velocityInView(const UIView* view) const;

protected:
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void reset() override;

private:
    UITouchSet touchesDown() const;
    // The centre moves at a time: translation and velocity follow.
    void moveTo(CGPoint centre, NSTimeInterval timestamp);
    // The centre jumps as fingers come and go: the origin jumps with it.
    void recentre(CGPoint centre);

    // Window coordinates throughout.
    CGPoint origin_{};
    CGPoint last_{};
    NSTimeInterval lastTime_ = 0;
    CGPoint velocity_{};
    bool tracking_ = false;
};

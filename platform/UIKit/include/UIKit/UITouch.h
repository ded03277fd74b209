// A finger on the screen: where it is, where it was, its phase and time. The
// delivery code (UIApplication and UIWindow sendEvent) keeps one UITouch per
// finger from touch down to lift-off and updates it with the setters below;
// views and recognizers read it.
#pragma once

#include <memory>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIResponder.h"

class UIGestureRecognizer;
class UIView;
class UIWindow;

enum class UITouchPhase {
    Began,
    Moved,
    Stationary,
    Ended,
    Cancelled,
};

class UITouch : public NSObject {
public:
    UITouch() = default;

    std::string className() const override { return "UITouch"; }

    UITouchPhase phase() const { return phase_; }
    // Seconds on the run-loop clock (NSRunLoopClock) when the touch last changed.
    NSTimeInterval timestamp() const { return timestamp_; }
    // Taps in quick succession at one place: 1 for a first tap.
    unsigned tapCount() const { return tapCount_; }
    // The view the touch began in (hit-tested) and its window.
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // The recognizers that receive the touch.
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const;

    // The location in view's space (nil: the window's), through the
    // transforms between them.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;

    // For the delivery code.
    void setPhase(UITouchPhase phase) { phase_ = phase; }
    void setTimestamp(NSTimeInterval timestamp) { timestamp_ = timestamp; }
    void setTapCount(unsigned count) { tapCount_ = count; }
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
    void setWindow(const std::shared_ptr<UIWindow>& window) { window_ = window; }
    // Moves the touch to a point of its window's space; the location it had
    // becomes the previous location.
    void setLocationInWindow(CGPoint location);
    // Sets both locations (a touch that begins has not moved yet).
    void resetLocationInWindow(CGPoint location);
    void setGestureRecognizers(const std::vector<std::shared_ptr<UIGestureRecognizer>>& recognizers);

private:
    UITouchPhase phase_ = UITouchPhase::Began;
    NSTimeInterval timestamp_ = 0;
    unsigned tapCount_ = 1;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
    CGPoint location_ = CGPointZero;
    CGPoint previousLocation_ = CGPointZero;
    std::vector<std::weak_ptr<UIGestureRecognizer>> gestureRecognizers_;
};

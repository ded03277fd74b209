/*
 * Keeps a touch's current and previous points in its window's space and converts them to a view's
 * space only when asked. Recognizers are held weakly, so a touch never keeps one alive.
 */
#include "UIKit/UITouch.h"

#include "UIKit/UIWindow.h"

std::vector<std::shared_ptr<UIGestureRecognizer>> UITouch::gestureRecognizers() const {
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
    for (const auto& weak : gestureRecognizers_) {
        // A recognizer that has since been destroyed is skipped, so the result may be shorter than
        // the list that was set.
        if (auto recognizer = weak.lock()) recognizers.push_back(std::move(recognizer));
    }
    return recognizers;
}

void UITouch::setGestureRecognizers(const std::vector<std::shared_ptr<UIGestureRecognizer>>& recognizers) {
    gestureRecognizers_.assign(recognizers.begin(), recognizers.end());
}

void UITouch::setLocationInWindow(CGPoint location) {
    // Must come first: moving from x 10 to 14 leaves 10 as previous.
    previousLocation_ = location_;
    location_ = location;
}

void UITouch::resetLocationInWindow(CGPoint location) { previousLocation_ = location_ = location; }

namespace {

// A point of the touch's window in view's space (nil: the window's own).
CGPoint touchPointInView(CGPoint point, const UIWindow* window, const UIView* view) {
    if (!view || view == window) return point;
    // With the window gone, nil makes the view convert from its own window, or its topmost
    // ancestor.
    if (!window) return view->convertPointFromView(point, nullptr);
    return view->convertPointFromView(point, window);
}

}  // namespace

CGPoint UITouch::locationInView(const UIView* view) const {
    return touchPointInView(location_, window_.lock().get(), view);
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    return touchPointInView(previousLocation_, window_.lock().get(), view);
}

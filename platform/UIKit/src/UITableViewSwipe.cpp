/*
 * Follows one finger from touch-down until it proves to be a leftward swipe or something else. The
 * decision is made once: the handlers act only while the state is still possible, and the table
 * hears of the swipe only on recognition. The table is held weakly, so without it a touch does
 * nothing on touch-down or movement.
 */
#include "UITableViewSwipe.h"

#include <cmath>

#include "UIKit/UITableView.h"
#include "UIKit/UITouch.h"

void UITableViewSwipeRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    auto table = table_.lock();
    if (!table || state() != UIGestureRecognizerStatePossible) return;
    if (trackedTouches().size() > 1) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    start_ = touches.front()->locationInView(table.get());
    if (!table->canSwipeRowAtPoint(start_)) setState(UIGestureRecognizerStateFailed);
}

void UITableViewSwipeRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    auto table = table_.lock();
    if (!table || state() != UIGestureRecognizerStatePossible) return;
    const CGPoint at = touches.front()->locationInView(table.get());
    const CGFloat dx = at.x - start_.x;
    const CGFloat dy = at.y - start_.y;
    if (std::hypot(dx, dy) <= kUITableViewSwipeDistance) return;
    // A move of (-12, 5) passes since 12 is at least 10; (-12, 7) fails since 12 is less than 14.
    if (dx < 0 && -dx >= 2 * std::fabs(dy)) {
        setState(UIGestureRecognizerStateRecognized);
        // The starting point is passed, not the current one, because that is the row
        // canSwipeRowAtPoint was asked about.
        table->swipeRowAtPoint(start_);
    } else {
        setState(UIGestureRecognizerStateFailed);
    }
}

void UITableViewSwipeRecognizer::touchesEnded(const UITouchSet& /*touches*/,
                                              const std::shared_ptr<UIEvent>& /*event*/) {
    // A finger lifted before the deciding distance must still end the gesture, or recognizers
    // waiting for its failure would go on waiting.
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UITableViewSwipeRecognizer::touchesCancelled(const UITouchSet& /*touches*/,
                                                  const std::shared_ptr<UIEvent>& /*event*/) {
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

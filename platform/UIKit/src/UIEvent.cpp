/*
 * Picks an event's touches by the view or window each belongs to, comparing addresses; a null
 * argument finds the touches that have none.
 */
#include "UIKit/UIEvent.h"

#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

UITouchSet UIEvent::touchesForView(const UIView* view) const {
    UITouchSet found;
    for (const auto& touch : touches_) {
        if (touch->view().get() == view) found.push_back(touch);
    }
    return found;
}

UITouchSet UIEvent::touchesForWindow(const UIWindow* window) const {
    UITouchSet found;
    for (const auto& touch : touches_) {
        if (touch->window().get() == window) found.push_back(touch);
    }
    return found;
}

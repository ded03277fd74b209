// What the device's screen and keyboard send the application: the host window
// and the test driver report a finger and typing here.
#include <algorithm>
#include <cmath>
#include <string>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "UIApplicationState.h"
#include "UIKeyboard.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

namespace {

// A finger that comes down again this soon after it was lifted, this close to
// where it was lifted, taps again (a double tap and more).
constexpr NSTimeInterval kMultipleTapInterval = 0.35;
constexpr CGFloat kMultipleTapDistance = 20;

const char* phaseName(UITouchPhase phase) {
    switch (phase) {
        case UITouchPhase::Began:
            return "Began";
        case UITouchPhase::Moved:
            return "Moved";
        case UITouchPhase::Stationary:
            return "Stationary";
        case UITouchPhase::Ended:
            return "Ended";
        case UITouchPhase::Cancelled:
            return "Cancelled";
    }
    return "?";
}

std::shared_ptr<UIKeyInput> keyInputResponder() {
    const auto window = UIWindow::keyWindow();
    if (!window) return nullptr;
    return std::dynamic_pointer_cast<UIKeyInput>(window->firstResponder());
}

}  // namespace

void UIApplication::sendScreenTouch(UITouchPhase phase, CGPoint point) {
    sendScreenTouch(phase, point, NSRunLoopClock::now());
}

void UIApplication::sendScreenTouch(UITouchPhase phase, CGPoint point, NSTimeInterval timestamp) {
    UIKitCheckMainThread("UIApplication sendScreenTouch");
    if (!std::isfinite(timestamp))
        NSException::raise(NSInvalidArgumentException, "UIApplication sendScreenTouch: a time that is not finite");
    auto& state = *state_;
    const bool down = state.touch != nullptr;
    const bool fits = phase == UITouchPhase::Began ? !down : phase != UITouchPhase::Stationary && down;
    if (!fits)
        NSException::raise(NSInvalidArgumentException, std::string("UIApplication sendScreenTouch: a touch ") +
                                                           phaseName(phase) +
                                                           (down ? " while a finger is down" : " with no finger down"));
    // Times never go back: a touch's moves follow its start, a new touch the last one's end.
    const NSTimeInterval now = std::max(timestamp, down ? state.touch->timestamp() : state.lastTapTime);
    if (phase == UITouchPhase::Began) {
        state.touch = std::make_shared<UITouch>();
        state.touchEvent = std::make_shared<UIEvent>(UIEventType::Touches);
        state.touchEvent->setTouches({state.touch});
        const bool again =
            state.lastTapCount > 0 && now - state.lastTapTime <= kMultipleTapInterval &&
            std::hypot(point.x - state.lastTapPoint.x, point.y - state.lastTapPoint.y) <= kMultipleTapDistance;
        state.touch->setTapCount(again ? state.lastTapCount + 1 : 1);
        // The window is found by the delivery; until then the location is the screen's.
        state.touch->resetLocationInWindow(point);
    } else {
        const auto window = state.touch->window();
        state.touch->setLocationInWindow(window ? window->convertPointFromWindow(point, nullptr) : point);
    }
    // Kept for the call: the delivery may send another touch (which ends this one).
    const auto touch = state.touch;
    const auto event = state.touchEvent;
    touch->setPhase(phase);
    touch->setTimestamp(now);
    event->setTimestamp(now);
    if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) {
        state.touch = nullptr;
        state.touchEvent = nullptr;
        state.lastTapCount = phase == UITouchPhase::Ended ? touch->tapCount() : 0;
        state.lastTapTime = now;
        state.lastTapPoint = point;
    }
    sendEvent(event);
}

bool UIApplication::typeText(const std::shared_ptr<NSString>& text) {
    UIKitCheckMainThread("UIApplication typeText");
    if (!text) NSException::raise(NSInvalidArgumentException, "UIApplication typeText: nil text");
    const auto input = keyInputResponder();
    if (!input) return false;
    input->insertText(text);
    UIKeyboardInputDidChange();
    return true;
}

bool UIApplication::pressKey(UIKeyboardKey key) {
    UIKitCheckMainThread("UIApplication pressKey");
    const auto input = keyInputResponder();
    if (!input) return false;
    switch (key) {
        case UIKeyboardKey::Return:
            input->insertText(NSStr("\n"));
            UIKeyboardInputDidChange();
            return true;
        case UIKeyboardKey::Backspace:
            input->deleteBackward();
            UIKeyboardInputDidChange();
            return true;
    }
    return false;
}

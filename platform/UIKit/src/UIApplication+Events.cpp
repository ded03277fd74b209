// The application's part in events: touches go to the windows they belong to
// (a touch that begins without one goes to the frontmost window with a view
// under it), unless interaction events are being ignored; actions go to their
// target, or up the responder chain. A touch that begins outside the edit
// menu hides it.
#include <algorithm>

#include "UIKit/UIAction.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"
#include "UIMenuControllerPrivate.h"

void UIApplication::sendEvent(const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIApplication sendEvent");
    if (!event) return;
    if (event->type() == UIEventType::Touches && isIgnoringInteractionEvents()) return;
    // Back to front: by level, then in the order shown.
    auto shown = UIWindow::windows();
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    std::vector<std::shared_ptr<UIWindow>> receivers;
    for (const auto& touch : event->allTouches()) {
        if (touch->phase() == UITouchPhase::Began && !touch->window()) {
            // Not in a window yet: the location is the screen's.
            const CGPoint onScreen = touch->locationInView(nullptr);
            for (auto window = shown.rbegin(); window != shown.rend(); ++window) {
                const CGPoint inWindow = (*window)->convertPointFromWindow(onScreen, nullptr);
                if (!(*window)->hitTest(inWindow, event)) continue;
                touch->setWindow(*window);
                touch->resetLocationInWindow(inWindow);
                break;
            }
        }
        if (touch->phase() == UITouchPhase::Began) UIMenuControllerTouchBegan(touch->window().get());
        const auto window = touch->window();
        if (window && std::find(receivers.begin(), receivers.end(), window) == receivers.end()) {
            receivers.push_back(window);
        }
    }
    for (const auto& window : receivers) window->sendEvent(event);
}

bool UIApplication::sendAction(const UIAction& action, const id& sender, const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIApplication sendAction");
    if (action.hasTarget()) return action.performOn(action.target(), sender, event);
    // No target: the first responder that can run it, from the key window's
    // first responder (or the sender when there is none) up the chain.
    std::shared_ptr<UIResponder> responder;
    if (const auto window = UIWindow::keyWindow()) responder = window->firstResponder();
    if (!responder) responder = std::dynamic_pointer_cast<UIResponder>(sender);
    for (; responder; responder = responder->nextResponder()) {
        if (action.canBePerformedBy(responder)) return action.performOn(responder, sender, event);
    }
    return false;
}

bool UIApplication::sendAction(const std::string& action, const id& target, const id& sender,
                               const std::shared_ptr<UIEvent>& event) {
    return sendAction(UIAction(target, action), sender, event);
}

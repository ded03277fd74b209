/*
 * Gives responders their default behaviour: touches climb the chain by nextResponder until a class
 * handles them or the chain ends, and the first responder is a weak reference kept by the window.
 * Taking the role first asks the present holder to resign, and a refusal leaves things as they
 * were. A class takes part by overriding responderWindow and canBecomeFirstResponder, whose
 * defaults rule it out.
 */
#include "UIKit/UIResponder.h"

#include "UIKeyboard.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

std::shared_ptr<UIResponder> UIResponder::nextResponder() const { return nullptr; }

bool UIResponder::canBecomeFirstResponder() const { return false; }

bool UIResponder::canResignFirstResponder() const { return true; }

std::shared_ptr<UIWindow> UIResponder::responderWindow() const { return nullptr; }

bool UIResponder::isFirstResponder() const {
    UIKitCheckMainThread("UIResponder isFirstResponder");
    auto window = responderWindow();
    // The window's reference is weak, so a holder that has been destroyed reads as null and
    // matches no responder.
    return window && window->firstResponder_.lock().get() == this;
}

bool UIResponder::becomeFirstResponder() {
    UIKitCheckMainThread("UIResponder becomeFirstResponder");
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto window = responderWindow();
    if (!window) return false;
    if (auto current = window->firstResponder_.lock()) {
        // The role moves straight on: the keyboard stays up for the new one.
        UIKeyboardBeginResponderChange();
        // The call must sit between the begin and end of the change, and the end must come before
        // the refusal is looked at, or a refusal would leave the change open.
        const bool resigned = current->resignFirstResponder();
        UIKeyboardEndResponderChange();
        if (!resigned) return false;
    }
    // Set after the old holder has resigned, since its resignation clears this same field.
    window->firstResponder_ = std::static_pointer_cast<UIResponder>(self());
    return true;
}

bool UIResponder::resignFirstResponder() {
    UIKitCheckMainThread("UIResponder resignFirstResponder");
    // Resigning a role not held counts as success and must not clear another responder's.
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    // The window needs no check, as isFirstResponder was true just above and requires one.
    responderWindow()->firstResponder_.reset();
    return true;
}

void UIResponder::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    // An override that does not call the base stops the touches there.
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

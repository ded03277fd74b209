/*
 * Turns an edit action's name into a call of the matching method, on the main thread.
 * UIEditActionSendToFirstResponder looks up the key window's first responder and passes the action
 * to performEditAction, which asks canPerformAction before it dispatches.
 */
#include "UIKit/UIResponderStandardEditActions.h"

#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

bool UIResponderStandardEditActions::performEditAction(const std::string& action, const id& sender) {
    UIKitCheckMainThread("UIResponderStandardEditActions performEditAction");
    if (!canPerformAction(action, sender)) return false;
    if (action == UIEditActionSelect) {
        select(sender);
    } else if (action == UIEditActionSelectAll) {
        selectAll(sender);
    } else if (action == UIEditActionCut) {
        cut(sender);
    } else if (action == UIEditActionCopy) {
        copy(sender);
    } else if (action == UIEditActionPaste) {
        paste(sender);
    } else {
        // Reached when canPerformAction allows a name outside these five; nothing has run.
        return false;
    }
    return true;
}

bool UIEditActionSendToFirstResponder(const std::string& action, const id& sender) {
    UIKitCheckMainThread("UIEditActionSendToFirstResponder");
    const auto window = UIWindow::keyWindow();
    if (!window) return false;
    // Kept alive through the action.
    const auto responder = window->firstResponder();
    // Null without a first responder, and also for one that takes no edit actions.
    const auto editor = std::dynamic_pointer_cast<UIResponderStandardEditActions>(responder);
    return editor && editor->performEditAction(action, sender);
}

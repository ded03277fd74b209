/*
 * Pairs a selector with a weakly held target and, optionally, the code to run. Without code of its
 * own, an action is performed through the one registered under its selector for the receiver's
 * class, which is how an action without a target works.
 */
#include "UIKit/UIAction.h"

#include <algorithm>
#include <utility>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSObject.h"

// Each colon in the selector stands for an argument: "save" takes none, "tap:" the sender,
// "tap:event:" the sender and the event. The count reads selector_, which must therefore be
// declared before argumentCount_.
UIAction::UIAction(const id& target, std::string selector, UIActionFunction code)
    : target_(target),
      hasTarget_(target != nullptr),
      selector_(std::move(selector)),
      argumentCount_(static_cast<unsigned>(std::count(selector_.begin(), selector_.end(), ':'))),
      code_(std::move(code)) {
    if (selector_.empty() || selector_.front() == ':') {
        NSException::raise(NSInvalidArgumentException, "An action needs a name, not \"" + selector_ + "\"");
    }
    if (argumentCount_ > 2) {
        NSException::raise(NSInvalidArgumentException,
                           "An action takes at most the sender and the event: \"" + selector_ + "\"");
    }
    if (!hasTarget_ && code_) {
        NSException::raise(
            NSInvalidArgumentException,
            "The action \"" + selector_ + "\" has no target: the responder that takes it brings the code");
    }
}

const NSClassAction* UIAction::registeredActionFor(const id& receiver) const {
    const NSClass* receiverClass = NSClassFromString(receiver->className());
    return receiverClass ? receiverClass->actionNamed(selector_) : nullptr;
}

bool UIAction::canBePerformedBy(const id& receiver) const {
    if (!receiver) return false;
    return code_ || registeredActionFor(receiver);
}

bool UIAction::performOn(const id& receiver, const id& sender, const id& event) const {
    if (!receiver) return false;
    if (code_) {
        // Arguments the selector has no colon for are passed as null.
        code_(receiver, argumentCount_ >= 1 ? sender : nullptr, argumentCount_ >= 2 ? event : nullptr);
        return true;
    }
    const NSClassAction* registered = registeredActionFor(receiver);
    if (!registered) return false;
    registered->perform(receiver, sender, event);
    return true;
}

bool UIAction::matches(const id& target, const std::string& selector) const {
    if (selector != selector_) return false;
    // An action whose target has died still has hasTarget_ set, so it doesn't match a null target.
    if (!target) return !hasTarget_;
    const std::weak_ptr<NSObject> other = target;
    // Comparing owners works without locking and can't mistake a new object at a dead target's
    // address for that target.
    return hasTarget_ && !target_.owner_before(other) && !other.owner_before(target_);
}

// Target-action: a target (held weakly), a selector name with its colons and
// the code that runs it.
//
// The name says how many arguments the action takes: "refresh" none,
// "tapped:" the sender, "tapped:forEvent:" the sender and the event. The code
// always receives (target, sender, event); the arguments the name does not ask
// for arrive as nil. An action without code of its own runs the code its name
// has in the class registry (Foundation/NSClassRegistry.h) for the receiver's
// class or the nearest superclass, which is how actions named in interface
// files and actions sent to no target (up the responder chain) find their code.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSForward.h"

class NSClassAction;

// The code of an action: the same function type as the class registry's
// NSClassActionFunction (Foundation/NSClassRegistry.h).
using UIActionFunction = std::function<void(const id& target, const id& sender, const id& event)>;

class UIAction {
public:
    // Raises NSInvalidArgumentException for an empty name, a name starting with
    // a colon, a name with more than two colons, and code without a target (an
    // action sent up the responder chain runs the code of whoever takes it).
    UIAction(const id& target, std::string selector, UIActionFunction code = {});

    // The target while it lives; nil for an action without one, and once the
    // target is gone.
    id target() const { return target_.lock(); }
    // Whether the action was made with a target (which may have gone since).
    // An action without one goes up the responder chain.
    bool hasTarget() const { return hasTarget_; }
    const std::string& selector() const { return selector_; }
    // The colons of the selector: 0, 1 (the sender) or 2 (the sender and the event).
    unsigned argumentCount() const { return argumentCount_; }
    // Whether the action has code of its own.
    bool hasCode() const { return static_cast<bool>(code_); }

    // Whether receiver can run this action: always with code of its own, else
    // when the registry has the name for the receiver's class.
    bool canBePerformedBy(const id& receiver) const;
    // Runs the action on receiver with as many of sender and event as the name
    // asks for. Answers false, and runs nothing, when receiver is nil or
    // cannot run it.
    bool performOn(const id& receiver, const id& sender, const id& event) const;

    // The same target and selector (the code is not compared).
    bool matches(const id& target, const std::string& selector) const;

private:
    const NSClassAction* registeredActionFor(const id& receiver) const;

    std::weak_ptr<NSObject> target_;
    bool hasTarget_;
    std::string selector_;
    unsigned argumentCount_;
    UIActionFunction code_;
};

// Responders: the objects that take touches and the first-responder role.
// Views, windows and the application are responders; touches a responder
// does not handle go on to its next responder (a view's controller when it
// has one, else its superview; a window's next responder is the application).
//
// Each window keeps one first responder (weakly). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "Foundation/NSObject.h"

class UIEvent;
class UITouch;
class UIWindow;

// The touches of one delivery, in the order they began.
using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

class UIResponder : public NSObject {
public:
    UIResponder() = default;

    std::string className() const override { return "UIResponder"; }

    // The responder that gets what this one passes on; nil by default.
    virtual std::shared_ptr<UIResponder> nextResponder() const;

    // Whether this responder takes the first-responder role; false by default.
    virtual bool canBecomeFirstResponder() const;
    // Asks the current first responder of this responder's window to resign
    // and takes its place; false when this responder cannot become first
    // responder, has no window, or the current one refuses to resign. True
    // at once when it already is the first responder.
    virtual bool becomeFirstResponder();
    // Whether this responder lets the role go; true by default.
    virtual bool canResignFirstResponder() const;
    // Gives the role up (true), unless canResignFirstResponder says no.
    // True for a responder that is not the first responder.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // Touch handling. By default each passes the touches on to the next
    // responder, if any.
    virtual void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);

protected:
    // The window whose first responder this responder would be: a view's
    // window; nil for other responders, which never hold the role.
    virtual std::shared_ptr<UIWindow> responderWindow() const;
};

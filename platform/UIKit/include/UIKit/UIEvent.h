// An event: the touches on the screen at one moment. The delivery code fills
// it; views and recognizers read it.
#pragma once

#include <memory>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIResponder.h"

class UIGestureRecognizer;
class UIView;
class UIWindow;

enum class UIEventType {
    Touches,
    Motion,
    RemoteControl,
};

class UIEvent : public NSObject {
public:
    explicit UIEvent(UIEventType type = UIEventType::Touches) : type_(type) {}

    std::string className() const override { return "UIEvent"; }

    UIEventType type() const { return type_; }
    // Seconds on the run-loop clock (NSRunLoopClock) when the event happened.
    NSTimeInterval timestamp() const { return timestamp_; }

    // Every touch of the event, in the order they began.
    const UITouchSet& allTouches() const { return touches_; }
    // The touches whose view is view, or whose window is window.
    UITouchSet touchesForView(const UIView* view) const;
    UITouchSet touchesForWindow(const UIWindow* window) const;

    // For the delivery code.
    void setTimestamp(NSTimeInterval timestamp) { timestamp_ = timestamp; }
    void setTouches(UITouchSet touches) { touches_ = std::move(touches); }

private:
    UIEventType type_;
    NSTimeInterval timestamp_ = 0;
    UITouchSet touches_;
};

// What a gesture recogniser asks the object that manages it.
#pragma once

class UIGestureRecognizer;
class UITouch;

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    // Asked when the recogniser leaves Possible; no fails the gesture. Yes
    // unless overridden.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer);
    // Asked for every new touch before the recogniser sees it; no keeps the
    // touch from it. Yes unless overridden.
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, UITouch& touch);
};

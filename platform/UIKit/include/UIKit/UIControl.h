// The base of views that turn touches into control events (buttons, sliders,
// switches) sent to their targets through target-action.
//
// A touch that lands in an enabled control makes it track: touch down
// (touch down repeat as well for a second tap), then drag events while it
// moves, then touch up inside or outside when it lifts, or touch cancel.
// "Inside" is the control's bounds grown by 70 points on every side, so a
// finger may wander off a small control and still release inside it. The
// overridable tracking methods (begin, continue, end, cancel) follow the same
// touch; a no from beginTracking or continueTracking stops calling them for the
// rest of the touch, while the events are still sent. A disabled control takes
// the touches that land in it and does nothing with them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIAction.h"
#include "UIKit/UIView.h"

class NSSet;
class UIEvent;
class UITouch;

using UIControlEvents = unsigned long;

enum : UIControlEvents {
    UIControlEventTouchDown = 1ul << 0,
    UIControlEventTouchDownRepeat = 1ul << 1,
    UIControlEventTouchDragInside = 1ul << 2,
    UIControlEventTouchDragOutside = 1ul << 3,
    UIControlEventTouchDragEnter = 1ul << 4,
    UIControlEventTouchDragExit = 1ul << 5,
    UIControlEventTouchUpInside = 1ul << 6,
    UIControlEventTouchUpOutside = 1ul << 7,
    UIControlEventTouchCancel = 1ul << 8,
    UIControlEventValueChanged = 1ul << 12,
    UIControlEventEditingDidBegin = 1ul << 16,
    UIControlEventEditingChanged = 1ul << 17,
    UIControlEventEditingDidEnd = 1ul << 18,
    UIControlEventEditingDidEndOnExit = 1ul << 19,
    UIControlEventAllTouchEvents = 0x00000FFFul,
    UIControlEventAllEditingEvents = 0x000F0000ul,
    UIControlEventApplicationReserved = 0x0F000000ul,
    UIControlEventSystemReserved = 0xF0000000ul,
    UIControlEventAllEvents = 0xFFFFFFFFul,
};

using UIControlState = unsigned long;

enum : UIControlState {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1ul << 0,
    UIControlStateDisabled = 1ul << 1,
    UIControlStateSelected = 1ul << 2,
    UIControlStateApplication = 0x00FF0000ul,
    UIControlStateReserved = 0xFF000000ul,
};

enum UIControlContentVerticalAlignment : long {
    UIControlContentVerticalAlignmentCenter = 0,
    UIControlContentVerticalAlignmentTop = 1,
    UIControlContentVerticalAlignmentBottom = 2,
    UIControlContentVerticalAlignmentFill = 3,
};

enum UIControlContentHorizontalAlignment : long {
    UIControlContentHorizontalAlignmentCenter = 0,
    UIControlContentHorizontalAlignmentLeft = 1,
    UIControlContentHorizontalAlignmentRight = 2,
    UIControlContentHorizontalAlignmentFill = 3,
};

class UIControl : public UIView {
public:
    std::string className() const override { return "UIControl"; }

    // Interface files (UIKit/UINibCoding.h).
    // The control keys of an interface file: enabled, selected, highlighted,
    // contentHorizontalAlignment, contentVerticalAlignment (after UIView's).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    // States. Changing one redraws the control (setNeedsDisplay).
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // Highlighted, disabled and selected as bits.
    UIControlState state() const;

    UIControlContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment alignment);
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment);

    // Whether a touch is being tracked, and whether it is inside (the grown
    // bounds) now.
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // Target-action. The target is held weakly; a nil target sends the action
    // up the responder chain (UIApplication::sendAction). Adding a target and
    // action that are already there adds the events to theirs (and takes the
    // new code).
    void addTarget(const id& target, const std::string& action, UIControlEvents events, UIActionFunction code = {});
    // Takes the events off the pair; a pair left without events goes. A nil
    // target removes from every target (nil ones included), an empty action
    // every action of the target.
    void removeTarget(const id& target, const std::string& action, UIControlEvents events);
    // The targets (NSNull for the nil target), nil when there are none.
    std::shared_ptr<NSSet> allTargets() const;
    UIControlEvents allControlEvents() const;
    // The selectors the target (nil: the nil target) has for any of the
    // events; empty when none.
    std::vector<std::string> actionsForTarget(const id& target, UIControlEvents event) const;

    // Sends the actions of every event given, in the order they were added.
    void sendActionsForControlEvents(UIControlEvents events);
    // Hands one action to the application (UIApplication::sendAction) with
    // this control as the sender.
    virtual void sendAction(const UIAction& action, const std::shared_ptr<UIEvent>& event);

    // Tracking: overridable, called for the touch the control follows.
    virtual bool beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
    virtual bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                           const std::shared_ptr<UIEvent>& event);
    // touch is nil when the tracking ends without one.
    virtual void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
    virtual void cancelTrackingWithEvent(const std::shared_ptr<UIEvent>& event);

    // Whether the control acts on a tap: enabled, with an action for a touch
    // event or a change of value. Controls that act on a tap by themselves
    // (page and segmented controls, text fields) answer for being enabled.
    virtual bool handlesTaps() const;
    // A control that handles taps refuses an ancestor's single-finger,
    // single-tap recogniser a touch that began on it: the tap is the control's.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

    // Touch handling that drives the tracking and the touch events.
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

private:
    bool touchIsInside(const UITouch& touch) const;
    void sendActionsForEvents(UIControlEvents events, const std::shared_ptr<UIEvent>& event);

    struct Entry {
        UIAction action;
        UIControlEvents events;
    };

    std::vector<Entry> entries_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool followsTouch_ = false;
    bool touchInside_ = false;
    UIControlContentVerticalAlignment verticalAlignment_ = UIControlContentVerticalAlignmentCenter;
    UIControlContentHorizontalAlignment horizontalAlignment_ = UIControlContentHorizontalAlignmentCenter;
};

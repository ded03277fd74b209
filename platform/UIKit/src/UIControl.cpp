/*
 * Turns touches into control events and sends them to the registered targets. A touch handler
 * updates the highlight and calls the tracking hooks before it sends its event; sending picks the
 * matching actions from the list and hands them to the shared application. Tracking starts in
 * touchesBegan, and the other touch handlers do nothing without it. The enabled, selected and
 * highlighted flags are stored apart and combined by state() on demand.
 */
#include "UIKit/UIControl.h"

#include <algorithm>

#include "Foundation/NSNull.h"
#include "Foundation/NSSet.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"

namespace {

// How far outside its bounds a tracked touch still counts as inside.
constexpr CGFloat kControlTouchSlop = 70;

}  // namespace

void UIControl::setEnabled(bool enabled) {
    UIKitCheckMainThread("UIControl setEnabled");
    // An unchanged value asks for no redraw; the other flag setters do the same.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void UIControl::setSelected(bool selected) {
    UIKitCheckMainThread("UIControl setSelected");
    if (selected == selected_) return;
    selected_ = selected;
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted) {
    UIKitCheckMainThread("UIControl setHighlighted");
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

UIControlState UIControl::state() const {
    // Normal is the absence of the other bits, and these can combine: a selected control that is
    // disabled has both.
    UIControlState state = UIControlStateNormal;
    if (highlighted_) state |= UIControlStateHighlighted;
    if (!enabled_) state |= UIControlStateDisabled;
    if (selected_) state |= UIControlStateSelected;
    return state;
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment alignment) {
    UIKitCheckMainThread("UIControl setContentVerticalAlignment");
    if (alignment == verticalAlignment_) return;
    verticalAlignment_ = alignment;
    setNeedsLayout();
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment) {
    UIKitCheckMainThread("UIControl setContentHorizontalAlignment");
    if (alignment == horizontalAlignment_) return;
    horizontalAlignment_ = alignment;
    setNeedsLayout();
}

// Target-action.

void UIControl::addTarget(const id& target, const std::string& action, UIControlEvents events, UIActionFunction code) {
    UIKitCheckMainThread("UIControl addTarget");
    UIAction added(target, action, std::move(code));
    // There is one entry for each pair of target and action. Adding the pair again merges the
    // events and replaces the code, for the earlier events too, so one event does not call the
    // same action twice.
    for (auto& entry : entries_) {
        if (entry.action.matches(target, action)) {
            entry.action = std::move(added);
            entry.events |= events;
            return;
        }
    }
    entries_.push_back({std::move(added), events});
}

void UIControl::removeTarget(const id& target, const std::string& action, UIControlEvents events) {
    UIKitCheckMainThread("UIControl removeTarget");
    for (auto& entry : entries_) {
        // A null target and an empty action each stand for any. Handing the entry its own selector
        // makes that half of the match true, so only the target is compared.
        const bool targetMatches = !target || entry.action.matches(target, entry.action.selector());
        if (targetMatches && (action.empty() || entry.action.selector() == action)) entry.events &= ~events;
    }
    // Entries left without events are erased after the loop, since erasing inside it would upset
    // the iteration.
    std::erase_if(entries_, [](const Entry& entry) { return entry.events == 0; });
}

std::shared_ptr<NSSet> UIControl::allTargets() const {
    UIKitCheckMainThread("UIControl allTargets");
    // Without entries the answer is null, not an empty set.
    if (entries_.empty()) return nullptr;
    auto targets = NSMutableSet::set();
    for (const auto& entry : entries_) {
        // A set cannot hold null, so an entry added without a target appears as NSNull. An entry
        // whose target has since gone is left out.
        if (!entry.action.hasTarget()) {
            targets->addObject(NSNull::null());
        } else if (auto target = entry.action.target()) {
            targets->addObject(target);
        }
    }
    return targets;
}

UIControlEvents UIControl::allControlEvents() const {
    UIControlEvents events = 0;
    for (const auto& entry : entries_) events |= entry.events;
    return events;
}

std::vector<std::string> UIControl::actionsForTarget(const id& target, UIControlEvents event) const {
    UIKitCheckMainThread("UIControl actionsForTarget");
    std::vector<std::string> actions;
    for (const auto& entry : entries_) {
        // One shared event bit is enough. A null target is handed to the match here and is not a
        // wildcard as in removeTarget.
        if ((entry.events & event) && entry.action.matches(target, entry.action.selector())) {
            actions.push_back(entry.action.selector());
        }
    }
    return actions;
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) { sendActionsForEvents(events, nullptr); }

void UIControl::sendActionsForEvents(UIControlEvents events, const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIControl sendActionsForControlEvents");
    // The actions may change the list: send from a copy.
    std::vector<UIAction> actions;
    for (const auto& entry : entries_) {
        // An entry that matches several of the events is taken once: one registered for both touch
        // down and its repeat gets a single call on a double tap.
        if (entry.events & events) actions.push_back(entry.action);
    }
    // An action may release the last other reference to the control; this one keeps it alive until
    // the loop ends. The control must be owned by a shared pointer for this to work.
    const auto keep = shared_from_this();
    for (const auto& action : actions) sendAction(action, event);
}

void UIControl::sendAction(const UIAction& action, const std::shared_ptr<UIEvent>& event) {
    // A target that has gone gets nothing; it does not turn into a nil target.
    if (action.hasTarget() && !action.target()) return;
    (void)UIApplication::sharedApplication()->sendAction(action, shared_from_this(), event);
}

// Tracking.

bool UIControl::beginTrackingWithTouch(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>&) {
    return true;
}

bool UIControl::continueTrackingWithTouch(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>&) {
    return true;
}

void UIControl::endTrackingWithTouch(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>&) {}

void UIControl::cancelTrackingWithEvent(const std::shared_ptr<UIEvent>&) {}

bool UIControl::touchIsInside(const UITouch& touch) const {
    const CGPoint point = touch.locationInView(this);
    // The negative inset grows the bounds on all sides. A control of 100 by 40 accepts points from
    // -70 to 170 across and from -70 to 110 down.
    return CGRectContainsPoint(CGRectInset(bounds(), -kControlTouchSlop, -kControlTouchSlop), point);
}

void UIControl::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIControl touchesBegan");
    if (!enabled_ || touches.empty()) return;
    // Only the first touch of the set is followed.
    const auto& touch = touches.front();
    const auto keep = shared_from_this();
    // No test is needed, as a touch is delivered to the view it began on.
    touchInside_ = true;
    tracking_ = true;
    setHighlighted(true);
    // The answer governs only the later calls of the tracking hooks. A control that returns false
    // still gets its highlight and its events, which depend on tracking_.
    followsTouch_ = beginTrackingWithTouch(touch, event);
    UIControlEvents events = UIControlEventTouchDown;
    // A second tap sends both events in one pass.
    if (touch->tapCount() > 1) events |= UIControlEventTouchDownRepeat;
    sendActionsForEvents(events, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIControl touchesMoved");
    if (!tracking_ || touches.empty()) return;
    const auto& touch = touches.front();
    const auto keep = shared_from_this();
    // The old value is saved before the update, because the event depends on both. A finger
    // leaving the control gives one drag exit, then drag outside for each further move, and a drag
    // enter when it returns.
    const bool wasInside = touchInside_;
    touchInside_ = touchIsInside(*touch);
    setHighlighted(touchInside_);
    // Once the hook returns false it is not asked again for this touch.
    if (followsTouch_) followsTouch_ = continueTrackingWithTouch(touch, event);
    UIControlEvents events;
    if (touchInside_) {
        events = wasInside ? UIControlEventTouchDragInside : UIControlEventTouchDragEnter;
    } else {
        events = wasInside ? UIControlEventTouchDragExit : UIControlEventTouchDragOutside;
    }
    sendActionsForEvents(events, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIControl touchesEnded");
    if (!tracking_ || touches.empty()) return;
    const auto& touch = touches.front();
    const auto keep = shared_from_this();
    // The last position decides between up inside and up outside, with the same margin as during
    // the drag.
    touchInside_ = touchIsInside(*touch);
    if (followsTouch_) endTrackingWithTouch(touch, event);
    // The flags and the highlight are reset before the actions run, so an action finds the control
    // at rest. Only touchInside_ is cleared afterwards, as it still has to choose the event.
    followsTouch_ = false;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForEvents(touchInside_ ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
    touchInside_ = false;
}

void UIControl::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIControl touchesCancelled");
    // A cancel after the touch has ended, or without one, sends nothing.
    if (!tracking_) return;
    const auto keep = shared_from_this();
    if (followsTouch_) cancelTrackingWithEvent(event);
    followsTouch_ = false;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForEvents(UIControlEventTouchCancel, event);
}

// Interface files.

void UIControl::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    if (auto enabled = UINibDecodeBool(coder, "enabled")) setEnabled(*enabled);
    if (auto selected = UINibDecodeBool(coder, "selected")) setSelected(*selected);
    if (auto highlighted = UINibDecodeBool(coder, "highlighted")) setHighlighted(*highlighted);
    // The value is limited to the enum's range before the cast. Without a value the alignment
    // stays as it was.
    if (auto alignment = UINibDecodeIntegerInRange(coder, "contentHorizontalAlignment", 0,
                                                   UIControlContentHorizontalAlignmentFill)) {
        setContentHorizontalAlignment(static_cast<UIControlContentHorizontalAlignment>(*alignment));
    }
    if (auto alignment =
            UINibDecodeIntegerInRange(coder, "contentVerticalAlignment", 0, UIControlContentVerticalAlignmentFill)) {
        setContentVerticalAlignment(static_cast<UIControlContentVerticalAlignment>(*alignment));
    }
}

// A control without an action for touches or value changes does not claim taps, and neither does a
// disabled one.
bool UIControl::handlesTaps() const {
    return enabled_ && (allControlEvents() & (UIControlEventAllTouchEvents | UIControlEventValueChanged)) != 0;
}

bool UIControl::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    const auto* tap = dynamic_cast<const UITapGestureRecognizer*>(&recognizer);
    // A single tap with one finger is what would set off the control, so only such a recognizer
    // competes with it; double taps and other gestures go on to the base class.
    if (tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1 && handlesTaps()) {
        const auto owner = recognizer.view();
        // Refuses the recognizer of a view around the control, so a tap on a button inside a
        // tappable view acts on the button alone. The control's own recognizer has to be excluded
        // by name, because a view counts as its own descendant.
        if (owner && owner.get() != this && isDescendantOfView(owner.get())) return false;
    }
    return UIView::gestureRecognizerShouldBegin(recognizer);
}

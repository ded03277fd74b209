/*
 * Holds a recogniser's target and action pairs, its enabled flag and the recognisers it waits for,
 * and works out where its touches are. State changes are not decided here: setState and the
 * disabling side of setEnabled hand over to UIGestureDispatch. The touch handlers, reset and the
 * should-begin questions are defaults that do nothing or agree, left for subclasses and delegates
 * to override. Calls that change the configuration check for the main thread first.
 */
#include "UIKit/UIGestureRecognizer.h"

#include <algorithm>

#include "Foundation/NSException.h"
#include "UIGestureDispatch.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKitMainThread.h"

bool UIGestureRecognizerDelegate::gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }

bool UIGestureRecognizerDelegate::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UITouch&) { return true; }

UIGestureRecognizer::UIGestureRecognizer() = default;

UIGestureRecognizer::UIGestureRecognizer(const id& target, const std::string& action, UIActionFunction code) {
    addTarget(target, action, std::move(code));
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTarget(const id& target, const std::string& action, UIActionFunction code) {
    UIKitCheckMainThread("UIGestureRecognizer addTarget");
    if (!target) NSException::raise(NSInvalidArgumentException, "A gesture recognizer's action needs a target");
    UIAction added(target, action, std::move(code));
    // A pair already in the list is replaced in place, so adding it twice neither sends it twice
    // nor changes its turn in sendActions.
    for (auto& existing : actions_) {
        if (existing.matches(target, action)) {
            existing = std::move(added);
            return;
        }
    }
    actions_.push_back(std::move(added));
}

void UIGestureRecognizer::removeTarget(const id& target, const std::string& action) {
    UIKitCheckMainThread("UIGestureRecognizer removeTarget");
    // A null target or an empty action matches anything: both together empty the list, and an
    // action alone is removed for every target. Passing the entry's own selector to matches leaves
    // only the target to be compared.
    std::erase_if(actions_, [&](const UIAction& each) {
        const bool targetMatches = !target || each.matches(target, each.selector());
        return targetMatches && (action.empty() || each.selector() == action);
    });
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    UIKitCheckMainThread("UIGestureRecognizer setEnabled");
    if (enabled == enabled_) return;
    // Stored before abandon runs, so code reached from there already finds the recogniser
    // disabled.
    enabled_ = enabled;
    if (!enabled) UIGestureDispatch::abandon(*this);
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) {
    UIKitCheckMainThread("UIGestureRecognizer requireGestureRecognizerToFail");
    if (!other || other.get() == this) {
        NSException::raise(NSInvalidArgumentException, "A gesture recognizer can wait only for another one");
    }
    requiredToFail_.push_back(other);
}

namespace {

CGPoint gesturePointInView(CGPoint windowPoint, const UIView* view) {
    return view ? view->convertPointFromView(windowPoint, nullptr) : windowPoint;
}

}  // namespace

// The mean of the touches, taken in window coordinates and converted once: touches at (10, 20) and
// (30, 40) give (20, 30) before conversion. Without touches the answer is CGPointZero whatever the
// view, which also avoids dividing by zero.
CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (touches_.empty()) return CGPointZero;
    CGPoint sum = CGPointZero;
    for (const auto& touch : touches_) {
        const CGPoint location = touch->locationInView(nullptr);
        sum.x += location.x;
        sum.y += location.y;
    }
    const auto count = static_cast<CGFloat>(touches_.size());
    return gesturePointInView(CGPointMake(sum.x / count, sum.y / count), view);
}

// Raises for an index out of range, so with no touches even index 0 raises, where locationInView
// would answer zero.
CGPoint UIGestureRecognizer::locationOfTouch(std::size_t index, const UIView* view) const {
    if (index >= touches_.size()) {
        NSException::raise(NSRangeException, "Touch index " + std::to_string(index) + " beyond the " +
                                                 std::to_string(touches_.size()) + " touches of the gesture");
    }
    return gesturePointInView(touches_[index]->locationInView(nullptr), view);
}

bool UIGestureRecognizer::gestureRecognizerShouldBegin() { return true; }

void UIGestureRecognizer::touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}
void UIGestureRecognizer::reset() {}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) { UIGestureDispatch::setState(*this, state); }

void UIGestureRecognizer::sendActions() {
    // Keeps the recogniser alive if an action drops the last other reference; it must already be
    // owned by a shared_ptr.
    const auto self = shared_from_this();
    // Iterates over a copy because an action may add or remove targets; such changes count from
    // the next send.
    const auto actions = actions_;
    for (const auto& action : actions) {
        if (const auto target = action.target()) (void)action.performOn(target, self, nullptr);
    }
}

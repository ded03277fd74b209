/*
 * Routes touches to gesture recognisers and views, and moves the recognisers through their states.
 * deliver ties a new touch to its hit view and to the recognisers on that view and its superviews,
 * then feeds recognisers before views, so that a recognition can take a touch before its view sees
 * the event. setState refuses, holds or applies a change; stateChanged then fails rivals, sends
 * actions and lets go of whatever waited for the decision. The steps share one DispatchState with
 * a record per touch.
 */
#include "UIGestureDispatch.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace {

// How long a touch that begins on the content of a scroll view waits before
// its view sees it, for the scroll view's pan to begin first.
constexpr NSTimeInterval kContentTouchDelay = 0.15;

// What the views have seen of a touch still in play.
struct TouchRecord {
    std::weak_ptr<UITouch> touch;
    std::shared_ptr<UIEvent> event;
    // cancelTouchesInViews sends touchesCancelled only where this is set, so a view is not told of
    // the end of a touch it never saw begin.
    bool beganDelivered = false;
    // The touch began on a scroll view's content: its view sees it when the
    // delay is over or the touch lifts, unless the pan took it first.
    bool beganHeld = false;
    // A recogniser took the touch: its view got touchesCancelled and gets
    // nothing more.
    bool cancelledInView = false;
    // The touch ended while a recogniser could still take it.
    bool endHeld = false;
};

struct DispatchState {
    // Keyed by address, which a later touch may reuse, so code that comes back after a delay must
    // compare the record's touch as well.
    std::map<const UITouch*, TouchRecord> touches;
    // Recognisers holding a change until others fail.
    std::vector<std::weak_ptr<UIGestureRecognizer>> holding;
    // Deliveries under way: recognisers are reset, and records of lifted
    // touches dropped, at their end.
    int delivering = 0;
    // While a recognition makes the others fail, held ends wait: the
    // recognition cancels them instead.
    int releasesHeld = 0;
};

// One state for the process, without a lock: it must be used from one thread, the one whose main
// run loop fires the content touch timers.
DispatchState& dispatchState() {
    static DispatchState state;
    return state;
}

// A count rather than a flag, because holds nest: failing a rival can release a holder, whose own
// recognition fails further rivals. Ends stay held until the outermost hold goes.
struct ReleaseHold {
    ReleaseHold() { ++dispatchState().releasesHeld; }
    ~ReleaseHold() { --dispatchState().releasesHeld; }
    ReleaseHold(const ReleaseHold&) = delete;
    ReleaseHold& operator=(const ReleaseHold&) = delete;
};

// A view or recogniser may cause another delivery while it handles a touch, so this counts as
// well. The destructor also lowers the count when an exception leaves the block.
struct DeliveryScope {
    DeliveryScope() { ++dispatchState().delivering; }
    ~DeliveryScope() { --dispatchState().delivering; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

// In UIKit, Recognized is the same value as Ended, so this is also true when a gesture under way
// ends. Code that means a first recognition must check that the old state was Possible too.
bool gestureIsRecognition(UIGestureRecognizerState state) {
    return state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateRecognized;
}

bool gestureIsOver(UIGestureRecognizerState state) {
    return state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled ||
           state == UIGestureRecognizerStateFailed;
}

bool touchIsLifted(const UITouch& touch) {
    return touch.phase() == UITouchPhase::Ended || touch.phase() == UITouchPhase::Cancelled;
}

// A one-shot gesture goes from Possible straight to Recognized; a continuous one goes through
// Began, any number of Changed, and then Ended or Cancelled. Nothing leaves a final state here:
// resetNow writes Possible directly, past this check.
bool gestureMoveAllowed(UIGestureRecognizerState from, UIGestureRecognizerState to) {
    switch (from) {
        case UIGestureRecognizerStatePossible:
            return to == UIGestureRecognizerStateBegan || to == UIGestureRecognizerStateRecognized ||
                   to == UIGestureRecognizerStateFailed;
        case UIGestureRecognizerStateBegan:
        case UIGestureRecognizerStateChanged:
            return to == UIGestureRecognizerStateChanged || to == UIGestureRecognizerStateEnded ||
                   to == UIGestureRecognizerStateCancelled;
        case UIGestureRecognizerStateEnded:
        case UIGestureRecognizerStateCancelled:
        case UIGestureRecognizerStateFailed:
            return false;
    }
    return false;
}

const char* gestureStateName(UIGestureRecognizerState state) {
    switch (state) {
        case UIGestureRecognizerStatePossible:
            return "possible";
        case UIGestureRecognizerStateBegan:
            return "began";
        case UIGestureRecognizerStateChanged:
            return "changed";
        case UIGestureRecognizerStateEnded:
            return "ended";
        case UIGestureRecognizerStateCancelled:
            return "cancelled";
        case UIGestureRecognizerStateFailed:
            return "failed";
    }
    return "unknown";
}

bool tracksTouch(const UITouchSet& tracked, const UITouch* touch) {
    return std::any_of(tracked.begin(), tracked.end(), [&](const auto& each) { return each.get() == touch; });
}

// Counts a touch whose beginning is still held back, but not one the view has been shut out of.
// deliver asks before it stores the new touch's record, so a touch does not count itself.
bool viewHasTouchDown(const UIView& view) {
    for (const auto& [key, record] : dispatchState().touches) {
        const auto touch = record.touch.lock();
        if (touch && !touchIsLifted(*touch) && !record.cancelledInView && touch->view().get() == &view) return true;
    }
    return false;
}

// Exclusive touch: a touch that comes down on hit is refused while another
// view of the window tracks a touch and either of the two is exclusive.
bool exclusiveTouchRefuses(const UIWindow& window, const UIView& hit) {
    for (const auto& [key, record] : dispatchState().touches) {
        const auto touch = record.touch.lock();
        // Touches in the same view or in another window do not stand in the way. With a finger on
        // view A, a touch on view B is refused if A or B is exclusive.
        if (!touch || touchIsLifted(*touch) || record.cancelledInView) continue;
        const auto view = touch->view();
        if (!view || view.get() == &hit || touch->window().get() != &window) continue;
        if (hit.isExclusiveTouch() || view->isExclusiveTouch()) return true;
    }
    return false;
}

// The phase is passed apart from the touch's own, because they can differ: a held touch that lifts
// is already Ended when its view is first given Began.
void deliverTouchesToView(UIView& view, UITouchPhase phase, const UITouchSet& touches,
                          const std::shared_ptr<UIEvent>& event) {
    switch (phase) {
        case UITouchPhase::Began:
            view.touchesBegan(touches, event);
            break;
        case UITouchPhase::Moved:
        case UITouchPhase::Stationary:
            view.touchesMoved(touches, event);
            break;
        case UITouchPhase::Ended:
            view.touchesEnded(touches, event);
            break;
        case UITouchPhase::Cancelled:
            view.touchesCancelled(touches, event);
            break;
    }
}

// Touches for views, grouped by view and phase in the order they come.
class ViewDeliveries {
public:
    // Began and Ended of one touch form separate groups, and groups keep the order of their first
    // touch, so the down goes out before the up.
    void add(const std::shared_ptr<UIView>& view, UITouchPhase phase, const std::shared_ptr<UITouch>& touch,
             const std::shared_ptr<UIEvent>& event) {
        for (auto& group : groups_) {
            if (group.view == view && group.phase == phase && group.event == event) {
                group.touches.push_back(touch);
                return;
            }
        }
        groups_.push_back({view, phase, {touch}, event});
    }
    // Views are called only after the caller has finished its loop over the records, since a
    // view's code may start a delivery that adds or erases them. The groups own their views and
    // events, which therefore live until all are sent.
    void send() {
        for (const auto& group : groups_) deliverTouchesToView(*group.view, group.phase, group.touches, group.event);
    }

private:
    struct Group {
        std::shared_ptr<UIView> view;
        UITouchPhase phase;
        UITouchSet touches;
        std::shared_ptr<UIEvent> event;
    };
    std::vector<Group> groups_;
};

}  // namespace

void UIGestureDispatch::deliver(UIWindow& window, const std::shared_ptr<UIEvent>& event) {
    if (!event || event->type() != UIEventType::Touches) return;
    auto& state = dispatchState();
    // The window must already be owned by a shared pointer; otherwise shared_from_this throws.
    const auto self = std::static_pointer_cast<UIWindow>(window.shared_from_this());

    UITouchSet touches;
    for (const auto& touch : event->allTouches()) {
        const auto touchWindow = touch->window();
        // The first window to see a touch begin claims it. Later phases are taken only by that
        // window, and a touch without a window that is past Began is skipped.
        if (!touchWindow && touch->phase() == UITouchPhase::Began) {
            touch->setWindow(self);
        } else if (touchWindow.get() != &window) {
            continue;
        }
        if (touch->phase() == UITouchPhase::Began && !state.touches.count(touch.get())) {
            // A touch belongs to the view it came down in, whatever it crosses later.
            const auto hit = window.hitTest(touch->locationInView(nullptr), event);
            // A refused touch reaches no view and no recogniser to its end.
            if (!hit || exclusiveTouchRefuses(window, *hit)) continue;
            touch->setView(hit);
            const auto recognizers = recognizersFor(hit, touch);
            touch->setGestureRecognizers(recognizers);
            // The recogniser follows the touch from here until resetNow clears its list.
            for (const auto& recognizer : recognizers) recognizer->touches_.push_back(touch);
            TouchRecord record{touch, event};
            // A view that takes one touch at a time gets only the first.
            record.cancelledInView = !hit->isMultipleTouchEnabled() && viewHasTouchDown(*hit);
            if (!record.cancelledInView) {
                switch (contentTouchHandling(hit, recognizers)) {
                    case ContentTouch::Deliver:
                        break;
                    case ContentTouch::Hold:
                        record.beganHeld = true;
                        break;
                    case ContentTouch::Withhold:
                        record.cancelledInView = true;
                        break;
                }
            }
            state.touches[touch.get()] = record;
            if (record.beganHeld) holdContentTouch(touch);
        }
        const auto record = state.touches.find(touch.get());
        // Without a record the touch was refused when it came down, or its record has been dropped
        // since.
        if (record == state.touches.end() || !touch->view()) continue;
        // The newest event is kept for touches sent later, by the timer, a cancellation or a
        // released end.
        record->second.event = event;
        touches.push_back(touch);
    }

    {
        // The block ends the scope before the count is tested below; inside it the count would
        // never be zero.
        DeliveryScope scope;
        feedRecognizers(touches, event);
        feedViews(touches, event);
    }
    // An inner delivery stops here, because the outer one is still working with the recognisers
    // and records.
    if (state.delivering > 0) return;
    for (const auto& touch : touches) {
        for (const auto& recognizer : touch->gestureRecognizers()) resetIfOver(*recognizer);
    }
    pruneRecords();
}

// Goes from the hit view outward, so inner recognisers come first and are fed first. One that is
// disabled, waiting for others or over gets no new touch, while one in Began or Changed can still
// take another finger. Without a delegate the touch is accepted.
std::vector<std::shared_ptr<UIGestureRecognizer>> UIGestureDispatch::recognizersFor(
    const std::shared_ptr<UIView>& hitView, const std::shared_ptr<UITouch>& touch) {
    std::vector<std::shared_ptr<UIGestureRecognizer>> found;
    for (auto view = hitView; view; view = view->superview()) {
        // A copy, because the delegate asked in the loop may change the view's recognisers.
        const auto attached = view->gestureRecognizers();
        for (const auto& recognizer : attached) {
            if (!recognizer->enabled_ || recognizer->heldState_ != UIGestureRecognizerStatePossible) continue;
            if (gestureIsOver(recognizer->state_)) continue;
            const auto delegate = recognizer->delegate();
            if (delegate && !delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touch)) continue;
            found.push_back(recognizer);
        }
    }
    return found;
}

void UIGestureDispatch::feedRecognizers(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    // Each recogniser appears once, however many touches it follows: two fingers that move in one
    // event reach it in one call with both touches.
    std::vector<std::shared_ptr<UIGestureRecognizer>> order;
    for (const auto& touch : touches) {
        for (const auto& recognizer : touch->gestureRecognizers()) {
            if (std::find(order.begin(), order.end(), recognizer) == order.end()) order.push_back(recognizer);
        }
    }
    for (const auto& recognizer : order) {
        UITouchSet byPhase[4];
        for (const auto& touch : touches) {
            // A recogniser that was reset early no longer follows the touch, though the touch
            // still lists it.
            if (!tracksTouch(recognizer->touches_, touch.get())) continue;
            switch (touch->phase()) {
                case UITouchPhase::Began:
                    byPhase[0].push_back(touch);
                    break;
                case UITouchPhase::Moved:
                    byPhase[1].push_back(touch);
                    break;
                case UITouchPhase::Stationary:
                    break;
                case UITouchPhase::Ended:
                    byPhase[2].push_back(touch);
                    break;
                case UITouchPhase::Cancelled:
                    byPhase[3].push_back(touch);
                    break;
            }
        }
        for (int phase = 0; phase < 4; ++phase) {
            // A recogniser that is decided (or waits for others) follows no more.
            if (!recognizer->enabled_ || recognizer->heldState_ != UIGestureRecognizerStatePossible ||
                gestureIsOver(recognizer->state_)) {
                break;
            }
            if (byPhase[phase].empty()) continue;
            switch (phase) {
                case 0:
                    recognizer->touchesBegan(byPhase[phase], event);
                    break;
                case 1:
                    recognizer->touchesMoved(byPhase[phase], event);
                    break;
                case 2:
                    recognizer->touchesEnded(byPhase[phase], event);
                    break;
                default:
                    recognizer->touchesCancelled(byPhase[phase], event);
                    break;
            }
        }
    }
}

void UIGestureDispatch::feedViews(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    auto& state = dispatchState();
    ViewDeliveries deliveries;
    for (const auto& touch : touches) {
        const auto found = state.touches.find(touch.get());
        if (found == state.touches.end()) continue;
        auto& record = found->second;
        const auto view = touch->view();
        if (record.cancelledInView || !view) continue;
        const auto phase = touch->phase();
        if (phase == UITouchPhase::Stationary) continue;
        if (record.beganHeld) {
            // A held touch that moves stays held; one that lifts is delivered
            // now, down and then up, so that a quick tap still presses.
            if (phase == UITouchPhase::Began || phase == UITouchPhase::Moved) continue;
            record.beganHeld = false;
            // The view never saw this touch begin, so it is not told of the cancellation either.
            if (phase == UITouchPhase::Cancelled) continue;
            record.beganDelivered = true;
            deliveries.add(view, UITouchPhase::Began, touch, event);
        }
        // Only the end waits. For a held touch that lifts, Began has been added above and goes out
        // now, while Ended stays back until no recogniser delays it.
        if (phase == UITouchPhase::Ended && delaysEnd(*touch)) {
            record.endHeld = true;
            continue;
        }
        if (phase == UITouchPhase::Began) record.beganDelivered = true;
        deliveries.add(view, phase, touch, event);
    }
    deliveries.send();
}

// A recogniser waiting for others also counts, because its state_ stays Possible while heldState_
// is set; so waits can form a chain. One that follows no touch does not count, or an idle
// recogniser would block others for good.
bool UIGestureDispatch::undecided(const UIGestureRecognizer& recognizer) {
    return recognizer.enabled_ && recognizer.state_ == UIGestureRecognizerStatePossible && !recognizer.touches_.empty();
}

bool UIGestureDispatch::delaysEnd(const UITouch& touch) {
    for (const auto& recognizer : touch.gestureRecognizers()) {
        if (recognizer->delaysTouchesEnded_ && undecided(*recognizer) && tracksTouch(recognizer->touches_, &touch)) {
            return true;
        }
    }
    return false;
}

// Asks the recogniser, then each touched view once, then the delegate; the first refusal ends the
// questions.
bool UIGestureDispatch::shouldBegin(UIGestureRecognizer& recognizer) {
    if (!recognizer.gestureRecognizerShouldBegin()) return false;
    std::vector<UIView*> asked;
    // A copy, since the views asked may change what the recogniser follows.
    const UITouchSet touches = recognizer.touches_;
    for (const auto& touch : touches) {
        const auto view = touch->view();
        if (!view || std::find(asked.begin(), asked.end(), view.get()) != asked.end()) continue;
        asked.push_back(view.get());
        if (!view->gestureRecognizerShouldBegin(recognizer)) return false;
    }
    const auto delegate = recognizer.delegate();
    return !delegate || delegate->gestureRecognizerShouldBegin(recognizer);
}

// Suppose a single tap requires a double tap to fail. While the double tap is undecided the answer
// is Wait, once it has recognised it is Fail, and once it has failed it is Go.
UIGestureDispatch::Requirement UIGestureDispatch::requirementsOf(const UIGestureRecognizer& recognizer) {
    auto requirement = Requirement::Go;
    for (const auto& weakOther : recognizer.requiredToFail_) {
        const auto other = weakOther.lock();
        if (!other) continue;
        if (other->state_ == UIGestureRecognizerStateBegan || other->state_ == UIGestureRecognizerStateChanged ||
            other->state_ == UIGestureRecognizerStateEnded) {
            return Requirement::Fail;
        }
        // The search goes on after a Wait, because a later recogniser in the list may already have
        // recognised, and Fail outweighs Wait.
        if (undecided(*other)) requirement = Requirement::Wait;
    }
    return requirement;
}

void UIGestureDispatch::setState(UIGestureRecognizer& recognizer, UIGestureRecognizerState to) {
    const auto from = recognizer.state_;
    if (recognizer.heldState_ != UIGestureRecognizerStatePossible) {
        // Held back while others decide; the subclass still sees Possible.
        if (gestureIsRecognition(to)) {
            // The newest recognition replaces the held one: Began followed by Ended while waiting
            // is released as a single step to Ended.
            recognizer.heldState_ = to;
            return;
        }
        if (to == UIGestureRecognizerStatePossible) return;
        // A recogniser that fails while waiting gives up its held recognition and takes the
        // ordinary way below from Possible.
        recognizer.heldState_ = UIGestureRecognizerStatePossible;
    }
    if (to == from && to == UIGestureRecognizerStatePossible) return;
    if (!gestureMoveAllowed(from, to)) {
        NSException::raise(NSInternalInconsistencyException, std::string("A gesture recognizer cannot go from ") +
                                                                 gestureStateName(from) + " to " +
                                                                 gestureStateName(to));
    }
    // Permission and requirements are settled only on the way out of Possible; later changes of a
    // gesture under way go straight through.
    if (from == UIGestureRecognizerStatePossible && gestureIsRecognition(to)) {
        if (!shouldBegin(recognizer)) {
            // A refusal counts as a failure, so that recognisers waiting for this one get their
            // answer.
            fail(recognizer);
            return;
        }
        switch (requirementsOf(recognizer)) {
            case Requirement::Fail:
                fail(recognizer);
                return;
            case Requirement::Wait:
                // state_ is left at Possible, so a recogniser that requires this one to fail goes
                // on waiting too. resolveHolders applies the held state later.
                recognizer.heldState_ = to;
                if (const auto shared = recognizer.weak_from_this().lock()) {
                    dispatchState().holding.push_back(std::static_pointer_cast<UIGestureRecognizer>(shared));
                }
                return;
            case Requirement::Go:
                break;
        }
    }
    recognizer.state_ = to;
    stateChanged(recognizer, from);
}

// Does not check the move, so callers must pass only recognisers whose state_ is Possible; waiting
// ones qualify, and lose their held state.
void UIGestureDispatch::fail(UIGestureRecognizer& recognizer) {
    const auto from = recognizer.state_;
    recognizer.heldState_ = UIGestureRecognizerStatePossible;
    recognizer.state_ = UIGestureRecognizerStateFailed;
    stateChanged(recognizer, from);
}

void UIGestureDispatch::stateChanged(UIGestureRecognizer& recognizer, UIGestureRecognizerState from) {
    // The actions may let go of the recogniser; it lives to the end of this.
    const auto keep = recognizer.weak_from_this().lock();
    // Read once, because the actions below may change the state again; the remaining steps belong
    // to this change.
    const auto to = recognizer.state_;
    if (from == UIGestureRecognizerStatePossible && gestureIsRecognition(to)) {
        // One gesture per touch: the others still possible fail.
        ReleaseHold hold;
        // A copy, because failing others can run callbacks that alter the list.
        const UITouchSet tracked = recognizer.touches_;
        for (const auto& touch : tracked) {
            for (const auto& other : touch->gestureRecognizers()) {
                // A waiting recogniser still has state_ Possible and so fails here too, while one
                // already in Began or Changed carries on beside this one.
                if (other.get() == &recognizer || other->state_ != UIGestureRecognizerStatePossible) continue;
                if (!tracksTouch(other->touches_, touch.get())) continue;
                fail(*other);
            }
        }
    }
    // The rivals have failed by now, so an action finds the conflict settled. Failure sends no
    // action, but cancellation does.
    if (to != UIGestureRecognizerStateFailed) recognizer.sendActions();
    if (from == UIGestureRecognizerStatePossible && gestureIsRecognition(to) && recognizer.cancelsTouchesInView_) {
        cancelTouchesInViews(recognizer);
    }
    // Leaving Possible is what decides a recogniser for those waiting on it; later changes tell
    // them nothing new.
    if (from == UIGestureRecognizerStatePossible) resolveHolders(recognizer);
    // Comes after the cancellation, which clears endHeld on the touches it takes; otherwise their
    // views would get touchesEnded first.
    releaseHeldEnds();
    // Outside a delivery, as when a timer changes the state, nothing else would tidy up
    // afterwards.
    if (dispatchState().delivering == 0) {
        resetIfOver(recognizer);
        pruneRecords();
    }
}

void UIGestureDispatch::cancelTouchesInViews(UIGestureRecognizer& recognizer) {
    auto& state = dispatchState();
    ViewDeliveries deliveries;
    for (const auto& touch : recognizer.touches_) {
        const auto found = state.touches.find(touch.get());
        if (found == state.touches.end()) continue;
        auto& record = found->second;
        if (record.cancelledInView) continue;
        // Marked before any view is called, so feedViews, which runs later in the same delivery,
        // passes the touch over.
        record.cancelledInView = true;
        record.endHeld = false;
        // Tells the pending timer that it has nothing left to deliver.
        record.beganHeld = false;
        const auto view = touch->view();
        if (record.beganDelivered && view) deliveries.add(view, UITouchPhase::Cancelled, touch, record.event);
    }
    deliveries.send();
}

void UIGestureDispatch::resolveHolders(UIGestureRecognizer& decided) {
    auto& state = dispatchState();
    // Strong references keep the holders alive while the actions of earlier ones run. Those that
    // are gone or no longer waiting drop out of the shared list here.
    std::vector<std::shared_ptr<UIGestureRecognizer>> holders;
    for (const auto& weakHolder : state.holding) {
        if (auto holder = weakHolder.lock(); holder && holder->heldState_ != UIGestureRecognizerStatePossible) {
            holders.push_back(std::move(holder));
        }
    }
    state.holding.assign(holders.begin(), holders.end());
    for (const auto& holder : holders) {
        const bool waitsForDecided =
            std::any_of(holder->requiredToFail_.begin(), holder->requiredToFail_.end(),
                        [&](const auto& required) { return required.lock().get() == &decided; });
        // Tested again because handling an earlier holder may have failed or released this one.
        if (!waitsForDecided || holder->heldState_ == UIGestureRecognizerStatePossible) continue;
        switch (requirementsOf(*holder)) {
            case Requirement::Wait:
                break;
            case Requirement::Fail:
                fail(*holder);
                break;
            case Requirement::Go: {
                const auto held = holder->heldState_;
                // The hold is cleared before stateChanged, so a state set from within the actions
                // is treated as an ordinary change and not stored as held. shouldBegin is not
                // asked again: it agreed before the hold began.
                holder->heldState_ = UIGestureRecognizerStatePossible;
                holder->state_ = held;
                stateChanged(*holder, UIGestureRecognizerStatePossible);
                break;
            }
        }
    }
}

// Sends touchesEnded for lifted touches that no recogniser delays any longer. A finger lifted
// while a double tap was undecided, for example, gets its end here when the double tap fails.
void UIGestureDispatch::releaseHeldEnds() {
    auto& state = dispatchState();
    if (state.releasesHeld > 0) return;
    ViewDeliveries deliveries;
    for (auto& [key, record] : state.touches) {
        if (!record.endHeld || record.cancelledInView) continue;
        const auto touch = record.touch.lock();
        if (!touch || delaysEnd(*touch)) continue;
        // Cleared before sending, so a release started by the view's code does not deliver the end
        // twice.
        record.endHeld = false;
        if (const auto view = touch->view()) deliveries.add(view, UITouchPhase::Ended, touch, record.event);
    }
    deliveries.send();
}

void UIGestureDispatch::pruneRecords() {
    auto& state = dispatchState();
    for (auto it = state.touches.begin(); it != state.touches.end();) {
        // A record keeps its touch (through the event) until the touch lifts
        // or its view goes.
        const auto touch = it->second.touch.lock();
        // A lifted touch whose end is still held keeps its record, because releaseHeldEnds looks
        // for it there.
        if (!touch || !touch->view() || (touchIsLifted(*touch) && !it->second.endHeld)) {
            it = state.touches.erase(it);
        } else {
            ++it;
        }
    }
}

// While a followed finger is still down, a finished recogniser stays finished, so the rest of the
// same touch cannot start the gesture again. With no touches at all it resets at once.
void UIGestureDispatch::resetIfOver(UIGestureRecognizer& recognizer) {
    if (!gestureIsOver(recognizer.state_)) return;
    const bool lifted = std::all_of(recognizer.touches_.begin(), recognizer.touches_.end(),
                                    [](const auto& touch) { return touchIsLifted(*touch); });
    if (lifted) resetNow(recognizer);
}

void UIGestureDispatch::resetNow(UIGestureRecognizer& recognizer) {
    // Already in its starting condition: reset is not called a second time.
    if (recognizer.state_ == UIGestureRecognizerStatePossible && recognizer.touches_.empty() &&
        recognizer.heldState_ == UIGestureRecognizerStatePossible) {
        return;
    }
    // The subclass's reset runs while state_ and touches_ still hold their old values.
    recognizer.reset();
    recognizer.state_ = UIGestureRecognizerStatePossible;
    recognizer.heldState_ = UIGestureRecognizerStatePossible;
    recognizer.touches_.clear();
}

// Ends whatever the recogniser is doing. A gesture under way is cancelled and sends its actions; a
// possible one with touches or a held state fails, so those waiting for it are answered; one that
// is idle or over is only reset.
void UIGestureDispatch::abandon(UIGestureRecognizer& recognizer) {
    const auto keep = recognizer.weak_from_this().lock();
    const auto from = recognizer.state_;
    if (from == UIGestureRecognizerStateBegan || from == UIGestureRecognizerStateChanged) {
        recognizer.state_ = UIGestureRecognizerStateCancelled;
        stateChanged(recognizer, from);
    } else if (from == UIGestureRecognizerStatePossible &&
               (!recognizer.touches_.empty() || recognizer.heldState_ != UIGestureRecognizerStatePossible)) {
        fail(recognizer);
    }
    // Unlike resetIfOver this does not wait for fingers to lift; with touches_ cleared,
    // feedRecognizers passes over what remains of them.
    resetNow(recognizer);
    releaseHeldEnds();
}

UIGestureDispatch::ContentTouch UIGestureDispatch::contentTouchHandling(
    const std::shared_ptr<UIView>& hitView, const std::vector<std::shared_ptr<UIGestureRecognizer>>& recognizers) {
    // The nearest scroll view around the view decides.
    for (auto view = hitView->superview(); view; view = view->superview()) {
        const auto scrollView = std::dynamic_pointer_cast<UIScrollView>(view);
        if (!scrollView) continue;
        const auto pan = std::static_pointer_cast<UIGestureRecognizer>(scrollView->panGestureRecognizer());
        // The pan does not follow this touch, being disabled or refused by its delegate for
        // instance, so there is nothing to wait for.
        if (std::find(recognizers.begin(), recognizers.end(), pan) == recognizers.end()) return ContentTouch::Deliver;
        // A finger that stops moving content only stops it; one that comes
        // down while another drags is the drag's.
        if (scrollView->isDecelerating() || scrollView->isDragging()) return ContentTouch::Withhold;
        return scrollView->delaysContentTouches() ? ContentTouch::Hold : ContentTouch::Deliver;
    }
    return ContentTouch::Deliver;
}

void UIGestureDispatch::holdContentTouch(const std::shared_ptr<UITouch>& touch) {
    // Weak, so that the waiting timer does not keep the touch alive.
    const std::weak_ptr<UITouch> weak = touch;
    const auto timer =
        NSTimer::timerWithTimeInterval(kContentTouchDelay, false, [weak](const std::shared_ptr<NSTimer>&) {
            const auto touch = weak.lock();
            if (!touch) return;
            auto& state = dispatchState();
            const auto found = state.touches.find(touch.get());
            // The second test catches a new touch that was given the address of an old one.
            if (found == state.touches.end() || found->second.touch.lock() != touch) return;
            auto& record = found->second;
            const auto view = touch->view();
            // The touch has lifted and been delivered by feedViews, or a recogniser took it during
            // the wait.
            if (!record.beganHeld || record.cancelledInView || !view) return;
            record.beganHeld = false;
            // Set before the view is called: if its code leads to a cancellation, the view still
            // gets touchesCancelled.
            record.beganDelivered = true;
            view->touchesBegan({touch}, record.event);
        });
    // The common modes: the wait goes on whatever mode the loop runs in.
    NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
}

// True once a view other than the recogniser's own has seen one of its touches begin and still has
// it. For a scroll view's pan, a finger on a button inside counts after the delay; a finger on the
// scroll view itself does not.
bool UIGestureDispatch::contentTouchDelivered(const UIGestureRecognizer& recognizer) {
    auto& state = dispatchState();
    const auto owner = recognizer.view();
    for (const auto& touch : recognizer.touches_) {
        const auto found = state.touches.find(touch.get());
        if (found == state.touches.end()) continue;
        if (found->second.beganDelivered && !found->second.cancelledInView && touch->view() != owner) return true;
    }
    return false;
}

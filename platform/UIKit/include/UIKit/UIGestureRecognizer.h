// Gesture recognisers: objects attached to a view that watch the touches
// landing in it (or in its subviews) before the views see them, and turn them
// into a gesture reported to their targets.
//
// The state machine is the platform's. A discrete gesture (a tap) goes from
// Possible to Recognized or Failed; a continuous one (a pan) from Possible to
// Began, Changed any number of times, then Ended or Cancelled, or Failed before
// it began. The targets hear every change to Began, Changed, Recognized/Ended
// and Cancelled. Once a gesture is over and its touches have lifted, reset()
// runs and the state is Possible again.
//
// Leaving Possible asks the recogniser's own gestureRecognizerShouldBegin,
// that of the views its touches landed in (UIView), and the delegate's: a no
// fails the gesture. A recogniser made to wait for another
// (requireGestureRecognizerToFail) stays Possible until the other fails, and
// fails when the other is recognised. When one recogniser begins or is
// recognised, the others following the same touches that are still Possible
// fail: two gestures are never recognised from one touch at once.
//
// Touches reach the views only after the recognisers have seen them. When a
// recogniser begins or is recognised with cancelsTouchesInView (the default),
// its targets hear it first, then the views get touchesCancelled for its
// touches and nothing more from them;
// with delaysTouchesEnded (the default) a touch's end reaches its view only
// when none of its recognisers can still be recognised.
//
// Main thread only, as all of UIKit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIAction.h"
#include "UIKit/UIGestureRecognizerDelegate.h"
#include "UIKit/UIResponder.h"

class UIEvent;
class UITouch;
class UIView;
class UIGestureRecognizer;

enum UIGestureRecognizerState : long {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizer : public NSObject {
public:
    // A recogniser without targets.
    UIGestureRecognizer();
    // A recogniser with one target and action (see UIKit/UIAction.h): the
    // action gets the recogniser as its sender. Actions are sent to their
    // targets directly; a nil target raises NSInvalidArgumentException.
    UIGestureRecognizer(const id& target, const std::string& action, UIActionFunction code = {});
    ~UIGestureRecognizer() override;

    std::string className() const override { return "UIGestureRecognizer"; }

    // Adds a target and action; the same pair twice is kept once (with the
    // new code). A nil target raises NSInvalidArgumentException.
    void addTarget(const id& target, const std::string& action, UIActionFunction code = {});
    // Removes the pair; a nil target removes every target's, an empty action
    // every action of the target.
    void removeTarget(const id& target, const std::string& action);

    UIGestureRecognizerState state() const { return state_; }

    // The view it is attached to (UIView::addGestureRecognizer), held weakly.
    std::shared_ptr<UIView> view() const { return view_.lock(); }

    // A disabled recogniser gets no touches; disabling it during a gesture
    // cancels the gesture (or fails it before it began).
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& delegate) { delegate_ = delegate; }

    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool delays) { delaysTouchesEnded_ = delays; }

    // This recogniser is recognised only once other has failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other);

    // The centre of the gesture's touches in view's coordinates (the window's
    // for nil); after the touches lifted, where they were last.
    CGPoint locationInView(const UIView* view) const;
    // The touches of the current gesture.
    std::size_t numberOfTouches() const { return touches_.size(); }
    // Raises NSRangeException for an index past numberOfTouches().
    CGPoint locationOfTouch(std::size_t index, const UIView* view) const;

    // Asked when leaving Possible, before the delegate; yes unless overridden.
    virtual bool gestureRecognizerShouldBegin();

protected:
    // What a recogniser of a kind of gesture implements: it follows the
    // touches and sets its state. The touches are those of the event that
    // belong to this recogniser.
    virtual void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    // Runs when the gesture is over and its touches have lifted, before the
    // state goes back to Possible.
    virtual void reset();

    // Moves the state machine; a move the machine does not allow (Began after
    // Ended, anything after Failed) raises NSInternalInconsistencyException.
    void setState(UIGestureRecognizerState state);

    // The touches of the current gesture, in the order they began.
    const UITouchSet& trackedTouches() const { return touches_; }

private:
    friend class UIGestureDispatch;
    friend class UIView;

    void sendActions();

    std::vector<UIAction> actions_;
    UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
    // A change to Began or Recognized held back while a recogniser this one
    // requires to fail is still undecided.
    UIGestureRecognizerState heldState_ = UIGestureRecognizerStatePossible;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<UIGestureRecognizer>> requiredToFail_;
    UITouchSet touches_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesEnded_ = true;
};

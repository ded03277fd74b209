// How a window hands touches to gesture recognisers and views, and what
// happens around a recogniser's change of state: the other recognisers of its
// touches fail, its touches are cancelled in their views, recognisers waiting
// for it go on or fail, and touch ends held back for it reach their views.
//
// The state lives on the main thread: which touches a view has seen began for,
// which were cancelled in their view, which ends are held, and which touches
// on a scroll view's content wait for the pan to decide.
#pragma once

#include <memory>
#include <vector>

#include "UIKit/UIGestureRecognizer.h"

class UIEvent;
class UITouch;
class UIView;
class UIWindow;

class UIGestureDispatch {
public:
    // Delivers the touches of event that belong to window (their window, or
    // none yet for a touch that begins: it is hit-tested in window).
    static void deliver(UIWindow& window, const std::shared_ptr<UIEvent>& event);

    // The moves of a recogniser's state machine (see UIGestureRecognizer.h).
    static void setState(UIGestureRecognizer& recognizer, UIGestureRecognizerState state);
    // Ends the recogniser's part in the touches under way (it was disabled or
    // left its view): a gesture that began is cancelled, one that had not
    // fails, and the recogniser is reset.
    static void abandon(UIGestureRecognizer& recognizer);

    // Whether a touch of the recogniser has reached a view inside the
    // recogniser's view (a scroll view's content has it).
    static bool contentTouchDelivered(const UIGestureRecognizer& recognizer);

private:
    // Content touches: a touch that begins on a view inside a scroll view
    // that delays content touches (and follows the touch with its pan) is held
    // from its view for a moment (see UIKit/UIScrollView.h).
    // What a touch that begins on hitView gets: delivered at once, held, or
    // kept from the view (it stops a scroll view's moving content).
    enum class ContentTouch { Deliver, Hold, Withhold };
    static ContentTouch contentTouchHandling(const std::shared_ptr<UIView>& hitView,
                                             const std::vector<std::shared_ptr<UIGestureRecognizer>>& recognizers);
    static void holdContentTouch(const std::shared_ptr<UITouch>& touch);
    static std::vector<std::shared_ptr<UIGestureRecognizer>> recognizersFor(const std::shared_ptr<UIView>& hitView,
                                                                            const std::shared_ptr<UITouch>& touch);
    static void feedRecognizers(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    static void feedViews(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    // After a change of state: what follows from it (see the top of this file).
    static void stateChanged(UIGestureRecognizer& recognizer, UIGestureRecognizerState from);
    static void fail(UIGestureRecognizer& recognizer);
    static bool shouldBegin(UIGestureRecognizer& recognizer);
    static bool delaysEnd(const UITouch& touch);
    static void pruneRecords();
    static void cancelTouchesInViews(UIGestureRecognizer& recognizer);
    static void resolveHolders(UIGestureRecognizer& decided);
    // What the recognisers it requires to fail say: Wait while one is
    // undecided, Fail when one was recognised, else Go.
    enum class Requirement { Go, Wait, Fail };
    static Requirement requirementsOf(const UIGestureRecognizer& recognizer);
    // Still following touches and possible: it may yet be recognised.
    static bool undecided(const UIGestureRecognizer& recognizer);
    static void releaseHeldEnds();
    static void resetIfOver(UIGestureRecognizer& recognizer);
    static void resetNow(UIGestureRecognizer& recognizer);
};

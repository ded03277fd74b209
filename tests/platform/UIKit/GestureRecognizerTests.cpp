/*
 * Sends scripted touches to views with tap and pan recognisers and checks which actions and view
 * callbacks follow, and in what order. The fixture's target and its view write into one log, so an
 * expected list fixes the order between the two sides as well as within each. A test attaches its
 * recognisers, lets the target listen to them, plays touches through the sender, and advances the
 * manual clock where a waiting gesture has to time out. Handlers read translation and velocity
 * while the action is being sent. The last test skips touches and drives the state machine
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoopClock.h"
#include "TestSupport/Raises.h"
#include "TouchSender.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace GestureRecognizerTests {

// By the state's value: possible, began, changed, ended, cancelled, failed.
const char* stateText(UIGestureRecognizerState state) {
    // Indexed directly by the enum's value, so the order here must match it, and a state added to
    // the enum needs its name at the same position.
    static const char* const names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
    return names[state];
}

using Log = std::vector<std::string>;

// The target of the recognisers: writes "name state" for each action.
class Target : public NSObject {
public:
    // Views hold a raw pointer to this vector, so tests empty it with clear() between cases and
    // leave the object itself in place.
    Log log;
    // This and velocities gain one entry for each action of a pan and none for a tap, so their
    // indexes count the pan's actions: 0 is the one that began it.
    std::vector<CGPoint> translations;
    std::vector<CGPoint> velocities;

    // A target and action that log under name.
    void listen(UIGestureRecognizer& recognizer, const std::string& name) {
        // shared_from_this() needs a target owned by a shared_ptr, as the fixture's is. The
        // closure captures the name alone and takes target and sender from its arguments, so it
        // keeps neither of them alive.
        recognizer.addTarget(shared_from_this(), "handle:", [name](const id& target, const id& sender, const id&) {
            auto& self = static_cast<Target&>(*target);
            auto& gesture = static_cast<UIGestureRecognizer&>(*sender);
            self.log.push_back(name + " " + stateText(gesture.state()));
            // The cast gives null for a tap, which is then logged without a translation or
            // velocity.
            if (auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(sender)) {
                self.translations.push_back(pan->translationInView(nullptr));
                self.velocities.push_back(pan->velocityInView(nullptr));
            }
        });
    }
};

class RecordingView : public UIView {
public:
    // Not owned. While it is null the view records nothing; otherwise the vector must outlive the
    // touches sent to the view.
    Log* log = nullptr;
    // None of the four overrides calls UIView's version, so a touch goes no further from here and
    // is logged once, even when the superview writes to the same log.
    void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { note("view began"); }
    void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { note("view moved"); }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { note("view ended"); }
    void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { note("view cancelled"); }

private:
    void note(const char* text) {
        if (log) log->push_back(text);
    }
};

class UIKitGestureRecognizer : public ::testing::Test {
protected:
    // The members are built before this body runs, so the target's log exists when the view is
    // pointed at it.
    UIKitGestureRecognizer() {
        window->setHidden(false);
        window->addSubview(view);
        view->log = &target->log;
    }

    // The target's log and the view's, in one order.
    const Log& log() const { return target->log; }

    // Declared ahead of the sender, which is constructed from the clock and the window; members
    // are initialised in the order they are declared.
    NSManualClock clock;
    std::shared_ptr<UIWindow> window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    // Covers the top 400 points of the window. The touches in these tests start inside it, so they
    // land on this view or on a subview placed over them.
    std::shared_ptr<RecordingView> view = UIView::make<RecordingView>(CGRectMake(0, 0, 320, 400));
    std::shared_ptr<Target> target = std::make_shared<Target>();
    TouchSender fingers{clock, window};
};

// Runs every row against a fresh recogniser on the same view. When a tap is recognised its action
// is logged before the view hears that its touch was cancelled; when it is not, the view gets an
// ordinary end.
TEST_F(UIKitGestureRecognizer, TapsAreRecognisedWithinTheirRules) {
    struct Case {
        const char* name;
        std::size_t taps;
        std::size_t touches;
        std::function<void(TouchSender&, NSManualClock&)> script;
        Log expected;
    } cases[] = {
        {"one tap",
         1,
         1,
         [](TouchSender& f, NSManualClock&) { f.tap(CGPointMake(100, 100)); },
         {"view began", "tap ended", "view cancelled"}},
        {"a drift within 10 points",
         1,
         1,
         [](TouchSender& f, NSManualClock&) {
             f.down(CGPointMake(100, 100));
             // 6 across and 8 down is a distance of exactly 10, so this row sits on the limit and
             // shows that the limit itself still counts as a tap.
             f.move(CGPointMake(106, 108));
             f.up();
         },
         {"view began", "view moved", "tap ended", "view cancelled"}},
        {"a drift beyond 10 points",
         1,
         1,
         [](TouchSender& f, NSManualClock&) {
             f.down(CGPointMake(100, 100));
             // 7 across and 8 down is about 10.6 points, just past the limit. The tap fails, and
             // the view sees the touch through to its normal end.
             f.move(CGPointMake(107, 108));
             f.up();
         },
         {"view began", "view moved", "view ended"}},
        {"two taps 0.3 s apart",
         2,
         1,
         [](TouchSender& f, NSManualClock& clock) {
             f.tap(CGPointMake(100, 100));
             // Shorter than the 0.35 s a double tap waits after a lift, so the gesture is still
             // open when the second touch arrives.
             clock.advance(0.3);
             f.tap(CGPointMake(102, 101), 2);
         },
         // The first tap's end waits for the gesture, which takes both touches.
         {"view began", "view began", "tap ended", "view cancelled", "view cancelled"}},
        {"a second tap too late",
         2,
         1,
         [](TouchSender& f, NSManualClock& clock) {
             f.tap(CGPointMake(100, 100));
             // The wait runs out during this advance, so the first end is delivered before the
             // second touch goes down. That touch then counts as the first tap of a new gesture.
             clock.advance(0.4);
             f.tap(CGPointMake(100, 100));
         },
         // The first end reaches the view when the gesture fails, 0.35 s after the lift.
         {"view began", "view ended", "view began", "view ended"}},
        {"one finger where two are needed",
         1,
         2,
         [](TouchSender& f, NSManualClock&) { f.tap(CGPointMake(100, 100)); },
         {"view began", "view ended"}},
        {"two fingers",
         1,
         2,
         [](TouchSender& f, NSManualClock&) {
             const auto first = f.down(CGPointMake(100, 100));
             const auto second = f.down(CGPointMake(150, 100));
             // The fingers are lifted one after the other, and the tap is still recognised once
             // both are up. The recogniser counts both touches although the view was told of just
             // the first.
             f.up(first);
             f.up(second);
         },
         // The view takes one touch at a time (multipleTouchEnabled is off).
         {"view began", "tap ended", "view cancelled"}},
        {"a cancelled touch",
         1,
         1,
         [](TouchSender& f, NSManualClock&) {
             f.down(CGPointMake(100, 100));
             // The system's cancel makes the recogniser fail without an action, so the log holds
             // the view's two entries and no line for the tap.
             f.cancel();
         },
         {"view began", "view cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target->log.clear();
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->setNumberOfTapsRequired(c.taps);
        tap->setNumberOfTouchesRequired(c.touches);
        target->listen(*tap, "tap");
        view->addGestureRecognizer(tap);
        c.script(fingers, clock);
        // Longer than the 0.35 s wait, so a double tap still hoping for its second touch fails
        // here and hands the held end to the view. Without it the late-tap row would lack its last
        // \"view ended\".
        clock.advance(1);
        EXPECT_EQ(log(), c.expected);
        EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible);  // reset for the next gesture
        // The next row adds its own recogniser; one left behind would go on taking touches and
        // logging under the same name.
        view->removeGestureRecognizer(tap);
    }
}

TEST_F(UIKitGestureRecognizer, ADisabledTapRecognizerLeavesTheTouchesToTheView) {
    auto tap = std::make_shared<UITapGestureRecognizer>();
    target->listen(*tap, "tap");
    view->addGestureRecognizer(tap);
    // A disabled recogniser stays attached but takes no part: the first tap reaches the view as a
    // plain began and ended. Enabling it again is enough for the next tap to be recognised.
    tap->setEnabled(false);
    fingers.tap(CGPointMake(100, 100));
    tap->setEnabled(true);
    fingers.tap(CGPointMake(100, 100));
    EXPECT_EQ(log(), (Log{"view began", "view ended", "view began", "tap ended", "view cancelled"}));
}

TEST_F(UIKitGestureRecognizer, ARecognizerOnAnAncestorSeesTheTouchesOfItsSubviews) {
    // Shares the label and the log with the view around it, so a single \"view began\" shows that
    // the touch went to the child and not to both.
    auto child = UIView::make<RecordingView>(CGRectMake(50, 50, 50, 50));
    child->log = &target->log;
    view->addSubview(child);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    target->listen(*tap, "tap");
    window->addGestureRecognizer(tap);
    fingers.tap(CGPointMake(60, 60));
    EXPECT_EQ(log(), (Log{"view began", "tap ended", "view cancelled"}));
    // The recogniser reports the view it is attached to, not the child that was touched.
    EXPECT_EQ(tap->view(), window);
}

TEST_F(UIKitGestureRecognizer, APanFollowsTheFingerWithTranslationAndVelocity) {
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    target->listen(*pan, "pan");
    view->addGestureRecognizer(pan);
    // 100 points right and 40 down in 0.5 s, in four moves of 1/8 s.
    fingers.drag(CGPointMake(50, 100), CGPointMake(150, 140), 0.5, 4);
    // Four moves and the lift make five actions: the first move, about 27 points long, begins the
    // pan, three more change it, and the lift ends it.
    EXPECT_EQ(log(), (Log{"view began", "pan began", "view cancelled", "pan changed", "pan changed", "pan changed",
                          "pan ended"}));
    ASSERT_EQ(target->translations.size(), 5u);
    EXPECT_EQ(target->translations[0].x, 25);  // the movement before it began counts
    EXPECT_EQ(target->translations[0].y, 10);
    // The lift adds no movement, so the ended action still reports the whole drag.
    EXPECT_EQ(target->translations[4].x, 100);
    EXPECT_EQ(target->translations[4].y, 40);
    ASSERT_EQ(target->velocities.size(), 5u);
    for (const CGPoint velocity : target->velocities) {
        // Each move covers 25 by 10 points in 0.125 s, which is 200 and 80 points per second. The
        // steps are exact in binary, so plain equality holds, at the release too.
        EXPECT_EQ(velocity.x, 200);
        EXPECT_EQ(velocity.y, 80);
    }
}

TEST_F(UIKitGestureRecognizer, PanTranslationAndVelocityAreInTheViewAskedAbout) {
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    view->addGestureRecognizer(pan);
    auto scaled = UIView::make<UIView>(CGRectMake(0, 0, 100, 100));
    // Doubling about the centre spreads this view over -50 to 150 both ways, clear of the drag at
    // y 300, so the touches still reach the view with the pan.
    scaled->setTransform(CGAffineTransformMakeScale(2, 2));
    window->addSubview(scaled);
    CGPoint inScaled{};
    CGPoint velocityInScaled{};
    CGPoint afterReset{};
    // A handler that moves a view by each step and starts again from zero.
    pan->addTarget(target, "moved:", [&](const id&, const id&, const id&) {
        // By the lift the translation has been reset and nothing has moved since, so reading it
        // again would overwrite the last step with zero.
        if (pan->state() == UIGestureRecognizerStateEnded) return;
        inScaled = pan->translationInView(scaled.get());
        velocityInScaled = pan->velocityInView(scaled.get());
        // Clears the translation but leaves the velocity alone: the second action still reads 80,
        // from 20 points in 0.125 s, or 160 points per second, halved by the scale.
        pan->setTranslation(CGPointZero, scaled.get());
        afterReset = pan->translationInView(nullptr);
    });
    fingers.drag(CGPointMake(50, 300), CGPointMake(90, 300), 0.25, 2);
    EXPECT_EQ(inScaled.x, 10);  // the last 20-point step, halved
    EXPECT_EQ(inScaled.y, 0);
    EXPECT_EQ(velocityInScaled.x, 80);
    EXPECT_EQ(afterReset.x, 0);
}

TEST_F(UIKitGestureRecognizer, APanThatDoesNotMoveFarEnoughFails) {
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    target->listen(*pan, "pan");
    view->addGestureRecognizer(pan);
    // Two moves of 4 by 3 points end exactly 10 points from the start. A pan needs more than that,
    // so it does not begin and the view keeps every touch.
    fingers.drag(CGPointMake(100, 100), CGPointMake(108, 106), 0.5, 2);
    EXPECT_EQ(log(), (Log{"view began", "view moved", "view moved", "view ended"}));
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible);
}

// A delegate with the side menu's rules: a drag does not begin at 600 points
// per second or more to the right, nor when it is more vertical than
// horizontal; a release faster than 800 points per second bounces.
class MenuDragRules : public UIGestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override {
        // The cast is unchecked, so this delegate may be given to pan recognisers only.
        auto& pan = static_cast<UIPanGestureRecognizer&>(recognizer);
        const CGPoint velocity = pan.velocityInView(recognizer.view().get());
        // Just the rightward speed is limited: -900 passes, 599 passes and 600 is refused.
        if (velocity.x >= 600) return false;
        const CGPoint translation = pan.translationInView(recognizer.view().get());
        // The comparison is strict, so a drag at exactly 45 degrees does not begin.
        return std::abs(translation.x) > std::abs(translation.y);
    }
};

TEST_F(UIKitGestureRecognizer, VelocityIsExactAtTheDragLimits) {
    struct Case {
        double speed;  // points per second, to the right (negative: left)
        bool begins;
        bool bounces;  // released above 800
    } cases[] = {
        {599, true, false},  {600, false, false}, {601, false, false}, {-900, true, true},
        {-800, true, false}, {-801, true, true},  {200, true, false},
    };
    auto rules = std::make_shared<MenuDragRules>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        target->log.clear();
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        pan->setDelegate(rules);
        target->listen(*pan, "pan");
        view->addGestureRecognizer(pan);
        double releaseSpeed = 0;
        // A second action beside the logging one; both run for this recogniser. It captures locals
        // of this pass of the loop by reference, which holds because the recogniser is removed
        // before the pass ends.
        pan->addTarget(target, "released:", [&](const id&, const id&, const id&) {
            if (pan->state() == UIGestureRecognizerStateEnded)
                releaseSpeed = std::abs(pan->velocityInView(view.get()).x);
        });
        // Eighths of a second and of a point: the arithmetic is exact.
        fingers.drag(CGPointMake(160, 200), CGPointMake(160 + c.speed / 2, 200), 0.5, 4);
        // The first entry is the view's began, so the second tells whether the delegate let the
        // pan start on the first move.
        EXPECT_EQ(!log().empty() && log()[1] == "pan began", c.begins);
        if (c.begins) {
            // Checked just for drags that began, since a refused one leaves the release speed at
            // 0. The speed is taken without its sign: -801 counts as 801 and bounces, -800 does
            // not.
            EXPECT_EQ(releaseSpeed > 800, c.bounces) << releaseSpeed;
        }
        view->removeGestureRecognizer(pan);
    }
}

// The same 10-point distance separates the two gestures: a drag of 50-point moves fails the tap
// and begins the pan on its first move, while a 5-point drift stays a tap and the pan remains
// silent.
TEST_F(UIKitGestureRecognizer, ATapAndAPanOnOneViewShareTheTouches) {
    struct Case {
        const char* name;
        std::function<void(TouchSender&)> script;
        Log expected;
    } cases[] = {
        {"a tap", [](TouchSender& f) { f.tap(CGPointMake(100, 100)); }, {"view began", "tap ended", "view cancelled"}},
        {"a drag",
         [](TouchSender& f) { f.drag(CGPointMake(100, 100), CGPointMake(200, 100), 0.25, 2); },
         {"view began", "pan began", "view cancelled", "pan changed", "pan ended"}},
        {"a small drift",
         [](TouchSender& f) { f.drag(CGPointMake(100, 100), CGPointMake(105, 100), 0.25, 1); },
         {"view began", "view moved", "tap ended", "view cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target->log.clear();
        auto tap = std::make_shared<UITapGestureRecognizer>();
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        target->listen(*tap, "tap");
        target->listen(*pan, "pan");
        view->addGestureRecognizer(tap);
        view->addGestureRecognizer(pan);
        c.script(fingers);
        EXPECT_EQ(log(), c.expected);
        view->removeGestureRecognizer(tap);
        view->removeGestureRecognizer(pan);
    }
}

TEST_F(UIKitGestureRecognizer, ASingleTapWaitsForTheDoubleTapToFail) {
    auto single = std::make_shared<UITapGestureRecognizer>();
    auto twice = std::make_shared<UITapGestureRecognizer>();
    twice->setNumberOfTapsRequired(2);
    // The single tap now holds back its action until the double tap has failed, and is dropped if
    // the double tap succeeds.
    single->requireGestureRecognizerToFail(twice);
    target->listen(*single, "single");
    target->listen(*twice, "double");
    view->addGestureRecognizer(single);
    view->addGestureRecognizer(twice);

    fingers.tap(CGPointMake(100, 100));
    clock.advance(0.3);
    // The finger is already up, yet neither the action nor the view's end has been logged: both
    // wait on the double tap.
    EXPECT_EQ(log(), (Log{"view began"}));
    clock.advance(0.1);  // 0.35 s after the lift the double tap has failed
    EXPECT_EQ(log(), (Log{"view began", "single ended", "view cancelled"}));

    target->log.clear();
    fingers.tap(CGPointMake(100, 100));
    clock.advance(0.2);
    fingers.tap(CGPointMake(100, 100), 2);
    // Time for a late single tap to show itself if it were still pending. Both touches belong to
    // the double tap, so the view gets two cancels.
    clock.advance(1);
    EXPECT_EQ(log(), (Log{"view began", "view began", "double ended", "view cancelled", "view cancelled"}));
}

class Gatekeeper : public UIGestureRecognizerDelegate {
public:
    // Both flags are read when the recogniser asks, so a test can change them between two touches
    // without a new delegate.
    bool begin = true;
    bool receive = true;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return begin; }
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UITouch&) override { return receive; }
};

TEST_F(UIKitGestureRecognizer, TheDelegateDecidesWhatBeginsAndWhatIsSeen) {
    auto gatekeeper = std::make_shared<Gatekeeper>();
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->setDelegate(gatekeeper);
    target->listen(*tap, "tap");
    view->addGestureRecognizer(tap);

    // Here the recogniser sees the touch and is refused when it wants to recognise the tap; with
    // receive off, below, the touch is kept from it altogether. The view's log is the same in both
    // cases.
    gatekeeper->begin = false;
    fingers.tap(CGPointMake(100, 100));
    EXPECT_EQ(log(), (Log{"view began", "view ended"}));

    target->log.clear();
    gatekeeper->begin = true;
    gatekeeper->receive = false;
    fingers.tap(CGPointMake(100, 100));
    EXPECT_EQ(log(), (Log{"view began", "view ended"}));
    EXPECT_EQ(tap->numberOfTouches(), 0u);
}

// A view that, like a button, keeps its own taps from the recognizers of the
// views around it.
class KeepsItsTaps : public RecordingView {
public:
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override {
        // Allows recognisers attached to this view itself and any that are not taps; a tap
        // recogniser of another view is refused.
        return recognizer.view().get() == this || !dynamic_cast<UITapGestureRecognizer*>(&recognizer);
    }
};

TEST_F(UIKitGestureRecognizer, TheTouchedViewCanKeepAGestureFromBeginning) {
    auto button = UIView::make<KeepsItsTaps>(CGRectMake(0, 0, 50, 50));
    button->log = &target->log;
    view->addSubview(button);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    target->listen(*tap, "tap");
    target->listen(*pan, "pan");
    view->addGestureRecognizer(tap);
    view->addGestureRecognizer(pan);

    fingers.tap(CGPointMake(10, 10));
    // Starts on the button, where only taps are refused. The single 30-point move begins the pan
    // and the lift ends it, so no \"pan changed\" appears.
    fingers.drag(CGPointMake(10, 10), CGPointMake(40, 10), 0.25, 1);
    fingers.tap(CGPointMake(100, 100));
    EXPECT_EQ(log(), (Log{"view began", "view ended", "view began", "pan began", "view cancelled", "pan ended",
                          "view began", "tap ended", "view cancelled"}));
}

TEST_F(UIKitGestureRecognizer, WithoutCancellingTheViewKeepsItsTouches) {
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    // The view goes on receiving moves and the end after the pan has begun. For each event the
    // pan's action is logged before the view's callback.
    pan->setCancelsTouchesInView(false);
    target->listen(*pan, "pan");
    view->addGestureRecognizer(pan);
    fingers.drag(CGPointMake(100, 100), CGPointMake(200, 100), 0.25, 2);
    EXPECT_EQ(log(),
              (Log{"view began", "pan began", "view moved", "pan changed", "view moved", "pan ended", "view ended"}));
}

TEST_F(UIKitGestureRecognizer, DisablingOrRemovingDuringADragCancelsIt) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "disabled");
        target->log.clear();
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        target->listen(*pan, "pan");
        view->addGestureRecognizer(pan);
        fingers.down(CGPointMake(100, 100));
        // Far enough to begin the pan, which cancels the view's touch. That is why the view logs
        // nothing more when the pan itself is cancelled.
        fingers.move(CGPointMake(150, 100));
        if (remove) {
            view->removeGestureRecognizer(pan);
        } else {
            pan->setEnabled(false);
        }
        // The finger is still down, but the recogniser no longer follows it and the view's touch
        // is over, so this move and the lift leave no entry.
        fingers.move(CGPointMake(200, 100));
        fingers.up();
        EXPECT_EQ(log(), (Log{"view began", "pan began", "view cancelled", "pan cancelled"}));
        EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible);
        EXPECT_EQ(pan->view(), remove ? nullptr : view);
        // Needed after the disabled pass, where the recogniser is still attached; after the
        // removed pass there is nothing left to take off.
        view->removeGestureRecognizer(pan);
    }
}

TEST_F(UIKitGestureRecognizer, LocationIsTheCentreOfTheTouches) {
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->setNumberOfTouchesRequired(2);
    view->addGestureRecognizer(tap);
    auto child = UIView::make<UIView>(CGRectMake(100, 50, 100, 100));
    view->addSubview(child);
    fingers.down(CGPointMake(100, 100));
    fingers.down(CGPointMake(200, 140));
    EXPECT_EQ(tap->numberOfTouches(), 2u);
    // The mean of the two touches: (100 + 200) / 2 is 150 and (100 + 140) / 2 is 120. In the
    // child, whose origin is at (100, 50), that is (50, 70).
    EXPECT_EQ(tap->locationInView(nullptr).x, 150);
    EXPECT_EQ(tap->locationInView(nullptr).y, 120);
    EXPECT_EQ(tap->locationInView(child.get()).x, 50);
    EXPECT_EQ(tap->locationInView(child.get()).y, 70);
    EXPECT_EQ(tap->locationOfTouch(1, child.get()).x, 100);
    // Indexes run from 0, so with two touches down 2 is the first one out of range.
    EXPECT_RAISES(NSRangeException, tap->locationOfTouch(2, nullptr));
}

// A recogniser of a made-up gesture that tries moves the machine refuses.
class Unruly : public UIGestureRecognizer {
public:
    // Passes the state straight on to setState, so moves can be tried that no sequence of touches
    // would ask for.
    void go(UIGestureRecognizerState state) { setState(state); }
};

TEST(UIKitGestureRecognizerStates, RefuseMovesTheMachineDoesNotAllow) {
    auto unruly = std::make_shared<Unruly>();
    // From possible, a gesture cannot change or be cancelled, because it has not begun.
    EXPECT_RAISES(NSInternalInconsistencyException, unruly->go(UIGestureRecognizerStateChanged));
    EXPECT_RAISES(NSInternalInconsistencyException, unruly->go(UIGestureRecognizerStateCancelled));
    unruly->go(UIGestureRecognizerStateBegan);
    unruly->go(UIGestureRecognizerStateChanged);
    // Once begun, a gesture can no longer fail, begin again or be put back to possible by hand.
    EXPECT_RAISES(NSInternalInconsistencyException, unruly->go(UIGestureRecognizerStateFailed));
    EXPECT_RAISES(NSInternalInconsistencyException, unruly->go(UIGestureRecognizerStatePossible));
    EXPECT_RAISES(NSInternalInconsistencyException, unruly->go(UIGestureRecognizerStateBegan));
    // A refused move leaves the state as it was.
    EXPECT_EQ(unruly->state(), UIGestureRecognizerStateChanged);

    auto tap = std::make_shared<UITapGestureRecognizer>();
    EXPECT_RAISES(NSInvalidArgumentException, tap->setNumberOfTapsRequired(0));
    EXPECT_RAISES(NSInvalidArgumentException, tap->addTarget(nullptr, "tap:"));
    // A recogniser waiting for its own failure could not come to a decision, so the requirement is
    // refused when it is made.
    EXPECT_RAISES(NSInvalidArgumentException, tap->requireGestureRecognizerToFail(tap));
}

}  // namespace GestureRecognizerTests

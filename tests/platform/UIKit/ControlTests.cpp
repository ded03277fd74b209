/*
 * Checks how a control turns touches into events, states and tracking calls, and how those events
 * reach their targets and actions. The tests on the fixture play scripted touches through one
 * sender into a window holding a control, while a listener writes each event it receives into a
 * log that is compared whole, order included. Later tests replace the logging listener with
 * receivers and named actions, to show which arguments an action gets and how an action without a
 * target is looked up along the responder chain. The touch sender and the window share one manual
 * clock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSSet.h"
#include "TestSupport/Raises.h"
#include "TouchSender.h"
#include "UIKit/UIAction.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace ControlTests {

using Log = std::vector<std::string>;

// Ties one event bit to the word the expected logs use for it.
struct EventName {
    UIControlEvents event;
    const char* name;
};

// Only events listed here reach a log. Editing events are left out, so a control that sent one
// would not fail a comparison of logs.
constexpr EventName kEventNames[] = {
    {UIControlEventTouchDown, "down"},
    {UIControlEventTouchDownRepeat, "down repeat"},
    {UIControlEventTouchDragInside, "drag inside"},
    {UIControlEventTouchDragOutside, "drag outside"},
    {UIControlEventTouchDragEnter, "drag enter"},
    {UIControlEventTouchDragExit, "drag exit"},
    {UIControlEventTouchUpInside, "up inside"},
    {UIControlEventTouchUpOutside, "up outside"},
    {UIControlEventTouchCancel, "cancel"},
    {UIControlEventValueChanged, "value changed"},
};

// Listens to every touch event of a control, one action per event, and notes
// the control's highlight with each.
class Listener : public NSObject {
public:
    // Entries in order of arrival, with " (lit)" added when the control was highlighted at the
    // moment the action ran.
    Log log;

    // The listener must already be owned by a shared_ptr, since shared_from_this is used for the
    // target. Each event gets an action name of its own, built from its number, because a control
    // joins events added under the same target and name into one pair. The lambda holds its own
    // copy of the text and reaches the listener through the target argument, so it does not keep
    // the listener alive.
    void listen(UIControl& control) {
        for (const auto& [event, name] : kEventNames) {
            const std::string text = name;
            control.addTarget(
                shared_from_this(), std::string("on") + std::to_string(event) + ":", event,
                [text](const id& target, const id& sender, const id&) {
                    // The highlight is read from the sender during the call, so the log shows the
                    // state the control had when it sent the event, not the one it settles into
                    // later.
                    auto& control = static_cast<UIControl&>(*sender);
                    static_cast<Listener&>(*target).log.push_back(text + (control.isHighlighted() ? " (lit)" : ""));
                });
        }
    }
};

// Members are built in the order they are declared, and the order matters: the sender at the end
// is made from the clock and the window above it. The fixture holds the listener itself, as being
// a target does not keep an object alive.
class UIKitControl : public ::testing::Test {
protected:
    // The window is shown first because hidden views take no touches.
    UIKitControl() {
        window->setHidden(false);
        window->addSubview(control);
        listener->listen(*control);
    }

    NSManualClock clock;
    std::shared_ptr<UIWindow> window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    // 100 x 40 at (100, 200): inside, with the 70-point margin, is x 30 to 270, y 130 to 310.
    std::shared_ptr<UIControl> control = UIView::make<UIControl>(CGRectMake(100, 200, 100, 40));
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    TouchSender fingers{clock, window};
};

// All cases run on the same control and the same sender, so each script has to finish its touch
// with a lift or a cancel before the next one starts.
TEST_F(UIKitControl, TouchesBecomeControlEvents) {
    struct Case {
        const char* name;
        std::function<void(TouchSender&)> script;
        Log expected;
    } cases[] = {
        {"a tap", [](TouchSender& f) { f.tap(CGPointMake(150, 220)); }, {"down (lit)", "up inside"}},
        {"a second tap",
         [](TouchSender& f) { f.tap(CGPointMake(150, 220), 2); },
         {"down (lit)", "down repeat (lit)", "up inside"}},
        {"a drag within the margin",
         [](TouchSender& f) {
             f.down(CGPointMake(150, 220));
             // This point is 65 points beyond both the right edge at 200 and the bottom edge at
             // 240. That is inside the 70-point margin, so the control stays lit and the lift
             // counts as inside.
             f.move(CGPointMake(265, 305));
             f.up();
         },
         {"down (lit)", "drag inside (lit)", "up inside"}},
        {"a drag out",
         [](TouchSender& f) {
             f.down(CGPointMake(150, 220));
             // At y 312 the finger is 2 points past the limit of 310. The first move outside sends
             // only the exit; it takes the second one, to 400, to send a drag outside.
             f.move(CGPointMake(150, 312));
             f.move(CGPointMake(150, 400));
             f.up();
         },
         {"down (lit)", "drag exit", "drag outside", "up outside"}},
        {"a drag out and back in",
         [](TouchSender& f) {
             f.down(CGPointMake(150, 220));
             // x 290 is past the limit of 270 and x 260 is back within it. Coming back sends the
             // enter alone and lights the control again; the move after that is an ordinary drag
             // inside.
             f.move(CGPointMake(290, 220));
             f.move(CGPointMake(260, 220));
             f.move(CGPointMake(150, 230));
             f.up();
         },
         {"down (lit)", "drag exit", "drag enter (lit)", "drag inside (lit)", "up inside"}},
        {"a lift outside the margin after a jump",
         [](TouchSender& f) {
             f.down(CGPointMake(150, 220));
             // A single move from inside to far outside gives one exit and no drag outside, since
             // no further move follows before the lift.
             f.move(CGPointMake(10, 10));
             f.up();
         },
         {"down (lit)", "drag exit", "up outside"}},
        {"a cancelled touch",
         [](TouchSender& f) {
             f.down(CGPointMake(150, 220));
             f.cancel();
         },
         {"down (lit)", "cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener->log.clear();
        c.script(fingers);
        EXPECT_EQ(listener->log, c.expected);
        // However the touch ended, nothing of it may stay behind in the control.
        EXPECT_FALSE(control->isHighlighted());
        EXPECT_FALSE(control->isTracking());
    }
}

TEST_F(UIKitControl, ADisabledControlSwallowsTouchesAndSendsNothing) {
    auto below = UIView::make<UIControl>(CGRectMake(0, 0, 320, 568));
    // The second control fills the window beneath the first. Its empty log shows that the disabled
    // control still takes the hit and does not let the touch fall through to what lies behind it.
    window->insertSubviewBelow(below, control.get());
    auto belowListener = std::make_shared<Listener>();
    belowListener->listen(*below);
    control->setEnabled(false);
    fingers.tap(CGPointMake(150, 220));
    EXPECT_TRUE(listener->log.empty());
    EXPECT_TRUE(belowListener->log.empty());
    EXPECT_EQ(control->state(), UIControlStateDisabled);
}

TEST_F(UIKitControl, StatesCombineAsBits) {
    EXPECT_EQ(control->state(), UIControlStateNormal);
    control->setSelected(true);
    control->setHighlighted(true);
    EXPECT_EQ(control->state(), UIControlStateSelected | UIControlStateHighlighted);
    // Disabling adds its bit and leaves the selected and highlighted bits as they were.
    control->setEnabled(false);
    EXPECT_EQ(control->state(), UIControlStateSelected | UIControlStateHighlighted | UIControlStateDisabled);
}

// Records the tracking calls; can refuse to go on after the first call.
class TrackingControl : public UIControl {
public:
    Log calls;
    // Returned from the begin call. False ends the tracking calls for that touch only; the next
    // touch asks again.
    bool keepTracking = true;

    bool beginTrackingWithTouch(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>&) override {
        calls.push_back("begin");
        return keepTracking;
    }
    bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>&) override {
        // The log records the inside flag as 0 or 1, and x in the control's own coordinates cut to
        // a whole number.
        calls.push_back("continue inside=" + std::to_string(isTouchInside()) +
                        " x=" + std::to_string(static_cast<int>(touch->locationInView(this).x)));
        return true;
    }
    void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>&) override {
        // A missing touch gets a text of its own, so an end call without one would show up in the
        // comparison.
        calls.push_back(touch ? "end" : "end without touch");
    }
    void cancelTrackingWithEvent(const std::shared_ptr<UIEvent>&) override { calls.push_back("cancel"); }
};

// Each round plays two touches, one lifted and one cancelled. A control that declines gets two
// begin calls and nothing else, yet its listener logs the same five events as the one that keeps
// tracking.
TEST_F(UIKitControl, TrackingMethodsFollowTheTouchUntilTheyDecline) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "tracking" : "declined");
        auto tracked = UIView::make<TrackingControl>(CGRectMake(0, 0, 50, 50));
        tracked->keepTracking = keep;
        window->addSubview(tracked);
        auto trackedListener = std::make_shared<Listener>();
        trackedListener->listen(*tracked);
        fingers.down(CGPointMake(10, 10));
        fingers.move(CGPointMake(30, 10));
        fingers.up();
        fingers.down(CGPointMake(10, 10));
        fingers.cancel();
        if (keep) {
            EXPECT_EQ(tracked->calls, (Log{"begin", "continue inside=1 x=30", "end", "begin", "cancel"}));
        } else {
            EXPECT_EQ(tracked->calls, (Log{"begin", "begin"}));
        }
        // The events do not depend on it.
        EXPECT_EQ(trackedListener->log, (Log{"down (lit)", "drag inside (lit)", "up inside", "down (lit)", "cancel"}));
        // Takes this round's control off the window before the next round puts a new one in the
        // same place.
        tracked->removeFromSuperview();
    }
}

TEST_F(UIKitControl, APanOnTheControlCancelsItsTouchAfterTouchDown) {
    // The side menu's button: touch down starts a drag that the button's own
    // pan recogniser takes over, so the button never sees its touch up.
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    Log panLog;
    pan->addTarget(listener, "pan:", [&](const id&, const id&, const id&) { panLog.push_back("pan"); });
    control->addGestureRecognizer(pan);
    // The drag ends at x 250, still inside the limit of 270. Without the pan it would log drags
    // inside and an up inside, so the cancel can only come from the recogniser taking the touch.
    fingers.drag(CGPointMake(110, 220), CGPointMake(250, 220), 0.25, 2);
    EXPECT_EQ(listener->log, (Log{"down (lit)", "cancel"}));
    EXPECT_EQ(panLog.size(), 3u);
}

// Target-action.

class Receiver : public NSObject {
public:
    Log log;
};

TEST_F(UIKitControl, TargetsAndActionsAreKeptPerPair) {
    // A fresh control hides the fixture's one, which already has the listener as a target and
    // would upset the counts below.
    auto control = UIView::make<UIControl>(CGRectMake(0, 0, 10, 10));
    auto first = std::make_shared<Receiver>();
    auto second = std::make_shared<Receiver>();
    // With no targets the answer is null, not an empty set.
    EXPECT_EQ(control->allTargets(), nullptr);

    control->addTarget(first, "tapped:", UIControlEventTouchUpInside);
    control->addTarget(first, "tapped:", UIControlEventTouchDown);  // the same pair: events join
    control->addTarget(first, "changed", UIControlEventValueChanged);
    control->addTarget(second, "tapped:", UIControlEventTouchUpInside);
    control->addTarget(nullptr, "done:", UIControlEventEditingDidEnd);
    EXPECT_EQ(control->allControlEvents(), UIControlEventTouchUpInside | UIControlEventTouchDown |
                                               UIControlEventValueChanged | UIControlEventEditingDidEnd);
    EXPECT_EQ(control->actionsForTarget(first, UIControlEventTouchDown), (std::vector<std::string>{"tapped:"}));
    EXPECT_EQ(control->actionsForTarget(first, UIControlEventAllEvents),
              (std::vector<std::string>{"tapped:", "changed"}));
    EXPECT_EQ(control->actionsForTarget(nullptr, UIControlEventAllEditingEvents), (std::vector<std::string>{"done:"}));
    EXPECT_TRUE(control->actionsForTarget(second, UIControlEventTouchDown).empty());
    const auto targets = control->allTargets();
    ASSERT_TRUE(targets);
    // The three are first, second and NSNull, which stands in the set for the null target.
    EXPECT_EQ(targets->count(), 3u);
    EXPECT_TRUE(targets->containsObject(first));
    EXPECT_TRUE(targets->containsObject(NSNull::null()));

    // Only the named event leaves the joined pair; touch up inside stays with it.
    control->removeTarget(first, "tapped:", UIControlEventTouchDown);
    EXPECT_EQ(control->actionsForTarget(first, UIControlEventTouchUpInside), (std::vector<std::string>{"tapped:"}));
    control->removeTarget(first, "", UIControlEventAllEvents);  // every action of first
    EXPECT_TRUE(control->actionsForTarget(first, UIControlEventAllEvents).empty());
    // By now only second still has touch up inside, so removing it for every target leaves just
    // the null target's editing event.
    control->removeTarget(nullptr, "", UIControlEventTouchUpInside);  // every target's
    EXPECT_EQ(control->allControlEvents(), UIControlEventEditingDidEnd);
}

// The colons in the name decide what is passed: none gives no arguments, one gives the sender, two
// give the sender and the event. The target reaches the code in each case.
TEST_F(UIKitControl, AnActionTakesTheArgumentsItsNameAsksFor) {
    struct Case {
        const char* selector;
        bool sender;
        bool event;
    } cases[] = {{"refresh", false, false}, {"refresh:", true, false}, {"refresh:forEvent:", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        auto receiver = std::make_shared<Receiver>();
        id gotTarget, gotSender, gotEvent;
        control->addTarget(receiver, c.selector, UIControlEventTouchUpInside,
                           [&](const id& target, const id& sender, const id& event) {
                               gotTarget = target;
                               gotSender = sender;
                               gotEvent = event;
                           });
        fingers.tap(CGPointMake(150, 220));
        EXPECT_EQ(gotTarget, receiver);
        EXPECT_EQ(gotSender != nullptr, c.sender);
        if (c.sender) {
            EXPECT_EQ(gotSender, control);
        }
        EXPECT_EQ(gotEvent != nullptr, c.event);
        if (c.event) {
            EXPECT_TRUE(std::dynamic_pointer_cast<UIEvent>(gotEvent));
        }
        EXPECT_EQ(UIAction(receiver, c.selector).argumentCount(), static_cast<unsigned>(c.sender) + c.event);
        // The action's lambda refers to variables of this round, so it is removed before they go
        // out of scope.
        control->removeTarget(receiver, "", UIControlEventAllEvents);
    }
    // sendActionsForControlEvents has no event to pass.
    id gotEvent = std::make_shared<NSObject>();
    auto receiver = std::make_shared<Receiver>();
    control->addTarget(receiver, "changed:forEvent:", UIControlEventValueChanged,
                       [&](const id&, const id&, const id& event) { gotEvent = event; });
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    // The variable started out holding an object, so null here proves that the action ran and was
    // handed null.
    EXPECT_EQ(gotEvent, nullptr);
}

TEST(UIKitAction, RefusesNamesItCannotSend) {
    auto receiver = std::make_shared<Receiver>();
    const auto code = [](const id&, const id&, const id&) {};
    // Working code is passed each time, so the exception comes from the name or the target: an
    // empty name, a bare colon, or three colons where two arguments are the limit.
    EXPECT_RAISES(NSInvalidArgumentException, UIAction(receiver, "", code));
    EXPECT_RAISES(NSInvalidArgumentException, UIAction(receiver, ":", code));
    EXPECT_RAISES(NSInvalidArgumentException, UIAction(receiver, "a:b:c:", code));
    EXPECT_RAISES(NSInvalidArgumentException, UIAction(nullptr, "tapped:", code));
    // A null target is refused together with code but accepted with a name alone, which is the
    // form looked up along the responder chain.
    EXPECT_EQ(UIAction(nullptr, "tapped:").argumentCount(), 1u);
}

// A view class whose actions are registered by name, as an interface file
// would name them.
class MenuView : public UIView {
public:
    // Used both for registering the class and as the object's class name, so that the two agree
    // when an action is looked up.
    static constexpr const char* kClassName = "ControlTestsMenuView";
    std::string className() const override { return kClassName; }
    Log log;
};

// Both tests that need the class call this, in whatever order they run. The static's initialiser
// runs once per process, so the class is registered a single time.
void registerMenuView() {
    static const bool registered = [] {
        NSRegisterClass({.name = MenuView::kClassName,
                         .superclassName = "UIView",
                         .actions = {{"showMenu:", [](const id& target, const id& sender, const id&) {
                                          static_cast<MenuView&>(*target).log.push_back(
                                              sender ? "showMenu: from a sender" : "showMenu:");
                                      }}}});
        return true;
    }();
    (void)registered;
}

// The control sits in inner, which sits in menu. Inner has no such action, so the search passes
// through it and stops at the menu. A name that nobody answers to is dropped without an exception.
TEST_F(UIKitControl, ANilTargetFindsTheActionUpTheResponderChain) {
    registerMenuView();
    auto menu = UIView::make<MenuView>(CGRectMake(0, 0, 320, 400));
    window->addSubview(menu);
    auto inner = UIView::make<UIView>(CGRectMake(0, 0, 320, 400));
    menu->addSubview(inner);
    control->removeFromSuperview();
    inner->addSubview(control);
    control->addTarget(nullptr, "showMenu:", UIControlEventTouchUpInside);
    control->addTarget(nullptr, "nobodyHasThis", UIControlEventTouchUpInside);
    fingers.tap(CGPointMake(150, 220));
    EXPECT_EQ(menu->log, (Log{"showMenu: from a sender"}));

    const auto application = UIApplication::sharedApplication();
    EXPECT_TRUE(application->sendAction("showMenu:", nullptr, control, nullptr));
    EXPECT_FALSE(application->sendAction("nobodyHasThis", nullptr, control, nullptr));
    // Sent to a target directly, the registered code of its class runs.
    EXPECT_TRUE(application->sendAction("showMenu:", menu, nullptr, nullptr));
    EXPECT_EQ(menu->log, (Log{"showMenu: from a sender", "showMenu: from a sender", "showMenu:"}));
    // With an explicit target there is no search: inner lacks the action and the send fails,
    // although its superview has it.
    EXPECT_FALSE(application->sendAction("showMenu:", inner, nullptr, nullptr));
}

TEST_F(UIKitControl, ATargetThatHasGoneGetsNothing) {
    registerMenuView();
    auto menu = UIView::make<MenuView>(CGRectMake(0, 0, 320, 400));
    window->addSubview(menu);
    control->removeFromSuperview();
    menu->addSubview(control);
    int calls = 0;
    {
        // The receiver's only lasting owner is this block. The first tap reaches it; once the
        // block ends the control's entry has no living target, and the second tap leaves the count
        // at 1.
        auto receiver = std::make_shared<Receiver>();
        control->addTarget(receiver, "showMenu:", UIControlEventTouchUpInside,
                           [&](const id&, const id&, const id&) { ++calls; });
        fingers.tap(CGPointMake(150, 220));
    }
    fingers.tap(CGPointMake(150, 220));
    EXPECT_EQ(calls, 1);
    // Nor does the action go up the chain to the menu, which has one of that name.
    EXPECT_TRUE(menu->log.empty());
}

}  // namespace ControlTests

// The long press recogniser: when it begins on the run-loop clock, what fails
// it, and what the view under it sees.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoopClock.h"
#include "TestSupport/Raises.h"
#include "TouchSender.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace long_press_tests {

using Log = std::vector<std::string>;

// The state's value is the index into the table, so the names must keep the order of the enum.
const char* pressStateText(UIGestureRecognizerState state) {
    static const char* const names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
    return names[state];
}

class PressTarget : public NSObject {
public:
    Log log;
    // Needs the target to be owned by a shared_ptr, because of `shared_from_this`. The handler
    // captures only the name and reaches the log through the target it is passed, so it adds no
    // owning reference of its own.
    void listen(UIGestureRecognizer& recognizer, const std::string& name) {
        recognizer.addTarget(shared_from_this(), "pressed:", [name](const id& target, const id& sender, const id&) {
            static_cast<PressTarget&>(*target).log.push_back(
                name + " " + pressStateText(static_cast<UIGestureRecognizer&>(*sender).state()));
        });
    }
};

class PressedView : public UIView {
public:
    // Not owned, and used without a null check: it must be set before the first touch arrives.
    Log* log = nullptr;
    void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log->push_back("view began"); }
    void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log->push_back("view moved"); }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log->push_back("view ended"); }
    void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
        log->push_back("view cancelled");
    }
};

// A window with a view that notes its touches, and a long press on it whose
// actions the target notes too.
struct PressScene {
    std::shared_ptr<UIWindow> window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    std::shared_ptr<PressedView> view = UIView::make<PressedView>(CGRectMake(0, 0, 320, 400));
    std::shared_ptr<PressTarget> target = std::make_shared<PressTarget>();
    std::shared_ptr<UILongPressGestureRecognizer> press = std::make_shared<UILongPressGestureRecognizer>();

    PressScene() {
        // A UIWindow starts out hidden, so it has to be shown before it can take touches.
        window->setHidden(false);
        window->addSubview(view);
        // View and target write to one log, so the tests can check the order of touches and
        // actions relative to each other.
        view->log = &target->log;
        target->listen(*press, "press");
        view->addGestureRecognizer(press);
    }
};

TEST(UIKitLongPress, BeginsWhenTheFingerHasRestedLongEnough) {
    struct Case {
        const char* name;
        std::function<void(TouchSender&, NSManualClock&)> script;
        Log expected;
    } cases[] = {
        {"held half a second",
         [](TouchSender& f, NSManualClock& clock) {
             f.down(CGPointMake(100, 100));
             // Exactly the default minimum duration, which is already enough to begin.
             clock.advance(0.5);
             f.up();
         },
         {"view began", "press began", "view cancelled", "press ended"}},
        {"lifted before",
         [](TouchSender& f, NSManualClock& clock) {
             f.down(CGPointMake(100, 100));
             clock.advance(0.45);
             f.up();
             // Goes well past the duration after the lift, to show that no press fires late from a
             // timer left running.
             clock.advance(1);
         },
         {"view began", "view ended"}},
        {"a drift within 10 points, then moves after it began",
         [](TouchSender& f, NSManualClock& clock) {
             f.down(CGPointMake(100, 100));
             // A drift of (6, 8) is a distance of exactly 10 points, which is still allowed.
             f.move(CGPointMake(106, 108));
             clock.advance(0.5);
             // 60 points from the start: once the press has begun, movement is reported as a
             // change and no longer fails it.
             f.move(CGPointMake(160, 100));
             f.up();
         },
         {"view began", "view moved", "press began", "view cancelled", "press changed", "press ended"}},
        {"a drift beyond 10 points",
         [](TouchSender& f, NSManualClock& clock) {
             f.down(CGPointMake(100, 100));
             // A drift of (7, 8) is about 10.6 points, so the press fails. The view then keeps its
             // touch and sees it end instead of being cancelled.
             f.move(CGPointMake(107, 108));
             clock.advance(1);
             f.up();
         },
         {"view began", "view moved", "view ended"}},
        {"a second finger",
         [](TouchSender& f, NSManualClock& clock) {
             const auto first = f.down(CGPointMake(100, 100));
             // The second finger lands before the press begins and fails it, so a full second of
             // holding logs no action.
             const auto second = f.down(CGPointMake(200, 100));
             clock.advance(1);
             f.up(first);
             f.up(second);
         },
         // The view takes one touch at a time.
         {"view began", "view ended"}},
        {"a cancelled touch after it began",
         [](TouchSender& f, NSManualClock& clock) {
             f.down(CGPointMake(100, 100));
             clock.advance(0.6);
             f.cancel();
         },
         {"view began", "press began", "view cancelled", "press cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clock, scene and fingers are new for each case, so no time or touch carries over. The
        // clock is declared first and is therefore destroyed last.
        NSManualClock clock;
        PressScene scene;
        TouchSender fingers(clock, scene.window);
        c.script(fingers, clock);
        EXPECT_EQ(scene.target->log, c.expected);
        EXPECT_EQ(scene.press->state(), UIGestureRecognizerStatePossible) << "reset for the next gesture";
    }
}

TEST(UIKitLongPress, ItsDurationAndMovementAreSettingsAndAPressKeepsATapFromBeingRecognised) {
    NSManualClock clock;
    PressScene scene;
    const auto& press = scene.press;
    const auto& target = scene.target;
    EXPECT_EQ(press->minimumPressDuration(), 0.5);
    EXPECT_EQ(press->allowableMovement(), 10);
    press->setMinimumPressDuration(1.2);
    press->setAllowableMovement(30);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    target->listen(*tap, "tap");
    scene.view->addGestureRecognizer(tap);
    TouchSender fingers(clock, scene.window);

    // A drift within the wider movement, and the longer wait.
    fingers.down(CGPointMake(100, 100));
    // 25 points would fail the default limit of 10 but stays within the 30 set above.
    fingers.move(CGPointMake(125, 100));
    clock.advance(1.1);
    EXPECT_EQ(press->state(), UIGestureRecognizerStatePossible);
    // Brings the hold from 1.1 to 1.2 seconds, so the press begins at the new duration and not at
    // the default half second.
    clock.advance(0.1);
    EXPECT_EQ(press->state(), UIGestureRecognizerStateBegan);
    fingers.up();
    EXPECT_EQ(target->log, (Log{"view began", "view moved", "press began", "view cancelled", "press ended"}));

    // A finger that rests and lifts without moving would be a tap: the press took it first.
    target->log.clear();
    fingers.down(CGPointMake(100, 100));
    clock.advance(1.2);
    fingers.up();
    // Gives a delayed tap time to show up. The log below has no "tap" entry, so the press has kept
    // it from being recognised.
    clock.advance(1);
    EXPECT_EQ(target->log, (Log{"view began", "press began", "view cancelled", "press ended"}));

    // Negative values raise for both settings.
    EXPECT_RAISES(NSInvalidArgumentException, press->setMinimumPressDuration(-1));
    EXPECT_RAISES(NSInvalidArgumentException, press->setAllowableMovement(-0.5));
}

}  // namespace long_press_tests

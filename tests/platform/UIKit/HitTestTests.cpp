/*
 * Checks which view a point hits and which view then hears the touch. Each test builds a Scene,
 * sometimes two, whose recording views append to one log per scene, then compares that log with
 * the answer from hitTest or with what a TouchSender delivered. Animated cases depend on an
 * NSManualClock, created before the scene in each test, so a test can stop partway through an
 * animation and look again after its end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSRunLoopClock.h"
#include "TouchSender.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIWindow.h"

namespace HitTestTests {

// A view that writes down the touches it gets, as "name phase".
class RecordingView : public UIView {
public:
    std::string name;
    // Borrowed from the owning Scene, never freed here; while it is null, touches go unrecorded.
    std::vector<std::string>* log = nullptr;

    // None of the four overrides calls the base class, so a touch is not passed on to the
    // superview and the log names just the view that was hit. One call adds one entry, however
    // many touches the set holds.
    void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { note("began"); }
    void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { note("moved"); }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { note("ended"); }
    void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { note("cancelled"); }

private:
    void note(const char* phase) {
        if (log) log->push_back(name + " " + phase);
    }
};

// window > parent (0, 0, 200, 200) > target (50, 50, 100, 100), and a sibling
// of target above it, (300, 300, 10, 10) inside the parent's space until a
// case moves it.
struct Scene {
    // Declared before the views because members are built in this order and destroyed in reverse,
    // so the log outlives the scene's own references to them. The views keep its address, so a
    // Scene must not be copied or moved.
    std::vector<std::string> log;
    std::shared_ptr<UIWindow> window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    std::shared_ptr<RecordingView> parent = named(CGRectMake(0, 0, 200, 200), "parent");
    std::shared_ptr<RecordingView> target = named(CGRectMake(50, 50, 100, 100), "target");
    // Starts outside the parent's 200 x 200 bounds, so no point can reach it until a test changes
    // its frame.
    std::shared_ptr<RecordingView> sibling = named(CGRectMake(300, 300, 10, 10), "sibling");

    Scene() {
        // A hidden window would fail hit testing along with everything in it.
        window->setHidden(false);
        window->addSubview(parent);
        parent->addSubview(target);
        // Added after the target, hence in front of it; the cases with an overlapping sibling rely
        // on this order.
        parent->addSubview(sibling);
    }

    // Runs from the member initialisers, before the constructor body, so it may use the log but
    // not the views declared later.
    std::shared_ptr<RecordingView> named(CGRect frame, const char* name) {
        auto view = UIView::make<RecordingView>(frame);
        view->name = name;
        view->log = &log;
        return view;
    }

    // Gives a failed expectation readable names instead of pointers. The window is compared by
    // identity because it is not a RecordingView.
    std::string nameOf(const std::shared_ptr<UIView>& view) const {
        if (!view) return "nothing";
        if (view == window) return "window";
        if (auto recording = std::dynamic_pointer_cast<RecordingView>(view)) return recording->name;
        return "another view";
    }
};

TEST(UIKitHitTest, FindsTheFrontmostViewThatTakesTouches) {
    // Points are in window space, which equals the parent's space because the parent sits at the
    // origin. In the last two cases the half scale works about the target's centre (100, 100), so
    // it covers 75 to 125 on both axes: 60 misses and 90 hits.
    struct Case {
        const char* name;
        std::function<void(Scene&)> setUp;
        CGPoint point;
        const char* expected;
    } cases[] = {
        {"plain", [](Scene&) {}, CGPointMake(100, 100), "target"},
        {"outside the target", [](Scene&) {}, CGPointMake(20, 20), "parent"},
        {"outside every view", [](Scene&) {}, CGPointMake(250, 250), "window"},
        {"hidden", [](Scene& s) { s.target->setHidden(true); }, CGPointMake(100, 100), "parent"},
        {"alpha below 0.01", [](Scene& s) { s.target->setAlpha(0.009); }, CGPointMake(100, 100), "parent"},
        {"alpha of 0.01", [](Scene& s) { s.target->setAlpha(0.01); }, CGPointMake(100, 100), "target"},
        {"interaction off", [](Scene& s) { s.target->setUserInteractionEnabled(false); }, CGPointMake(100, 100),
         "parent"},
        {"parent's interaction off", [](Scene& s) { s.parent->setUserInteractionEnabled(false); },
         CGPointMake(100, 100), "window"},
        {"parent hidden", [](Scene& s) { s.parent->setHidden(true); }, CGPointMake(100, 100), "window"},
        // A subview sticking out of its parent is found only inside the parent,
        // whether the parent clips or not.
        {"outside a clipping parent",
         [](Scene& s) {
             // The moved target spans 150 to 250, so (220, 220) is inside it but outside the
             // parent, which ends at 200. The search never enters the parent.
             s.parent->setClipsToBounds(true);
             s.target->setFrame(CGRectMake(150, 150, 100, 100));
         },
         CGPointMake(220, 220), "window"},
        {"outside a parent that does not clip", [](Scene& s) { s.target->setFrame(CGRectMake(150, 150, 100, 100)); },
         CGPointMake(220, 220), "window"},
        {"inside the parent's part of a sticking-out subview",
         [](Scene& s) { s.target->setFrame(CGRectMake(150, 150, 100, 100)); }, CGPointMake(180, 180), "target"},
        {"under a sibling", [](Scene& s) { s.sibling->setFrame(CGRectMake(60, 60, 80, 80)); }, CGPointMake(100, 100),
         "sibling"},
        {"under a sibling that takes no touches",
         [](Scene& s) {
             // Spans 60 to 140 and so covers the tested point (100, 100), which the target also
             // contains.
             s.sibling->setFrame(CGRectMake(60, 60, 80, 80));
             s.sibling->setUserInteractionEnabled(false);
         },
         CGPointMake(100, 100), "target"},
        {"under a hidden sibling",
         [](Scene& s) {
             s.sibling->setFrame(CGRectMake(60, 60, 80, 80));
             s.sibling->setHidden(true);
         },
         CGPointMake(100, 100), "target"},
        {"under a sibling sent to the back",
         [](Scene& s) {
             s.sibling->setFrame(CGRectMake(60, 60, 80, 80));
             s.parent->sendSubviewToBack(s.sibling.get());
         },
         CGPointMake(100, 100), "target"},
        {"animating",
         [](Scene& s) {
             // The alpha set here, 0.5, is well above the 0.01 limit, so the running animation
             // alone makes the target miss the touch. The next case differs just in the option.
             UIView::animateWithDuration(
                 1, 0, 0, [&] { s.target->setAlpha(0.5); }, nullptr);
         },
         CGPointMake(100, 100), "parent"},
        {"animating with user interaction allowed",
         [](Scene& s) {
             UIView::animateWithDuration(
                 1, 0, UIViewAnimationOptionAllowUserInteraction, [&] { s.target->setAlpha(0.5); }, nullptr);
         },
         CGPointMake(100, 100), "target"},
        {"in a scaled-down target's old area",
         [](Scene& s) { s.target->setTransform(CGAffineTransformMakeScale(0.5, 0.5)); }, CGPointMake(60, 60), "parent"},
        {"in a scaled-down target's new area",
         [](Scene& s) { s.target->setTransform(CGAffineTransformMakeScale(0.5, 0.5)); }, CGPointMake(90, 90), "target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clock and scene for each case keep frames, flags and running animations from
        // leaking into the next.
        NSManualClock clock;
        Scene scene;
        c.setUp(scene);
        EXPECT_EQ(scene.nameOf(scene.window->hitTest(c.point, nullptr)), c.expected);

        // A touch there goes to that view and no other.
        TouchSender fingers(clock, scene.window);
        fingers.tap(c.point);
        const std::string expected = c.expected;
        // The window is a plain UIWindow and records nothing, so a touch that lands on it shows up
        // as an empty log.
        if (expected == "window") {
            EXPECT_TRUE(scene.log.empty());
        } else {
            EXPECT_EQ(scene.log, (std::vector<std::string>{expected + " began", expected + " ended"}));
        }
    }
}

TEST(UIKitHitTest, AnAnimatedViewTakesTouchesAgainWhenItsAnimationEnds) {
    NSManualClock clock;
    Scene scene;
    // The new centre moves the target from 50..150 to 100..200, so (180, 180) is inside it only
    // after the move.
    UIView::animateWithDuration(
        0.5, 0, 0, [&] { scene.target->setCenter(CGPointMake(150, 150)); }, nullptr);
    // On the model geometry: the target is already at its new place.
    EXPECT_EQ(scene.nameOf(scene.window->hitTest(CGPointMake(180, 180), nullptr)), "parent");
    clock.advance(0.4);
    EXPECT_EQ(scene.nameOf(scene.window->hitTest(CGPointMake(180, 180), nullptr)), "parent");
    // 0.6 seconds in total, past the 0.5 second duration.
    clock.advance(0.2);
    EXPECT_EQ(scene.nameOf(scene.window->hitTest(CGPointMake(180, 180), nullptr)), "target");
}

// A box faded out (as a dialog is while another one is over it) keeps its
// buttons, but a tap where they lie reaches what is behind or in front of it.
TEST(UIKitHitTest, AFadedOutBoxTakesNoTouchesThroughItsButtons) {
    NSManualClock clock;
    Scene scene;
    scene.window->makeKeyAndVisible();
    scene.target->setBackgroundColor(UIColor::whiteColor());
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setFrame(CGRectMake(10, 10, 80, 40));
    int presses = 0;
    button->addTarget(button, "logOut", UIControlEventTouchUpInside,
                      [&presses](const id&, const id&, const id&) { ++presses; });
    scene.target->addSubview(button);
    TouchSender fingers(clock, nullptr);
    // The button spans 60 to 140 across and 60 to 100 down in window space, being offset by the
    // target's origin (50, 50).
    const CGPoint onButton = CGPointMake(80, 80);
    fingers.tap(onButton);
    EXPECT_EQ(presses, 1) << "while the box shows";

    // User interaction is allowed so that the animation itself does not block the target; the
    // alpha of 0 has to.
    UIView::animateWithDuration(
        0.2, 0, UIViewAnimationOptionAllowUserInteraction, [&] { scene.target->setAlpha(0); }, nullptr);
    // Halfway through the fade the tap already misses the box, since hit testing reads the final
    // alpha rather than the one on screen. The second tap comes at 0.3 seconds, after the fade.
    clock.advance(0.1);
    scene.log.clear();
    fingers.tap(onButton);
    clock.advance(0.2);
    fingers.tap(onButton);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"parent began", "parent ended", "parent began", "parent ended"}))
        << "the backdrop behind it";

    // A box in front, where the faded one's button lies, takes the tap.
    scene.sibling->setFrame(CGRectMake(40, 40, 120, 120));
    // The sibling now spans 40 to 160, over the button; clearing drops the parent's entries from
    // the taps before.
    scene.log.clear();
    fingers.tap(onButton);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"sibling began", "sibling ended"}));
    EXPECT_EQ(presses, 1);

    // Faded back in, it takes touches again.
    scene.sibling->setHidden(true);
    scene.target->setAlpha(1);
    fingers.tap(onButton);
    EXPECT_EQ(presses, 2);
}

TEST(UIKitHitTest, ATouchStaysWithTheViewItBeganIn) {
    NSManualClock clock;
    Scene scene;
    scene.sibling->setFrame(CGRectMake(0, 0, 40, 40));
    TouchSender fingers(clock, scene.window);
    // The touch is kept so that its view, window and last position can be read after it is lifted.
    const auto touch = fingers.down(CGPointMake(100, 100));
    fingers.move(CGPointMake(10, 10));    // over the sibling
    fingers.move(CGPointMake(300, 500));  // out of the parent
    fingers.up();
    EXPECT_EQ(scene.log, (std::vector<std::string>{"target began", "target moved", "target moved", "target ended"}));
    EXPECT_EQ(touch->view(), scene.target);
    EXPECT_EQ(touch->window(), scene.window);
    // The last move was to x 300 and the target's left edge is at 50, giving 250, which may lie
    // beyond the view's own width of 100.
    EXPECT_EQ(touch->locationInView(scene.target.get()).x, 250);
}

TEST(UIKitHitTest, TheApplicationFindsTheFrontWindowForATouch) {
    NSManualClock clock;
    Scene below;
    Scene above;
    below.window->makeKeyAndVisible();
    above.window->setFrame(CGRectMake(0, 300, 320, 268));
    above.window->setWindowLevel(UIWindowLevelAlert);
    // Shown without becoming the key window, yet it still receives the touches that fall on it.
    above.window->setHidden(false);
    TouchSender fingers(clock, nullptr);

    // Screen points: the upper window's parent starts at y 300 on the screen.
    const auto inAbove = fingers.down(CGPointMake(100, 400));
    fingers.up();
    EXPECT_EQ(above.log, (std::vector<std::string>{"target began", "target ended"}));
    EXPECT_EQ(inAbove->window(), above.window);
    // A null view asks for window coordinates: screen y 400 less the window's top at 300.
    EXPECT_EQ(inAbove->locationInView(nullptr).y, 100);

    // Above the upper window's top edge, so the touch falls to the lower window. Its log holding
    // this tap alone also shows that the first touch never reached it.
    fingers.tap(CGPointMake(100, 100));
    EXPECT_EQ(below.log, (std::vector<std::string>{"target began", "target ended"}));
}

TEST(UIKitHitTest, IgnoringInteractionEventsNestsAndDropsEveryTouch) {
    NSManualClock clock;
    Scene scene;
    scene.window->makeKeyAndVisible();
    TouchSender fingers(clock, nullptr);
    const auto application = UIApplication::sharedApplication();

    application->beginIgnoringInteractionEvents();
    // Calls are counted, so two begins need two ends. The application object is shared, and an
    // unmatched begin would outlast this test.
    application->beginIgnoringInteractionEvents();
    fingers.tap(CGPointMake(100, 100));
    application->endIgnoringInteractionEvents();
    EXPECT_TRUE(application->isIgnoringInteractionEvents());
    fingers.tap(CGPointMake(100, 100));
    EXPECT_TRUE(scene.log.empty());

    application->endIgnoringInteractionEvents();
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
    fingers.tap(CGPointMake(100, 100));
    // One tap's entries only: the two earlier taps were dropped, not held back for later delivery.
    EXPECT_EQ(scene.log, (std::vector<std::string>{"target began", "target ended"}));
}

}  // namespace HitTestTests

/*
 * Runs UIView animation blocks against a manual clock and checks what the layers show, what the
 * model holds and when endings arrive. A test opens a block, advances the clock by a chosen step
 * and then reads the presentation layer or the recorded endings, so nothing waits for real time.
 * The fixture commits its views before a block opens, because a layer's changes have actions only
 * after that commit. Table-driven tests build a fresh scene per case, while the clock runs on
 * through the whole test; times are therefore counted from the scene's start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransform3D.h"
#include "UIDisplayTick.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIViewAnimationSelectors.h"
#include "UIKit/UIWindow.h"

namespace view_animation_tests {

namespace {

// A completion or did-stop selector, with the virtual time it came at
// (seconds after the scene was set up).
struct Ending {
    // True when the animations ran out or there was nothing to animate, false when what the block
    // animated was replaced or removed before its end.
    bool finished;
    double time;
};

// The size check comes first and leaves this helper at once when it fails, so the loop can't read
// past the shorter list. It doesn't stop the calling test. Times are compared with a tolerance
// because they are sums and differences of doubles such as 0.1 + 0.3.
void expectEndings(const std::vector<Ending>& actual, const std::vector<Ending>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].finished, expected[i].finished) << "ending " << i;
        EXPECT_NEAR(actual[i].time, expected[i].time, 1e-9) << "ending " << i;
    }
}

// Takes expected values from the timing function itself, so a test checks which curve and which
// fraction were used, not the numbers of the curve. The fraction is elapsed time over duration,
// from 0 to 1.
double easing(std::string_view name, double fraction) {
    return CAMediaTimingFunction::functionWithName(std::string(name))->evaluate(fraction);
}

// The rotation about the y axis that a layer shows now.
double shownRotationY(const UIView& view) {
    // The key path picks the angle out of the layer's 4 x 4 matrix and gives it back boxed. The
    // cast below is unchecked, so the path has to yield a number.
    const id value = view.layer()->presentationLayer()->valueForKeyPath("transform.rotation.y");
    return std::static_pointer_cast<NSNumber>(value)->doubleValue();
}

// Opaque green, which the compositor test finds again as the pixel 0xFF00FF00.
std::shared_ptr<UIColor> green() { return UIColor::colorWithRed(0, 1, 0, 1); }

// A root view holding a 100 x 100 view at the origin, both through a commit,
// so that their layers' changes have actions from now on; the clock is read
// from the scene's start.
class ViewAnimationTest : public testing::Test {
public:
    // Shared by the scenes of one test and never set back, which is why times are taken relative
    // to start.
    NSManualClock clock;
    std::shared_ptr<UIView> root;
    std::shared_ptr<UIView> view;
    // In order of arrival, which is also the order expectEndings compares.
    std::vector<Ending> endings;
    // Media time at which the current scene was ready; now() subtracts it.
    double start = 0;

    void SetUp() override { newScene(); }

    // Called by SetUp and again for each case of a table, so that no case sees the views of the
    // one before.
    void newScene() {
        root = UIView::make(CGRectMake(0, 0, 320, 568));
        view = UIView::make(CGRectMake(0, 0, 100, 100));
        root->addSubview(view);
        // Without this commit the layers would still be new, and a change to them in a block could
        // have no action to animate it.
        CATransaction::flush();
        // Gives the run loop a turn without moving time. The endings are cleared after it, so a
        // completion still due from the previous scene is dropped and not counted for the new one.
        clock.advance(0);
        endings.clear();
        start = CACurrentMediaTime();
    }

    // Seconds since the scene was set up; a completion that calls it gets its own time of arrival.
    double now() const { return CACurrentMediaTime() - start; }
    // The closure holds the fixture by pointer and appends to the shared list, so several blocks
    // can use it and their endings come out in one sequence.
    std::function<void(bool)> recordEnding() {
        return [this](bool finished) { endings.push_back({finished, now()}); };
    }
    // Reads the presentation layer, since view->alpha() already holds the end value as soon as the
    // block has run.
    double shownAlpha() const { return view->layer()->presentationLayer()->opacity(); }
    // Fades the view out over 0.3 s, recording the completion.
    void fadeOut(NSTimeInterval delay = 0) {
        // Options 0 mean ease in-out. The curve has no influence on when the completion comes.
        UIView::animateWithDuration(
            0.3, delay, 0, [this] { view->setAlpha(0); }, recordEnding());
    }
    // Fades the view out and moves it to (x, 50) over 0.3 s in one block,
    // recording the completion.
    void fadeAndMove(CGFloat alpha, CGFloat x) {
        // The two changes give two separate animations, opacity and position, under one
        // completion. That lets a case replace or remove one or both of them.
        UIView::animateWithDuration(
            0.3,
            [this, alpha, x] {
                view->setAlpha(alpha);
                // y stays at the 50 the view starts with, so the move is along x alone.
                view->setCenter(CGPointMake(x, 50));
            },
            recordEnding());
    }
    // The layer's position is the view's centre, so an untouched view of the scene gives 50 here.
    double shownX() const { return view->layer()->presentationLayer()->position().x; }
};

// --- Completions ------------------------------------------------------------

struct CompletionCase {
    // Goes into the failure trace, so that a failing check tells which row of the table it belongs
    // to.
    const char* name;
    // Opens the block or blocks (the first fades the view out over 0.3 s).
    std::function<void(ViewAnimationTest&)> begin;
    // What happens later, and when.
    double laterAt;
    // Null when nothing happens later; laterAt is then not read.
    std::function<void(ViewAnimationTest&)> later;
    // Completions in the order they arrive, with times from the scene's start and not from the
    // block's own opening.
    std::vector<Ending> expected;
};

// Each row opens one or more blocks, may disturb them at laterAt, and lists the completions that
// must have come by 2 s.
TEST_F(ViewAnimationTest, CompletionsComeOnTheRunLoopWithTheFinishedFlagAtTheRightTime) {
    const std::vector<CompletionCase> cases = {
        {"a block ends at its duration", [](auto& t) { t.fadeOut(); }, 0, nullptr, {{true, 0.3}}},
        {"a delay adds to the end", [](auto& t) { t.fadeOut(0.2); }, 0, nullptr, {{true, 0.5}}},
        {"replaced by a block animating the same property",
         [](auto& t) { t.fadeOut(); },
         0.1,
         [](auto& t) {
             // Animating opacity again replaces the running animation: the first block ends
             // unfinished at 0.1, and the new one runs its full length, to 0.1 + 0.3 = 0.4.
             UIView::animateWithDuration(
                 0.3, [&t] { t.view->setAlpha(0.5); }, t.recordEnding());
         },
         {{false, 0.1}, {true, 0.4}}},
        {"a transition of a view replaced by another transition moving it again",
         [](auto& t) {
             // The two transitions meet on the position of the same view, so the second replaces
             // the first just as a plain block would: false at 0.1, then true at 0.1 + 0.4 = 0.5.
             UIView::transitionWithView(
                 t.view, 0.4, 0, [&t] { t.view->setCenter(CGPointMake(200, 50)); }, t.recordEnding());
         },
         0.1,
         [](auto& t) {
             UIView::transitionWithView(
                 t.view, 0.4, 0, [&t] { t.view->setCenter(CGPointMake(50, 50)); }, t.recordEnding());
         },
         {{false, 0.1}, {true, 0.5}}},
        {"both of its animations replaced",
         [](auto& t) { t.fadeAndMove(0, 200); },
         0.1,
         [](auto& t) { t.fadeAndMove(1, 50); },
         {{false, 0.1}, {true, 0.4}}},
        {"its animation removed",
         [](auto& t) { t.fadeOut(); },
         0.1,
         [](auto& t) { t.view->layer()->removeAllAnimations(); },
         {{false, 0.1}}},
        {"one of its two animations removed",
         [](auto& t) { t.fadeAndMove(0, 200); },
         0.1,
         [](auto& t) { t.view->layer()->removeAnimationForKey("opacity"); },
         {{true, 0.3}}},
        {"a block that animates nothing",
         [](auto& t) {
             // A tag isn't a layer property, so no animation arises and the completion doesn't
             // wait for the 0.3 s. It comes with finished true at time 0, on the next turn of the
             // run loop.
             UIView::animateWithDuration(
                 0.3, [&t] { t.view->setTag(7); }, t.recordEnding());
         },
         0,
         nullptr,
         {{true, 0}}},
        {"a block of no duration",
         [](auto& t) {
             // With no time to run, the block ends like one that animated nothing: finished true,
             // at time 0, and still not inside the call.
             UIView::animateWithDuration(
                 0, [&t] { t.view->setAlpha(0); }, t.recordEnding());
         },
         0,
         nullptr,
         {{true, 0}}},
        {"animations switched off for the call",
         [](auto& t) {
             // The switch is UIView's own and not the block's, so it has to be turned on again
             // here or the blocks of later cases would not animate. The fade made while it is off
             // ends at 0 instead of 0.3.
             UIView::setAnimationsEnabled(false);
             t.fadeOut();
             UIView::setAnimationsEnabled(true);
         },
         0,
         nullptr,
         {{true, 0}}},
        {"the view moved to another superview meanwhile",
         [](auto& t) { t.fadeOut(); },
         0.1,
         [](auto& t) {
             // The animation belongs to the view's layer and goes with it to the new superview, so
             // the block still ends finished at 0.3. The root keeps the new view alive after this
             // lambda returns.
             auto other = UIView::make(CGRectMake(0, 0, 50, 50));
             t.root->addSubview(other);
             other->addSubview(t.view);
         },
         {{true, 0.3}}},
        // A stage that sets a layer transform to the value it holds (a card
        // resting between turns) still lasts the block's time.
        {"a transition setting the identity over the identity",
         [](auto& t) {
             // Animating the root's transition covers the layer of its subview too; the change
             // need not be on the view that is passed.
             UIView::transitionWithView(
                 t.root, 0.5, 0, [&t] { t.view->layer()->setTransform(CATransform3DIdentity); }, t.recordEnding());
         },
         0,
         nullptr,
         {{true, 0.5}}},
        {"a block setting a turned layer's transform to the turn it holds",
         [](auto& t) {
             const CATransform3D edgeOn = CATransform3DMakeRotation(M_PI / 2, 0, 1, 0);
             // Made outside a block, so it shows at once, and the block that follows then sets an
             // equal matrix. An equal value still counts as something animated: the end is at
             // 0.25, not at 0 as for a block that changes nothing.
             t.view->layer()->setTransform(edgeOn);
             UIView::animateWithDuration(
                 0.25, 0, UIViewAnimationOptionCurveEaseIn, [&t, edgeOn] { t.view->layer()->setTransform(edgeOn); },
                 t.recordEnding());
         },
         0,
         nullptr,
         {{true, 0.25}}},
        {"completions chained",
         [](auto& t) {
             // The second block opens inside the first one's completion, at 0.3, and its 0.5 s
             // count from there: 0.3 + 0.5 = 0.8.
             UIView::animateWithDuration(
                 0.3, [&t] { t.view->setAlpha(0); },
                 [&t](bool finished) {
                     // Recorded before the next block opens, so the endings stay in order.
                     t.endings.push_back({finished, t.now()});
                     UIView::animateWithDuration(
                         0.5, [&t] { t.view->setAlpha(1); }, t.recordEnding());
                 });
         },
         0,
         nullptr,
         {{true, 0.3}, {true, 0.8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        c.begin(*this);
        // Holds even for blocks with nothing to wait for: their completions come at time 0, but
        // only once the clock is advanced.
        EXPECT_TRUE(endings.empty()) << "a completion never runs inside the call";
        if (c.later) {
            // The scene begins at 0, so advancing by laterAt brings now() to laterAt.
            clock.advance(c.laterAt);
            c.later(*this);
        }
        // Brings the scene to 2 s whatever laterAt was, for example by 1.9 after a step of 0.1.
        // The latest expected ending is at 0.8, so a surplus completion would have arrived by then
        // and would spoil the count.
        clock.advance(2 - now());
        expectEndings(endings, c.expected);
    }
}

TEST_F(ViewAnimationTest, TheModelChangesAtOnceAndTheLayerShowsTheWayThere) {
    // The linear curve makes the shown value easy to work out: after t seconds of the one-second
    // fade the layer shows 1 - t.
    UIView::animateWithDuration(
        1, 0, UIViewAnimationOptionCurveLinear, [this] { view->setAlpha(0); }, nullptr);
    // The model has the end value before any time passes, whereas the layer still shows 0.75 a
    // quarter of the way.
    EXPECT_EQ(view->alpha(), 0);
    clock.advance(0.25);
    EXPECT_NEAR(shownAlpha(), 0.75, 1e-6);
    // Goes to 1.25 s, past the end. The layer then shows the exact model value, and the finished
    // animation has been taken off it.
    clock.advance(1);
    EXPECT_EQ(shownAlpha(), 0);
    EXPECT_TRUE(view->layer()->animationKeys().empty());

    // Outside a block, and with animations switched off inside one, a change shows at once.
    view->setAlpha(1);
    EXPECT_EQ(shownAlpha(), 1);
    // Switches animations off around one of two changes in the same block: the alpha goes in at
    // once and the centre, set after switching on again, animates.
    UIView::animateWithDuration(1, [this] {
        UIView::setAnimationsEnabled(false);
        EXPECT_FALSE(UIView::areAnimationsEnabled());
        view->setAlpha(0.5);
        UIView::setAnimationsEnabled(true);
        view->setCenter(CGPointMake(150, 50));
    });
    clock.advance(0.5);
    // An animated change would still be between 1 and 0.5 at half time, so the exact 0.5 shows
    // that no animation was made. The key list confirms it with position alone.
    EXPECT_EQ(shownAlpha(), 0.5);
    EXPECT_EQ(view->layer()->animationKeys(), std::vector<std::string>{"position"});
}

// A page inserted into a pager: outside the block it is placed, hidden and
// made half its size; inside one block it fades in, its transform goes back
// to full size and then its frame is set to its slot. The transform and the
// move run together, from the half-size start, with the block's timing.
TEST_F(ViewAnimationTest, ATransformAndThenAFrameInOneBlockAnimateTogetherFromTheHalfSizeStart) {
    view->setAlpha(0);
    // A transform scales about the centre. The 100-point view centred on 50 thus covers 25 to 75,
    // which gives the frame checked next.
    view->setTransform(CGAffineTransformMakeScale(0.5, 0.5));
    EXPECT_EQ(view->frame(), CGRectMake(25, 25, 50, 50));
    UIView::animateWithDuration(
        1, 0, UIViewAnimationOptionCurveLinear,
        [this] {
            view->setAlpha(1);
            view->setTransform(CGAffineTransformIdentity);
            // Set after the identity, because the frame depends on transform, bounds and centre
            // together. With no scale in the model, this frame means a width of 100 as before and
            // a centre of 200, so the bounds don't change and the move is a pure change of
            // position.
            view->setFrame(CGRectMake(150, 0, 100, 100));
        },
        recordEnding());
    EXPECT_EQ(view->frame(), CGRectMake(150, 0, 100, 100));
    const auto shown = [this] { return view->layer()->presentationLayer(); };
    // No time has passed, so the layer must still show the start: half scale about x = 50,
    // although the model already has the final frame.
    clock.advance(0);
    EXPECT_EQ(shown()->affineTransform().a, 0.5);
    EXPECT_EQ(shown()->position().x, 50);
    // Half way on a linear curve the scale is 0.5 + 0.5 / 2 = 0.75 and x is 50 + 150 / 2 = 125.
    // The shown width is the constant bounds width times the scale, 100 * 0.75 = 75.
    clock.advance(0.5);
    EXPECT_NEAR(shown()->affineTransform().a, 0.75, 1e-6);
    EXPECT_NEAR(shown()->affineTransform().d, 0.75, 1e-6);
    EXPECT_NEAR(shown()->position().x, 125, 1e-6);
    EXPECT_NEAR(shownAlpha(), 0.5, 1e-6);
    EXPECT_EQ(shown()->bounds().size.width, 100) << "the size comes from the transform alone";
    EXPECT_NEAR(shown()->frame().size.width, 75, 1e-6);
    clock.advance(0.5);
    EXPECT_EQ(shown()->affineTransform().a, 1);
    EXPECT_EQ(shown()->frame(), CGRectMake(150, 0, 100, 100));
    expectEndings(endings, {{true, 1}});
}

// A shade made, placed and faded in within one pass, as the page turns do;
// a view made inside the block keeps the frame it was made with.
TEST_F(ViewAnimationTest, AViewMadeInThePassAnimatesOnceItIsPlaced) {
    // Neither this view nor its alpha of 0 goes through a commit of its own before the block
    // opens. The fade must start from that 0 all the same and so show 0.25 half way to 0.5.
    auto shade = UIView::make(CGRectMake(0, 0, 100, 100));
    shade->setAlpha(0);
    root->addSubview(shade);
    std::shared_ptr<UIView> made;
    UIView::animateWithDuration(
        1, 0, UIViewAnimationOptionCurveLinear,
        [&] {
            shade->setAlpha(0.5);
            // Its frame is set while the block is open, yet that gives no animation: the view is
            // new. The centre set after it is added does animate, from 20 to 120, which makes 70
            // at half time.
            made = UIView::make(CGRectMake(10, 10, 20, 20));
            root->addSubview(made);
            made->setCenter(CGPointMake(120, 20));
        },
        recordEnding());
    clock.advance(0.5);
    EXPECT_NEAR(shade->layer()->presentationLayer()->opacity(), 0.25, 1e-6);
    // Position alone: a bounds key here would mean that the view grew into its first size.
    EXPECT_EQ(made->layer()->animationKeys(), std::vector<std::string>{"position"});
    EXPECT_EQ(made->layer()->presentationLayer()->bounds(), CGRectMake(0, 0, 20, 20));
    EXPECT_NEAR(made->layer()->presentationLayer()->position().x, 70, 1e-6);
    clock.advance(0.5);
    expectEndings(endings, {{true, 1}});
}

TEST_F(ViewAnimationTest, ADelayedBlockShowsItsStartValueUntilItBegins) {
    UIView::animateWithDuration(
        0.4, 0.5, UIViewAnimationOptionCurveLinear, [this] { view->setAlpha(0); }, recordEnding());
    // Still 0.2 s before the delay of 0.5 is over, so the layer holds the start value although the
    // model is already 0.
    clock.advance(0.3);
    EXPECT_EQ(shownAlpha(), 1);
    clock.advance(0.4);  // 0.2 s into the animation
    EXPECT_NEAR(shownAlpha(), 0.5, 1e-6);
    // Total 0.9 s, the delay of 0.5 plus the duration of 0.4; the completion counts both.
    clock.advance(0.2);
    expectEndings(endings, {{true, 0.9}});
}

// --- Curves and the ways of opening a block ---------------------------------

TEST_F(ViewAnimationTest, EachWayOfOpeningABlockAnimatesWithItsDurationAndCurve) {
    // A row wraps one way of opening a block around the change it is handed, so the same move and
    // the same checks serve them all.
    struct Case {
        const char* name;
        std::function<void(std::function<void()>)> animate;  // 1 s with the curve
        std::string_view timing;                             // empty: the defaults
    };
    // Several rows pass the curve as a raw number, which pins the option bits themselves and not
    // just the names of the constants.
    const std::vector<Case> cases = {
        {"options 0: ease in-out", [](auto change) { UIView::animateWithDuration(1, 0, 0, change, nullptr); },
         kCAMediaTimingFunctionEaseInEaseOut},
        {"ease in 0x10000", [](auto change) { UIView::animateWithDuration(1, 0, 0x10000, change, nullptr); },
         kCAMediaTimingFunctionEaseIn},
        {"ease out 0x20000", [](auto change) { UIView::animateWithDuration(1, 0, 0x20000, change, nullptr); },
         kCAMediaTimingFunctionEaseOut},
        {"linear 0x30000", [](auto change) { UIView::animateWithDuration(1, 0, 0x30000, change, nullptr); },
         kCAMediaTimingFunctionLinear},
        {"a transition without a style, ease in",
         [this](auto change) {
             // The move is made on a subview of the view passed to the transition.
             UIView::transitionWithView(root, 1, UIViewAnimationOptionCurveEaseIn, change, nullptr);
         },
         kCAMediaTimingFunctionEaseIn},
        {"begin and commit, curve and duration set",
         [](auto change) {
             // The settings act on the block that beginAnimations opened. They stand between it
             // and the change, which is to be made with them in force.
             UIView::beginAnimations("move", nullptr);
             UIView::setAnimationCurve(UIViewAnimationCurve::EaseOut);
             UIView::setAnimationDuration(1);
             change();
             UIView::commitAnimations();
         },
         kCAMediaTimingFunctionEaseOut},
        {"begin and commit with its defaults: 0.2 s, ease in-out",
         [](auto change) {
             UIView::beginAnimations("move", nullptr);
             change();
             UIView::commitAnimations();
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        // From a centre of 50 to 150, so the shown x is 50 + 100 times the eased fraction.
        c.animate([this] { view->setCenter(CGPointMake(150, 50)); });
        EXPECT_EQ(view->center().x, 150);
        // Both branches check the same three moments: a quarter of the way, just before the end
        // and at the end. For one second that is 0.25, 0.99 and 1.
        if (!c.timing.empty()) {
            clock.advance(0.25);
            EXPECT_NEAR(shownX(), 50 + 100 * easing(c.timing, 0.25), 1e-6);
            clock.advance(0.74);
            EXPECT_LT(shownX(), 150);
            clock.advance(0.01);
        } else {
            // The default duration of 0.2 s makes 0.05 the same quarter. At 0.199 the move must
            // still be short of 150, and at 0.2 it must be over, which fixes the duration from
            // both sides.
            clock.advance(0.05);
            EXPECT_NEAR(shownX(), 50 + 100 * easing(kCAMediaTimingFunctionEaseInEaseOut, 0.25), 1e-6);
            clock.advance(0.149);
            EXPECT_LT(shownX(), 150);
            clock.advance(0.001);
        }
        EXPECT_EQ(shownX(), 150);
        EXPECT_TRUE(view->layer()->animationKeys().empty());
    }
}

// A card turned over in two transitions of its container, as the ticket
// screen does: the side shown turns edge-on with ease-in, then the other side
// turns face-on with ease-out, each animating its layer's 3-D transform.
TEST_F(ViewAnimationTest, TransitionsOfTheSuperviewAnimateLayerTransforms) {
    // Front and back have the same frame, but only the front is in the tree at first; the back
    // joins in the first completion.
    auto container = UIView::make(CGRectMake(0, 0, 300, 400));
    auto front = UIView::make(CGRectMake(0, 0, 300, 400));
    auto back = UIView::make(CGRectMake(0, 0, 300, 400));
    root->addSubview(container);
    container->addSubview(front);
    CATransaction::flush();
    CATransform3D perspective = CATransform3DIdentity;
    // An m34 of -0.002 is -1/500, a viewpoint 500 points away. It is set as the container's
    // sublayer transform, so it doesn't enter the angles read from the cards' own transforms.
    perspective.m34 = -0.002;
    container->layer()->setSublayerTransform(perspective);

    std::vector<std::string> steps;
    // 0x10000 is ease-in and the 0x20000 further down ease-out. The turn thus gathers speed up to
    // edge-on and loses it again afterwards.
    UIView::transitionWithView(
        container, 0.25, 0x10000, [&] { front->layer()->setTransform(CATransform3DMakeRotation(M_PI / 2, 0, 1, 0)); },
        [&](bool finished) {
            // std::to_string writes the flag as 1 and the time with six decimals, hence the form
            // of the strings expected below.
            steps.push_back("front edge-on " + std::to_string(finished) + " at " + std::to_string(now()));
            // The completion runs outside any block, so the changes up to the next transition show
            // at once. The back has to be edge-on at -pi/2 before that transition opens, because
            // the turn to the identity starts from there.
            front->layer()->setTransform(CATransform3DIdentity);
            front->removeFromSuperview();
            container->addSubview(back);
            back->layer()->setTransform(CATransform3DMakeRotation(-M_PI / 2, 0, 1, 0));
            UIView::transitionWithView(
                container, 0.25, 0x20000, [&] { back->layer()->setTransform(CATransform3DIdentity); },
                [&](bool finished) {
                    steps.push_back("back face-on " + std::to_string(finished) + " at " + std::to_string(now()));
                });
        });
    EXPECT_TRUE(container->layer()->animationKeys().empty()) << "the perspective was set outside the block";
    clock.advance(0.125);
    // Half the time is not half the turn: the angle is pi/2 times the eased value of 0.5.
    EXPECT_NEAR(shownRotationY(*front), M_PI / 2 * easing(kCAMediaTimingFunctionEaseIn, 0.5), 1e-6);
    clock.advance(0.125);
    // Advancing exactly to 0.25 is enough to run the completion, so the swap of the cards has
    // already happened in this same step.
    EXPECT_EQ(steps, std::vector<std::string>{"front edge-on 1 at 0.250000"});
    // The back was added and turned edge-on without animation, in the completion.
    EXPECT_NEAR(shownRotationY(*back), -M_PI / 2, 1e-9);
    clock.advance(0.125);
    // The second turn runs from -pi/2 up to 0, so what remains of it is one minus the eased part.
    EXPECT_NEAR(shownRotationY(*back), -M_PI / 2 * (1 - easing(kCAMediaTimingFunctionEaseOut, 0.5)), 1e-6);
    clock.advance(0.125);
    EXPECT_EQ(steps, (std::vector<std::string>{"front edge-on 1 at 0.250000", "back face-on 1 at 0.500000"}));
    EXPECT_TRUE(CATransform3DIsIdentity(back->layer()->presentationLayer()->transform()));
}

// A page turned over about its spine, as the book flip does: a container
// twice the page's width, made and added in the pass, holds the page in its
// right half under a transparent shade; two transitions of the superview turn
// it identity -> R(-pi/2) (ease-in, the shade darkening) -> R(-pi) (ease-out,
// the shade clearing). Between them the other page is inserted under the
// shade with a 2-D mirror, so that seen from behind it reads the right way.
TEST_F(ViewAnimationTest, ABookFlipsContainerTurnsByTwoTransitionsOfItsSuperview) {
    // The superview is 240 wide. The container added below spans 20 to 220, so its centre, about
    // which it turns, is at 120: the left edge of page 1 and the spine of the book.
    auto superview = UIView::make(CGRectMake(0, 0, 240, 140));
    superview->setBackgroundColor(UIColor::whiteColor());
    auto page1 = UIView::make(CGRectMake(120, 20, 100, 100));
    page1->setBackgroundColor(UIColor::redColor());
    root->addSubview(superview);
    superview->addSubview(page1);
    CATransaction::flush();
    clock.advance(0);
    // Stage times are counted from here, after the pages' own commit.
    const double begin = now();
    // Page 2: blue with a green strip on its own left.
    auto page2 = UIView::make(CGRectMake(0, 0, 100, 100));
    page2->setBackgroundColor(UIColor::blueColor());
    auto strip = UIView::make(CGRectMake(0, 0, 20, 100));
    strip->setBackgroundColor(green());
    page2->addSubview(strip);

    CATransform3D perspective = CATransform3DIdentity;
    // A viewpoint 700 points away. A page lying flat, at 0 or at -pi, is all at depth zero, so the
    // perspective doesn't shift the pixels read at the end.
    perspective.m34 = -1.0 / 700;
    superview->layer()->setSublayerTransform(perspective);
    auto container = UIView::make(CGRectMake(20, 20, 200, 100));
    superview->addSubview(container);
    container->addSubview(page1);
    // The frame has to be given anew in the container's space: 120 - 20 = 100 and 20 - 20 = 0. The
    // page thus stays where it was on the screen.
    page1->setFrame(CGRectMake(100, 0, 100, 100));
    auto shade = UIView::make(CGRectMake(100, 0, 100, 100));
    shade->setBackgroundColor(UIColor::blackColor());
    shade->setAlpha(0);
    container->addSubview(shade);

    std::vector<double> stages;
    UIView::transitionWithView(
        superview, 0.5, UIViewAnimationOptionCurveEaseIn,
        [&] {
            shade->setAlpha(0.5);
            container->layer()->setTransform(CATransform3DMakeRotation(-M_PI / 2, 0, 1, 0));
        },
        [&](bool) {
            stages.push_back(now() - begin);
            // The frame is copied while page 2 still has no transform, so it sets bounds and
            // centre directly. The mirror that follows flips the page about its own centre and
            // leaves the frame as it is.
            page2->setFrame(page1->frame());
            page1->removeFromSuperview();
            // Below the shade, so that the shade, still at alpha 0.5, goes on covering whichever
            // page is in the container.
            container->insertSubviewBelow(page2, shade.get());
            page2->setTransform(CGAffineTransformMakeScale(-1, 1));
            UIView::transitionWithView(
                superview, 0.5, UIViewAnimationOptionCurveEaseOut,
                [&] {
                    shade->setAlpha(0);
                    // Starts from the -pi/2 that the first stage left and goes on in the same
                    // direction, so the second quarter turn carries the page from the right half
                    // over to the left.
                    container->layer()->setTransform(CATransform3DMakeRotation(-M_PI, 0, 1, 0));
                },
                [&](bool) { stages.push_back(now() - begin); });
        });
    const auto shownShade = [&] { return shade->layer()->presentationLayer()->opacity(); };
    clock.advance(0.25);
    // Two layers animate in the one transition, the container's transform and the shade's opacity,
    // and both must be at the same eased fraction.
    EXPECT_NEAR(shownRotationY(*container), -M_PI / 2 * easing(kCAMediaTimingFunctionEaseIn, 0.5), 1e-6);
    EXPECT_NEAR(shownShade(), 0.5 * easing(kCAMediaTimingFunctionEaseIn, 0.5), 1e-6);
    clock.advance(0.25);
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_NEAR(stages[0], 0.5, 1e-9);
    // Page 1 is gone, and the order is back to front: the shade comes last.
    EXPECT_EQ(container->subviews(), (std::vector<std::shared_ptr<UIView>>{page2, shade}));
    // The mirror shows at once, outside any block.
    EXPECT_TRUE(page2->layer()->animationKeys().empty());
    // The horizontal scale is the exact -1 with no time passed since it was set; an animation from
    // 1 would still show 1.
    EXPECT_EQ(page2->layer()->presentationLayer()->affineTransform().a, -1);
    EXPECT_EQ(page2->frame(), CGRectMake(100, 0, 100, 100));
    clock.advance(0.25);
    // Past edge-on the turn goes on the same way, towards -pi.
    const double turned = -M_PI / 2 - M_PI / 2 * easing(kCAMediaTimingFunctionEaseOut, 0.5);
    // Matrix entries are compared here and not an angle, because an angle is known from a matrix
    // only up to whole turns: -3 pi/4 and 5 pi/4 give the same one. For a turn about y, m11 is the
    // cosine, negative once past edge-on.
    const CATransform3D shown = container->layer()->presentationLayer()->transform();
    EXPECT_NEAR(shown.m11, std::cos(turned), 1e-6);
    EXPECT_NEAR(std::abs(shown.m13), std::abs(std::sin(turned)), 1e-6);
    EXPECT_NEAR(shownShade(), 0.5 * (1 - easing(kCAMediaTimingFunctionEaseOut, 0.5)), 1e-6);
    clock.advance(0.25);
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_NEAR(stages[1], 1, 1e-9);
    // Turned over, the page lies flat in the left half, reading the right
    // way: its strip on the left.
    CACompositor compositor(superview->bounds().size, 1);
    // At scale 1 a pixel is a point in the superview's space, and values read as alpha, red,
    // green, blue. The strip is at 0 to 20 in page 2; the mirror takes it to 180 to 200 in the
    // container, the half turn to 0 to 20, and the container's origin to 20 to 40.
    const auto frame = compositor.composeFrame({superview->layer()});
    // 25 is inside the strip, 115 on the blue of the same page, and 125 just right of the spine,
    // where the white superview shows. The shade is back at alpha 0 and tints none of them.
    EXPECT_EQ(frame->pixelAt(25, 70), 0xFF00FF00u);
    EXPECT_EQ(frame->pixelAt(115, 70), 0xFF0000FFu);
    EXPECT_EQ(frame->pixelAt(125, 70), 0xFFFFFFFFu);
}

TEST_F(ViewAnimationTest, ABlockKeepsTheDisplayTickRunningWhileItAnimates) {
    // This test puts its card in a real window, unlike the fixture's root, which is in none.
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto card = UIView::make(CGRectMake(10, 10, 100, 100));
    window->addSubview(card);
    // Lets the work of first showing the window finish. The tick must be at rest before the
    // transition, or finding it running later would prove nothing.
    clock.advance(0.1);
    ASSERT_FALSE(UIDisplayTickIsRunning());
    UIView::transitionWithView(
        window, 0.5, 0, [&] { card->layer()->setTransform(CATransform3DMakeRotation(M_PI / 2, 0, 1, 0)); }, nullptr);
    clock.advance(0.25);
    EXPECT_TRUE(UIDisplayTickIsRunning());
    // Reaches 0.75 s, past the end of the transition at 0.5, after which nothing is left to keep
    // the tick going.
    clock.advance(0.5);
    EXPECT_FALSE(UIDisplayTickIsRunning());
    // The window was made key and visible for this test, so it is taken off again, with one more
    // turn of the run loop, while the clock still exists.
    window->setHidden(true);
    clock.advance(0);
}

// --- Begin from the current state -------------------------------------------

TEST_F(ViewAnimationTest, ANewAnimationOfAMovingViewStartsFromWhatItShowsOnlyFromTheCurrentState) {
    // A second move to 250 is opened half way through a first one from 50 to 150. At that moment
    // the layer shows 100 and the model holds 150, and startsFrom says which of the two the new
    // move begins at.
    struct Case {
        const char* name;
        std::function<void(std::function<void()>, std::function<void(bool)>)> animate;  // 1 s, linear
        double startsFrom;
    };
    const std::vector<Case> cases = {
        {"option begin from current state",
         [](auto change, auto done) {
             UIView::animateWithDuration(
                 1, 0, UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionCurveLinear, change, done);
         },
         100},
        {"without the option: from the end of the running animation",
         [](auto change, auto done) {
             UIView::animateWithDuration(1, 0, UIViewAnimationOptionCurveLinear, change, done);
         },
         150},
        {"begin and commit from the current state",
         [](auto change, auto) {
             // This form takes no completion closure, so the second argument is unused and the row
             // records one ending where the others record two.
             UIView::beginAnimations("zoom", nullptr);
             UIView::setAnimationBeginsFromCurrentState(true);
             UIView::setAnimationCurve(UIViewAnimationCurve::Linear);
             UIView::setAnimationDuration(1);
             change();
             UIView::commitAnimations();
         },
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        UIView::animateWithDuration(
            1, 0, UIViewAnimationOptionCurveLinear, [this] { view->setCenter(CGPointMake(150, 50)); }, recordEnding());
        clock.advance(0.5);
        EXPECT_NEAR(shownX(), 100, 1e-9);
        c.animate([this] { view->setCenter(CGPointMake(250, 50)); }, recordEnding());
        // With no time passed the layer shows the start of the new animation: 100 when it
        // continues from what is seen, 150 when it jumps to the model's value.
        clock.advance(0);
        EXPECT_NEAR(shownX(), c.startsFrom, 1e-9);
        clock.advance(0.5);
        // Half way from the start to 250: 175 from the current state, 200 from the end of the
        // first move.
        EXPECT_NEAR(shownX(), (c.startsFrom + 250) / 2, 1e-9);
        clock.advance(0.5);
        EXPECT_EQ(shownX(), 250);
        // At least one, since the number of endings differs between the rows; the first is the
        // replaced animation's in each of them.
        ASSERT_GE(endings.size(), 1u);
        EXPECT_FALSE(endings[0].finished) << "the first animation was replaced";
        EXPECT_NEAR(endings[0].time, 0.5, 1e-9);
    }
}

// --- Begin and commit: the delegate's selectors -----------------------------

struct SelectorRecorder : NSObject {
    // One line of text per selector sent, in order. The selectors reach it by casting the target
    // they are given, which also shows that the target is the delegate.
    std::vector<std::string> calls;
};

TEST_F(ViewAnimationTest, BeginAndCommitSendTheSelectorsTheNameFinishedFlagAndContext) {
    // change runs inside the open begin/commit block, later after it has been committed; null
    // means nothing happens later.
    struct Case {
        const char* name;
        std::function<void(ViewAnimationTest&)> change;
        double laterAt;
        std::function<void(ViewAnimationTest&)> later;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"finished",
         [](auto& t) { t.view->setAlpha(0); },
         0,
         nullptr,
         {"willStart storeButtonUpdate ctx at 0.00", "didStop storeButtonUpdate YES ctx at 0.25"}},
        {"replaced",
         [](auto& t) { t.view->setAlpha(0); },
         0.1,
         [](auto& t) { UIView::animateWithDuration(0.3, [&t] { t.view->setAlpha(1); }); },
         {"willStart storeButtonUpdate ctx at 0.00", "didStop storeButtonUpdate NO ctx at 0.10"}},
        {"nothing animated",
         [](auto&) {},
         0,
         nullptr,
         {"willStart storeButtonUpdate ctx at 0.00", "didStop storeButtonUpdate YES ctx at 0.00"}},
        {"delayed",
         [](auto& t) {
             // The delay can still be set once the block is open, as long as it comes before the
             // change. It moves the did-stop to 0.5 + 0.25 = 0.75, but the will-start still comes
             // at 0.
             UIView::setAnimationDelay(0.5);
             t.view->setAlpha(0);
         },
         0,
         nullptr,
         {"willStart storeButtonUpdate ctx at 0.00", "didStop storeButtonUpdate YES ctx at 0.75"}},
    };
    // Only its address matters: it goes in as the context and must come back unchanged.
    int context = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        auto delegate = std::make_shared<SelectorRecorder>();
        auto describe = [&context](void* ctx) { return ctx == &context ? std::string("ctx") : "?"; };
        // Two decimals are enough to tell the times of the table apart and keep the expected
        // strings exact.
        auto stamp = [this] {
            char text[32];
            std::snprintf(text, sizeof text, " at %.2f", now());
            return std::string(text);
        };
        UIView::beginAnimations("storeButtonUpdate", &context);
        UIView::setAnimationBeginsFromCurrentState(true);
        UIView::setAnimationDuration(0.25);
        UIView::setAnimationDelegate(delegate);
        // The closures refer to locals of this loop pass. That holds because the clock is advanced
        // beyond the last selector before the pass ends.
        UIView::setAnimationWillStartSelector(
            {"animationWillStart:context:", [&](const id& target, const std::string& name, void* ctx) {
                 std::static_pointer_cast<SelectorRecorder>(target)->calls.push_back("willStart " + name + " " +
                                                                                     describe(ctx) + stamp());
             }});
        UIView::setAnimationDidStopSelector({"animationDidStop:finished:context:",
                                             [&](const id& target, const std::string& name, bool finished, void* ctx) {
                                                 std::static_pointer_cast<SelectorRecorder>(target)->calls.push_back(
                                                     "didStop " + name + (finished ? " YES " : " NO ") + describe(ctx) +
                                                     stamp());
                                             }});
        c.change(*this);
        UIView::commitAnimations();
        // Neither selector is sent from within the commit. Even the will-start, and the did-stop
        // of a block that animated nothing, wait for the run loop.
        EXPECT_TRUE(delegate->calls.empty());
        if (c.later) {
            clock.advance(c.laterAt);
            c.later(*this);
        }
        // Up to 2 s in total, well past the last did-stop of the table at 0.75.
        clock.advance(2 - now());
        EXPECT_EQ(delegate->calls, c.expected);
    }
}

TEST_F(ViewAnimationTest, SelectorsNeedADelegateAndTheDelegateLivesUntilTheBlockEnds) {
    int stops = 0;
    UIView::beginAnimations("animation", nullptr);
    // The block has a selector but no delegate. After 1 s, well past the default 0.2, it must not
    // have been called.
    UIView::setAnimationDidStopSelector({"postActions", [&](const id&, const std::string&, bool, void*) { ++stops; }});
    view->setAlpha(0);
    UIView::commitAnimations();
    clock.advance(1);
    EXPECT_EQ(stops, 0) << "no delegate, nothing to send the selector to";

    std::weak_ptr<NSObject> weakDelegate;
    {
        // The sole strong reference outside the block, gone at the closing brace. From there on
        // the block alone keeps the delegate alive.
        auto delegate = std::make_shared<SelectorRecorder>();
        weakDelegate = delegate;
        UIView::beginAnimations("animation", nullptr);
        UIView::setAnimationDelegate(delegate);
        UIView::setAnimationDidStopSelector({"postActions", [&](const id& target, const std::string&, bool, void*) {
                                                 // Compared through the weak pointer, because a
                                                 // closure that captured the shared one would itself
                                                 // keep the delegate alive and defeat the last check.
                                                 EXPECT_EQ(target, weakDelegate.lock());
                                                 ++stops;
                                             }});
        view->setAlpha(1);
        UIView::commitAnimations();
    }
    // The local reference is gone but the fade has yet to run, so the delegate must still be there
    // for the did-stop.
    EXPECT_FALSE(weakDelegate.expired());
    clock.advance(1);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(weakDelegate.expired()) << "let go once the did-stop selector has run";
}

// --- Nesting -----------------------------------------------------------------

TEST_F(ViewAnimationTest, NestedBlocksTakeTheOuterDurationAndCurveUnlessTheyOverrideThem) {
    struct Case {
        const char* name;
        UIViewAnimationOptions innerOptions;
        // When the inner completion comes: the outer block's 1 s if the duration is inherited, the
        // inner block's 0.4 s if it is overridden.
        double innerEnd;
        std::string_view innerTiming;
    };
    // The inner block asks for 0.4 s and ease-in in each row; the override options decide which of
    // the two wishes count.
    const std::vector<Case> cases = {
        {"inherited", UIViewAnimationOptionCurveEaseIn, 1, kCAMediaTimingFunctionLinear},
        {"duration overridden", UIViewAnimationOptionCurveEaseIn | UIViewAnimationOptionOverrideInheritedDuration, 0.4,
         kCAMediaTimingFunctionLinear},
        {"both overridden",
         UIViewAnimationOptionCurveEaseIn | UIViewAnimationOptionOverrideInheritedDuration |
             UIViewAnimationOptionOverrideInheritedCurve,
         0.4, kCAMediaTimingFunctionEaseIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        UIView::animateWithDuration(
            1, 0, UIViewAnimationOptionCurveLinear,
            [&] {
                view->setAlpha(0);
                UIView::animateWithDuration(
                    0.4, 0, c.innerOptions, [&] { view->setCenter(CGPointMake(150, 50)); },
                    [&](bool finished) {
                        endings.push_back({finished, now()});
                    });
            },
            recordEnding());
        clock.advance(0.1);
        // Elapsed time over the duration in force: 0.1 / 1 = 0.1 when inherited, 0.1 / 0.4 = 0.25
        // when overridden.
        const double innerFraction = 0.1 / c.innerEnd;
        EXPECT_NEAR(shownX(), 50 + 100 * easing(c.innerTiming, innerFraction), 1e-6);
        // The outer fade stays linear over 1 s whatever the inner block does.
        EXPECT_NEAR(shownAlpha(), 0.9, 1e-6);
        clock.advance(2);
        // With its own duration the inner block ends first. With the inherited one both end at 1,
        // and the two equal entries say nothing about their order.
        if (c.innerEnd < 1) {
            expectEndings(endings, {{true, c.innerEnd}, {true, 1}});
        } else {
            expectEndings(endings, {{true, 1}, {true, 1}});
        }
    }
}

TEST_F(ViewAnimationTest, BeginAndCommitNestInsideABlockAndCommitClosesOnlyTheirOwn) {
    UIView::animateWithDuration(
        1, 0, UIViewAnimationOptionCurveLinear,
        [this] {
            // Opens a block inside the outer one. It takes over the linear curve and replaces the
            // duration by 0.5, so after 0.25 s the fade is half done.
            UIView::beginAnimations("inner", nullptr);
            UIView::setAnimationDuration(0.5);
            view->setAlpha(0);
            UIView::commitAnimations();
            view->setCenter(CGPointMake(150, 50));  // back in the outer block
        },
        recordEnding());
    UIView::commitAnimations();  // no begin/commit block is open any longer: ignored
    clock.advance(0.25);
    EXPECT_NEAR(shownAlpha(), 0.5, 1e-6) << "the inner block kept the linear curve and took its own duration";
    // 50 + 100 * 0.25 = 75: the move made after the inner commit runs on the outer block's one
    // second.
    EXPECT_NEAR(shownX(), 75, 1e-6);
    clock.advance(1);
    // One ending only, because the inner block was given no delegate to report to.
    expectEndings(endings, {{true, 1}});
}

// --- Options that change how views behave meanwhile --------------------------

TEST_F(ViewAnimationTest, AnAnimatingViewTakesTouchesOnlyWithAllowUserInteraction) {
    struct Case {
        const char* name;
        UIViewAnimationOptions options;
        bool hitWhileAnimating;
    };
    const std::vector<Case> cases = {
        {"plain block", 0, false},
        {"allow user interaction", UIViewAnimationOptionAllowUserInteraction, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        // Before the block the view takes the touch at (40, 40), so a miss later on comes from the
        // animation.
        EXPECT_EQ(root->hitTest(CGPointMake(40, 40), nullptr), view);
        // Fades to 0.5 and not to 0, since a fully transparent view takes no touches in any case.
        UIView::animateWithDuration(
            1, 0, c.options, [this] { view->setAlpha(0.5); }, nullptr);
        clock.advance(0.5);
        // The touch isn't lost when the animating view refuses it: it falls to the root behind.
        EXPECT_EQ(root->hitTest(CGPointMake(40, 40), nullptr), c.hitWhileAnimating ? view : root);
        clock.advance(0.5);
        // The refusal ends with the animation, at 1 s.
        EXPECT_EQ(root->hitTest(CGPointMake(40, 40), nullptr), view);
    }
}

// Places one subview at its right edge, 10 points wide.
class EdgeView : public UIView {
public:
    // Held here as well as by the view's subviews, so that layout and the test can reach it
    // directly.
    std::shared_ptr<UIView> edge;
    void initWithFrame(CGRect frame) override {
        UIView::initWithFrame(frame);
        edge = UIView::make(CGRectMake(frame.size.width - 10, 0, 10, 10));
        addSubview(edge);
    }
    // Works from the current bounds, so a width of 200 puts the edge at 190. Whether that step
    // animates depends on whether a block is open when layout runs.
    void layoutSubviews() override { edge->setFrame(CGRectMake(bounds().size.width - 10, 0, 10, 10)); }
};

TEST_F(ViewAnimationTest, LayoutSubviewsLaysOutInsideTheBlockSoThatTheLayoutAnimates) {
    struct Case {
        const char* name;
        UIViewAnimationOptions options;
        double edgeShownAtHalfTime;
    };
    // The edge's centre goes from 95 to 195. Laid out inside the block it is at 145 at half time;
    // laid out afterwards it is at 195 straight away.
    const std::vector<Case> cases = {
        {"with the option", UIViewAnimationOptionLayoutSubviews | UIViewAnimationOptionCurveLinear, 145},
        {"without: laid out after the block, at once", UIViewAnimationOptionCurveLinear, 195},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        auto panel = UIView::make<EdgeView>(CGRectMake(0, 0, 100, 100));
        root->addSubview(panel);
        // Commits the panel and its edge at the old width, so that the block has a settled place
        // to start from.
        CATransaction::flush();
        clock.advance(0);
        UIView::animateWithDuration(
            1, 0, c.options, [&] { panel->setFrame(CGRectMake(0, 0, 200, 100)); }, nullptr);
        // Forces a layout still owed, outside the block. With the option the layout was already
        // done inside it, so both rows have the same model value here and differ just in what is
        // shown.
        panel->layoutIfNeeded();
        EXPECT_EQ(panel->edge->frame().origin.x, 190);
        clock.advance(0.5);
        EXPECT_NEAR(panel->edge->layer()->presentationLayer()->position().x, c.edgeShownAtHalfTime, 1e-6);
    }
}

// --- Bad input ----------------------------------------------------------------

TEST_F(ViewAnimationTest, BadInputRaisesAndChangesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // call is handed a change and a completion that must both stay unused; exception is the name
    // expected of what it raises.
    struct Case {
        const char* name;
        std::function<void(const std::function<void()>&, const std::function<void(bool)>&)> call;
        std::string_view exception;
    };
    const std::vector<Case> cases = {
        {"negative duration", [](auto& a, auto& d) { UIView::animateWithDuration(-1, 0, 0, a, d); },
         NSInvalidArgumentException},
        {"delay not a number", [nan](auto& a, auto& d) { UIView::animateWithDuration(1, nan, 0, a, d); },
         NSInvalidArgumentException},
        {"infinite duration",
         [](auto& a, auto& d) { UIView::animateWithDuration(std::numeric_limits<double>::infinity(), 0, 0, a, d); },
         NSInvalidArgumentException},
        {"an option not built (repeat)", [](auto& a, auto& d) { UIView::animateWithDuration(1, 0, 1 << 3, a, d); },
         NSInvalidArgumentException},
        {"a transition style in a plain block",
         [](auto& a, auto& d) { UIView::animateWithDuration(1, 0, UIViewAnimationOptionTransitionFlipFromLeft, a, d); },
         NSInvalidArgumentException},
        {"a transition style",
         [this](auto& a, auto& d) {
             UIView::transitionWithView(root, 1, UIViewAnimationOptionTransitionCrossDissolve, a, d);
         },
         NSInvalidArgumentException},
        {"a transition of no view", [](auto& a, auto& d) { UIView::transitionWithView(nullptr, 1, 0, a, d); },
         NSInvalidArgumentException},
        {"no animations", [](auto&, auto& d) { UIView::animateWithDuration(1, 0, 0, nullptr, d); },
         NSInvalidArgumentException},
        {"a negative duration for a begin/commit block",
         [](auto&, auto&) {
             // The block is already open when the duration is refused, so it is committed before
             // the exception goes on. Left open, it would take in the changes of whatever runs
             // next.
             UIView::beginAnimations("bad", nullptr);
             try {
                 UIView::setAnimationDuration(-0.5);
             } catch (...) {
                 UIView::commitAnimations();
                 throw;
             }
         },
         NSInvalidArgumentException},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        bool ran = false;
        // Stays empty if nothing is raised, which then fails the comparison with the expected
        // name.
        std::string raised;
        try {
            c.call(
                [this, &ran] {
                    view->setAlpha(0);
                    ran = true;
                },
                recordEnding());
        } catch (const NSExceptionError& e) {
            raised = e.name();
        }
        EXPECT_EQ(raised, c.exception);
        EXPECT_FALSE(ran);
        // Gives a completion that had been queued in spite of the exception the time to turn up
        // before the list is checked.
        clock.advance(1);
        EXPECT_EQ(view->alpha(), 1);
        EXPECT_TRUE(endings.empty());
    }
}

TEST_F(ViewAnimationTest, SettingsOutsideABlockAndACommitWithoutABeginAreIgnored) {
    // No block is open, so these settings have nothing to act on, and they are not kept for the
    // next block either.
    UIView::setAnimationDuration(5);
    UIView::setAnimationCurve(UIViewAnimationCurve::EaseIn);
    UIView::commitAnimations();
    view->setAlpha(0.5);  // outside any block: at once
    EXPECT_EQ(shownAlpha(), 0.5);
    UIView::animateWithDuration(
        1, 0, UIViewAnimationOptionCurveLinear, [this] { view->setAlpha(0); }, recordEnding());
    clock.advance(0.5);
    // From 0.5 to 0 over the block's own 1 s on its own linear curve, half way is 0.25.
    EXPECT_NEAR(shownAlpha(), 0.25, 1e-6) << "the stray settings reached no later block";
    clock.advance(0.5);
    expectEndings(endings, {{true, 1}});
}

// The exception reaches the caller, but the block is closed on its way out. What was changed
// before the raise animates normally, and the completion reports finished at the full duration.
TEST_F(ViewAnimationTest, ABlockWhoseCodeRaisesStillAnimatesWhatItChangedAndCompletes) {
    EXPECT_THROW(UIView::animateWithDuration(
                     1, 0, UIViewAnimationOptionCurveLinear,
                     [this] {
                         view->setAlpha(0);
                         NSException::raise(NSInvalidArgumentException, "raised by the block's code");
                     },
                     recordEnding()),
                 NSExceptionError);
    // Shows that the block really was closed: were it still open, this move would animate too and
    // x would not be 150 at half time.
    view->setCenter(CGPointMake(150, 50));  // after the block: at once
    clock.advance(0.5);
    EXPECT_NEAR(shownAlpha(), 0.5, 1e-6);
    EXPECT_EQ(shownX(), 150);
    clock.advance(0.5);
    expectEndings(endings, {{true, 1}});
}

}  // namespace

}  // namespace view_animation_tests

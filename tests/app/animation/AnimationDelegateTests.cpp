// The flip engine over the banner's view: which half turns and what its back
// face shows, the deck and the layers after each step in both directions,
// the controller's +1 and -1, refused starts, the caller-driven mode with its
// fall and completion, clamped targets, the automatic repeat, and what a step
// does without a view or with too small a deck.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSNumber.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/NSValue+CATransform3D.h"
#include "app/animation/FlipDeck.h"

namespace {

using flip_deck::FlipDeckTest;

// Drives the flip engine on a manual clock and reads the result from three places: the engine's
// state and value, the layers of the turning half, and the controller's log of finished steps. A
// test makes a banner, hands it to an engine, starts or positions a step and then advances the
// clock past its end. The deck is restacked only when a step completes, so the tests compare deck
// and layers before and after that moment. The fixture's log and its table of frame names outlive
// a single banner, so tests that build several clear them in between.
class AnimationDelegateTest : public FlipDeckTest {};

// Index 0 or 1 picks the half. at() throws if the frame has no such half, so a wrong deck fails
// the test instead of reading past the end.
std::shared_ptr<CALayer> halfOf(const std::shared_ptr<AnimationFrame>& frame, std::size_t index) {
    return frame->animationImages().at(index);
}

TEST_F(AnimationDelegateTest, StepInEitherDirectionTurnsTheRightHalfAndRestacksTheDeck) {
    struct Case {
        int direction;
        std::vector<std::string> layersDuring;  // the roots back to front while the half turns
        std::size_t turningHalf;                // index in the top frame's animationImages
        std::string incomingFrame;
        std::size_t incomingHalf;
        std::vector<std::string> deckAfter;
        int reported;
    };
    // Direction 1 sends the top frame to the bottom: F1 F2 F3 becomes F3 F1 F2. Direction 2 brings
    // the bottom frame to the top, giving F2 F3 F1. For that, F1's layer must first be raised to
    // just below F3, or the turning half would uncover F2. In direction 1 the incoming F2 already
    // lies there, so the layers keep their order.
    const Case cases[] = {
        {1, {"F1", "F2", "F3"}, 1, "F2", 0, {"F3", "F1", "F2"}, 1},
        {2, {"F2", "F1", "F3"}, 0, "F1", 1, {"F2", "F3", "F1"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction));
        // The names are keyed by raw frame pointers, and layerOrder dereferences every key.
        // Entries left from the previous banner, whose frames are gone, must be dropped before the
        // next one is built.
        names.clear();
        finishLog->finishes.clear();
        auto view = makeBanner(3);
        auto engine = makeEngine(view);
        const auto top = view->imageStackArray().back();
        const auto half = halfOf(top, c.turningHalf);
        const auto incoming = halfOf(frameNamed(*view, c.incomingFrame), c.incomingHalf)->sublayers().at(0);

        ASSERT_TRUE(engine->startAnimation(c.direction));
        EXPECT_EQ(engine->animationState(), 1);
        EXPECT_EQ(engine->currentDirection(), c.direction);
        // The turning half is lifted above its sibling for the length of the step, and the reset
        // has to put it back to 0.
        EXPECT_EQ(half->zPosition(), 100);
        EXPECT_EQ(halfOf(top, 1 - c.turningHalf)->zPosition(), 0);
        // A half has four sublayers: front face, front shade, back face and back shade, at 0 to 3.
        // The back face at 2 must carry the picture of the incoming frame's opposite half, which
        // is where the turning half lands.
        EXPECT_EQ(half->sublayers().at(2)->contents(), incoming->contents());
        ASSERT_NE(half->animationForKey("transformAnimation"), nullptr);
        // The deck still has its old order while the half turns. Only the layers may differ from
        // it until the step ends.
        EXPECT_EQ(deck(*view), (std::vector<std::string>{"F1", "F2", "F3"}));
        EXPECT_EQ(layerOrder(*view), c.layersDuring);

        app->advance(0.05);
        EXPECT_TRUE(finishLog->finishes.empty());
        // The step lasts 0.08 s, so it is still running at 0.05 s and over at 0.10 s.
        app->advance(0.05);
        EXPECT_EQ(deck(*view), c.deckAfter);
        EXPECT_EQ(layerOrder(*view), c.deckAfter);
        EXPECT_EQ(finishLog->finishes, std::vector<int>{c.reported});
        EXPECT_EQ(engine->animationState(), 0);
        EXPECT_EQ(engine->value(), 0);
        EXPECT_EQ(half->zPosition(), 0);
        // The rotation is not removed on completion and fills forwards, so the engine itself must
        // clear the animations, both transforms and the shades. Otherwise the half would stay
        // turned over when its frame comes up again.
        EXPECT_TRUE(CATransform3DIsIdentity(half->transform()));
        EXPECT_TRUE(CATransform3DIsIdentity(half->sublayerTransform()));
        EXPECT_TRUE(half->animationKeys().empty());
        for (std::size_t shade : {1u, 3u}) EXPECT_EQ(half->sublayers().at(shade)->opacity(), 0);
        // The root view holds its subviews strongly, so without this the banner would outlive its
        // case.
        view->removeFromSuperview();
    }
}

TEST_F(AnimationDelegateTest, TheAppsStepTurnsTheTopHalfDownWithItsShades) {
    auto view = makeBanner(3);
    auto engine = makeEngine(view);
    ASSERT_TRUE(engine->startAnimation(1));
    const auto half = halfOf(view->imageStackArray().back(), 1);

    auto rotation = as<CABasicAnimation>(half->animationForKey("transformAnimation"));
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->keyPath(), "transform");
    EXPECT_FLOAT_EQ(rotation->duration(), 0.08);
    EXPECT_FALSE(rotation->isRemovedOnCompletion());
    EXPECT_EQ(rotation->fillMode(), "forwards");
    EXPECT_TRUE(
        rotation->timingFunction()->isEqual(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn)));
    CATransform3D p = CATransform3DIdentity;
    // This is the perspective term, -1 / depth: the fixture's depth of 200 gives -0.005.
    p.m34 = -0.005;
    EXPECT_EQ(CATransform3DValue(*as<NSValue>(rotation->fromValue())), CATransform3DRotate(p, 0, 1, 0, 0));
    const CATransform3D to = CATransform3DValue(*as<NSValue>(rotation->toValue()));
    const CATransform3D expected = CATransform3DRotate(p, -static_cast<float>(M_PI), 1, 0, 0);
    // A full step ends at a half turn, where the sine is only nearly zero in floating point, hence
    // the tolerance in place of an exact comparison.
    for (const auto& [a, b] :
         {std::pair{to.m22, expected.m22}, {to.m23, expected.m23}, {to.m32, expected.m32}, {to.m34, expected.m34}}) {
        EXPECT_NEAR(a, b, 1e-9);
    }
    EXPECT_EQ(half->sublayerTransform(), p);

    // The front shade darkens over the first half of the step, the back shade
    // holds 0.5 until the second half and then lightens.
    struct Shade {
        std::size_t index;
        float from, to;
        double offset;
        const char* fill;
    };
    // The begin times are compared on the half's own time scale, so the current media time is
    // converted to it first.
    const double now = half->convertTimeFromLayer(CACurrentMediaTime(), nullptr);
    for (const auto& s : {Shade{1, 0, 0.5f, 0, "forwards"}, Shade{3, 0.5f, 0, 0.04, "backwards"}}) {
        SCOPED_TRACE("shade " + std::to_string(s.index));
        auto fade = as<CABasicAnimation>(half->sublayers().at(s.index)->animationForKey("opacityAnimation"));
        ASSERT_NE(fade, nullptr);
        // Without a delegate the fades can't report their end to the engine, which leaves the
        // rotation alone to close the step.
        EXPECT_EQ(fade->delegate(), nullptr);
        EXPECT_FLOAT_EQ(as<NSNumber>(fade->fromValue())->floatValue(), s.from);
        EXPECT_FLOAT_EQ(as<NSNumber>(fade->toValue())->floatValue(), s.to);
        EXPECT_NEAR(fade->beginTime(), now + s.offset, 1e-6);
        EXPECT_NEAR(fade->duration(), 0.04, 1e-6);
        EXPECT_EQ(fade->fillMode(), s.fill);
        EXPECT_FALSE(fade->isRemovedOnCompletion());
    }
}

// With two frames the bottom one already lies directly under the top one, so direction 2 has no
// layer to raise, yet the step still swaps the deck and reports -1.
TEST_F(AnimationDelegateTest, TwoFrameDeckRaisesNothingInDirectionTwo) {
    auto view = makeBanner(2);
    auto engine = makeEngine(view);
    ASSERT_TRUE(engine->startAnimation(2));
    EXPECT_EQ(layerOrder(*view), (std::vector<std::string>{"F1", "F2"}));
    app->advance(0.1);
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F2", "F1"}));
    EXPECT_EQ(layerOrder(*view), (std::vector<std::string>{"F2", "F1"}));
    EXPECT_EQ(finishLog->finishes, std::vector<int>{-1});
}

TEST_F(AnimationDelegateTest, SecondStartDuringAStepIsRefusedAndDoesNotRestartIt) {
    auto view = makeBanner(3);
    auto engine = makeEngine(view);
    ASSERT_TRUE(engine->startAnimation(1));
    const auto half = halfOf(view->imageStackArray().back(), 1);
    const auto running = half->animationForKey("transformAnimation");
    app->advance(0.05);
    EXPECT_FALSE(engine->startAnimation(1));
    EXPECT_FALSE(engine->startAnimation(2));
    // A start refused during a step must leave the direction alone, since the running step still
    // needs it at its end to restack the deck and report. An idle engine behaves differently and
    // stores even a direction it refuses.
    EXPECT_EQ(engine->currentDirection(), 1);
    EXPECT_EQ(half->animationForKey("transformAnimation"), running);
    app->advance(0.04);  // 0.09 s after the start: a restarted step would still run
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F3", "F1", "F2"}));
    EXPECT_EQ(finishLog->finishes, std::vector<int>{1});
}

TEST_F(AnimationDelegateTest, TargetsBeyondTheRangeAreClampedAndTheSignPicksTheDirection) {
    struct Case {
        float target;
        float value;
        int direction;
    };
    // The value is the distance from rest, limited to 10, and the sign survives only as the
    // direction: -3 becomes 3 in direction 2, and -40 becomes 10 in direction 2.
    for (const auto& c : {Case{25, 10, 1}, Case{-3, 3, 2}, Case{-40, 10, 2}, Case{7.5f, 7.5f, 1}}) {
        SCOPED_TRACE(c.target);
        names.clear();
        auto view = makeBanner(3);
        auto engine = makeEngine(view);
        engine->setTransformValue(c.target, false);
        EXPECT_EQ(engine->value(), c.value);
        EXPECT_EQ(engine->currentDirection(), c.direction);
        EXPECT_EQ(engine->animationState(), 1);
        // Positioning opens a step that stays open, so it is closed here before its view is taken
        // away.
        engine->resetTransformValues();
        view->removeFromSuperview();
    }
}

TEST_F(AnimationDelegateTest, MovingToThePositionItHasAddsNoAnimation) {
    auto view = makeBanner(3);
    auto engine = makeEngine(view);
    engine->setTransformValue(4, false);
    const auto half = halfOf(view->imageStackArray().back(), 1);
    app->advance(0.2);
    ASSERT_EQ(engine->value(), 4);
    // The target equals the current value, so there is nothing to animate; the half simply keeps
    // the transform and shade it rests at.
    engine->setTransformValue(4, false);
    EXPECT_TRUE(half->animationKeys().empty());
    for (const auto& face : half->sublayers()) EXPECT_TRUE(face->animationKeys().empty());
    const CATransform3D resting = half->transform();
    // Position 4 of 10 is 0.4 of a half turn, or -72 degrees. For a turn about the x axis, m22
    // holds the cosine and m23 the sine, so atan2 gives the angle back.
    EXPECT_NEAR(std::atan2(resting.m23, resting.m22), -0.4 * M_PI, 1e-6);
    // The front shade reaches 0.5 at position 5, so position 4 gives 0.4.
    EXPECT_FLOAT_EQ(half->sublayers().at(1)->opacity(), 0.4f);
}

TEST_F(AnimationDelegateTest, DrivenModeMovesByTheSensitivityAndFallsOrCompletesWhenLetGo) {
    auto view = makeBanner(3);
    auto engine = makeEngine(view, FlipSequenceDriven);
    ASSERT_TRUE(engine->startAnimation(1));
    // Driven mode scales the target by the sensitivity, so a full step of 10 moves the flip by
    // just 10 x 40 / 1000 = 0.4.
    EXPECT_FLOAT_EQ(engine->value(), 0.4f);
    app->advance(0.1);  // its end resets without re-stacking or a report
    EXPECT_EQ(engine->animationState(), 0);
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F1", "F2", "F3"}));
    EXPECT_TRUE(finishLog->finishes.empty());

    struct Case {
        int gravity;
        float speed;
        float value;  // where the flip goes
        double duration;
        std::vector<std::string> deckAfter;
        std::vector<int> reported;
    };
    // On release, position plus speed decides: above 5 the flip goes on to 10, otherwise it
    // returns to 0. The time is 1 / (gravity + speed), so gravity 7 with speed 2.5 gives 3 + 2.5 =
    // 5.5 and 1 / 9.5 s. In the last case 1 - 3 is negative, so the speed is left out of the time.
    const Case cases[] = {
        {7, 2, 0, 1.0 / 9, {"F1", "F2", "F3"}, {}},         // 3 + 2 is not above 5: it falls back
        {7, 2.5f, 10, 1.0 / 9.5, {"F3", "F1", "F2"}, {1}},  // it completes
        {1, -3, 0, 1.0, {"F1", "F2", "F3"}, {}},            // no positive pace: 1 / gravity
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        names.clear();
        finishLog->finishes.clear();
        view->removeFromSuperview();
        view = makeBanner(3);
        engine = makeEngine(view, FlipSequenceDriven);
        engine->setGravity(c.gravity);
        engine->setTransformValue(75, false);  // 75 x 40 / 1000 = 3
        ASSERT_FLOAT_EQ(engine->value(), 3);
        const auto half = halfOf(view->imageStackArray().back(), 1);
        engine->endStateWithSpeed(c.speed);
        EXPECT_EQ(engine->value(), c.value);
        auto rotation = half->animationForKey("transformAnimation");
        ASSERT_NE(rotation, nullptr);
        EXPECT_NEAR(rotation->duration(), c.duration, 1e-6);
        app->advance(c.duration + 0.05);
        EXPECT_EQ(engine->animationState(), 0);
        EXPECT_EQ(deck(*view), c.deckAfter);
        EXPECT_EQ(finishLog->finishes, c.reported);
    }
}

TEST_F(AnimationDelegateTest, LettingGoWithoutGravityOrAtAnEnd) {
    auto view = makeBanner(3);
    auto engine = makeEngine(view, FlipSequenceDriven);
    engine->setGravity(0);
    engine->setTransformValue(75, false);
    app->advance(0.2);
    // With gravity, 3 + 5 would be enough to complete the step; with none, letting go moves
    // nothing.
    engine->endStateWithSpeed(5);
    EXPECT_EQ(engine->value(), 3);  // it stays where it was let go, the step open
    EXPECT_EQ(engine->animationState(), 1);
    EXPECT_FALSE(engine->startAnimation(1));
    // The position is 3, short of the end, so this reset closes the step without a report. The
    // single 1 checked further down therefore comes from the next release.
    engine->resetTransformValues();
    EXPECT_EQ(engine->animationState(), 0);

    engine->setGravity(7);
    engine->setTransformValue(250, false);  // 10
    app->advance(0.2);
    // The flip is already at 10 and has no way left to turn, so the step completes inside this
    // call, and the deck is checked without advancing the clock.
    engine->endStateWithSpeed(0);
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F3", "F1", "F2"}));
    EXPECT_EQ(finishLog->finishes, std::vector<int>{1});
    engine->endStateWithSpeed(0);  // at 0: a reset with no report
    EXPECT_EQ(finishLog->finishes, std::vector<int>{1});
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F3", "F1", "F2"}));
}

TEST_F(AnimationDelegateTest, RepeatingModeStartsTheNextStepAfterTheDelay) {
    auto view = makeBanner(3);
    auto engine = makeEngine(view, FlipSequenceRepeating);
    EXPECT_TRUE(engine->repeat());
    EXPECT_FLOAT_EQ(engine->repeatDelay(), 3.0f);
    ASSERT_TRUE(engine->startAnimation(1));
    app->advance(0.1);
    ASSERT_EQ(finishLog->finishes.size(), 1u);
    // The delay counts from the end of a step, not from its start: the step ends at about 0.08 s,
    // so the repeat is due at about 3.08 s. The clock reads 2.95 s here and 3.10 s after the next
    // advance.
    app->advance(2.85);  // 2.9 s after the end
    EXPECT_EQ(engine->animationState(), 0);
    app->advance(0.15);
    EXPECT_EQ(engine->animationState(), 1);
    app->advance(0.1);
    EXPECT_EQ(finishLog->finishes, (std::vector<int>{1, 1}));
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F2", "F3", "F1"}));

    // A start in between cancels the pending repeat and runs at once; the
    // next repeat follows its end.
    app->advance(1.0);
    ASSERT_TRUE(engine->startAnimation(2));
    app->advance(0.1);
    EXPECT_EQ(finishLog->finishes, (std::vector<int>{1, 1, -1}));
    app->advance(2.5);  // 3.1 s after the cancelled repeat's end: nothing
    EXPECT_EQ(engine->animationState(), 0);
    EXPECT_EQ(finishLog->finishes.size(), 3u);
    app->advance(0.5);
    EXPECT_EQ(engine->animationState(), 1);
    // A repeat takes the direction of the step before it, here the 2 of the manual start.
    EXPECT_EQ(engine->currentDirection(), 2);

    // A reset made by the caller (which completes the step: the position is 10
    // from the start) schedules nothing; repeat off stops at the next end.
    engine->resetTransformValues();
    EXPECT_EQ(finishLog->finishes, (std::vector<int>{1, 1, -1, -1}));
    app->advance(4);
    EXPECT_EQ(engine->animationState(), 0);
    EXPECT_EQ(finishLog->finishes.size(), 4u);
    ASSERT_TRUE(engine->startAnimation(1));
    // Repeat is switched off while the step runs, and the engine heeds it at the end: this step is
    // still reported as the fifth, and no sixth follows within 4 s.
    engine->setRepeat(false);
    app->advance(4);
    EXPECT_EQ(finishLog->finishes.size(), 5u);
    EXPECT_EQ(engine->animationState(), 0);
}

TEST_F(AnimationDelegateTest, StartsThatCannotRunAreRefused) {
    // Idle engine, bad directions: the direction is kept, the answer is NO.
    auto view = makeBanner(3);
    auto engine = makeEngine(view);
    EXPECT_FALSE(engine->startAnimation(3));
    EXPECT_EQ(engine->currentDirection(), 3);
    EXPECT_FALSE(engine->startAnimation(0));
    EXPECT_FALSE(engine->startAnimation(-1));
    EXPECT_EQ(engine->animationState(), 0);
    // The refused directions leave nothing behind that blocks a valid start.
    EXPECT_TRUE(engine->startAnimation(1));
    app->advance(0.1);

    // A deck of one frame, and no view at all: no step begins.
    names.clear();
    auto single = makeBanner(1);
    auto lonely = makeEngine(single);
    EXPECT_FALSE(lonely->startAnimation(1));
    // Positioning the flip directly is held to the same condition as a start: with no second frame
    // to uncover, no step opens and no animation is added.
    lonely->setTransformValue(10, true);
    EXPECT_EQ(lonely->animationState(), 0);
    EXPECT_TRUE(single->imageStackArray().back()->animationImages().at(1)->animationKeys().empty());
    auto unset = AnimationDelegate::initWithSequenceType(FlipSequenceSingleStep, FlipDirectionNext);
    EXPECT_FALSE(unset->startAnimation(1));
    unset->setTransformValue(10, true);
    EXPECT_EQ(unset->animationState(), 0);
    // Without a view these calls must do nothing and leave the engine idle.
    unset->endStateWithSpeed(3);
    unset->resetTransformValues();
    EXPECT_EQ(unset->animationState(), 0);
}

TEST_F(AnimationDelegateTest, ViewAndControllerAreNotOwned) {
    auto view = makeBanner(3);
    auto engine = makeEngine(view);
    auto silent = std::make_shared<NSObject>();  // a controller without the callback
    engine->setController(silent);
    ASSERT_TRUE(engine->startAnimation(1));
    // The step completes and restacks the deck even though this controller can't receive the
    // report.
    app->advance(0.1);
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F3", "F1", "F2"}));
    silent.reset();
    EXPECT_EQ(engine->controller(), nullptr);

    // The view goes in the middle of a step: its end still closes the step.
    ASSERT_TRUE(engine->startAnimation(1));
    std::weak_ptr<FlipView> gone = view;
    view->removeFromSuperview();
    // This drops the last strong reference. If the engine or a running animation held the view,
    // the check on the weak pointer would fail.
    view.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(engine->transformView(), nullptr);
    EXPECT_EQ(engine->animationState(), 1);
    app->advance(0.1);
    EXPECT_EQ(engine->animationState(), 0);
    // An engine that has lost its view refuses to start, but it is not spent: a new view makes it
    // usable again.
    EXPECT_FALSE(engine->startAnimation(1));
    // The keys left in the table point to frames that went with the view.
    names.clear();
    auto next = makeBanner(2);
    engine->setTransformView(next);
    EXPECT_TRUE(engine->startAnimation(1));
}

TEST_F(AnimationDelegateTest, UnfinishedEndsAndEndsOutsideAStepAreIgnored) {
    auto view = makeBanner(3);
    auto engine = makeEngine(view);
    ASSERT_TRUE(engine->startAnimation(1));
    const auto rotation = halfOf(view->imageStackArray().back(), 1)->animationForKey("transformAnimation");
    // An end reported as unfinished, as when an animation is removed early, must not count as the
    // end of the step.
    engine->animationDidStop(rotation, false);
    EXPECT_EQ(engine->animationState(), 1);
    // Any state other than 1 will do here: a finished end closes a step only while one is open, so
    // the deck must stay as it was.
    engine->setAnimationState(2);
    engine->animationDidStop(rotation, true);
    EXPECT_EQ(engine->animationState(), 2);
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F1", "F2", "F3"}));
    // Putting the state back lets the real end of the rotation, still running on the clock,
    // complete the step normally.
    engine->setAnimationState(1);
    app->advance(0.1);
    EXPECT_EQ(deck(*view), (std::vector<std::string>{"F3", "F1", "F2"}));
}

}  // namespace

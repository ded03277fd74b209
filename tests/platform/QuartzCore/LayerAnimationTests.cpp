/*
 * Runs layer animations under a manual clock and checks what the presentation layer shows, when
 * delegate and completion calls arrive, and which animation keys stay on the layer. Time moves
 * through clock.advance, so an event can be compared exactly with the start time plus an offset.
 * An animation begins when the outermost transaction commits, which is why both fixtures flush
 * before a test body runs, and why the tests then commit explicitly or advance the clock to let a
 * pass commit. One fixture adds animations by hand and records their events; the other changes
 * properties and looks at the animations this brings about.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"

namespace layer_animation_tests {

namespace {

// Records the delegate's calls with the media time they came at.
struct AnimationEventRecorder : CAAnimationDelegate {
    // In order of arrival; the tests compare the whole list, so a missing, extra or swapped call
    // fails.
    std::vector<std::pair<std::string, double>> events;
    void animationDidStart(const std::shared_ptr<CAAnimation>&) override {
        events.emplace_back("start", CACurrentMediaTime());
    }
    void animationDidStop(const std::shared_ptr<CAAnimation>&, bool finished) override {
        // An animation that reaches its end reports true; one removed or replaced before it
        // reports false.
        events.emplace_back(finished ? "finished" : "stopped", CACurrentMediaTime());
    }
};

class LayerAnimations : public testing::Test {
protected:
    // Declared before `start`: members are initialised in declaration order, and `start` has to be
    // read from the manual clock.
    NSManualClock clock;
    std::shared_ptr<CALayer> layer = CALayer::layer();
    std::shared_ptr<AnimationEventRecorder> recorder = std::make_shared<AnimationEventRecorder>();
    double start = CACurrentMediaTime();

    // Changes of earlier tests in this process may have left the implicit transaction open.
    void SetUp() override { CATransaction::flush(); }

    // Sets no timing function, so progress is linear: from 0 to 1 in 1 s, the value after 0.25 s
    // is 0.25.
    std::shared_ptr<CABasicAnimation> opacity(double from, double to, double duration) {
        auto animation = CABasicAnimation::animationWithKeyPath("opacity");
        animation->setFromValue(NSNumber::numberWithDouble(from));
        animation->setToValue(NSNumber::numberWithDouble(to));
        animation->setDuration(duration);
        animation->setDelegate(recorder);
        return animation;
    }
    // Adds in an explicit transaction, so that the animation begins now.
    void add(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
        // Outside a transaction the animation would wait for the next pass, and a test reading the
        // events right after this call would find no start.
        CATransaction::begin();
        layer->addAnimation(animation, key);
        CATransaction::commit();
    }
    double presentedOpacity() { return layer->presentationLayer()->opacity(); }
    using Events = std::vector<std::pair<std::string, double>>;
};

TEST_F(LayerAnimations, StopArrivesAtBeginPlusDurationAndTheAnimationLeaves) {
    add(opacity(0, 1, 1), "fade");
    EXPECT_EQ(recorder->events, (Events{{"start", start}}));
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"fade"});
    clock.advance(0.25);
    EXPECT_FLOAT_EQ(presentedOpacity(), 0.25f);
    EXPECT_EQ(layer->opacity(), 1);  // the model is untouched
    // 0.25 + 0.74 = 0.99 s, just short of the end, so the start is still the only event.
    clock.advance(0.74);
    EXPECT_EQ(recorder->events.size(), 1u);
    clock.advance(0.01);
    EXPECT_EQ(recorder->events, (Events{{"start", start}, {"finished", start + 1}}));
    EXPECT_TRUE(layer->animationKeys().empty());
    // With the animation gone the model value shows, here equal to the animation's last value.
    EXPECT_EQ(presentedOpacity(), 1);
}

TEST_F(LayerAnimations, RemovalAndReplacementStopAtOnceUnfinished) {
    add(opacity(0, 1, 1), "fade");
    clock.advance(0.5);
    add(opacity(1, 0, 2), "fade");  // replaces the first under its key
    // The old animation's stop comes before the new one's start, both at the time of the replacing
    // commit.
    EXPECT_EQ(recorder->events, (Events{{"start", start}, {"stopped", start + 0.5}, {"start", start + 0.5}}));
    EXPECT_EQ(layer->animationForKey("fade")->duration(), 2);
    clock.advance(0.5);
    layer->removeAnimationForKey("fade");
    EXPECT_EQ(recorder->events.back(), std::make_pair(std::string("stopped"), start + 1));
    // Half a second into its 2 s the second animation stood at 0.75; removal drops straight to the
    // model's 1.
    EXPECT_EQ(presentedOpacity(), 1);
    // Nothing more arrives when its end time comes.
    clock.advance(5);
    EXPECT_EQ(recorder->events.size(), 4u);

    add(opacity(0, 1, 1), "a");
    add(opacity(0, 1, 1), "b");
    layer->removeAllAnimations();
    // The four events so far, then two starts and two stops.
    EXPECT_EQ(recorder->events.size(), 8u);
    EXPECT_EQ(recorder->events.back().first, "stopped");
}

TEST_F(LayerAnimations, FillModesAndBeginTimeOffsets) {
    // Begins half a second later, shows its first value before (backwards) and
    // keeps its last after (forwards), staying on the layer.
    auto animation = opacity(0.2, 0.6, 1);
    animation->setBeginTime(CACurrentMediaTime() + 0.5);
    animation->setFillMode("both");
    animation->setRemovedOnCompletion(false);
    add(animation, "fade");
    // The model's opacity is 1, so 0.2 can only come from the backwards fill.
    EXPECT_FLOAT_EQ(presentedOpacity(), 0.2f);
    clock.advance(1);
    // Of the 1 s passed, 0.5 s was delay: halfway from 0.2 to 0.6 is 0.4.
    EXPECT_FLOAT_EQ(presentedOpacity(), 0.4f);
    clock.advance(0.5);
    // The start is reported at the commit, not when the delay is over. The end is 0.5 + 1 s later
    // and is reported although the animation stays on the layer.
    EXPECT_EQ(recorder->events, (Events{{"start", start}, {"finished", start + 1.5}}));
    clock.advance(10);
    EXPECT_FLOAT_EQ(presentedOpacity(), 0.6f);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"fade"});
    // Changing the animation given changes nothing on the layer: it holds a copy.
    animation->setToValue(NSNumber::numberWithDouble(0));
    EXPECT_FLOAT_EQ(presentedOpacity(), 0.6f);
}

TEST_F(LayerAnimations, AnimationsBeginAtTheCommit) {
    // Outside any transaction: the implicit one, committed at the next pass.
    layer->addAnimation(opacity(0, 1, 1), "fade");
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(presentedOpacity(), 1);  // not begun: the model value
    clock.advance(0.3);
    // The pass commits before time moves on, so the start carries the old time and not start +
    // 0.3.
    EXPECT_EQ(recorder->events, (Events{{"start", start}}));
    // An explicit transaction nested in another begins at the outer commit.
    CATransaction::begin();
    CATransaction::begin();
    layer->addAnimation(opacity(0, 1, 1), "other");
    CATransaction::commit();
    // The inner commit alone starts nothing.
    EXPECT_EQ(recorder->events.size(), 1u);
    CATransaction::commit();
    EXPECT_EQ(recorder->events.back(), std::make_pair(std::string("start"), start + 0.3));
}

TEST_F(LayerAnimations, ATransactionCompletesAfterTheLastOfItsAnimations) {
    // -1 stands for a block that has not run; media times here are compared with it only to show
    // that.
    double completedAt = -1;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { completedAt = CACurrentMediaTime(); });
    layer->addAnimation(opacity(0, 1, 0.5), "short");
    CATransaction::begin();
    layer->addAnimation(opacity(0, 1, 1), "long");  // nested: the outer waits for it too
    CATransaction::commit();
    CATransaction::commit();
    clock.advance(0.5);
    // The short animation has ended, but the nested one has half a second to go.
    EXPECT_EQ(completedAt, -1);
    clock.advance(0.5);
    EXPECT_EQ(completedAt, start + 1);
    // One removed early counts as stopped.
    completedAt = -1;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { completedAt = CACurrentMediaTime(); });
    layer->addAnimation(opacity(0, 1, 10), "long");
    CATransaction::commit();
    clock.advance(1);
    layer->removeAnimationForKey("long");
    // Removed 1 s into its 10 s, the second round having begun at start + 1.
    EXPECT_EQ(completedAt, start + 2);
}

TEST_F(LayerAnimations, PresentationLayersApplyKeyPathsOverTheModel) {
    layer->setPosition({10, 20});
    layer->setBounds({{0, 0}, {100, 50}});
    // With only a from value it runs to the model's: from 110 to 10, so 60 at half of its 1 s. The
    // y component is not touched.
    auto move = CABasicAnimation::animationWithKeyPath("position.x");
    move->setFromValue(NSNumber::numberWithDouble(110));
    move->setDuration(1);
    // With only a to value it runs from the model's: from 50 to 150 in 2 s, so 75 after 0.5 s and
    // 125 after 1.5 s.
    auto grow = CABasicAnimation::animationWithKeyPath("bounds.size.height");
    grow->setToValue(NSNumber::numberWithDouble(150));
    grow->setDuration(2);
    add(move, "move");
    add(grow, "grow");
    clock.advance(0.5);
    const auto presentation = layer->presentationLayer();
    EXPECT_EQ(presentation->position(), CGPointMake(60, 20));
    EXPECT_EQ(presentation->bounds(), CGRectMake(0, 0, 100, 75));
    // A presentation layer leads back to its model; a model layer returns itself.
    EXPECT_EQ(presentation->modelLayer(), layer);
    EXPECT_EQ(layer->modelLayer(), layer);
    EXPECT_EQ(layer->position(), CGPointMake(10, 20));
    // The same evaluation at any time, without the clock.
    EXPECT_EQ(layer->presentationLayerAtTime(start + 1.5)->bounds(), CGRectMake(0, 0, 100, 125));
}

TEST_F(LayerAnimations, KeyValueCodingAndBadInput) {
    layer->setValueForKey(valueWithCGPoint({3, 4}), "anchorPoint");
    EXPECT_EQ(layer->anchorPoint(), CGPointMake(3, 4));
    layer->setValueForKeyPath(NSNumber::numberWithDouble(0.5), "opacity");
    EXPECT_EQ(layer->opacity(), 0.5f);
    // Writes one component of the struct and leaves the others.
    layer->setValueForKeyPath(NSNumber::numberWithDouble(7), "bounds.origin.y");
    EXPECT_EQ(layer->bounds().origin.y, 7);
    EXPECT_TRUE(isEqualObjects(layer->valueForKeyPath("anchorPoint.y"), NSNumber::numberWithDouble(4)));

    EXPECT_THROW(layer->valueForKey("wobble"), NSExceptionError);
    EXPECT_THROW(layer->valueForKeyPath("position.z"), NSExceptionError);
    // A number does not fit a point property: the call throws and the position keeps its value.
    EXPECT_THROW(layer->setValueForKey(NSNumber::numberWithInt(1), "position"), NSExceptionError);
    EXPECT_EQ(layer->position(), CGPointZero);
    EXPECT_THROW(layer->addAnimation(nullptr, "x"), NSExceptionError);
    EXPECT_THROW(layer->addAnimation(CABasicAnimation::animationWithKeyPath("wobble"), "x"), NSExceptionError);
    EXPECT_TRUE(layer->animationKeys().empty());
    // Commits the property changes made above, so that no implicit transaction stays open after
    // the test.
    CATransaction::flush();
}

}  // namespace

namespace {

// Each test starts with a layer that has been committed once at opacity 0.5 and position (10, 10),
// the state from which changes animate.
class ImplicitActions : public testing::Test {
protected:
    NSManualClock clock;
    double start = CACurrentMediaTime();
    std::shared_ptr<CALayer> layer = CALayer::layer();

    void SetUp() override {
        // A new layer is set up without animations; after a commit its changes animate.
        layer->setOpacity(0.5f);
        layer->setPosition({10, 10});
        EXPECT_TRUE(layer->animationKeys().empty());
        CATransaction::flush();
    }
};

TEST_F(ImplicitActions, AChangeAnimatesFromThePresentValueInTheTransactionsTiming) {
    layer->setOpacity(0.1f);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"opacity"});
    // The model takes the new value at once; only the presentation moves gradually.
    EXPECT_EQ(layer->opacity(), 0.1f);
    const auto action = as<CABasicAnimation>(layer->animationForKey("opacity"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->duration(), 0.25);
    EXPECT_TRUE(action->timingFunction()->isEqual(CAMediaTimingFunction::functionWithName("default")));
    clock.advance(0.125);  // the implicit transaction commits at the first pass, at `start`
    // 0.125 s is half of the 0.25 s duration. The default curve is not linear, so the expected
    // value goes through it instead of being the plain midpoint 0.3.
    const double progress = CAMediaTimingFunction::functionWithName("default")->evaluate(0.5);
    EXPECT_NEAR(layer->presentationLayer()->opacity(), 0.5 + (0.1 - 0.5) * progress, 1e-6);
    clock.advance(0.125);
    EXPECT_TRUE(layer->animationKeys().empty());

    // Within an explicit transaction with its own duration and timing function.
    double completedAt = -1;
    CATransaction::begin();
    CATransaction::setAnimationDuration(1);
    // Linear timing makes the halfway position exactly 60, between 10 and 110.
    CATransaction::setAnimationTimingFunction(CAMediaTimingFunction::functionWithName("linear"));
    CATransaction::setCompletionBlock([&] { completedAt = CACurrentMediaTime(); });
    layer->setPosition({110, 10});
    CATransaction::commit();
    clock.advance(0.5);
    EXPECT_EQ(layer->presentationLayer()->position(), CGPointMake(60, 10));
    clock.advance(0.5);
    // 0.25 s for the first change, then the 1 s of this transaction.
    EXPECT_EQ(completedAt, start + 1.25);
}

TEST_F(ImplicitActions, NoneWhenDisabledOrRefusedByTheDelegate) {
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->setOpacity(0);
    layer->setFrame({{0, 0}, {20, 20}});
    CATransaction::commit();
    EXPECT_TRUE(layer->animationKeys().empty());

    struct Delegate : CALayerDelegate {
        std::shared_ptr<CAAnimation> custom;
        std::vector<std::string> asked;
        // Three answers are possible: an optional holding null means no animation, one holding an
        // animation means that one, and nullopt leaves the choice to the layer.
        std::optional<std::shared_ptr<CAAnimation>> actionForLayerForKey(CALayer&, const std::string& key) override {
            asked.push_back(key);
            if (key == "opacity") return std::shared_ptr<CAAnimation>();  // no action
            if (key == "position") return custom;
            return std::nullopt;  // the layer's own
        }
    };
    const auto delegate = std::make_shared<Delegate>();
    delegate->custom = CABasicAnimation::animationWithKeyPath("position");
    delegate->custom->setDuration(3);
    layer->setDelegate(delegate);
    layer->setOpacity(1);
    layer->setPosition({1, 2});
    layer->setCornerRadius(4);
    // The delegate is asked at each change, before any commit. Opacity was asked about too, but
    // its null answer leaves no key on the layer.
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"opacity", "position", "cornerRadius"}));
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"position", "cornerRadius"}));
    EXPECT_EQ(layer->animationForKey("position")->duration(), 3);
    CATransaction::flush();
}

}  // namespace

namespace {

TEST_F(LayerAnimations, BeginTimesAreInTheLayersOwnTime) {
    // The layer runs at twice the speed of its superlayer, 10 s ahead.
    const auto parent = CALayer::layer();
    parent->addSublayer(layer);
    layer->setSpeed(2);
    layer->setTimeOffset(10);
    layer->setBeginTime(start);
    // One second after the begin time, at speed 2 and offset 10: 1 * 2 + 10 = 12. The way back is
    // (12 - 10) / 2 = 1 s after start.
    EXPECT_EQ(layer->convertTimeFromLayer(start + 1, nullptr), 12);
    EXPECT_EQ(layer->convertTimeToLayer(12, nullptr), start + 1);
    // The parent has default timing, so its time equals media time.
    EXPECT_EQ(parent->convertTimeFromLayer(12, layer.get()), start + 1);

    // Begins 1 s of the layer's time from now and runs 2 s of it: from media
    // time start + 0.5 to start + 1.5.
    auto animation = opacity(0, 1, 2);
    // The layer's time is now 10, so the animation begins at 11 and ends at 13.
    animation->setBeginTime(layer->convertTimeFromLayer(CACurrentMediaTime(), nullptr) + 1);
    add(animation, "fade");
    clock.advance(1);
    // The layer's time is 12, one of the animation's two seconds in.
    EXPECT_FLOAT_EQ(presentedOpacity(), 0.5f);
    clock.advance(0.5);
    EXPECT_EQ(recorder->events, (Events{{"start", start}, {"finished", start + 1.5}}));

    // A paused layer (speed 0) holds its animations and never ends them.
    layer->setSpeed(0);
    // At speed 0 the layer's time stands still at its offset, so no amount of media time brings
    // the end nearer.
    add(opacity(0, 1, 1), "held");
    clock.advance(100);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"held"});
    // A negative speed is refused and the old one is kept.
    EXPECT_THROW(layer->setSpeed(-1), NSExceptionError);
    EXPECT_EQ(layer->speed(), 0);
}

}  // namespace

}  // namespace layer_animation_tests

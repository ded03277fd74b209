/*
 * Checks how an animation's timing properties turn a layer time into a presented value, which
 * settings are refused, and what a copy carries over. The timing table starts each case from the
 * same opacity animation, lets the case alter it, then samples it at listed times and compares its
 * end time. A sample equal to the model value means that the animation has no effect at that time.
 * The copy test builds its original through the same helper, then changes that original to show
 * that the copy holds its own state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CATransition.h"

namespace animation_timing_tests {

namespace {

// An opacity animation from 0 to 1 over 1 s beginning at layer time 10,
// with the model value 0.7, shaped by each case.
std::shared_ptr<CABasicAnimation> opacityAnimation(const std::function<void(CABasicAnimation&)>& shape) {
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(NSNumber::numberWithDouble(0));
    animation->setToValue(NSNumber::numberWithDouble(1));
    animation->setDuration(1);
    animation->setBeginTime(10);
    // The case's changes come last so that they override the defaults above, as a duration of 0
    // does. The plain case passes nullptr, and calling an empty std::function would throw.
    if (shape) shape(*animation);
    return animation;
}

// No animated value expected in the table equals 0.7, so a sample cannot pass by mistaking the
// model for the animation.
constexpr double model = 0.7;

double presented(const CABasicAnimation& animation, double time) {
    const auto value = animation.presentationValue(NSNumber::numberWithDouble(model), time);
    return as<NSNumber>(value)->doubleValue();
}

// Holding a value after the end takes both settings: with the fill mode alone, the animation
// counts as removed at its end and the model value returns.
void keep(CABasicAnimation& a, const char* fillMode) {
    a.setFillMode(fillMode);
    a.setRemovedOnCompletion(false);
}

TEST(CAAnimationTiming, PresentationValuesAtListedTimes) {
    struct Case {
        const char* name;
        std::function<void(CABasicAnimation&)> shape;
        // Each pair is a layer time and the value expected then; the animation begins at 10 unless
        // time stands still.
        std::vector<std::pair<double, double>> timesAndValues;
        double endTime;
    };
    // The active time includes its start but not its end: the plain case gives 0 at 10 and already
    // the model value at 11. Speed divides the active length, so speed 2 ends at 10.5 and speed
    // 0.5 at 12.
    const Case cases[] = {
        {"plain", nullptr, {{9.5, model}, {10, 0}, {10.25, 0.25}, {10.999, 0.999}, {11, model}, {12, model}}, 11},
        {"backwards", [](auto& a) { keep(a, "backwards"); }, {{5, 0}, {10.5, 0.5}, {11, model}}, 11},
        {"forwards", [](auto& a) { keep(a, "forwards"); }, {{9.5, model}, {10.5, 0.5}, {11, 1}, {100, 1}}, 11},
        {"both", [](auto& a) { keep(a, "both"); }, {{9.5, 0}, {11, 1}}, 11},
        // Removed on completion, a forwards fill shows nothing after the end.
        {"forwards but removed", [](auto& a) { a.setFillMode("forwards"); }, {{10.5, 0.5}, {11, model}}, 11},
        {"repeat 2", [](auto& a) { a.setRepeatCount(2); }, {{10.5, 0.5}, {11, 0}, {11.25, 0.25}, {12, model}}, 12},
        {"repeat 1.5 forwards",
         [](auto& a) {
             // The active time is 1.5 cycles, from 10 to 11.5. It stops halfway through the second
             // cycle, so the fill holds 0.5 and not the toValue.
             a.setRepeatCount(1.5f);
             keep(a, "forwards");
         },
         {{11.25, 0.25}, {11.5, 0.5}, {13, 0.5}},
         11.5},
        {"repeat 2 forwards ends on the last value",
         [](auto& a) {
             // The end at 12 falls exactly between two cycles. The fill must hold the end of the
             // second, 1, and not wrap to the 0 that would start a third.
             a.setRepeatCount(2);
             keep(a, "forwards");
         },
         {{12, 1}},
         12},
        {"autoreverses",
         [](auto& a) {
             // Reversing adds a second leg of 1 s, so one cycle lasts until 12. At 11.25 the way
             // back is a quarter done, giving 0.75, and the fill then holds 0.
             a.setAutoreverses(true);
             keep(a, "forwards");
         },
         {{10.5, 0.5}, {11, 1}, {11.25, 0.75}, {11.75, 0.25}, {12, 0}},
         12},
        {"speed 2", [](auto& a) { a.setSpeed(2); }, {{10.25, 0.5}, {10.5, model}}, 10.5},
        {"speed 0.5", [](auto& a) { a.setSpeed(0.5f); }, {{11, 0.5}, {12, model}}, 12},
        // The offset moves the start within the active time and wraps round.
        {"time offset",
         [](auto& a) {
             // At 10.5 the progress is 0.5 + 0.25 = 0.75; at 10.8 it is 1.05, which wraps to 0.05.
             // Both fills hold the shifted value 0.25 rather than 0 or 1.
             a.setTimeOffset(0.25);
             keep(a, "both");
         },
         {{9, 0.25}, {10, 0.25}, {10.5, 0.75}, {10.8, 0.05}, {11, 0.25}},
         11},
        {"speed 0 holds the offset",
         [](auto& a) {
             // With no speed, layer time does not advance the animation: the offset alone gives
             // 0.4, even before the begin time and without a fill mode, and the end is never
             // reached.
             a.setSpeed(0);
             a.setTimeOffset(0.4);
         },
         {{0, 0.4}, {10, 0.4}, {1000, 0.4}},
         INFINITY},
        {"repeat forever", [](auto& a) { a.setRepeatCount(CAMediaTimingRepeatForever); }, {{1010.25, 0.25}}, INFINITY},
        {"duration 0 runs 0.25 s", [](auto& a) { a.setDuration(0); }, {{10.125, 0.5}, {10.25, model}}, 10.25},
        {"ease in-out",
         [](auto& a) { a.setTimingFunction(CAMediaTimingFunction::functionWithName("easeInEaseOut")); },
         {{10.5, 0.5}, {10.25, 0.129162}},
         11},
        // An autoreversing ease in plays the curve backwards on the way back.
        {"ease in autoreversed",
         [](auto& a) {
             a.setTimingFunction(CAMediaTimingFunction::functionWithName("easeIn"));
             a.setAutoreverses(true);
         },
         {{10.5, 0.3153568}, {11.5, 0.3153568}},
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto animation = opacityAnimation(c.shape);
        for (const auto& [time, value] : c.timesAndValues)
            EXPECT_NEAR(presented(*animation, time), value, 1e-6) << time;
        // Compared exactly, which also serves the endless cases: the difference of two infinities
        // is NaN and would fit no tolerance.
        EXPECT_EQ(animation->endTime(), c.endTime);
    }
}

TEST(CAAnimationTiming, RefusesBadTiming) {
    const auto animation = CABasicAnimation::animation();
    EXPECT_THROW(animation->setDuration(-1), NSExceptionError);
    EXPECT_THROW(animation->setDuration(INFINITY), NSExceptionError);
    EXPECT_THROW(animation->setSpeed(-1), NSExceptionError);
    EXPECT_THROW(animation->setSpeed(NAN), NSExceptionError);
    EXPECT_THROW(animation->setRepeatCount(-1), NSExceptionError);
    EXPECT_THROW(animation->setBeginTime(NAN), NSExceptionError);
    EXPECT_THROW(animation->setTimeOffset(-1), NSExceptionError);
    EXPECT_THROW(animation->setFillMode("sideways"), NSExceptionError);
    EXPECT_THROW(CATransition::animation()->setType("push"), NSExceptionError);
    // What was refused left the animation as it was.
    EXPECT_EQ(animation->duration(), 0);
    // These are the values of a fresh animation, so each refused setter must throw before it
    // stores anything.
    EXPECT_EQ(animation->speed(), 1);
    EXPECT_EQ(animation->fillMode(), "removed");
}

TEST(CAAnimationTiming, CopiesKeepClassAndPropertiesAndAreIndependent) {
    struct Delegate : CAAnimationDelegate {};
    auto delegate = std::make_shared<Delegate>();
    const auto original = opacityAnimation([&](CABasicAnimation& a) {
        a.setDelegate(delegate);
        a.setRepeatCount(3);
        a.setAutoreverses(true);
        keep(a, "both");
        a.setTimingFunction(CAMediaTimingFunction::functionWithName("easeOut"));
        a.setByValue(NSNumber::numberWithInt(2));
    });
    const auto copy = as<CABasicAnimation>(original->copy());
    // Stops the test if the copy is null or of another class, since the lines below dereference
    // it.
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->keyPath(), "opacity");
    EXPECT_EQ(copy->delegate(), delegate);
    EXPECT_EQ(copy->timingFunction(), original->timingFunction());
    // The boxed values are compared by equality, so the copy may share them or hold its own; the
    // delegate and timing function above must be the very same objects.
    EXPECT_TRUE(isEqualObjects(copy->fromValue(), original->fromValue()));
    EXPECT_TRUE(isEqualObjects(copy->toValue(), original->toValue()));
    EXPECT_TRUE(isEqualObjects(copy->byValue(), original->byValue()));
    EXPECT_EQ(copy->endTime(), original->endTime());
    EXPECT_EQ(copy->fillMode(), "both");
    EXPECT_FALSE(copy->isRemovedOnCompletion());
    // Changed only after the copy was made: the copy must keep the duration 1 and its toValue.
    original->setDuration(5);
    original->setToValue(nullptr);
    EXPECT_EQ(copy->duration(), 1);
    EXPECT_TRUE(copy->toValue());

    const auto transition = CATransition::animation();
    transition->setDuration(0.3);
    const auto transitionCopy = as<CATransition>(transition->copy());
    ASSERT_TRUE(transitionCopy);
    EXPECT_EQ(transitionCopy->type(), "fade");
    EXPECT_EQ(transitionCopy->duration(), 0.3);
    // No begin time was set, so 0.15 is 0.15 s into a duration of 0.3 s: half way.
    EXPECT_EQ(transitionCopy->progressAtTime(0.15), 0.5);
}

}  // namespace

}  // namespace animation_timing_tests

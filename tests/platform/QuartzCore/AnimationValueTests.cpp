/*
 * Checks which value an animation yields at a given progress, with time left out: the tests call
 * valueAtProgress directly with a progress and a model value. The basic animation tests cover how
 * the span is chosen, how each kind of value is mixed, and what happens to values that cannot be
 * mixed. The keyframe tests cover the calculation modes, key times and timing functions, then the
 * lists that are refused. Small helpers box plain numbers and points on the way in and unbox the
 * results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAKeyframeAnimation.h"

namespace animation_value_tests {

namespace {

id boxedNumber(double v) { return NSNumber::numberWithDouble(v); }
id boxedPoint(double x, double y) { return valueWithCGPoint({x, y}); }
double numberOf(const id& value) { return as<NSNumber>(value)->doubleValue(); }
CGPoint pointOf(const id& value) { return CGPointValue(*as<NSValue>(value)); }

TEST(CABasicAnimationValues, FromToAndByChooseTheSpan) {
    // Model value 10; the value at progress 0, 0.5 and 1 for each combination.
    struct Case {
        const char* name;
        // A null here leaves that property unset.
        id from, to, by;
        double start, middle, end;
    };
    // With two properties given, the missing end is computed: from 2 by 4 ends at 6, and to 4 by 1
    // starts at 4 - 1 = 3. With one given, the model value 10 supplies the other end: from 2 runs
    // up to 10, to 4 starts at 10, and by -4 runs from 10 to 6.
    const Case cases[] = {
        {"from to", boxedNumber(2), boxedNumber(4), nullptr, 2, 3, 4},
        {"from by", boxedNumber(2), nullptr, boxedNumber(4), 2, 4, 6},
        {"to by", nullptr, boxedNumber(4), boxedNumber(1), 3, 3.5, 4},
        {"from", boxedNumber(2), nullptr, nullptr, 2, 6, 10},
        {"to", nullptr, boxedNumber(4), nullptr, 10, 7, 4},
        {"by", nullptr, nullptr, boxedNumber(-4), 10, 8, 6},
        {"none", nullptr, nullptr, nullptr, 10, 10, 10},
        {"from to by ignores by", boxedNumber(2), boxedNumber(4), boxedNumber(100), 2, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto animation = CABasicAnimation::animationWithKeyPath("opacity");
        animation->setFromValue(c.from);
        animation->setToValue(c.to);
        animation->setByValue(c.by);
        EXPECT_DOUBLE_EQ(numberOf(animation->valueAtProgress(0, boxedNumber(10))), c.start);
        EXPECT_DOUBLE_EQ(numberOf(animation->valueAtProgress(0.5, boxedNumber(10))), c.middle);
        EXPECT_DOUBLE_EQ(numberOf(animation->valueAtProgress(1, boxedNumber(10))), c.end);
    }
}

TEST(CABasicAnimationValues, InterpolatesEachKindComponentByComponent) {
    const auto animation = CABasicAnimation::animationWithKeyPath("position");
    animation->setFromValue(boxedPoint(0, 100));
    animation->setToValue(boxedPoint(50, -100));
    // x is 0 + 0.25 * 50 = 12.5 and y is 100 - 0.25 * 200 = 50. The model may be null because both
    // ends are given.
    EXPECT_EQ(pointOf(animation->valueAtProgress(0.25, nullptr)), CGPointMake(12.5, 50));
    // Progress is not clamped to 1: the same line carried on to 1.5 gives x = 75 and y = 100 - 300
    // = -200.
    EXPECT_EQ(pointOf(animation->valueAtProgress(1.5, nullptr)), CGPointMake(75, -200));  // overshoot

    animation->setFromValue(valueWithCGSize({10, 20}));
    animation->setToValue(valueWithCGSize({30, 0}));
    EXPECT_EQ(CGSizeValue(*as<NSValue>(animation->valueAtProgress(0.5, nullptr))), CGSizeMake(20, 10));

    animation->setFromValue(valueWithCGRect({{0, 0}, {100, 100}}));
    animation->setToValue(valueWithCGRect({{10, 20}, {0, 50}}));
    // Origin and size are mixed separately: the origin goes half way to (10, 20), and the size
    // from (100, 100) half way to (0, 50), which is (50, 75).
    EXPECT_EQ(CGRectValue(*as<NSValue>(animation->valueAtProgress(0.5, nullptr))), CGRectMake(5, 10, 50, 75));

    // Colours of one space stay in it; of two spaces, they meet in RGB.
    const CGFloat grey0[] = {0, 1}, grey1[] = {1, 0.5}, red[] = {1, 0, 0, 1};
    animation->setFromValue(CGColorCreate(CGColorSpaceCreateDeviceGray(), grey0));
    animation->setToValue(CGColorCreate(CGColorSpaceCreateDeviceGray(), grey1));
    auto color = as<CGColor>(animation->valueAtProgress(0.5, nullptr));
    ASSERT_TRUE(color);
    EXPECT_EQ(color->colorSpace()->model(), kCGColorSpaceModelMonochrome);
    // The components are grey, then alpha: grey goes from 0 to 1, alpha from 1 to 0.5, so half way
    // they are 0.5 and 0.75.
    EXPECT_EQ(color->components(), (std::vector<CGFloat>{0.5, 0.75}));
    // The fromValue is still the opaque black in grey. In RGB it is (0, 0, 0, 1), and half way to
    // red only the first component changes, to 0.5.
    animation->setToValue(CGColorCreate(CGColorSpaceCreateDeviceRGB(), red));
    color = as<CGColor>(animation->valueAtProgress(0.5, nullptr));
    ASSERT_TRUE(color);
    EXPECT_EQ(color->colorSpace()->model(), kCGColorSpaceModelRGB);
    EXPECT_EQ(color->components(), (std::vector<CGFloat>{0.5, 0, 0, 1}));

    // The ends are the values given, not copies.
    EXPECT_EQ(animation->valueAtProgress(1, nullptr), animation->toValue());
}

TEST(CABasicAnimationValues, ValuesThatCannotBeInterpolatedChangeAtTheHalf) {
    const auto animation = CABasicAnimation::animationWithKeyPath("contents");
    // A string and a point have no value between them, so the result is one end or the other, as
    // the same object, and the switch happens at 0.5 itself.
    animation->setFromValue(NSStr("a"));
    animation->setToValue(boxedPoint(1, 2));
    EXPECT_EQ(animation->valueAtProgress(0.49, nullptr), animation->fromValue());
    EXPECT_EQ(animation->valueAtProgress(0.5, nullptr), animation->toValue());
    // A byValue that cannot be added is refused by name.
    animation->setToValue(nullptr);
    // With no toValue, the end would have to be the string plus 1. The setter accepts this; the
    // exception comes only when a value is asked for.
    animation->setByValue(boxedNumber(1));
    EXPECT_THROW(animation->valueAtProgress(0.5, nullptr), NSExceptionError);
}

std::shared_ptr<NSArray> numberArray(const std::vector<double>& values) {
    std::vector<id> objects;
    for (double v : values) objects.push_back(boxedNumber(v));
    return NSArray::arrayWithObjects(objects);
}

TEST(CAKeyframeAnimationValues, CalculationModesAtListedProgress) {
    const auto easeIn = CAMediaTimingFunction::functionWithName("easeIn");
    const auto linear = CAMediaTimingFunction::functionWithName("linear");
    struct Case {
        const char* name;
        const char* mode;
        // An empty keyTimes means that none are set, and the segments are then of equal length.
        std::vector<double> values, keyTimes;
        std::shared_ptr<NSArray> timingFunctions;
        std::vector<std::pair<double, double>> progressAndValue;
    };
    // Progress is first placed in a segment, then within it. With key times 0, 0.8 and 1, progress
    // 0.9 is half way through the second segment: 20, between 10 and 30. Evenly spaced discrete
    // values split the time by their own count, so three values change at thirds. The paced case
    // ignores its key times and timing functions: 0.625 of the total length 40 is 25. In the cubic
    // overshoot case, the tangent at the middle value is (10 - 0) / 2 = 5, which lifts 0.75 to 10
    // + 5 / 8 = 10.625.
    const Case cases[] = {
        {"linear, even", "linear", {0, 10, 30}, {}, nullptr, {{0, 0}, {0.25, 5}, {0.5, 10}, {0.75, 20}, {1, 30}}},
        {"linear, key times", "linear", {0, 10, 30}, {0, 0.8, 1}, nullptr, {{0.4, 5}, {0.9, 20}}},
        {"key times after 0 hold the first value", "linear", {0, 10}, {0.5, 1}, nullptr, {{0.25, 0}, {0.75, 5}}},
        {"per-segment timing",
         "linear",
         {0, 10, 30},
         {},
         NSArray::arrayWithObjects({easeIn, linear}),
         {{0.25, 3.153568}, {0.75, 20}}},
        {"discrete, even", "discrete", {1, 2, 3}, {}, nullptr, {{0, 1}, {0.3, 1}, {0.34, 2}, {0.9, 3}, {1, 3}}},
        {"discrete, n key times", "discrete", {1, 2, 3}, {0, 0.5, 0.9}, nullptr, {{0.49, 1}, {0.5, 2}, {0.95, 3}}},
        {"discrete, n + 1 key times", "discrete", {1, 2}, {0, 0.2, 1}, nullptr, {{0.1, 1}, {0.2, 2}, {1, 2}}},
        // Segments of lengths 10 and 30: the first takes a quarter of the time.
        {"paced",
         "paced",
         {0, 10, 40},
         {0, 0.5, 1},
         NSArray::arrayWithObjects({easeIn, easeIn}),
         {{0.125, 5}, {0.25, 10}, {0.625, 25}}},
        {"paced, no distance", "paced", {5, 5, 5}, {}, nullptr, {{0.5, 5}}},
        // Catmull-Rom through 0, 10, 0: passes every value, bulges past the
        // chord between them, and overshoots beside a peak.
        {"cubic", "cubic", {0, 10, 0}, {}, nullptr, {{0, 0}, {0.5, 10}, {1, 0}, {0.25, 5.625}, {0.75, 5.625}}},
        {"cubic overshoot", "cubic", {0, 10, 10}, {}, nullptr, {{0.75, 10.625}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto animation = CAKeyframeAnimation::animationWithKeyPath("position.x");
        animation->setCalculationMode(c.mode);
        animation->setValues(numberArray(c.values));
        // Skipped when empty, because an empty array would be a list of the wrong length rather
        // than no list.
        if (!c.keyTimes.empty()) animation->setKeyTimes(numberArray(c.keyTimes));
        animation->setTimingFunctions(c.timingFunctions);
        for (const auto& [progress, value] : c.progressAndValue) {
            // The model value -1 lies outside every list of values, so falling back to it would
            // show as a failure.
            EXPECT_NEAR(numberOf(animation->valueAtProgress(progress, boxedNumber(-1))), value, 1e-6) << progress;
        }
    }
}

TEST(CAKeyframeAnimationValues, CubicCurvesPointsThroughEveryValue) {
    const auto animation = CAKeyframeAnimation::animationWithKeyPath("position");
    animation->setCalculationMode("cubic");
    animation->setValues(
        NSArray::arrayWithObjects({boxedPoint(0, 0), boxedPoint(100, 0), boxedPoint(100, 100), boxedPoint(0, 100)}));
    animation->setKeyTimes(numberArray({0, 0.2, 0.6, 1}));
    // At a key time the curve must return the keyframe's own point exactly, however unevenly the
    // times are spaced.
    EXPECT_EQ(pointOf(animation->valueAtProgress(0.2, nullptr)), CGPointMake(100, 0));
    EXPECT_EQ(pointOf(animation->valueAtProgress(0.6, nullptr)), CGPointMake(100, 100));
    // Half way between the corners the curve swings out beyond x = 100.
    EXPECT_GT(pointOf(animation->valueAtProgress(0.4, nullptr)).x, 100);
    // Progress 0.4 is the middle of the segment from 0.2 to 0.6. The neighbouring points lie
    // symmetrically about y = 50, so their pulls on y cancel, while both push x outwards.
    EXPECT_NEAR(pointOf(animation->valueAtProgress(0.4, nullptr)).y, 50, 1e-9);
}

TEST(CAKeyframeAnimationValues, EdgesAndBadLists) {
    const auto animation = CAKeyframeAnimation::animationWithKeyPath("opacity");
    EXPECT_EQ(numberOf(animation->valueAtProgress(0.5, boxedNumber(7))), 7);  // no values: the model
    animation->setValues(numberArray({3}));
    // A single value makes no segment to move along, so it holds throughout and the model value is
    // not used.
    EXPECT_EQ(numberOf(animation->valueAtProgress(0.5, boxedNumber(7))), 3);
    animation->setValues(numberArray({0, 1, 2}));

    // For three values, in turn: too few key times, times that go backwards, a time beyond 1, and
    // an entry that is not a number.
    const std::vector<std::shared_ptr<NSArray>> badKeyTimes = {
        numberArray({0, 1}), numberArray({0, 0.6, 0.5}), numberArray({0, 0.5, 1.5}),
        NSArray::arrayWithObjects({boxedNumber(0), NSStr("half"), boxedNumber(1)})};
    for (const auto& keyTimes : badKeyTimes) {
        // The setter must accept even a bad list, as it stands outside the expected throw; the
        // list is checked against the values when a value is asked for.
        animation->setKeyTimes(keyTimes);
        EXPECT_THROW(animation->valueAtProgress(0.5, nullptr), NSExceptionError) << keyTimes->descriptionText();
    }
    // Cleared so that the next exception can come only from the timing functions: three values
    // have two segments, but one function is given.
    animation->setKeyTimes(nullptr);
    animation->setTimingFunctions(NSArray::arrayWithObjects({CAMediaTimingFunction::functionWithName("linear")}));
    EXPECT_THROW(animation->valueAtProgress(0.5, nullptr), NSExceptionError);
    // The mode, unlike the lists, is checked in the setter, and a refused name leaves the default
    // in place.
    EXPECT_THROW(animation->setCalculationMode("cubicPaced"), NSExceptionError);
    EXPECT_EQ(animation->calculationMode(), "linear");
}

}  // namespace

}  // namespace animation_value_tests

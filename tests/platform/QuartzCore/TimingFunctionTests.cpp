/*
 * Checks that cubic timing curves have the right control points, give the right y for an x, and
 * reject malformed input. Curves are built by name or from two inner control points, and the two
 * routes are compared with each other. Evaluation is checked against fixed values for the named
 * curves, and against a separate bisection for harder shapes, so the solver under test is not its
 * own reference.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/NSException.h"
#include "QuartzCore/CAMediaTimingFunction.h"

namespace timing_function_tests {

namespace {

// y at x, computed independently of the solver: bisection on the curve's x.
double referenceValue(const CAMediaTimingFunction& f, double x) {
    const CGPoint p1 = f.controlPointAtIndex(1), p2 = f.controlPointAtIndex(2);
    const auto at = [](double a, double b, double t) {
        // The end points are 0 and 1, so the cubic's first term vanishes and its last is just t
        // cubed.
        return 3 * (1 - t) * (1 - t) * t * a + 3 * (1 - t) * t * t * b + t * t * t;
    };
    double low = 0, high = 1;
    // Halving needs an x(t) that never falls, which holds while both control x values lie in 0 to
    // 1. The interval reaches the limit of double precision well before 200 rounds.
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (at(p1.x, p2.x, mid) < x ? low : high) = mid;
    }
    return at(p1.y, p2.y, (low + high) / 2);
}

TEST(CAMediaTimingFunction, NamedFunctionsHaveTheirControlPoints) {
    struct Case {
        const char* name;
        float c1x, c1y, c2x, c2y;
    };
    const Case cases[] = {{"linear", 0, 0, 1, 1},
                          {"easeIn", 0.42f, 0, 1, 1},
                          {"easeOut", 0, 0, 0.58f, 1},
                          {"easeInEaseOut", 0.42f, 0, 0.58f, 1},
                          {"default", 0.25f, 0.1f, 0.25f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = CAMediaTimingFunction::functionWithName(c.name);
        EXPECT_EQ(f->controlPointAtIndex(0), CGPointMake(0, 0));
        EXPECT_EQ(f->controlPointAtIndex(1), CGPointMake(c.c1x, c.c1y));
        EXPECT_EQ(f->controlPointAtIndex(2), CGPointMake(c.c2x, c.c2y));
        EXPECT_EQ(f->controlPointAtIndex(3), CGPointMake(1, 1));
        EXPECT_TRUE(f->isEqual(CAMediaTimingFunction::functionWithControlPoints(c.c1x, c.c1y, c.c2x, c.c2y)));
    }
}

TEST(CAMediaTimingFunction, SolvesTheCurveForX) {
    // Known values of the named curves, and a curve that overshoots.
    struct Case {
        const char* name;
        double x, y;
    };
    const Case cases[] = {{"linear", 0.3, 0.3},
                          {"easeInEaseOut", 0.5, 0.5},   // symmetric about the centre
                          {"easeIn", 0.5, 0.3153568},    // slow start
                          {"easeOut", 0.5, 0.6846432},   // the mirror image of ease in
                          {"default", 0.5, 0.8024033}};  // fast early
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = CAMediaTimingFunction::functionWithName(c.name);
        // The expected values carry seven decimals, hence the tolerance; the ends below must be
        // exact.
        EXPECT_NEAR(f->evaluate(c.x), c.y, 1e-6);
        EXPECT_EQ(f->evaluate(0), 0);
        EXPECT_EQ(f->evaluate(1), 1);
        EXPECT_EQ(f->evaluate(-0.5), 0);  // clamped
        EXPECT_EQ(f->evaluate(1.5), 1);
    }
    const auto functions = {CAMediaTimingFunction::functionWithControlPoints(0.3f, 1.6f, 0.6f, 1.2f),  // overshoot
                            CAMediaTimingFunction::functionWithControlPoints(1, 0, 0, 1),   // flat in the middle
                            CAMediaTimingFunction::functionWithControlPoints(0, 1, 1, 0)};  // vertical ends
    // Where x(t) is flat, y moves like the cube root of x: a loose tolerance there.
    for (const auto& f : functions) {
        // The eighth sample, 0.01 + 7 * 0.07, lands at about 0.5, just where the second curve's
        // x(t) is flat.
        for (double x = 0.01; x < 1; x += 0.07) EXPECT_NEAR(f->evaluate(x), referenceValue(*f, x), 1e-4) << x;
    }
    // Only x is clamped, not y: at t = 0.6 this curve has x near 0.56 and y near 1.20.
    EXPECT_GT(CAMediaTimingFunction::functionWithControlPoints(0.3f, 1.6f, 0.6f, 1.2f)->evaluate(0.6), 1.0);
}

TEST(CAMediaTimingFunction, RefusesBadInput) {
    EXPECT_THROW(CAMediaTimingFunction::functionWithName("bounce"), NSExceptionError);
    // A control point's x must lie in 0 to 1; its y may leave that range, as 1.6 does above, but
    // NaN is refused.
    EXPECT_THROW(CAMediaTimingFunction::functionWithControlPoints(-0.1f, 0, 1, 1), NSExceptionError);
    EXPECT_THROW(CAMediaTimingFunction::functionWithControlPoints(0, 0, 1.1f, 1), NSExceptionError);
    EXPECT_THROW(CAMediaTimingFunction::functionWithControlPoints(0, NAN, 1, 1), NSExceptionError);
    EXPECT_THROW(CAMediaTimingFunction::functionWithName("linear")->controlPointAtIndex(4), NSExceptionError);
}

}  // namespace

}  // namespace timing_function_tests

/*
 * Checks rectangle arithmetic and affine transforms against expected values worked out by hand.
 * The larger tests walk a table of inputs and results, so a new situation is usually one more row,
 * while single assertions cover the null, empty, infinite and singular values. Rectangles with
 * negative sizes turn up throughout, because the functions must treat them as the region they
 * cover. Results are compared exactly where the arithmetic allows it and within a small tolerance
 * where a rotation is involved. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGGeometry.h"

// Found by the test framework's printer through the argument's (global) namespace.
static std::ostream& operator<<(std::ostream& os, const CGRect& r) {
    // Prints the stored fields without standardising them, so a negative size stays visible in a
    // failure message.
    return os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

TEST(CGGeometry, IntegralRoundsTheOriginDownAndTheFarEdgesUp) {
    struct Case {
        CGRect in, out;
    };
    // Size follows from the rounded edges, not from rounding the size itself. From -0.5 to 0.5
    // becomes -1 to 1, hence a width of 2. The negative size covers 4.5 to 10, which grows to 4 to
    // 10. Even an empty rectangle at 0.2 gains area, since its one edge rounds down to 0 and up to
    // 1.
    const Case cases[] = {
        {{{0, 0}, {100.2, 50}}, {{0, 0}, {101, 50}}},
        // 10.4 + 100.2 = 110.6: the left edge goes down to 10, the right edge up to 111.
        {{{10.4, 0}, {100.2, 50}}, {{10, 0}, {101, 50}}},
        {{{-0.5, -0.5}, {1, 1}}, {{-1, -1}, {2, 2}}},
        // Standardised first.
        {{{10, 10}, {-5.5, -5.5}}, {{4, 4}, {6, 6}}},
        {{{3, 4}, {5, 6}}, {{3, 4}, {5, 6}}},
        {{{0.2, 0.2}, {0, 0}}, {{0, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGRectIntegral(c.in), c.out) << ::testing::PrintToString(c.in);
    }
    EXPECT_TRUE(CGRectIsNull(CGRectIntegral(CGRectNull)));
}

TEST(CGGeometry, EdgesAndSizesOfAStandardisedRectangle) {
    // The stored origin is the far corner here, so a getter that returned raw fields would give 10
    // for the minimum x and -4 for the width.
    CGRect r = CGRectMake(10, 20, -4, -8);  // covers (6, 12) to (10, 20)
    EXPECT_EQ(CGRectGetMinX(r), 6);
    EXPECT_EQ(CGRectGetMidX(r), 8);
    EXPECT_EQ(CGRectGetMaxX(r), 10);
    EXPECT_EQ(CGRectGetMinY(r), 12);
    EXPECT_EQ(CGRectGetMidY(r), 16);
    EXPECT_EQ(CGRectGetMaxY(r), 20);
    EXPECT_EQ(CGRectGetWidth(r), 4);
    EXPECT_EQ(CGRectGetHeight(r), 8);
    EXPECT_EQ(CGRectStandardize(r), CGRectMake(6, 12, 4, 8));
    // Equality is by covered region: the stored fields differ, yet both describe the same area.
    EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(6, 12, 4, 8)));
    EXPECT_FALSE(CGRectEqualToRect(r, CGRectNull));
    // Offsetting null must leave it null, and two nulls compare equal.
    EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectOffset(CGRectNull, 1, 1)));
}

TEST(CGGeometry, NullEmptyAndInfinite) {
    EXPECT_TRUE(CGRectIsNull(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectMake(5, 5, 0, 10)));
    // Null implies empty, but not the reverse: the zero rectangle has a position and no area.
    EXPECT_FALSE(CGRectIsNull(CGRectZero));
    EXPECT_TRUE(CGRectIsEmpty(CGRectZero));
    // A width of -1 covers x from -1 to 0, so a plain test for a size at or below zero would be
    // wrong.
    EXPECT_FALSE(CGRectIsEmpty(CGRectMake(0, 0, -1, 1)));
    EXPECT_TRUE(CGRectIsInfinite(CGRectInfinite));
    EXPECT_TRUE(CGRectContainsPoint(CGRectInfinite, CGPointMake(1e300, -1e300)));
    EXPECT_FALSE(CGRectContainsPoint(CGRectNull, CGPointZero));
}

TEST(CGGeometry, IntersectionAndUnion) {
    struct Case {
        // The last field can't be called union, which is a C++ keyword.
        CGRect a, b, intersection, unionRect;
    };
    const Case cases[] = {
        {CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10), CGRectMake(5, 5, 5, 5), CGRectMake(0, 0, 15, 15)},
        // Contained.
        {CGRectMake(0, 0, 10, 10), CGRectMake(2, 3, 4, 5), CGRectMake(2, 3, 4, 5), CGRectMake(0, 0, 10, 10)},
        // Apart, and touching along an edge: no intersection.
        {CGRectMake(0, 0, 10, 10), CGRectMake(20, 0, 5, 5), CGRectNull, CGRectMake(0, 0, 25, 10)},
        {CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10), CGRectNull, CGRectMake(0, 0, 20, 10)},
        // Negative sizes count as their standard forms.
        {CGRectMake(10, 10, -10, -10), CGRectMake(5, 5, 10, 10), CGRectMake(5, 5, 5, 5), CGRectMake(0, 0, 15, 15)},
        // A null rectangle joins as nothing.
        {CGRectNull, CGRectMake(1, 2, 3, 4), CGRectNull, CGRectMake(1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        // Names both inputs in any failure below, since the assertions alone don't show which row
        // was running.
        SCOPED_TRACE(::testing::PrintToString(c.a) + " and " + ::testing::PrintToString(c.b));
        // Goes through the equality function so that an expected null matches a null result.
        // EXPECT_TRUE would report only false, so the actual rectangle is streamed as well.
        EXPECT_TRUE(CGRectEqualToRect(CGRectIntersection(c.a, c.b), c.intersection))
            << ::testing::PrintToString(CGRectIntersection(c.a, c.b));
        // Swapping the arguments must change nothing, for the union below too.
        EXPECT_TRUE(CGRectEqualToRect(CGRectIntersection(c.b, c.a), c.intersection));
        // The expected answer is derived from the table: rectangles intersect exactly when their
        // intersection isn't null, so touching at x = 10 counts as no.
        EXPECT_EQ(CGRectIntersectsRect(c.a, c.b), !CGRectIsNull(c.intersection));
        EXPECT_EQ(CGRectUnion(c.a, c.b), c.unionRect);
        EXPECT_EQ(CGRectUnion(c.b, c.a), c.unionRect);
    }
}

TEST(CGGeometry, ContainmentIsHalfOpen) {
    CGRect r = CGRectMake(0, 0, 10, 10);
    // The minimum edges belong to the rectangle and the maximum edges don't, so a point on the
    // border between two neighbours falls in just one of them.
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(0, 0)));
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(9.999, 5)));
    EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(10, 5)));
    EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(5, 10)));
    EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(-0.001, 5)));
    // Rectangle containment compares edges inclusively, unlike the point test: r contains itself
    // although the point (10, 10) isn't in it.
    EXPECT_TRUE(CGRectContainsRect(r, r));
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(10, 10, -10, -10)));
    // The right edge lies at 5 + 6 = 11, past 10.
    EXPECT_FALSE(CGRectContainsRect(r, CGRectMake(5, 5, 6, 1)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectNull));
}

TEST(CGGeometry, InsetOffsetAndDivide) {
    // Both opposite edges move, so the size shrinks by twice the inset: 10 - 2 * 2 = 6 and 20 - 2
    // * 3 = 14.
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 20), 2, 3), CGRectMake(2, 3, 6, 14));
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 20), -2, -3), CGRectMake(-2, -3, 14, 26));
    // Insetting by exactly half leaves an empty rectangle at the centre. One step further, 10 - 2
    // * 6 = -2, gives null rather than a negative width.
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 20), 5, 10), CGRectMake(5, 10, 0, 0));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 20), 6, 0)));
    // The result is standardised: x from -2 to 1 moves to 8 to 11.
    EXPECT_EQ(CGRectOffset(CGRectMake(1, 2, -3, 4), 10, 20), CGRectMake(8, 22, 3, 4));

    struct Case {
        CGRectEdge edge;
        CGFloat amount;
        CGRect slice, remainder;
    };
    // The divided rectangle spans x 10 to 40 and y 20 to 60, so a slice of 3 off the maximum x
    // edge starts at 37. An amount of 100 is cut to 30, leaving a remainder of zero width at x =
    // 40, and -4 is raised to 0, leaving an empty slice at y = 60.
    const Case cases[] = {
        {CGRectMinXEdge, 3, CGRectMake(10, 20, 3, 40), CGRectMake(13, 20, 27, 40)},
        {CGRectMaxXEdge, 3, CGRectMake(37, 20, 3, 40), CGRectMake(10, 20, 27, 40)},
        {CGRectMinYEdge, 5, CGRectMake(10, 20, 30, 5), CGRectMake(10, 25, 30, 35)},
        {CGRectMaxYEdge, 5, CGRectMake(10, 55, 30, 5), CGRectMake(10, 20, 30, 35)},
        // The amount is held to the rectangle.
        {CGRectMinXEdge, 100, CGRectMake(10, 20, 30, 40), CGRectMake(40, 20, 0, 40)},
        {CGRectMaxYEdge, -4, CGRectMake(10, 60, 30, 0), CGRectMake(10, 20, 30, 40)},
    };
    for (const auto& c : cases) {
        CGRect slice, remainder;
        CGRectDivide(CGRectMake(10, 20, 30, 40), &slice, &remainder, c.amount, c.edge);
        EXPECT_EQ(slice, c.slice) << "edge " << c.edge << " amount " << c.amount;
        EXPECT_EQ(remainder, c.remainder) << "edge " << c.edge << " amount " << c.amount;
    }
}

namespace {

// A tolerance is needed because pi / 2 is itself rounded, so its cosine comes out tiny rather than
// zero.
void expectNear(CGPoint actual, CGPoint expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

}  // namespace

TEST(CGAffineTransform, MapsPointsSizesAndRects) {
    const CGFloat quarter = std::numbers::pi / 2;
    struct Case {
        const char* name;
        CGAffineTransform t;
        CGPoint in, out;
    };
    // Order matters: translate then scale gives 1 * 2 + 10 = 12, scale then translate gives (1 +
    // 10) * 2 = 22. Concat reads the other way round from the chained calls: (1 + 1) * 3 = 6. Each
    // row must be invertible, because the loop also maps the output back to the input.
    const Case cases[] = {
        {"identity", CGAffineTransformIdentity, {3, 4}, {3, 4}},
        {"translation", CGAffineTransformMakeTranslation(10, -5), {3, 4}, {13, -1}},
        {"scale", CGAffineTransformMakeScale(2, -3), {3, 4}, {6, -12}},
        {"rotation from x towards y", CGAffineTransformMakeRotation(quarter), {1, 0}, {0, 1}},
        // The added operation applies first: scale, then translate.
        {"translate then scale",
         CGAffineTransformScale(CGAffineTransformMakeTranslation(10, 0), 2, 2),
         {1, 1},
         {12, 2}},
        {"scale then translate", CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 2), 10, 0), {1, 1}, {22, 2}},
        {"rotate then translate",
         CGAffineTransformRotate(CGAffineTransformMakeTranslation(5, 0), quarter),
         {1, 0},
         {5, 1}},
        {"concat applies the first argument first",
         CGAffineTransformConcat(CGAffineTransformMakeTranslation(1, 0), CGAffineTransformMakeScale(3, 3)),
         {1, 1},
         {6, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(CGPointApplyAffineTransform(c.in, c.t), c.out);
        // The inverse undoes it.
        expectNear(CGPointApplyAffineTransform(c.out, CGAffineTransformInvert(c.t)), c.in);
    }

    // Maps x to 2 * (x + 100) and y to 3 * (y + 100).
    CGAffineTransform t = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 3), 100, 100);
    // A size has no position, so the translation is left out: 4 * 2 and 5 * 3.
    EXPECT_EQ(CGSizeApplyAffineTransform(CGSizeMake(4, 5), t), CGSizeMake(8, 15));
    EXPECT_EQ(CGRectApplyAffineTransform(CGRectMake(1, 1, 2, 2), t), CGRectMake(202, 303, 4, 6));
    // A quarter turn sends (x, y) to (-y, x), so the corners span x -20 to 0 and y 0 to 10, and
    // width and height trade places.
    CGRect rotated = CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), CGAffineTransformMakeRotation(quarter));
    EXPECT_NEAR(rotated.origin.x, -20, 1e-9);
    EXPECT_NEAR(rotated.origin.y, 0, 1e-9);
    EXPECT_NEAR(rotated.size.width, 20, 1e-9);
    EXPECT_NEAR(rotated.size.height, 10, 1e-9);
    EXPECT_TRUE(CGRectIsNull(CGRectApplyAffineTransform(CGRectNull, t)));
}

TEST(CGAffineTransform, IdentityEqualityAndSingularInverse) {
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformIdentity));
    // 2 * 0.5 and 4 * 0.25 are exact in binary, so this holds even without a tolerance.
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformScale(CGAffineTransformMakeScale(2, 4), 0.5, 0.25)));
    EXPECT_FALSE(CGAffineTransformIsIdentity(CGAffineTransformMakeTranslation(0, 1)));
    EXPECT_TRUE(CGAffineTransformEqualToTransform(CGAffineTransformMake(1, 2, 3, 4, 5, 6),
                                                  CGAffineTransformMake(1, 2, 3, 4, 5, 6)));
    // No inverse: the transform comes back as it was.
    CGAffineTransform flat = CGAffineTransformMakeScale(0, 2);
    // Scaling x by 0 makes the determinant 0. The identity is also its own inverse, so an
    // unchanged result doesn't by itself show that a transform was singular.
    EXPECT_EQ(CGAffineTransformInvert(flat), flat);
}

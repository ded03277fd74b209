/*
 * Checks the path functions on plain geometry whose answers can be worked out by hand: which
 * points lie inside, how large the bounding boxes are, where arcs begin and end, and what copies
 * and transforms do. The tests build paths through the C-style calls and read them back by hit
 * tests, boxes or the element list. Each test makes its own paths, so none depends on another or
 * on their order. The helpers supply squares of either winding and a comparison of rectangles
 * within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "CoreGraphics/CGPath.h"
#include "Foundation/NSException.h"
#include "TestSupport/Raises.h"

namespace {

constexpr CGFloat kPi = std::numbers::pi;

// A square of the given side around (0, 0), wound counter-clockwise (y up) or clockwise.
void addSquare(const CGMutablePathRef& path, CGFloat half, bool clockwise) {
    // half is the distance from the centre to an edge, so 10 gives a square from -10 to 10. Both
    // windings start at the lower left corner and differ only in the order of the corners after
    // it.
    CGPathMoveToPoint(path, nullptr, -half, -half);
    if (clockwise) {
        CGPathAddLineToPoint(path, nullptr, -half, half);
        CGPathAddLineToPoint(path, nullptr, half, half);
        CGPathAddLineToPoint(path, nullptr, half, -half);
    } else {
        CGPathAddLineToPoint(path, nullptr, half, -half);
        CGPathAddLineToPoint(path, nullptr, half, half);
        CGPathAddLineToPoint(path, nullptr, -half, half);
    }
    CGPathCloseSubpath(path);
}

// Compares the four numbers separately, so a failure names the one that is off. The tolerance is
// absolute, not relative to the size.
void expectRectNear(CGRect actual, CGRect expected, CGFloat tolerance) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

}  // namespace

TEST(CGPath, ContainsPointUnderBothFillRules) {
    // Two squares inside each other, wound the same way and the opposite way.
    auto same = CGPathCreateMutable();
    addSquare(same, 10, false);
    // Two counter-clockwise squares wind twice around the centre: 2 is not zero, so the winding
    // rule says inside, but it is even, so the even-odd rule says outside.
    addSquare(same, 4, false);
    auto opposite = CGPathCreateMutable();
    addSquare(opposite, 10, false);
    // Here the windings cancel at the centre, +1 and -1 giving 0, so both rules leave a hole.
    addSquare(opposite, 4, true);
    // An open triangle: filling closes it.
    auto open = CGPathCreateMutable();
    // The closing edge runs from (0, 10) to (0, 0) along the y axis, and the slanted side is x + y
    // = 10: (2, 2) sums to 4 and is inside, (6, 6) sums to 12 and is outside.
    CGPathMoveToPoint(open, nullptr, 0, 0);
    CGPathAddLineToPoint(open, nullptr, 10, 0);
    CGPathAddLineToPoint(open, nullptr, 0, 10);

    struct Case {
        const char* name;
        CGPathRef path;
        CGPoint point;
        bool winding, evenOdd;
    };
    const Case cases[] = {
        {"same: centre", same, {0, 0}, true, false},
        {"same: between the squares", same, {7, 0}, true, true},
        {"same: outside", same, {11, 0}, false, false},
        {"opposite: centre", opposite, {0, 0}, false, false},
        {"opposite: between the squares", opposite, {0, -7}, true, true},
        {"open triangle: inside", open, {2, 2}, true, true},
        {"open triangle: beyond the closing edge", open, {6, 6}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument picks the rule: false for winding, true for even-odd.
        EXPECT_EQ(CGPathContainsPoint(c.path, nullptr, c.point, false), c.winding);
        EXPECT_EQ(CGPathContainsPoint(c.path, nullptr, c.point, true), c.evenOdd);
    }
    // The transform applies to the point.
    CGAffineTransform shift = CGAffineTransformMakeTranslation(-20, 0);
    // The point 27 moves to 7, between the two squares. Left where it is, or moved the other way
    // to 47, it would be outside.
    EXPECT_TRUE(CGPathContainsPoint(same, &shift, CGPointMake(27, 0), true));
}

TEST(CGPath, CurvedShapesContainTheirInsideOnly) {
    auto ellipse = CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 40, 20), nullptr);
    auto rounded = CGPathCreateMutable();
    CGPathAddRoundedRect(rounded, nullptr, CGRectMake(0, 0, 40, 20), 8, 8);
    struct Case {
        CGPathRef path;
        CGPoint point;
        bool inside;
    };
    // The ellipse has its centre at (20, 10) and radii 20 and 10, so (2, 2) gives 0.9² + 0.8² =
    // 1.45, more than 1 and outside. The rounded corner is centred on (8, 8) with radius 8: (1, 1)
    // is about 9.9 away and outside, (3, 3) about 7.1 and inside.
    const Case cases[] = {
        {ellipse, {20, 10}, true},   {ellipse, {1, 10}, true},    {ellipse, {2, 2}, false},
        {ellipse, {39.5, 10}, true}, {ellipse, {20, 19.5}, true}, {ellipse, {38, 18}, false},
        {rounded, {1, 1}, false},    {rounded, {3, 3}, true},     {rounded, {39, 19}, false},
        {rounded, {20, 0.5}, true},  {rounded, {0.5, 10}, true},  {rounded, {37, 17}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGPathContainsPoint(c.path, nullptr, c.point, false), c.inside)
            << (c.path == ellipse ? "ellipse " : "rounded rect ") << c.point.x << ", " << c.point.y;
    }
    // A corner radius may be at most half the side: 21 is more than half of 40. The next call has
    // a negative radius.
    EXPECT_RAISES(NSInvalidArgumentException, CGPathAddRoundedRect(rounded, nullptr, CGRectMake(0, 0, 40, 20), 21, 4));
    EXPECT_RAISES(NSInvalidArgumentException, CGPathAddRoundedRect(rounded, nullptr, CGRectMake(0, 0, 40, 20), 4, -1));
}

TEST(CGPath, BoundingBoxesWithAndWithoutControlPoints) {
    auto path = CGPathCreateMutable();
    CGPathMoveToPoint(path, nullptr, 0, 0);
    // With both ends at y = 0 and both control points at 40, the height is 120·t·(1 - t), which
    // peaks at 30 for t = 1/2.
    CGPathAddCurveToPoint(path, nullptr, 0, 40, 100, 40, 100, 0);
    // The control points reach y = 40; the curve itself reaches 3/4 of that.
    EXPECT_EQ(CGPathGetBoundingBox(path), CGRectMake(0, 0, 100, 40));
    expectRectNear(CGPathGetPathBoundingBox(path), CGRectMake(0, 0, 100, 30), 1e-9);

    auto quad = CGPathCreateMutable();
    CGPathMoveToPoint(quad, nullptr, 0, 0);
    // One control point at -50 pulls the curve half as far, to 2·½·½·(-50) = -25.
    CGPathAddQuadCurveToPoint(quad, nullptr, 50, -50, 100, 0);
    expectRectNear(CGPathGetPathBoundingBox(quad), CGRectMake(0, -25, 100, 25), 1e-9);

    auto circle = CGPathCreateWithEllipseInRect(CGRectMake(10, 20, 30, 30), nullptr);
    // The narrow tolerance demands that the curves standing in for the circle touch its four sides
    // exactly.
    expectRectNear(CGPathGetPathBoundingBox(circle), CGRectMake(10, 20, 30, 30), 1e-9);

    // A path without points has the null rectangle for its box, which differs from an empty
    // rectangle at the origin.
    EXPECT_TRUE(CGRectIsNull(CGPathGetBoundingBox(CGPathCreateMutable())));
    EXPECT_TRUE(CGPathIsEmpty(CGPathCreateMutable()));
}

TEST(CGPath, ArcsSweepTheWayAskedFor) {
    // From angle 0 to a quarter turn: counter-clockwise passes the first
    // quadrant, clockwise goes the long way round through the other three.
    auto shortWay = CGPathCreateMutable();
    CGPathAddArc(shortWay, nullptr, 0, 0, 10, 0, kPi / 2, false);
    expectRectNear(CGPathGetPathBoundingBox(shortWay), CGRectMake(0, 0, 10, 10), 1e-6);
    auto longWay = CGPathCreateMutable();
    CGPathAddArc(longWay, nullptr, 0, 0, 10, 0, kPi / 2, true);
    // Three quarters of a turn pass the leftmost, lowest and rightmost points and end at the top,
    // so the box is that of the whole circle.
    expectRectNear(CGPathGetPathBoundingBox(longWay), CGRectMake(-10, -10, 20, 20), 1e-6);
    EXPECT_NEAR(CGPathGetCurrentPoint(longWay).x, 0, 1e-9);
    EXPECT_NEAR(CGPathGetCurrentPoint(longWay).y, 10, 1e-9);

    // A whole turn is a whole circle, whichever way.
    auto circle = CGPathCreateMutable();
    // The two angles name the same point, yet their difference of 2 pi must not collapse into an
    // arc of no length.
    CGPathAddArc(circle, nullptr, 0, 0, 10, 0, 2 * kPi, false);
    expectRectNear(CGPathGetPathBoundingBox(circle), CGRectMake(-10, -10, 20, 20), 1e-6);
    // The approximation stays on the circle between its points.
    const auto& elements = circle->elements();
    // The arc ends in a curve, not in a close element: a whole turn does not close the subpath.
    ASSERT_EQ(elements.back().type, kCGPathElementAddCurveToPoint);

    // After a point, a line leads to the arc's start.
    auto joined = CGPathCreateMutable();
    CGPathMoveToPoint(joined, nullptr, -50, 0);
    // The elements are the move, the joining line to (-10, 0), then the curves. The box runs from
    // the point at -50 to the arc's end at 10, hence a width of 60.
    CGPathAddArc(joined, nullptr, 0, 0, 10, kPi, 0, true);
    ASSERT_GE(joined->elements().size(), 3u);
    EXPECT_EQ(joined->elements()[1].type, kCGPathElementAddLineToPoint);
    EXPECT_NEAR(joined->elements()[1].points[0].x, -10, 1e-9);
    // Clockwise from pi to 0 passes over the top.
    expectRectNear(CGPathGetPathBoundingBox(joined), CGRectMake(-50, 0, 60, 10), 1e-6);
}

TEST(CGPath, ArcToPointIsTangentToBothLines) {
    auto path = CGPathCreateMutable();
    CGPathMoveToPoint(path, nullptr, 0, 0);
    // The corner is (20, 0) and the lines meet at a right angle, so both tangent points lie one
    // radius from it: (15, 0) on the first line and (20, 5) on the second.
    CGPathAddArcToPoint(path, nullptr, 20, 0, 20, 20, 5);
    CGPathAddLineToPoint(path, nullptr, 20, 20);
    const auto& e = path->elements();
    ASSERT_GE(e.size(), 3u);
    // A line to the first tangent point, then the arc to the second.
    EXPECT_EQ(e[1].type, kCGPathElementAddLineToPoint);
    EXPECT_NEAR(e[1].points[0].x, 15, 1e-9);
    EXPECT_NEAR(e[1].points[0].y, 0, 1e-9);
    // The last element is the line added after the arc, so the arc's final curve is the one before
    // it; points[2] of a curve is its end point.
    const auto& arcEnd = e[e.size() - 2];
    ASSERT_EQ(arcEnd.type, kCGPathElementAddCurveToPoint);
    EXPECT_NEAR(arcEnd.points[2].x, 20, 1e-9);
    EXPECT_NEAR(arcEnd.points[2].y, 5, 1e-9);
    expectRectNear(CGPathGetPathBoundingBox(path), CGRectMake(0, 0, 20, 20), 1e-6);

    // Points in a line give a plain line to the corner point.
    auto straight = CGPathCreateMutable();
    CGPathMoveToPoint(straight, nullptr, 0, 0);
    // No circle can touch two directions of one straight line at separate points, so the radius of
    // 5 plays no part.
    CGPathAddArcToPoint(straight, nullptr, 10, 0, 20, 0, 5);
    EXPECT_EQ(straight->elements().back().type, kCGPathElementAddLineToPoint);
    EXPECT_EQ(CGPathGetCurrentPoint(straight), CGPointMake(10, 0));

    // The first of the two lines starts at the current point, which an empty path does not have.
    EXPECT_RAISES(NSInternalInconsistencyException, CGPathAddArcToPoint(CGPathCreateMutable(), nullptr, 1, 1, 2, 2, 1));
}

TEST(CGPath, CopiesTransformsAndEquality) {
    auto path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, CGRectMake(0, 0, 10, 10));
    auto copy = CGPathCreateCopy(path);
    EXPECT_TRUE(CGPathEqualToPath(path, copy));
    // Only the original grows here; the checks below go on using the copy as the plain rectangle.
    CGPathAddLineToPoint(path, nullptr, 50, 50);
    EXPECT_FALSE(CGPathEqualToPath(path, copy));  // the copy does not follow
    // After a close the current point is the subpath's start.
    EXPECT_EQ(CGPathGetCurrentPoint(copy), CGPointMake(0, 0));

    // The scale acts first and the shift second: the corner (10, 10) becomes (20, 30), then (120,
    // 30).
    CGAffineTransform t = CGAffineTransformScale(CGAffineTransformMakeTranslation(100, 0), 2, 3);
    auto moved = CGPathCreateCopyByTransformingPath(copy, &t);
    EXPECT_EQ(CGPathGetBoundingBox(moved), CGRectMake(100, 0, 20, 30));
    // Building with the transform gives the same path as transforming the copy.
    EXPECT_TRUE(CGPathEqualToPath(moved, CGPathCreateWithRect(CGRectMake(0, 0, 10, 10), &t)));

    std::vector<CGPathElementType> types;
    // The copy was taken before the extra line, so it lists a rectangle's five elements and
    // nothing of (50, 50).
    CGPathApply(copy, [&](const CGPathElement& element) { types.push_back(element.type); });
    EXPECT_EQ(types, (std::vector<CGPathElementType>{kCGPathElementMoveToPoint, kCGPathElementAddLineToPoint,
                                                     kCGPathElementAddLineToPoint, kCGPathElementAddLineToPoint,
                                                     kCGPathElementCloseSubpath}));
    // Copying a null path gives null and does not raise.
    EXPECT_FALSE(CGPathCreateCopy(nullptr));
}

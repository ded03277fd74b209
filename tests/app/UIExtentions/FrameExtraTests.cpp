// The frame shorthands: what the getters read, and that every setter lands the
// view on whole points with the anchor (or the untouched parts) kept.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIExtentions/UIView+frameExtra.h"
#include "UIKit/UIView.h"

namespace {

// Checks the shorthands that read and change a view's frame. The setter tests are tables of rows,
// and one runner gives every row a fresh view, applies the change and compares the resulting frame
// as a whole. The expected frames follow one rounding rule: the left and top edges go down to a
// whole point, the right and bottom edges go up, and the size is what lies between them. A
// mismatch prints the actual frame as text.
std::string describe(CGRect r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
           ", " + std::to_string(r.size.height) + ")";
}

// The expected value is the entire frame, so a row also fails when its change disturbs a part it
// should have kept.
struct SetterCase {
    const char* name;
    CGRect start;
    std::function<void(UIView&)> change;
    CGRect expected;
};

void runCases(const std::vector<SetterCase>& cases) {
    for (const auto& c : cases) {
        // Every row fails on the same line of code, so the trace is what tells which row it was.
        SCOPED_TRACE(c.name);
        auto view = UIView::make(c.start);
        c.change(*view);
        EXPECT_EQ(view->frame(), c.expected) << describe(view->frame());
    }
}

TEST(FrameExtra, GettersReadTheFrameAndTheHalvesAnswerTheOtherSide) {
    // The fractions are multiples of a quarter, which floating point holds exactly, so plain
    // equality works on sums such as -20.25 + 40 = 19.75. Width and height differ so that their
    // halves, 50 and 20, cannot be mistaken for each other.
    auto view = UIView::make(CGRectMake(10.5, -20.25, 100, 40));
    EXPECT_EQ(frameOrigin(*view), CGPointMake(10.5, -20.25));
    EXPECT_EQ(frameSize(*view), CGSizeMake(100, 40));
    EXPECT_EQ(frameX(*view), 10.5);
    EXPECT_EQ(frameY(*view), -20.25);
    EXPECT_EQ(frameWidth(*view), 100);
    EXPECT_EQ(frameHeight(*view), 40);
    EXPECT_EQ(frameXRight(*view), 110.5);
    EXPECT_EQ(frameYBottom(*view), 19.75);
    // The names are swapped on purpose (see the header).
    EXPECT_EQ(frameHeightHalf(*view), 50);
    EXPECT_EQ(frameWidthHalf(*view), 20);
    // Centre (60.5, -0.25): each coordinate truncated toward zero, so the
    // negative one goes up to 0, not down to -1.
    EXPECT_EQ(centerIntegral(*view), CGPointMake(60, 0));
}

TEST(FrameExtra, SettersReplaceOnePartAndRoundOutward) {
    // Its fractional width makes the far edge round on its own. With x set to 10.4 the right edge
    // is 110.6, so the frame runs from 10 to 111 and is 101 wide, not the 100.2 rounded by itself.
    const CGRect odd = CGRectMake(0, 0, 100.2, 50);
    // Rounding works on edges, not on sizes. A height of 4 from y 7.75 ends at 11.75, so the frame
    // covers 7 to 12 and is 5 high. An 11-point square centred on 100 spans 94.5 to 105.5 and
    // grows to 94 to 106, which is 12.
    runCases({
        {"x: origin down, right edge up", odd, [](UIView& v) { setFrameX(v, 10.4); }, CGRectMake(10, 0, 101, 50)},
        {"y", CGRectMake(5, 5, 20, 20.5), [](UIView& v) { setFrameY(v, -3.5); }, CGRectMake(5, -4, 20, 21)},
        {"width", CGRectMake(1.5, 2, 10, 10), [](UIView& v) { setFrameWidth(v, 30.2); }, CGRectMake(1, 2, 31, 10)},
        {"height", CGRectMake(0, 7.75, 10, 10), [](UIView& v) { setFrameHeight(v, 4); }, CGRectMake(0, 7, 10, 5)},
        {"origin", odd, [](UIView& v) { setFrameOrigin(v, CGPointMake(2.9, 3.1)); }, CGRectMake(2, 3, 102, 51)},
        {"size", CGRectMake(4, 4, 1, 1), [](UIView& v) { setFrameSize(v, CGSizeMake(9.5, 0.5)); },
         CGRectMake(4, 4, 10, 1)},
        {"right edge", CGRectMake(0, 0, 40, 10), [](UIView& v) { setFrameXRight(v, 300); }, CGRectMake(260, 0, 40, 10)},
        {"right edge rounded", CGRectMake(0, 0, 40, 10), [](UIView& v) { setFrameXRight(v, 50.5); },
         CGRectMake(10, 0, 41, 10)},
        {"bottom edge", CGRectMake(3, 0, 40, 25), [](UIView& v) { setFrameYBottom(v, 480); },
         CGRectMake(3, 455, 40, 25)},
        {"centre", CGRectMake(0, 0, 11, 11), [](UIView& v) { setCenterIntegral(v, CGPointMake(100, 100)); },
         CGRectMake(94, 94, 12, 12)},
    });
}

// The anchors 1 to 9 lie in rows of three from the top left: 1, 4, 7 hold the left edge, 3, 6, 9
// the right, 1, 2, 3 the top and 7, 8, 9 the bottom. The numbers tried outside that range fall
// back differently: a width change keeps the centre, a height change the top edge.
TEST(FrameExtra, AnchoredWidthAndHeightKeepTheAnchorsColumnOrRow) {
    // The fixed points to reckon with are the right edge at 140, the bottom edge at 120 and the
    // centre at (120, 110). A width of 41 about the centre spans 99.5 to 140.5, which rounds
    // outward to 99 to 141, hence 42.
    const CGRect start = CGRectMake(100, 100, 40, 20);
    runCases({
        {"width, anchor 1: left edge", start, [](UIView& v) { setWidth(v, 60, 1); }, CGRectMake(100, 100, 60, 20)},
        {"width, anchor 7: left edge", start, [](UIView& v) { setWidth(v, 60, 7); }, CGRectMake(100, 100, 60, 20)},
        {"width, anchor 9: right edge", start, [](UIView& v) { setWidth(v, 60, 9); }, CGRectMake(80, 100, 60, 20)},
        {"width, anchor 3 shrinking", start, [](UIView& v) { setWidth(v, 10, 3); }, CGRectMake(130, 100, 10, 20)},
        {"width, anchor 5: centre", start, [](UIView& v) { setWidth(v, 60, 5); }, CGRectMake(90, 100, 60, 20)},
        {"width, anchor 8: centre", start, [](UIView& v) { setWidth(v, 50, 8); }, CGRectMake(95, 100, 50, 20)},
        {"width, anchor 0: centre", start, [](UIView& v) { setWidth(v, 60, 0); }, CGRectMake(90, 100, 60, 20)},
        {"width, anchor 12: centre", start, [](UIView& v) { setWidth(v, 60, 12); }, CGRectMake(90, 100, 60, 20)},
        {"width, centre on a half point", start, [](UIView& v) { setWidth(v, 41, 2); }, CGRectMake(99, 100, 42, 20)},
        {"height, anchor 1: top edge", start, [](UIView& v) { setHeight(v, 40, 1); }, CGRectMake(100, 100, 40, 40)},
        {"height, anchor 3: top edge", start, [](UIView& v) { setHeight(v, 40, 3); }, CGRectMake(100, 100, 40, 40)},
        {"height, anchor 8: bottom edge", start, [](UIView& v) { setHeight(v, 40, 8); }, CGRectMake(100, 80, 40, 40)},
        {"height, anchor 9 shrinking", start, [](UIView& v) { setHeight(v, 5, 9); }, CGRectMake(100, 115, 40, 5)},
        {"height, anchor 6: middle", start, [](UIView& v) { setHeight(v, 40, 6); }, CGRectMake(100, 90, 40, 40)},
        {"height, anchor 11: top edge", start, [](UIView& v) { setHeight(v, 40, 11); }, CGRectMake(100, 100, 40, 40)},
    });
}

TEST(FrameExtra, ScalingKeepsTheAnchorPoint) {
    // The square runs from 10 to 30 with its centre at 20. Doubled about the top right corner it
    // reaches from 30 - 40 = -10 to 30 across and from 10 to 50 down.
    const CGRect start = CGRectMake(10, 10, 20, 20);
    // Here the anchors outside 1 to 9 keep the origin, unlike in a width change. The last row
    // scales 10 to about 3.33 around 5, which spans 3.33 to 6.67 and rounds outward to 3 to 7, a
    // size of 4.
    runCases({
        {"anchor 5 doubles about the centre", start, [](UIView& v) { scaleWithFactor(v, 2, 5); },
         CGRectMake(0, 0, 40, 40)},
        {"anchor 1 keeps the origin", start, [](UIView& v) { scaleWithFactor(v, 2, 1); }, CGRectMake(10, 10, 40, 40)},
        {"anchor 0 keeps the origin", start, [](UIView& v) { scaleWithFactor(v, 2, 0); }, CGRectMake(10, 10, 40, 40)},
        {"anchor 10 keeps the origin", start, [](UIView& v) { scaleWithFactor(v, 2, 10); }, CGRectMake(10, 10, 40, 40)},
        {"anchor 2: top centre", start, [](UIView& v) { scaleWithFactor(v, 2, 2); }, CGRectMake(0, 10, 40, 40)},
        {"anchor 3: top right", start, [](UIView& v) { scaleWithFactor(v, 2, 3); }, CGRectMake(-10, 10, 40, 40)},
        {"anchor 4: middle left", start, [](UIView& v) { scaleWithFactor(v, 2, 4); }, CGRectMake(10, 0, 40, 40)},
        {"anchor 6: middle right", start, [](UIView& v) { scaleWithFactor(v, 2, 6); }, CGRectMake(-10, 0, 40, 40)},
        {"anchor 7: bottom left", start, [](UIView& v) { scaleWithFactor(v, 2, 7); }, CGRectMake(10, -10, 40, 40)},
        {"anchor 8: bottom centre", start, [](UIView& v) { scaleWithFactor(v, 2, 8); }, CGRectMake(0, -10, 40, 40)},
        {"anchor 9 halving keeps the corner", start, [](UIView& v) { scaleWithFactor(v, 0.5f, 9); },
         CGRectMake(20, 20, 10, 10)},
        {"a third rounds outward", CGRectMake(0, 0, 10, 10), [](UIView& v) { scaleWithFactor(v, 1.0f / 3, 5); },
         CGRectMake(3, 3, 4, 4)},
    });
}

TEST(FrameExtra, PointAddition) {
    EXPECT_EQ(CGPointAddPoint(CGPointMake(1.5, -2), CGPointMake(-0.5, 7)), CGPointMake(1, 5));
}

}  // namespace

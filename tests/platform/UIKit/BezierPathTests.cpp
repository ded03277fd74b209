// UIBezierPath: the shapes, their areas, and what filling, stroking and clipping draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>

#include "UIKit/UIBezierPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

namespace {

// Draws with the function into a fresh 10 x 10 point context at scale 1 and returns the image.
template <class Draw>
std::shared_ptr<UIImage> drawn(Draw draw) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 10), false, 1);
    draw();
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

TEST(UIBezierPath, ShapesAndTheirAreas) {
    const CGRect box = CGRectMake(0, 0, 20, 10);
    struct {
        const char* what;
        std::shared_ptr<UIBezierPath> path;
        CGPoint point;
        bool inside;
    } cases[] = {
        {"rect, inside", UIBezierPath::bezierPathWithRect(box), {19.5, 9.5}, true},
        {"rect, outside", UIBezierPath::bezierPathWithRect(box), {20.5, 5}, false},
        {"oval, centre", UIBezierPath::bezierPathWithOvalInRect(box), {10, 5}, true},
        {"oval, corner", UIBezierPath::bezierPathWithOvalInRect(box), {1, 1}, false},
        {"rounded, corner", UIBezierPath::bezierPathWithRoundedRect(box, 4), {0.5, 0.5}, false},
        {"rounded, beside the corner", UIBezierPath::bezierPathWithRoundedRect(box, 4), {4, 0.5}, true},
        // The radius is at most half the shorter side: a capsule.
        {"capsule, end", UIBezierPath::bezierPathWithRoundedRect(box, 100), {0.5, 1.5}, false},
        {"capsule, middle", UIBezierPath::bezierPathWithRoundedRect(box, 100), {10, 0.5}, true},
        // Top corners only (a mask of 3): the top is at the minimum y.
        {"top rounded, top left",
         UIBezierPath::bezierPathWithRoundedRect(box, UIRectCornerTopLeft | UIRectCornerTopRight, CGSizeMake(4, 4)),
         {0.5, 0.5},
         false},
        {"top rounded, top right",
         UIBezierPath::bezierPathWithRoundedRect(box, UIRectCornerTopLeft | UIRectCornerTopRight, CGSizeMake(4, 4)),
         {19.5, 0.5},
         false},
        {"top rounded, bottom left",
         UIBezierPath::bezierPathWithRoundedRect(box, UIRectCornerTopLeft | UIRectCornerTopRight, CGSizeMake(4, 4)),
         {0.5, 9.5},
         true},
        {"bottom right only, bottom right",
         UIBezierPath::bezierPathWithRoundedRect(box, UIRectCornerBottomRight, CGSizeMake(6, 3)),
         {19.5, 9.5},
         false},
        {"bottom right only, top right",
         UIBezierPath::bezierPathWithRoundedRect(box, UIRectCornerBottomRight, CGSizeMake(6, 3)),
         {19.5, 0.5},
         true},
        // Elliptical corners: 6 wide, 3 high.
        {"bottom right only, along the wide radius",
         UIBezierPath::bezierPathWithRoundedRect(box, UIRectCornerBottomRight, CGSizeMake(6, 3)),
         {15, 9.5},
         true},
        {"bottom right only, inside the ellipse's box",
         UIBezierPath::bezierPathWithRoundedRect(box, UIRectCornerBottomRight, CGSizeMake(6, 3)),
         {18.5, 9.2},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.path->containsPoint(c.point), c.inside) << c.what;
    EXPECT_EQ(UIBezierPath::bezierPathWithRoundedRect(box, 4)->bounds(), box);
}

TEST(UIBezierPath, ArcsTurnClockwiseOnTheScreen) {
    const double quarter = std::numbers::pi / 2;
    // Clockwise on a screen with y going down: from (10, 0) down to (0, 10).
    auto clockwise = UIBezierPath::bezierPathWithArcCenter(CGPointZero, 10, 0, quarter, true);
    EXPECT_NEAR(clockwise->currentPoint().x, 0, 1e-9);
    EXPECT_NEAR(clockwise->currentPoint().y, 10, 1e-9);
    EXPECT_GE(CGRectGetMinY(clockwise->bounds()), -1e-9);
    EXPECT_GE(CGRectGetMinX(clockwise->bounds()), -1e-9);
    // Anticlockwise to the same end goes the long way round, through (-10, 0) and (0, -10).
    auto anticlockwise = UIBezierPath::bezierPathWithArcCenter(CGPointZero, 10, 0, quarter, false);
    EXPECT_NEAR(anticlockwise->currentPoint().y, 10, 1e-9);
    EXPECT_LT(CGRectGetMinY(anticlockwise->bounds()), -9);
    EXPECT_LT(CGRectGetMinX(anticlockwise->bounds()), -9);
}

TEST(UIBezierPath, BuildingCopyingAndFillRules) {
    auto path = UIBezierPath::bezierPath();
    EXPECT_TRUE(path->isEmpty());
    EXPECT_EQ(path->bounds(), CGRectZero);
    path->moveToPoint({0, 0});
    path->addLineToPoint({10, 0});
    path->addQuadCurveToPoint({10, 10}, {14, 5});
    path->addCurveToPoint({0, 10}, {7, 12}, {3, 12});
    path->closePath();
    EXPECT_TRUE(path->containsPoint({5, 5}));
    EXPECT_FALSE(path->containsPoint({15, 5}));
    // The CGPath is a copy: later changes to the path leave it alone.
    auto copy = path->CGPath();
    path->applyTransform(CGAffineTransformMakeTranslation(100, 0));
    EXPECT_TRUE(CGPathContainsPoint(copy, nullptr, {5, 5}, false));
    EXPECT_TRUE(path->containsPoint({105, 5}));
    EXPECT_FALSE(path->containsPoint({5, 5}));
    EXPECT_TRUE(UIBezierPath::bezierPathWithCGPath(copy)->containsPoint({5, 5}));
    EXPECT_TRUE(UIBezierPath::bezierPathWithCGPath(nullptr)->isEmpty());
    path->removeAllPoints();
    EXPECT_TRUE(path->isEmpty());
    EXPECT_TRUE(CGPathContainsPoint(copy, nullptr, {5, 5}, false));

    // A ring: two nested rectangles, the inner one inside only under the winding rule.
    auto ring = UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 10, 10));
    ring->appendPath(UIBezierPath::bezierPathWithRect(CGRectMake(3, 3, 4, 4)));
    EXPECT_TRUE(ring->containsPoint({5, 5}));
    ring->setUsesEvenOddFillRule(true);
    EXPECT_FALSE(ring->containsPoint({5, 5}));
    EXPECT_TRUE(ring->containsPoint({1, 1}));
    const auto image = drawn([&] {
        UIColor::redColor()->setFill();
        ring->fill();
    });
    EXPECT_EQ(image->pixelAt(5, 5), 0u);
    EXPECT_EQ(image->pixelAt(1, 1), 0xffff0000u);
}

TEST(UIBezierPath, FillStrokeAndClipInTheCurrentContext) {
    // The rope's sticks: 4-point black strokes.
    const auto stroked = drawn([] {
        auto stick = UIBezierPath::bezierPath();
        stick->moveToPoint({0, 5});
        stick->addLineToPoint({10, 5});
        stick->setLineWidth(4);
        EXPECT_EQ(stick->lineWidth(), 4);
        UIColor::blackColor()->setStroke();
        stick->stroke();
        // The context's own line width is untouched.
        CGContextMoveToPoint(UIGraphicsGetCurrentContext(), 0, 9.5);
        CGContextAddLineToPoint(UIGraphicsGetCurrentContext(), 10, 9.5);
        CGContextStrokePath(UIGraphicsGetCurrentContext());
    });
    for (int y : {3, 4, 5, 6, 9}) EXPECT_EQ(stroked->pixelAt(5, y), 0xff000000u) << y;
    for (int y : {1, 2, 7, 8}) EXPECT_EQ(stroked->pixelAt(5, y), 0u) << y;

    // Top corners rounded, at scale 1: the top left pixel is outside, the bottom left inside.
    const auto filled = drawn([] {
        UIColor::blueColor()->setFill();
        UIBezierPath::bezierPathWithRoundedRect(CGRectMake(0, 0, 10, 10), UIRectCornerTopLeft | UIRectCornerTopRight,
                                                CGSizeMake(5, 5))
            ->fill();
    });
    EXPECT_EQ(filled->pixelAt(0, 0), 0u);
    EXPECT_EQ(filled->pixelAt(9, 0), 0u);
    EXPECT_EQ(filled->pixelAt(0, 9), 0xff0000ffu);
    EXPECT_EQ(filled->pixelAt(5, 5), 0xff0000ffu);

    // Clipping to an oval, then filling everything.
    const auto clipped = drawn([] {
        UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, 10, 10))->addClip();
        UIColor::redColor()->setFill();
        UIRectFill(CGRectMake(0, 0, 10, 10));
    });
    EXPECT_EQ(clipped->pixelAt(0, 0), 0u);
    EXPECT_EQ(clipped->pixelAt(5, 5), 0xffff0000u);

    // Blend mode and alpha for one fill only.
    const auto blended = drawn([] {
        UIColor::whiteColor()->setFill();
        UIRectFill(CGRectMake(0, 0, 10, 10));
        UIColor::blackColor()->setFill();
        UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 5, 10))->fillWithBlendMode(kCGBlendModeNormal, 0.5);
        UIBezierPath::bezierPathWithRect(CGRectMake(5, 0, 5, 10))->fill();
    });
    EXPECT_NEAR(static_cast<int>(blended->pixelAt(2, 5) & 0xff), 0x80, 1);
    EXPECT_EQ(blended->pixelAt(7, 5), 0xff000000u);
}

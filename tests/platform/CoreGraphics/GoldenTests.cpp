// Pictures whose look is the point, against golden PNG files in data/goldens.
#include <gtest/gtest.h>

#include <numbers>

#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGContext.h"
#include "TestSupportImages/ImageComparison.h"

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

TEST(CGContextGolden, BlurredShadowOfAnOpenShape) {
    auto c = CGBitmapContextCreate(nullptr, 48, 48, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    ASSERT_TRUE(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 48, 48));
    const CGFloat shadowComponents[] = {0.1, 0.1, 0.3, 0.8};
    CGContextSetShadowWithColor(c, CGSizeMake(4, -4), 6,
                                CGColorCreate(CGColorSpaceCreateDeviceRGB(), shadowComponents));
    // A thick stroked hook and a filled dot: the shadow must follow both shapes, offset right and down.
    CGContextSetRGBStrokeColor(c, 0.9, 0.3, 0.1, 1);
    CGContextSetLineWidth(c, 4);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextMoveToPoint(c, 10, 36);
    CGContextAddLineToPoint(c, 30, 36);
    CGContextAddArc(c, 30, 26, 10, std::numbers::pi / 2, -std::numbers::pi / 2, true);
    CGContextStrokePath(c);
    CGContextSetRGBFillColor(c, 0.1, 0.6, 0.2, 1);
    CGContextFillEllipseInRect(c, CGRectMake(8, 8, 12, 12));
    EXPECT_TRUE(matchesGolden(CGBitmapContextCreateImage(c), goldenPath("blurred-shadow")));
}

#include <gtest/gtest.h>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "Foundation/NSException.h"
#include "TestSupport/Raises.h"

TEST(CGColor, ComponentsAlphaAndRGBOfEachSpace) {
    auto rgb = CGColorSpaceCreateDeviceRGB();
    auto gray = CGColorSpaceCreateDeviceGray();
    EXPECT_EQ(rgb, CGColorSpaceCreateDeviceRGB());
    EXPECT_EQ(CGColorSpaceGetNumberOfComponents(rgb), 3u);
    EXPECT_EQ(CGColorSpaceGetNumberOfComponents(gray), 1u);
    EXPECT_EQ(CGColorSpaceGetModel(gray), kCGColorSpaceModelMonochrome);

    const CGFloat orange[] = {1, 0.5, 0, 0.25};
    auto color = CGColorCreate(rgb, orange);
    ASSERT_TRUE(color);
    EXPECT_EQ(CGColorGetNumberOfComponents(color), 4u);
    EXPECT_EQ(CGColorGetComponents(color)[1], 0.5);
    EXPECT_EQ(CGColorGetAlpha(color), 0.25);
    EXPECT_EQ(CGColorGetColorSpace(color), rgb);

    const CGFloat grey[] = {0.4, 0.8};
    auto greyColor = CGColorCreate(gray, grey);
    CGFloat rgba[4];
    greyColor->getRGBA(rgba);
    EXPECT_EQ(rgba[0], 0.4);
    EXPECT_EQ(rgba[1], 0.4);
    EXPECT_EQ(rgba[2], 0.4);
    EXPECT_EQ(rgba[3], 0.8);

    // Out-of-range components are clamped.
    const CGFloat wild[] = {2, -1, 0.5, 3};
    auto clamped = CGColorCreate(rgb, wild);
    EXPECT_EQ(clamped->components(), (std::vector<CGFloat>{1, 0, 0.5, 1}));
}

TEST(CGColor, CopiesWithAlphaAndEquality) {
    auto rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat red[] = {1, 0, 0, 1};
    auto a = CGColorCreate(rgb, red);
    auto b = CGColorCreate(rgb, red);
    EXPECT_TRUE(CGColorEqualToColor(a, b));
    auto faded = CGColorCreateCopyWithAlpha(a, 0.5);
    EXPECT_EQ(CGColorGetAlpha(faded), 0.5);
    EXPECT_EQ(CGColorGetComponents(faded)[0], 1);
    EXPECT_FALSE(CGColorEqualToColor(a, faded));
    EXPECT_EQ(CGColorGetAlpha(a), 1);  // the original stays
    // A grey and an RGB colour that look alike are different colours.
    const CGFloat white[] = {1, 1};
    const CGFloat rgbWhite[] = {1, 1, 1, 1};
    EXPECT_FALSE(
        CGColorEqualToColor(CGColorCreate(CGColorSpaceCreateDeviceGray(), white), CGColorCreate(rgb, rgbWhite)));
    EXPECT_EQ(a->hash(), b->hash());

    EXPECT_FALSE(CGColorCreateCopyWithAlpha(nullptr, 1));
    EXPECT_FALSE(CGColorCreate(nullptr, red));
    EXPECT_FALSE(CGColorCreate(rgb, nullptr));
    EXPECT_FALSE(CGColorCreate(CGColorSpaceCreatePattern(), red));
    EXPECT_RAISES(NSInvalidArgumentException, CGColor(rgb, {1, 0}));
}

/*
 * Checks how colours are created, read, copied and compared, first for RGB and grey ones and then
 * for pattern colours, which tile an image. Each test builds its own colours from literal
 * component arrays and reads them back through the C-style functions or the colour object's
 * methods. Bad input is answered in two ways: the create functions return null, while constructing
 * a CGColor directly raises NSInvalidArgumentException. Components are compared exactly, so values
 * within range must come back unrounded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPattern.h"
#include "Foundation/NSException.h"
#include "TestSupport/Raises.h"

// A space's component count leaves out alpha and a colour's includes it, so RGB gives 3 for the
// space and 4 for the colour. Spaces are compared by pointer, which works because repeated calls
// return the same device space.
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
    // Grey is spread over red, green and blue, and its second component becomes the alpha: {0.4,
    // 0.8} gives {0.4, 0.4, 0.4, 0.8}.
    greyColor->getRGBA(rgba);
    EXPECT_EQ(rgba[0], 0.4);
    EXPECT_EQ(rgba[1], 0.4);
    EXPECT_EQ(rgba[2], 0.4);
    EXPECT_EQ(rgba[3], 0.8);

    // Out-of-range components are clamped.
    const CGFloat wild[] = {2, -1, 0.5, 3};
    // The alpha is clamped like the colour components: 2 becomes 1, -1 becomes 0 and the alpha of
    // 3 becomes 1.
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
    // Equal colours must have equal hashes, or hashed collections would treat them as different
    // keys.
    EXPECT_EQ(a->hash(), b->hash());

    EXPECT_FALSE(CGColorCreateCopyWithAlpha(nullptr, 1));
    EXPECT_FALSE(CGColorCreate(nullptr, red));
    EXPECT_FALSE(CGColorCreate(rgb, nullptr));
    EXPECT_FALSE(CGColorCreate(CGColorSpaceCreatePattern(), red));
    // An RGB colour takes four values, three components and the alpha; two are too few.
    EXPECT_RAISES(NSInvalidArgumentException, CGColor(rgb, {1, 0}));
}

TEST(CGColor, PatternColoursAnswerTheirAlphaAndPattern) {
    const uint32_t pixels[] = {0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    // The 8 is the row length in bytes: two pixels of four bytes each.
    auto image = CGImage::imageWithPixels(2, 2, pixels, 8, true);
    auto pattern = CGPattern::patternWithImage(image, CGSizeMake(2, 2));
    ASSERT_TRUE(pattern);
    EXPECT_FALSE(CGPattern::patternWithImage(nullptr, CGSizeMake(2, 2)));
    EXPECT_FALSE(CGPattern::patternWithImage(image, CGSizeMake(0, 2)));
    // NaN needs its own case because it compares false with everything, so a plain "zero or less"
    // test would let it through.
    EXPECT_FALSE(CGPattern::patternWithImage(image, CGSizeMake(2, NAN)));

    auto space = CGColorSpaceCreatePattern();
    const CGFloat half[] = {0.5};
    auto color = CGColorCreateWithPattern(space, pattern, half);
    ASSERT_TRUE(color);
    // No colour components: the alpha alone.
    EXPECT_EQ(CGColorSpaceGetModel(CGColorGetColorSpace(color)), kCGColorSpaceModelPattern);
    EXPECT_EQ(CGColorGetNumberOfComponents(color), 1u);
    EXPECT_EQ(CGColorGetComponents(color)[0], 0.5);
    EXPECT_EQ(CGColorGetAlpha(color), 0.5);
    EXPECT_EQ(CGColorGetPattern(color), pattern);
    CGFloat rgba[4];
    // A pattern has no single colour to report, so the answer is black at the pattern colour's
    // alpha, whatever the image holds.
    color->getRGBA(rgba);
    EXPECT_EQ((std::vector<CGFloat>(rgba, rgba + 4)), (std::vector<CGFloat>{0, 0, 0, 0.5}));

    const CGFloat black[] = {0, 0, 0, 0.5};
    // Has the same RGBA values as the pattern colour reports, so the comparisons near the end show
    // that equality does not rest on those values, whichever colour comes first.
    auto blackColor = CGColorCreate(CGColorSpaceCreateDeviceRGB(), black);
    EXPECT_FALSE(CGColorGetPattern(blackColor));
    EXPECT_FALSE(CGColorCreateWithPattern(CGColorSpaceCreateDeviceRGB(), pattern, half));
    EXPECT_FALSE(CGColorCreateWithPattern(space, nullptr, half));
    EXPECT_FALSE(CGColorCreateWithPattern(space, pattern, nullptr));
    EXPECT_RAISES(NSInvalidArgumentException, CGColor(CGPatternRef{}, 1));

    // Equal when the same image object is tiled in cells of the same size at the same alpha.
    auto samePattern = CGColorCreateWithPattern(space, CGPattern::patternWithImage(image, CGSizeMake(2, 2)), half);
    EXPECT_TRUE(CGColorEqualToColor(color, samePattern));
    EXPECT_EQ(color->hash(), samePattern->hash());
    // The copy shares the pattern object and changes only the alpha, which is enough to make the
    // two unequal.
    auto opaque = CGColorCreateCopyWithAlpha(color, 1);
    EXPECT_EQ(CGColorGetPattern(opaque), pattern);
    EXPECT_EQ(CGColorGetAlpha(opaque), 1);
    EXPECT_FALSE(CGColorEqualToColor(color, opaque));
    // The same pixels in a second image object: patterns are matched by image identity, not by
    // content.
    auto samePixels = CGImage::imageWithPixels(2, 2, pixels, 8, true);
    EXPECT_FALSE(CGColorEqualToColor(
        color, CGColorCreateWithPattern(space, CGPattern::patternWithImage(samePixels, {2, 2}), half)));
    EXPECT_FALSE(
        CGColorEqualToColor(color, CGColorCreateWithPattern(space, CGPattern::patternWithImage(image, {1, 1}), half)));
    EXPECT_FALSE(CGColorEqualToColor(color, blackColor));
    EXPECT_FALSE(CGColorEqualToColor(blackColor, color));

    // A gradient has no place for a pattern.
    EXPECT_FALSE(CGGradientCreateWithColors(nullptr, {blackColor, color}, nullptr));
}

// Colours and the image contexts: what they draw, probed pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGPattern.h"
#include "Foundation/NSString.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIGraphicsImageContext.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenEmulation.h"
#include "platform/UIKit/Pixels.h"

using namespace uikit_tests;

namespace {

// Ends the image contexts a test leaves open, whatever it asserted.
struct ImageContext {
    // The default scale of 1 makes a point one pixel, so most tests can probe pixels with the
    // coordinates they drew at.
    ImageContext(CGSize size, bool opaque = false, CGFloat scale = 1) {
        UIGraphicsBeginImageContextWithOptions(size, opaque, scale);
    }
    // Ends the innermost image context, so objects of this type must be destroyed in the reverse
    // order of their creation, as nested scopes do.
    ~ImageContext() { UIGraphicsEndImageContext(); }
    std::shared_ptr<UIImage> image() const { return UIGraphicsGetImageFromCurrentImageContext(); }
};

}  // namespace

// --- UIColor ------------------------------------------------------------------------------------------

TEST(UIColor, NamedColoursAndTheirSpaces) {
    // The grey flag marks the colours kept in a monochrome space. For those the red column also
    // serves as the expected white value.
    struct {
        const char* name;
        std::shared_ptr<UIColor> color;
        CGFloat red, green, blue, alpha;
        bool grey;
    } cases[] = {
        {"clear", UIColor::clearColor(), 0, 0, 0, 0, true},
        {"black", UIColor::blackColor(), 0, 0, 0, 1, true},
        {"white", UIColor::whiteColor(), 1, 1, 1, 1, true},
        {"red", UIColor::redColor(), 1, 0, 0, 1, false},
        {"blue", UIColor::blueColor(), 0, 0, 1, 1, false},
        {"dark grey", UIColor::darkGrayColor(), 1.0 / 3, 1.0 / 3, 1.0 / 3, 1, true},
        {"grey", UIColor::grayColor(), 0.5, 0.5, 0.5, 1, true},
        {"light grey", UIColor::lightGrayColor(), 2.0 / 3, 2.0 / 3, 2.0 / 3, 1, true},
    };
    for (const auto& c : cases) {
        // -1 is no valid component, so an output the getter left unwritten shows up in the
        // comparisons.
        CGFloat r = -1, g = -1, b = -1, a = -1;
        ASSERT_TRUE(c.color->getRed(&r, &g, &b, &a)) << c.name;
        EXPECT_DOUBLE_EQ(r, c.red) << c.name;
        EXPECT_DOUBLE_EQ(g, c.green) << c.name;
        EXPECT_DOUBLE_EQ(b, c.blue) << c.name;
        EXPECT_DOUBLE_EQ(a, c.alpha) << c.name;
        CGFloat white = -1;
        // The colours in the RGB space refuse to answer as a white value, even though every grey
        // answers getRed.
        EXPECT_EQ(c.color->getWhite(&white, &a), c.grey) << c.name;
        if (c.grey) {
            EXPECT_DOUBLE_EQ(white, c.red) << c.name;
        }
        EXPECT_EQ(CGColorSpaceGetModel(CGColorGetColorSpace(c.color->CGColor())),
                  c.grey ? kCGColorSpaceModelMonochrome : kCGColorSpaceModelRGB)
            << c.name;
        EXPECT_EQ(c.color, decltype(c.color)(c.color)) << c.name;
    }
    // Compares pointers: a named colour is the same object at each call. The next line compares by
    // value with a colour made separately.
    EXPECT_EQ(UIColor::redColor(), UIColor::redColor());
    EXPECT_TRUE(UIColor::redColor()->isEqual(UIColor::colorWithRed(1, 0, 0, 1)));
    // Equal colours must hash alike, or lookups in hashed collections would miss them.
    EXPECT_EQ(UIColor::redColor()->hash(), UIColor::colorWithRed(1, 0, 0, 1)->hash());
    // Equal looks in different spaces are different colours, as on the platform.
    EXPECT_FALSE(UIColor::whiteColor()->isEqual(UIColor::colorWithRed(1, 1, 1, 1)));
    EXPECT_TRUE(UIColor::whiteColor()->isEqual(UIColor::colorWithWhite(1, 1)));
}

TEST(UIColor, ComponentsClampedAndAlphaReplaced) {
    CGFloat r, g, b, a;
    // Values outside 0 to 1 are brought to the nearer end: 1.5 and 2 become 1, and -0.5 becomes 0.
    ASSERT_TRUE(UIColor::colorWithRed(1.5, -0.5, 0.25, 2)->getRed(&r, &g, &b, &a));
    EXPECT_EQ((std::array{r, g, b, a}), (std::array<CGFloat, 4>{1, 0, 0.25, 1}));
    // Gives a new colour and leaves the shared named one alone, which the check of its alpha below
    // confirms.
    auto halfRed = UIColor::redColor()->colorWithAlphaComponent(0.5);
    ASSERT_TRUE(halfRed->getRed(&r, &g, &b, &a));
    EXPECT_EQ((std::array{r, g, b, a}), (std::array<CGFloat, 4>{1, 0, 0, 0.5}));
    EXPECT_EQ(halfRed->alpha(), 0.5);
    EXPECT_EQ(UIColor::redColor()->alpha(), 1.0) << "the named colour itself is unchanged";
    EXPECT_EQ(CGColorGetAlpha(UIColor::colorWithCGColor(halfRed->CGColor())->CGColor()), 0.5);
    EXPECT_FALSE(UIColor::colorWithCGColor(nullptr));
}

TEST(UIColor, HueSaturationBrightness) {
    // For a hue of 0.75, saturation 1 and brightness 0.5: six times the hue is 4.5, halfway
    // through the sector from blue to magenta, so blue is at the full 0.5, green at 0 and red
    // halfway up at 0.25.
    struct {
        CGFloat h, s, v;
        CGFloat r, g, b;
    } cases[] = {
        {0, 1, 1, 1, 0, 0},       {1.0 / 3, 1, 1, 0, 1, 0}, {2.0 / 3, 1, 1, 0, 0, 1},     {1, 1, 1, 1, 0, 0},
        {1.0 / 6, 1, 1, 1, 1, 0}, {0.5, 0.5, 1, 0.5, 1, 1}, {0.75, 1, 0.5, 0.25, 0, 0.5}, {0.3, 0, 0.4, 0.4, 0.4, 0.4},
    };
    for (const auto& c : cases) {
        auto color = UIColor::colorWithHue(c.h, c.s, c.v, 1);
        CGFloat r, g, b, a;
        ASSERT_TRUE(color->getRed(&r, &g, &b, &a));
        EXPECT_NEAR(r, c.r, 1e-9) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(g, c.g, 1e-9) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(b, c.b, 1e-9) << c.h << " " << c.s << " " << c.v;
        // And back, for colours that have a hue (a hue of 1 reads back as 0).
        CGFloat h, s, v;
        ASSERT_TRUE(color->getHue(&h, &s, &v, &a));
        // A grey has no hue to read back, so with saturation 0 the hue is not compared.
        if (c.s > 0) {
            EXPECT_NEAR(h, std::fmod(c.h, 1.0), 1e-9) << c.h;
        }
        EXPECT_NEAR(s, c.s, 1e-9) << c.h;
        EXPECT_NEAR(v, c.v, 1e-9) << c.h;
    }
}

TEST(UIColor, PatternColourKeepsItsImage) {
    auto image = std::make_shared<UIImage>(1, 1, std::vector<uint32_t>{kRed});
    auto pattern = UIColor::colorWithPatternImage(image);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->patternImage(), image);
    // Its CGColor is a pattern colour tiling the image in cells of its size in points.
    const CGColorRef& color = pattern->CGColor();
    ASSERT_TRUE(color);
    EXPECT_EQ(CGColorSpaceGetModel(CGColorGetColorSpace(color)), kCGColorSpaceModelPattern);
    // A pattern colour has no colour components of its own; the single one is its alpha.
    EXPECT_EQ(CGColorGetNumberOfComponents(color), 1u);
    EXPECT_EQ(CGColorGetAlpha(color), 1.0);
    ASSERT_TRUE(CGColorGetPattern(color));
    EXPECT_EQ(CGColorGetPattern(color)->image(), image->CGImage());
    EXPECT_EQ(CGColorGetPattern(color)->cellSize(), CGSizeMake(1, 1));
    CGFloat r = -1, w = -1, h = -1;
    // A pattern has no red, white or hue to give, so the getters return false and leave their
    // outputs alone, which is why r is still -1 below. Null is accepted for outputs the caller
    // does not want.
    EXPECT_FALSE(pattern->getRed(&r, nullptr, nullptr, nullptr));
    EXPECT_FALSE(pattern->getWhite(&w, nullptr));
    EXPECT_FALSE(pattern->getHue(&h, nullptr, nullptr, nullptr));
    EXPECT_EQ(r, -1);
    // Changing the alpha keeps the pattern: the new colour still has the same image.
    EXPECT_EQ(pattern->colorWithAlphaComponent(0.25)->alpha(), 0.25);
    EXPECT_EQ(pattern->colorWithAlphaComponent(0.25)->patternImage(), image);
    EXPECT_TRUE(pattern->isEqual(UIColor::colorWithPatternImage(image)));
    EXPECT_FALSE(pattern->isEqual(UIColor::redColor()));
    EXPECT_FALSE(UIColor::colorWithPatternImage(nullptr));
}

TEST(UIColor, PatternColoursAnswerThroughTheirCGColor) {
    // 4 x 2 pixels at scale 2 measure 2 x 1 points, so a cell sized in pixels would be caught
    // here.
    auto image = std::make_shared<UIImage>(4, 2, std::vector<uint32_t>(8, kRed), 2.0);
    auto pattern = UIColor::colorWithPatternImage(image);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(CGColorGetPattern(pattern->CGColor())->cellSize(), CGSizeMake(2, 1)) << "the image's size in points";
    auto faded = pattern->colorWithAlphaComponent(0.25);
    EXPECT_EQ(CGColorGetAlpha(faded->CGColor()), 0.25);
    // The alpha is also the colour's one component, so both ways of reading it must agree.
    EXPECT_EQ(CGColorGetComponents(faded->CGColor())[0], 0.25);
    EXPECT_FALSE(faded->isEqual(pattern));
    EXPECT_EQ(faded->descriptionText(), "UIPatternColor alpha 0.25");
    // Equality goes by the image's pixels object and scale, not by the pixels' values.
    auto sharing = UIImage::imageWithCGImage(image->CGImage(), 2.0);
    EXPECT_TRUE(pattern->isEqual(UIColor::colorWithPatternImage(sharing)));
    EXPECT_EQ(pattern->hash(), UIColor::colorWithPatternImage(sharing)->hash());
    // The same pixels at scale 1 give cells twice as large in points, so the colours differ.
    EXPECT_FALSE(pattern->isEqual(UIColor::colorWithPatternImage(UIImage::imageWithCGImage(image->CGImage(), 1.0))));
    EXPECT_FALSE(pattern->isEqual(
        UIColor::colorWithPatternImage(std::make_shared<UIImage>(4, 2, std::vector<uint32_t>(8, kRed), 2.0))));
    // Back from its CGColor: an equal colour whose image has the same pixels and scale.
    auto back = UIColor::colorWithCGColor(faded->CGColor());
    ASSERT_TRUE(back);
    // Alpha, pixels and scale all have to survive the way through the CGColor for the two to be
    // equal.
    EXPECT_TRUE(back->isEqual(faded));
    ASSERT_TRUE(back->patternImage());
    EXPECT_EQ(back->patternImage()->CGImage(), image->CGImage());
    EXPECT_EQ(back->patternImage()->scale(), 2.0);
}

TEST(UIColor, PatternColourTilesItsImageFromTheContextsTopLeft) {
    // 2 x 2 pixels: red at the top left, blue elsewhere.
    const std::vector<uint32_t> redCorner = {kRed, kBlue, kBlue, kBlue};
    // The block is the number of device pixels that one image pixel covers along a side: the
    // context's scale divided by the image's. The last row, where that is a half, is marked 0 and
    // checked as an average.
    struct Case {
        const char* name;
        CGFloat contextScale, imageScale;
        CGAffineTransform ctm;
        // Device pixels per image pixel.
        std::size_t block;
    } cases[] = {
        {"image and context at scale 1", 1, 1, CGAffineTransformIdentity, 1},
        {"a translated CTM moves no cell", 1, 1, CGAffineTransformMakeTranslation(1, 1), 1},
        {"a scaled CTM scales no cell", 1, 1, CGAffineTransformMakeScale(2, 2), 1},
        {"a screen-scale image in a screen-scale context", 2, 2, CGAffineTransformIdentity, 1},
        {"a scale 1 image in a screen-scale context", 2, 1, CGAffineTransformIdentity, 2},
        {"a screen-scale image in a scale 1 context", 1, 2, CGAffineTransformIdentity, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ImageContext context(CGSizeMake(4, 4), false, k.contextScale);
        CGContextRef c = UIGraphicsGetCurrentContext();
        // Pixel for pixel where the image is magnified, averaged where it is shrunk.
        if (k.block > 1) CGContextSetInterpolationQuality(c, kCGInterpolationNone);
        // Applied before the fill, so it moves or scales the rectangle being filled. The cells
        // stay tied to the context's top left corner, so the expected pixels do not depend on it.
        CGContextConcatCTM(c, k.ctm);
        UIColor::colorWithPatternImage(std::make_shared<UIImage>(2, 2, redCorner, k.imageScale))->setFill();
        // A rectangle starting off the cells' grid, covering the context.
        CGContextFillRect(c, CGRectMake(-1, -1, 10, 10));
        auto image = context.image();
        ASSERT_TRUE(image);
        const std::size_t side = image->pixelWidth();
        // The image repeats every two blocks and is red in the first block of each direction. With
        // blocks of 2, pixel (5, 4) is in block (2, 2), both even, so red; pixel (2, 0) is in
        // block (1, 0), so blue.
        for (std::size_t y = 0; y < side; ++y) {
            for (std::size_t x = 0; x < side; ++x) {
                uint32_t expected = kBlue;
                if (k.block == 0) {
                    // Each cell is one pixel: the image shrunk by half, a quarter red.
                    expected = 0xff3f00bf;
                } else if ((x / k.block) % 2 == 0 && (y / k.block) % 2 == 0) {
                    expected = kRed;
                }
                // Averaging may round by a step or two, so the shrunk image gets a tolerance of 2;
                // the other rows must match exactly.
                EXPECT_LE(channelDistance(image->pixelAt(x, y), expected), k.block == 0 ? 2 : 0)
                    << x << ", " << y << ": " << hex(image->pixelAt(x, y));
            }
        }
    }
}

TEST(UIColor, PatternFillColourPaintsText) {
    const std::vector<uint32_t> redCorner = {kRed, kBlue, kBlue, kBlue};
    ImageContext context(CGSizeMake(40, 40));
    UIColor::colorWithPatternImage(std::make_shared<UIImage>(2, 2, redCorner))->setFill();
    drawAtPoint(*NSStr("W"), CGPointMake(0, 0), UIFont::boldSystemFontOfSize(36));
    auto image = context.image();
    ASSERT_TRUE(image);
    // Every pixel the glyph covers fully has the pattern's colour there.
    std::size_t covered = 0;
    for (std::size_t y = 0; y < 40; ++y) {
        for (std::size_t x = 0; x < 40; ++x) {
            uint32_t p = image->pixelAt(x, y);
            // Pixels on the glyph's edge are partly transparent and hold a weakened colour, so
            // they cannot be compared with the pattern.
            if (p >> 24 != 0xff) continue;
            ++covered;
            EXPECT_EQ(hex(p), hex(x % 2 == 0 && y % 2 == 0 ? kRed : kBlue)) << x << ", " << y;
        }
    }
    // Guards the loop above: had no text been drawn, it would have skipped every pixel and passed.
    EXPECT_GT(covered, 100u);
}

TEST(UIColor, SetsTheCurrentContextsColours) {
    // Without a context, setting a colour does nothing.
    UIColor::redColor()->set();
    // Opened after the first set(), so the colours tested below come from the calls that follow
    // and not from that one.
    ImageContext context(CGSizeMake(4, 4));
    UIColor::redColor()->setFill();
    UIColor::blueColor()->setStroke();
    UIRectFill(CGRectMake(0, 0, 4, 4));
    CGContextSetLineWidth(UIGraphicsGetCurrentContext(), 2);
    CGContextStrokeLineSegments(UIGraphicsGetCurrentContext(), std::array{CGPoint{0, 1}, CGPoint{4, 1}}.data(), 2);
    auto image = context.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(hex(image->pixelAt(1, 0)), hex(kBlue));
    EXPECT_EQ(hex(image->pixelAt(1, 3)), hex(kRed));
    // set() changes fill and stroke together, so the rectangle over the lower rows and the line
    // over the upper ones both come out white.
    UIColor::whiteColor()->set();
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 2, 4, 2));
    CGContextStrokeLineSegments(UIGraphicsGetCurrentContext(), std::array{CGPoint{0, 1}, CGPoint{4, 1}}.data(), 2);
    image = context.image();
    EXPECT_EQ(hex(image->pixelAt(1, 0)), hex(kWhite));
    EXPECT_EQ(hex(image->pixelAt(1, 3)), hex(kWhite));
}

// --- Image contexts -----------------------------------------------------------------------------------

TEST(UIGraphics, ImageContextSizeAndScale) {
    // The last row has 2.25 x 2 = 4.5 and 1.1 x 2 = 2.2 pixels, which become 5 and 3, so no part
    // of the requested area is cut off.
    struct {
        CGSize size;
        CGFloat scale;
        std::size_t pixelWidth, pixelHeight;
        CGFloat imageScale;
    } cases[] = {
        {{10, 4}, 1, 10, 4, 1},
        {{10, 4}, 0, 20, 8, 2},  // the screen's scale
        {{10, 4}, 3, 30, 12, 3},
        {{2.25, 1.1}, 2, 5, 3, 2},  // parts of pixels round up
    };
    for (const auto& c : cases) {
        ImageContext context(c.size, false, c.scale);
        auto image = context.image();
        ASSERT_TRUE(image) << c.scale;
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth) << c.scale;
        EXPECT_EQ(image->pixelHeight(), c.pixelHeight) << c.scale;
        EXPECT_EQ(image->scale(), c.imageScale) << c.scale;
        EXPECT_EQ(CGBitmapContextGetWidth(UIGraphicsGetCurrentContext()), c.pixelWidth) << c.scale;
    }
    // The short form without options uses scale 1, not the screen's scale.
    UIGraphicsBeginImageContext(CGSizeMake(3, 2));
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext()->scale(), 1.0);
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext()->size(), CGSizeMake(3, 2));
    UIGraphicsEndImageContext();
    // The CTM: the flip and the scale.
    ImageContext context(CGSizeMake(10, 4), false, 2);
    const CGAffineTransform ctm = CGContextGetCTM(UIGraphicsGetCurrentContext());
    // Maps a point's y to 8 - 2y in the bitmap, whose own y grows upwards: the top, y 0, lands at
    // 8, the height of 4 points times 2, and the bottom, y 4, at 0.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(ctm, CGAffineTransform{2, 0, 0, -2, 0, 8}));
}

TEST(UIGraphics, NoContextForSizesWithoutPixels) {
    // The last is more pixels along a side than the drawing layer's surfaces can have.
    const CGSize sizes[] = {{0, 10}, {10, 0}, {-1, 5}, {NAN, 5}, {INFINITY, 5}, {1, 40000}};
    // NAN compares false with every number, so a check such as width <= 0 would not stop it;
    // infinity passes that check as well.
    for (CGSize size : sizes) {
        UIGraphicsBeginImageContextWithOptions(size, false, 1);
        EXPECT_FALSE(UIGraphicsGetCurrentContext()) << size.width << " x " << size.height;
        EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
        UIGraphicsEndImageContext();
    }
    // A negative scale gives no context either, although the size is fine. Zero is different: it
    // stands for the screen's scale.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 2), false, -1);
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
}

TEST(UIGraphics, TheStackOfContexts) {
    // Needs a thread on which no earlier test has left a context open.
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsBeginImageContext(CGSizeMake(2, 2));
    auto outer = UIGraphicsGetCurrentContext();
    ASSERT_TRUE(outer);
    UIGraphicsBeginImageContext(CGSizeMake(3, 3));
    auto inner = UIGraphicsGetCurrentContext();
    EXPECT_NE(inner, outer);
    // With no buffer given, the context allocates its own, and 0 bytes per row lets it work out
    // the row length.
    auto bitmap = CGBitmapContextCreate(nullptr, 1, 1, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    UIGraphicsPushContext(bitmap);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), bitmap);
    // A pushed context is no image context: it gives no image and ending an image context leaves it.
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    // Called while the pushed bitmap is on top, so it does nothing: the bitmap stays current, and
    // popping it below brings back the inner context, still open.
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), bitmap);
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), inner);
    // Popping does not end an image context.
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), inner);
    // Three pixels wide, so the image comes from the inner context: the pop that changed nothing
    // left its bitmap usable too.
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext()->pixelWidth(), 3u);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    UIGraphicsEndImageContext();
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    // Pushing null is accepted and leaves no current context.
    UIGraphicsPushContext(nullptr);
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
}

// Taking the image ends the context and answers what a copy would show; a
// context someone still holds is copied, so that drawing on into it leaves the
// image alone; a pushed context is no image context and stays.
TEST(UIGraphics, TakingTheImageEndsTheContext) {
    UIGraphicsBeginImageContext(CGSizeMake(1, 1));
    // Kept so that the checks below can tell that taking the image ended the inner context and
    // nothing beyond it.
    auto outer = UIGraphicsGetCurrentContext();
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 2), false, 2);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 0, 0, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 2, 1));
    // Copied before the context is given up, as the reference that the taken image must match
    // pixel for pixel.
    const auto copied = UIGraphicsGetImageFromCurrentImageContext();
    // Takes the place of UIGraphicsEndImageContext, so no end follows; another one would close the
    // outer context.
    const auto taken = UIGraphicsTakeImageEndingImageContext();
    ASSERT_TRUE(copied && taken);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    EXPECT_EQ(taken->scale(), 2.0);
    EXPECT_EQ(taken->size(), CGSizeMake(4, 2));
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 8; ++x) EXPECT_EQ(hex(taken->pixelAt(x, y)), hex(copied->pixelAt(x, y)));
    }
    // The filled 2 x 1 points are 4 x 2 pixels at scale 2, so (3, 1) is the last red pixel and (4,
    // 2) lies just outside, still clear.
    EXPECT_EQ(hex(taken->pixelAt(3, 1)), hex(kRed));
    EXPECT_EQ(hex(taken->pixelAt(4, 2)), hex(0));

    UIGraphicsBeginImageContext(CGSizeMake(2, 2));
    // This extra reference keeps the context alive past the take, which is what makes a copy
    // necessary.
    auto held = UIGraphicsGetCurrentContext();
    const auto kept = UIGraphicsTakeImageEndingImageContext();
    ASSERT_TRUE(kept);
    CGContextSetRGBFillColor(held, 0, 0, 1, 1);
    CGContextFillRect(held, CGRectMake(0, 0, 2, 2));
    // The blue went into the held context after the take. The image still shows the empty bitmap
    // as it was at that moment.
    EXPECT_EQ(hex(kept->pixelAt(0, 0)), hex(0));
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);

    auto bitmap = CGBitmapContextCreate(nullptr, 1, 1, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    UIGraphicsPushContext(bitmap);
    // The outer image context is further down the stack, but the one on top decides: nothing is
    // taken and the bitmap stays current.
    EXPECT_FALSE(UIGraphicsTakeImageEndingImageContext());
    EXPECT_EQ(UIGraphicsGetCurrentContext(), bitmap);
    UIGraphicsPopContext();
    UIGraphicsEndImageContext();
    // The outer context was ended just above, so the stack is empty and there is no image to take.
    EXPECT_FALSE(UIGraphicsTakeImageEndingImageContext());
}

TEST(UIGraphics, EachThreadHasItsOwnStack) {
    ImageContext context(CGSizeMake(4, 4));
    auto mine = UIGraphicsGetCurrentContext();
    bool sawNone = false;
    std::shared_ptr<UIImage> drawnThere;
    // The results are written to locals captured by reference and checked after the join, so the
    // two threads do not touch them at the same time.
    std::thread other([&] {
        sawNone = !UIGraphicsGetCurrentContext();
        UIGraphicsBeginImageContext(CGSizeMake(2, 2));
        UIColor::blueColor()->setFill();
        UIRectFill(CGRectMake(0, 0, 2, 2));
        drawnThere = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
    });
    other.join();
    EXPECT_TRUE(sawNone);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), mine);
    ASSERT_TRUE(drawnThere);
    EXPECT_EQ(hex(drawnThere->pixelAt(1, 1)), hex(kBlue));
    // Both threads had a context open; the blue fill went to the other thread's own and left this
    // one clear.
    EXPECT_EQ(context.image()->pixelAt(1, 1), 0u) << "nothing was drawn here";
}

TEST(UIGraphics, DrawingIsTopDownInPoints) {
    // A red bar along the top 1 point of a 4 x 4 point context at scale 2: the top 2 pixel rows.
    ImageContext context(CGSizeMake(4, 4), false, 2);
    UIColor::redColor()->setFill();
    // In points from the top left: y 0 to 1 becomes rows 0 and 1 at scale 2. Drawn without the
    // flip, the bar would be in rows 6 and 7.
    UIRectFill(CGRectMake(0, 0, 4, 1));
    auto image = context.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(hex(image->pixelAt(3, 0)), hex(kRed));
    EXPECT_EQ(hex(image->pixelAt(3, 1)), hex(kRed));
    EXPECT_EQ(hex(image->pixelAt(3, 2)), "00000000");
    EXPECT_EQ(hex(image->pixelAt(3, 7)), "00000000");
}

TEST(UIGraphics, OpaqueContextsStartBlackAndRectFillReplaces) {
    {
        // The inner scope ends this context before the next one begins, so the two are not nested.
        ImageContext opaque(CGSizeMake(2, 2), true, 1);
        EXPECT_EQ(hex(opaque.image()->pixelAt(0, 0)), hex(kBlack));
        // The image has to be marked as opaque too; an alpha of 1 in its pixels would not show
        // that.
        EXPECT_TRUE(opaque.image()->CGImage()->isOpaque());
    }
    ImageContext context(CGSizeMake(4, 1));
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 4, 1));
    // A translucent or clear fill replaces the pixels rather than being laid over them.
    UIColor::colorWithRed(0, 0, 1, 0.5)->setFill();
    UIRectFill(CGRectMake(0, 0, 1, 1));
    UIColor::clearColor()->setFill();
    UIRectFill(CGRectMake(1, 0, 1, 1));
    auto image = context.image();
    // Pixels are premultiplied: blue at half alpha is stored as about 0x80 in both alpha and blue,
    // with no red left from the earlier fill. Half of 255 is 127.5, so rounding may go either way
    // by 1.
    EXPECT_LE(channelDistance(image->pixelAt(0, 0), 0x80000080), 1) << hex(image->pixelAt(0, 0));
    EXPECT_EQ(hex(image->pixelAt(1, 0)), "00000000");
    EXPECT_EQ(hex(image->pixelAt(2, 0)), hex(kRed));
    // The context's blend mode is back afterwards: a normal fill lays over.
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 0, 1, 0.5);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(3, 0, 1, 1));
    // Half blue over opaque red keeps half the red, 0x7f, adds 0x80 of blue and stays opaque. Had
    // UIRectFill left its replacing mode on, this pixel would be translucent without red.
    EXPECT_LE(channelDistance(context.image()->pixelAt(3, 0), 0xff7f0080), 1) << hex(context.image()->pixelAt(3, 0));
}

// The image contexts' coordinates as on the phone: the low-level call lays an image's top row at the
// rectangle's maximum y, which is the bottom in a top-down context, while UIImage draws it upright.
TEST(UIGraphics, ContextDrawImageIsUpsideDownAndUIImageUpright) {
    // Top half red, bottom half blue.
    std::vector<uint32_t> pixels(4 * 4, kRed);
    // Rows of 4 pixels are stored from the top, so the first 8 entries are the upper two rows.
    std::fill(pixels.begin() + 8, pixels.end(), kBlue);
    auto image = std::make_shared<UIImage>(4, 4, pixels);
    {
        ImageContext context(CGSizeMake(4, 4));
        // The top row goes to y = 4, the bottom edge in these coordinates, so the blue lower half
        // appears at the top.
        CGContextDrawImage(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 4, 4), image->CGImage());
        auto drawn = context.image();
        EXPECT_EQ(hex(drawn->pixelAt(1, 0)), hex(kBlue)) << "upside down";
        EXPECT_EQ(hex(drawn->pixelAt(1, 3)), hex(kRed));
    }
    {
        // The same pixels at scale 2, drawn into a scale-2 context: one image pixel on each context pixel.
        auto atTwo = UIImage::imageWithCGImage(image->CGImage(), 2);
        ImageContext context(CGSizeMake(2, 2), false, 2);
        // 2 x 2 points at scale 2 are 4 x 4 pixels, so no resampling can blur the colours and they
        // are compared exactly.
        atTwo->drawInRect(CGRectMake(0, 0, 2, 2));
        auto drawn = context.image();
        EXPECT_EQ(hex(drawn->pixelAt(1, 0)), hex(kRed)) << "upright";
        EXPECT_EQ(hex(drawn->pixelAt(1, 1)), hex(kRed));
        EXPECT_EQ(hex(drawn->pixelAt(1, 2)), hex(kBlue));
        EXPECT_EQ(hex(drawn->pixelAt(3, 3)), hex(kBlue));
    }
}

// What an image context draws survives PNG exactly and JPEG at quality 100.0 (which writes at 100) closely.
TEST(UIGraphics, DrawnImagesRoundTripThroughTheirFiles) {
    ImageContext context(CGSizeMake(8, 4), false, 2);
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 4, 4));
    UIColor::colorWithRed(0, 0, 1, 0.5)->setFill();
    UIRectFill(CGRectMake(4, 0, 4, 4));
    auto drawn = context.image();
    ASSERT_TRUE(drawn);
    // The scale is passed in again, so the 16 x 8 pixels measure 8 x 4 points once more. The JPEG
    // below is read without one and is checked in pixels.
    auto png = UIImage::imageWithData(UIImagePNGRepresentation(drawn), 2);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), CGSizeMake(8, 4));
    // Includes the half transparent part, so the premultiplied values must come back unchanged
    // after being written to the PNG.
    EXPECT_EQ(png->pixels(), drawn->pixels());
    auto jpeg = UIImage::imageWithData(UIImageJPEGRepresentation(drawn, 100.0));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->pixelWidth(), 16u);
    // The two probes lie well to either side of the colour boundary at x = 8, where lossy
    // compression can blend the halves; a tolerance of 3 allows for the rest.
    EXPECT_LE(channelDistance(jpeg->pixelAt(2, 2), kRed), 3) << hex(jpeg->pixelAt(2, 2));
    // No alpha in JPEG: the half blue is written as laid over black.
    EXPECT_LE(channelDistance(jpeg->pixelAt(13, 5), 0xff000080), 3) << hex(jpeg->pixelAt(13, 5));
}

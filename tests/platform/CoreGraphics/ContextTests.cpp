// Drawing checked by probing pixels of small bitmap contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGPattern.h"
#include "Foundation/NSException.h"

namespace {

constexpr CGBitmapInfo kPremultipliedFirst = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

CGContextRef makeContext(std::size_t width, std::size_t height) {
    auto c = CGBitmapContextCreate(nullptr, width, height, 8, 0, CGColorSpaceCreateDeviceRGB(), kPremultipliedFirst);
    EXPECT_TRUE(c);
    return c;
}

// A pixel as straight 8-bit components.
struct RGBA {
    int r, g, b, a;
};

std::string describe(RGBA p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
           std::to_string(p.a) + ")";
}

RGBA unpremultiply(uint32_t word) {
    int a = static_cast<int>(word >> 24);
    auto channel = [&](int shift) {
        int v = static_cast<int>((word >> shift) & 0xFF);
        return a == 0 ? 0 : static_cast<int>(std::lround(v * 255.0 / a));
    };
    return {channel(16), channel(8), channel(0), a};
}

// The pixel in column x of row y, row 0 at the top of the bitmap.
RGBA pixel(const CGContextRef& c, std::size_t x, std::size_t row) {
    const auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
    uint32_t word;
    std::memcpy(&word, data + row * CGBitmapContextGetBytesPerRow(c) + x * 4, 4);
    return unpremultiply(word);
}

::testing::AssertionResult near(RGBA actual, RGBA expected, int tolerance = 2) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << describe(actual) << " is not " << describe(expected);
}

constexpr RGBA kClear{0, 0, 0, 0};
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};
constexpr RGBA kWhite{255, 255, 255, 255};

// An image of 2 x 2 pixels: red on the top row, blue on the bottom one.
CGImageRef redOverBlue() {
    const uint32_t pixels[] = {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF};
    return CGImage::imageWithPixels(2, 2, pixels, 8, true);
}

}  // namespace

TEST(CGBitmapContext, CreatesOnlyTheNativeLayout) {
    auto rgb = CGColorSpaceCreateDeviceRGB();
    EXPECT_TRUE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kPremultipliedFirst));
    EXPECT_TRUE(
        CGBitmapContextCreate(nullptr, 4, 4, 8, 16, rgb, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kCGImageAlphaPremultipliedLast));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 16, 0, rgb, kPremultipliedFirst));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceGray(), kPremultipliedFirst));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 0, 4, 8, 0, rgb, kPremultipliedFirst));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 12, rgb, kPremultipliedFirst));

    // Given memory is drawn into, with its own row length.
    std::vector<uint32_t> memory(8 * 2, 0);
    auto c = CGBitmapContextCreate(memory.data(), 3, 2, 8, 32, rgb, kPremultipliedFirst);
    ASSERT_TRUE(c);
    EXPECT_EQ(CGBitmapContextGetData(c), memory.data());
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 3, 2));
    (void)CGBitmapContextGetData(c);  // flushes
    EXPECT_EQ(memory[0], 0xFF0000FFu);
    EXPECT_EQ(memory[2], 0xFF0000FFu);
    EXPECT_EQ(memory[3], 0u);  // past the width
    EXPECT_EQ(memory[8], 0xFF0000FFu);
}

TEST(CGContext, UserSpaceStartsAtTheBottomLeft) {
    auto c = makeContext(4, 4);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(c)));
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 1));
    EXPECT_TRUE(near(pixel(c, 0, 3), kRed));  // the bottom row
    EXPECT_TRUE(near(pixel(c, 0, 0), kClear));

    // The transform moves later drawing, and GetCTM reports it.
    CGContextTranslateCTM(c, 2, 3);
    EXPECT_EQ(CGContextGetCTM(c), CGAffineTransformMakeTranslation(2, 3));
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
    EXPECT_TRUE(near(pixel(c, 2, 0), kBlue));
    EXPECT_TRUE(near(pixel(c, 1, 0), kClear));
}

TEST(CGContext, StateStackRestoresColoursTransformsAndClips) {
    auto c = makeContext(4, 4);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextScaleCTM(c, 2, 2);
    CGContextClipToRect(c, CGRectMake(0, 0, 1, 1));
    CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
    // Scaled by two, clipped to one unit: the bottom-left 2 x 2 pixels.
    EXPECT_TRUE(near(pixel(c, 1, 2), kBlue));
    EXPECT_TRUE(near(pixel(c, 2, 3), kClear));
    CGContextRestoreGState(c);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(c)));
    CGContextFillRect(c, CGRectMake(3, 3, 1, 1));
    EXPECT_TRUE(near(pixel(c, 3, 0), kRed));
    // An unbalanced restore does nothing.
    CGContextRestoreGState(c);
    CGContextFillRect(c, CGRectMake(0, 3, 1, 1));
    EXPECT_TRUE(near(pixel(c, 0, 0), kRed));
}

TEST(CGContext, FillRulesAndClips) {
    auto c = makeContext(9, 9);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    // Two squares wound the same way: the even-odd rule leaves a hole.
    CGContextAddRect(c, CGRectMake(0, 0, 9, 9));
    CGContextAddRect(c, CGRectMake(3, 3, 3, 3));
    CGContextEOFillPath(c);
    EXPECT_TRUE(near(pixel(c, 4, 4), kClear));
    EXPECT_TRUE(near(pixel(c, 1, 1), kRed));
    EXPECT_TRUE(CGContextIsPathEmpty(c));  // filling consumes the path

    CGContextAddRect(c, CGRectMake(0, 0, 9, 9));
    CGContextAddRect(c, CGRectMake(3, 3, 3, 3));
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillPath(c);
    EXPECT_TRUE(near(pixel(c, 4, 4), kBlue));

    // A clip to an ellipse lets the centre through, not the corners.
    auto d = makeContext(9, 9);
    CGContextAddEllipseInRect(d, CGRectMake(0, 0, 9, 9));
    CGContextClip(d);
    EXPECT_EQ(CGContextGetClipBoundingBox(d), CGRectMake(0, 0, 9, 9));
    CGContextSetRGBFillColor(d, 1, 0, 0, 1);
    CGContextFillRect(d, CGRectMake(0, 0, 9, 9));
    EXPECT_TRUE(near(pixel(d, 4, 4), kRed));
    EXPECT_TRUE(near(pixel(d, 0, 0), kClear));
    EXPECT_TRUE(near(pixel(d, 8, 8), kClear));
}

TEST(CGContext, StrokesFollowWidthCapAndDash) {
    auto c = makeContext(20, 10);
    CGContextSetRGBStrokeColor(c, 0, 0, 1, 1);
    CGContextSetLineWidth(c, 4);
    // A horizontal line at y = 5 from x = 4 to 16 covers rows 3 to 6 from the top.
    CGContextMoveToPoint(c, 4, 5);
    CGContextAddLineToPoint(c, 16, 5);
    CGContextStrokePath(c);
    EXPECT_TRUE(near(pixel(c, 10, 3), kBlue));
    EXPECT_TRUE(near(pixel(c, 10, 6), kBlue));
    EXPECT_TRUE(near(pixel(c, 10, 2), kClear));
    EXPECT_TRUE(near(pixel(c, 10, 7), kClear));
    // Butt caps end at the end points; square caps reach half the width beyond.
    EXPECT_TRUE(near(pixel(c, 3, 4), kClear));
    CGContextSetLineCap(c, kCGLineCapSquare);
    CGContextMoveToPoint(c, 4, 5);
    CGContextAddLineToPoint(c, 16, 5);
    CGContextStrokePath(c);
    EXPECT_TRUE(near(pixel(c, 3, 4), kBlue));
    EXPECT_TRUE(near(pixel(c, 2, 4), kBlue));
    EXPECT_TRUE(near(pixel(c, 1, 4), kClear));

    // Dashes of 2 on, 2 off along a line from x = 0.
    auto d = makeContext(12, 4);
    const CGFloat dashes[] = {2, 2};
    CGContextSetLineDash(d, 0, dashes, 2);
    CGContextSetLineWidth(d, 2);
    CGContextSetRGBStrokeColor(d, 1, 0, 0, 1);
    CGContextMoveToPoint(d, 0, 2);
    CGContextAddLineToPoint(d, 12, 2);
    CGContextStrokePath(d);
    for (std::size_t x = 0; x < 12; ++x) {
        EXPECT_TRUE(near(pixel(d, x, 1), (x / 2) % 2 == 0 ? kRed : kClear)) << "column " << x;
    }
}

TEST(CGContext, AlphaBlendModesAndClearing) {
    struct Case {
        const char* name;
        CGBlendMode mode;
        CGFloat alpha;
        RGBA source;  // drawn over opaque (255, 128, 0)
        RGBA expected;
    };
    const Case cases[] = {
        {"normal", kCGBlendModeNormal, 1, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {"normal at half alpha", kCGBlendModeNormal, 0.5, {0, 0, 255, 255}, {128, 64, 128, 255}},
        {"multiply", kCGBlendModeMultiply, 1, {128, 128, 128, 255}, {128, 64, 0, 255}},
        {"screen", kCGBlendModeScreen, 1, {0, 128, 255, 255}, {255, 192, 255, 255}},
        {"darken", kCGBlendModeDarken, 1, {128, 200, 0, 255}, {128, 128, 0, 255}},
        {"lighten", kCGBlendModeLighten, 1, {128, 200, 0, 255}, {255, 200, 0, 255}},
        {"difference", kCGBlendModeDifference, 1, {255, 255, 255, 255}, {0, 127, 255, 255}},
        // Copy replaces the pixel, alpha and all.
        {"copy", kCGBlendModeCopy, 1, {0, 0, 255, 128}, {0, 0, 255, 128}},
        {"destination over", kCGBlendModeDestinationOver, 1, {0, 0, 255, 255}, {255, 128, 0, 255}},
        {"destination out", kCGBlendModeDestinationOut, 1, {0, 0, 0, 255}, {0, 0, 0, 0}},
        {"clear", kCGBlendModeClear, 1, {0, 0, 255, 255}, {0, 0, 0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = makeContext(4, 4);
        CGContextSetRGBFillColor(c, 1, 128 / 255.0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
        CGContextSetBlendMode(c, k.mode);
        CGContextSetAlpha(c, k.alpha);
        CGContextSetRGBFillColor(c, k.source.r / 255.0, k.source.g / 255.0, k.source.b / 255.0, k.source.a / 255.0);
        CGContextFillRect(c, CGRectMake(0, 0, 2, 4));
        EXPECT_TRUE(near(pixel(c, 0, 0), k.expected));
        // Outside the shape the pixels stay.
        EXPECT_TRUE(near(pixel(c, 3, 0), {255, 128, 0, 255}));
    }

    auto c = makeContext(4, 4);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
    CGContextSetBlendMode(c, kCGBlendModeMultiply);
    CGContextSetAlpha(c, 0.5);
    CGContextClearRect(c, CGRectMake(0, 0, 2, 4));
    EXPECT_TRUE(near(pixel(c, 0, 0), kClear));
    EXPECT_TRUE(near(pixel(c, 2, 0), kRed));
}

TEST(CGContext, AntialiasingSwitch) {
    // A rectangle covering half of a pixel column.
    for (bool antialias : {true, false}) {
        auto c = makeContext(4, 1);
        CGContextSetShouldAntialias(c, antialias);
        CGContextSetRGBFillColor(c, 0, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 1.5, 1));
        int alpha = pixel(c, 1, 0).a;
        if (antialias) {
            EXPECT_NEAR(alpha, 128, 2);
        } else {
            EXPECT_TRUE(alpha == 0 || alpha == 255) << alpha;
        }
    }
}

TEST(CGContext, ImagesAreUprightInAYUpSpaceAndUpsideDownWhenFlipped) {
    auto c = makeContext(4, 4);
    CGContextDrawImage(c, CGRectMake(0, 0, 4, 4), redOverBlue());
    EXPECT_TRUE(near(pixel(c, 1, 0), kRed));
    EXPECT_TRUE(near(pixel(c, 1, 3), kBlue));

    // A top-down space (the flip of the UI kit's image contexts) turns it over.
    auto flipped = makeContext(4, 4);
    CGContextTranslateCTM(flipped, 0, 4);
    CGContextScaleCTM(flipped, 1, -1);
    CGContextDrawImage(flipped, CGRectMake(0, 0, 4, 4), redOverBlue());
    EXPECT_TRUE(near(pixel(flipped, 1, 0), kBlue));
    EXPECT_TRUE(near(pixel(flipped, 1, 3), kRed));

    // Scaled into part of the context, with nearest-pixel sampling.
    auto part = makeContext(8, 8);
    CGContextSetInterpolationQuality(part, kCGInterpolationNone);
    CGContextDrawImage(part, CGRectMake(2, 2, 4, 4), redOverBlue());
    EXPECT_TRUE(near(pixel(part, 2, 2), kRed));
    EXPECT_TRUE(near(pixel(part, 5, 5), kBlue));
    EXPECT_TRUE(near(pixel(part, 1, 2), kClear));
    EXPECT_TRUE(near(pixel(part, 6, 5), kClear));
}

TEST(CGContext, TiledImagesRepeatFromTheirRectangle) {
    auto c = makeContext(8, 8);
    CGContextSetInterpolationQuality(c, kCGInterpolationNone);
    CGContextDrawTiledImage(c, CGRectMake(1, 0, 2, 2), redOverBlue());
    // Columns repeat every 2 pixels, rows alternate red (upper) and blue.
    EXPECT_TRUE(near(pixel(c, 0, 7), kBlue));
    EXPECT_TRUE(near(pixel(c, 0, 6), kRed));
    EXPECT_TRUE(near(pixel(c, 7, 1), kBlue));
    EXPECT_TRUE(near(pixel(c, 7, 0), kRed));
}

TEST(CGImage, CropsInPixelsFromTheTopLeft) {
    std::vector<uint32_t> pixels(4 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    }
    auto image = CGImage::imageWithPixels(4, 3, pixels.data(), 16, true);
    EXPECT_EQ(CGImageGetWidth(image), 4u);
    EXPECT_EQ(CGImageGetHeight(image), 3u);
    EXPECT_EQ(CGImageGetBitsPerPixel(image), 32u);
    EXPECT_EQ(CGImageGetAlphaInfo(image), kCGImageAlphaNoneSkipFirst);

    auto crop = CGImageCreateWithImageInRect(image, CGRectMake(1, 1, 2, 2));
    ASSERT_TRUE(crop);
    EXPECT_EQ(CGImageGetWidth(crop), 2u);
    EXPECT_EQ(crop->pixelAt(0, 0), 0xFF000005u);
    EXPECT_EQ(crop->pixelAt(1, 1), 0xFF00000Au);
    // Made integral outwards and cut to the image.
    auto edge = CGImageCreateWithImageInRect(image, CGRectMake(2.5, -1, 5, 1.5));
    ASSERT_TRUE(edge);
    EXPECT_EQ(CGImageGetWidth(edge), 2u);
    EXPECT_EQ(CGImageGetHeight(edge), 1u);
    EXPECT_EQ(edge->pixelAt(0, 0), 0xFF000002u);
    EXPECT_FALSE(CGImageCreateWithImageInRect(image, CGRectMake(4, 0, 2, 2)));
    EXPECT_FALSE(CGImageCreateWithImageInRect(nullptr, CGRectMake(0, 0, 2, 2)));
    // A crop outlives the image it was cut from, drawn as well as read, and a
    // crop of a crop counts from its own top left.
    auto inner = CGImageCreateWithImageInRect(crop, CGRectMake(1, 0, 1, 2));
    image.reset();
    crop.reset();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->pixelAt(0, 0), 0xFF000006u);
    EXPECT_EQ(inner->pixelAt(0, 1), 0xFF00000Au);
    auto copy = CGBitmapContextCreate(nullptr, 1, 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                      kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextDrawImage(copy, CGRectMake(0, 0, 1, 2), inner);
    EXPECT_EQ(copy->makeImage()->pixelAt(0, 1), 0xFF00000Au);

    // A context's image is a copy: later drawing does not change it.
    auto c = makeContext(2, 2);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
    auto snapshot = CGBitmapContextCreateImage(c);
    CGContextClearRect(c, CGRectMake(0, 0, 2, 2));
    EXPECT_EQ(snapshot->pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(CGImageGetAlphaInfo(snapshot), kCGImageAlphaPremultipliedFirst);
}

// Taking a dropped context's image: the image takes the pixels over when the
// caller held the only reference and the context owns them, and is a copy
// otherwise, so that drawing through another reference or into the caller's
// memory never changes it.
// Rows written in place: each at its row, the image opaque only when every row said so.
TEST(CGImage, RowsFilledInPlaceAndTheirOpacity) {
    const auto filled = [](bool clearPixelInRow1) {
        return CGImage::imageWithRows(3, 2, [=](std::size_t y, uint32_t* row) {
            for (std::size_t x = 0; x < 3; ++x) row[x] = 0xFF000000u | static_cast<uint32_t>(y * 16 + x);
            if (clearPixelInRow1 && y == 1) row[2] = 0x00000000u;
            return !(clearPixelInRow1 && y == 1);
        });
    };
    auto opaque = filled(false);
    EXPECT_EQ(opaque->pixelAt(0, 0), 0xFF000000u);
    EXPECT_EQ(opaque->pixelAt(2, 0), 0xFF000002u);
    EXPECT_EQ(opaque->pixelAt(1, 1), 0xFF000011u);
    EXPECT_TRUE(opaque->isOpaque());
    EXPECT_EQ(CGImageGetAlphaInfo(opaque), kCGImageAlphaNoneSkipFirst);
    auto clear = filled(true);
    EXPECT_FALSE(clear->isOpaque());
    EXPECT_EQ(clear->pixelAt(2, 1), 0u);
    EXPECT_EQ(clear->pixelAt(2, 0), 0xFF000002u);
    EXPECT_THROW(CGImage::imageWithRows(0, 2, [](std::size_t, uint32_t*) { return true; }), NSExceptionError);
}

TEST(CGContext, TakingTheImageOfADroppedContext) {
    auto red = [] {
        auto c = makeContext(2, 2);
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
        return c;
    };
    {
        auto c = red();
        const void* pixels = CGBitmapContextGetData(c);
        auto image = CGContext::takeImage(std::move(c));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->bytes(), pixels) << "the only reference: no copy";
        EXPECT_EQ(image->pixelAt(1, 1), 0xFFFF0000u);
    }
    {
        auto c = red();
        auto other = c;
        auto image = CGContext::takeImage(std::move(c));
        CGContextClearRect(other, CGRectMake(0, 0, 2, 2));
        EXPECT_EQ(image->pixelAt(0, 0), 0xFFFF0000u) << "another reference draws on";
    }
    {
        std::vector<uint32_t> memory(4, 0);
        auto c = CGBitmapContextCreate(memory.data(), 2, 2, 8, 8, CGColorSpaceCreateDeviceRGB(), kPremultipliedFirst);
        ASSERT_TRUE(c);
        CGContextSetRGBFillColor(c, 0, 0, 1, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
        auto image = CGContext::takeImage(std::move(c));
        std::fill(memory.begin(), memory.end(), 0u);
        EXPECT_EQ(image->pixelAt(0, 0), 0xFF0000FFu) << "the caller's memory is copied";
    }
    EXPECT_FALSE(CGContext::takeImage(nullptr));
}

// A frame-sized context is redrawn at every frame of a hand-drawn animation, and a
// screen of labels gives its backing stores back and asks for them again at each
// rebuild: the pixels come back for the next context of their size once their image
// has gone, from whichever thread let the image go, and start cleared all the same.
TEST(CGContext, AContextStartsClearedWhereAnEarlierImagesPixelsWere) {
    struct Size {
        std::size_t width, height;
        const char* what;
    };
    for (const Size& size : {Size{640, 960, "a full screen at twice the scale"},
                             Size{440, 40, "a label's backing store at twice the scale"}}) {
        SCOPED_TRACE(size.what);
        const std::size_t kWidth = size.width, kHeight = size.height;
        auto drawn = makeContext(kWidth, kHeight);
        CGContextSetRGBFillColor(drawn, 1, 0, 0, 1);
        CGContextFillRect(drawn, CGRectMake(0, 0, kWidth, kHeight));
        const void* pixels = CGBitmapContextGetData(drawn);
        auto image = CGContext::takeImage(std::move(drawn));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelAt(kWidth - 1, kHeight - 1), 0xFFFF0000u);
        std::thread([gone = std::move(image)]() mutable { gone.reset(); }).join();

        auto next = makeContext(kWidth, kHeight);
        EXPECT_EQ(CGBitmapContextGetData(next), pixels) << "the pixels were kept for this size";
        for (std::size_t row : {std::size_t{0}, kHeight / 2, kHeight - 1})
            for (std::size_t x : {std::size_t{0}, kWidth / 2, kWidth - 1})
                EXPECT_TRUE(near(pixel(next, x, row), kClear));
        auto other = makeContext(kWidth, kHeight);
        EXPECT_NE(CGBitmapContextGetData(other), pixels) << "one context at a time has them";
        EXPECT_TRUE(near(pixel(other, 3, 3), kClear));
        auto rows = CGImage::imageWithRows(kWidth, kHeight, [kWidth](std::size_t, uint32_t* row) {
            std::fill(row, row + kWidth, 0xFF0000FFu);
            return true;
        });
        EXPECT_EQ(rows->pixelAt(kWidth - 1, kHeight - 1), 0xFF0000FFu);
    }
}

// A shadow is drawn through surfaces of the context's size that come from the kept
// buffers too: a second shadowed drawing, on pixels a first one left behind, shows
// the same picture as the first.
TEST(CGContext, AShadowDrawnAgainOnKeptPixelsShowsTheSamePicture) {
    const auto shadowed = [] {
        auto c = makeContext(200, 60);
        const CGFloat black[] = {0, 0, 0, 0.8};
        CGContextSetShadowWithColor(c, CGSizeMake(2, -2), 3, CGColorCreate(CGColorSpaceCreateDeviceRGB(), black));
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        CGContextFillRect(c, CGRectMake(20, 20, 120, 20));
        return CGContext::takeImage(std::move(c));
    };
    const auto first = shadowed();
    ASSERT_TRUE(first);
    for (int round = 0; round < 3; ++round) {
        const auto again = shadowed();
        ASSERT_TRUE(again);
        for (std::size_t y = 0; y < 60; ++y)
            for (std::size_t x = 0; x < 200; ++x)
                ASSERT_EQ(again->pixelAt(x, y), first->pixelAt(x, y)) << x << "," << y << " in round " << round;
    }
    EXPECT_NE(first->pixelAt(141, 34), 0u) << "the shadow shows beside the rectangle";
}

TEST(CGContext, ClipsToAnImageMask) {
    // A mask opaque in its left column and clear in its right one.
    const uint32_t maskPixels[] = {0xFF000000, 0x00000000, 0xFF000000, 0x00000000};
    auto mask = CGImage::imageWithPixels(2, 2, maskPixels, 8, false);
    auto c = makeContext(8, 4);
    CGContextSetInterpolationQuality(c, kCGInterpolationNone);
    CGContextClipToMask(c, CGRectMake(0, 0, 4, 4), mask);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 8, 4));
    EXPECT_TRUE(near(pixel(c, 1, 1), kRed));
    EXPECT_TRUE(near(pixel(c, 3, 1), kClear));
    // Nothing outside the mask's rectangle.
    EXPECT_TRUE(near(pixel(c, 6, 1), kClear));

    // Restoring the state lifts the mask.
    auto d = makeContext(4, 4);
    CGContextSaveGState(d);
    CGContextClipToMask(d, CGRectMake(0, 0, 4, 4), mask);
    CGContextRestoreGState(d);
    CGContextSetRGBFillColor(d, 1, 0, 0, 1);
    CGContextFillRect(d, CGRectMake(0, 0, 4, 4));
    EXPECT_TRUE(near(pixel(d, 3, 1), kRed));
}

// The hue, saturation, colour and luminosity blends through an image mask blend the pixels inside it as
// they would without a mask, and leave those outside it as they were, transparent ones included.
TEST(CGContext, NonSeparableBlendsThroughAnImageMask) {
    const uint32_t maskPixels[] = {0xFF000000, 0x00000000, 0xFF000000, 0x00000000};
    auto mask = CGImage::imageWithPixels(2, 2, maskPixels, 8, false);
    // Grey in the bottom half, transparent in the top half; then a blue fill over all of it in the mode.
    const auto grey = [](const CGContextRef& c) {
        CGContextSetRGBFillColor(c, 0.5, 0.5, 0.5, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 4, 2));
    };
    const auto blend = [](const CGContextRef& c, CGBlendMode mode) {
        CGContextSetBlendMode(c, mode);
        CGContextSetRGBFillColor(c, 0, 0, 1, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
    };
    for (CGBlendMode mode : {kCGBlendModeHue, kCGBlendModeSaturation, kCGBlendModeColor, kCGBlendModeLuminosity}) {
        auto reference = makeContext(4, 4);
        grey(reference);
        blend(reference, mode);
        auto c = makeContext(4, 4);
        grey(c);
        CGContextSetInterpolationQuality(c, kCGInterpolationNone);
        CGContextClipToMask(c, CGRectMake(0, 0, 4, 4), mask);
        blend(c, mode);
        EXPECT_TRUE(near(pixel(c, 1, 3), pixel(reference, 1, 3))) << mode;
        EXPECT_TRUE(near(pixel(c, 1, 0), pixel(reference, 1, 0))) << mode;
        EXPECT_TRUE(near(pixel(c, 3, 3), {128, 128, 128, 255})) << mode;
        uint32_t outsideOverClear;
        std::memcpy(&outsideOverClear, static_cast<const uint8_t*>(CGBitmapContextGetData(c)) + 3 * 4, 4);
        EXPECT_EQ(outsideOverClear, 0u) << mode;
    }
}

// Lines are one unit wide unless told otherwise.
TEST(CGContext, LinesStartOneUnitWide) {
    auto c = makeContext(4, 4);
    CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
    CGContextMoveToPoint(c, 0, 1.5);
    CGContextAddLineToPoint(c, 4, 1.5);
    CGContextStrokePath(c);
    EXPECT_TRUE(near(pixel(c, 2, 2), kRed));
    EXPECT_TRUE(near(pixel(c, 2, 1), kClear));
    EXPECT_TRUE(near(pixel(c, 2, 3), kClear));
}

TEST(CGContext, LinearGradientsWithAndWithoutExtension) {
    auto rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat components[] = {1, 0, 0, 1, 0, 0, 1, 1};
    const CGFloat locations[] = {0, 1};
    auto gradient = CGGradientCreateWithColorComponents(rgb, components, locations, 2);
    ASSERT_TRUE(gradient);
    struct Case {
        CGGradientDrawingOptions options;
        bool before, after;
    };
    const Case cases[] = {
        {0, false, false},
        {kCGGradientDrawsBeforeStartLocation, true, false},
        {kCGGradientDrawsAfterEndLocation, false, true},
        {kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("options " + std::to_string(k.options));
        auto c = makeContext(40, 2);
        CGContextDrawLinearGradient(c, gradient, CGPointMake(10, 0), CGPointMake(30, 0), k.options);
        EXPECT_TRUE(near(pixel(c, 2, 0), k.before ? kRed : kClear));
        EXPECT_TRUE(near(pixel(c, 37, 0), k.after ? kBlue : kClear));
        // Halfway: an even mix.
        EXPECT_TRUE(near(pixel(c, 20, 0), {128, 0, 128, 255}, 8));
        RGBA early = pixel(c, 12, 0), late = pixel(c, 27, 0);
        EXPECT_GT(early.r, late.r);
        EXPECT_LT(early.b, late.b);
    }
}

TEST(CGContext, RadialGradientFromTheCentre) {
    std::vector<CGColorRef> colors;
    const CGFloat white[] = {1, 1};
    const CGFloat black[] = {0, 1};
    colors.push_back(CGColorCreate(CGColorSpaceCreateDeviceGray(), white));
    colors.push_back(CGColorCreate(CGColorSpaceCreateDeviceGray(), black));
    auto gradient = CGGradientCreateWithColors(nullptr, colors, nullptr);
    ASSERT_TRUE(gradient);
    for (CGGradientDrawingOptions options :
         {CGGradientDrawingOptions{0}, CGGradientDrawingOptions{kCGGradientDrawsAfterEndLocation}}) {
        auto c = makeContext(21, 21);
        CGContextDrawRadialGradient(c, gradient, CGPointMake(10.5, 10.5), 0, CGPointMake(10.5, 10.5), 8, options);
        EXPECT_TRUE(near(pixel(c, 10, 10), kWhite, 24));
        RGBA middle = pixel(c, 14, 10);
        EXPECT_NEAR(middle.r, 128, 24);
        EXPECT_TRUE(near(pixel(c, 0, 0), options ? RGBA{0, 0, 0, 255} : kClear));
    }
}

TEST(CGContext, ShadowsFallOffsetAndBlurred) {
    // A sharp shadow: the default colour is black at a third, offset up and right in device space.
    auto c = makeContext(20, 20);
    CGContextSetShadow(c, CGSizeMake(4, 4), 0);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(4, 4, 6, 6));
    EXPECT_TRUE(near(pixel(c, 5, 14), kRed));
    // Shadow alone at user (12, 12): row 20 - 1 - 12.
    EXPECT_TRUE(near(pixel(c, 12, 7), {0, 0, 0, 85}));
    EXPECT_TRUE(near(pixel(c, 2, 17), kClear));
    // The drawing lies over its shadow.
    EXPECT_TRUE(near(pixel(c, 9, 10), kRed));

    // A blurred shadow in a given colour spreads past the shape and fades out.
    auto b = makeContext(40, 20);
    const CGFloat blue[] = {0, 0, 1, 1};
    CGContextSetShadowWithColor(b, CGSizeMake(0, 0), 6, CGColorCreate(CGColorSpaceCreateDeviceRGB(), blue));
    CGContextSetRGBFillColor(b, 1, 0, 0, 1);
    CGContextFillRect(b, CGRectMake(15, 5, 10, 10));
    std::vector<int> alphas;
    for (std::size_t x = 9; x <= 15; ++x) {
        alphas.push_back(pixel(b, x, 10).a);
    }
    EXPECT_EQ(pixel(b, 2, 10).a, 0);
    EXPECT_GT(alphas.front(), 0);   // reaches 6 pixels out
    EXPECT_LT(alphas.front(), 40);  // but faintly
    for (std::size_t i = 1; i < alphas.size(); ++i) {
        EXPECT_GT(alphas[i], alphas[i - 1]) << "column " << 9 + i;
    }
    RGBA edge = pixel(b, 13, 10);
    EXPECT_EQ(edge.b, 255);
    EXPECT_EQ(edge.r, 0);
    // Left and right fall off alike.
    EXPECT_NEAR(pixel(b, 12, 10).a, pixel(b, 27, 10).a, 2);

    // A nil colour turns the shadow off.
    auto none = makeContext(20, 20);
    CGContextSetShadowWithColor(none, CGSizeMake(4, 4), 0, nullptr);
    CGContextFillRect(none, CGRectMake(4, 4, 6, 6));
    EXPECT_TRUE(near(pixel(none, 12, 7), kClear));
}

namespace {

// A pattern colour of a 2 x 2 image, red at the top left and blue elsewhere,
// in cells of 2 x 2 units.
CGColorRef redCornerPattern(CGFloat alpha) {
    const uint32_t pixels[] = {0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    auto pattern = CGPattern::patternWithImage(CGImage::imageWithPixels(2, 2, pixels, 8, true), CGSizeMake(2, 2));
    return CGColorCreateWithPattern(CGColorSpaceCreatePattern(), pattern, &alpha);
}

// The pattern's colour at device pixel (x, y), y counted up from the bottom:
// cells start at the device's origin, the image's top row at their bottom.
RGBA redCornerAt(std::size_t x, std::size_t y, int alpha = 255) {
    return x % 2 == 0 && y % 2 == 0 ? RGBA{255, 0, 0, alpha} : RGBA{0, 0, 255, alpha};
}

}  // namespace

TEST(CGContext, PatternColoursFillFromTheDeviceOriginWhateverTheCTM) {
    struct Case {
        const char* name;
        CGAffineTransform ctm;
        CGRect fill;
        // The device pixels filled, y up: columns x0 to x1 - 1, rows y0 to y1 - 1.
        std::size_t x0, y0, x1, y1;
    };
    const Case cases[] = {
        {"the whole context", CGAffineTransformIdentity, {{0, 0}, {8, 8}}, 0, 0, 8, 8},
        {"a rectangle off the origin", CGAffineTransformIdentity, {{3, 3}, {4, 4}}, 3, 3, 7, 7},
        {"a translated CTM", CGAffineTransformMakeTranslation(1, 1), {{0, 0}, {6, 6}}, 1, 1, 7, 7},
        {"a scaled CTM", CGAffineTransformMakeScale(2, 2), {{0, 0}, {3, 3}}, 0, 0, 6, 6},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = makeContext(8, 8);
        CGContextConcatCTM(c, k.ctm);
        CGContextSetFillColorWithColor(c, redCornerPattern(1));
        CGContextFillRect(c, k.fill);
        for (std::size_t y = 0; y < 8; ++y) {
            for (std::size_t x = 0; x < 8; ++x) {
                bool inside = x >= k.x0 && x < k.x1 && y >= k.y0 && y < k.y1;
                EXPECT_TRUE(near(pixel(c, x, 7 - y), inside ? redCornerAt(x, y) : kClear)) << x << ", " << y;
            }
        }
    }
}

TEST(CGContext, PatternColoursStrokeAtTheirAlphaAndTheContexts) {
    struct Case {
        CGFloat colorAlpha, contextAlpha;
        int expectedAlpha;
    } cases[] = {{1, 1, 255}, {0.5, 1, 128}, {1, 0.5, 128}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.colorAlpha);
        SCOPED_TRACE(k.contextAlpha);
        auto c = makeContext(8, 8);
        CGContextSetAlpha(c, k.contextAlpha);
        CGContextSetStrokeColorWithColor(c, redCornerPattern(k.colorAlpha));
        CGContextSetLineWidth(c, 2);
        const CGPoint line[] = {{0, 4}, {8, 4}};
        CGContextStrokeLineSegments(c, line, 2);
        for (std::size_t y = 0; y < 8; ++y) {
            for (std::size_t x = 0; x < 8; ++x) {
                EXPECT_TRUE(near(pixel(c, x, 7 - y), y == 3 || y == 4 ? redCornerAt(x, y, k.expectedAlpha) : kClear))
                    << x << ", " << y;
            }
        }
    }

    // The pattern is part of the saved state.
    auto c = makeContext(4, 4);
    CGContextSaveGState(c);
    CGContextSetFillColorWithColor(c, redCornerPattern(1));
    CGContextRestoreGState(c);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
    EXPECT_TRUE(near(pixel(c, 0, 3), {0, 0, 0, 255}));
}

// UIImage as the UI kit uses it: found by name, drawn upright, as nine slices, with blend modes and alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "platform/UIKit/Pixels.h"

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

using namespace uikit_tests;

namespace {

std::shared_ptr<UIImage> filled(std::size_t width, std::size_t height, uint32_t pixel, CGFloat scale = 1) {
    return std::make_shared<UIImage>(width, height, std::vector<uint32_t>(width * height, pixel), scale);
}

// Draws with the function into a fresh image context and returns what it drew.
template <class Draw>
std::shared_ptr<UIImage> drawn(CGSize size, CGFloat scale, Draw draw, uint32_t background = 0) {
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    if (background) {
        UIColor::colorWithRed((background >> 16 & 0xff) / 255.0, (background >> 8 & 0xff) / 255.0,
                              (background & 0xff) / 255.0, 1)
            ->setFill();
        UIRectFill(CGRectMake(0, 0, size.width, size.height));
    }
    draw();
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

void writeFile(const std::string& path, const std::shared_ptr<NSData>& data) {
    std::ofstream file(path, std::ios::binary);
    if (data) file.write(reinterpret_cast<const char*>(data->bytes()), static_cast<std::streamsize>(data->length()));
}

// A bundle folder of images, the main bundle while it lives.
struct ImageBundle {
    TemporaryFolder folder{"wayminder-images"};
    ImageBundle() {
        writeFile(folder.path() + "/plain.png", UIImagePNGRepresentation(filled(3, 3, kRed)));
        writeFile(folder.path() + "/both.png", UIImagePNGRepresentation(filled(3, 3, kRed)));
        writeFile(folder.path() + "/both@2x.png", UIImagePNGRepresentation(filled(6, 6, kBlue)));
        writeFile(folder.path() + "/retina@2x.png", UIImagePNGRepresentation(filled(4, 2, kGreen)));
        writeFile(folder.path() + "/photo.jpg", UIImageJPEGRepresentation(filled(8, 8, kWhite), 0.9));
        writeFile(folder.path() + "/broken.png", NSData::dataWithString("\x89PNG\r\n\x1a\nnot really"));
        // A nested bundle's image, named by its path, and one in a localisation.
        std::filesystem::create_directories(folder.path() + "/Kit.bundle");
        writeFile(folder.path() + "/Kit.bundle/icon@2x.png", UIImagePNGRepresentation(filled(2, 2, kMagenta)));
        std::filesystem::create_directories(folder.path() + "/en.lproj");
        writeFile(folder.path() + "/en.lproj/local.png", UIImagePNGRepresentation(filled(1, 1, kYellow)));
        NSBundle::setMainBundlePath(folder.path());
    }
    ~ImageBundle() { NSBundle::setMainBundlePath(""); }
};

}  // namespace

// --- Finding and reading images -----------------------------------------------------------------------

TEST(UIImageNamed, PrefersTheDoubleScaleFileWithOrWithoutExtension) {
    ImageBundle bundle;
    struct {
        const char* name;
        CGFloat scale;
        CGSize size;
        uint32_t pixel;
    } cases[] = {
        {"both", 2, {3, 3}, kBlue},       {"both.png", 2, {3, 3}, kBlue},    {"plain", 1, {3, 3}, kRed},
        {"plain.png", 1, {3, 3}, kRed},   {"retina", 2, {2, 1}, kGreen},     {"retina.png", 2, {2, 1}, kGreen},
        {"photo.jpg", 1, {8, 8}, kWhite}, {"both@2x.png", 2, {3, 3}, kBlue}, {"Kit.bundle/icon", 2, {1, 1}, kMagenta},
        {"local", 1, {1, 1}, kYellow},
    };
    for (const auto& c : cases) {
        auto image = UIImage::imageNamed(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->scale(), c.scale) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        EXPECT_LE(channelDistance(image->pixelAt(0, 0), c.pixel), 2) << c.name << ": " << hex(image->pixelAt(0, 0));
        EXPECT_EQ(UIImage::imageNamed(c.name), image) << c.name << " is kept";
        EXPECT_EQ(image->name(), c.name);
        EXPECT_EQ(image->resizableImageWithCapInsets({1, 1, 1, 1})->name(), c.name);
    }
    for (const char* name : {"missing", "missing.png", "broken", "broken.png", "photo", "Kit.bundle", ""})
        EXPECT_FALSE(UIImage::imageNamed(name)) << name;
}

TEST(UIImageNamed, FilesReadAtScaleOne) {
    ImageBundle bundle;
    auto image = UIImage::imageWithContentsOfFile(bundle.folder.path() + "/both@2x.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1.0);
    EXPECT_EQ(image->size(), CGSizeMake(6, 6));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(bundle.folder.path() + "/broken.png"));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(bundle.folder.path() + "/nothing.png"));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(bundle.folder.path()));
}

// The banner loader reads and writes images off the main thread.
TEST(UIImageNamed, AnyThread) {
    ImageBundle bundle;
    std::shared_ptr<UIImage> found[4];
    std::shared_ptr<NSData> written[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            found[i] = UIImage::imageNamed("both");
            written[i] = UIImagePNGRepresentation(found[i]);
            UIGraphicsBeginImageContext(CGSizeMake(3, 3));
            found[i]->drawAtPoint(CGPointZero);
            UIGraphicsEndImageContext();
        });
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(found[i], found[0]);
        ASSERT_TRUE(written[i]);
        EXPECT_TRUE(written[i]->isEqualToData(written[0].get()));
    }
}

TEST(UIImage, MadeFromABitmap) {
    auto bitmap = filled(4, 2, kRed)->CGImage();
    auto image = UIImage::imageWithCGImage(bitmap, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage(), bitmap) << "the pixels are shared";
    EXPECT_EQ(image->size(), CGSizeMake(2, 1));
    EXPECT_EQ(UIImage::imageWithCGImage(bitmap)->scale(), 1.0);
    EXPECT_FALSE(UIImage::imageWithCGImage(nullptr));
    EXPECT_FALSE(UIImage::imageWithCGImage(bitmap, 0));
    EXPECT_FALSE(std::make_shared<UIImage>(0, 0, std::vector<uint32_t>{})->CGImage());
}

// --- Drawing ------------------------------------------------------------------------------------------

TEST(UIImageDrawing, AtAPointAndScaledIntoARectangle) {
    // A 2 x 2 point image at scale 2 (4 x 4 pixels), left half red, right half blue.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels.push_back(x < 2 ? kRed : kBlue);
    auto image = std::make_shared<UIImage>(4, 4, pixels, 2.0);
    auto atPoint = drawn(CGSizeMake(6, 3), 1, [&] { image->drawAtPoint(CGPointMake(3, 1)); });
    EXPECT_EQ(hex(atPoint->pixelAt(2, 1)), "00000000");
    EXPECT_EQ(hex(atPoint->pixelAt(3, 1)), hex(kRed));
    EXPECT_EQ(hex(atPoint->pixelAt(4, 2)), hex(kBlue));
    EXPECT_EQ(hex(atPoint->pixelAt(4, 0)), "00000000");
    auto inRect = drawn(CGSizeMake(8, 2), 1, [&] { image->drawInRect(CGRectMake(0, 0, 8, 2)); });
    EXPECT_EQ(hex(inRect->pixelAt(2, 1)), hex(kRed));
    EXPECT_EQ(hex(inRect->pixelAt(5, 0)), hex(kBlue));
    // Nothing happens without a context or in an empty rectangle.
    image->drawAtPoint(CGPointZero);
    auto empty = drawn(CGSizeMake(2, 2), 1, [&] { image->drawInRect(CGRectMake(0, 0, 0, 2)); });
    EXPECT_EQ(hex(empty->pixelAt(0, 0)), "00000000");
}

TEST(UIImageDrawing, BlendModeAndAlpha) {
    auto halfGrey = filled(2, 2, kGrey);
    struct {
        const char* what;
        CGBlendMode mode;
        CGFloat alpha;
        uint32_t background, expected;
    } cases[] = {
        {"normal at half alpha over white", kCGBlendModeNormal, 0.5, kWhite, 0xffc0c0c0},
        {"multiply over yellow", kCGBlendModeMultiply, 1, kYellow, 0xff808000},
        {"screen over blue", kCGBlendModeScreen, 1, kBlue, 0xff8080ff},
        {"difference over white", kCGBlendModeDifference, 1, kWhite, 0xff7f7f7f},
        {"clear", kCGBlendModeClear, 1, kMagenta, 0x00000000},
    };
    for (const auto& c : cases) {
        auto image = drawn(
            CGSizeMake(2, 2), 1, [&] { halfGrey->drawInRect(CGRectMake(0, 0, 2, 2), c.mode, c.alpha); }, c.background);
        EXPECT_LE(channelDistance(image->pixelAt(1, 1), c.expected), 2)
            << c.what << ": " << hex(image->pixelAt(1, 1)) << ", expected " << hex(c.expected);
    }
    // The context's own blend mode and alpha are back afterwards.
    auto after = drawn(
        CGSizeMake(2, 2), 1,
        [&] {
            halfGrey->drawAtPoint(CGPointZero, kCGBlendModeMultiply, 0.25);
            filled(2, 2, kCyan)->drawAtPoint(CGPointZero);
        },
        kWhite);
    EXPECT_EQ(hex(after->pixelAt(0, 0)), hex(kCyan));
}

// Nine slices: a 5 x 5 image whose caps, edges and middle have colours of their own.
namespace {

uint32_t sliceColour(int x, int y, int size, int nearCap, int farCap) {
    const auto part = [&](int v) { return v < nearCap ? 0 : v >= size - farCap ? 2 : 1; };
    static constexpr uint32_t colours[3][3] = {
        {kRed, kGreen, kBlue}, {kYellow, kBlack, kCyan}, {kMagenta, kWhite, kGrey}};
    return colours[part(y)][part(x)];
}

}  // namespace

TEST(UIImageDrawing, StretchableImageKeepsItsCaps) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) pixels.push_back(sliceColour(x, y, 5, 2, 2));
    auto image = std::make_shared<UIImage>(5, 5, pixels)->stretchableImageWithLeftCapWidth(2, 2);
    EXPECT_EQ(image->capInsets(), UIEdgeInsetsMake(2, 2, 2, 2));
    EXPECT_EQ(image->leftCapWidth(), 2);
    EXPECT_EQ(image->topCapHeight(), 2);
    // Drawn 13 x 9: the caps keep 2 pixels, the middle column and row stretch.
    auto out = drawn(CGSizeMake(13, 9), 1, [&] { image->drawInRect(CGRectMake(0, 0, 13, 9)); });
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) {
            const int sourceX = x < 2 ? x : x >= 11 ? x - 8 : 2, sourceY = y < 2 ? y : y >= 7 ? y - 4 : 2;
            ASSERT_EQ(hex(out->pixelAt(x, y)), hex(sliceColour(sourceX, sourceY, 5, 2, 2)))
                << "(" << x << ", " << y << ")";
        }
    // A cap of 0 stretches the whole side; a cap that leaves no column too.
    EXPECT_EQ(std::make_shared<UIImage>(5, 5, pixels)->stretchableImageWithLeftCapWidth(0, 4)->capInsets(),
              UIEdgeInsetsMake(4, 0, 0, 0));
    EXPECT_EQ(std::make_shared<UIImage>(5, 5, pixels)->stretchableImageWithLeftCapWidth(5, 0)->capInsets(),
              UIEdgeInsetsZero);
}

TEST(UIImageDrawing, ResizableImageTilesBetweenItsCaps) {
    // A red frame one pixel wide round a 2 x 2 checker of blue and green.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.push_back(x == 0 || y == 0 || x == 3 || y == 3 ? kRed : (x % 2 == y % 2) ? kBlue : kGreen);
    auto image = std::make_shared<UIImage>(4, 4, pixels);
    const auto checker = [](int x, int y) { return ((x - 1) % 2 == (y - 1) % 2) ? kBlue : kGreen; };
    auto tiled = image->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1));
    EXPECT_EQ(tiled->resizingMode(), UIImageResizingModeTile);
    auto out = drawn(CGSizeMake(8, 8), 1, [&] { tiled->drawInRect(CGRectMake(0, 0, 8, 8)); });
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool frame = x == 0 || y == 0 || x == 7 || y == 7;
            ASSERT_EQ(hex(out->pixelAt(x, y)), hex(frame ? kRed : checker(x, y))) << "(" << x << ", " << y << ")";
        }
    // Stretched instead, each checker square grows to three pixels.
    auto stretched = image->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1), UIImageResizingModeStretch);
    out = drawn(CGSizeMake(8, 8), 1, [&] { stretched->drawInRect(CGRectMake(0, 0, 8, 8)); });
    EXPECT_EQ(hex(out->pixelAt(2, 1)), hex(kBlue));
    EXPECT_EQ(hex(out->pixelAt(5, 1)), hex(kGreen));
    EXPECT_EQ(hex(out->pixelAt(5, 5)), hex(kBlue));

    // Zero insets (what "15" reads as) tile the whole image.
    auto whole = std::make_shared<UIImage>(2, 2, std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite})
                     ->resizableImageWithCapInsets(UIEdgeInsetsFromString(NSString::stringWithText("15")));
    out = drawn(CGSizeMake(4, 4), 1, [&] { whole->drawInRect(CGRectMake(0, 0, 4, 4)); });
    EXPECT_EQ(hex(out->pixelAt(2, 0)), hex(kRed));
    EXPECT_EQ(hex(out->pixelAt(3, 2)), hex(kGreen));
    EXPECT_EQ(hex(out->pixelAt(3, 3)), hex(kWhite));

    // Caps larger than the rectangle shrink in proportion: each corner of the nine-slice image gets half of a
    // 2 x 2 rectangle, and there is no room for the edges.
    std::vector<uint32_t> slices;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) slices.push_back(sliceColour(x, y, 5, 2, 2));
    auto corners = std::make_shared<UIImage>(5, 5, slices)->resizableImageWithCapInsets(UIEdgeInsetsMake(2, 2, 2, 2));
    out = drawn(CGSizeMake(2, 2), 1, [&] { corners->drawInRect(CGRectMake(0, 0, 2, 2)); });
    EXPECT_EQ(hex(out->pixelAt(0, 0)), hex(kRed));
    EXPECT_EQ(hex(out->pixelAt(1, 0)), hex(kBlue));
    EXPECT_EQ(hex(out->pixelAt(0, 1)), hex(kMagenta));
    EXPECT_EQ(hex(out->pixelAt(1, 1)), hex(kGrey));
}

// The switch's tint: clip to the image as a mask and draw it with the low-level calls (which lay it bottom-up
// in a UIKit context), draw it upright with UIImage, then fill in the colour blend mode. For an image that is
// not symmetric top to bottom the mask and the first drawing are mirrored.
TEST(UIImageDrawing, TintThroughTheMirroredMask) {
    // A triangle pointing up, grey growing lighter downwards, transparent round it.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t level = 60 + 12 * static_cast<uint32_t>(y);
            pixels.push_back(std::abs(x - 7.5) <= (y + 1) / 2.0 ? 0xff000000 | level << 16 | level << 8 | level : 0);
        }
    auto image = std::make_shared<UIImage>(16, 16, pixels);
    auto tinted = drawn(CGSizeMake(16, 16), 1, [&] {
        auto context = UIGraphicsGetCurrentContext();
        const CGRect area = CGRectMake(0, 0, 16, 16);
        CGContextClipToMask(context, area, image->CGImage());
        CGContextDrawImage(context, area, image->CGImage());
        image->drawAtPoint(CGPointZero);
        UIColor::blueColor()->setFill();
        UIRectFillUsingBlendMode(area, kCGBlendModeColor);
    });
    ASSERT_TRUE(tinted);
    // Top corners lie in the mirrored triangle only: its light bottom rows, tinted blue.
    const uint32_t topCorner = tinted->pixelAt(1, 1);
    EXPECT_EQ(topCorner >> 24, 0xffu) << hex(topCorner);
    EXPECT_GT(topCorner & 0xff, (topCorner >> 16) & 0xff) << hex(topCorner);
    // Bottom corners lie in the upright triangle only, outside the mask.
    EXPECT_EQ(tinted->pixelAt(1, 14), 0u) << hex(tinted->pixelAt(1, 14));
    // The top centre is in both: the upright image's dark top row, tinted.
    const uint32_t topCentre = tinted->pixelAt(7, 1);
    EXPECT_EQ(topCentre >> 24, 0xffu) << hex(topCentre);
    EXPECT_LT((topCentre >> 16) & 0xff, (topCorner >> 16) & 0xff)
        << hex(topCentre) << " should be darker than " << hex(topCorner);
    EXPECT_TRUE(matchesGolden(tinted->CGImage(), goldenPath("tint-mirrored")));
}

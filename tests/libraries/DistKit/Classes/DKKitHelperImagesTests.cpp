// The kit helpers' images: loading by resolution, scaling to fit, rounded
// corners, alpha, and the rounded rectangle path. The screen's scale is 2.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGImage.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

namespace DKKitHelperImagesTests {

// Draws small one-colour or four-colour images, passes them through the dk_ image functions and
// reads single pixels back to see what was drawn and where. Pixels are 32-bit words with alpha in
// the top byte, then red, green and blue, so 0xFFFF0000 is opaque red. Sizes are given in points
// and pixel positions in pixels, and the image's scale converts between them. The last test also
// writes PNG files into a temporary bundle, because it checks which file gets loaded.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// An opaque image of one colour.
std::shared_ptr<UIImage> plainImage(std::size_t width, std::size_t height, uint32_t colour, CGFloat scale = 1) {
    return std::make_shared<UIImage>(width, height, std::vector<uint32_t>(width * height, colour), scale);
}

// An opaque image whose quarters are red (top left), green (top right), blue
// (bottom left) and white (bottom right).
std::shared_ptr<UIImage> quarteredImage(std::size_t width, std::size_t height, CGFloat scale) {
    std::vector<uint32_t> pixels(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Halves are split by integer division, so with a width of 8 columns 0 to 3 are left
            // and 4 to 7 are right. An odd middle row or column would go to the bottom or right.
            const bool right = x >= width / 2;
            pixels[y * width + x] = y < height / 2 ? (right ? kGreen : kRed) : (right ? kWhite : kBlue);
        }
    }
    return std::make_shared<UIImage>(width, height, std::move(pixels), scale);
}

uint32_t alphaOf(uint32_t pixel) { return pixel >> 24; }

// A failed ASSERT_TRUE returns from this helper only, so the calling test carries on and reports
// the failure as well.
void writePNG(const std::shared_ptr<UIImage>& image, const std::string& path) {
    ASSERT_TRUE(UIImagePNGRepresentation(image)->writeToFile(path, true));
}

// The expectations below build on this value: an honoured fit and a rounded image both come out at
// scale 2. If this fails, failures there follow from it.
TEST(DKKitHelperImagesTest, ScreenScaleIsTwo) { ASSERT_EQ(UIScreen::mainScreen()->scale(), 2.0); }

// The smaller of the two ratios decides. For 100x69 into 72x72 that is 72/100 = 0.72, so the
// height becomes 69 * 0.72 = 49.68, and then 50.
TEST(DKKitHelperImagesTest, FitSizeKeepsTheProportionsAndRoundsHalvesAwayFromZero) {
    struct Case {
        std::size_t pixelWidth, pixelHeight;
        // Divides pixels into points: 200x138 at scale 2 is the same 100x69 picture as the first
        // row, and must end at the same size.
        CGFloat imageScale;
        CGSize fit;
        // When true the result takes the screen's scale of 2, even from an image of scale 1. When
        // false it has scale 1, whatever the image's scale.
        bool honorScale;
        CGSize size;    // in points
        CGFloat scale;  // of the result
    };
    const Case cases[] = {
        {100, 69, 1, {72, 72}, true, {72, 50}, 2},  // 49.68 rounds up: a truncation would give 49
        {100, 69, 1, {72, 72}, false, {72, 50}, 1},    {200, 138, 2, {72, 72}, true, {72, 50}, 2},
        {200, 138, 2, {72, 72}, false, {72, 50}, 1},   {100, 50, 1, {75, 75}, false, {75, 38}, 1},  // 37.5
        {50, 100, 1, {75, 75}, false, {38, 75}, 1},                                                 // 37.5
        {60, 60, 1, {30, 40}, false, {30, 30}, 1},     {60, 60, 1, {40, 30}, false, {30, 30}, 1},
        {10, 10, 1, {100, 200}, false, {100, 100}, 1},  // small images grow to fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pixelWidth << "x" << c.pixelHeight << "@" << c.imageScale << " into "
                                          << c.fit.width << "x" << c.fit.height << (c.honorScale ? " honoured" : ""));
        auto result =
            dk_imageToFitSize(plainImage(c.pixelWidth, c.pixelHeight, kRed, c.imageScale), c.fit, c.honorScale);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->size().width, c.size.width);
        EXPECT_EQ(result->size().height, c.size.height);
        EXPECT_EQ(result->scale(), c.scale);
        // The size alone would also be right for a blank bitmap; the middle pixel shows that the
        // image was really drawn.
        EXPECT_EQ(result->pixelAt(result->pixelWidth() / 2, result->pixelHeight() / 2), kRed);
    }
}

// The whole picture is drawn, upright, whether the image's scale is honoured or not.
TEST(DKKitHelperImagesTest, FitSizeDrawsTheWholeImageUpright) {
    for (bool honorScale : {true, false}) {
        SCOPED_TRACE(honorScale ? "honoured" : "not honoured");
        // The source is 40x20 points, so it halves to 20x10 points: 40x20 pixels when honoured,
        // 20x10 when not.
        auto result = dk_imageToFitSize(quarteredImage(80, 40, 2), CGSizeMake(20, 20), honorScale);
        ASSERT_NE(result, nullptr);
        const std::size_t w = result->pixelWidth(), h = result->pixelHeight();
        ASSERT_EQ(w, honorScale ? 40u : 20u);
        // The samples lie one pixel in from each corner, far from the seams between quarters. An
        // upside-down drawing would swap red with blue, and a cropped one would lose a colour.
        EXPECT_EQ(result->pixelAt(1, 1), kRed);
        EXPECT_EQ(result->pixelAt(w - 2, 1), kGreen);
        EXPECT_EQ(result->pixelAt(1, h - 2), kBlue);
        EXPECT_EQ(result->pixelAt(w - 2, h - 2), kWhite);
    }
}

// A size with no pixel gives no image, and leaves the drawing the caller is
// doing in its own image context alone.
TEST(DKKitHelperImagesTest, FitSizeWithoutPixelsGivesNoImageAndKeepsTheCallersContext) {
    // An outer context has to be current before the calls, or there would be nothing for a stray
    // begin or end to disturb.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), false, 1);
    const CGContextRef outer = UIGraphicsGetCurrentContext();
    ASSERT_NE(outer, nullptr);
    // One zero side is enough to leave no pixel, so each side is tried alone as well as both
    // together.
    for (CGSize fit : {CGSizeMake(0, 0), CGSizeMake(72, 0), CGSizeMake(0, 72)}) {
        EXPECT_EQ(dk_imageToFitSize(plainImage(10, 10, kRed), fit, true), nullptr) << fit.width << "x" << fit.height;
        // Contexts form a stack. A call that began one without ending it would leave its own on
        // top, and one that ended too many would remove the caller's.
        EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    }
    UIGraphicsEndImageContext();
    // Null after the single matching end shows that the stack is balanced again.
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

TEST(DKKitHelperImagesTest, RoundedCornersAreClearAndTheInsideKeepsTheImage) {
    for (CGFloat imageScale : {1.0, 2.0}) {
        SCOPED_TRACE(imageScale);
        // The pixel count grows with the scale, 20x20 or 40x40, so both sources measure 20x20
        // points and the same expectations fit both.
        auto source = plainImage(static_cast<std::size_t>(20 * imageScale), static_cast<std::size_t>(20 * imageScale),
                                 kRed, imageScale);
        auto result = dk_roundedCornerImage(source, 6, 2);
        ASSERT_NE(result, nullptr);
        // At the screen's scale, whatever the image's.
        EXPECT_EQ(result->scale(), 2.0);
        EXPECT_EQ(result->size().width, 20);
        EXPECT_EQ(result->size().height, 20);
        // Points (x, y) of the result: the border, the corners outside their
        // ovals, and the straight edges and middle inside.
        auto at = [&](CGFloat x, CGFloat y) {
            // Points are doubled to reach pixels at the result's scale of 2, so (2.5, 10) reads
            // pixel (5, 20).
            return result->pixelAt(static_cast<std::size_t>(x * 2), static_cast<std::size_t>(y * 2));
        };
        // The border of 2 points stays clear on all sides, which leaves the picture the span from
        // 2 to 18. The corner samples at 2.5 and 17.5 are inside that span, so only the rounding
        // can clear them.
        EXPECT_EQ(alphaOf(at(0.5, 10)), 0u) << "left border";
        EXPECT_EQ(alphaOf(at(10, 19.5)), 0u) << "bottom border";
        EXPECT_EQ(alphaOf(at(2.5, 2.5)), 0u) << "top left corner";
        EXPECT_EQ(alphaOf(at(17.5, 17.5)), 0u) << "bottom right corner";
        EXPECT_EQ(at(2.5, 10), kRed) << "left edge";
        EXPECT_EQ(at(10, 2.5), kRed) << "top edge";
        EXPECT_EQ(at(10, 10), kRed) << "middle";
        EXPECT_EQ(at(5, 5), kRed) << "inside the corner's oval";
    }
}

TEST(DKKitHelperImagesTest, RoundedRectPath) {
    auto space = CGColorSpaceCreateDeviceRGB();
    struct Case {
        CGFloat ovalWidth, ovalHeight;
        bool cornersFilled;
    };
    // An oval with either side zero has no curve to draw, so the path falls back to the plain
    // rectangle with its corners filled.
    const Case cases[] = {{0, 0, true}, {0, 8, true}, {8, 0, true}, {8, 8, false}, {8, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ovalWidth << "x" << c.ovalHeight);
        // Each case gets its own bitmap, as an earlier fill would hide a missing one. With null
        // data and 0 bytes per row, Core Graphics allocates the memory and works out the row
        // length.
        auto context = CGBitmapContextCreate(nullptr, 40, 40, 8, 0, space,
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
        ASSERT_NE(context, nullptr);
        // Kept to show that building the path leaves the caller's transform as it was; otherwise
        // later drawing in the same context would be moved or scaled.
        const CGAffineTransform before = CGContextGetCTM(context);
        CGContextSetRGBFillColor(context, 1, 0, 0, 1);
        CGContextBeginPath(context);
        dk_addRoundedRectToPath(context, CGRectMake(10, 5, 20, 30), c.ovalWidth, c.ovalHeight);
        const CGAffineTransform after = CGContextGetCTM(context);
        EXPECT_TRUE(CGAffineTransformEqualToTransform(before, after));
        CGContextFillPath(context);
        auto image = CGBitmapContextCreateImage(context);
        // The rectangle covers columns 10 to 29 and rows 5 to 34. It leaves 5 rows above and below
        // in a height of 40, so the direction of the y axis makes no difference here.
        EXPECT_EQ(image->pixelAt(20, 20), kRed);
        EXPECT_EQ(alphaOf(image->pixelAt(9, 20)), 0u);
        EXPECT_EQ(alphaOf(image->pixelAt(20, 3)), 0u);
        for (auto [x, y] : {std::pair{10, 5}, {29, 5}, {10, 34}, {29, 34}}) {
            // A rounded corner only has to be less than opaque, since antialiasing may leave its
            // outermost pixel partly covered.
            EXPECT_EQ(alphaOf(image->pixelAt(x, y)) == 0xFF, c.cornersFilled) << x << "," << y;
        }
    }
}

TEST(DKKitHelperImagesTest, ImageWithAlpha) {
    // An image with alpha is answered as it is.
    std::vector<uint32_t> pixels(4, kRed);
    // One clear pixel is enough for the image to report an alpha channel, as the next assertion
    // confirms.
    pixels[0] = 0;
    auto translucent = std::make_shared<UIImage>(2, 2, pixels, 1.0);
    ASSERT_EQ(CGImageGetAlphaInfo(translucent->CGImage()), kCGImageAlphaPremultipliedFirst);
    // Compares pointers: the very same object comes back, not an equal copy.
    EXPECT_EQ(dk_imageWithAlpha(translucent), translucent);

    // An opaque one is redrawn into a bitmap with alpha, at its pixel size and scale, upright.
    auto opaque = quarteredImage(8, 6, 2);
    ASSERT_EQ(CGImageGetAlphaInfo(opaque->CGImage()), kCGImageAlphaNoneSkipFirst);
    auto withAlpha = dk_imageWithAlpha(opaque);
    ASSERT_NE(withAlpha, nullptr);
    EXPECT_NE(withAlpha, opaque);
    EXPECT_EQ(CGImageGetAlphaInfo(withAlpha->CGImage()), kCGImageAlphaPremultipliedFirst);
    EXPECT_EQ(withAlpha->pixelWidth(), 8u);
    EXPECT_EQ(withAlpha->pixelHeight(), 6u);
    EXPECT_EQ(withAlpha->scale(), 2.0);
    // Compares every pixel, so a flipped redraw would fail here, with the blue and white rows on
    // top.
    EXPECT_EQ(withAlpha->pixels(), opaque->pixels());

    EXPECT_EQ(dk_imageWithAlpha(nullptr), nullptr);
}

// Google Test wants one fixture class per suite, so tests that need the temporary home have a
// suite name apart from the plain tests above.
class DKKitHelperImageFilesTest : public TemporaryHomeTest {};

TEST_F(DKKitHelperImageFilesTest, ResolutionIndependentFilesPreferTheDoubleSizeSibling) {
    const std::string folder = path("Kit.bundle");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The two siblings differ in colour to tell which one was loaded, and both measure 4x4 points:
    // 4 pixels at scale 1, or 8 at scale 2.
    writePNG(plainImage(4, 4, kRed), folder + "/both.png");
    writePNG(plainImage(8, 8, kBlue), folder + "/both@2x.png");
    writePNG(plainImage(4, 4, kGreen), folder + "/single.png");
    // This file exists but can't be decoded, and must give null just as a missing one does.
    writeText(folder + "/broken.png", "no picture in here");

    struct Case {
        const char* file;
        bool found;
        uint32_t colour;
        CGFloat scale;
    };
    const Case cases[] = {
        {"both.png", true, kBlue, 2},
        {"single.png", true, kGreen, 1},
        {"missing.png", false, 0, 0},
        {"broken.png", false, 0, 0},
    };
    struct MainBundle {
        explicit MainBundle(const std::string& path) { NSBundle::setMainBundlePath(path); }
        // Runs even when an ASSERT leaves the test early, so the temporary folder doesn't stay the
        // main bundle for later tests.
        ~MainBundle() { NSBundle::setMainBundlePath(""); }
    } mainBundle(root_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Both ways in must agree: one takes the full path, the other a file name and a bundle
        // folder found through the main bundle.
        for (auto image : {dk_newWithContentsOfResolutionIndependentFile(folder + "/" + c.file),
                           dk_imageNamed(c.file, "Kit.bundle")}) {
            ASSERT_EQ(image != nullptr, c.found);
            // Rows without an image carry zeros for colour and scale, which are not compared.
            if (!image) continue;
            EXPECT_EQ(image->size().width, 4);
            EXPECT_EQ(image->scale(), c.scale);
            EXPECT_EQ(image->pixelAt(0, 0), c.colour);
        }
    }
}

}  // namespace DKKitHelperImagesTests

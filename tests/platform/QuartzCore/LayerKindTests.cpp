#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATextLayer.h"
#include "QuartzCore/CATransform3D.h"
#include "TestSupport/Raises.h"

namespace layer_kind_tests {

namespace {

CGColorRef rgb(double r, double g, double b, double a = 1) {
    const CGFloat components[] = {r, g, b, a};
    return CGColorCreate(CGColorSpaceCreateDeviceRGB(), components);
}

// A 40 x 40-point screen at scale 1: probes are in points.
CGImageRef compose(const std::shared_ptr<CALayer>& root) {
    CACompositor compositor({40, 40}, 1);
    return compositor.composeFrame({root});
}

int alphaAt(const CGImageRef& image, int x, int y) { return static_cast<int>(image->pixelAt(x, y) >> 24); }
int redAt(const CGImageRef& image, int x, int y) { return static_cast<int>((image->pixelAt(x, y) >> 16) & 0xFF); }
int blueAt(const CGImageRef& image, int x, int y) { return static_cast<int>(image->pixelAt(x, y) & 0xFF); }

// A path of the rectangle with its top corners rounded (radius r), as the
// rounded-top masks are made.
CGPathRef roundedTop(CGRect rect, CGFloat r) {
    auto path = CGPathCreateMutable();
    CGFloat x0 = CGRectGetMinX(rect), y0 = CGRectGetMinY(rect), x1 = CGRectGetMaxX(rect), y1 = CGRectGetMaxY(rect);
    path->moveTo({x0, y1});
    path->lineTo({x0, y0 + r});
    path->quadCurveTo({x0, y0}, {x0 + r, y0});
    path->lineTo({x1 - r, y0});
    path->quadCurveTo({x1, y0}, {x1, y0 + r});
    path->lineTo({x1, y1});
    path->closeSubpath();
    return path;
}

}  // namespace

TEST(CAShapeLayer, FillsAndStrokesItsPathAndMasksByIt) {
    auto shape = CAShapeLayer::layer();
    shape->setFrame({{0, 0}, {40, 40}});
    shape->setPath(CGPathCreateWithRect({{10, 10}, {20, 20}}, nullptr));
    shape->setFillColor(rgb(1, 0, 0));
    shape->setStrokeColor(rgb(0, 0, 1));
    shape->setLineWidth(4);
    auto image = compose(shape);
    EXPECT_EQ(redAt(image, 20, 20), 255);
    EXPECT_EQ(blueAt(image, 20, 20), 0);
    EXPECT_EQ(blueAt(image, 10, 20), 255);  // the stroke, on the path's edge
    EXPECT_EQ(alphaAt(image, 5, 5), 0);
    shape->setFillColor(nullptr);
    EXPECT_EQ(alphaAt(compose(shape), 20, 20), 0);
    EXPECT_RAISES(NSInvalidArgumentException, shape->setFillRule("odd"));
    EXPECT_EQ(shape->fillRule(), kCAFillRuleNonZero);

    // As a mask: a panel with its top corners rounded and its bottom ones square.
    auto panel = CALayer::layer();
    panel->setFrame({{0, 0}, {40, 40}});
    panel->setBackgroundColor(rgb(0, 0, 1));
    auto mask = CAShapeLayer::layer();
    mask->setFrame(panel->bounds());
    mask->setPath(roundedTop(panel->bounds(), 12));
    panel->setMask(mask);
    image = compose(panel);
    EXPECT_EQ(alphaAt(image, 1, 1), 0);
    EXPECT_EQ(alphaAt(image, 38, 1), 0);
    EXPECT_EQ(alphaAt(image, 1, 38), 255);
    EXPECT_EQ(alphaAt(image, 38, 38), 255);
    EXPECT_EQ(alphaAt(image, 20, 1), 255);
    // A change of the mask's path shows in the next frame.
    CACompositor compositor({40, 40}, 1);
    compositor.composeFrame({panel});
    mask->setPath(CGPathCreateWithRect({{0, 0}, {20, 40}}, nullptr));
    EXPECT_TRUE(compositor.needsFrame({panel}));
    EXPECT_EQ(alphaAt(compositor.composeFrame({panel}), 30, 20), 0);
}

// A shape mask lets the layer through wherever its path is filled or stroked,
// also beyond the mask's bounds, and nowhere else; another kind of mask, here
// one whose sublayer lies beyond its bounds, the same; at scale 2, within a
// moved superlayer, the same in device pixels.
TEST(CAShapeLayer, MasksExactlyWhereItDrawsBeyondItsBounds) {
    auto panelWithMask = [](const std::shared_ptr<CALayer>& mask, CGRect frame) {
        auto panel = CALayer::layer();
        panel->setFrame(frame);
        panel->setBackgroundColor(rgb(0, 0, 1));
        panel->setMask(mask);
        return panel;
    };
    // A fill beyond the bounds: the mask's frame is 10..20, its path -10..20.
    auto filled = CAShapeLayer::layer();
    filled->setFrame({{10, 10}, {10, 10}});
    filled->setPath(CGPathCreateWithRect({{-10, -10}, {20, 20}}, nullptr));
    auto image = compose(panelWithMask(filled, {{0, 0}, {40, 40}}));
    // The path covers 0..20 of the panel.
    EXPECT_EQ(alphaAt(image, 1, 1), 255);
    EXPECT_EQ(alphaAt(image, 5, 5), 255);
    EXPECT_EQ(alphaAt(image, 18, 18), 255);
    EXPECT_EQ(alphaAt(image, 25, 25), 0);
    EXPECT_EQ(alphaAt(image, 35, 5), 0);
    // A stroke of 6 on the bounds' edge, unfilled: 3 points outside the bounds.
    auto stroked = CAShapeLayer::layer();
    stroked->setFrame({{10, 10}, {20, 20}});
    stroked->setPath(CGPathCreateWithRect({{0, 0}, {20, 20}}, nullptr));
    stroked->setFillColor(nullptr);
    stroked->setStrokeColor(rgb(0, 0, 0));
    stroked->setLineWidth(6);
    image = compose(panelWithMask(stroked, {{0, 0}, {40, 40}}));
    EXPECT_EQ(alphaAt(image, 8, 20), 255);
    EXPECT_EQ(alphaAt(image, 20, 8), 255);
    EXPECT_EQ(alphaAt(image, 32, 32), 255);
    EXPECT_EQ(alphaAt(image, 20, 20), 0);
    EXPECT_EQ(alphaAt(image, 5, 20), 0);
    // A plain mask whose sublayer lies beyond it.
    auto plain = CALayer::layer();
    plain->setFrame({{0, 0}, {10, 10}});
    plain->setBackgroundColor(rgb(0, 0, 0));
    auto beyond = CALayer::layer();
    beyond->setFrame({{20, 20}, {10, 10}});
    beyond->setBackgroundColor(rgb(0, 0, 0));
    plain->addSublayer(beyond);
    image = compose(panelWithMask(plain, {{0, 0}, {40, 40}}));
    EXPECT_EQ(alphaAt(image, 5, 5), 255);
    EXPECT_EQ(alphaAt(image, 25, 25), 255);
    EXPECT_EQ(alphaAt(image, 15, 15), 0);
    // At scale 2 in a superlayer moved by (5, 5): the rounded panel at 10..30 points.
    auto root = CALayer::layer();
    root->setFrame({{0, 0}, {40, 40}});
    auto moved = CALayer::layer();
    moved->setFrame({{5, 5}, {30, 30}});
    root->addSublayer(moved);
    auto rounded = CAShapeLayer::layer();
    rounded->setFrame({{0, 0}, {20, 20}});
    rounded->setPath(roundedTop({{0, 0}, {20, 20}}, 6));
    moved->addSublayer(panelWithMask(rounded, {{5, 5}, {20, 20}}));
    CACompositor compositor({40, 40}, 2);
    image = compositor.composeFrame({root});
    EXPECT_EQ(alphaAt(image, 21, 21), 0);    // the rounded corner
    EXPECT_EQ(alphaAt(image, 40, 21), 255);  // the top edge between the corners
    EXPECT_EQ(alphaAt(image, 21, 58), 255);  // a square bottom corner
    EXPECT_EQ(alphaAt(image, 19, 40), 0);
    EXPECT_EQ(alphaAt(image, 61, 40), 0);
}

// A mask that only fills its path, opaque, lets the layer through by that
// path's coverage without a canvas of its own. A clear background makes no
// difference to what such a mask lets through but sends it the long way (the
// mask drawn aside too): the pictures are the same for either fill rule, a
// mask turned within the plane, and content that overlaps under the path's
// edge (a clip by the path would let the lower layer show there).
TEST(CAShapeLayer, AFilledPathMaskLetsThroughWhatTheMaskDrawnAsideWould) {
    auto ring = CGPathCreateMutable();
    CGPathAddRect(ring, nullptr, {{2, 2}, {36, 36}});
    CGPathAddRect(ring, nullptr, {{12, 12}, {16, 16}});
    struct Case {
        const char* what;
        CGPathRef path;
        const char* rule;
        CATransform3D transform;
    };
    const Case cases[] = {
        {"rounded top", roundedTop({{0, 0}, {40, 40}}, 12), kCAFillRuleNonZero, CATransform3DIdentity},
        {"ring, even-odd", ring, kCAFillRuleEvenOdd, CATransform3DIdentity},
        {"ring, non-zero", ring, kCAFillRuleNonZero, CATransform3DIdentity},
        {"turned", roundedTop({{0, 0}, {40, 40}}, 12), kCAFillRuleNonZero, CATransform3DMakeRotation(0.3, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = [&c](bool clearBackground) {
            auto panel = CALayer::layer();
            panel->setFrame({{0, 0}, {40, 40}});
            panel->setBackgroundColor(rgb(0, 0, 1));
            auto overlap = CALayer::layer();
            overlap->setFrame({{-4, -4}, {30, 30}});
            overlap->setBackgroundColor(rgb(1, 0, 0, 0.5));
            panel->addSublayer(overlap);
            auto mask = CAShapeLayer::layer();
            mask->setFrame(panel->bounds());
            mask->setPath(c.path);
            mask->setFillRule(c.rule);
            mask->setTransform(c.transform);
            if (clearBackground) mask->setBackgroundColor(rgb(0, 0, 0, 0));
            panel->setMask(mask);
            CACompositor compositor({40, 40}, 2);
            return compositor.composeFrame({panel});
        };
        const auto clipped = picture(false), aside = picture(true);
        ASSERT_TRUE(clipped && aside);
        int worst = 0, covered = 0;
        for (std::size_t y = 0; y < clipped->height(); ++y)
            for (std::size_t x = 0; x < clipped->width(); ++x) {
                const uint32_t a = clipped->pixelAt(x, y), b = aside->pixelAt(x, y);
                covered += (a >> 24) == 255;
                for (int shift : {0, 8, 16, 24})
                    worst = std::max(
                        worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
            }
        EXPECT_LE(worst, 2);
        EXPECT_GT(covered, 1000) << "the mask lets the panel through";
    }
}

TEST(CAGradientLayer, ColoursAlongTheLineAtTheirLocations) {
    auto gradient = CAGradientLayer::layer();
    gradient->setFrame({{0, 0}, {40, 40}});
    gradient->setColors({rgb(1, 0, 0), rgb(0, 0, 1)});
    // Top to bottom by default.
    auto image = compose(gradient);
    EXPECT_GT(redAt(image, 20, 1), 240);
    EXPECT_GT(blueAt(image, 20, 38), 240);
    EXPECT_NEAR(redAt(image, 20, 20), 128, 8);
    EXPECT_EQ(redAt(image, 2, 20), redAt(image, 37, 20));
    // Left to right, the red held up to a quarter and the blue from three quarters.
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    gradient->setLocations({0.25, 0.75});
    image = compose(gradient);
    EXPECT_GT(redAt(image, 8, 20), 250);
    EXPECT_GT(blueAt(image, 31, 20), 250);
    EXPECT_NEAR(redAt(image, 20, 20), 128, 8);
    EXPECT_RAISES(NSInvalidArgumentException, gradient->setColors({rgb(1, 0, 0), nullptr}));
    EXPECT_EQ(gradient->colors().size(), 2u);
}

TEST(CATextLayer, DrawsItsStringIntoItsBackingImage) {
    auto text = CATextLayer::layer();
    text->setFrame({{0, 0}, {40, 20}});
    text->setFontName("Helvetica-Bold");
    text->setFontSize(16);
    text->setForegroundColor(rgb(1, 0, 0));
    text->setContentsScale(2);
    text->setString(NSString::stringWithText("WWWWWWWWWW"));
    EXPECT_TRUE(text->needsDisplay());
    text->displayIfNeeded();
    auto backing = std::dynamic_pointer_cast<CGImage>(text->contents());
    ASSERT_NE(backing, nullptr);
    EXPECT_EQ(backing->width(), 80u);  // at the contents scale
    // Ink in red near the top left, where the first letter stands.
    int inked = 0;
    for (std::size_t y = 0; y < 40; ++y) {
        for (std::size_t x = 0; x < 20; ++x) {
            uint32_t p = backing->pixelAt(x, y);
            if ((p >> 24) > 128 && ((p >> 16) & 0xFF) > 128 && (p & 0xFF) < 64) ++inked;
        }
    }
    EXPECT_GT(inked, 20);

    // Truncated at the end, the line ends in an ellipsis within the bounds;
    // without truncation the string runs past them and is cut.
    auto inkInLastColumns = [&] {
        text->displayIfNeeded();
        auto image = std::dynamic_pointer_cast<CGImage>(text->contents());
        int ink = 0;
        for (std::size_t y = 0; y < 40; ++y) {
            for (std::size_t x = 70; x < 80; ++x) ink += (image->pixelAt(x, y) >> 24) > 128;
        }
        return ink;
    };
    int cut = inkInLastColumns();
    text->setTruncationMode(kCATruncationEnd);
    int truncated = inkInLastColumns();
    EXPECT_GT(cut, 0);
    EXPECT_LT(truncated, cut);
    // The drawing stays until the layer changes.
    auto kept = text->contents();
    text->displayIfNeeded();
    EXPECT_EQ(text->contents(), kept);
    text->setAlignmentMode(kCAAlignmentCenter);
    EXPECT_TRUE(text->needsDisplay());

    EXPECT_RAISES(NSInvalidArgumentException, text->setTruncationMode("both"));
    EXPECT_RAISES(NSInvalidArgumentException, text->setString(rgb(0, 0, 0)));
    EXPECT_EQ(text->fontName(), "Helvetica-Bold");
    // A name the table lacks draws in the default font, with one log line per name.
    ::testing::internal::CaptureStderr();
    text->setFontName("Typewriter Unknown");
    text->setFontName("Typewriter Unknown");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text->fontName(), "Helvetica");
    EXPECT_TRUE(text->needsDisplay());
    EXPECT_NE(log.find("no font named \"Typewriter Unknown\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Typewriter Unknown"), log.rfind("Typewriter Unknown")) << log;
    text->setFontName("Helvetica-Bold");
    EXPECT_EQ(text->truncationMode(), kCATruncationEnd);
    // An attributed string is drawn too.
    text->setString(NSAttributedString::attributedStringWithString("Hi"));
    text->displayIfNeeded();
    EXPECT_NE(text->contents(), kept);
}

}  // namespace layer_kind_tests

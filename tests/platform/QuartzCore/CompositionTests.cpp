#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "CAKeptShadows.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGPath.h"
#include "CoreGraphics/CGPattern.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSNumber.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransformLayer.h"
#include "TestSupportImages/ImageComparison.h"

namespace composition_tests {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

namespace {

constexpr double kPi = std::numbers::pi;

CGColorRef rgb(double r, double g, double b, double a = 1) {
    const CGFloat components[] = {r, g, b, a};
    return CGColorCreate(CGColorSpaceCreateDeviceRGB(), components);
}

std::shared_ptr<CALayer> box(CGRect frame, const CGColorRef& color) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    layer->setBackgroundColor(color);
    return layer;
}

// Premultiplied ARGB, as the frame holds it.
struct Pixel {
    int a, r, g, b;
};

Pixel at(const CGImageRef& image, double x, double y) {
    uint32_t p = image->pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

std::string show(Pixel p) {
    return "(a " + std::to_string(p.a) + ", r " + std::to_string(p.r) + ", g " + std::to_string(p.g) + ", b " +
           std::to_string(p.b) + ")";
}

::testing::AssertionResult near(Pixel actual, Pixel expected, int tolerance = 3) {
    if (std::abs(actual.a - expected.a) <= tolerance && std::abs(actual.r - expected.r) <= tolerance &&
        std::abs(actual.g - expected.g) <= tolerance && std::abs(actual.b - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << show(actual) << " is not " << show(expected);
}

constexpr Pixel kClear{0, 0, 0, 0};
constexpr Pixel kRed{255, 255, 0, 0};
constexpr Pixel kGreen{255, 0, 255, 0};
constexpr Pixel kBlue{255, 0, 0, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

// A 40 x 40-point screen at scale 2: probes below are in pixels.
std::shared_ptr<CGImage> compose(const std::shared_ptr<CALayer>& root) {
    CACompositor compositor({40, 40}, 2);
    return compositor.composeFrame({root});
}

CGImageRef twoByTwo() {
    // Top left red, top right green, bottom left blue, bottom right white.
    const uint32_t pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    return CGImage::imageWithPixels(2, 2, pixels, 8, true);
}

}  // namespace

TEST(CACompositor, BackgroundBorderCornersAndOpacity) {
    auto root = box({{0, 0}, {40, 40}}, rgb(1, 1, 1));
    auto card = box({{10, 10}, {20, 20}}, rgb(1, 0, 0));
    card->setBorderWidth(2);
    card->setBorderColor(rgb(0, 0, 1));
    card->setCornerRadius(6);
    root->addSublayer(card);
    auto image = compose(root);
    EXPECT_EQ(image->width(), 80u);
    EXPECT_TRUE(near(at(image, 40, 40), kRed));
    EXPECT_TRUE(near(at(image, 40, 21), kBlue));   // the border, inside the edge
    EXPECT_TRUE(near(at(image, 40, 18), kWhite));  // outside
    EXPECT_TRUE(near(at(image, 21, 21), kWhite));  // the rounded corner
    EXPECT_TRUE(near(at(image, 1, 1), kWhite));

    // Opacity applies to the layer and its sublayers as one group: the
    // sublayer covering the card does not let the card show through.
    card->setBorderWidth(0);
    card->setCornerRadius(0);
    card->addSublayer(box({{0, 0}, {20, 20}}, rgb(0, 1, 0)));
    card->setOpacity(0.5f);
    image = compose(root);
    EXPECT_TRUE(near(at(image, 40, 40), {255, 128, 255, 128}));
    // Hidden layers draw nothing.
    card->setHidden(true);
    EXPECT_TRUE(near(at(compose(root), 40, 40), kWhite));
}

// A translucent layer is drawn whole, with what it shows beyond its bounds: a
// sublayer reaching out and contents at their natural size larger than the
// layer, each at the layer's opacity over the white below.
TEST(CACompositor, ATranslucentLayerIsDrawnWithWhatItShowsBeyondItsBounds) {
    struct Case {
        const char* what;
        void (*dress)(CALayer& layer);
        double x, y;  // a pixel beyond the layer's bounds
        Pixel expected;
    } cases[] = {
        {"a sublayer reaching out",
         [](CALayer& layer) {
             layer.addSublayer(box({{5, 5}, {20, 20}}, rgb(0, 1, 0)));
         },
         60,
         60,
         {255, 128, 255, 128}},
        {"contents larger than the layer",
         [](CALayer& layer) {
             // 20 x 20 points centred on the 10 x 10 layer: its red quarter reaches 5 points above and left.
             layer.setContents(twoByTwo());
             layer.setContentsScale(0.1);
             layer.setContentsGravity(kCAGravityCenter);
         },
         14,
         14,
         {255, 255, 128, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = box({{0, 0}, {40, 40}}, rgb(1, 1, 1));
        auto layer = CALayer::layer();
        layer->setFrame({{10, 10}, {10, 10}});
        c.dress(*layer);
        layer->setOpacity(0.5f);
        root->addSublayer(layer);
        EXPECT_TRUE(near(at(compose(root), c.x, c.y), c.expected));
    }
}

TEST(CACompositor, ClipsMasksAndZOrder) {
    auto root = CALayer::layer();
    root->setFrame({{0, 0}, {40, 40}});
    auto clip = box({{0, 0}, {20, 20}}, rgb(1, 0, 0));
    clip->setMasksToBounds(true);
    clip->setCornerRadius(10);  // a circle
    clip->addSublayer(box({{10, 0}, {30, 20}}, rgb(0, 1, 0)));
    root->addSublayer(clip);
    // A mask covering the left half of the layer.
    auto masked = box({{20, 20}, {20, 20}}, rgb(0, 0, 1));
    auto mask = box({{0, 0}, {10, 20}}, rgb(0, 0, 0));
    masked->setMask(mask);
    root->addSublayer(masked);
    auto image = compose(root);
    EXPECT_TRUE(near(at(image, 10, 20), kRed));
    EXPECT_TRUE(near(at(image, 30, 20), kGreen));  // the sublayer within the circle
    EXPECT_TRUE(near(at(image, 50, 20), kClear));  // and cut outside the bounds
    EXPECT_TRUE(near(at(image, 38, 2), kClear));   // the circle's corner
    EXPECT_TRUE(near(at(image, 50, 60), kBlue));
    EXPECT_TRUE(near(at(image, 70, 60), kClear));  // masked off
    // A half-transparent mask lets half through.
    mask->setBackgroundColor(rgb(0, 0, 0, 0.5));
    EXPECT_TRUE(near(at(compose(root), 50, 60), {128, 0, 0, 128}));

    // A masked layer inside a clipping layer that is not at the origin (a
    // rounded header in a scroll view's content) draws in its place.
    auto holder = box({{0, 20}, {20, 20}}, rgb(1, 1, 1));
    holder->setMasksToBounds(true);
    auto header = box({{5, 5}, {10, 10}}, rgb(0, 0, 1));
    header->setMask(box({{0, 0}, {10, 5}}, rgb(0, 0, 0)));
    holder->addSublayer(header);
    root->addSublayer(holder);
    image = compose(root);
    EXPECT_TRUE(near(at(image, 20, 52), kBlue));   // the header's upper half
    EXPECT_TRUE(near(at(image, 20, 65), kWhite));  // masked off: the holder shows

    // Siblings draw by zPosition, then in order.
    auto lower = box({{0, 0}, {10, 10}}, rgb(1, 0, 0));
    auto upper = box({{0, 0}, {10, 10}}, rgb(0, 1, 0));
    auto back = CALayer::layer();
    back->setFrame({{0, 0}, {40, 40}});
    back->addSublayer(upper);
    back->addSublayer(lower);
    EXPECT_TRUE(near(at(compose(back), 5, 5), kRed));
    upper->setZPosition(1);
    EXPECT_TRUE(near(at(compose(back), 5, 5), kGreen));
    lower->setZPosition(1);  // equal: in order again
    EXPECT_TRUE(near(at(compose(back), 5, 5), kRed));
}

TEST(CACompositor, ContentsByGravityAndRect) {
    struct Case {
        std::string gravity;
        CGRect contentsRect;
        CGPoint probe;
        Pixel expected;
    };
    // A 2 x 2 image at contents scale 0.1 is 20 x 20 points; the layer is 40 x 20.
    const Case cases[] = {
        {kCAGravityResize, {{0, 0}, {1, 1}}, {10, 10}, kRed},
        {kCAGravityResize, {{0, 0}, {1, 1}}, {70, 30}, kWhite},
        {kCAGravityResizeAspect, {{0, 0}, {1, 1}}, {10, 10}, kClear},  // centred 20 x 20
        {kCAGravityResizeAspect, {{0, 0}, {1, 1}}, {30, 10}, kRed},
        {kCAGravityResizeAspectFill, {{0, 0}, {1, 1}}, {10, 2}, kRed},  // 40 x 40, its middle shown
        {kCAGravityResizeAspectFill, {{0, 0}, {1, 1}}, {10, 38}, kBlue},
        {kCAGravityTopLeft, {{0, 0}, {1, 1}}, {10, 10}, kRed},
        {kCAGravityTopLeft, {{0, 0}, {1, 1}}, {50, 10}, kClear},
        {kCAGravityBottomRight, {{0, 0}, {1, 1}}, {70, 30}, kWhite},
        {kCAGravityBottomRight, {{0, 0}, {1, 1}}, {30, 30}, kClear},
        {kCAGravityTop, {{0, 0}, {1, 1}}, {50, 10}, kGreen},
        // The right half of the image only, stretched.
        {kCAGravityResize, {{0.5, 0}, {0.5, 1}}, {10, 10}, kGreen},
        {kCAGravityResize, {{0.5, 0}, {0.5, 1}}, {10, 30}, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gravity + " at (" + std::to_string(c.probe.x) + ", " + std::to_string(c.probe.y) + ")");
        auto layer = CALayer::layer();
        layer->setFrame({{0, 0}, {40, 20}});
        layer->setContents(twoByTwo());
        layer->setContentsScale(0.1);
        layer->setContentsGravity(c.gravity);
        layer->setContentsRect(c.contentsRect);
        EXPECT_TRUE(near(at(compose(layer), c.probe.x, c.probe.y), c.expected, 40));
    }
}

TEST(CACompositor, PatternBackgroundsTileFromTheLayerOrigin) {
    // Cells of 4 x 4 points: red then green columns of 2 points each, which
    // start at the layer's left edge (x = 3 points, pixel 6).
    const uint32_t pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00};
    auto pattern = CGPattern::patternWithImage(CGImage::imageWithPixels(2, 2, pixels, 8, true), {4, 4});
    auto layer = CALayer::layer();
    layer->setFrame({{3, 0}, {10, 10}});
    const CGFloat alpha[] = {1};
    layer->setBackgroundColor(CGColorCreateWithPattern(CGColorSpaceCreatePattern(), pattern, alpha));
    auto root = CALayer::layer();
    root->setFrame({{0, 0}, {40, 40}});
    root->addSublayer(layer);
    auto image = compose(root);
    EXPECT_TRUE(near(at(image, 8, 5), kRed, 60));
    EXPECT_TRUE(near(at(image, 12, 5), kGreen, 60));
    EXPECT_TRUE(near(at(image, 16, 5), kRed, 60));
    EXPECT_TRUE(near(at(image, 4, 5), kClear));
}

TEST(CACompositor, ShadowsFromAPathOrFromTheLayersAlpha) {
    auto root = box({{0, 0}, {40, 40}}, rgb(1, 1, 1));
    auto card = box({{10, 10}, {10, 10}}, rgb(0, 0, 1));
    card->setShadowOpacity(1);
    card->setShadowRadius(0);
    card->setShadowOffset({10, 5});
    root->addSublayer(card);
    auto image = compose(root);
    // The offset shadow of the card's own shape, in black, under the card.
    EXPECT_TRUE(near(at(image, 50, 40), {255, 0, 0, 0}));
    EXPECT_TRUE(near(at(image, 30, 30), kBlue));
    EXPECT_TRUE(near(at(image, 50, 25), kWhite));
    // A shadow path gives the shape instead: a strip 20 points wide and 4
    // high from the card's y = 8, offset to (20, 23) - (40, 27) in the root.
    card->setShadowPath(CGPathCreateWithRect({{0, 8}, {20, 4}}, nullptr));
    image = compose(root);
    EXPECT_TRUE(near(at(image, 50, 42), kWhite));
    EXPECT_TRUE(near(at(image, 50, 50), {255, 0, 0, 0}));
    EXPECT_TRUE(near(at(image, 70, 50), {255, 0, 0, 0}));
    // Blurred, the shadow fades out beyond the path's edge.
    card->setShadowRadius(4);
    image = compose(root);
    Pixel inside = at(image, 50, 50), edge = at(image, 50, 46), beyond = at(image, 50, 40);
    EXPECT_LT(inside.r, edge.r);
    EXPECT_LT(edge.r, beyond.r);
    // masksToBounds cuts the shadow.
    card->setMasksToBounds(true);
    EXPECT_TRUE(near(at(compose(root), 50, 50), kWhite));
    // And a golden of a soft shadow under a rounded panel, where the picture is the point.
    auto panel = box({{8, 6}, {24, 24}}, rgb(1, 1, 1));
    panel->setCornerRadius(4);
    panel->setShadowOpacity(0.6f);
    panel->setShadowRadius(3);
    panel->setShadowOffset({0, 3});
    panel->setShadowPath(CGPathCreateWithRect({{0, 0}, {24, 24}}, nullptr));
    auto backdrop = box({{0, 0}, {40, 40}}, rgb(0.8, 0.85, 0.9));
    backdrop->addSublayer(panel);
    EXPECT_TRUE(matchesGolden(compose(backdrop), goldenPath("shadow-path")));
}

// A shadow without a path is the shadow of the whole layer, also of the part
// a clipping superlayer hides: a card reaching below its clipping container
// casts the shadow of its hidden half into the container.
TEST(CACompositor, AShadowWithoutAPathIsCastByTheLayersHiddenPartToo) {
    auto root = box({{0, 0}, {40, 40}}, rgb(1, 1, 1));
    auto container = box({{0, 0}, {40, 20}}, rgb(1, 1, 1));
    container->setMasksToBounds(true);
    auto card = box({{10, 10}, {10, 20}}, rgb(0, 0, 1));
    card->setShadowOpacity(1);
    card->setShadowRadius(0);
    card->setShadowOffset({15, -8});
    container->addSublayer(card);
    root->addSublayer(container);
    auto image = compose(root);
    // The card's shown half and its shadow's top (y 2 to 12), from the shown half.
    EXPECT_TRUE(near(at(image, 30, 30), kBlue));
    EXPECT_TRUE(near(at(image, 60, 10), {255, 0, 0, 0}));
    // y 12 to 20: the shadow of the hidden half, cut at the container's edge.
    EXPECT_TRUE(near(at(image, 60, 30), {255, 0, 0, 0}));
    EXPECT_TRUE(near(at(image, 60, 42), kWhite));
    // And with a blur, the hidden half still counts: as dark as under the shown half.
    card->setShadowRadius(2);
    image = compose(root);
    EXPECT_TRUE(near(at(image, 60, 30), at(image, 60, 14), 8));
}

namespace {

// How many pixels of two frames differ (a frame of another size: all of them).
std::size_t differingPixels(const CGImageRef& a, const CGImageRef& b) {
    if (a->width() != b->width() || a->height() != b->height()) return a->width() * a->height();
    std::size_t count = 0;
    for (std::size_t y = 0; y < a->height(); ++y) {
        for (std::size_t x = 0; x < a->width(); ++x) count += a->pixelAt(x, y) != b->pixelAt(x, y);
    }
    return count;
}

// A change a scene's next frame must show: what the renderer kept from the frame before must not hide it.
template <typename Scene>
struct SceneChange {
    const char* change;
    void (*apply)(Scene&);
};

// For each change: a scene composed once (which fills what `forget` empties), changed and composed again,
// must give the frame of a changed scene composed with nothing kept, and a frame other than its first.
// `afterFirstFrame` checks what the first frame kept.
template <typename Scene, std::size_t N>
void expectChangesComposedAsAfresh(const SceneChange<Scene> (&changes)[N], void (*forget)(),
                                   const std::function<void()>& afterFirstFrame = {}) {
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        forget();
        Scene scene;
        const auto before = scene.frameImage();
        if (afterFirstFrame) {
            afterFirstFrame();
            if (::testing::Test::HasFatalFailure()) return;
        }
        c.apply(scene);
        const auto after = scene.frameImage();
        forget();
        Scene fresh;
        c.apply(fresh);
        EXPECT_EQ(differingPixels(after, fresh.frameImage()), 0u);
        EXPECT_GT(differingPixels(after, before), 0u);
    }
}

// A panel with a blurred shadow path on a backdrop, the scene of the shadow
// cases below. At scale 2 its edges fall in the middle of pixels, so that a
// move by a quarter pixel leaves the shadow's canvas as it is: only the shape
// drawn in it tells the two apart.
struct ShadowScene {
    double x = 6.25, y = 6.25, radius = 3, offsetY = 2, scale = 2, width = 20;
    bool roundedPath = false;
    std::shared_ptr<CALayer> backdrop = box({{0, 0}, {40, 40}}, rgb(0.8, 0.85, 0.9));
    std::shared_ptr<CALayer> panel = box({{0, 0}, {20, 24}}, rgb(1, 1, 1));
    ShadowScene() { backdrop->addSublayer(panel); }
    std::shared_ptr<CGImage> frameImage() {
        panel->setFrame({{x, y}, {width, 24}});
        panel->setShadowOpacity(0.7f);
        panel->setShadowRadius(radius);
        panel->setShadowOffset({0, offsetY});
        CGMutablePathRef path = CGPathCreateMutable();
        if (roundedPath) {
            CGPathAddRoundedRect(path, nullptr, {{0, 0}, {width, 24}}, 6, 6);
        } else {
            CGPathAddRect(path, nullptr, {{0, 0}, {width, 24}});
        }
        panel->setShadowPath(path);
        CACompositor compositor({40, 40}, scale);
        return compositor.composeFrame({backdrop});
    }
};

}  // namespace

// A background is not filled where opaque sublayers cover it (they lay their own pixels over it): the frame
// must be the one where the same background is a layer of its own below them, for every way a sublayer may or
// may not cover it.
TEST(CACompositor, ABackgroundUnderOpaqueSublayersIsTheSame) {
    struct Case {
        const char* what;
        // Dresses the panel (a 50 x 40 opaque sublayer of a clear container at (10, 15) in the veil).
        void (*dress)(CALayer& container, CALayer& panel);
    };
    const Case cases[] = {
        {"an opaque panel", [](CALayer&, CALayer&) {}},
        {"a panel the container clips", [](CALayer& container, CALayer&) { container.setMasksToBounds(true); }},
        {"a panel the container clips with round corners",
         [](CALayer& container, CALayer&) {
             container.setMasksToBounds(true);
             container.setCornerRadius(3);
         }},
        {"a translucent panel", [](CALayer&, CALayer& panel) { panel.setBackgroundColor(rgb(1, 1, 1, 0.5)); }},
        {"a panel faded", [](CALayer&, CALayer& panel) { panel.setOpacity(0.5f); }},
        {"a container faded", [](CALayer& container, CALayer&) { container.setOpacity(0.5f); }},
        {"a panel with round corners", [](CALayer&, CALayer& panel) { panel.setCornerRadius(4); }},
        {"a panel a quarter pixel off",
         [](CALayer&, CALayer& panel) {
             panel.setPosition({35.125, 35});
         }},
        {"a panel turned",
         [](CALayer&, CALayer& panel) { panel.setAffineTransform(CGAffineTransformMakeRotation(0.2)); }},
        {"a hidden panel", [](CALayer&, CALayer& panel) { panel.setHidden(true); }},
        {"a masked panel",
         [](CALayer&, CALayer& panel) {
             panel.setMask(box({{0, 0}, {25, 20}}, rgb(0, 0, 0)));
         }},
        {"a panel reaching out of the veil",
         [](CALayer&, CALayer& panel) {
             panel.setPosition({60, 75});
         }},
    };
    for (const bool opaqueVeil : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (opaqueVeil ? ", opaque veil" : ""));
            // The veil's background on the veil, or on a layer of its own just below it.
            std::shared_ptr<CGImage> frames[2];
            for (int separate = 0; separate < 2; ++separate) {
                auto root = box({{0, 0}, {100, 100}}, rgb(0.8, 0.85, 0.9));
                root->addSublayer(box({{5, 5}, {30, 75}}, rgb(0.1, 0.5, 0.2)));
                const CGRect veilFrame = {{0, 10}, {100, 80}};
                const CGColorRef veilColor = rgb(0, 0, 0, opaqueVeil ? 1 : 0.6);
                if (separate) root->addSublayer(box(veilFrame, veilColor));
                auto veil = box(veilFrame, separate ? nullptr : veilColor);
                auto container = CALayer::layer();
                container->setFrame({{10, 15}, {70, 55}});
                auto panel = box({{10, 15}, {50, 40}}, rgb(1, 1, 1));
                c.dress(*container, *panel);
                container->addSublayer(panel);
                veil->addSublayer(container);
                root->addSublayer(veil);
                frames[separate] = CACompositor({100, 100}, 2).composeFrame({root});
            }
            EXPECT_EQ(differingPixels(frames[0], frames[1]), 0u);
        }
    }
}

// A translucent layer that draws only a plain square background on whole pixels is filled straight into the
// frame: the frame must be the one where it is drawn aside and painted with its opacity (as a layer with an
// empty sublayer is), to the pixel, over a backdrop of many colours.
TEST(CACompositor, AFadedPlainLayerIsTheLayerDrawnAsideAndFaded) {
    std::vector<uint32_t> pixels(80 * 80);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
        const uint32_t a = 0x40 + (v >> 26);
        auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
        pixels[i] =
            a << 24 | premultiply(v >> 16 & 0xFF) << 16 | premultiply(v >> 8 & 0xFF) << 8 | premultiply(v & 0xFF);
    }
    const auto backdropImage = CGImage::imageWithPixels(80, 80, pixels.data(), 80 * 4, false);
    struct Case {
        double r, g, b, a;
        float opacity;
    };
    const Case cases[] = {{0, 0, 0, 0.6, 0.5f},         {1, 1, 1, 1, 0.3f},          {0.2, 0.7, 0.4, 1, 0.999f},
                          {0.9, 0.1, 0.5, 0.35, 0.77f}, {0.5, 0.5, 0.5, 0.01, 0.5f}, {0.3, 0.6, 0.9, 1, 0.004f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.r << " " << c.g << " " << c.b << " " << c.a << ", opacity "
                                        << c.opacity);
        std::shared_ptr<CGImage> frames[2];
        for (int aside = 0; aside < 2; ++aside) {
            auto root = CALayer::layer();
            root->setFrame({{0, 0}, {40, 40}});
            root->setContents(backdropImage);
            auto veil = box({{2, 3.5}, {30, 25}}, rgb(c.r, c.g, c.b, c.a));
            veil->setOpacity(c.opacity);
            if (aside) veil->addSublayer(CALayer::layer());
            root->addSublayer(veil);
            frames[aside] = compose(root);
        }
        EXPECT_EQ(differingPixels(frames[0], frames[1]), 0u);
        EXPECT_NE(frames[0]->pixelAt(20, 20), backdropImage->pixelAt(20, 20));
    }
}

// A shadow drawn once is kept for the frames after it (a panel dragged by
// whole pixels draws the same shape): after any change, the frame must be
// the one composed with nothing kept.
TEST(CACompositor, AKeptShadowIsTheShadowOfTheLayerAsItIsNow) {
    const SceneChange<ShadowScene> changes[] = {
        {"moved by whole points", [](ShadowScene& s) { s.x += 9, s.y += 3; }},
        {"moved by a quarter pixel", [](ShadowScene& s) { s.x += 0.125; }},
        {"another radius", [](ShadowScene& s) { s.radius = 5; }},
        {"another offset", [](ShadowScene& s) { s.offsetY = 3.5; }},
        {"an offset a quarter pixel lower", [](ShadowScene& s) { s.offsetY += 0.125; }},
        {"a narrower path", [](ShadowScene& s) { s.width = 12; }},
        {"a path of the same box with round corners", [](ShadowScene& s) { s.roundedPath = true; }},
        {"another scale", [](ShadowScene& s) { s.scale = 3; }},
    };
    expectChangesComposedAsAfresh(changes, CARendererForgetKeptShadows);
    // Moved by whole pixels, the whole picture moves: the shadow is placed where the panel is.
    ShadowScene scene;
    const auto before = scene.frameImage();
    scene.x += 5;
    const auto after = scene.frameImage();
    for (std::size_t y = 0; y < 80; y += 3) {
        for (std::size_t x = 0; x < 60; x += 3) {
            ASSERT_EQ(after->pixelAt(x + 10, y), before->pixelAt(x, y)) << "at " << x << ", " << y;
        }
    }
}

namespace {

// The pixels of a picture with an outline of its own: a disc of radius `radius` pixels in a 16 x 12 image,
// clear around it, in the colour given.
void drawDisc(cairo_surface_t* surface, double radius, double red) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, red, 0.4, 0.7);
    cairo_arc(cr, 8, 6, radius, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

// A badge whose shadow comes from its picture (no shadow path) on a backdrop: the scene of the kept outlines'
// cases below. Its picture is drawn into pixels of its own, so that a case can draw them again in place (as a
// view redrawn in part does): at the screen's scale, so that no scaled copy of them is kept.
struct BodyShadowScene {
    double scale = 2, radius = 2, offsetY = 3, opacity = 0.6, discRadius = 5;
    CGColorRef color = rgb(0, 0, 0.3);
    CGRect frame = {{8, 8}, {8, 6}};
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 12);
    std::shared_ptr<CALayer> backdrop = box({{0, 0}, {40, 40}}, rgb(0.9, 0.9, 0.85));
    std::shared_ptr<CALayer> badge = CALayer::layer();
    BodyShadowScene() {
        drawDisc(pixels, discRadius, 0.8);
        badge->setContents(std::make_shared<CGImage>(pixels, false));
        badge->setContentsScale(2);
        backdrop->addSublayer(badge);
    }
    ~BodyShadowScene() { cairo_surface_destroy(pixels); }
    BodyShadowScene(const BodyShadowScene&) = delete;
    BodyShadowScene& operator=(const BodyShadowScene&) = delete;
    std::shared_ptr<CGImage> frameImage() {
        badge->setFrame(frame);
        badge->setShadowOpacity(static_cast<float>(opacity));
        badge->setShadowRadius(radius);
        badge->setShadowOffset({0, offsetY});
        badge->setShadowColor(color);
        return CACompositor({40, 40}, scale).composeFrame({backdrop});
    }
};

}  // namespace

// The blurred outline of a layer without a shadow path is kept for the frames after it: after a change of
// anything its shadow comes from, the next frame must show the changed shadow, the one composed with nothing
// kept.
TEST(CACompositor, AKeptOutlineShadowIsTheShadowOfTheLayerAsItIsNow) {
    const SceneChange<BodyShadowScene> changes[] = {
        {"another picture",
         [](BodyShadowScene& s) {
             cairo_surface_t* other = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 12);
             drawDisc(other, 3, 0.8);
             s.badge->setContents(std::make_shared<CGImage>(other, false));
             cairo_surface_destroy(other);
         }},
        {"the picture drawn again in its own pixels",
         [](BodyShadowScene& s) {
             drawDisc(s.pixels, 3, 0.8);
             cairo_surface_mark_dirty(s.pixels);
             s.badge->setContents(std::make_shared<CGImage>(s.pixels, false));
         }},
        {"another size",
         [](BodyShadowScene& s) {
             s.frame.size = {10, 6};
         }},
        {"moved by a quarter pixel", [](BodyShadowScene& s) { s.frame.origin.x += 0.125; }},
        {"another radius", [](BodyShadowScene& s) { s.radius = 4; }},
        {"another offset", [](BodyShadowScene& s) { s.offsetY = 5; }},
        {"another colour", [](BodyShadowScene& s) { s.color = rgb(0.6, 0, 0); }},
        {"another opacity", [](BodyShadowScene& s) { s.opacity = 0.3; }},
        {"another screen scale", [](BodyShadowScene& s) { s.scale = 3; }},
        {"a sublayer reaching out",
         [](BodyShadowScene& s) {
             s.badge->addSublayer(box({{6, 4}, {6, 6}}, rgb(0, 0.5, 0)));
         }},
    };
    expectChangesComposedAsAfresh(changes, CARendererForgetKeptShadows,
                                  [] { ASSERT_EQ(CAKeptBodyShadows::ofThisThread().count(), 1u); });
}

// What changes within a layer's outline (another title on an opaque bar, another colour of its picture) leaves
// its shadow as it was: the kept blur serves, and the frame is the one composed with nothing kept.
TEST(CACompositor, AKeptOutlineShadowServesWhileTheOutlineStays) {
    CARendererForgetKeptShadows();
    BodyShadowScene scene;
    auto bar = box({{0, 24}, {40, 10}}, rgb(0.1, 0.1, 0.1));
    bar->setShadowOpacity(0.25f);
    bar->setShadowOffset({0, 3});
    auto title = box({{10, 2}, {20, 6}}, rgb(1, 1, 1));
    bar->addSublayer(title);
    scene.backdrop->addSublayer(bar);
    const auto first = scene.frameImage();
    ASSERT_EQ(CAKeptBodyShadows::ofThisThread().count(), 2u);
    title->setBackgroundColor(rgb(0.9, 0.7, 0));
    title->setFrame({{6, 3}, {24, 4}});
    drawDisc(scene.pixels, scene.discRadius, 0.1);
    cairo_surface_mark_dirty(scene.pixels);
    scene.badge->setContents(std::make_shared<CGImage>(scene.pixels, false));
    const auto kept = scene.frameImage();
    EXPECT_EQ(CAKeptBodyShadows::ofThisThread().count(), 2u);
    EXPECT_GT(differingPixels(kept, first), 0u);
    CARendererForgetKeptShadows();
    EXPECT_EQ(differingPixels(kept, scene.frameImage()), 0u);
}

// The kept outlines are found by the blur and the alpha alone, and hold no more than their cap: the least
// recently used go first, and an outline larger than a quarter of the cap is blurred every time.
TEST(CAKeptBodyShadows, FindsByBlurAndAlphaWithinItsCap) {
    auto body = [](int width, int height, double red, double inset) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, red, 0.2, 0.3, 1);
        cairo_rectangle(cr, inset, inset, width - 2 * inset, height - 2 * inset);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        return surface;
    };
    CAKeptBodyShadows kept;
    cairo_surface_t* red = body(64, 32, 1, 4);
    cairo_surface_t* blue = body(64, 32, 0, 4);
    cairo_surface_t* narrower = body(64, 32, 1, 5);
    cairo_surface_t* first = kept.blurred(red, 6);
    cairo_surface_t* sameOutline = kept.blurred(blue, 6);
    cairo_surface_t* otherBlur = kept.blurred(red, 4);
    cairo_surface_t* otherOutline = kept.blurred(narrower, 6);
    EXPECT_EQ(sameOutline, first);
    EXPECT_NE(otherBlur, first);
    EXPECT_NE(otherOutline, first);
    EXPECT_EQ(kept.count(), 3u);
    for (cairo_surface_t* s : {red, blue, narrower, first, sameOutline, otherBlur, otherOutline})
        cairo_surface_destroy(s);

    // Outlines of a million pixels each: four fit, a fifth gives up the least recently used.
    kept.clear();
    std::vector<cairo_surface_t*> bodies;
    for (int i = 0; i < 5; ++i) bodies.push_back(body(1024, 1024, 1, 2 + i));
    std::vector<cairo_surface_t*> blurred;
    for (int i = 0; i < 4; ++i) blurred.push_back(kept.blurred(bodies[i], 2));
    cairo_surface_destroy(kept.blurred(bodies[0], 2));  // used again: the second is now the oldest
    blurred.push_back(kept.blurred(bodies[4], 2));
    EXPECT_EQ(kept.count(), 4u);
    EXPECT_LE(kept.pixels(), CAKeptBodyShadows::kMaxPixels);
    cairo_surface_t* again = kept.blurred(bodies[0], 2);
    EXPECT_EQ(again, blurred[0]);
    cairo_surface_t* remade = kept.blurred(bodies[1], 2);
    EXPECT_NE(remade, blurred[1]);
    for (cairo_surface_t* s : bodies) cairo_surface_destroy(s);
    for (cairo_surface_t* s : blurred) cairo_surface_destroy(s);
    cairo_surface_destroy(again);
    cairo_surface_destroy(remade);

    // Larger than a quarter of the cap: blurred, not kept.
    kept.clear();
    cairo_surface_t* large = body(1100, 1000, 1, 2);
    cairo_surface_t* once = kept.blurred(large, 2);
    EXPECT_EQ(kept.count(), 0u);
    EXPECT_EQ(kept.pixels(), 0);
    cairo_surface_destroy(once);
    cairo_surface_destroy(large);
}

namespace {

// An image of 24 x 18 pixels with hard edges everywhere (each pixel its own
// colour), so that any change of the filtering, the scale or the sub-pixel
// offset shows in many pixels; seed varies the colours.
CGImageRef gridImage(uint32_t seed) {
    std::vector<uint32_t> pixels(24 * 18);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t v = static_cast<uint32_t>(i) * 2654435761u + seed * 40503u;
        pixels[i] = 0xFF000000u | (v & 0x00FFFFFFu);
    }
    return CGImage::imageWithPixels(24, 18, pixels.data(), 24 * 4, true);
}

// A layer showing a contents image drawn scaled onto a backdrop: the scene of
// the kept scaled contents below.
struct ScaledImageScene {
    CGRect frame = {{5.25, 7.5}, {27.3, 19.1}};
    double scale = 2;
    std::string gravity = kCAGravityResize;
    CGRect contentsRect = {{0, 0}, {1, 1}};
    CGImageRef image = gridImage(1);
    CATransform3D transform = CATransform3DIdentity;
    std::shared_ptr<CALayer> backdrop = box({{0, 0}, {40, 40}}, rgb(0.2, 0.3, 0.4));
    std::shared_ptr<CALayer> picture = CALayer::layer();
    ScaledImageScene() { backdrop->addSublayer(picture); }
    std::shared_ptr<CGImage> frameImage() {
        picture->setFrame(frame);
        picture->setTransform(transform);
        picture->setContents(image);
        picture->setContentsGravity(gravity);
        picture->setContentsRect(contentsRect);
        CACompositor compositor({40, 40}, scale);
        return compositor.composeFrame({backdrop});
    }
};

}  // namespace

// A contents image drawn scaled is kept as drawn for the frames after it:
// after any change of what it was drawn from, the frame must be the one
// composed with nothing kept; moved by whole pixels it is laid in again as
// it was.
TEST(CACompositor, AKeptScaledImageIsTheImageAsItIsDrawnNow) {
    const SceneChange<ScaledImageScene> changes[] = {
        {"moved by a quarter pixel", [](ScaledImageScene& s) { s.frame.origin.x += 0.125; }},
        {"made wider", [](ScaledImageScene& s) { s.frame.size.width += 3; }},
        {"another image of the same size", [](ScaledImageScene& s) { s.image = gridImage(2); }},
        {"another part of the image",
         [](ScaledImageScene& s) {
             s.contentsRect = {{0.25, 0}, {0.5, 1}};
         }},
        {"another gravity", [](ScaledImageScene& s) { s.gravity = kCAGravityResizeAspectFill; }},
        {"another screen scale", [](ScaledImageScene& s) { s.scale = 3; }},
        {"turned", [](ScaledImageScene& s) { s.transform = CATransform3DMakeRotation(0.3, 0, 0, 1); }},
        {"mirrored", [](ScaledImageScene& s) { s.transform = CATransform3DMakeScale(-1, 1, 1); }},
    };
    expectChangesComposedAsAfresh(changes, CARendererForgetKeptPictures);
    // Moved by whole pixels (half points at scale 2), the same picture lands elsewhere.
    CARendererForgetKeptPictures();
    ScaledImageScene scene;
    const auto before = scene.frameImage();
    scene.frame.origin.x += 2.5;
    scene.frame.origin.y -= 1;
    const auto after = scene.frameImage();
    CARendererForgetKeptPictures();
    ScaledImageScene fresh;
    fresh.frame = scene.frame;
    EXPECT_EQ(differingPixels(after, fresh.frameImage()), 0u);
    EXPECT_GT(differingPixels(after, before), 0u);
    // The same image shown by another layer at the same scale and offset draws the same.
    auto twin = CALayer::layer();
    twin->setFrame(CGRectOffset(scene.frame, 0, 10));
    twin->setContents(scene.image);
    scene.backdrop->addSublayer(twin);
    const auto both = scene.frameImage();
    CARendererForgetKeptPictures();
    EXPECT_EQ(differingPixels(both, scene.frameImage()), 0u);
}

namespace {

// A row on a backdrop: a white layer holding an image (its own pixels, not
// scaled) and a rounded badge over part of it, its left edge in the middle of
// a pixel at scale 2: the scene of the kept subtree pictures below.
struct RowScene {
    double scale = 2;
    std::shared_ptr<CALayer> backdrop = box({{0, 0}, {40, 40}}, rgb(0.9, 0.9, 0.85));
    std::shared_ptr<CALayer> row = box({{4.25, 6}, {32, 20}}, rgb(1, 1, 1));
    std::shared_ptr<CALayer> image = CALayer::layer();
    std::shared_ptr<CALayer> badge = box({{8, 5}, {10, 10}}, rgb(0.8, 0.1, 0.1));
    std::shared_ptr<CAShapeLayer> tick = CAShapeLayer::layer();
    RowScene() {
        backdrop->addSublayer(row);
        image->setFrame({{2, 3}, {12, 9}});
        image->setContents(gridImage(3));
        image->setContentsScale(2);
        row->addSublayer(image);
        badge->setCornerRadius(3);
        row->addSublayer(badge);
        tick->setFrame({{20, 2}, {8, 8}});
        tick->setPath(trianglePath(8));
        tick->setFillColor(rgb(0, 0.5, 0));
        row->addSublayer(tick);
    }
    static CGPathRef trianglePath(double side) {
        CGMutablePathRef path = CGPathCreateMutable();
        CGPathMoveToPoint(path, nullptr, 0, 0);
        CGPathAddLineToPoint(path, nullptr, side, 0);
        CGPathAddLineToPoint(path, nullptr, 0, side);
        CGPathCloseSubpath(path);
        return path;
    }
    std::shared_ptr<CGImage> frameAt(double time) {
        CACompositor compositor({40, 40}, scale);
        return compositor.composeFrame({backdrop}, time);
    }
};

}  // namespace

// A layer's subtree seen unchanged is kept as a picture for the frames after
// it: after any change of what its pixels come from, the frame must be the
// one composed with nothing kept; moved by whole pixels, faded or over a
// changed backdrop, the kept picture is laid in and the frame matches the
// fresh one within the goldens' tolerance.
TEST(CACompositor, AKeptSubtreePictureIsTheSubtreeAsItIsNow) {
    struct Case {
        const char* change;
        void (*apply)(RowScene&);
        bool kept;  // whether the row's picture still holds after the change
    };
    const Case cases[] = {
        {"a sublayer's background", [](RowScene& s) { s.badge->setBackgroundColor(rgb(0, 0, 1)); }, false},
        {"a sublayer moved",
         [](RowScene& s) {
             s.badge->setPosition({15, 11});
         },
         false},
        {"a sublayer hidden", [](RowScene& s) { s.badge->setHidden(true); }, false},
        {"a sublayer's opacity", [](RowScene& s) { s.badge->setOpacity(0.5f); }, false},
        {"the sublayers' order", [](RowScene& s) { s.row->insertSublayerAtIndex(s.badge, 0); }, false},
        {"a sublayer's z position", [](RowScene& s) { s.image->setZPosition(1); }, false},
        {"a sublayer removed", [](RowScene& s) { s.tick->removeFromSuperlayer(); }, false},
        {"a sublayer added",
         [](RowScene& s) {
             s.image->addSublayer(box({{1, 1}, {4, 4}}, rgb(0, 0, 0)));
         },
         false},
        {"another image", [](RowScene& s) { s.image->setContents(gridImage(4)); }, false},
        {"a shape's path", [](RowScene& s) { s.tick->setPath(RowScene::trianglePath(5)); }, false},
        {"a mask",
         [](RowScene& s) {
             s.row->setMask(box({{0, 0}, {20, 10}}, rgb(0, 0, 0)));
         },
         false},
        {"the row's bounds",
         [](RowScene& s) {
             s.row->setBounds({{2, 0}, {30, 20}});
         },
         false},
        {"the row clips",
         [](RowScene& s) {
             s.badge->setPosition({28, 8}), s.row->setMasksToBounds(true);
         },
         false},
        {"the row moved by a quarter pixel",
         [](RowScene& s) {
             s.row->setPosition({20.375, 16});
         },
         false},
        {"the row turned", [](RowScene& s) { s.row->setTransform(CATransform3DMakeRotation(0.2, 0, 0, 1)); }, false},
        {"another screen scale", [](RowScene& s) { s.scale = 3; }, false},
        {"the row moved by whole pixels",
         [](RowScene& s) {
             s.row->setPosition({21.75, 14.5});
         },
         true},
        {"the row faded", [](RowScene& s) { s.row->setOpacity(0.4f); }, true},
        {"the backdrop under the row", [](RowScene& s) { s.backdrop->setBackgroundColor(rgb(0.1, 0.2, 0.1)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        CARendererForgetKeptPictures();
        RowScene scene;
        const double now = CACurrentMediaTime();
        scene.frameAt(now);
        // Seen twice unchanged: kept.
        const auto before = scene.frameAt(now);
        ASSERT_EQ(CARendererKeptSubtreePictures(), 1u);
        c.apply(scene);
        const auto after = scene.frameAt(now);
        CARendererForgetKeptPictures();
        const auto fresh = scene.frameAt(now);
        if (c.kept) {
            EXPECT_TRUE(wayminder::testing::compareImages(*after, *fresh).matches());
        } else {
            EXPECT_EQ(differingPixels(after, fresh), 0u);
        }
        EXPECT_GT(differingPixels(after, before), 0u);
    }
}

// A kept picture of an opaque subtree on whole pixels is laid in by copying its inside: the frame must be the
// one composed with nothing kept, to the pixel where the clip falls on whole pixels, and within the goldens'
// tolerance where a clip with round corners blends the picture's edge.
TEST(CACompositor, AKeptOpaquePictureLaidInIsTheSubtreeAsDrawn) {
    struct Case {
        const char* clip;
        void (*apply)(CALayer& backdrop);
        bool exact;
    };
    const Case cases[] = {
        {"no clip", [](CALayer&) {}, true},
        {"a square clip on whole pixels", [](CALayer& backdrop) { backdrop.setMasksToBounds(true); }, true},
        {"a clip with round corners",
         [](CALayer& backdrop) {
             backdrop.setMasksToBounds(true);
             backdrop.setCornerRadius(12);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        CARendererForgetKeptPictures();
        auto backdrop = box({{0, 0}, {40, 40}}, rgb(0.9, 0.9, 0.85));
        auto row = box({{3.5, 3}, {30, 20}}, rgb(1, 1, 1));
        auto image = CALayer::layer();
        image->setFrame({{2, 3}, {12, 9}});
        image->setContents(gridImage(5));
        row->addSublayer(image);
        row->addSublayer(box({{20, 4}, {8, 8}}, rgb(0.8, 0.1, 0.1)));
        backdrop->addSublayer(row);
        c.apply(*backdrop);
        const double now = CACurrentMediaTime();
        auto frame = [&] { return CACompositor({40, 40}, 2).composeFrame({backdrop}, now); };
        frame(), frame();
        ASSERT_TRUE(CARendererKeepsSubtreePictureOf(*row));
        // Moved by whole pixels: the picture is laid in elsewhere.
        row->setPosition({row->position().x + 2.5, row->position().y + 1});
        const auto kept = frame();
        ASSERT_TRUE(CARendererKeepsSubtreePictureOf(*row));
        CARendererForgetKeptPictures();
        const auto fresh = frame();
        if (c.exact) {
            EXPECT_EQ(differingPixels(kept, fresh), 0u);
        } else {
            EXPECT_TRUE(wayminder::testing::compareImages(*kept, *fresh).matches());
        }
    }
    CARendererForgetKeptPictures();
}

// What animations do within the subtree is part of its picture: a frame
// further on in a sublayer's animation is drawn anew, while the row's own
// movement by whole pixels lays the picture in again.
TEST(CACompositor, AKeptSubtreePictureFollowsTheAnimationsInIt) {
    CARendererForgetKeptPictures();
    RowScene scene;
    CATransaction::flush();
    CATransaction::begin();
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(NSNumber::numberWithDouble(1));
    fade->setToValue(NSNumber::numberWithDouble(0));
    fade->setDuration(1);
    scene.badge->addAnimation(fade, "");
    auto slide = CABasicAnimation::animationWithKeyPath("position");
    slide->setFromValue(valueWithCGPoint({20.25, 16}));
    slide->setToValue(valueWithCGPoint({30.25, 16}));
    slide->setDuration(1);
    scene.row->addAnimation(slide, "");
    CATransaction::commit();
    const double start = CACurrentMediaTime();
    const struct {
        double time;
        bool kept;
    } frames[] = {{0.25, false}, {0.25, true}, {0.5, false}, {0.5, true}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.time);
        const auto shown = scene.frameAt(start + frame.time);
        EXPECT_EQ(CARendererKeptSubtreePictures(), frame.kept ? 1u : 0u);
        CARendererForgetKeptPictures();
        EXPECT_TRUE(wayminder::testing::compareImages(*shown, *scene.frameAt(start + frame.time)).matches());
        if (frame.kept) continue;
        // Seen once more, so that the next frame finds the picture made.
        scene.frameAt(start + frame.time);
    }
}

// Beyond their caps (entries, pixels) the kept pictures give up the least
// recently used first: a screen of new layers seen once leaves the subtree
// laid in last, and a picture that needs room leaves the one used again.
TEST(CACompositor, KeptSubtreePicturesGiveUpTheLeastRecentlyUsedFirst) {
    CARendererForgetKeptPictures();
    const double now = CACurrentMediaTime();
    {
        RowScene first, second;
        first.frameAt(now), first.frameAt(now);
        second.frameAt(now), second.frameAt(now);
        ASSERT_TRUE(CARendererKeepsSubtreePictureOf(*first.row));
        ASSERT_TRUE(CARendererKeepsSubtreePictureOf(*second.row));
        const auto firstKept = first.frameAt(now);
        // New layers that draw, seen once, one fewer than the table holds.
        auto screen = CALayer::layer();
        screen->setFrame({{0, 0}, {40, 40}});
        for (int i = 0; i < 4095; ++i) {
            auto shape = CAShapeLayer::layer();
            shape->setFrame({{static_cast<double>(i % 40), static_cast<double>(i / 40 % 40)}, {1, 1}});
            screen->addSublayer(shape);
        }
        CACompositor({40, 40}, 2).composeFrame({screen}, now);
        EXPECT_TRUE(CARendererKeepsSubtreePictureOf(*first.row));
        EXPECT_FALSE(CARendererKeepsSubtreePictureOf(*second.row));
        EXPECT_EQ(differingPixels(first.frameAt(now), firstKept), 0u);
    }
    CARendererForgetKeptPictures();
    {
        // Panels of 1,202 x 1,202 pixels with their edges (pictured whole, though the frame shows a corner):
        // eight fit in the pictures' room, a ninth does not.
        struct Panel {
            std::shared_ptr<CALayer> backdrop = box({{0, 0}, {40, 40}}, rgb(0.9, 0.9, 0.85));
            std::shared_ptr<CAShapeLayer> panel = CAShapeLayer::layer();
            explicit Panel(uint32_t seed) {
                panel->setFrame({{2, 2}, {600, 600}});
                panel->setPath(RowScene::trianglePath(600));
                panel->setFillColor(rgb(0.1 * seed, 0.2, 0.3));
                backdrop->addSublayer(panel);
            }
            std::shared_ptr<CGImage> frameAt(double time) {
                return CACompositor({40, 40}, 2).composeFrame({backdrop}, time);
            }
        };
        std::vector<std::unique_ptr<Panel>> panels;
        for (uint32_t i = 0; i < 9; ++i) panels.push_back(std::make_unique<Panel>(i + 1));
        for (int i = 0; i < 8; ++i) panels[i]->frameAt(now), panels[i]->frameAt(now);
        ASSERT_EQ(CARendererKeptSubtreePictures(), 8u);
        const auto firstKept = panels[0]->frameAt(now);
        panels[8]->frameAt(now), panels[8]->frameAt(now);
        EXPECT_EQ(CARendererKeptSubtreePictures(), 8u);
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(CARendererKeepsSubtreePictureOf(*panels[i]->panel), i != 1);
        }
        EXPECT_EQ(differingPixels(panels[0]->frameAt(now), firstKept), 0u);
    }
    CARendererForgetKeptPictures();
}

namespace {

// A card of 20 x 30 points at the centre of a 40 x 40 root whose sublayer
// transform has perspective of the given depth.
struct FlipScene {
    std::shared_ptr<CALayer> root = CALayer::layer();
    std::shared_ptr<CALayer> card = box({{10, 5}, {20, 30}}, rgb(1, 0, 0));
    explicit FlipScene(double depth) {
        root->setFrame({{0, 0}, {40, 40}});
        CATransform3D perspective = CATransform3DIdentity;
        perspective.m34 = -1 / depth;
        root->setSublayerTransform(perspective);
        root->addSublayer(card);
        // A green left half, so that the sides can be told apart.
        card->addSublayer(box({{0, 0}, {10, 30}}, rgb(0, 1, 0)));
    }
};

// The first and last columns of row y that are not clear.
std::pair<int, int> extent(const CGImageRef& image, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < static_cast<int>(image->width()); ++x) {
        if (at(image, x, y).a > 128) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

}  // namespace

TEST(CACompositor3D, APlaneTurnedInPerspective) {
    FlipScene scene(60);
    // Flat first: 20 points wide at the centre.
    auto image = compose(scene.root);
    EXPECT_EQ(extent(image, 40), (std::pair<int, int>{20, 59}));
    // 45° about y: the left half comes nearer and grows, the right half recedes.
    scene.card->setTransform(CATransform3DMakeRotation(kPi / 4, 0, 1, 0));
    image = compose(scene.root);
    auto [first, last] = extent(image, 40);
    double depth = 10 * std::sin(kPi / 4);
    double leftHalf = 2 * 10 * std::cos(kPi / 4) / (1 - depth / 60);
    double rightHalf = 2 * 10 * std::cos(kPi / 4) / (1 + depth / 60);
    EXPECT_NEAR(40 - first, leftHalf, 1.5);
    EXPECT_NEAR(last + 1 - 40, rightHalf, 1.5);
    EXPECT_TRUE(near(at(image, 40 - leftHalf / 2, 40), kGreen, 10));
    EXPECT_TRUE(near(at(image, 40 + rightHalf / 2, 40), kRed, 10));
    // The near edge is taller than the far one.
    int nearTop = -1, farTop = -1;
    for (int y = 0; y < 80 && (nearTop < 0 || farTop < 0); ++y) {
        if (nearTop < 0 && at(image, first + 1, y).a > 128) nearTop = y;
        if (farTop < 0 && at(image, last - 1, y).a > 128) farTop = y;
    }
    EXPECT_LT(nearTop, farTop);
    EXPECT_TRUE(matchesGolden(image, goldenPath("card-45")));
}

TEST(CACompositor3D, SingleSidedFacesAndTheBackFace) {
    FlipScene scene(100);
    scene.card->setDoubleSided(false);
    struct Case {
        double angle;
        bool shown;
        Pixel leftProbe;  // at (30, 40): left of the centre
    };
    // Past the quarter turn the card shows its back, mirrored: the green half on the right.
    const Case cases[] = {
        {0, true, kGreen},
        {kPi / 3, true, kGreen},
        {2 * kPi / 3, false, kClear},
        {kPi, false, kClear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        scene.card->setTransform(CATransform3DMakeRotation(c.angle, 0, 1, 0));
        auto image = compose(scene.root);
        EXPECT_EQ(at(image, 40, 40).a > 128, c.shown);
        EXPECT_TRUE(near(at(image, 36, 40), c.leftProbe, 10));
    }
    scene.card->setDoubleSided(true);
    scene.card->setTransform(CATransform3DMakeRotation(kPi, 0, 1, 0));
    auto image = compose(scene.root);
    EXPECT_TRUE(near(at(image, 30, 40), kRed, 10));
    EXPECT_TRUE(near(at(image, 50, 40), kGreen, 10));
}

TEST(CACompositor3D, ACardHingedOffTheCentreShowsItsBackBeforeItsQuarterTurn) {
    // The eye is above the root's centre; a card hinged 16 points left of it
    // and turned towards the viewer turns its back to the eye from about 75°
    // on, not from 90°: single-sided it is gone by then, double-sided its
    // back shows (its picture mirrored).
    FlipScene scene(60);
    scene.card->setAnchorPoint({0, 0.5});
    scene.card->setPosition({4, 20});
    struct Case {
        double degrees;
        bool doubleSided;
        bool shown;
    };
    const Case cases[] = {{60, false, true}, {80, false, false}, {89, false, false}, {80, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << "°, double-sided " << c.doubleSided);
        scene.card->setDoubleSided(c.doubleSided);
        scene.card->setTransform(CATransform3DMakeRotation(-c.degrees * kPi / 180, 0, 1, 0));
        EXPECT_EQ(extent(compose(scene.root), 40).first >= 0, c.shown);
    }
}

TEST(CACompositor3D, TransformLayersDoNotFlatten) {
    // Two faces back to back in a transform layer: turning the transform layer
    // by a half turn shows the back face, which a flattening layer would hide
    // behind the front one (it draws later).
    auto root = CALayer::layer();
    root->setFrame({{0, 0}, {40, 40}});
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0 / 100;
    root->setSublayerTransform(perspective);
    auto holder = CATransformLayer::layer();
    holder->setFrame({{10, 10}, {20, 20}});
    auto front = box({{0, 0}, {20, 20}}, rgb(1, 0, 0));
    auto backFace = box({{0, 0}, {20, 20}}, rgb(0, 0, 1));
    front->setDoubleSided(false);
    backFace->setDoubleSided(false);
    backFace->setTransform(CATransform3DMakeRotation(kPi, 0, 1, 0));
    holder->addSublayer(backFace);
    holder->addSublayer(front);
    root->addSublayer(holder);
    EXPECT_TRUE(near(at(compose(root), 40, 40), kRed, 10));
    holder->setTransform(CATransform3DMakeRotation(kPi, 0, 1, 0));
    EXPECT_TRUE(near(at(compose(root), 40, 40), kBlue, 10));
    holder->setTransform(CATransform3DMakeRotation(kPi / 3, 0, 1, 0));
    EXPECT_TRUE(near(at(compose(root), 40, 40), kRed, 10));
    // A transform layer draws nothing of its own.
    holder->setBackgroundColor(rgb(0, 1, 0));
    front->setHidden(true);
    holder->setTransform(CATransform3DIdentity);
    EXPECT_TRUE(near(at(compose(root), 40, 40), kClear));
}

TEST(CACompositor3D, APlaneReachingBehindTheEyeIsCut) {
    // Depth 8 and a plane 20 wide turned 80° about y: its left part passes
    // behind the eye and must not come back mirrored on the right.
    FlipScene scene(8);
    scene.card->setTransform(CATransform3DMakeRotation(80 * kPi / 180, 0, 1, 0));
    auto image = compose(scene.root);
    // The near (green) half fills the left side up to the frame's edge, the
    // far (red) half is a thin sliver right of the centre; nothing of the
    // green half shows to the right.
    bool greenOnTheRight = false;
    for (int x = 42; x < 80; ++x) {
        Pixel p = at(image, x, 40);
        if (p.g > 128 && p.r < 64) greenOnTheRight = true;
    }
    EXPECT_FALSE(greenOnTheRight);
    EXPECT_TRUE(near(at(image, 2, 40), kGreen, 10));
}

TEST(CACompositor3D, TheFlatRenderingIsKeptUntilTheSubtreeChanges) {
    FlipScene scene(60);
    scene.card->setTransform(CATransform3DMakeRotation(kPi / 6, 0, 1, 0));
    CACompositor compositor({40, 40}, 2);
    EXPECT_TRUE(compositor.needsFrame({scene.root}));
    auto first = compositor.composeFrame({scene.root});
    EXPECT_FALSE(compositor.needsFrame({scene.root}));
    // Turning the card moves the prepared plane: a new frame, same content.
    scene.card->setTransform(CATransform3DMakeRotation(-kPi / 6, 0, 1, 0));
    EXPECT_TRUE(compositor.needsFrame({scene.root}));
    auto turned = compositor.composeFrame({scene.root});
    EXPECT_TRUE(near(at(turned, 32, 40), kGreen, 10));
    // A change below the card shows in the next frame.
    scene.card->sublayers()[0]->setBackgroundColor(rgb(0, 0, 1));
    EXPECT_TRUE(compositor.needsFrame({scene.root}));
    auto changed = compositor.composeFrame({scene.root});
    EXPECT_TRUE(near(at(changed, 32, 40), kBlue, 10));
    EXPECT_TRUE(compositor.needsFrame({scene.root, scene.card}));
}

namespace {

// Cards showing a picture with hard edges, turned in perspective over a backdrop, the first with a badge on
// it: the scene of the kept warp canvas and flat renderings below. Each frame warps every card into the same
// canvas, which must be clear again for the next; the cards stay from frame to frame, and so do their flat
// renderings while nothing on them changes.
struct TurnedCardsScene {
    double scale = 2;
    std::vector<CGRect> frames = {{{8.25, 6.5}, {24, 18}}};
    std::vector<CATransform3D> turns = {CATransform3DMakeRotation(kPi / 4, 0, 1, 0)};
    double opacity = 1;
    CGRect badgeFrame = {{3, 3}, {6, 5}};
    std::shared_ptr<CALayer> root = box({{0, 0}, {40, 40}}, rgb(0.2, 0.3, 0.4));
    std::shared_ptr<CALayer> badge = box(badgeFrame, rgb(0.9, 0.8, 0.1));
    std::vector<std::shared_ptr<CALayer>> cards;
    std::shared_ptr<CGImage> frameImage() {
        CATransform3D perspective = CATransform3DIdentity;
        perspective.m34 = -1.0 / 50;
        root->setSublayerTransform(perspective);
        while (cards.size() > frames.size()) {
            cards.back()->removeFromSuperlayer();
            cards.pop_back();
        }
        while (cards.size() < frames.size()) {
            auto card = CALayer::layer();
            card->setContents(gridImage(static_cast<uint32_t>(cards.size()) + 4));
            if (cards.empty()) card->addSublayer(badge);
            root->addSublayer(card);
            cards.push_back(card);
        }
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Framed unturned: a turned layer's frame keeps its size.
            cards[i]->setTransform(CATransform3DIdentity);
            cards[i]->setFrame(frames[i]);
            cards[i]->setTransform(turns[i]);
            cards[i]->setOpacity(static_cast<float>(opacity));
        }
        badge->setFrame(badgeFrame);
        CACompositor compositor({40, 40}, scale);
        return compositor.composeFrame({root});
    }
};

}  // namespace

// The canvas a warp draws into is kept for the warps after it, and a card's flat rendering for the frames after
// it while nothing on the card changes: whatever the warp before drew there, a frame is the one composed with
// nothing kept.
TEST(CACompositor3D, AWarpAfterAnotherIsTheWarpDrawnAfresh) {
    const SceneChange<TurnedCardsScene> changes[] = {
        {"turned further", [](TurnedCardsScene& s) { s.turns[0] = CATransform3DMakeRotation(kPi / 3, 0, 1, 0); }},
        {"turned the other way",
         [](TurnedCardsScene& s) { s.turns[0] = CATransform3DMakeRotation(-kPi / 5, 0, 1, 0); }},
        {"turned about x", [](TurnedCardsScene& s) { s.turns[0] = CATransform3DMakeRotation(kPi / 4, 1, 0.2, 0); }},
        {"moved by a fraction of a pixel", [](TurnedCardsScene& s) { s.frames[0].origin.x += 0.3; }},
        {"made smaller",
         [](TurnedCardsScene& s) {
             s.frames[0] = {{14, 12}, {10, 8}};
         }},
        // Where a pixel sees only what lies well beyond the picture (along the edges of a plane seen nearly
        // edge-on), the warp leaves it as it finds it: within a canvas smaller than the one before.
        {"nearly edge-on and shorter",
         [](TurnedCardsScene& s) {
             s.frames[0] = {{8.25, 10.5}, {24, 12}};
             s.turns[0] = CATransform3DMakeRotation(88 * kPi / 180, 0, 1, 0);
         }},
        {"its badge moved",
         [](TurnedCardsScene& s) {
             s.badgeFrame.origin = {12, 9};
         }},
        {"its badge reaching beyond its edge",
         [](TurnedCardsScene& s) {
             s.badgeFrame.origin = {20, -3};
         }},
        {"translucent", [](TurnedCardsScene& s) { s.opacity = 0.6; }},
        {"at another screen scale", [](TurnedCardsScene& s) { s.scale = 3; }},
        {"a second card turned beside it",
         [](TurnedCardsScene& s) {
             s.frames = {{{2, 4}, {16, 30}}, {{21, 6}, {16, 26}}};
             s.turns = {CATransform3DMakeRotation(kPi / 3, 0, 1, 0), CATransform3DMakeRotation(-kPi / 6, 1, 1, 0)};
         }},
    };
    expectChangesComposedAsAfresh(changes, CARendererForgetKeptPictures);
}

TEST(CALayerRenderInContext, DrawsTheModelTreeAtTheContextsTransform) {
    auto layer = box({{100, 100}, {20, 10}}, rgb(1, 0, 0));
    layer->setOpacity(1);
    layer->addSublayer(box({{10, 0}, {10, 10}}, rgb(0, 0, 1)));
    auto context = CGBitmapContextCreate(nullptr, 40, 20, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    // The UI kit's top-down space at scale 2.
    CGContextTranslateCTM(context, 0, 20);
    CGContextScaleCTM(context, 2, -2);
    layer->renderInContext(context);
    auto image = context->makeImage();
    // The layer's position plays no part: its bounds start at the context's origin.
    EXPECT_TRUE(near(at(image, 5, 5), kRed));
    EXPECT_TRUE(near(at(image, 30, 15), kBlue));
}

TEST(CALayerRenderInContext, ASingleSidedLayerFacesAContextWhoseYGoesUp) {
    // A bitmap context's own space has y up: the layer comes out upside down
    // there, but it is still seen from the front.
    auto layer = box({{0, 0}, {20, 10}}, rgb(1, 0, 0));
    layer->setDoubleSided(false);
    layer->addSublayer(box({{0, 0}, {20, 5}}, rgb(0, 0, 1)));
    auto context = CGBitmapContextCreate(nullptr, 20, 10, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    layer->renderInContext(context);
    auto image = context->makeImage();
    EXPECT_TRUE(near(at(image, 10, 2), kRed));
    EXPECT_TRUE(near(at(image, 10, 8), kBlue));
}

}  // namespace composition_tests

// The 3-D path's warp of a flat rendering onto the frame, checked pixel by
// pixel against the plane's exact map: where each pixel's content comes from,
// seams between the pieces it is drawn in, and planes seen edge-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"

namespace warp_tests {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kScreenScale = 2;
constexpr CGSize kScreenSize = {60, 60};
constexpr double kCardSide = 32;

// A 64 x 64-pixel picture whose red grows by 4 a pixel to the right and whose
// green grows by 4 a pixel downwards: a pixel's colour tells where in the
// picture it was taken from.
CGImageRef rampImage() {
    std::vector<uint32_t> pixels(64 * 64);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) pixels[y * 64 + x] = 0xFF000000u | (4 * x) << 16 | (4 * y) << 8;
    }
    return CGImage::imageWithPixels(64, 64, pixels.data(), 64 * 4, true);
}

// A square card at the centre of a root whose sublayer transform has
// perspective of the given depth, turned by the given rotation.
struct TurnedCard {
    std::shared_ptr<CALayer> root = CALayer::layer();
    std::shared_ptr<CALayer> card = CALayer::layer();
    TurnedCard(double depth, const CATransform3D& turn) {
        root->setFrame({{0, 0}, kScreenSize});
        CATransform3D perspective = CATransform3DIdentity;
        perspective.m34 = -1 / depth;
        root->setSublayerTransform(perspective);
        card->setFrame(
            {{(kScreenSize.width - kCardSide) / 2, (kScreenSize.height - kCardSide) / 2}, {kCardSide, kCardSide}});
        card->setTransform(turn);
        root->addSublayer(card);
    }
    void fill(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) const {
        const CGFloat components[] = {red, green, blue, alpha};
        card->setBackgroundColor(CGColorCreate(CGColorSpaceCreateDeviceRGB(), components));
    }
    std::shared_ptr<CGImage> compose() const {
        CACompositor compositor(kScreenSize, kScreenScale);
        return compositor.composeFrame({root});
    }
    // Where a point of the card lands in the frame, in pixels.
    CGPoint framePixelOf(CGPoint p) const {
        CGPoint q = root->convertPointFromLayer(p, card.get());
        return {q.x * kScreenScale, q.y * kScreenScale};
    }
};

bool insideCard(CGPoint p, double margin) {
    return p.x >= margin && p.x <= kCardSide - margin && p.y >= margin && p.y <= kCardSide - margin;
}

// Whether a frame pixel lies wholly on the card, well away from its edges
// (where the picture fades and the edge is smoothed).
bool wellInside(const TurnedCard& scene, int x, int y) {
    for (double dx : {-0.5, 0.5}) {
        for (double dy : {-0.5, 0.5}) {
            CGPoint corner = scene.card->convertPointFromLayer(
                {(x + 0.5 + dx) / kScreenScale, (y + 0.5 + dy) / kScreenScale}, scene.root.get());
            if (!insideCard(corner, 0.75)) return false;
        }
    }
    return true;
}

struct Turn {
    const char* name;
    double depth;
    CATransform3D transform;
};

// Lines of equal depth across the card in several directions, mild and strong perspective, the
// card whole and partly beyond the frame.
std::vector<Turn> turns() {
    return {
        {"60 degrees about y", 60, CATransform3DMakeRotation(kPi / 3, 0, 1, 0)},
        {"-50 degrees about x", 60, CATransform3DMakeRotation(-50 * kPi / 180, 1, 0, 0)},
        {"55 degrees about a diagonal", 50, CATransform3DMakeRotation(55 * kPi / 180, 1, 1, 0)},
        {"about x and y, then about z", 45,
         CATransform3DRotate(CATransform3DMakeRotation(0.4, 0, 0, 1), 1.0, 0.3, 1, 0)},
        {"80 degrees about y, strongly foreshortened", 40, CATransform3DMakeRotation(80 * kPi / 180, 0, 1, 0)},
        {"close to the eye", 20, CATransform3DMakeRotation(kPi / 3, 0, 1, 0)},
        // Rows cut short by the frame's edge.
        {"-60 degrees about y, partly beyond the right edge", 60,
         CATransform3DConcat(CATransform3DMakeRotation(-kPi / 3, 0, 1, 0), CATransform3DMakeTranslation(22, 0, 0))},
        {"50 degrees about x and 20 about y, partly beyond the left edge", 50,
         CATransform3DConcat(CATransform3DRotate(CATransform3DMakeRotation(0.35, 0, 1, 0), 50 * kPi / 180, 1, 0, 0),
                             CATransform3DMakeTranslation(-20, 0, 0))},
    };
}

struct Pixel {
    int a, r, g, b;
};

Pixel pixelAt(const CGImageRef& image, int x, int y) {
    uint32_t p = image->pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

// Calls visit(x, y) for every pixel of the image.
template <class Visit>
void eachPixel(const CGImageRef& image, Visit visit) {
    for (int y = 0; y < static_cast<int>(image->height()); ++y) {
        for (int x = 0; x < static_cast<int>(image->width()); ++x) visit(x, y);
    }
}

// A 64 x 64-pixel picture of premultiplied noise: its outer ring of pixels
// clear, the next ring half transparent, every other pixel a colour of its
// own, so that a pixel taken from the wrong place, in the wrong order or
// with its channels mixed shows.
CGImageRef noiseImage() {
    std::vector<uint32_t> pixels(64 * 64);
    uint32_t seed = 12345;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            int ring = std::min(std::min(x, y), std::min(63 - x, 63 - y));
            uint32_t alpha = ring == 0 ? 0 : ring == 1 ? 128 : 255;
            seed = seed * 1664525u + 1013904223u;
            uint32_t r = (seed >> 24) * alpha / 255, g = ((seed >> 16) & 0xFF) * alpha / 255,
                     b = ((seed >> 8) & 0xFF) * alpha / 255;
            pixels[y * 64 + x] = alpha << 24 | r << 16 | g << 8 | b;
        }
    }
    return CGImage::imageWithPixels(64, 64, pixels.data(), 64 * 4, false);
}

}  // namespace

TEST(CAWarp, EachPixelShowsThePointOfThePlaneSeenThere) {
    // The picture is drawn pixel for pixel into the card (64 pixels on 32
    // points at scale 2), so a bilinear sample of its ramps at card point
    // (x, y) has red 8x - 2 and green 8y - 2. From a frame pixel's colour
    // follows the card point it shows, and from that where the plane's exact
    // map puts that point: it must be the pixel itself, within the warp's
    // tolerance, beyond what one step of the colours spans there (more where
    // the plane comes nearer the eye). Maps off by a pixel fail here.
    for (const Turn& turn : turns()) {
        SCOPED_TRACE(turn.name);
        TurnedCard scene(turn.depth, turn.transform);
        scene.card->setContents(rampImage());
        scene.card->setContentsScale(2);
        auto image = scene.compose();
        double worst = 0;
        int checked = 0;
        eachPixel(image, [&](int x, int y) {
            if (!wellInside(scene, x, y)) return;
            Pixel p = pixelAt(image, x, y);
            EXPECT_EQ(p.a, 255) << "at " << x << ", " << y;
            CGPoint shownAt = {(p.r + 2) / 8.0, (p.g + 2) / 8.0};
            CGPoint shown = scene.framePixelOf(shownAt);
            CGPoint redStep = scene.framePixelOf({shownAt.x + 1 / 8.0, shownAt.y});
            CGPoint greenStep = scene.framePixelOf({shownAt.x, shownAt.y + 1 / 8.0});
            double step = std::hypot(redStep.x - shown.x, redStep.y - shown.y) +
                          std::hypot(greenStep.x - shown.x, greenStep.y - shown.y);
            double off = std::hypot(shown.x - (x + 0.5), shown.y - (y + 0.5));
            worst = std::max(worst, off - step);
            ++checked;
        });
        EXPECT_GT(checked, 300);
        EXPECT_LT(worst, 0.35);
    }
}

TEST(CAWarp, NoSeamsShowInATranslucentPlane) {
    // Half-transparent red: a pixel drawn twice comes out more opaque, one
    // left out more transparent, wherever the plane's pieces meet.
    for (const Turn& turn : turns()) {
        SCOPED_TRACE(turn.name);
        TurnedCard scene(turn.depth, turn.transform);
        scene.fill(1, 0, 0, 0.5);
        auto image = scene.compose();
        int checked = 0, uneven = 0;
        eachPixel(image, [&](int x, int y) {
            if (!wellInside(scene, x, y)) return;
            Pixel p = pixelAt(image, x, y);
            bool even = std::abs(p.a - 128) <= 1 && std::abs(p.r - 128) <= 1;
            EXPECT_TRUE(even || uneven > 0) << "at " << x << ", " << y << ": alpha " << p.a << ", red " << p.r;
            uneven += !even;
            ++checked;
        });
        EXPECT_EQ(uneven, 0);
        EXPECT_GT(checked, 300);
    }
}

TEST(CAWarp, EdgesLookAsTheyDoOnAFlatPlane) {
    // A card at fractional points, so that its edges cover parts of pixels,
    // flat and then turned by a ten-thousandth of a degree: the turned one takes
    // the 3-D path, and its edges must be as smooth as the flat one's, not
    // faded once more by sampling beyond the picture's edge.
    TurnedCard scene(60, CATransform3DIdentity);
    scene.card->setFrame({{14.3, 13.8}, {kCardSide, kCardSide}});
    scene.fill(0, 1, 0, 1);
    auto flat = scene.compose();
    scene.card->setTransform(CATransform3DMakeRotation(0.0001 * kPi / 180, 0, 1, 0));
    auto turned = scene.compose();
    int edgePixels = 0, unlike = 0;
    eachPixel(flat, [&](int x, int y) {
        Pixel a = pixelAt(flat, x, y), b = pixelAt(turned, x, y);
        edgePixels += a.a > 0 && a.a < 255;
        bool alike = std::abs(a.a - b.a) <= 3 && std::abs(a.g - b.g) <= 3;
        EXPECT_TRUE(alike || unlike > 0) << "at " << x << ", " << y << ": alpha " << b.a << " where flat " << a.a;
        unlike += !alike;
    });
    EXPECT_EQ(unlike, 0);
    EXPECT_GT(edgePixels, 200);
}

TEST(CAWarp, APictureTurnedByAHairKeepsEveryPixel) {
    // The noise picture pixel for pixel on a card at whole points, flat and
    // then turned by a ten-thousandth of a degree, about each axis: the
    // turned card's pixels are sampled at the picture's own pixels, its clear
    // and half transparent edges too, so it must show the flat card's
    // picture, pixel for pixel and channel for channel. A position a hair
    // short of a pixel's centre takes 1/128 of its neighbours in each
    // direction: up to 4 levels of noise.
    const Turn hairs[] = {
        {"about y", 60, CATransform3DMakeRotation(0.0001 * kPi / 180, 0, 1, 0)},
        {"about x", 60, CATransform3DMakeRotation(0.0001 * kPi / 180, 1, 0, 0)},
    };
    for (const Turn& turn : hairs) {
        SCOPED_TRACE(turn.name);
        TurnedCard scene(turn.depth, CATransform3DIdentity);
        scene.card->setContents(noiseImage());
        scene.card->setContentsScale(2);
        auto flat = scene.compose();
        scene.card->setTransform(turn.transform);
        auto turned = scene.compose();
        int drawn = 0, unlike = 0;
        eachPixel(flat, [&](int x, int y) {
            Pixel a = pixelAt(flat, x, y), b = pixelAt(turned, x, y);
            drawn += a.a > 0;
            bool alike = std::abs(a.a - b.a) <= 4 && std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 &&
                         std::abs(a.b - b.b) <= 4;
            EXPECT_TRUE(alike || unlike > 0)
                << "at " << x << ", " << y << ": " << b.a << " " << b.r << " " << b.g << " " << b.b << " where flat "
                << a.a << " " << a.r << " " << a.g << " " << a.b;
            unlike += !alike;
        });
        EXPECT_EQ(unlike, 0);
        EXPECT_GT(drawn, 60 * 60);
    }
}

TEST(CAWarp, APlaneNearlyEdgeOnStaysWithinItsOutlineAndTranslucent) {
    // Turned to within a degree or two of edge-on, the card is a sliver a few
    // pixels wide whose rows step through the picture many pixels at a
    // time: it must still be drawn, only where its outline lies, and no
    // more opaque than its half-transparent red.
    const Turn slivers[] = {
        {"88 degrees about y", 60, CATransform3DMakeRotation(88 * kPi / 180, 0, 1, 0)},
        {"89 degrees about x, close to the eye", 20, CATransform3DMakeRotation(89 * kPi / 180, 1, 0, 0)},
        {"-87 degrees about a diagonal", 40, CATransform3DMakeRotation(-87 * kPi / 180, 1, 1, 0)},
    };
    for (const Turn& turn : slivers) {
        SCOPED_TRACE(turn.name);
        TurnedCard scene(turn.depth, turn.transform);
        scene.fill(1, 0, 0, 0.5);
        auto image = scene.compose();
        // The outline's bounds in the frame, a pixel beyond for its smoothed edges.
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (CGPoint corner :
             {CGPoint{0, 0}, CGPoint{kCardSide, 0}, CGPoint{0, kCardSide}, CGPoint{kCardSide, kCardSide}}) {
            CGPoint p = scene.framePixelOf(corner);
            left = std::min(left, p.x - 1);
            top = std::min(top, p.y - 1);
            right = std::max(right, p.x + 1);
            bottom = std::max(bottom, p.y + 1);
        }
        int drawn = 0, wrong = 0;
        eachPixel(image, [&](int x, int y) {
            Pixel p = pixelAt(image, x, y);
            if (p.a == 0) return;
            ++drawn;
            bool inside = x + 1 > left && x < right && y + 1 > top && y < bottom;
            bool translucent = p.a <= 129 && p.r <= p.a && p.g == 0 && p.b == 0;
            EXPECT_TRUE((inside && translucent) || wrong > 0)
                << "at " << x << ", " << y << ": alpha " << p.a << ", red " << p.r << (inside ? "" : ", outside");
            wrong += !(inside && translucent);
        });
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(drawn, 30);
    }
}

TEST(CAWarp, APlaneSeenEdgeOnDrawsNothing) {
    const Turn edgeOn[] = {
        {"a quarter turn about y", 60, CATransform3DMakeRotation(kPi / 2, 0, 1, 0)},
        {"a quarter turn about x", 60, CATransform3DMakeRotation(kPi / 2, 1, 0, 0)},
        {"three quarters about y", 60, CATransform3DMakeRotation(3 * kPi / 2, 0, 1, 0)},
        {"a quarter turn about a diagonal, close to the eye", 20, CATransform3DMakeRotation(kPi / 2, 1, 1, 0)},
    };
    for (const Turn& turn : edgeOn) {
        SCOPED_TRACE(turn.name);
        TurnedCard scene(turn.depth, turn.transform);
        scene.fill(0, 0, 1, 1);
        auto image = scene.compose();
        int drawn = 0;
        eachPixel(image, [&](int x, int y) { drawn += pixelAt(image, x, y).a > 0; });
        EXPECT_EQ(drawn, 0);
    }
}

}  // namespace warp_tests

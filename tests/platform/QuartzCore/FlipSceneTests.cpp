// The flip kit's scene built from plain layers: a deck of three frames, the
// top frame's upper half (a transform layer with four single-sided faces)
// turning down about the frame's centre line towards the viewer to reveal the
// frame below it, shown at fixed positions of its half-turn; and the step
// back, in which the bottom frame is raised below the top one and the top
// frame's lower half turns up to reveal it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransformLayer.h"
#include "QuartzCore/NSValue+CATransform3D.h"
#include "TestSupportImages/ImageComparison.h"

namespace flip_scene_tests {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

namespace {

constexpr double kPi = std::numbers::pi;

CGImageRef solid(uint32_t argb) { return CGImage::imageWithPixels(1, 1, &argb, 4, true); }

CGColorRef black() {
    const CGFloat components[] = {0, 0, 0, 1};
    return CGColorCreate(CGColorSpaceCreateDeviceRGB(), components);
}

// A face or shade of a half: the half's size, single-sided.
std::shared_ptr<CALayer> face(CGSize size) {
    auto layer = CALayer::layer();
    layer->setFrame({{0, 0}, size});
    layer->setDoubleSided(false);
    return layer;
}

struct Half {
    std::shared_ptr<CATransformLayer> layer = CATransformLayer::layer();
    std::shared_ptr<CALayer> front, frontShade, back, backShade;

    // The upper half turns about its bottom edge, the lower about its top edge.
    Half(bool upper, CGSize frame, CGImageRef picture) {
        CGSize size = {frame.width, frame.height / 2};
        layer->setBounds({{0, 0}, size});
        layer->setAnchorPoint({0.5, upper ? 1.0 : 0.0});
        layer->setPosition({frame.width / 2, frame.height / 2});
        front = face(size);
        front->setContents(picture);
        frontShade = face(size);
        frontShade->setBackgroundColor(black());
        frontShade->setOpacity(0);
        back = face(size);
        back->setTransform(CATransform3DMakeRotation(kPi, 1, 0, 0));
        backShade = face(size);
        backShade->setBackgroundColor(black());
        backShade->setOpacity(0);
        backShade->setTransform(CATransform3DMakeRotation(kPi, 1, 0, 0));
        for (const auto& l : {front, frontShade, back, backShade}) layer->addSublayer(l);
    }
};

struct Frame {
    std::shared_ptr<CALayer> root = CALayer::layer();
    Half upper, lower;
    Frame(CGSize size, CGImageRef top, CGImageRef bottom) : upper(true, size, top), lower(false, size, bottom) {
        root->setFrame({{0, 0}, size});
        root->addSublayer(upper.layer);
        root->addSublayer(lower.layer);
    }
};

// An 80 x 40-point frame at (10, 10) of a 100 x 60-point screen at scale 2;
// its centre line is y = 30. The top frame is red over yellow, the one below
// green over blue, the bottom one cyan over magenta.
struct FlipScene {
    static constexpr double kDepth = 200;
    std::shared_ptr<CALayer> screen = CALayer::layer();
    std::shared_ptr<CALayer> deck = CALayer::layer();
    Frame bottom{{80, 40}, solid(0xFF00FFFF), solid(0xFFFF00FF)};
    Frame below{{80, 40}, solid(0xFF00FF00), solid(0xFF0000FF)};
    Frame top{{80, 40}, solid(0xFFFF0000), solid(0xFFFFFF00)};
    FlipScene() {
        screen->setFrame({{0, 0}, {100, 60}});
        deck->setFrame({{10, 10}, {80, 40}});
        screen->addSublayer(deck);
        deck->addSublayer(bottom.root);
        deck->addSublayer(below.root);
        deck->addSublayer(top.root);
        // The step begins: the turning half rises, its back face takes the
        // lower half of the frame below.
        top.upper.layer->setZPosition(100);
        top.upper.layer->setSublayerTransform(perspective());
        top.upper.back->setContents(below.lower.front->contents());
    }
    static CATransform3D perspective() {
        CATransform3D p = CATransform3DIdentity;
        p.m34 = -1 / kDepth;
        return p;
    }
    // Position 0 to 10 of the half-turn, with the shade of that position.
    void turnTo(double position) {
        top.upper.layer->setTransform(CATransform3DRotate(perspective(), -kPi * position / 10, 1, 0, 0));
        double shade = position <= 5 ? position / 10 : (10 - position) / 10;
        top.upper.frontShade->setOpacity(position <= 5 ? static_cast<float>(shade) : 0);
        top.upper.backShade->setOpacity(position > 5 ? static_cast<float>(shade) : 0);
    }
    CGImageRef compose() {
        CACompositor compositor({100, 60}, 2);
        return compositor.composeFrame({screen});
    }
    CGImageRef composeAt(double time) {
        CACompositor compositor({100, 60}, 2);
        return compositor.composeFrame({screen}, time);
    }
};

// One step of the half-turn as the flip kit animates it: the half turns from
// `from` to `to` (radians about x) in `duration` seconds, linear, held at its
// end; shade A darkens to 0.5 in the first half of the step, shade B (standing
// at 0.5 until it begins) lightens to 0 in the second. The scene's set-up is
// committed first, then the step's animations in a transaction of their own,
// so that they begin now.
void animateStep(const std::shared_ptr<CALayer>& half, double from, double to, const std::shared_ptr<CALayer>& shadeA,
                 const std::shared_ptr<CALayer>& shadeB, double duration) {
    auto turn = CABasicAnimation::animationWithKeyPath("transform");
    turn->setFromValue(valueWithCATransform3D(CATransform3DRotate(FlipScene::perspective(), from, 1, 0, 0)));
    turn->setToValue(valueWithCATransform3D(CATransform3DRotate(FlipScene::perspective(), to, 1, 0, 0)));
    turn->setDuration(duration);
    turn->setRemovedOnCompletion(false);
    turn->setFillMode(kCAFillModeForwards);
    auto shade = [&](const std::shared_ptr<CALayer>& layer, double a, double b, double offset, const char* fill) {
        auto animation = CABasicAnimation::animationWithKeyPath("opacity");
        animation->setFromValue(NSNumber::numberWithDouble(a));
        animation->setToValue(NSNumber::numberWithDouble(b));
        animation->setBeginTime(layer->convertTimeFromLayer(CACurrentMediaTime(), nullptr) + offset);
        animation->setDuration(duration / 2);
        animation->setRemovedOnCompletion(false);
        animation->setFillMode(fill);
        layer->addAnimation(animation, "opacity");
    };
    CATransaction::flush();
    CATransaction::begin();
    half->addAnimation(turn, "transform");
    shade(shadeA, 0, 0.5, 0, kCAFillModeForwards.c_str());
    shade(shadeB, 0.5, 0, duration / 2, kCAFillModeBackwards.c_str());
    CATransaction::commit();
}

// The pixel at a point of the screen, as 0xAARRGGBB.
uint32_t at(const CGImageRef& image, double x, double y) {
    return image->pixelAt(static_cast<std::size_t>(x * 2), static_cast<std::size_t>(y * 2));
}

::testing::AssertionResult near(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 8) {
            char text[64];
            std::snprintf(text, sizeof text, "%08X is not %08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

constexpr uint32_t kRed = 0xFFFF0000, kYellow = 0xFFFFFF00, kGreen = 0xFF00FF00, kMagenta = 0xFFFF00FF;
// Red and blue under a black shade of opacity 0.3.
constexpr uint32_t kShadedRed = 0xFFB30000, kShadedBlue = 0xFF0000B3;

}  // namespace

TEST(FlipScene, FacesAtPositionsThreeFiveAndSeven) {
    FlipScene scene;
    struct Probe {
        CGPoint point;
        uint32_t colour;
        const char* what;
    };
    struct Case {
        double position;
        std::vector<Probe> probes;
    };
    // At 3 the upper half has turned by 54°: its top edge came 16 points
    // towards the viewer and shows at y = 17.2, wider than the frame (6.5 to
    // 93.5). At 5 it stands on edge. At 7 its back face lies over the lower
    // half down to y = 42.8, again wider than the frame.
    const Case cases[] = {
        {0, {{{50, 20}, kRed, "front face"}, {{50, 40}, kYellow, "lower half"}}},
        {3,
         {{{50, 25}, kShadedRed, "front face under its shade"},
          {{8, 18.5}, kShadedRed, "front face beyond the frame's edge"},
          {{50, 14}, kGreen, "the frame below, above the turning face"},
          {{50, 40}, kYellow, "lower half"}}},
        {5,
         {{{50, 20}, kGreen, "the frame below"},
          {{50, 29}, kGreen, "the frame below"},
          {{50, 40}, kYellow, "lower half"}}},
        {7,
         {{{50, 35}, kShadedBlue, "back face under its shade"},
          {{8, 41.5}, kShadedBlue, "back face beyond the frame's edge"},
          {{50, 46}, kYellow, "lower half below the face"},
          {{50, 20}, kGreen, "the frame below"}}},
        {10, {{{50, 20}, kGreen, "the frame below"}, {{50, 40}, 0xFF0000FF, "back face flat on the lower half"}}},
    };
    for (const auto& c : cases) {
        scene.turnTo(c.position);
        auto image = scene.compose();
        for (const auto& probe : c.probes) {
            EXPECT_TRUE(near(at(image, probe.point.x, probe.point.y), probe.colour))
                << "position " << c.position << ": " << probe.what;
        }
    }
}

TEST(FlipScene, HalfTurnAtQuarterHalfAndThreeQuarters) {
    FlipScene scene;
    const std::pair<double, const char*> positions[] = {
        {2.5, "flip-quarter"}, {5, "flip-half"}, {7.5, "flip-three-quarters"}};
    for (const auto& [position, name] : positions) {
        scene.turnTo(position);
        EXPECT_TRUE(matchesGolden(scene.compose(), goldenPath(name)));
    }
}

// The step as animations under the manual clock: a frame taken at time t of a
// one-second linear step shows what the half shows at position 10 t.
TEST(FlipScene, AnimatedStepsInBothDirections) {
    NSManualClock clock;
    struct Probe {
        double time;
        CGPoint point;
        uint32_t colour;
        const char* what;
    };
    {
        SCOPED_TRACE("forwards: the upper half falls towards the viewer");
        FlipScene scene;
        const double start = CACurrentMediaTime();
        animateStep(scene.top.upper.layer, 0, -kPi, scene.top.upper.frontShade, scene.top.upper.backShade, 1);
        const Probe probes[] = {
            {0, {50, 20}, kRed, "front face"},
            {0, {50, 40}, kYellow, "lower half"},
            {0.3, {50, 25}, kShadedRed, "front face under its shade"},
            {0.3, {8, 18.5}, kShadedRed, "front face beyond the frame's edge: nearer the viewer"},
            {0.3, {50, 14}, kGreen, "the frame below, above the turning face"},
            {0.5, {50, 20}, kGreen, "the frame below, the half on edge"},
            {0.7, {50, 35}, kShadedBlue, "back face under its shade"},
            {0.7, {8, 41.5}, kShadedBlue, "back face beyond the frame's edge"},
            {0.7, {50, 20}, kGreen, "the frame below"},
            {1, {50, 20}, kGreen, "the frame below"},
            {1, {50, 40}, 0xFF0000FF, "back face flat on the lower half"},
            {5, {50, 40}, 0xFF0000FF, "held at the end"},
        };
        for (const auto& probe : probes) {
            auto image = scene.composeAt(start + probe.time);
            EXPECT_TRUE(near(at(image, probe.point.x, probe.point.y), probe.colour))
                << "at " << probe.time << " s: " << probe.what;
        }
        // The model is untouched: without the animations the half lies flat, unshaded.
        for (const std::shared_ptr<CALayer>& layer :
             {std::shared_ptr<CALayer>(scene.top.upper.layer), scene.top.upper.frontShade, scene.top.upper.backShade}) {
            layer->removeAllAnimations();
        }
        EXPECT_TRUE(near(at(scene.composeAt(start + 0.5), 50, 20), kRed));
    }
    {
        SCOPED_TRACE("backwards: the lower half rises towards the viewer");
        FlipScene scene;
        // The step back reveals the bottom frame: it is raised to lie directly
        // below the top one, and the lower half turns instead, its back face
        // showing the bottom frame's upper half.
        scene.deck->insertSublayerBelow(scene.bottom.root, scene.top.root.get());
        auto& lower = scene.top.lower;
        scene.top.upper.layer->setZPosition(0);
        scene.top.upper.layer->setSublayerTransform(CATransform3DIdentity);
        lower.layer->setZPosition(100);
        lower.layer->setSublayerTransform(FlipScene::perspective());
        lower.back->setContents(scene.bottom.upper.front->contents());
        const double start = CACurrentMediaTime();
        animateStep(lower.layer, 0, kPi, lower.frontShade, lower.backShade, 1);
        // Mirrored about the centre line y = 30 from the forwards step, with
        // the bottom frame (cyan over magenta) where the frame below was.
        const Probe probes[] = {
            {0, {50, 40}, kYellow, "front face"},
            {0.3, {50, 35}, 0xFFB3B300, "front face under its shade"},
            {0.3, {8, 41.5}, 0xFFB3B300, "front face beyond the frame's edge: nearer the viewer"},
            {0.3, {50, 46}, kMagenta, "the bottom frame, under the turning face"},
            {0.5, {50, 40}, kMagenta, "the bottom frame, the half on edge"},
            {0.7, {50, 25}, 0xFF00B3B3, "back face under its shade"},
            {0.7, {8, 18.5}, 0xFF00B3B3, "back face beyond the frame's edge"},
            {0.7, {50, 14}, kRed, "upper half above the face"},
            {1, {50, 20}, 0xFF00FFFF, "back face flat on the upper half"},
            {1, {50, 40}, kMagenta, "the bottom frame"},
        };
        for (const auto& probe : probes) {
            auto image = scene.composeAt(start + probe.time);
            EXPECT_TRUE(near(at(image, probe.point.x, probe.point.y), probe.colour))
                << "at " << probe.time << " s: " << probe.what;
        }
    }
}

}  // namespace flip_scene_tests

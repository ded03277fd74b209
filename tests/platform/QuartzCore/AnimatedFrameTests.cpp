// Frames of animated layer trees taken at times of the manual clock: each
// layer shows its presentation values at the frame's time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransformLayer.h"
#include "QuartzCore/CATransition.h"
#include "QuartzCore/NSValue+CATransform3D.h"

namespace animated_frame_tests {

namespace {

constexpr double kPi = std::numbers::pi;

CGColorRef colour(double r, double g, double b) {
    const CGFloat components[] = {r, g, b, 1};
    return CGColorCreate(CGColorSpaceCreateDeviceRGB(), components);
}

std::shared_ptr<CALayer> box(CGRect frame, const CGColorRef& background) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    layer->setBackgroundColor(background);
    return layer;
}

CATransform3D perspective(double depth) {
    CATransform3D p = CATransform3DIdentity;
    p.m34 = -1 / depth;
    return p;
}

std::shared_ptr<CABasicAnimation> basic(const std::string& keyPath, id from, id to, double duration,
                                        const NSStringConstant& timing = kCAMediaTimingFunctionLinear) {
    auto animation = CABasicAnimation::animationWithKeyPath(keyPath);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    animation->setDuration(duration);
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(timing));
    return animation;
}

id number(double value) { return NSNumber::numberWithDouble(value); }
id transform(const CATransform3D& t) { return valueWithCATransform3D(t); }

// Commits what was set up, then adds the animations in a transaction of
// their own, so that they begin now.
void addNow(const std::vector<std::pair<std::shared_ptr<CALayer>, std::shared_ptr<CAAnimation>>>& animations) {
    CATransaction::flush();
    CATransaction::begin();
    for (const auto& [layer, animation] : animations) layer->addAnimation(animation, "");
    CATransaction::commit();
}

// A frame of a screen of size points at scale 1, taken at a media time.
CGImageRef frameAt(const std::shared_ptr<CALayer>& root, double time) {
    CACompositor compositor(root->bounds().size, 1);
    return compositor.composeFrame({root}, time);
}

::testing::AssertionResult pixelNear(const CGImageRef& image, CGPoint point, uint32_t expected) {
    uint32_t actual = image->pixelAt(static_cast<std::size_t>(point.x), static_cast<std::size_t>(point.y));
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 8) {
            char text[96];
            std::snprintf(text, sizeof text, "%08X at (%g, %g) is not %08X", actual, point.x, point.y, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Probe {
    double time;  // after the animations began
    CGPoint point;
    uint32_t colour;
};

void expectProbes(const std::shared_ptr<CALayer>& root, double start, const std::vector<Probe>& probes) {
    for (const auto& probe : probes) {
        EXPECT_TRUE(pixelNear(frameAt(root, start + probe.time), probe.point, probe.colour))
            << "at " << probe.time << " s";
    }
}

constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class AnimatedFrames : public testing::Test {
protected:
    NSManualClock clock;
    double start = CACurrentMediaTime();
};

}  // namespace

TEST_F(AnimatedFrames, OpacityPositionAndColourAtTimesOfTheClock) {
    auto root = box({{0, 0}, {40, 20}}, colour(1, 1, 1));
    auto fading = box({{0, 0}, {10, 10}}, colour(1, 0, 0));
    auto moving = box({{0, 10}, {10, 10}}, colour(0, 0, 1));
    auto tinted = box({{30, 0}, {10, 10}}, colour(0, 0, 1));
    for (const auto& layer : {fading, moving, tinted}) root->addSublayer(layer);
    addNow({{fading, basic("opacity", number(1), number(0), 1)},
            {moving, basic("position.x", number(5), number(25), 1)},
            {tinted, basic("backgroundColor", colour(1, 0, 0), colour(0, 0, 1), 1)}});
    expectProbes(root, start,
                 {
                     {0, {5, 5}, kRed},
                     {0.25, {5, 5}, 0xFFFF4040},
                     {0.5, {5, 5}, 0xFFFF8080},
                     {0.99, {5, 5}, 0xFFFFFDFD},
                     {1, {5, 5}, kRed},  // over: the model shows again
                     {0, {2, 15}, kBlue},
                     {0.5, {2, 15}, kWhite},
                     {0.5, {17, 15}, kBlue},  // moved by 10 of its 20 points
                     {0.5, {24, 15}, kWhite},
                     {1, {2, 15}, kBlue},
                     {0, {35, 5}, kRed},
                     {0.5, {35, 5}, 0xFF800080},
                     {1, {35, 5}, kBlue},
                 });
    // A frame before the animations began shows the model.
    EXPECT_TRUE(pixelNear(frameAt(root, start - 1), {5, 5}, kRed));
    EXPECT_TRUE(pixelNear(frameAt(root, start - 1), {35, 5}, kBlue));
}

// The card flip's two middle stages: the first page turns edge-on with
// ease-in, the second (mirrored, edge-on from the other side) comes face-on
// with ease-out, under a perspective of depth 500.
TEST_F(AnimatedFrames, CardFlip) {
    auto superview = box({{0, 0}, {100, 140}}, colour(1, 1, 1));
    superview->setSublayerTransform(perspective(500));
    auto page1 = box({{10, 20}, {80, 100}}, colour(1, 0, 0));
    page1->addSublayer(box({{0, 0}, {20, 100}}, colour(0, 1, 0)));  // a green strip on its left
    auto page2 = box({{10, 20}, {80, 100}}, colour(0, 0, 1));
    page2->addSublayer(box({{0, 0}, {20, 100}}, colour(0, 1, 0)));
    superview->addSublayer(page1);

    const CATransform3D edgeOn = CATransform3DMakeRotation(kPi / 2, 0, 1, 0);
    page1->setTransform(edgeOn);
    addNow({{page1, basic("transform", transform(CATransform3DIdentity), transform(edgeOn), 0.25,
                          kCAMediaTimingFunctionEaseIn)}});
    // Half-way through its time, ease-in has turned it by 0.315 of the
    // quarter turn (28.4°): the left edge comes nearer (half-width 36.6
    // points, taller than the page), the right one recedes (33.9).
    expectProbes(superview, start,
                 {
                     {0, {15, 70}, kGreen},
                     {0, {85, 70}, kRed},
                     {0.125, {15, 70}, kGreen},
                     {0.125, {80, 70}, kRed},
                     {0.125, {86, 70}, kWhite},
                     {0.125, {15, 19}, kGreen},  // above the page's top: the near edge is taller
                     {0.125, {82, 20}, kWhite},  // the far edge is shorter
                     {0.25, {30, 70}, kWhite},   // edge-on
                     {0.25, {70, 70}, kWhite},
                 });

    // Between the stages, without animation.
    clock.advance(0.25);
    const CATransform3D mirrored = CATransform3DMakeScale(-1, 1, 1);
    const CATransform3D from = CATransform3DRotate(mirrored, -kPi / 2, 0, 1, 0);
    const CATransform3D to = CATransform3DRotate(mirrored, kPi, 0, 1, 0);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    page1->removeFromSuperlayer();
    superview->addSublayer(page2);
    page2->setTransform(to);
    CATransaction::commit();
    const double stage3 = CACurrentMediaTime();
    addNow({{page2, basic("transform", transform(from), transform(to), 0.125, kCAMediaTimingFunctionEaseOut)}});
    // Half-way through its time, ease-out has brought it 0.685 of the way:
    // 28.4° short of face-on, its green strip on the left edge, which is
    // the far one now.
    expectProbes(superview, stage3,
                 {
                     {0, {30, 70}, kWhite},
                     {0.0625, {50, 70}, kBlue},
                     {0.0625, {19, 70}, kGreen},
                     {0.0625, {13, 70}, kWhite},
                     {0.0625, {85, 70}, kBlue},
                     {0.0625, {85, 19}, kBlue},  // above the page's top: the near edge is taller
                     {0.125, {15, 70}, kGreen},  // face-on and upright
                     {0.125, {85, 70}, kBlue},
                     {0.125, {50, 19}, kWhite},
                 });
}

// The left-edge page turn's first stage: the page, hinged on its left edge
// (anchor (0, 0.5)), turns towards the viewer to R(-π/2) under a perspective
// of depth 700 while its shade darkens to 0.5, with the default timing.
TEST_F(AnimatedFrames, PageTurn) {
    auto superview = box({{0, 0}, {120, 140}}, colour(1, 1, 1));
    superview->setSublayerTransform(perspective(700));
    const CGRect frame = {{20, 20}, {80, 100}};
    auto page = box(frame, colour(1, 0, 0));
    auto shade = box(frame, colour(0, 0, 0));
    shade->setOpacity(0);
    for (const auto& layer : {page, shade}) {
        superview->addSublayer(layer);
        layer->setAnchorPoint({0, 0.5});
        layer->setFrame(frame);
    }
    const CATransform3D away = CATransform3DMakeRotation(-kPi / 2, 0, 1, 0);
    page->setTransform(away);
    shade->setTransform(away);
    shade->setOpacity(0.5);
    addNow({{page,
             basic("transform", transform(CATransform3DIdentity), transform(away), 0.5, kCAMediaTimingFunctionDefault)},
            {shade,
             basic("transform", transform(CATransform3DIdentity), transform(away), 0.5, kCAMediaTimingFunctionDefault)},
            {shade, basic("opacity", number(0), number(0.5), 0.5, kCAMediaTimingFunctionDefault)}});
    // Half-way through its time the default timing has it 0.8 of the way
    // (72°, shade 0.4): the free edge comes nearer the viewer, so it stands
    // farther from the centre of the perspective (the superview's centre, 40
    // points right of the hinge) than it would flat: 22.6 points right of the
    // hinge and 56.1 above and below the centre line.
    expectProbes(superview, start,
                 {
                     {0, {95, 70}, kRed},
                     {0.25, {22, 70}, 0xFF990000},
                     {0.25, {40, 70}, 0xFF990000},
                     {0.25, {45, 70}, kWhite},
                     {0.25, {95, 70}, kWhite},
                     {0.25, {40, 17}, 0xFF990000},  // the free edge above the page's top
                     {0.25, {22, 17}, kWhite},      // the hinge stays put
                     {0.5, {30, 70}, kWhite},       // edge-on
                 });
}

// A fade transition: the picture the layer had at the end of the last pass
// fades into its new one, whether the change comes before the transition is
// added or after, within the pass.
TEST_F(AnimatedFrames, AFadeTransitionCrossfadesTheOldPictureIntoTheNew) {
    const uint32_t redPixel = 0xFFFF0000, bluePixel = 0xFF0000FF;
    const CGImageRef red = CGImage::imageWithPixels(1, 1, &redPixel, 4, true);
    const CGImageRef blue = CGImage::imageWithPixels(1, 1, &bluePixel, 4, true);
    auto runOnePass = [] { NSRunLoop::mainRunLoop()->runInMode(std::string(NSDefaultRunLoopMode), 0, false); };
    for (const bool changeFirst : {true, false}) {
        SCOPED_TRACE(changeFirst ? "changed, then the transition added" : "the transition added, then changed");
        auto root = box({{0, 0}, {30, 10}}, colour(1, 1, 1));
        auto image = CALayer::layer();
        image->setFrame({{0, 0}, {20, 10}});
        image->setContents(red);
        root->addSublayer(image);
        runOnePass();

        auto transition = CATransition::animation();
        transition->setDuration(1);
        if (!changeFirst) image->addAnimation(transition, "");
        image->setContents(blue);
        // A sublayer new in this pass fades in with the rest.
        image->addSublayer(box({{10, 0}, {10, 10}}, colour(0, 1, 0)));
        if (changeFirst) image->addAnimation(transition, "");
        const double begin = CACurrentMediaTime();
        runOnePass();  // the commit: the transition begins

        expectProbes(root, begin,
                     {
                         {0, {5, 5}, kRed},
                         {0.25, {5, 5}, 0xFFBF0040},
                         {0.5, {5, 5}, 0xFF800080},
                         {0.5, {15, 5}, 0xFF808000},  // half red, half the new green
                         {0.5, {25, 5}, kWhite},      // beside the layer, nothing fades
                         {1, {5, 5}, kBlue},
                         {1, {15, 5}, kGreen},
                     });
        EXPECT_TRUE(CACompositor::isAnimating({root}, begin + 0.5));
        EXPECT_FALSE(CACompositor::isAnimating({root}, begin + 1));
    }
}

// A turned plane's flat rendering is kept between frames; when an animated
// value below it changes, the next frame must not show the old one.
TEST_F(AnimatedFrames, ATurnedPlaneShowsTheAnimatedValuesBelowIt) {
    auto root = box({{0, 0}, {60, 60}}, colour(1, 1, 1));
    root->setSublayerTransform(perspective(300));
    auto card = box({{10, 10}, {40, 40}}, colour(0, 0, 1));
    card->setTransform(CATransform3DMakeRotation(kPi / 6, 0, 1, 0));  // the 3-D path
    auto spot = box({{10, 10}, {20, 20}}, colour(1, 0, 0));
    card->addSublayer(spot);
    root->addSublayer(card);
    addNow({{spot, basic("backgroundColor", colour(1, 0, 0), colour(0, 1, 0), 1)}});
    CACompositor compositor({60, 60}, 1);
    struct Case {
        double time;
        uint32_t colour;
    };
    // The same compositor throughout, so that the card's flat rendering may be kept.
    const Case cases[] = {{0, kRed}, {0.5, 0xFF808000}, {0.5, 0xFF808000}, {0.75, 0xFF40BF00}, {1, kRed}, {0, kRed}};
    for (const auto& c : cases) {
        auto image = compositor.composeFrame({root}, start + c.time);
        EXPECT_TRUE(pixelNear(image, {30, 30}, c.colour)) << "at " << c.time << " s";
    }
}

// Whether anything animates: what a caller showing frames asks before
// asking for another.
TEST_F(AnimatedFrames, WhetherAnythingAnimates) {
    auto root = box({{0, 0}, {20, 20}}, colour(1, 1, 1));
    auto layer = box({{0, 0}, {10, 10}}, colour(1, 0, 0));
    auto mask = box({{0, 0}, {10, 10}}, colour(0, 0, 0));
    layer->setMask(mask);
    root->addSublayer(layer);
    CATransaction::flush();
    const std::vector<std::shared_ptr<CALayer>> roots = {root};
    CACompositor compositor({20, 20}, 1);
    EXPECT_FALSE(compositor.isAnimating(roots));

    // Added, waiting for the commit of the implicit transaction.
    layer->addAnimation(basic("opacity", number(0), number(1), 1), "fade");
    EXPECT_TRUE(compositor.isAnimating(roots));
    CATransaction::flush();
    EXPECT_TRUE(CACompositor::isAnimating(roots, start + 0.5));
    EXPECT_FALSE(CACompositor::isAnimating(roots, start + 1));
    clock.advance(1);  // the end timer lets it go
    EXPECT_FALSE(compositor.isAnimating(roots));

    struct Case {
        const char* what;
        double beginOffset;
        bool held;  // fill forwards, not removed
        float repeatCount;
        float layerSpeed;
        bool animating;
    };
    const Case cases[] = {
        {"held at its end", 0, true, 0, 1, false},
        {"begins later", 2, false, 0, 1, true},
        {"repeats for ever", 0, false, CAMediaTimingRepeatForever, 1, true},
        {"on a layer whose time stands still", 0, false, CAMediaTimingRepeatForever, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto animation = basic("opacity", number(0), number(1), 0.5);
        const double now = CACurrentMediaTime();
        if (c.beginOffset > 0) animation->setBeginTime(mask->convertTimeFromLayer(now, nullptr) + c.beginOffset);
        animation->setRemovedOnCompletion(!c.held);
        if (c.held) animation->setFillMode(kCAFillModeForwards);
        animation->setRepeatCount(c.repeatCount);
        mask->setSpeed(c.layerSpeed);
        addNow({{mask, animation}});
        clock.advance(1);
        EXPECT_EQ(compositor.isAnimating(roots), c.animating);
        mask->removeAllAnimations();
        mask->setSpeed(1);
        CATransaction::flush();
    }

    // A frame is needed while the last one was taken during an animation.
    layer->addAnimation(basic("opacity", number(0), number(1), 1), "fade");
    CATransaction::flush();
    compositor.composeFrame(roots);
    EXPECT_FALSE(compositor.needsFrame(roots));
    clock.advance(0.5);
    EXPECT_TRUE(compositor.needsFrame(roots));
    compositor.composeFrame(roots);
    clock.advance(0.25);
    EXPECT_TRUE(compositor.needsFrame(roots));
    clock.advance(0.25);  // ended
    compositor.composeFrame(roots);
    clock.advance(1);
    EXPECT_FALSE(compositor.needsFrame(roots));
}

}  // namespace animated_frame_tests

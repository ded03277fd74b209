// Layout and drawing driven by the display tick on the manual clock, and the
// screen's frame composed from the windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CAKeptShadows.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Pixels.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "UIDisplayTick.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreenEmulation.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"
#include "UIViewAnimationState.h"

namespace view_display_tests {

using uikit_tests::hex;
using uikit_tests::kBlue;
using uikit_tests::kGreen;
using uikit_tests::kRed;

// Fills its top-left quarter green, and counts its drawings.
class QuarterView : public UIView {
public:
    int draws = 0;
    CGRect drawnRect = CGRectNull;
    bool hadContext = false;

    void drawRect(CGRect rect) override {
        ++draws;
        drawnRect = rect;
        auto context = UIGraphicsGetCurrentContext();
        hadContext = context != nullptr;
        if (!context) return;
        UIColor::colorWithRed(0, 1, 0, 1)->setFill();
        CGRect b = bounds();
        UIRectFill(CGRectMake(b.origin.x, b.origin.y, b.size.width / 2, b.size.height / 2));
    }
};

// Records its layouts into a shared log.
class LayoutView : public UIView {
public:
    LayoutView(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}
    void layoutSubviews() override { log_->push_back(name_); }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

class ViewDisplay : public ::testing::Test {
protected:
    NSManualClock clock;
    std::shared_ptr<UIWindow> window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));

    void SetUp() override {
        window->makeKeyAndVisible();
        runPass();
    }
    void TearDown() override {
        UIScreenSetFrameHandler(nullptr);
        window->setHidden(true);
        runPass();
    }
    // One run-loop pass and what it queued, without time passing.
    void runPass() { clock.advance(0); }
};

TEST_F(ViewDisplay, DrawRectRunsOncePerNeededDisplayAtTheScreensScale) {
    auto view = UIView::make<QuarterView>(CGRectMake(10, 20, 40, 30));
    view->setBackgroundColor(UIColor::redColor());
    runPass();
    EXPECT_EQ(view->draws, 0) << "drawn outside a window";

    window->addSubview(view);
    EXPECT_EQ(view->draws, 0) << "drawn before the end of the pass";
    runPass();
    EXPECT_EQ(view->draws, 1);
    EXPECT_TRUE(view->hadContext);
    EXPECT_TRUE(CGRectEqualToRect(view->drawnRect, CGRectMake(0, 0, 40, 30)));
    auto contents = as<CGImage>(view->layer()->contents());
    ASSERT_TRUE(contents);
    EXPECT_EQ(CGImageGetWidth(contents), 80u);
    EXPECT_EQ(CGImageGetHeight(contents), 60u);

    // Requests within one pass are drawn once.
    view->setNeedsDisplay();
    view->setNeedsDisplay();
    view->setNeedsDisplayInRect(CGRectMake(0, 0, 5, 5));
    runPass();
    EXPECT_EQ(view->draws, 2);
    clock.advance(1);
    EXPECT_EQ(view->draws, 2) << "drawn again without a need";

    // Moving does not redraw; resizing redraws only in the redraw content mode.
    view->setCenter(CGPointMake(100, 100));
    view->setFrame(CGRectMake(10, 20, 60, 30));
    runPass();
    EXPECT_EQ(view->draws, 2);
    view->setContentMode(UIViewContentMode::Redraw);
    view->setFrame(CGRectMake(10, 20, 40, 30));
    runPass();
    EXPECT_EQ(view->draws, 3);

    // The drawing shows in the screen's frame at 2 pixels a point, over the background.
    auto frame = UIScreenComposeFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(hex(frame->pixelAt(2 * 10 + 1, 2 * 20 + 1)), hex(kGreen));
    EXPECT_EQ(hex(frame->pixelAt(2 * 49 + 1, 2 * 49 + 1)), hex(kRed));
}

TEST_F(ViewDisplay, APlainViewGetsNoBackingImage) {
    auto view = UIView::make(CGRectMake(0, 0, 50, 50));
    window->addSubview(view);
    runPass();
    EXPECT_FALSE(view->layer()->contents());
    view->setNeedsDisplay();
    runPass();
    EXPECT_FALSE(view->layer()->contents());
}

// Fills its bounds green, then lets its base draw as well.
class DrawsThenCallsBase : public UIView {
public:
    void drawRect(CGRect rect) override {
        UIColor::colorWithRed(0, 1, 0, 1)->setFill();
        UIRectFill(bounds());
        UIView::drawRect(rect);
    }
};

// A subclass that leaves drawing to its base.
class DrawsNothing : public UIView {};

TEST_F(ViewDisplay, AnOverrideThatCallsTheBaseDrawsOnEveryInstance) {
    // Whether a class draws is its own: an override that ends in the base's
    // drawing still draws, on the first view of its class and on the hundredth.
    std::vector<std::shared_ptr<UIView>> views;
    for (int i = 0; i < 100; ++i) {
        auto view = UIView::make<DrawsThenCallsBase>(CGRectMake(0, 0, 10, 10));
        window->addSubview(view);
        runPass();
        ASSERT_TRUE(view->layer()->contents()) << "instance " << i + 1 << " has no backing image";
        views.push_back(view);
    }
    auto frame = UIScreenComposeFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(hex(frame->pixelAt(5, 5)), hex(kGreen));

    // A class without an override still keeps no image, nor does a later one.
    for (int i = 0; i < 2; ++i) {
        auto plain = UIView::make<DrawsNothing>(CGRectMake(20, 20, 10, 10));
        window->addSubview(plain);
        runPass();
        EXPECT_FALSE(plain->layer()->contents()) << "instance " << i + 1;
    }
}

TEST_F(ViewDisplay, LayoutRunsTopDownAtTheEndOfThePass) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto parent = UIView::make<LayoutView>(CGRectMake(0, 0, 100, 100), "parent", log);
    auto child = UIView::make<LayoutView>(CGRectMake(0, 0, 50, 50), "child", log);
    auto grandchild = UIView::make<LayoutView>(CGRectMake(0, 0, 10, 10), "grandchild", log);
    parent->addSubview(child);
    child->addSubview(grandchild);
    window->addSubview(parent);
    runPass();
    log->clear();

    grandchild->setNeedsLayout();
    parent->setNeedsLayout();
    EXPECT_TRUE(log->empty());
    runPass();
    EXPECT_EQ(*log, (std::vector<std::string>{"parent", "grandchild"}));

    // A change of size lays the view out again; a move does not.
    log->clear();
    child->setCenter(CGPointMake(70, 70));
    runPass();
    EXPECT_TRUE(log->empty());
    child->setBounds(CGRectMake(0, 0, 60, 60));
    runPass();
    EXPECT_EQ(*log, (std::vector<std::string>{"child"}));

    // layoutIfNeeded lays out at once, below the view only.
    log->clear();
    parent->setNeedsLayout();
    grandchild->setNeedsLayout();
    child->layoutIfNeeded();
    EXPECT_EQ(*log, (std::vector<std::string>{"grandchild"}));
    runPass();
    EXPECT_EQ(*log, (std::vector<std::string>{"grandchild", "parent"}));
}

TEST_F(ViewDisplay, TheTickRunsSixtyTimesASecondOnlyWhileSomethingAnimates) {
    int frames = 0;
    UIScreenSetFrameHandler([&] { ++frames; });
    auto view = UIView::make(CGRectMake(0, 0, 50, 50));
    window->addSubview(view);
    runPass();
    EXPECT_FALSE(UIDisplayTickIsRunning());
    frames = 0;

    // One second of animation of the layer's opacity.
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(NSNumber::numberWithDouble(0));
    animation->setToValue(NSNumber::numberWithDouble(1));
    animation->setDuration(1);
    view->layer()->addAnimation(animation, "fade");
    view->setNeedsDisplay();
    runPass();
    EXPECT_EQ(frames, 1) << "the end-of-pass step";
    EXPECT_TRUE(UIDisplayTickIsRunning());
    clock.advance(0.5);
    EXPECT_EQ(frames, 1 + 30);
    clock.advance(0.5);
    EXPECT_EQ(frames, 1 + 60);
    // The animation is over: at most the tick that finds so, then none.
    clock.advance(1);
    EXPECT_LE(frames, 1 + 60 + 1);
    EXPECT_FALSE(UIDisplayTickIsRunning());
    int settled = frames;
    clock.advance(1);
    EXPECT_EQ(frames, settled);
}

// What a stepper moves is laid out and drawn by the step that ran it: one
// frame per tick, not a second step asked for by the stepper's own changes.
TEST_F(ViewDisplay, WhatASteppersMovesIsDrawnByItsOwnStep) {
    int frames = 0;
    UIScreenSetFrameHandler([&] { ++frames; });
    auto view = UIView::make(CGRectMake(0, 0, 50, 50));
    view->setBackgroundColor(UIColor::redColor());
    window->addSubview(view);
    runPass();
    frames = 0;
    auto steps = std::make_shared<int>(0);
    UIDisplayTickAddStepper([steps, view](NSTimeInterval) {
        ++*steps;
        view->setFrame(CGRectMake(*steps, 0, 50, 50));
        view->setNeedsDisplay();
        return *steps < 30;
    });
    runPass();
    EXPECT_EQ(*steps, 1);
    EXPECT_EQ(frames, 1);
    clock.advance(0.5);
    EXPECT_EQ(*steps, 30);
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(view->layer()->frame().origin.x, 30);
    clock.advance(0.1);
    EXPECT_FALSE(UIDisplayTickIsRunning());
}

TEST_F(ViewDisplay, TheScreenShowsTheVisibleWindowsByLevel) {
    window->setBackgroundColor(UIColor::redColor());
    // Shown first but at the alert level: in front of the app's window.
    auto alert = UIView::make<UIWindow>(CGRectMake(0, 0, 100, 100));
    alert->setWindowLevel(UIWindowLevelAlert);
    alert->setBackgroundColor(UIColor::blueColor());
    alert->setHidden(false);
    auto hidden = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    hidden->setWindowLevel(UIWindowLevelStatusBar);
    hidden->setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
    runPass();

    auto frame = UIScreenComposeFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(CGImageGetWidth(frame), 640u);
    EXPECT_EQ(CGImageGetHeight(frame), 1136u);
    EXPECT_EQ(hex(frame->pixelAt(10, 10)), hex(kBlue));
    EXPECT_EQ(hex(frame->pixelAt(300, 300)), hex(kRed));

    UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone35Inch);
    frame = UIScreenComposeFrame();
    UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone4Inch);
    ASSERT_TRUE(frame);
    EXPECT_EQ(CGImageGetWidth(frame), 640u);
    EXPECT_EQ(CGImageGetHeight(frame), 960u);
    alert->setHidden(true);
}

// Stands in for the animation code: answers an animation for "opacity" and
// says that views tagged 1 animate without allowing interaction.
class FakeAnimationState : public UIViewAnimationState {
public:
    bool open = false;
    std::optional<std::shared_ptr<CAAnimation>> actionForLayer(UIView&, CALayer&, const std::string& key) override {
        if (!open) return std::nullopt;
        if (key != "opacity") return std::shared_ptr<CAAnimation>();
        auto animation = CABasicAnimation::animationWithKeyPath(key);
        animation->setDuration(0.5);
        return animation;
    }
    bool blocksInteraction(const UIView& view) const override { return view.tag() == 1; }
};

TEST_F(ViewDisplay, LayersOfViewsAnimateOnlyWhereTheAnimationStateSays) {
    auto view = UIView::make(CGRectMake(0, 0, 50, 50));
    auto blocked = UIView::make(CGRectMake(0, 0, 50, 50));
    blocked->setTag(1);
    window->addSubview(view);
    view->addSubview(blocked);
    auto bare = CALayer::layer();
    window->layer()->addSublayer(bare);
    bare->setOpacity(1);
    runPass();  // all committed: from now on a bare layer animates its changes

    view->setAlpha(0.5);
    view->setCenter(CGPointMake(60, 60));
    bare->setOpacity(0.5);
    EXPECT_TRUE(view->layer()->animationKeys().empty()) << "a view animates nothing outside a block";
    EXPECT_EQ(bare->animationKeys(), (std::vector<std::string>{"opacity"}));
    EXPECT_EQ(window->hitTest(CGPointMake(40, 40), nullptr), blocked);

    FakeAnimationState state;
    auto* previous = UIViewAnimationState::current();
    UIViewAnimationState::install(&state);
    view->setAlpha(0.8);
    EXPECT_TRUE(view->layer()->animationKeys().empty()) << "no block open: still nothing";
    state.open = true;
    view->setAlpha(1);
    view->setCenter(CGPointMake(70, 70));
    EXPECT_EQ(view->layer()->animationKeys(), (std::vector<std::string>{"opacity"}));
    EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), view) << "the blocked view is passed over";
    UIViewAnimationState::install(previous);
}

TEST_F(ViewDisplay, AViewAskingForDisplayFromDelayedCallsIsDrawnOncePerCall) {
    // A frame clock of delayed calls every 0.02 s, each asking for one display.
    auto view = UIView::make<QuarterView>(CGRectMake(0, 0, 40, 40));
    window->addSubview(view);
    runPass();
    int calls = 0;
    NSSelector step{"update", [&](const id&, const id&) {
                        ++calls;
                        view->setNeedsDisplay();
                        if (calls < 50) performAfterDelay(view, step, nullptr, 0.02);
                    }};
    performAfterDelay(view, step, nullptr, 0.02);
    int before = view->draws;
    clock.advance(1.0);
    EXPECT_EQ(calls, 50);
    EXPECT_EQ(view->draws - before, 50);
}

// Strokes a thick line from a to b over a stripe along its top, and records
// the rectangles it is asked to draw.
class LineView : public UIView {
public:
    CGPoint a{}, b{};
    std::shared_ptr<UIColor> stripe = UIColor::blueColor();
    std::vector<CGRect> drawn;

    void drawRect(CGRect rect) override {
        drawn.push_back(rect);
        auto context = UIGraphicsGetCurrentContext();
        stripe->setFill();
        UIRectFill(CGRectMake(0, 0, bounds().size.width, 4));
        CGContextSetRGBStrokeColor(context, 1, 0, 0, 1);
        CGContextSetLineWidth(context, 3);
        CGContextMoveToPoint(context, a.x, a.y);
        CGContextAddLineToPoint(context, b.x, b.y);
        CGContextStrokePath(context);
    }
};

bool samePixels(const CGImageRef& one, const CGImageRef& other) {
    if (!one || !other || one->width() != other->width() || one->height() != other->height()) return false;
    for (std::size_t y = 0; y < one->height(); ++y) {
        for (std::size_t x = 0; x < one->width(); ++x) {
            if (one->pixelAt(x, y) != other->pixelAt(x, y)) return false;
        }
    }
    return true;
}

// A view marked in rectangles redraws their union, grown to whole pixels,
// into a backing image it keeps: the last one when nothing else holds it,
// else the one before (the layer tree keeps the last until the next pass),
// which lacks the last drawing's part too. The picture is the one a whole
// drawing of the same state makes (a twin view drawn whole every time), and
// after the first moves no new image is made.
TEST_F(ViewDisplay, AViewMarkedInRectanglesRedrawsOnlyTheirUnionIntoTheImagesItKeeps) {
    auto view = UIView::make<LineView>(CGRectMake(0, 0, 100, 80));
    auto twin = UIView::make<LineView>(CGRectMake(0, 0, 100, 80));
    window->addSubview(view);
    window->addSubview(twin);
    view->a = twin->a = CGPointMake(10.3, 10.6);
    view->b = twin->b = CGPointMake(30.7, 40.2);
    // Marked whole (when first shown) and in a rectangle: drawn whole.
    view->setNeedsDisplayInRect(CGRectMake(0, 0, 1, 1));
    runPass();
    ASSERT_EQ(view->drawn.size(), 1u);
    EXPECT_TRUE(CGRectEqualToRect(view->drawn.back(), CGRectMake(0, 0, 100, 80)));

    struct Move {
        CGPoint a, b;
    };
    const Move moves[] = {{{50.25, 60.5}, {80.75, 20.1}},
                          {{52.6, 58.3}, {79.9, 24.4}},
                          {{12.2, 30.1}, {40.4, 50.9}},
                          {{14.7, 33.3}, {38.1, 49.6}}};
    auto around = [](CGPoint a, CGPoint b) {
        return CGRectInset(CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y)), -2.2, -2.2);
    };
    std::vector<const uint8_t*> buffers;
    CGRect lastUnited = CGRectNull;
    for (std::size_t i = 0; i < std::size(moves); ++i) {
        // Marked where the line was and where it goes (in two calls), in fractions of a point.
        const CGRect old = around(view->a, view->b);
        view->a = twin->a = moves[i].a;
        view->b = twin->b = moves[i].b;
        const CGRect now = around(moves[i].a, moves[i].b);
        view->setNeedsDisplayInRect(old);
        view->setNeedsDisplayInRect(now);
        twin->setNeedsDisplay();
        runPass();
        ASSERT_EQ(view->drawn.size(), i + 2) << "one drawing a pass";
        const CGRect united = CGRectUnion(old, now);
        const CGRect drawn = view->drawn.back();
        EXPECT_TRUE(CGRectContainsRect(drawn, united)) << i;
        if (i >= 1) {  // the first move has no image before the last to draw into: whole
            EXPECT_TRUE(CGRectContainsRect(CGRectInset(CGRectUnion(united, lastUnited), -0.5, -0.5), drawn)) << i;
        }
        EXPECT_EQ(drawn.origin.x * 2, std::floor(drawn.origin.x * 2)) << "whole pixels";
        EXPECT_EQ(CGRectGetMaxY(drawn) * 2, std::floor(CGRectGetMaxY(drawn) * 2)) << "whole pixels";
        auto image = as<CGImage>(view->layer()->contents());
        EXPECT_TRUE(samePixels(image, as<CGImage>(twin->layer()->contents()))) << i;
        if (i >= 2) {
            EXPECT_NE(std::find(buffers.begin(), buffers.end(), image->bytes()), buffers.end()) << i;
        }
        buffers.push_back(image->bytes());
        lastUnited = united;
    }

    // Outside the parts drawn the kept pixels stay: a change nobody marked
    // shows only where the view redraws.
    view->stripe = UIColor::colorWithRed(0, 1, 0, 1);
    view->setNeedsDisplayInRect(CGRectMake(0, 0, 10, 10));
    runPass();
    auto image = as<CGImage>(view->layer()->contents());
    EXPECT_EQ(hex(image->pixelAt(2 * 5, 2)), hex(kGreen));
    EXPECT_EQ(hex(image->pixelAt(2 * 95, 2)), hex(kBlue));
}

// The whole view is drawn, into a new image, when it was also marked whole,
// when someone else replaced the layer's image, or when someone else holds
// the image (which never changes under its holder).
TEST_F(ViewDisplay, APartlyMarkedViewIsDrawnWholeWhenItsImageCannotBeKept) {
    enum class Then { MarkedWholeToo, ContentsReplaced, ImageHeld };
    for (Then then : {Then::MarkedWholeToo, Then::ContentsReplaced, Then::ImageHeld}) {
        auto view = UIView::make<LineView>(CGRectMake(0, 0, 40, 40));
        window->addSubview(view);
        view->setNeedsDisplayInRect(CGRectMake(0, 0, 1, 1));
        runPass();
        CGImageRef held;
        if (then == Then::MarkedWholeToo) view->setNeedsDisplay();
        if (then == Then::ContentsReplaced) {
            const uint32_t white = 0xffffffff;
            view->layer()->setContents(CGImage::imageWithPixels(1, 1, &white, 4, true));
        }
        if (then == Then::ImageHeld) held = as<CGImage>(view->layer()->contents());
        const uint32_t before = held ? held->pixelAt(2, 2) : 0;
        view->stripe = UIColor::colorWithRed(0, 1, 0, 1);
        view->setNeedsDisplayInRect(CGRectMake(0, 0, 5, 5));
        runPass();
        ASSERT_EQ(view->drawn.size(), 2u) << static_cast<int>(then);
        EXPECT_TRUE(CGRectEqualToRect(view->drawn.back(), CGRectMake(0, 0, 40, 40))) << static_cast<int>(then);
        auto image = as<CGImage>(view->layer()->contents());
        EXPECT_EQ(CGImageGetWidth(image), 80u);
        EXPECT_EQ(hex(image->pixelAt(70, 2)), hex(kGreen)) << static_cast<int>(then);
        if (held) {
            EXPECT_NE(image, held);
            EXPECT_EQ(hex(held->pixelAt(2, 2)), hex(before));
            EXPECT_EQ(hex(before), hex(kBlue));
        }
        view->removeFromSuperview();
    }
}

// The pixels in which a part of a picture differs from the same part moved
// right by dx pixels (the whole picture when the part is empty).
std::size_t differingPixels(const CGImageRef& one, const CGImageRef& other, std::size_t dx = 0,
                            CGRect part = CGRectNull) {
    if (CGRectIsNull(part)) part = CGRectMake(0, 0, one->width(), one->height());
    std::size_t count = 0;
    for (auto y = static_cast<std::size_t>(part.origin.y); y < static_cast<std::size_t>(CGRectGetMaxY(part)); ++y) {
        for (auto x = static_cast<std::size_t>(part.origin.x); x < static_cast<std::size_t>(CGRectGetMaxX(part)); ++x)
            count += one->pixelAt(x, y) != other->pixelAt(x + dx, y);
    }
    return count;
}

// The renderer keeps, between frames, pictures of subtrees that did not change
// (found by the subtree's version) and contents images drawn scaled (found by
// the image's pixels, which they hold). A partial redraw writes into a backing
// image the view keeps: the frame after it must show what a twin view drawn
// whole into new images shows, 150 points to the right, though the pictures
// of the frames before were kept over both; and, at the end, what a fresh
// composition shows. The view steps its line as the loader's ropes do; the
// subtree picture is kept over a plain view holding it, the scaled image is
// the view's own, shrunk.
TEST_F(ViewDisplay, KeptPicturesFollowAViewRedrawnInPart) {
    enum class Kept { SubtreePicture, ScaledImage };
    for (Kept kept : {Kept::SubtreePicture, Kept::ScaledImage}) {
        SCOPED_TRACE(kept == Kept::SubtreePicture ? "subtree picture" : "scaled image");
        CARendererForgetKeptPictures();
        std::shared_ptr<UIView> holders[2];
        std::shared_ptr<LineView> views[2];
        for (int k = 0; k < 2; ++k) {
            holders[k] = UIView::make(CGRectMake(5 + 150 * k, 7, 120, 100));
            views[k] = UIView::make<LineView>(CGRectMake(10, 10, 100, 80));
            holders[k]->addSubview(views[k]);
            window->addSubview(holders[k]);
            // 50 x 40 pixels on the screen: too small for a subtree picture of its own.
            if (kept == Kept::ScaledImage) views[k]->setTransform(CGAffineTransformMakeScale(0.25, 0.25));
            views[k]->a = CGPointMake(10.3, 10.6);
            views[k]->b = CGPointMake(30.7, 40.2);
        }
        auto& view = views[0];
        runPass();

        const CGPoint moves[][2] = {{{50.25, 60.5}, {80.75, 20.1}}, {{52.6, 58.3}, {79.9, 24.4}},
                                    {{12.2, 30.1}, {40.4, 50.9}},   {{14.7, 33.3}, {38.1, 49.6}},
                                    {{16.1, 35.2}, {36.3, 47.7}},   {{60.4, 12.9}, {90.2, 70.3}}};
        auto around = [](CGPoint a, CGPoint b) {
            return CGRectInset(CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y)), -2.2, -2.2);
        };
        const CGRect holderPixels = CGRectMake(10, 14, 240, 200);
        std::vector<const uint8_t*> buffers;
        bool redrawnInPlace = false;
        std::shared_ptr<CGImage> after;
        for (std::size_t i = 0; i < std::size(moves); ++i) {
            SCOPED_TRACE(i);
            // Seen twice unchanged: kept.
            UIScreenComposeFrame();
            const auto before = UIScreenComposeFrame();
            ASSERT_TRUE(before);
            if (kept == Kept::SubtreePicture) {
                ASSERT_GE(CARendererKeptSubtreePictures(), 2u);
            }
            const CGRect old = around(view->a, view->b);
            for (auto& each : views) {
                each->a = moves[i][0];
                each->b = moves[i][1];
            }
            view->setNeedsDisplayInRect(old);
            view->setNeedsDisplayInRect(around(view->a, view->b));
            views[1]->setNeedsDisplay();
            runPass();
            auto image = as<CGImage>(view->layer()->contents());
            ASSERT_TRUE(image);
            if (std::find(buffers.begin(), buffers.end(), image->bytes()) != buffers.end()) redrawnInPlace = true;
            buffers.push_back(image->bytes());

            after = UIScreenComposeFrame();
            ASSERT_TRUE(after);
            EXPECT_EQ(differingPixels(after, after, 300, holderPixels), 0u) << "as the twin drawn whole";
            EXPECT_GT(differingPixels(after, before, 0, holderPixels), 0u) << "the move shows";
        }
        CARendererForgetKeptPictures();
        EXPECT_EQ(differingPixels(after, UIScreenComposeFrame()), 0u) << "as a fresh composition";
        // A subtree picture holds none of the view's pixels: the view draws into
        // the images it keeps, which the pictures were made from. Kept scaled
        // images hold them: it draws whole into new ones.
        EXPECT_EQ(redrawnInPlace, kept == Kept::SubtreePicture);
        for (auto& holder : holders) holder->removeFromSuperview();
    }
}

}  // namespace view_display_tests

// The scroll view's motion through the driver on the manual clock: releases
// at given velocities, the spring back from past an edge, paging, scrolls by
// code, and the callbacks of each. Expected offsets come from the model's
// formulas (ScrollViewTestSupport.h), never from a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Pixels.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "ScrollViewTestSupport.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIViewAnimationOptions.h"

namespace scroll_view_tests {
namespace {

using Calls = std::vector<std::string>;

const Calls kDecelerates{"willBeginDragging",     "didScroll", "didEndDragging decelerate",
                         "willBeginDecelerating", "didScroll", "didEndDecelerating"};

using ScrollViewMotion = ScrollViewAppTest;

// A 320 x 568 view over content 5,000 points high: the offset rests between
// 0 and 5000 - 568 = 4432. The driver's drags move 20 points a step and the
// pan begins at the first step (more than 10 points), so the content follows
// from there: it moves the drag's length less one step, and the release
// velocity is 20 points per 0.02 s, 1000 points per second.
TEST_F(ScrollViewMotion, ReleasesComeToRestWhereTheFormulasSay) {
    struct Case {
        const char* name;
        CGFloat start;
        CGFloat rate;
        bool bounces;
        double expected;
        // The finger goes up (the content forward) unless it goes down.
        bool down = false;
    };
    constexpr double kMax = 4432;
    const Case cases[] = {
        // x0 + v / k with k = -1000 ln 0.998: 180 + 1000 / 2.002 = 679.4995 -> 679.5.
        {"normal rate", 0, UIScrollViewDecelerationRateNormal, true, restOffset(180, 1000, 0.998)},
        // k = -1000 ln 0.99 = 10.05: 180 + 99.499 -> 279.5.
        {"fast rate", 0, UIScrollViewDecelerationRateFast, true, restOffset(180, 1000, 0.99)},
        // 4000 + 180 + 499.5 passes 4432: springs back onto the edge.
        {"past the end, bouncing", 4000, UIScrollViewDecelerationRateNormal, true, kMax},
        {"past the end, not bouncing", 4000, UIScrollViewDecelerationRateNormal, false, kMax},
        // 300 - 180 - 499.5 passes 0.
        {"past the top, bouncing", 300, UIScrollViewDecelerationRateNormal, true, 0, true},
        {"past the top, not bouncing", 300, UIScrollViewDecelerationRateNormal, false, 0, true},
        // 900 - 180 - 499.5 = 220.5: it rests short of the top.
        {"back, short of the top", 900, UIScrollViewDecelerationRateNormal, true, restOffset(720, -1000, 0.998), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
        view->setDecelerationRate(c.rate);
        view->setBounces(c.bounces);
        view->setContentOffset(CGPointMake(0, c.start));
        log->calls.clear();
        double highest = -std::numeric_limits<double>::infinity();
        double lowest = std::numeric_limits<double>::infinity();
        struct Watch : CallbackLog {
            double* highest;
            double* lowest;
            void scrollViewDidScroll(UIScrollView& scrollView) override {
                CallbackLog::scrollViewDidScroll(scrollView);
                *highest = std::max(*highest, scrollView.contentOffset().y);
                *lowest = std::min(*lowest, scrollView.contentOffset().y);
            }
        };
        auto watch = std::make_shared<Watch>();
        watch->highest = &highest;
        watch->lowest = &lowest;
        view->setDelegate(watch);

        if (c.down) {
            app.drag(CGPointMake(160, 300), CGPointMake(160, 500), 0.2, 10);
        } else {
            app.drag(CGPointMake(160, 500), CGPointMake(160, 300), 0.2, 10);
        }
        EXPECT_DOUBLE_EQ(view->contentOffset().y, c.start + (c.down ? -180 : 180));
        EXPECT_FALSE(view->isDragging());
        EXPECT_TRUE(view->isDecelerating());
        app.advance(5);
        EXPECT_DOUBLE_EQ(view->contentOffset().y, c.expected);
        EXPECT_EQ(view->contentOffset().x, 0);
        EXPECT_FALSE(view->isDecelerating());
        EXPECT_EQ(watch->calls, kDecelerates);
        // Bouncing goes past the edge and comes back; without it the edge holds.
        if (c.expected == kMax) {
            EXPECT_EQ(highest > kMax, c.bounces);
        }
        if (c.expected == 0) {
            EXPECT_EQ(lowest < 0, c.bounces);
        }
        view->removeFromSuperview();
    }
}

// A finger that rests before it lifts lets go without velocity: no deceleration.
TEST_F(ScrollViewMotion, AReleaseWithoutVelocityEndsTheDragThere) {
    auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
    finger.down(CGPointMake(160, 400));
    finger.move(CGPointMake(160, 385), 0.05);  // the pan begins here
    EXPECT_TRUE(view->isTracking());
    EXPECT_TRUE(view->isDragging());
    finger.move(CGPointMake(160, 285), 0.1);
    finger.up(CGPointMake(160, 285), 0.2);
    EXPECT_EQ(view->contentOffset().y, 100);
    EXPECT_FALSE(view->isTracking());
    EXPECT_FALSE(view->isDecelerating());
    EXPECT_EQ(log->calls, (Calls{"willBeginDragging", "didScroll", "didEndDragging"}));
    app.advance(1);
    EXPECT_EQ(view->contentOffset().y, 100);
}

// Pulled 80 points past the top and let go, the content springs back:
// d(t) = -80 (1 + w t) e^(-w t) with w = 14, then rests on 0.
TEST_F(ScrollViewMotion, APullPastTheTopSpringsBackToZero) {
    auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
    const double pull = pullFor(80, 568);
    finger.down(CGPointMake(160, 100));
    finger.move(CGPointMake(160, 115), 0.05);  // the pan begins
    finger.move(CGPointMake(160, 115 + pull), 0.2);
    EXPECT_NEAR(view->contentOffset().y, -80, 1e-9);
    // Rubber band: the finger went much further than the content.
    EXPECT_GT(pull, 2 * 80);
    finger.up(CGPointMake(160, 115 + pull), 0.1);
    EXPECT_EQ(log->calls,
              (Calls{"willBeginDragging", "didScroll", "didEndDragging decelerate", "willBeginDecelerating"}));
    EXPECT_TRUE(view->isDecelerating());

    app.advance(0.1);  // six ticks
    const double t = 0.1;
    EXPECT_NEAR(view->contentOffset().y, -80 * (1 + kSpringRate * t) * std::exp(-kSpringRate * t), 1e-6);
    app.advance(2);
    EXPECT_EQ(view->contentOffset().y, 0);
    EXPECT_EQ(log->calls, kDecelerates);
    EXPECT_FALSE(view->isDecelerating());
}

// Each point of pull past an edge shows less than the one before: the
// content's overshoot is rubberBand(pull), and the finger must travel
// further and further for each point of it.
TEST_F(ScrollViewMotion, RubberBandingNeedsMoreFingerTravelThanOffset) {
    auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
    finger.down(CGPointMake(160, 50));
    finger.move(CGPointMake(160, 62), 0.02);  // the pan begins
    double previousPull = 0;
    double previousShown = 0;
    double previousRate = 1;
    for (const double pull : {20.0, 40.0, 60.0, 80.0, 100.0, 200.0, 300.0, 400.0}) {
        SCOPED_TRACE(pull);
        finger.move(CGPointMake(160, 62 + pull), 0.02);
        const double shown = -view->contentOffset().y;
        EXPECT_NEAR(shown, rubberBand(pull, 568), 1e-9);
        EXPECT_LT(shown, pull);
        // Content moved per point of finger travel since the last step.
        const double rate = (shown - previousShown) / (pull - previousPull);
        EXPECT_LT(rate, previousRate);
        previousPull = pull;
        previousShown = shown;
        previousRate = rate;
    }
    finger.up(CGPointMake(160, 462), 0.1);
    app.advance(2);
    EXPECT_EQ(view->contentOffset().y, 0);
}

// A one-page strip 321 points wide with paging off, closed by a pull of
// more than 75 points past its start: a pull of 76 points of finger travel
// shows only rubberBand(76) = 37 points, the pull that shows 76 closes it.
TEST_F(ScrollViewMotion, AThresholdPastTheEdgeIsReachedByALongerPull) {
    struct CloseOnRelease : CallbackLog {
        bool closed = false;
        void scrollViewDidEndDragging(UIScrollView& scrollView, bool willDecelerate) override {
            CallbackLog::scrollViewDidEndDragging(scrollView, willDecelerate);
            if (scrollView.contentOffset().x < -75) closed = true;
        }
    };
    struct Case {
        double pull;
        bool closes;
    };
    for (const Case c : {Case{76, false}, Case{pullFor(75, 320) - 1, false}, Case{pullFor(76, 320), true}}) {
        SCOPED_TRACE(c.pull);
        auto view = addScrollView(CGRectMake(0, 100, 320, 400), CGSizeMake(321, 0));
        auto closer = std::make_shared<CloseOnRelease>();
        view->setDelegate(closer);
        finger.down(CGPointMake(20, 300));
        finger.move(CGPointMake(31, 300), 0.02);  // the pan begins
        finger.move(CGPointMake(31 + c.pull, 300), 0.2);
        EXPECT_NEAR(view->contentOffset().x, -rubberBand(c.pull, 320), 1e-9);
        EXPECT_EQ(view->contentOffset().y, 0);
        finger.up(CGPointMake(31 + c.pull, 300), 0.1);
        EXPECT_EQ(closer->closed, c.closes);
        app.advance(2);
        EXPECT_EQ(view->contentOffset().x, 0);
        view->removeFromSuperview();
    }
}

// Paging on a strip of five 320-point pages, starting on page 1 (offset
// 320). A slow release settles on the nearest page, a flick of at least 300
// points per second on the next one in its direction, never more than one
// page away, and never past the last.
TEST_F(ScrollViewMotion, PagingSettlesOnTheNearestPageOrTheNextOnAFlick) {
    struct Case {
        const char* name;
        int startPage;
        // A slow drag (by hand, resting before the lift) of `travel` after
        // the pan began, or a driver's flick of `travel` in 0.05 s.
        bool flick;
        double travel;  // finger travel to the right; negative is to the left
        double expected;
    };
    const Case cases[] = {
        // 320 + 88 = 408: round(1.275) = 1.
        {"slow, less than half a page", 1, false, -88, 320},
        // 320 + 188 = 508: round(1.59) = 2.
        {"slow, more than half a page", 1, false, -188, 640},
        {"slow, back more than half", 1, false, 188, 0},
        // Flicks of 60 points in three steps: 1200 points per second.
        {"flick forward", 1, true, -60, 640},
        {"flick back", 1, true, 60, 0},
        // 400 points in 0.05 s: still only the next page.
        {"long flick", 1, true, -400, 640},
        {"flick past the last page", 4, true, -60, 1280},
        {"flick before the first page", 0, true, 60, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = addScrollView(CGRectMake(0, 100, 320, 200), CGSizeMake(1600, 200));
        view->setPagingEnabled(true);
        view->setContentOffset(CGPointMake(320.0 * c.startPage, 0));
        log->calls.clear();
        if (c.flick) {
            app.drag(CGPointMake(160, 200), CGPointMake(160 + c.travel, 200), 0.05, 3);
        } else {
            const double begin = c.travel < 0 ? -12 : 12;
            finger.down(CGPointMake(160, 200));
            finger.move(CGPointMake(160 + begin, 200), 0.02);  // the pan begins
            finger.move(CGPointMake(160 + begin + c.travel, 200), 0.2);
            finger.up(CGPointMake(160 + begin + c.travel, 200), 0.1);
        }
        app.advance(kSettle + 1.0 / 60);
        EXPECT_EQ(view->contentOffset().x, c.expected);
        EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "didEndDecelerating"), 1);
        EXPECT_EQ(log->calls, kDecelerates);
        view->removeFromSuperview();
    }
}

// The settle eases out: x0 + (x1 - x0) (1 - (1 - t / 0.3)^3), half way in
// time is 7/8 of the way.
TEST_F(ScrollViewMotion, PagingSettlesWithAnEaseOutInAThirdOfASecond) {
    auto view = addScrollView(CGRectMake(0, 100, 320, 200), CGSizeMake(1600, 200));
    view->setPagingEnabled(true);
    finger.down(CGPointMake(250, 200));
    finger.move(CGPointMake(238, 200), 0.02);
    finger.move(CGPointMake(38, 200), 0.2);  // offset 200: page 1 is nearest
    finger.up(CGPointMake(38, 200), 0.1);
    EXPECT_EQ(view->contentOffset().x, 200);
    app.advance(0.15);
    EXPECT_NEAR(view->contentOffset().x, 200 + 120 * (1 - std::pow(0.5, 3)), 1e-6);
    EXPECT_TRUE(view->isDecelerating());
    app.advance(0.15 + 1.0 / 60);
    EXPECT_EQ(view->contentOffset().x, 320);
    EXPECT_FALSE(view->isDecelerating());
}

// A pager's removal in one animation block: the content loses a page, and
// the offset set by code inside the block steps back one page. Set inside a
// block, the offset (the bounds' origin) is there at once in the model and
// animates on the layer with the block's duration and curve; the block, not a
// scroll, moves it, so no scrolling animation's callback comes.
TEST_F(ScrollViewMotion, AContentOffsetSetInsideAnAnimationBlockAnimatesTheBounds) {
    using uikit_tests::hex;
    auto view = addScrollView(CGRectMake(0, 100, 320, 200), CGSizeMake(1600, 200));
    view->setPagingEnabled(true);
    auto marker = UIView::make(CGRectMake(480, 0, 20, 200));
    marker->setBackgroundColor(UIColor::redColor());
    view->addSubview(marker);
    view->setContentOffset(CGPointMake(640, 0));
    app.advance(0.1);
    log->calls.clear();
    const auto probe = [this](CGFloat x, CGFloat y) {
        return hex(app.snapshot()->pixelAt(static_cast<std::size_t>(2 * x), static_cast<std::size_t>(2 * y)));
    };
    UIView::animateWithDuration(
        0.5, 0, UIViewAnimationOptionCurveLinear,
        [&] {
            view->setContentSize(CGSizeMake(1280, 200));
            view->setContentOffset(CGPointMake(320, 0));
        },
        nullptr);
    EXPECT_EQ(view->contentOffset().x, 320);
    EXPECT_EQ(log->calls, (Calls{"didScroll"}));
    const auto shownX = [&] { return view->layer()->presentationLayer()->bounds().origin.x; };
    app.advance(0.25);
    EXPECT_NEAR(shownX(), 480, 1e-6);
    // What the screen shows follows: the view's left edge shows content x 480,
    // where the marker stands.
    EXPECT_EQ(probe(10, 200), hex(uikit_tests::kRed));
    app.advance(0.25 + 1.0 / 60);
    EXPECT_EQ(shownX(), 320);
    EXPECT_EQ(probe(10, 200), hex(uikit_tests::kWhite));
    EXPECT_EQ(probe(170, 200), hex(uikit_tests::kRed));
    EXPECT_TRUE(view->layer()->animationKeys().empty());
    EXPECT_EQ(log->calls, (Calls{"didScroll"}));
    EXPECT_FALSE(view->isDecelerating());
}

// A scroll by code without animation inside an animation block of the
// default curve: the ticket's scroll back to the top in 0.1 s, and a pager's
// scroll back one page in 0.6 s. The model and did-scroll change at once,
// the layer shows the way there, and the block completes at its duration.
TEST_F(ScrollViewMotion, AnOffsetSetWithoutAnimationInABlockAnimatesTheBoundsForTheBlocksTime) {
    using uikit_tests::hex;
    struct Case {
        const char* name;
        CGSize content;
        CGPoint from;
        CGPoint to;
        double duration;
    };
    const std::vector<Case> cases = {
        {"back to the top", CGSizeMake(320, 1200), CGPointMake(0, 400), CGPointMake(0, 0), 0.1},
        {"back one page", CGSizeMake(960, 200), CGPointMake(640, 0), CGPointMake(320, 0), 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = addScrollView(CGRectMake(0, 100, 320, 200), c.content);
        // A red marker at the content's origin-side edge of the destination.
        auto marker = UIView::make(CGRectMake(c.to.x, c.to.y, 20, 20));
        marker->setBackgroundColor(UIColor::redColor());
        view->addSubview(marker);
        view->setContentOffset(c.from);
        app.advance(0.1);
        log->calls.clear();
        log->didScrolls = 0;
        std::vector<double> completions;
        const double begin = CACurrentMediaTime();
        UIView::animateWithDuration(
            c.duration, [&] { view->setContentOffset(c.to, false); },
            [&](bool finished) {
                EXPECT_TRUE(finished);
                completions.push_back(CACurrentMediaTime() - begin);
            });
        EXPECT_TRUE(CGPointEqualToPoint(view->contentOffset(), c.to));
        EXPECT_EQ(log->calls, (Calls{"didScroll"}));
        EXPECT_EQ(log->didScrolls, 1);
        const auto shown = [&] { return view->layer()->presentationLayer()->bounds().origin; };
        app.advance(c.duration / 2);
        const double half = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut)->evaluate(0.5);
        EXPECT_NEAR(shown().x, c.from.x + (c.to.x - c.from.x) * half, 1e-4);
        EXPECT_NEAR(shown().y, c.from.y + (c.to.y - c.from.y) * half, 1e-4);
        EXPECT_TRUE(completions.empty());
        app.advance(c.duration / 2);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_NEAR(completions[0], c.duration, 1e-9);
        EXPECT_TRUE(CGPointEqualToPoint(shown(), c.to));
        app.advance(1.0 / 60);
        EXPECT_EQ(hex(app.snapshot()->pixelAt(10, 2 * 100 + 10)), hex(uikit_tests::kRed))
            << "the marker at the top left";
        EXPECT_EQ(log->didScrolls, 1) << "the block, not a scroll, moved it";
        EXPECT_FALSE(view->isDecelerating());
        view->removeFromSuperview();
    }
}

// A swipe's settle heads for a page that a removal takes out of the content:
// it turns to the nearest page the content still has, from where the content
// is, and ends there with the deceleration's callback, once. A settle whose
// page is still there goes on as it was.
TEST_F(ScrollViewMotion, APagingSettleEndsOnAPageWhenTheContentShrinksUnderIt) {
    struct Case {
        const char* name;
        int startPage;
        double newWidth;
        double expected;
    };
    const Case cases[] = {
        {"the page it heads for removed", 3, 1280, 960},
        {"two pages removed", 3, 960, 640},
        {"a page after it removed", 2, 1280, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = addScrollView(CGRectMake(0, 100, 320, 200), CGSizeMake(1600, 200));
        view->setPagingEnabled(true);
        view->setContentOffset(CGPointMake(320.0 * c.startPage, 0));
        log->calls.clear();
        // A flick towards the next page: 1200 points a second.
        app.drag(CGPointMake(160, 200), CGPointMake(100, 200), 0.05, 3);
        app.advance(0.1);
        ASSERT_TRUE(view->isDecelerating());
        const double before = view->contentOffset().x;
        UIView::animateWithDuration(
            0.5, 0, 0, [&] { view->setContentSize(CGSizeMake(c.newWidth, 200)); }, nullptr);
        EXPECT_EQ(view->contentOffset().x, before) << "no jump";
        app.advance(kSettle + 1.0 / 60);
        EXPECT_EQ(view->contentOffset().x, c.expected);
        EXPECT_FALSE(view->isDecelerating());
        EXPECT_EQ(log->calls, kDecelerates);
        view->removeFromSuperview();
    }
}

// Scrolls by code: directly one didScroll; animated in 0.3 s with an ease
// in-out (3 s^2 - 2 s^3: half way at half time), ending with the scrolling
// animation's callback and never the deceleration's.
TEST_F(ScrollViewMotion, ScrollsByCodeEndWithTheirOwnCallback) {
    auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
    view->setContentOffset(CGPointMake(0, 200));
    EXPECT_EQ(log->calls, (Calls{"didScroll"}));
    EXPECT_EQ(log->didScrolls, 1);
    view->setContentOffset(CGPointMake(0, 200));
    EXPECT_EQ(log->didScrolls, 1);

    log->calls.clear();
    view->setContentOffset(CGPointMake(0, 1200), true);
    EXPECT_EQ(view->contentOffset().y, 200);
    app.advance(0.15);
    // Half-way the offset moves 5,000 points a second: a tolerance of 1e-4
    // covers the rounding of the clock's times late in a long run.
    EXPECT_NEAR(view->contentOffset().y, 700, 1e-4);
    app.advance(0.15 + 1.0 / 60);
    EXPECT_EQ(view->contentOffset().y, 1200);
    EXPECT_EQ(log->calls, (Calls{"didScroll", "didEndScrollingAnimation"}));
    EXPECT_FALSE(view->isDecelerating());

    // Interrupted by a direct change, it ends without its callback.
    log->calls.clear();
    view->setContentOffset(CGPointMake(0, 0), true);
    app.advance(0.1);
    view->setContentOffset(CGPointMake(0, 50));
    app.advance(1);
    EXPECT_EQ(view->contentOffset().y, 50);
    EXPECT_EQ(log->calls, (Calls{"didScroll"}));
}

// scrollRectToVisible scrolls the least that shows the rectangle, inside the
// content's range, from an offset of 1000 (showing 1000 ... 1568).
TEST_F(ScrollViewMotion, ScrollRectToVisibleScrollsTheLeast) {
    struct Case {
        const char* name;
        CGRect rect;
        double expected;
    };
    const Case cases[] = {
        {"below: its bottom at the bottom", CGRectMake(0, 1700, 320, 100), 1800 - 568},
        {"above: its top at the top", CGRectMake(0, 900, 320, 50), 900},
        {"visible: no move", CGRectMake(0, 1200, 320, 100), 1000},
        {"taller than the view: its top", CGRectMake(0, 2000, 320, 800), 2000},
        {"past the content's end: the end", CGRectMake(0, 4950, 320, 100), 4432},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
        view->setContentOffset(CGPointMake(0, 1000));
        log->calls.clear();
        view->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(view->contentOffset().y, c.expected);
        EXPECT_EQ(log->calls, c.expected == 1000 ? Calls{} : Calls{"didScroll"});
        view->scrollRectToVisible(c.rect, true);  // already visible: nothing
        app.advance(1);
        EXPECT_EQ(log->calls, c.expected == 1000 ? Calls{} : Calls{"didScroll"});
        view->removeFromSuperview();
    }
}

// The vertical indicator: a 2.5-point bar 1 point from the right edge, black
// at 0.35 alpha (0xa6 over white), as long as the share of the content shown:
// 566 * 568 / 5000 = 64.3 points of the 566-point track, at
// (566 - 64.3) * offset / 4432 below its top. It shows while the content is
// dragged and fades out over 0.3 s after.
TEST_F(ScrollViewMotion, TheIndicatorShowsWhileScrollingAndFadesAfter) {
    using uikit_tests::channelDistance;
    using uikit_tests::hex;
    const auto probe = [this](CGFloat x, CGFloat y) {
        return app.snapshot()->pixelAt(static_cast<std::size_t>(2 * x), static_cast<std::size_t>(2 * y));
    };
    for (const bool shows : {true, false}) {
        SCOPED_TRACE(shows);
        auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
        view->setShowsVerticalScrollIndicator(shows);
        EXPECT_EQ(hex(probe(318, 40)), hex(uikit_tests::kWhite));
        finger.down(CGPointMake(160, 400));
        finger.move(CGPointMake(160, 385), 0.05);
        finger.move(CGPointMake(160, 285), 0.1);  // offset 100: the bar spans 12.3 ... 76.6
        ASSERT_EQ(view->contentOffset().y, 100);
        if (shows) {
            EXPECT_LE(channelDistance(probe(318, 40), 0xffa6a6a6), 2) << hex(probe(318, 40));
            EXPECT_EQ(hex(probe(318, 90)), hex(uikit_tests::kWhite)) << "below the bar";
            EXPECT_EQ(hex(probe(314, 40)), hex(uikit_tests::kWhite)) << "left of the bar";
        } else {
            EXPECT_EQ(hex(probe(318, 40)), hex(uikit_tests::kWhite));
        }
        finger.up(CGPointMake(160, 285), 0.1);
        app.advance(0.15);
        if (shows) {
            const auto fading = probe(318, 40);
            EXPECT_GT(channelDistance(fading, 0xffa6a6a6), 10) << hex(fading);
            EXPECT_GT(channelDistance(fading, uikit_tests::kWhite), 10) << hex(fading);
        }
        app.advance(0.2);
        EXPECT_EQ(hex(probe(318, 40)), hex(uikit_tests::kWhite));
        view->removeFromSuperview();
    }
}

// Insets widen the range the offset rests in: a flick toward the top of a
// view inset by 64 points rests at -64; a flick to the end at
// 5000 + 20 - 568 = 4452.
TEST_F(ScrollViewMotion, ContentInsetsWidenTheRange) {
    auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
    view->setContentInset(UIEdgeInsetsMake(64, 0, 20, 0));
    view->setContentOffset(CGPointMake(0, 300));
    app.drag(CGPointMake(160, 300), CGPointMake(160, 500), 0.2, 10);
    app.advance(5);
    EXPECT_EQ(view->contentOffset().y, -64);
    view->setContentOffset(CGPointMake(0, 4300));
    app.drag(CGPointMake(160, 500), CGPointMake(160, 300), 0.2, 10);
    app.advance(5);
    EXPECT_EQ(view->contentOffset().y, 4452);
}

// With the lock, a drag that starts mostly along one axis stays on it; a
// diagonal one, or any drag without the lock, moves along both.
TEST_F(ScrollViewMotion, DirectionalLockKeepsADragOnItsAxis) {
    struct Case {
        const char* name;
        bool lock;
        CGPoint by;  // finger travel, in one step
        CGPoint expected;
    };
    // The pan begins at the first step, so every step after it moves the
    // content by the step: two of three steps move it.
    const Case cases[] = {
        {"locked, mostly across", true, CGPointMake(-90, -15), CGPointMake(60, 0)},
        {"locked, mostly down the view", true, CGPointMake(-15, -90), CGPointMake(0, 60)},
        {"locked, diagonal", true, CGPointMake(-60, -60), CGPointMake(40, 40)},
        {"not locked", false, CGPointMake(-90, -15), CGPointMake(60, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(2000, 5000));
        view->setDirectionalLockEnabled(c.lock);
        view->setContentOffset(CGPointMake(500, 500));
        finger.down(CGPointMake(200, 400));
        for (int step = 1; step <= 3; ++step) {
            finger.move(CGPointMake(200 + c.by.x * step / 3, 400 + c.by.y * step / 3), 0.05);
        }
        finger.up(CGPointMake(200 + c.by.x, 400 + c.by.y), 0.2);
        EXPECT_DOUBLE_EQ(view->contentOffset().x, 500 + c.expected.x);
        EXPECT_DOUBLE_EQ(view->contentOffset().y, 500 + c.expected.y);
        view->removeFromSuperview();
    }
}

// Every change of the offset moves the bounds, asks for layout and tells a
// subclass before the delegate.
TEST_F(ScrollViewMotion, SubclassesHearOfEveryChangeBeforeTheDelegate) {
    struct Tiling : UIScrollView {
        std::vector<std::string>* order = nullptr;
        int layouts = 0;
        void contentOffsetDidChange() override { order->push_back("subclass " + std::to_string(bounds().origin.y)); }
        void layoutSubviews() override {
            UIScrollView::layoutSubviews();
            ++layouts;
        }
    };
    struct Order : UIScrollViewDelegate {
        std::vector<std::string>* order = nullptr;
        void scrollViewDidScroll(UIScrollView& scrollView) override {
            order->push_back("delegate " + std::to_string(scrollView.bounds().origin.y));
        }
    };
    std::vector<std::string> order;
    auto view = UIView::make<Tiling>(CGRectMake(0, 0, 320, 568));
    view->order = &order;
    view->setContentSize(CGSizeMake(320, 5000));
    auto delegate = std::make_shared<Order>();
    delegate->order = &order;
    view->setDelegate(delegate);
    app.window()->addSubview(view);
    app.advance(0);
    const int layouts = view->layouts;
    view->setContentOffset(CGPointMake(0, 30));
    app.advance(0);
    EXPECT_EQ(order,
              (std::vector<std::string>{"subclass " + std::to_string(30.0), "delegate " + std::to_string(30.0)}));
    EXPECT_EQ(view->layouts, layouts + 1);
}

}  // namespace
}  // namespace scroll_view_tests

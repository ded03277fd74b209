// What a scroll view does to the rest of the app: the run loop's tracking
// mode while it is dragged or moves on, the touches of the controls it holds
// (delayed, and cancelled when the touch turns into a drag), a pager of
// two linked scroll views whose lower strip follows the upper one only
// between pages of different kinds, and a pager of pages that scroll the
// other way, each taking only the swipes along its own axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSTimer.h"
#include "ScrollViewTestSupport.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScrollViewDelegate.h"

namespace scroll_view_tests {
namespace {

using Events = std::vector<std::string>;

using ScrollViewApp = ScrollViewAppTest;

// Timers of the default mode wait while the content is dragged and while it
// decelerates; those of the common modes go on.
TEST_F(ScrollViewApp, DefaultModeTimersWaitWhileScrolling) {
    auto view = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 5000));
    struct EndTime : CallbackLog {
        NSTimeInterval endedAt = -1;
        void scrollViewDidEndDecelerating(UIScrollView& scrollView) override {
            CallbackLog::scrollViewDidEndDecelerating(scrollView);
            endedAt = NSRunLoopClock::now();
        }
    };
    auto ends = std::make_shared<EndTime>();
    view->setDelegate(ends);
    EXPECT_EQ(UIApplicationRunLoopMode(), std::string(NSDefaultRunLoopMode));

    finger.down(CGPointMake(160, 400));
    // A touch alone does not track yet: the pan has not begun.
    EXPECT_EQ(UIApplicationRunLoopMode(), std::string(NSDefaultRunLoopMode));
    finger.move(CGPointMake(160, 380), 0.02);
    EXPECT_EQ(UIApplicationRunLoopMode(), std::string(UITrackingRunLoopMode));

    struct Fired {
        NSTimeInterval defaultAt = -1;
        int common = 0;
    };
    const auto fired = std::make_shared<Fired>();
    auto inDefault =
        NSTimer::timerWithTimeInterval(0.05, false, [fired](const auto&) { fired->defaultAt = NSRunLoopClock::now(); });
    auto inCommon = NSTimer::timerWithTimeInterval(0.05, true, [fired](const auto&) { ++fired->common; });
    NSRunLoop::mainRunLoop()->addTimer(inDefault, NSDefaultRunLoopMode);
    NSRunLoop::mainRunLoop()->addTimer(inCommon, NSRunLoopCommonModes);

    finger.move(CGPointMake(160, 300), 0.2);
    EXPECT_EQ(fired->common, 4);
    EXPECT_EQ(fired->defaultAt, -1);
    // A flick at the end: it decelerates.
    finger.move(CGPointMake(160, 280), 0.02);
    finger.move(CGPointMake(160, 260), 0.02);
    finger.up(CGPointMake(160, 260), 0);
    EXPECT_TRUE(view->isDecelerating());
    app.advance(0.5);
    EXPECT_EQ(fired->defaultAt, -1);
    EXPECT_EQ(UIApplicationRunLoopMode(), std::string(UITrackingRunLoopMode));
    app.advance(10);
    inCommon->invalidate();
    EXPECT_FALSE(view->isDecelerating());
    EXPECT_EQ(UIApplicationRunLoopMode(), std::string(NSDefaultRunLoopMode));
    ASSERT_GT(ends->endedAt, 0);
    EXPECT_GE(fired->defaultAt, ends->endedAt);
    // It fires at the first tick after the mode went back, not a moment later.
    EXPECT_LE(fired->defaultAt, ends->endedAt + 1.0 / 60 + 1e-9);
}

// A button inside the scroll view: where its touches go.
class ContentTouches : public ScrollViewApp {
protected:
    void SetUp() override {
        scroll = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(320, 2000));
        button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(20, 100, 120, 44));
        const auto note = [this](const char* name, UIControlEvents event) {
            button->addTarget(button, std::string(name) + ":", event,
                              [this, name](const id&, const id&, const id&) { events.push_back(name); });
        };
        note("down", UIControlEventTouchDown);
        note("upInside", UIControlEventTouchUpInside);
        note("cancel", UIControlEventTouchCancel);
        scroll->addSubview(button);
        app.advance(0);
        log->calls.clear();
    }

    const CGPoint centre = CGPointMake(80, 122);
    std::shared_ptr<UIScrollView> scroll;
    std::shared_ptr<UIButton> button;
    Events events;
};

TEST_F(ContentTouches, ATapStillPressesAButton) {
    app.tap(button);
    EXPECT_EQ(events, (Events{"down", "upInside"}));
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_TRUE(log->calls.empty());
}

// The button hears of a finger that rests on it only after 150 ms.
TEST_F(ContentTouches, ATouchReachesTheButtonAfterTheDelay) {
    finger.down(centre);
    app.advance(0.14);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_TRUE(scroll->isTracking());
    app.advance(0.02);
    EXPECT_EQ(events, (Events{"down"}));
    EXPECT_TRUE(button->isHighlighted());
    finger.up(centre, 0.1);
    EXPECT_EQ(events, (Events{"down", "upInside"}));
    EXPECT_FALSE(scroll->isTracking());
}

TEST_F(ContentTouches, ASwipeAcrossTheButtonScrollsWithoutPressingIt) {
    app.drag(centre, CGPointMake(80, 22), 0.1, 5);
    EXPECT_TRUE(events.empty());
    EXPECT_GT(scroll->contentOffset().y, 0);
    app.advance(5);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(log->calls.back(), "didEndDecelerating");
}

// A drag that starts after the button took the touch cancels it there.
TEST_F(ContentTouches, ADragAfterTheDelayCancelsTheButtonsTouch) {
    finger.down(centre);
    app.advance(0.2);
    finger.move(CGPointMake(80, 92), 0.05);
    EXPECT_EQ(events, (Events{"down", "cancel"}));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_TRUE(scroll->isDragging());
    finger.move(CGPointMake(80, 42), 0.05);
    finger.up(CGPointMake(80, 42), 0.1);
    EXPECT_EQ(events, (Events{"down", "cancel"}));
    EXPECT_EQ(scroll->contentOffset().y, 50);
}

// Without cancelling, the button keeps a touch it has and the content stays.
TEST_F(ContentTouches, AButtonKeepsItsTouchWhenContentTouchesCannotBeCancelled) {
    scroll->setCanCancelContentTouches(false);
    finger.down(centre);
    app.advance(0.2);
    finger.move(CGPointMake(80, 92), 0.05);
    finger.move(CGPointMake(80, 72), 0.05);
    finger.up(CGPointMake(80, 72), 0.1);
    EXPECT_EQ(events, (Events{"down", "upInside"}));
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_TRUE(log->calls.empty());
}

TEST_F(ContentTouches, WithoutTheDelayTheButtonHearsAtOnce) {
    scroll->setDelaysContentTouches(false);
    finger.down(centre);
    EXPECT_EQ(events, (Events{"down"}));
    // A drag still takes the touch from it.
    finger.move(CGPointMake(80, 62), 0.05);
    EXPECT_EQ(events, (Events{"down", "cancel"}));
    finger.up(CGPointMake(80, 62), 0.1);
    EXPECT_EQ(scroll->contentOffset().y, 0);  // the drag began at 20 points and moved no further
}

// With scrolling off the content takes touches at once and drags move nothing.
TEST_F(ContentTouches, WithScrollingOffTheContentHasItsTouchesAtOnce) {
    scroll->setScrollEnabled(false);
    finger.down(centre);
    EXPECT_EQ(events, (Events{"down"}));
    finger.move(CGPointMake(80, 62), 0.05);
    finger.up(CGPointMake(80, 62), 0.1);
    EXPECT_EQ(events, (Events{"down", "upInside"}));
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_TRUE(log->calls.empty());
}

// A finger that lands on moving content stops it and presses nothing, not
// even the button it lands on.
TEST_F(ContentTouches, ATouchOnMovingContentStopsItAndPressesNothing) {
    button->setFrame(CGRectMake(20, 700, 120, 44));
    scroll->setContentOffset(CGPointMake(0, 400));
    // 10-point steps: the pan begins at the second; 400 points per second.
    app.drag(CGPointMake(200, 500), CGPointMake(200, 460), 0.1, 4);
    ASSERT_TRUE(scroll->isDecelerating());
    app.advance(0.1);
    const CGFloat caught = scroll->contentOffset().y;
    const CGPoint onButton = CGPointMake(80, 722 - caught);
    finger.down(onButton);
    EXPECT_FALSE(scroll->isDecelerating());
    app.advance(0.3);
    finger.up(onButton, 0.1);
    app.advance(2);
    EXPECT_EQ(scroll->contentOffset().y, caught);
    // Caught, it never ends decelerating.
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "willBeginDecelerating"), 1);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "didEndDecelerating"), 0);
    EXPECT_TRUE(events.empty());
}

// The pager: an upper scroll view of 320-point pages and a lower one of each
// page's strip, linked by the upper one's delegate. While the upper one is
// between two pages of different kinds the strip follows it; between pages
// of the same kind it stays where it is until the swipe ends, then jumps.
class SplitPager : public UIScrollViewDelegate {
public:
    std::vector<std::string> kinds;
    std::shared_ptr<UIScrollView> top, bottom;
    int swipesEnded = 0;
    // (top, bottom) after each change of the upper offset.
    std::vector<std::pair<CGFloat, CGFloat>> seen;

    void scrollViewDidScroll(UIScrollView& scrollView) override {
        link(scrollView);
        seen.emplace_back(top->contentOffset().x, bottom->contentOffset().x);
    }
    void scrollViewDidEndDecelerating(UIScrollView&) override {
        bottom->setContentOffset(top->contentOffset());
        ++swipesEnded;
    }

private:
    void link(UIScrollView& moved) {
        const int x = static_cast<int>(moved.contentOffset().x);
        if (x % 320 == 0) return;
        const double at = top->contentOffset().x / 320;
        const long lo = static_cast<long>(std::floor(at));
        const long hi = static_cast<long>(std::ceil(at));
        if (lo < 0 || hi >= static_cast<long>(kinds.size())) return;
        if (kinds[lo] != kinds[hi]) bottom->setContentOffset(top->contentOffset());
    }
};

TEST_F(ScrollViewApp, TheLowerStripFollowsOnlyBetweenPagesOfDifferentKinds) {
    auto pager = std::make_shared<SplitPager>();
    pager->kinds = {"flight", "flight", "hotel"};
    pager->top = addScrollView(CGRectMake(0, 0, 320, 300), CGSizeMake(960, 300));
    pager->top->setPagingEnabled(true);
    pager->top->setDelegate(pager);
    pager->bottom = addScrollView(CGRectMake(0, 300, 320, 60), CGSizeMake(960, 0));
    pager->bottom->setPagingEnabled(true);

    // Page 0 to page 1, both flights: the strip stays until the end.
    app.drag(CGPointMake(250, 150), CGPointMake(150, 150), 0.1, 5);
    app.advance(1);
    EXPECT_EQ(pager->top->contentOffset().x, 320);
    EXPECT_EQ(pager->bottom->contentOffset().x, 320);
    EXPECT_EQ(pager->swipesEnded, 1);
    ASSERT_GT(pager->seen.size(), 3u);
    for (const auto& [top, bottom] : pager->seen) {
        if (top != 320) {
            EXPECT_EQ(bottom, 0) << "top at " << top;
        }
    }

    // Page 1 to page 2, a flight to a hotel: the strip follows all the way.
    pager->seen.clear();
    app.drag(CGPointMake(250, 150), CGPointMake(150, 150), 0.1, 5);
    app.advance(1);
    EXPECT_EQ(pager->top->contentOffset().x, 640);
    EXPECT_EQ(pager->bottom->contentOffset().x, 640);
    EXPECT_EQ(pager->swipesEnded, 2);
    ASSERT_GT(pager->seen.size(), 3u);
    // (Resting on a whole page the link does nothing: the end of the swipe moves the strip.)
    for (const auto& [top, bottom] : pager->seen) {
        if (static_cast<int>(top) % 320 != 0) {
            EXPECT_EQ(bottom, top);
        }
    }

    // Scrolled back by code, the swipe's end is not announced.
    pager->top->setContentOffset(CGPointMake(0, 0), true);
    app.advance(1);
    EXPECT_EQ(pager->top->contentOffset().x, 0);
    EXPECT_EQ(pager->swipesEnded, 2);
}

// A pager of pages that each scroll up and down (a ticket collection): a sideways swipe on a page turns
// the pager, an upright one scrolls the page, and the other view stays where it is either time. Alone,
// a view that scrolls only up and down does not move for a sideways swipe.
TEST_F(ScrollViewApp, ASwipeAcrossAnAxisTheViewCannotScrollGoesToTheViewAroundIt) {
    auto pager = addScrollView(CGRectMake(0, 0, 320, 568), CGSizeMake(640, 568));
    pager->setPagingEnabled(true);
    auto page = UIView::make<UIScrollView>(CGRectMake(0, 0, 320, 568));
    page->setContentSize(CGSizeMake(320, 2000));
    auto pageLog = std::make_shared<CallbackLog>();
    page->setDelegate(pageLog);
    pager->addSubview(page);
    app.advance(1);
    log->calls.clear();

    app.drag(CGPointMake(160, 300), CGPointMake(160, 100), 0.2, 10);
    app.advance(3);
    EXPECT_GT(page->contentOffset().y, 0) << "an upright drag scrolls the page";
    EXPECT_EQ(pager->contentOffset().x, 0);
    EXPECT_TRUE(log->calls.empty());

    pageLog->calls.clear();
    const CGFloat pageAt = page->contentOffset().y;
    app.drag(CGPointMake(280, 300), CGPointMake(40, 310), 0.2, 10);
    app.advance(1);
    EXPECT_EQ(pager->contentOffset().x, 320) << "a sideways swipe turns the pager";
    EXPECT_EQ(page->contentOffset().y, pageAt);
    EXPECT_TRUE(pageLog->calls.empty()) << pageLog->calls.front();

    // Alone, out of the pager.
    page->removeFromSuperview();
    app.window()->addSubview(page);
    page->setContentOffset(CGPointZero);
    app.advance(1);
    pageLog->calls.clear();
    app.drag(CGPointMake(280, 300), CGPointMake(40, 310), 0.2, 10);
    app.advance(1);
    EXPECT_EQ(page->contentOffset().x, 0);
    EXPECT_EQ(page->contentOffset().y, 0);
    EXPECT_TRUE(pageLog->calls.empty()) << pageLog->calls.front();
}

}  // namespace
}  // namespace scroll_view_tests

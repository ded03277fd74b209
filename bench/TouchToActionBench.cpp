// Touch to action: a tap on a button five levels deep in a window of 500
// views, handed to UIApplication::sendEvent as a touch that begins and a touch
// that ends, so that it goes through hit testing, the gesture recognizers of
// the button's ancestors (a pan recognizer on the button's section, as a
// scrolling list has) and the control's tracking to the button's action.
// Reference: a plain recursive point-in-rectangle walk over the same views
// (each view's frame, its subviews front first) that runs the same action on
// the view it finds. Goal: the tap within 3 times the walk.
//
// The tree: 5 sections of the window, 5 columns in each, 4 rows in each
// column, 3 cells in each row (300 cells), and 70 views inside cells, one of
// them the button: 500 views below the window. The button's branch is the
// backmost at every level, so both the hit test and the walk look at every
// sibling on the way down.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSRunLoopClock.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace {

struct Screen {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<NSObject> target = std::make_shared<NSObject>();
    long actions = 0;
    std::size_t views = 0;
    // The middle of the button, on the screen (the window fills it).
    CGPoint tapPoint = CGPointZero;
};

// Lays out `count` children of parent side by side (across) or stacked, each
// filling its share of area (in the parent's space).
std::vector<std::shared_ptr<UIView>> split(UIView& parent, CGRect area, int count, bool across, std::size_t& views) {
    std::vector<std::shared_ptr<UIView>> children;
    const CGPoint o = area.origin;
    const CGSize size = area.size;
    for (int i = 0; i < count; ++i) {
        const CGRect frame = across ? CGRectMake(o.x + size.width * i / count, o.y, size.width / count, size.height)
                                    : CGRectMake(o.x, o.y + size.height * i / count, size.width, size.height / count);
        auto child = UIView::make(frame);
        parent.addSubview(child);
        children.push_back(child);
        ++views;
    }
    return children;
}

std::unique_ptr<Screen> makeScreen() {
    auto screen = std::make_unique<Screen>();
    screen->window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    std::vector<std::shared_ptr<UIView>> cells;
    // Below the status bar.
    const auto sections = split(*screen->window, CGRectMake(0, 20, 320, 540), 5, false, screen->views);
    for (const auto& section : sections) {
        for (const auto& column : split(*section, section->bounds(), 5, true, screen->views)) {
            for (const auto& row : split(*column, column->bounds(), 4, false, screen->views)) {
                for (const auto& cell : split(*row, row->bounds(), 3, true, screen->views)) cells.push_back(cell);
            }
        }
    }
    // The first section scrolls: a tap is a pan that fails when the finger lifts.
    sections.front()->addGestureRecognizer(
        std::make_shared<UIPanGestureRecognizer>(screen->target, "scrolled:", [](const id&, const id&, const id&) {}));
    // The button in the backmost cell of the backmost branch; plain views in 69 more.
    const CGRect inner = CGRectInset(cells.front()->bounds(), 2, 2);
    screen->button = UIView::make<UIButton>(inner);
    screen->button->setTitle("Go", UIControlStateNormal);
    Screen* raw = screen.get();
    screen->button->addTarget(screen->target, "tapped:", UIControlEventTouchUpInside,
                              [raw](const id&, const id&, const id&) { ++raw->actions; });
    cells.front()->addSubview(screen->button);
    ++screen->views;
    for (std::size_t i = 1; i < 70; ++i) {
        cells[i * 4]->addSubview(UIView::make(inner));
        ++screen->views;
    }
    screen->window->makeKeyAndVisible();
    screen->tapPoint =
        screen->button->convertPointToView(CGPointMake(inner.size.width / 2, inner.size.height / 2), nullptr);
    return screen;
}

std::shared_ptr<UIEvent> touchEvent(const std::shared_ptr<UITouch>& touch) {
    const NSTimeInterval now = NSRunLoopClock::now();
    touch->setTimestamp(now);
    auto event = std::make_shared<UIEvent>();
    event->setTimestamp(now);
    event->setTouches({touch});
    return event;
}

void BM_TapThroughUIKit(benchmark::State& state) {
    auto screen = makeScreen();
    const auto application = UIApplication::sharedApplication();
    for (auto _ : state) {
        auto touch = std::make_shared<UITouch>();
        touch->setPhase(UITouchPhase::Began);
        touch->resetLocationInWindow(screen->tapPoint);
        application->sendEvent(touchEvent(touch));
        touch->setPhase(UITouchPhase::Ended);
        application->sendEvent(touchEvent(touch));
    }
    if (screen->actions != static_cast<long>(state.iterations())) {
        state.SkipWithError("a tap did not reach the button's action");
    }
    state.counters["views"] = static_cast<double>(screen->views);
    screen->window->setHidden(true);
}
BENCHMARK(BM_TapThroughUIKit)->Unit(benchmark::kMicrosecond);

// The frontmost view under point (in the superview's space of view), or nil.
UIView* walk(UIView& view, CGPoint point) {
    const CGRect frame = view.frame();
    if (!CGRectContainsPoint(frame, point)) return nullptr;
    const CGPoint inside = CGPointMake(point.x - frame.origin.x, point.y - frame.origin.y);
    const auto& subviews = view.subviews();
    for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview) {
        if (UIView* hit = walk(**subview, inside)) return hit;
    }
    return &view;
}

void BM_TapByPlainWalk(benchmark::State& state) {
    auto screen = makeScreen();
    for (auto _ : state) {
        UIView* hit = walk(*screen->window, screen->tapPoint);
        if (hit == screen->button.get()) ++screen->actions;
    }
    if (screen->actions != static_cast<long>(state.iterations())) {
        state.SkipWithError("the walk did not find the button");
    }
    state.counters["views"] = static_cast<double>(screen->views);
    screen->window->setHidden(true);
}
BENCHMARK(BM_TapByPlainWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

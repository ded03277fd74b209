// What the scroll-view tests share: an app whose window is empty and white
// (the tests put their scroll views in it), a delegate that writes down its
// callbacks, and the motion model's formulas the expected values come from.
#pragma once

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/NSClassRegistry.h"
#include "TestSupportUI/TestWindowApp.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace scroll_view_tests {

inline const std::string& emptyApp() {
    return registerTestWindowApp("ScrollViewTestsApp", {.backgroundColor = UIColor::whiteColor()});
}

// The callbacks in order; a run of scrollViewDidScroll is written once.
class CallbackLog : public UIScrollViewDelegate {
public:
    std::vector<std::string> calls;
    int didScrolls = 0;

    void scrollViewDidScroll(UIScrollView&) override {
        ++didScrolls;
        if (calls.empty() || calls.back() != "didScroll") calls.push_back("didScroll");
    }
    void scrollViewWillBeginDragging(UIScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(UIScrollView&, bool willDecelerate) override {
        calls.push_back(willDecelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(UIScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
};

// The model's constants and formulas (see src/UIScrollViewMotion.h), written
// out again so that the tests check the code against them.
inline constexpr double kStiffness = 0.55;
inline constexpr double kSpringRate = 14;
// Paging and scrolls by code take this long.
inline constexpr double kSettle = 0.3;

// The deceleration constant k = -1000 ln r, per second.
inline double decelerationPerSecond(double rate) { return -1000 * std::log(rate); }
// Where a release at v comes to rest: x0 + v / k, on the half-point pixel.
inline double restOffset(double offset, double velocity, double rate) {
    return std::round((offset + velocity / decelerationPerSecond(rate)) * 2) / 2;
}
// What a pull of `pull` points past an edge shows: (1 - 1 / (pull c / L + 1)) L.
inline double rubberBand(double pull, double length) { return (1 - 1 / (pull * kStiffness / length + 1)) * length; }
// The pull that shows `shown` points: (1 / (1 - shown / L) - 1) L / c.
inline double pullFor(double shown, double length) { return (1 / (1 - shown / length) - 1) * length / kStiffness; }

// A touch on the screen, by hand, for gestures the driver's drag does not make
// (a finger that rests before it lifts).
struct Finger {
    UITestApp& app;
    void down(CGPoint at) {
        app.application()->sendScreenTouch(UITouchPhase::Began, at);
        app.advance(0);
    }
    void move(CGPoint to, NSTimeInterval after) {
        app.advance(after);
        app.application()->sendScreenTouch(UITouchPhase::Moved, to);
        app.advance(0);
    }
    void up(CGPoint at, NSTimeInterval after) {
        app.advance(after);
        app.application()->sendScreenTouch(UITouchPhase::Ended, at);
        app.advance(0);
    }
};

// The app, a delegate that logs and a finger; scroll views go in the window.
class ScrollViewAppTest : public ::testing::Test {
protected:
    std::shared_ptr<UIScrollView> addScrollView(CGRect frame, CGSize content) {
        auto view = UIView::make<UIScrollView>(frame);
        view->setContentSize(content);
        view->setDelegate(log);
        app.window()->addSubview(view);
        // Let the first layout and any tick die down: motion starts on a quiet clock.
        app.advance(1);
        return view;
    }

    UITestApp app{emptyApp()};
    std::shared_ptr<CallbackLog> log = std::make_shared<CallbackLog>();
    Finger finger{app};
};

}  // namespace scroll_view_tests

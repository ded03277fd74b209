// The flight status screens' figures, each against its reference in the same
// run, on the manual clock without a display:
//   FlightStatus/SegmentTaps          the image-drawn segmented control, four
//                                     titled segments in 280 points: a tap on
//                                     the next segment in turn (it acts at
//                                     touch-down), its arrow slide of 0.5 s run
//                                     to the end on the display tick, and the
//                                     screen composed (640 x 1136);
//   FlightStatus/PlatformSegmentTaps  its reference: the platform's segmented
//                                     control with the same four titles and
//                                     frame, tapped, run for 0.5 s and composed
//                                     the same way.
// One iteration is one tap; the figure is 1,000 of them. Goal: the control
// within 2 times the platform's.
// The app's log lines go to standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Misc/SKSegmentedControl.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace flight_status_bench {

constexpr int kTaps = 1000;
constexpr int kSegments = 4;
const CGRect kControlFrame = CGRectMake(20, 200, 280, 30);

class FlightStatusBenchApp : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->setRootViewController(UIViewController::make());
        window_->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<UIWindow> window_;
};

std::unique_ptr<UITestApp> launch() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = "FlightStatusBenchApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FlightStatusBenchApp>();
                         }});
    });
    auto app = std::make_unique<UITestApp>("FlightStatusBenchApp");
    app->advance(0.1);
    return app;
}

std::vector<std::shared_ptr<NSString>> dayTitles() { return {NSStr("Mon"), NSStr("Tue"), NSStr("Wed"), NSStr("Thu")}; }

// Counts the value-changed events a control sends.
class ChangeCounter : public NSObject {
public:
    long changes = 0;
};

void countChanges(UIControl& control, const std::shared_ptr<ChangeCounter>& counter) {
    control.addTarget(counter, "changed:", UIControlEventValueChanged,
                      [](const id& target, const id&, const id&) { ++as<ChangeCounter>(target)->changes; });
}

// The screen point of segment i's middle.
CGPoint segmentPoint(const UIView& control, CGRect segment) {
    return control.convertPointToView(CGPointMake(CGRectGetMidX(segment), CGRectGetMidY(segment)), nullptr);
}

void BM_SegmentTaps(benchmark::State& state) {
    auto app = launch();
    auto control = UIView::make<SKSegmentedControl>(kControlFrame);
    auto items = NSMutableArray::array();
    for (const auto& title : dayTitles()) items->addObject(title);
    control->setSegments(items);
    app->window()->rootViewController()->view()->addSubview(control);
    auto counter = std::make_shared<ChangeCounter>();
    countChanges(*control, counter);
    app->advance(0.1);
    std::vector<CGPoint> points;
    for (const auto& view : control->subviews())
        if (auto button = as<UIButton>(view)) points.push_back(segmentPoint(*control, button->frame()));
    long taps = 0;
    for (auto _ : state) {
        // Segment 0 is not selected at the start, so every tap changes the selection.
        app->tap(points[static_cast<std::size_t>(taps % kSegments)]);
        app->advance(kSKSegmentedControlArrowDuration);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        ++taps;
    }
    if (counter->changes != taps) state.SkipWithError("a tap did not change the selection");
    // The arrow rests under the segment tapped last.
    const CGRect arrow = control->indicatorArrow()->frame();
    const auto last = as<UIButton>(control->viewWithTag((taps - 1) % kSegments + 1));
    if (!last || CGRectGetMidX(arrow) != CGRectGetMidX(last->frame()))
        state.SkipWithError("the arrow is not under the last segment tapped");
    control->removeFromSuperview();
}
BENCHMARK(BM_SegmentTaps)->Name("FlightStatus/SegmentTaps")->Iterations(kTaps)->Unit(benchmark::kMillisecond);

void BM_PlatformSegmentTaps(benchmark::State& state) {
    auto app = launch();
    std::vector<id> items;
    for (const auto& title : dayTitles()) items.push_back(title);
    auto control = UISegmentedControl::initWithItems(items);
    control->setFrame(kControlFrame);
    app->window()->rootViewController()->view()->addSubview(control);
    auto counter = std::make_shared<ChangeCounter>();
    countChanges(*control, counter);
    app->advance(0.1);
    std::vector<CGPoint> points;
    for (long i = 0; i < kSegments; ++i) points.push_back(segmentPoint(*control, control->rectForSegmentAtIndex(i)));
    long taps = 0;
    for (auto _ : state) {
        app->tap(points[static_cast<std::size_t>(taps % kSegments)]);
        app->advance(kSKSegmentedControlArrowDuration);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        ++taps;
    }
    if (counter->changes != taps) state.SkipWithError("a tap did not change the selection");
    control->removeFromSuperview();
}
BENCHMARK(BM_PlatformSegmentTaps)
    ->Name("FlightStatus/PlatformSegmentTaps")
    ->Iterations(kTaps)
    ->Unit(benchmark::kMillisecond);

}  // namespace flight_status_bench

// A frame of the notification drop-down while it flips, without a display, on
// the manual clock. Each iteration starts one flip, lets 0.04 s of the 0.08 s
// step pass, composes the screen, and lets the step end:
//   NotificationDropdown/Banner    the drop-down down below y 62 in a window,
//                                  in a cycle of three notifications from an
//                                  in-memory store (fifteen frames printed on
//                                  the banner's picture), its own 3 s ticks
//                                  running as in the app; a cycle that ends is
//                                  followed by another (outside the timing);
//   NotificationDropdown/FlipView  its reference: a FlipView of the same size,
//                                  font and offsets with fifteen frames
//                                  printed on the same picture, alone in the
//                                  same window at the same place, turned by
//                                  its own engine set up as the banner's; as
//                                  the banner's, it is a new flip view with
//                                  fresh frames each 9.3 s of the clock (a
//                                  cycle of three titles), made outside the
//                                  timing, so that both turn pictures the
//                                  renderer has not flattened yet as often;
//   NotificationDropdown/FlipViewSameFrames
//                                  the same with one flip view for the whole
//                                  run, its fifteen pictures flattened once
//                                  (shown for comparison, no goal).
// Goal: the banner's frame within 1.2 times the lone flip view's.
// The app's log lines go to a null sink inside the timed loops (BenchQuietConsole.h), the set-up's to
// standard error.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchQuietConsole.h"
#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"
#include "Misc/WayminderAppClasses.h"
#include "QuartzCore/CATextLayer.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "animation/AnimationDelegate.h"
#include "animation/FlipView.h"

namespace {

class DropdownBenchDelegate : public UIResponder, public UIApplicationDelegate {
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

// The application, home and store, made once for the process.
UITestApp& app() {
    static UITestApp* running = [] {
        char home[] = "/tmp/wayminder-dropdown-bench-XXXXXX";
        if (!mkdtemp(home)) {
            std::fprintf(stderr, "NotificationDropdownBench: no temporary folder\n");
            std::exit(1);
        }
        setenv("WAYMINDER_HOME", home, 1);
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = "DropdownBenchApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<DropdownBenchDelegate>();
                         }});
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        auto* made = new UITestApp("DropdownBenchApp");
        made->advance(0.1);
        return made;
    }();
    return *running;
}

std::shared_ptr<UIView> rootView() { return app().window()->rootViewController()->view(); }

// Three new unread notifications, stored.
std::shared_ptr<NSArray> freshNotifications() {
    static int made = 0;
    auto context = CDK_defaultContext();
    std::vector<id> rows;
    for (int i = 0; i < 3; ++i, ++made) {
        auto row = NotificationMO::createInContext(context);
        row->setMessageTitle(NSStr("Your gate is now B" + std::to_string(made)));
        row->setMessageText(NSStr("Gate change " + std::to_string(made)));
        row->setMessageDate(NSDate::dateWithTimeIntervalSince1970(1.8e9 + made));
        row->setIsReadValue(false);
        rows.push_back(row);
    }
    (void)context->save(nullptr);
    return NSArray::arrayWithObjects(rows);
}

// One flip step with a frame composed in its middle.
void flipWithFrame(const std::function<void()>& startFlip) {
    startFlip();
    app().advance(0.04);
    benchmark::DoNotOptimize(UIScreenComposeFrame());
    app().advance(0.06);
}

void Banner(benchmark::State& state) {
    auto dropdown = UIViewController::make<ORBNotificationDropdownViewController>();
    auto root = rootView();
    root->addSubview(dropdown->view());
    dropdown->addNotifications(freshNotifications());
    app().advance(0.5);
    long down = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        if (!dropdown->viewVisible()) {
            state.PauseTiming();
            dropdown->addNotifications(freshNotifications());
            app().advance(0.5);
            state.ResumeTiming();
        }
        down += dropdown->viewVisible() && dropdown->flipView() ? 1 : 0;
        flipWithFrame([&] { dropdown->flipOnce(); });
    }
    // The share of the frames composed with the banner down on a flip view.
    state.counters["down"] = static_cast<double>(down) / static_cast<double>(state.iterations());
    dropdown->view()->removeFromSuperview();
    app().advance(0.5);
}

// A flip view as the banner's, with fifteen frames printed: three titles,
// each after four captions.
std::shared_ptr<FlipView> printedFlipView() {
    static int made = 0;
    auto flip = FlipView::initWithAnimationType(FlipTypeTopBottom, CGRectMake(2, 5, 315, 48));
    flip->setFontSize(15);
    flip->setFont("Helvetica Neue Bold");
    flip->setFontAlignment(std::string(kCAAlignmentLeft));
    flip->setTextOffset(CGPointMake(70, 2));
    flip->setTextTruncationMode(std::string(kCATruncationEnd));
    auto picture = UIImage::imageNamed("bg_notificationdropdown_flip.png");
    for (int i = 0; i < 15; ++i) {
        const std::string title = "YOUR GATE IS NOW B" + std::to_string(made + i / 5);
        (void)flip->printText(NSStr(i % 5 == 4 ? title : "NEW INFORMATION"), picture, nullptr, UIColor::whiteColor());
    }
    made += 3;
    return flip;
}

// The banner's cycle of three titles: opened on the last, a 3 s tick for each
// of the other two and one that ends it, then the 0.3 s slide up.
constexpr NSTimeInterval kBannerCycle = 3 * 3.0 + 0.3;

// renewEachCycle: a new flip view with fresh frames each time a banner's cycle
// would have ended, as the banner shows new notifications on a new flip view;
// otherwise the same fifteen frames turn for the whole run.
void LoneFlipView(benchmark::State& state, bool renewEachCycle) {
    // At the banner's place when it is down.
    auto holder = UIView::make(CGRectMake(0, ORBNotificationDropdownViewController::kDownY, 320, 49));
    rootView()->addSubview(holder);
    auto engine = AnimationDelegate::initWithSequenceType(FlipSequenceSingleStep, FlipDirectionNext);
    engine->setPerspectiveDepth(200);
    engine->setNextDuration(0.08f);
    std::shared_ptr<FlipView> flip;
    auto renew = [&] {
        if (flip) flip->removeFromSuperview();
        flip = printedFlipView();
        holder->addSubview(flip);
        engine->setTransformView(flip);
        app().advance(0.5);
    };
    renew();
    NSTimeInterval shown = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        if (renewEachCycle && shown >= kBannerCycle) {
            state.PauseTiming();
            renew();
            shown = 0;
            state.ResumeTiming();
        }
        flipWithFrame([&] { (void)engine->startAnimation(FlipDirectionNext); });
        shown += 0.1;
    }
    holder->removeFromSuperview();
    app().advance(0.5);
}

}  // namespace

BENCHMARK(Banner)->Name("NotificationDropdown/Banner")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoneFlipView, renewed, true)->Name("NotificationDropdown/FlipView")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoneFlipView, same, false)
    ->Name("NotificationDropdown/FlipViewSameFrames")
    ->Unit(benchmark::kMillisecond);

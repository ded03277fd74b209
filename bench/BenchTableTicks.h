// The display ticks of the benchmarks that scroll a screen's table on the test driver's manual clock:
// one tick (a sixtieth of a second) with its frame composed, a table scrolled from its top to its end
// a step a tick, and a navigation controller to push the screens onto.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace bench {

inline constexpr NSTimeInterval kTick = 1.0 / 60;
inline constexpr CGFloat kScrollStep = 60;

// One tick on the manual clock and its frame composed.
inline void tick(UITestApp& app) {
    app.advance(kTick);
    benchmark::DoNotOptimize(UIScreenComposeFrame());
}

// The table scrolled from its top to its end, a step a tick.
inline void scrollToEnd(UITestApp& app, UITableView& table) {
    const CGFloat end = std::max<CGFloat>(0, table.contentSize().height - table.bounds().size.height);
    for (CGFloat y = kScrollStep;; y += kScrollStep) {
        table.setContentOffset(CGPointMake(0, std::min(y, end)), false);
        tick(app);
        if (y >= end) break;
    }
}

// A navigation controller over a plain root, the app window's root, one tenth of a second on.
inline std::shared_ptr<UINavigationController> navigationIn(UITestApp& app) {
    auto navigation = UINavigationController::makeWithRootViewController(UIViewController::make());
    app.window()->setRootViewController(navigation);
    app.advance(0.1);
    return navigation;
}

}  // namespace bench

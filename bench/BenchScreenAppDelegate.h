// The application delegate of the benchmarks that drive screens in the test
// driver: a white key window over the whole screen whose root is a plain
// controller, to present the screens over or to replace by the screen's own.
// registerBenchScreenAppClasses() registers it for the test driver.
#pragma once

#include <memory>
#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

class BenchKitScreenAppDelegate : public UIResponder, public UIApplicationDelegate {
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

// Registers, once a process, the platform's UI classes, then what
// `registerMore` registers (a benchmark of the app's screens passes the app's
// classes), then the delegate above as "BenchKitScreenApp", the name to give
// UITestApp. Later calls do nothing, whatever they pass.
inline void registerBenchScreenAppClasses(void (*registerMore)() = nullptr) {
    static std::once_flag once;
    std::call_once(once, [registerMore] {
        UIKitRegisterClasses();
        if (registerMore) registerMore();
        NSRegisterClass({.name = "BenchKitScreenApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<BenchKitScreenAppDelegate>();
                         }});
    });
}

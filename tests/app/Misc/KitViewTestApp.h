// A small application for the tests of the plain controllers, the anchored
// views, the fullscreen zoom and the page control: a delegate whose window
// fills the screen, launched by the driver on the manual clock with the app's
// classes registered.
#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace kit_view_tests {

// A rectangle as "(x y; width height)", or "null".
inline std::string rectText(CGRect r) {
    if (CGRectIsNull(r)) return "null";
    std::ostringstream out;
    out << "(" << r.origin.x << " " << r.origin.y << "; " << r.size.width << " " << r.size.height << ")";
    return out.str();
}

class KitViewAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::string className() const override { return "KitViewTestsApp"; }
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<UIWindow> window_;
};

inline void registerKitViewTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = "KitViewTestsApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<KitViewAppDelegate>();
                         }});
    });
}

// The driver with the test application launched.
class KitViewTestApp : public UITestApp {
public:
    KitViewTestApp() : UITestApp((registerKitViewTestApp(), "KitViewTestsApp")) {}
    // For pictures of the screen: the status bar's clock at a fixed time.
    static Options fixedClock() {
        Options options;
        options.date = NSDate::dateWithTimeIntervalSince1970(1773481260);  // 14 March 2026, 09:41 UTC
        return options;
    }
    explicit KitViewTestApp(Options options) : UITestApp((registerKitViewTestApp(), "KitViewTestsApp"), options) {}
};

}  // namespace kit_view_tests

// A bare application for the tests that show views or screens: one key window
// that fills the screen, with a background colour and a plain root view
// controller when asked for, launched by the driver (UIKit/UITestApp.h) on the
// manual clock:
//
//   app_ = std::make_unique<UITestApp>(registerTestWindowApp("KitWidgetsTestsApp", {.backgroundColor = white}));
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIResponder.h"

class UIColor;
class UIWindow;

struct TestWindowAppOptions {
    // nil: the window's own (none).
    std::shared_ptr<UIColor> backgroundColor;
    // A plain UIViewController as the window's root.
    bool rootViewController = false;
};

class TestWindowAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    TestWindowAppDelegate(std::string name, TestWindowAppOptions options)
        : name_(std::move(name)), options_(std::move(options)) {}
    std::string className() const override { return name_; }
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                  const std::shared_ptr<NSDictionary>& options) override;

private:
    std::string name_;
    TestWindowAppOptions options_;
    std::shared_ptr<UIWindow> window_;
};

// Registers the UIKit classes and, once per name, a delegate class of that name
// launching with those options (the options of a name's first registration
// stay). Answers the name, for UITestApp.
const std::string& registerTestWindowApp(const std::string& name, TestWindowAppOptions options = {});

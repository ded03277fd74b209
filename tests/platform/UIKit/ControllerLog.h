// What the screen tests share: a controller that logs its callbacks into one
// list, an application whose delegate shows a key window (empty, or with a
// root controller made by a function the test sets), and a fixture that
// resets both.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace controller_log {

using Log = std::vector<std::string>;

// The callbacks of every LoggingController, in order.
inline Log& log() {
    static Log entries;
    return entries;
}

// Logs "<name> <callback>" (with "(animated)" for animated appearance
// callbacks); builds a plain view of its own unless a nib is named.
class LoggingController : public UIViewController {
public:
    explicit LoggingController(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return "LoggingController"; }
    const std::string& name() const { return name_; }

    void loadView() override {
        if (nibName()) {
            UIViewController::loadView();
            return;
        }
        setView(UIView::make(CGRectMake(0, 0, 320, 460)));
    }
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool animated) override { note("viewWillAppear", animated); }
    void viewDidAppear(bool animated) override { note("viewDidAppear", animated); }
    void viewWillDisappear(bool animated) override { note("viewWillDisappear", animated); }
    void viewDidDisappear(bool animated) override { note("viewDidDisappear", animated); }
    void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) override {
        note(std::string("willMoveToParent ") + nameOf(parent));
    }
    void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) override {
        note(std::string("didMoveToParent ") + nameOf(parent));
    }
    void didReceiveMemoryWarning() override { note("didReceiveMemoryWarning"); }

    void note(const std::string& what, bool animated = false) {
        log().push_back(name_ + " " + what + (animated ? " (animated)" : ""));
    }

private:
    static std::string nameOf(const std::shared_ptr<UIViewController>& controller) {
        if (!controller) return "nil";
        auto logging = std::dynamic_pointer_cast<LoggingController>(controller);
        return logging ? logging->name() : controller->className();
    }

    std::string name_;
};

inline std::shared_ptr<LoggingController> makeLogging(const std::string& name) {
    return UIViewController::make<LoggingController>(name);
}

// What the window's root controller is made by (none: an empty window).
inline std::function<std::shared_ptr<UIViewController>()>& rootMaker() {
    static std::function<std::shared_ptr<UIViewController>()> maker;
    return maker;
}

class ScreenTestsAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        if (rootMaker()) window_->setRootViewController(rootMaker()());
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<UIWindow> window_;
};

// Registers the delegate's class as "ScreenTestsApp".
inline void registerScreenTestsApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "ScreenTestsApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<ScreenTestsAppDelegate>();
                         }});
    });
}

// A test that starts with an empty log and no root controller, and leaves
// no root controller behind.
class ControllerLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerScreenTestsApp();
        rootMaker() = nullptr;
        log().clear();
    }
    void TearDown() override { rootMaker() = nullptr; }
};

}  // namespace controller_log

// The application delegates the loader's tests launch: one that adopts
// LoaderWindowProvider and makes a key window (or, when asked, none), and one
// that has a window but does not adopt the protocol. Both are registered by
// name for UITestApp; the fixture leaves no overlay and no driver behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "Misc/Loader.h"
#include "Misc/LoaderWindowProvider.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIAccelerometer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace loader_test_app {

// Whether the next LoaderTestsApp launched makes its window.
inline bool& makesWindow() {
    static bool makes = true;
    return makes;
}

inline std::shared_ptr<UIWindow> makeKeyWindow() {
    auto window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    return window;
}

class LoaderTestsAppDelegate : public UIResponder, public LoaderWindowProvider {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        if (makesWindow()) window_ = makeKeyWindow();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<UIWindow> window_;
};

// Has a window, but does not say it provides one for the loader.
class PlainTestsAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = makeKeyWindow();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<UIWindow> window_;
};

inline void registerDelegates() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "LoaderTestsApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<LoaderTestsAppDelegate>();
                         }});
        NSRegisterClass({.name = "PlainTestsApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<PlainTestsAppDelegate>();
                         }});
    });
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        WayminderAppRegisterClasses();
        registerDelegates();
        makesWindow() = true;
        // The emulated phone held upright and still.
        UIAccelerometer::sharedAccelerometer()->setEmulatedReading(0, -1, 0);
    }
    // Also between the launches of one test: one driver lives at a time.
    void TearDown() override {
        if (app_) Loader::instance()->hideAnimated(false);
        app_.reset();
    }
    UITestApp& launch(const std::string& delegateClass = "LoaderTestsApp",
                      UIEmulatedScreen screen = UIEmulatedScreen::Phone4Inch, std::shared_ptr<NSDate> date = nullptr) {
        TearDown();
        app_ =
            std::make_unique<UITestApp>(delegateClass, UITestApp::Options{.screen = screen, .date = std::move(date)});
        return *app_;
    }

    std::unique_ptr<UITestApp> app_;
};

}  // namespace loader_test_app

// A bare application for the kit's widgets: a white window that fills the
// screen, launched by the driver on the manual clock (screen scale 2).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace kit_widgets_tests {

class WidgetsAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::string className() const override { return "KitWidgetsTestsApp"; }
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

class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            UIKitRegisterClasses();
            NSRegisterClass({.name = "KitWidgetsTestsApp", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<WidgetsAppDelegate>();
                             }});
        });
        app_ = std::make_unique<UITestApp>("KitWidgetsTestsApp");
    }
    void TearDown() override { app_.reset(); }

    // The view as it looks now, drawn at the screen's scale.
    static std::shared_ptr<UIImage> render(const std::shared_ptr<UIView>& view) {
        UIGraphicsBeginImageContextWithOptions(view->bounds().size, false, UIScreen::mainScreen()->scale());
        view->layer()->renderInContext(UIGraphicsGetCurrentContext());
        auto picture = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return picture;
    }

    std::unique_ptr<UITestApp> app_;
};

// The channels of a pixel (0xAARRGGBB, premultiplied) as a grey level when
// red, green and blue are equal; -1 otherwise.
inline int greyLevel(uint32_t pixel) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r == g && g == b ? r : -1;
}

}  // namespace kit_widgets_tests

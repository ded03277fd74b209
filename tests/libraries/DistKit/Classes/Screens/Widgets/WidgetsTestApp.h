// A bare application for the kit's widgets: a white window that fills the
// screen, launched by the driver on the manual clock (screen scale 2).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "QuartzCore/CALayer.h"
#include "TestSupportUI/TestWindowApp.h"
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

class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<UITestApp>(
            registerTestWindowApp("KitWidgetsTestsApp", {.backgroundColor = UIColor::whiteColor()}));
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

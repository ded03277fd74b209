// A screen for the small controls' tests: an application on the manual clock
// whose window shows a plain view controller, controls placed on its view,
// and their points in window coordinates for the driver's fingers.
#pragma once

#include <memory>

#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"

namespace control_screen {

class ControlScreenTest : public controller_log::ControllerLogTest {
protected:
    void SetUp() override {
        ControllerLogTest::SetUp();
        root = UIViewController::make();
        controller_log::rootMaker() = [root = root] { return root; };
        app = std::make_unique<UITestApp>("ScreenTestsApp");
        app->advance(0.1);
    }
    void TearDown() override {
        app.reset();
        ControllerLogTest::TearDown();
    }
    // A view of class T on the screen, laid out.
    template <class T>
    std::shared_ptr<T> place(CGRect frame) {
        auto view = UIView::make<T>(frame);
        root->view()->addSubview(view);
        app->advance(0.05);
        return view;
    }
    // A point of the view in window (and screen) coordinates.
    static CGPoint at(const std::shared_ptr<UIView>& view, CGFloat x, CGFloat y) {
        return view->convertPointToView(CGPointMake(x, y), nullptr);
    }

    std::shared_ptr<UIViewController> root;
    std::unique_ptr<UITestApp> app;
};

}  // namespace control_screen

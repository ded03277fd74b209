// The side-menu container's fixture: a test application whose delegate owns
// the container (as the app's delegate does), launched by the driver on the
// manual clock; an in-memory store for the unread notifications; the shared
// settings manager for the network status; and a container whose root is a
// logo-titled screen, with plain controllers as its left and right panels,
// as the window's root.
//
// Drags go through the driver, so velocities are measured from touch times
// on the run-loop clock. The tests move that clock only in steps that are
// exact in binary (halves, quarters, sixteenths of a second), so that a drag
// of 200.25 points over 0.25 s is released at exactly 801 points per second.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/ORBViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Managers/ORBSettingsManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/WayminderAppClasses.h"
#include "QuartzCore/CALayer.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "app/Misc/KitViewTestApp.h"

namespace menu_controller_tests {

// The kit tests' application delegate, owning the container as the app's does.
class MenuAppDelegate : public kit_view_tests::KitViewAppDelegate, public ORBMenuControllerProvider {
public:
    std::string className() const override { return "MenuControllerTestsApp"; }
    std::shared_ptr<SMMenuController> menuController() const override { return menu_; }
    // The container becomes the window's root, as the app's start-up makes it.
    void setMenuController(const std::shared_ptr<SMMenuController>& menu) {
        menu_ = menu;
        window()->setRootViewController(menu);
    }

private:
    std::shared_ptr<SMMenuController> menu_;
};

inline void registerMenuTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = "MenuControllerTestsApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<MenuAppDelegate>();
                         }});
    });
}

class MenuTestApp : public UITestApp {
public:
    MenuTestApp() : UITestApp((registerMenuTestApp(), "MenuControllerTestsApp")) {}
};

enum class Side { Left, Right };

// The bar button of a screen's navigation item, nil when there is none.
inline std::shared_ptr<UIButton> barButton(const std::shared_ptr<UIViewController>& controller, Side side) {
    const auto& item = controller->navigationItem();
    auto barItem = side == Side::Left ? item->leftBarButtonItem() : item->rightBarButtonItem();
    return barItem ? std::dynamic_pointer_cast<UIButton>(barItem->customView()) : nullptr;
}
// The middle of a view, in screen points (the window fills the screen).
inline CGPoint middleOnScreen(const std::shared_ptr<UIView>& view) {
    const CGRect bounds = view->bounds();
    return view->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr);
}
inline bool inWindow(const std::shared_ptr<UIViewController>& controller) {
    return controller->isViewLoaded() && controller->view()->window() != nullptr;
}

class MenuControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static TemporaryHome home;  // the user defaults of the title views are read from it
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        ASSERT_TRUE(context_);
        app_ = std::make_unique<MenuTestApp>();
        (void)ORBSettingsManager::sharedORBSettingsManager();
        drainMainRunLoop();
        clearGenerator();
        root_ = screen(ORBTitleTypeLogo);
        left_ = UIViewController::make();
        right_ = UIViewController::make();
        menu_ = showMenu(root_);
    }
    void TearDown() override {
        SCNetworkSetOfflineForTesting(false);
        clearGenerator();
        drainMainRunLoop();
        menu_ = nullptr;
        root_ = nullptr;
        left_ = right_ = nullptr;
        app_.reset();
        context_ = nullptr;
        // Waits for the saves a screen set off (the drop-down marks what it has shown) before the store goes.
        CoreDataKitHelpers::cleanUp();
    }

    static void clearGenerator() {
        auto generator = ORBTitleViewGenerator::sharedORBTitleViewGenerator();
        generator->setBookingWithCancelledFlights(nullptr);
        generator->setFlightWithCountDown(nullptr);
        generator->setSelectedBooking(nullptr);
    }
    static std::shared_ptr<ORBViewController> screen(int titleType, const char* title = nullptr) {
        auto controller = UIViewController::make<ORBViewController>();
        controller->setTitleType(titleType);
        if (title) controller->setTitleString(NSStr(title));
        return controller;
    }
    static std::shared_ptr<SMMenuController> makeMenu(const std::shared_ptr<UIViewController>& root,
                                                      const std::shared_ptr<UIViewController>& left,
                                                      const std::shared_ptr<UIViewController>& right) {
        auto menu = SMMenuController::makeWithRootViewController(root);
        menu->setLeftController(left);
        menu->setRightController(right);
        return menu;
    }
    // A new container with root and the fixture's panels, made the window's root.
    std::shared_ptr<SMMenuController> showMenu(const std::shared_ptr<UIViewController>& root) {
        auto menu = makeMenu(root, left_, right_);
        appDelegate()->setMenuController(menu);
        app_->advance(0.5);
        return menu;
    }
    MenuAppDelegate* appDelegate() const { return app_->delegateAs<MenuAppDelegate>().get(); }
    // The app's window (the key window is another while an alert is up).
    std::shared_ptr<UIWindow> window() const { return appDelegate()->window(); }

    // A drag from `from` at a constant velocity (points per second) for
    // `seconds`, in four steps.
    void dragAt(CGPoint from, CGPoint velocity, NSTimeInterval seconds) {
        app_->drag(from, CGPointMake(from.x + velocity.x * seconds, from.y + velocity.y * seconds), seconds, 4);
    }
    // The container's x as set (model) and as shown (through its animations).
    CGFloat containerX() const { return menu_->view()->frame().origin.x; }
    CGFloat shownContainerX() const {
        const auto& layer = menu_->view()->layer();
        return layer->presentationLayer()->position().x - layer->bounds().size.width / 2;
    }

    std::unique_ptr<MenuTestApp> app_;
    std::shared_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<ORBViewController> root_;
    std::shared_ptr<UIViewController> left_, right_;
    std::shared_ptr<SMMenuController> menu_;
};

}  // namespace menu_controller_tests

// The fixture of the screen tests: an in-memory store (the contact screen
// reads the stored configuration), the test driver on the manual clock, and a
// navigation controller at the window's root to push screens into.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSString.h"
#include "TestSupport/Environment.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"
#include "app/Misc/KitViewTestApp.h"

namespace screen_tests {

inline std::string text(const std::shared_ptr<NSString>& value) { return value ? value->text() : "(nil)"; }

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { setUpWithScreen(UIEmulatedScreen::Phone4Inch); }
    void setUpWithScreen(UIEmulatedScreen screen) {
        static TemporaryHome home;
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        ASSERT_TRUE(context_);
        auto options = kit_view_tests::KitViewTestApp::fixedClock();
        options.screen = screen;
        app_ = std::make_unique<kit_view_tests::KitViewTestApp>(options);
    }
    void TearDown() override {
        navigation_ = nullptr;
        app_.reset();
        context_ = nullptr;
        CoreDataKitHelpers::cleanUp();
    }

    // Stores the configuration's self-help settings (nil leaves one unset),
    // replacing any stored before.
    void storeSelfHelp(const char* enabled, const char* links) {
        (void)ConfigurationMO::truncateAllInContext(context_);
        auto configuration = ConfigurationMO::createInContext(context_);
        if (enabled) configuration->setSelfhelplinksenabled(NSStr(enabled));
        if (links) configuration->setSelfhelplinks(NSStr(links));
        ASSERT_TRUE(CDK_save(context_));
    }

    // The screen as the root of a navigation controller at the window's root,
    // shown and laid out.
    void show(const std::shared_ptr<UIViewController>& screen) {
        navigation_ = UINavigationController::makeWithRootViewController<UINavigationController>(screen);
        app_->window()->setRootViewController(navigation_);
        app_->advance(0.5);
    }

    std::unique_ptr<kit_view_tests::KitViewTestApp> app_;
    std::shared_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<UINavigationController> navigation_;
};

}  // namespace screen_tests

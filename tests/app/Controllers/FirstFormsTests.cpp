// Screens made by name the way their callers make them: each asks for its
// title and loads its view from its own interface file; the order-travel controller, without the
// web view screen in this program, ends its visit at once. The notification
// drop-down, grown since, is made by name here too: its init step and its
// banner at rest.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"
#include "Controllers/ORBViewController.h"
#include "Controllers/OrderTravel/ORBOrderTravelController.h"
#include "Controllers/OrderTravel/ORBOrderTravelProcess.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIView.h"
#include "animation/AnimationDelegate.h"

namespace first_forms_tests {

void registerClasses() {
    UIKitRegisterClasses();
    WayminderAppRegisterClasses();
}

TEST(FirstForms, EachScreenIsMadeByNameWithItsTitleAndItsOwnInterfaceFile) {
    registerClasses();
    const struct {
        const char* className;
        int titleType;            // -1: not a screen with a title (not an ORBViewController)
        const char* titleString;  // nullptr: none
        const char* nibName;
    } screens[] = {
        {"ORBTripSummaryViewController", ORBTitleTypeLogo, nullptr, "ORBTripSummaryViewController"},
        {"ORBNotificationViewController", -1, nullptr, "ORBNotificationViewController"},
    };
    for (const auto& expected : screens) {
        SCOPED_TRACE(expected.className);
        const NSClass* registered = NSClassFromString(expected.className);
        ASSERT_NE(registered, nullptr);
        auto controller = as<UIViewController>(registered->instantiate());
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->className(), expected.className);
        auto screen = as<ORBViewController>(controller);
        if (expected.titleType < 0) {
            EXPECT_EQ(screen, nullptr);
        } else {
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->TitleType(), expected.titleType);
            if (expected.titleString) {
                ASSERT_NE(screen->titleString(), nullptr);
                EXPECT_EQ(screen->titleString()->text(), expected.titleString);
            } else {
                EXPECT_EQ(screen->titleString(), nullptr);
            }
        }
        ASSERT_NE(controller->nibName(), nullptr) << "no interface file of that name in the bundle";
        EXPECT_EQ(controller->nibName()->text(), expected.nibName);
        // The file's view, not the plain view of the application frame a
        // controller without a file gets: the files' pages are shorter.
        auto view = controller->view();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->viewController().get(), controller.get());
        EXPECT_NE(view->backgroundColor(), nullptr);
        EXPECT_LT(view->frame().size.height, 548);
    }
}

TEST(FirstForms, TheOrderTravelControllerWithoutAWebScreenEndsItsVisitWithNoOnTheNextPass) {
    // This program has no web view screen (it lives above the UI layer), so
    // every visit ends at once: one log line, nothing laid, and the caller
    // hears NO once, on the next pass of the main run loop.
    const struct {
        const char* url;  // nullptr: no start address configured
        const char* line;
    } starts[] = {
        {"https://book.example/start?lang=en", "[WEBVIEW] No web view screen in this program\n"},
        {nullptr, "[WEBVIEW] No web view screen in this program\n"},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.url ? start.url : "(no address)");
        auto process = std::make_shared<ORBOrderTravelProcess>();
        process->setStartURL(start.url ? NSURL::URLWithString(NSStr(start.url)) : nullptr);
        process->setAnalyticsCode(NSStr("Order Travel"));
        auto controller = ORBOrderTravelController::initWithProcess(process);
        EXPECT_FALSE(controller->webViewController());
        std::vector<bool> completions;
        testing::internal::CaptureStderr();
        controller->startProcessWithCompletion([&completions](bool success) { completions.push_back(success); });
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_GE(log.size(), std::string(start.line).size());
        EXPECT_EQ(log.substr(log.size() - std::string(start.line).size()), start.line) << log;
        EXPECT_EQ(controller->process(), process);
        ASSERT_TRUE(controller->completion()) << "kept for the end of the visit";
        EXPECT_TRUE(completions.empty()) << "the caller hears back later, not inside its own call";
        NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
        EXPECT_EQ(completions, std::vector<bool>{false});
        NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
        EXPECT_EQ(completions.size(), 1u);
    }
}

// The drop-down made by name as the container makes it: the init step's
// empty queue and flip engine, and the banner resting behind the bars with
// the base image's size, taking touches. Hand-overs that hold no
// notification start nothing.
TEST(FirstForms, TheNotificationDropDownStartsEmptyAndRestsBehindTheBars) {
    registerClasses();
    const NSClass* registered = NSClassFromString("ORBNotificationDropdownViewController");
    ASSERT_NE(registered, nullptr);
    auto dropdown = std::dynamic_pointer_cast<ORBNotificationDropdownViewController>(registered->instantiate());
    ASSERT_NE(dropdown, nullptr);
    ASSERT_NE(dropdown->notifications(), nullptr);
    EXPECT_EQ(dropdown->notifications()->count(), 0u);
    ASSERT_NE(dropdown->notificationsOnDisplay(), nullptr);
    EXPECT_EQ(dropdown->notificationsOnDisplay()->count(), 0u);
    auto engine = dropdown->animationDelegate();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->sequenceType(), 1);
    EXPECT_EQ(engine->currentDirection(), 1);
    EXPECT_EQ(engine->controller(), dropdown);
    EXPECT_EQ(engine->perspectiveDepth(), 200);
    EXPECT_FLOAT_EQ(engine->nextDuration(), 0.08f);
    EXPECT_TRUE(dropdown->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(dropdown->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));

    auto view = dropdown->view();
    ASSERT_NE(view, nullptr);
    auto base = UIImage::imageNamed("bg_notificationdropdown_base.png");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(view->frame().origin.x, 0);
    EXPECT_EQ(view->frame().origin.y, -5);
    EXPECT_EQ(view->frame().size.width, base->size().width);
    EXPECT_EQ(view->frame().size.height, base->size().height);
    // Wholly behind the 44-point bar of the container's view at y -5.
    EXPECT_LE(view->frame().origin.y + view->frame().size.height, 44);
    EXPECT_EQ(view->backgroundColor(), UIColor::clearColor());
    ASSERT_EQ(view->subviews().size(), 1u);
    auto image = std::dynamic_pointer_cast<UIImageView>(view->subviews().front());
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->image(), nullptr);
    EXPECT_EQ(image->image()->name(), base->name());
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_NE(view->hitTest(CGPointMake(10, 10), nullptr), nullptr);
    EXPECT_FALSE(dropdown->viewVisible());

    dropdown->addNotifications(nullptr);
    dropdown->addNotifications(NSArray::array());
    dropdown->addNotifications(NSArray::arrayWithObjects({NSStr("first"), NSStr("second")}));
    EXPECT_EQ(dropdown->notifications()->count(), 0u);
    EXPECT_FALSE(dropdown->viewVisible());
    EXPECT_EQ(dropdown->flipView(), nullptr);
    EXPECT_EQ(view->frame().origin.y, -5);
}

}  // namespace first_forms_tests

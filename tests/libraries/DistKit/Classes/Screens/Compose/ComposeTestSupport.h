// What the compose screen's tests share: a temporary home and a clean kit
// state per test (as the feedback manager's tests have them), an app whose window has a plain root controller (the
// presenter of the screens), the demo distribution service on plain http,
// and the shared kit configured so that its feedback manager talks to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CrashReporter/CRKSharedState.h"
#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKFeedbackComposeViewController.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "TestSupportUI/TestWindowApp.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "libraries/DistKit/Classes/Feedback/FeedbackTestSupport.h"

namespace compose_tests {

// The feedback manager's tests' per-test reset (a temporary home for the program, a clean
// settings folder and keychain), their app identifier and their JSON helper.
using FeedbackTestSupport::jsonObject;
using FeedbackTestSupport::kAppIdentifier;
using FeedbackTestSupport::resetKitState;

// A shared item that is neither a text nor a link.
inline std::shared_ptr<UIImage> smallImage() {
    UIGraphicsBeginImageContext(CGSizeMake(2, 2));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A compose delegate that records what it is told. Each operation answers whether it is
// "implemented" as configured; an implemented one closes the screen as a list screen would,
// unless `closes` is off.
class RecordingComposeDelegate : public DKFeedbackManagerDelegate {
public:
    bool takesResult = true;
    bool takesFinish = true;
    bool closes = true;
    std::vector<std::string> calls;
    bool feedbackComposeViewControllerDidFinishWithResult(DKFeedbackComposeViewController& controller,
                                                          long result) override {
        if (!takesResult) return false;
        calls.push_back("result " + std::to_string(result));
        if (closes) controller.dismissViewControllerAnimated(true, nullptr);
        return true;
    }
    bool feedbackComposeViewControllerDidFinish(DKFeedbackComposeViewController& controller) override {
        if (!takesFinish) return false;
        calls.push_back("finish");
        if (closes) controller.dismissViewControllerAnimated(true, nullptr);
        return true;
    }
};

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetKitState();
        static std::once_flag once;
        std::call_once(once, [] {
            // As the app's main does first: the kit's crash component reads the executable UUID,
            // whose image reader needs the crash reporter's shared state.
            EXPECT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS);
        });
        app_ = std::make_unique<UITestApp>(
            registerTestWindowApp("DKComposeTestsApp", {.backgroundColor = nullptr, .rootViewController = true}));
        service_ = std::make_unique<DemoDistributionService>(DemoDistributionService::Options{.tls = false});
        kitDelegate_ = std::make_shared<DKKitManagerDelegate>();
        const auto kit = DKKitManager::sharedKitManager();
        kit->setDisableFeedbackManager(false);
        kit->configureWithIdentifier(std::string(kAppIdentifier), kitDelegate_);
        manager_ = kit->feedbackManager();
        ASSERT_TRUE(manager_);
        manager_->setServerURL(service_->baseURL() + "/");
        // The user counts as asked: the compose screen offers the user-data form only to the
        // tests that ask for it.
        manager_->setDidAskUserData(true);
    }

    void TearDown() override {
        if (manager_) cancelPreviousPerformRequests(manager_);
        DKKitManager::sharedKitManager()->setDelegate(nullptr);
        manager_.reset();
        app_.reset();
        service_.reset();
        resetKitState();
    }

    std::shared_ptr<UIViewController> root() const { return app_->window()->rootViewController(); }

    // A compose screen in the manager's container, presented by the root controller, settled.
    std::shared_ptr<DKFeedbackComposeViewController> presentCompose(
        const std::shared_ptr<DKFeedbackComposeViewControllerDelegate>& delegate,
        const std::shared_ptr<NSArray>& items = nullptr) {
        auto compose = UIViewController::make<DKFeedbackComposeViewController>();
        compose->setDelegate(delegate);
        if (items) compose->prepareWithItems(items);
        root()->presentViewController(
            manager_->customNavigationControllerWithRootViewController(compose, UIModalPresentationStyle::FormSheet),
            true, nullptr);
        app_->advance(1.0);
        return compose;
    }

    static std::shared_ptr<UIBarButtonItem> sendItem(DKFeedbackComposeViewController& compose) {
        return compose.navigationItem()->rightBarButtonItem();
    }
    static std::shared_ptr<UIBarButtonItem> cancelItem(UIViewController& controller) {
        return controller.navigationItem()->leftBarButtonItem();
    }
    void tapItem(const std::shared_ptr<UIBarButtonItem>& item) {
        ASSERT_TRUE(item);
        app_->tap(item->view());
        app_->advance(1.0);
    }

    // Runs the main run loop until the manager's request is answered.
    void waitForAnswer() {
        ASSERT_TRUE(app_->waitFor([&] { return !manager_->networkRequestInProgress(); }, 20));
    }

    std::unique_ptr<UITestApp> app_;
    std::unique_ptr<DemoDistributionService> service_;
    std::shared_ptr<DKKitManagerDelegate> kitDelegate_;
    std::shared_ptr<DKFeedbackManager> manager_;
};

}  // namespace compose_tests

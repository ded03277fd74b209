// The share activity: when it is offered, its title and image, and its run: the compose screen
// prefilled with the shared texts and links in a cross-dissolving form sheet, made once; Send
// finishes the activity as completed (the message goes to the service), Cancel as not.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ComposeTestSupport.h"
#include "DistKitScreens/DKFeedbackActivity.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSURL.h"

namespace compose_tests {
namespace {

TEST_F(ComposeTest, ActivityIsOfferedForTextsAndLinksWhileFeedbackIsOn) {
    struct Case {
        const char* what;
        bool disabled;
        std::shared_ptr<NSArray> items;
        bool offered;
    };
    const auto url = NSURL::URLWithString("https://example.com/");
    const Case cases[] = {
        {"a text", false, NSArr({NSStr("text")}), true},
        {"a link after an image", false, NSArr({smallImage(), url}), true},
        {"only images", false, NSArr({smallImage(), smallImage()}), false},
        {"a number", false, NSArr({NSNumber::numberWithInt(3)}), false},
        {"nothing", false, NSArr({}), false},
        {"feedback disabled on the kit", true, NSArr({NSStr("text"), url}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DKKitManager::sharedKitManager()->setDisableFeedbackManager(c.disabled);
        auto activity = std::make_shared<DKFeedbackActivity>();
        EXPECT_EQ(activity->canPerformWithActivityItems(c.items), c.offered);
    }
    DKKitManager::sharedKitManager()->setDisableFeedbackManager(false);
}

// The type, the default title (the kit's format with the app's display name) and image (from the
// kit's bundle), and the custom title and image that replace them.
TEST_F(ComposeTest, ActivityNamesItself) {
    auto activity = std::make_shared<DKFeedbackActivity>();
    EXPECT_EQ(activity->activityType()->text(), "UIActivityTypePostToDistKitFeedback");
    EXPECT_EQ(activity->activityTitle()->text(), "Feedback on Wayminder");
    const auto defaultImage = activity->activityImage();
    ASSERT_TRUE(defaultImage);
    EXPECT_GT(defaultImage->size().width, 0);
    activity->setCustomActivityTitle(NSStr("Tell us"));
    EXPECT_EQ(activity->activityTitle()->text(), "Tell us");
    const auto image = smallImage();
    activity->setCustomActivityImage(image);
    EXPECT_EQ(activity->activityImage(), image);
}

// Two runs as the share sheet would start them: prepared with a text, an image and a link, the
// controller (made once) shows the compose screen prefilled with the text, a space and the link,
// and its Send finishes the activity with YES after the message went to the manager; a second
// activity's Cancel finishes with NO.
TEST_F(ComposeTest, ActivityRunsTheComposeScreenAndFinishes) {
    struct Run {
        bool send;
        bool completed;
    };
    const Run runs[] = {{true, true}, {false, false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.send ? "send" : "cancel");
        auto activity = std::make_shared<DKFeedbackActivity>();
        std::vector<bool> finished;
        activity->setFinishHandler(
            [&finished](const std::shared_ptr<UIActivity>&, bool completed) { finished.push_back(completed); });
        activity->prepareWithActivityItems(
            NSArr({NSStr("Read this"), smallImage(), NSURL::URLWithString("https://example.com/x")}));
        EXPECT_EQ(activity->items()->count(), 2u);

        const auto controller = std::dynamic_pointer_cast<UINavigationController>(activity->activityViewController());
        ASSERT_TRUE(controller);
        EXPECT_EQ(activity->activityViewController(), controller);
        EXPECT_EQ(controller->modalTransitionStyle(), UIModalTransitionStyle::CrossDissolve);
        EXPECT_EQ(controller->modalPresentationStyle(), UIModalPresentationStyle::FormSheet);
        const auto compose =
            std::dynamic_pointer_cast<DKFeedbackComposeViewController>(controller->topViewController());
        ASSERT_TRUE(compose);
        EXPECT_EQ(compose->delegate(), activity);

        root()->presentViewController(controller, true, nullptr);
        app_->advance(1.0);
        EXPECT_EQ(compose->textView()->text()->text(), "Read this https://example.com/x");
        EXPECT_TRUE(sendItem(*compose)->isEnabled());
        tapItem(run.send ? sendItem(*compose) : cancelItem(*compose));
        EXPECT_EQ(finished, std::vector<bool>{run.completed});
        EXPECT_EQ(root()->presentedViewController(), nullptr);
        if (run.send) waitForAnswer();
    }
    ASSERT_EQ(manager_->numberOfMessages(), 1u);
    EXPECT_EQ(manager_->messageAtIndex(0)->text(), "Read this https://example.com/x");
    EXPECT_EQ(service_->requestCount(), 1u);
}

}  // namespace
}  // namespace compose_tests

// The compose screen: prefilling from shared items, Send's state while typing, sending through the
// kit's feedback manager to the service, finishing through the delegate or by itself, the
// manager's current screen and the status bar while it is shown, and the text view giving way to
// the keyboard (the phone's layout on screen, both idioms' arithmetic by table).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ComposeTestSupport.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "DistKit/DKFeedbackMessage.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSValue.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UINavigationBar.h"

namespace compose_tests {
namespace {

using Layout = DKFeedbackComposeViewController::KeyboardLayout;

// The text view's height above the keyboard, per idiom and orientation, on a 768 x 1024 tablet
// screen (navigation bar 44) and a 320 x 568 phone.
TEST(ComposeKeyboardLayout, HeightPerIdiomAndOrientation) {
    struct Case {
        const char* what;
        Layout layout;
        CGFloat height;
    };
    const CGSize tablet{768, 1024};
    const Case cases[] = {
        {"phone portrait: view less keyboard height",
         {UIUserInterfaceIdiomPhone, true, {320, 216}, {320, 504}, 504, {320, 568}, 44},
         504 - 216},
        {"phone upside down counts as portrait",
         {UIUserInterfaceIdiomPhone, true, {320, 216}, {320, 460}, 460, {320, 568}, 44},
         460 - 216},
        {"phone landscape: view less keyboard width (its long side, as the frame is unrotated)",
         {UIUserInterfaceIdiomPhone, false, {162, 568}, {568, 720}, 256, {320, 568}, 32},
         720 - 162},
        {"phone keyboard taller than the view leaves no room",
         {UIUserInterfaceIdiomPhone, true, {320, 216}, {320, 100}, 100, {320, 568}, 44},
         0},
        {"tablet portrait, form sheet of 576",
         {UIUserInterfaceIdiomPad, true, {768, 264}, {540, 576}, 576, tablet, 44},
         1024 - 20 - 44 - 264 - (1024 - 20 - 576) / 2.0},
        {"tablet landscape, keyboard leaves room for the sheet: centred margin",
         {UIUserInterfaceIdiomPad, false, {352, 1024}, {540, 300}, 300, tablet, 44},
         768 - 44 - (768 - 20 - 300) / 2.0 - 352},
        {"tablet landscape, keyboard leaves less than the sheet: margin 30",
         {UIUserInterfaceIdiomPad, false, {352, 1024}, {540, 576}, 576, tablet, 44},
         768 - 44 - 30 - 352},
        {"tablet landscape, exactly the sheet's height left: centred margin",
         {UIUserInterfaceIdiomPad, false, {352, 1024}, {540, 396}, 396, tablet, 44},
         768 - 44 - (768 - 20 - 396) / 2.0 - 352},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(DKFeedbackComposeViewController::textViewHeightForKeyboard(c.layout), c.height);
    }
}

// The prefilled text: strings as they are, URLs by their absolute text, one space between
// pieces; anything else is skipped.
TEST(ComposePrefill, JoinsTextsAndLinksSkippingOtherItems) {
    const auto url = NSURL::URLWithString("https://example.com/a?b=c");
    struct Case {
        const char* what;
        std::shared_ptr<NSArray> items;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"text and link", NSArr({NSStr("Look"), url}), "Look https://example.com/a?b=c"},
        {"a number and an image are skipped", NSArr({NSNumber::numberWithInt(7), NSStr("only"), smallImage()}), "only"},
        {"link first", NSArr({url, NSStr("after")}), "https://example.com/a?b=c after"},
        {"nothing usable leaves no text", NSArr({NSNumber::numberWithInt(1)}), std::nullopt},
        {"white space is kept as given", NSArr({NSStr("  a "), NSStr("b")}), "  a  b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto compose = std::make_shared<DKFeedbackComposeViewController>();
        compose->prepareWithItems(c.items);
        EXPECT_EQ(compose->text(), c.text);
    }
}

// The feedback manager makes the screen by its class name (its init step run, the manager's
// delegate as its delegate) and shows it through showView, once: while it is current a second
// request shows nothing and a new developer answer raises no alert. Cancel with a delegate that
// takes neither operation closes the screen itself; then answers raise the alert again.
TEST_F(ComposeTest, ManagerMakesAndShowsTheScreenByName) {
    const auto made =
        std::dynamic_pointer_cast<DKFeedbackComposeViewController>(manager_->feedbackComposeViewController());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title()->text(), DKKitLocalizedString("KitFeedbackComposeTitle"));
    EXPECT_EQ(made->delegate(), kitDelegate_);

    manager_->showFeedbackComposeView();
    app_->advance(1.0);
    const auto container = std::dynamic_pointer_cast<UINavigationController>(root()->presentedViewController());
    ASSERT_TRUE(container);
    const auto compose = std::dynamic_pointer_cast<DKFeedbackComposeViewController>(container->topViewController());
    ASSERT_TRUE(compose);
    EXPECT_EQ(manager_->currentFeedbackComposeViewController(), compose);
    manager_->showFeedbackComposeView();
    app_->advance(1.0);
    EXPECT_EQ(root()->presentedViewController(), container);
    EXPECT_EQ(container->presentedViewController(), nullptr);

    const auto answer = [](int id) {
        return jsonObject(R"({"status": "success", "token": "thread", "feedback": {"messages": [{"id": )" +
                          std::to_string(id) + R"(, "text": "Answer", "created_at": "2014-05-06T07:08:09Z"}]}})");
    };
    manager_->updateMessageListFromResponse(answer(11));
    EXPECT_FALSE(manager_->incomingMessagesAlertShowing());

    tapItem(cancelItem(*compose));
    EXPECT_EQ(root()->presentedViewController(), nullptr);
    EXPECT_EQ(manager_->currentFeedbackComposeViewController(), nullptr);
    manager_->updateMessageListFromResponse(answer(12));
    EXPECT_TRUE(manager_->incomingMessagesAlertShowing());
}

// Typing enables Send and clearing disables it again; Send hands the text to the manager, which
// posts it to the service, and tells the delegate "submitted" (the delegate closes the screen).
// While shown the screen is the manager's current compose screen and the status bar follows the
// bar (light under the dark bar); both are put back when it goes.
TEST_F(ComposeTest, TypingEnablesSendAndSendPostsTheMessage) {
    manager_->setBarStyle(UIBarStyleBlack);
    const auto application = UIApplication::sharedApplication();
    application->setStatusBarStyle(UIStatusBarStyle::Default);
    auto delegate = std::make_shared<RecordingComposeDelegate>();
    auto compose = presentCompose(delegate);

    EXPECT_EQ(compose->title()->text(), DKKitLocalizedString("KitFeedbackComposeTitle"));
    EXPECT_EQ(app_->textOf(*sendItem(*compose)->view())->text(), DKKitLocalizedString("KitFeedbackComposeSend"));
    EXPECT_EQ(sendItem(*compose)->style(), UIBarButtonItemStyleDone);
    EXPECT_EQ(cancelItem(*compose)->systemItem(), UIBarButtonSystemItemCancel);
    EXPECT_EQ(manager_->currentFeedbackComposeViewController(), compose);
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::LightContent);
    EXPECT_TRUE(compose->textView()->isFirstResponder());
    EXPECT_FALSE(sendItem(*compose)->isEnabled());

    ASSERT_TRUE(app_->type("H"));
    EXPECT_TRUE(sendItem(*compose)->isEnabled());
    ASSERT_TRUE(app_->key(UIKeyboardKey::Backspace));
    EXPECT_FALSE(sendItem(*compose)->isEnabled());
    // Text of white space only is text.
    ASSERT_TRUE(app_->type(" "));
    EXPECT_TRUE(sendItem(*compose)->isEnabled());
    ASSERT_TRUE(app_->key(UIKeyboardKey::Backspace));
    ASSERT_TRUE(app_->type("Hello there"));
    EXPECT_TRUE(sendItem(*compose)->isEnabled());

    tapItem(sendItem(*compose));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"result 1"});
    EXPECT_EQ(root()->presentedViewController(), nullptr);
    EXPECT_EQ(manager_->currentFeedbackComposeViewController(), nullptr);
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::Default);
    ASSERT_EQ(manager_->numberOfMessages(), 1u);
    EXPECT_EQ(manager_->messageAtIndex(0)->text(), "Hello there");
    EXPECT_TRUE(manager_->messageAtIndex(0)->userMessage());

    waitForAnswer();
    ASSERT_EQ(service_->requestCount(), 1u);
    EXPECT_EQ(service_->requests()[0].method, "POST");
    const auto threads = service_->feedbackThreads().threads();
    ASSERT_EQ(threads.size(), 1u);
    ASSERT_EQ(threads[0].messages.size(), 1u);
    EXPECT_EQ(threads[0].messages[0].text, "Hello there");
    EXPECT_EQ(manager_->messageAtIndex(0)->status(), 4);
}

// Finishing per delegate: the operation with the result when implemented, else the plain one,
// and the screen leaves the closing to the delegate (which here keeps it open); with neither (or
// no delegate at all) the screen dismisses itself. Send and Cancel alike.
TEST_F(ComposeTest, FinishingGoesToTheDelegateOrDismissesTheScreen) {
    struct Case {
        const char* what;
        bool delegate, takesResult, takesFinish, send;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"cancel, result operation", true, true, true, false, {"result 0"}},
        {"send, result operation", true, true, true, true, {"result 1"}},
        {"cancel, plain operation only", true, false, true, false, {"finish"}},
        {"send, neither operation", true, false, false, true, {}},
        {"cancel, no delegate", false, false, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto delegate = std::make_shared<RecordingComposeDelegate>();
        delegate->takesResult = c.takesResult;
        delegate->takesFinish = c.takesFinish;
        delegate->closes = false;
        auto compose = presentCompose(c.delegate ? delegate : nullptr, NSArr({NSStr("prefilled")}));
        EXPECT_EQ(compose->textView()->text()->text(), "prefilled");
        ASSERT_TRUE(sendItem(*compose)->isEnabled());
        tapItem(c.send ? sendItem(*compose) : cancelItem(*compose));
        EXPECT_EQ(delegate->calls, c.calls);
        EXPECT_EQ(root()->presentedViewController() != nullptr, !c.calls.empty());
        root()->dismissViewControllerAnimated(false, nullptr);
        if (c.send) waitForAnswer();
    }
    EXPECT_EQ(manager_->numberOfMessages(), 2u);
}

// On the phone the text view ends above the keyboard's height (read from the keyboard's frame
// at the start of its slide) and gets the whole view back when the keyboard goes.
TEST_F(ComposeTest, TextViewGivesWayToTheKeyboard) {
    std::vector<CGRect> beginFrames;
    const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIKeyboardDidShowNotification, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>& notification) {
            beginFrames.push_back(
                CGRectValue(*as<NSValue>(notification->userInfo()->objectForKey(UIKeyboardFrameBeginUserInfoKey))));
        });
    auto compose = presentCompose(std::make_shared<RecordingComposeDelegate>());
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_EQ(beginFrames.size(), 1u);
    const CGRect viewFrame = compose->view()->frame();
    ASSERT_GT(beginFrames[0].size.height, 0);
    EXPECT_EQ(compose->textView()->frame(),
              CGRectMake(0, 0, viewFrame.size.width, viewFrame.size.height - beginFrames[0].size.height));

    compose->textView()->resignFirstResponder();
    app_->advance(1.0);
    EXPECT_EQ(compose->textView()->frame(), CGRectMake(0, 0, viewFrame.size.width, viewFrame.size.height));
}

}  // namespace
}  // namespace compose_tests

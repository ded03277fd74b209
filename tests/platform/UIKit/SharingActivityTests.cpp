// Activities: the base class's answers, and an app's own activity through its life: offered for
// some items only, keeping the texts and links it is given, handing out one compose controller
// that is presented, and ending (sent or cancelled) with the controller dismissed and whoever
// started it told once.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIActivity.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace sharing_activity_tests {

// A compose screen that reports sent (1) or cancelled (0) to its activity.
class ComposeController : public UIViewController {
public:
    // Filled once, when FeedbackActivity builds its controller; the pieces are joined with single
    // spaces.
    std::string text;
    // Must be set before finish() is called, as calling an empty std::function throws.
    // FeedbackActivity sets it while building the controller.
    std::function<void(int result)> finished;
    void finish(int result) { finished(result); }
};

// An app's feedback activity: texts and links are written into a compose screen.
class FeedbackActivity : public UIActivity {
public:
    std::shared_ptr<NSString> activityType() override { return NSStr("UIActivityTypePostToTestFeedback"); }
    std::shared_ptr<NSString> activityTitle() override { return NSStr("Feedback"); }
    // One usable item is enough: a number followed by a link is accepted at the second item. With
    // no items the loop never runs and the answer is false.
    bool canPerformWithActivityItems(const std::shared_ptr<NSArray>& items) override {
        for (std::size_t i = 0; i < items->count(); ++i)
            if (isKind<NSString>(items->objectAtIndex(i)) || isKind<NSURL>(items->objectAtIndex(i))) return true;
        return false;
    }
    // Appends to what is already kept and skips items that are neither text nor link. It has to
    // run before the first activityViewController() call, which copies the pieces into the compose
    // screen and does not read them again.
    void prepareWithActivityItems(const std::shared_ptr<NSArray>& items) override {
        for (std::size_t i = 0; i < items->count(); ++i) {
            auto item = items->objectAtIndex(i);
            if (auto text = as<NSString>(item)) kept.push_back(text->text());
            if (auto url = as<NSURL>(item)) kept.push_back(url->absoluteString()->text());
        }
    }
    // Builds the compose screen on the first call and returns the same navigation controller from
    // then on, so a sheet being presented and a later caller share one object.
    std::shared_ptr<UIViewController> activityViewController() override {
        if (!navigation_) {
            compose = UIViewController::make<ComposeController>();
            // The separator depends on the text so far, so the first piece gets no leading space:
            // "Seat 12A" and a link become "Seat 12A", one space, then the link.
            for (const auto& piece : kept) compose->text += (compose->text.empty() ? "" : " ") + piece;
            // The activity owns the compose screen, which owns this closure. A shared pointer
            // captured here would close a cycle and neither object would ever be freed.
            std::weak_ptr<FeedbackActivity> weak = std::static_pointer_cast<FeedbackActivity>(self());
            // Only 1 counts as completed. If the activity has already gone, the lock fails and the
            // report is dropped.
            compose->finished = [weak](int result) {
                if (auto activity = weak.lock()) activity->activityDidFinish(result == 1);
            };
            // What gets presented is this wrapper, not the compose screen itself, so the tests
            // compare presentedViewController() with it.
            navigation_ = UINavigationController::makeWithRootViewController(compose);
            navigation_->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
            navigation_->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
        }
        return navigation_;
    }

    std::vector<std::string> kept;
    // Null until activityViewController() has been called; the tests use it to play the user's
    // part through finish().
    std::shared_ptr<ComposeController> compose;

private:
    // Doubles as the mark that the controller has been built: null means not yet.
    std::shared_ptr<UINavigationController> navigation_;
};

// Supplies the window whose root controller the tests present from.
class AppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        // A plain controller is enough, but there must be one: the tests call
        // presentViewController on it.
        window_->setRootViewController(UIViewController::make());
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<UIWindow> window_;
};

class SharingActivity : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test while the class registration lasts for the process, so the
        // name is registered only the first time.
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "SharingActivityTestsApp", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<AppDelegate>();
                             }});
        });
        // The delegate class is given by name, so the registration above has to come first.
        app_ = std::make_unique<UITestApp>("SharingActivityTestsApp");
    }
    // Ends the app while the fixture is still whole. Left to the destructor, the app would outlive
    // heard, which is declared after it and so destroyed before it.
    void TearDown() override { app_.reset(); }

    // Starts the activity as a share sheet would, recording what its finish handler hears.
    void start(const std::shared_ptr<UIActivity>& activity) {
        // The handler holds a bare pointer to the fixture, so it must not be called once the test
        // is over.
        activity->setFinishHandler([this](const std::shared_ptr<UIActivity>& finished, bool completed) {
            heard.push_back({finished, completed});
        });
    }

    std::unique_ptr<UITestApp> app_;
    // One entry for each call of the finish handler, so its size shows how often the starter was
    // told.
    std::vector<std::pair<std::shared_ptr<UIActivity>, bool>> heard;
};

// With no controller presented there is no dismissal to wait for, so the handler is heard without
// advancing the clock.
TEST_F(SharingActivity, TheBaseOffersNothingAndFinishingTellsTheStarterAtOnce) {
    auto activity = std::make_shared<UIActivity>();
    EXPECT_EQ(activity->activityType(), nullptr);
    EXPECT_EQ(activity->activityTitle(), nullptr);
    EXPECT_EQ(activity->activityImage(), nullptr);
    EXPECT_EQ(activity->activityViewController(), nullptr);
    EXPECT_FALSE(activity->canPerformWithActivityItems(NSArray::arrayWithObjects({NSStr("text")})));
    activity->activityDidFinish(true);  // nobody started it: nobody to tell

    start(activity);
    activity->performActivity();
    activity->activityDidFinish(false);
    // performActivity and activityDidFinish together may leave only one entry. The assert stops
    // the test before heard[0] would be read from an empty vector.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, activity);
    EXPECT_FALSE(heard[0].second);
}

TEST_F(SharingActivity, OfferedOnlyForTextsAndLinks) {
    auto activity = std::make_shared<FeedbackActivity>();
    auto url = NSURL::URLWithString("https://example.com/a");
    auto number = NSNumber::numberWithBool(true);
    struct Case {
        std::vector<id> items;
        bool offered;
    };
    // The mixed case puts the number first, so an answer based on the first item alone would fail.
    const Case cases[] = {
        {{NSStr("hello")}, true},
        {{number, url}, true},
        {{number}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(activity->canPerformWithActivityItems(NSArray::arrayWithObjects(c.items)), c.offered)
            << c.items.size();
}

TEST_F(SharingActivity, ItsControllerIsPresentedAndSendingDismissesItThenTellsTheStarterOnce) {
    auto activity = std::make_shared<FeedbackActivity>();
    // The number between the text and the link must leave no trace, not even a second space in the
    // composed text.
    activity->prepareWithActivityItems(NSArray::arrayWithObjects(
        {NSStr("Seat 12A"), NSNumber::numberWithBool(true), NSURL::URLWithString("https://example.com/trip")}));
    start(activity);
    auto controller = activity->activityViewController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(activity->activityViewController(), controller);
    EXPECT_EQ(activity->compose->text, "Seat 12A https://example.com/trip");

    auto root = app_->window()->rootViewController();
    // Presented with animation, hence the half second on the clock before the result is checked.
    root->presentViewController(controller, true, nullptr);
    app_->advance(0.5);
    ASSERT_EQ(root->presentedViewController(), controller);

    // Runs the closure, which calls activityDidFinish(true). That starts the dismissal at once,
    // but the handler is heard only after the clock has moved on.
    activity->compose->finish(1);
    EXPECT_TRUE(controller->isBeingDismissed());
    EXPECT_TRUE(heard.empty());  // told when the sheet has gone
    app_->advance(0.5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, activity);
    EXPECT_TRUE(heard[0].second);

    activity->activityDidFinish(true);  // told once only
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SharingActivity, CancellingFinishesNotCompleted) {
    auto activity = std::make_shared<FeedbackActivity>();
    activity->prepareWithActivityItems(NSArray::arrayWithObjects({NSStr("x")}));
    start(activity);
    auto root = app_->window()->rootViewController();
    // Fetching the controller here also creates compose, which the next line needs. Without
    // animation no time has to pass before the user can cancel.
    root->presentViewController(activity->activityViewController(), false, nullptr);
    activity->compose->finish(0);
    app_->advance(0.5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0].second);
}

}  // namespace sharing_activity_tests

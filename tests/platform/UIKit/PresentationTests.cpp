// Modal presentation: the callbacks' order with and without animation, the
// two transitions on the run-loop clock, touches ignored while they run, the
// presenting and presented links and the walk to the topmost one, and the
// presentations refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControllerLog.h"
#include "Foundation/NSException.h"
#include "QuartzCore/CALayer.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace presentation_tests {

using controller_log::log;
using controller_log::Log;
using controller_log::LoggingController;
using controller_log::makeLogging;

// Presents and dismisses controllers in a test app and compares the callbacks they write to one
// shared log. Completion blocks made by logging() write to the same log, so their place among the
// callbacks is checked too. Animated tests step the clock with advance(); a transition lasts about
// 0.4 s, so stops at 0.39 and 0.41 fall on either side of its end. Positions and opacities in
// mid-flight come from the presentation layer through shownY() and shownAlpha().
class Presentation : public controller_log::ControllerLogTest {
protected:
    void SetUp() override {
        ControllerLogTest::SetUp();
        // Set before the app is built, because the window's root controller is fetched right after
        // and has to be of the logging kind for the cast to find it.
        controller_log::rootMaker() = [] { return makeLogging("root"); };
        app_ = std::make_unique<UITestApp>("ScreenTestsApp");
        root_ = std::dynamic_pointer_cast<LoggingController>(app_->window()->rootViewController());
        // Whatever the launch logged is dropped, so a test can compare the whole log from its own
        // first call.
        log().clear();
    }
    void TearDown() override {
        // The test's own reference goes before the app, so it does not keep the root controller
        // alive past the app that shows it.
        root_.reset();
        app_.reset();
        ControllerLogTest::TearDown();
    }
    std::function<void()> logging(const std::string& what) {
        // The text is captured by value because an animated transition runs the block long after
        // the argument has gone.
        return [what] { log().push_back(what); };
    }
    // The top edge as shown at this moment; the view's frame already holds the end position while
    // the slide runs. The layer's position is its centre, so a view at rest gives 294 - 548 / 2 =
    // 20.
    double shownY(const std::shared_ptr<UIView>& view) const {
        auto shown = view->layer()->presentationLayer();
        return shown->position().y - shown->bounds().size.height / 2;
    }
    double shownAlpha(const std::shared_ptr<UIView>& view) const {
        return view->layer()->presentationLayer()->opacity();
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<LoggingController> root_;
};

TEST_F(Presentation, AnimatedCoverVerticalSlidesUpThenDownWithCallbacksAtStartAndEnd) {
    auto modal = makeLogging("modal");
    root_->presentViewController(modal, true, logging("presented"));
    // All three entries are there before the clock moves: the will callbacks are sent from inside
    // the call, and the modal's view is loaded just ahead of them because nothing had asked for it
    // yet.
    EXPECT_EQ(log(),
              (Log{"modal viewDidLoad", "root viewWillDisappear (animated)", "modal viewWillAppear (animated)"}));
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_EQ(root_->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root_);
    // Both views are in the window while the presented one slides up from the bottom.
    EXPECT_EQ(root_->view()->window(), app_->window());
    EXPECT_EQ(modal->view()->superview(), app_->window());
    // The frame is the final one from the start, 20 + 548 reaching down to 568; only the
    // presentation layer travels.
    EXPECT_TRUE(CGRectEqualToRect(modal->view()->frame(), CGRectMake(0, 20, 320, 548)));
    app_->advance(0.01);
    double early = shownY(modal->view());
    EXPECT_GT(early, 400);
    app_->advance(0.2);
    EXPECT_LT(shownY(modal->view()), early);
    EXPECT_GT(shownY(modal->view()), 20);
    // At 0.21 s the view is on its way and no did callback or completion has come yet.
    EXPECT_EQ(log().size(), 3u);

    // Brings the total to 0.41 s, just past the end of the slide.
    app_->advance(0.2);
    EXPECT_EQ(log(), (Log{"modal viewDidLoad", "root viewWillDisappear (animated)", "modal viewWillAppear (animated)",
                          "root viewDidDisappear (animated)", "modal viewDidAppear (animated)", "presented"}));
    EXPECT_FALSE(modal->isBeingPresented());
    // The covered root view leaves the window once the slide is over, not at its start.
    EXPECT_EQ(root_->view()->superview(), nullptr);
    EXPECT_DOUBLE_EQ(shownY(modal->view()), 20);

    log().clear();
    root_->dismissViewControllerAnimated(true, logging("dismissed"));
    EXPECT_EQ(log(), (Log{"modal viewWillDisappear (animated)", "root viewWillAppear (animated)"}));
    EXPECT_TRUE(modal->isBeingDismissed());
    // The root view is put back as the dismissal starts, since it is uncovered while the modal
    // slides down.
    EXPECT_EQ(root_->view()->superview(), app_->window());
    app_->advance(0.2);
    EXPECT_GT(shownY(modal->view()), 20);
    app_->advance(0.21);
    EXPECT_EQ(log(), (Log{"modal viewWillDisappear (animated)", "root viewWillAppear (animated)",
                          "modal viewDidDisappear (animated)", "root viewDidAppear (animated)", "dismissed"}));
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_TRUE(CGRectEqualToRect(root_->view()->frame(), CGRectMake(0, 20, 320, 548)));
}

TEST_F(Presentation, WithoutAnimationEverythingHappensAtOnceInTheSameOrder) {
    auto modal = makeLogging("modal");
    root_->presentViewController(modal, false, logging("presented"));
    EXPECT_EQ(log(), (Log{"modal viewDidLoad", "root viewWillDisappear", "modal viewWillAppear",
                          "root viewDidDisappear", "modal viewDidAppear", "presented"}));
    // No advance() is needed: by the time the call returns, the views are exchanged and the
    // completion has run.
    EXPECT_EQ(app_->window()->subviews(), (std::vector<std::shared_ptr<UIView>>{modal->view()}));

    log().clear();
    // Sent to the modal, which presents nothing itself, so the request closes the modal through
    // its presenter. The order matches that of a dismissal asked of the root.
    modal->dismissViewControllerAnimated(false, logging("dismissed"));
    EXPECT_EQ(log(), (Log{"modal viewWillDisappear", "root viewWillAppear", "modal viewDidDisappear",
                          "root viewDidAppear", "dismissed"}));
    EXPECT_EQ(app_->window()->subviews(), (std::vector<std::shared_ptr<UIView>>{root_->view()}));
}

TEST_F(Presentation, CrossDissolveFadesAndAFormSheetCoversTheWholeScreen) {
    auto sheet = makeLogging("sheet");
    sheet->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    sheet->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    root_->presentViewController(sheet, true, nullptr);
    app_->advance(0.2);
    // Halfway through 0.4 s the opacity is near 0.5; the tolerance leaves room for the timing
    // curve.
    EXPECT_NEAR(shownAlpha(sheet->view()), 0.5, 0.1);
    // The view stands at its final place from the beginning, so the dissolve does not slide as
    // well.
    EXPECT_DOUBLE_EQ(shownY(sheet->view()), 20);
    app_->advance(0.21);
    EXPECT_DOUBLE_EQ(shownAlpha(sheet->view()), 1);
    EXPECT_TRUE(CGRectEqualToRect(sheet->view()->frame(), CGRectMake(0, 20, 320, 548)));

    root_->dismissViewControllerAnimated(true, nullptr);
    app_->advance(0.2);
    EXPECT_NEAR(shownAlpha(sheet->view()), 0.5, 0.1);
    app_->advance(0.21);
    EXPECT_EQ(sheet->view()->superview(), nullptr);
    // Ready to be presented again as it was.
    EXPECT_DOUBLE_EQ(sheet->view()->alpha(), 1);
}

TEST_F(Presentation, TouchesAreIgnoredWhileTheViewsMove) {
    auto modal = makeLogging("modal");
    int taps = 0;
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 320, 200));
    button->addTarget(button, "tapped:", UIControlEventTouchUpInside, [&](const id&, const id&, const id&) { ++taps; });
    modal->view()->addSubview(button);

    root_->presentViewController(modal, true, nullptr);
    // Just short of the end; the 0.02 s added below carries the clock to 0.41 s and past it.
    app_->advance(0.39);
    EXPECT_TRUE(app_->application()->isIgnoringInteractionEvents());
    app_->tap(CGPointMake(160, 400));
    EXPECT_EQ(taps, 0);
    app_->advance(0.02);
    EXPECT_FALSE(app_->application()->isIgnoringInteractionEvents());
    // The same button counts a tap once the transition is over, which shows that its action is
    // wired up.
    app_->tap(button);
    EXPECT_EQ(taps, 1);
}

TEST_F(Presentation, PresenterIsTheOutermostParentAndTheWalkFindsTheTopmost) {
    // The root holds a child whose view fills it; the child asks to present.
    auto child = makeLogging("child");
    root_->addChildViewController(child);
    root_->view()->addSubview(child->view());
    child->didMoveToParentViewController(root_);
    log().clear();

    auto first = makeLogging("first");
    child->presentViewController(first, false, nullptr);
    // The child asked, but the root is recorded as the presenter because its whole view gets
    // covered. The child still answers with the presented controller, so the link can be read from
    // either.
    EXPECT_EQ(first->presentingViewController(), root_);
    EXPECT_EQ(child->presentedViewController(), first);
    // The child's callbacks follow its parent's, in the will phase and again in the did phase.
    EXPECT_EQ(log(),
              (Log{"first viewDidLoad", "root viewWillDisappear", "child viewWillDisappear", "first viewWillAppear",
                   "root viewDidDisappear", "child viewDidDisappear", "first viewDidAppear"}));

    auto second = makeLogging("second");
    first->presentViewController(second, false, nullptr);
    // Following the presented links from the window's root goes root, first, second and stops
    // where the link is null.
    auto top = app_->window()->rootViewController();
    while (top->presentedViewController()) top = top->presentedViewController();
    EXPECT_EQ(top, second);

    // Dismissing from the bottom takes the ones above along.
    log().clear();
    root_->dismissViewControllerAnimated(false, logging("dismissed"));
    // The stack is unwound from the top, one full dismissal at a time, so the first controller
    // appears again briefly before it goes. The completion runs once, after the last step.
    EXPECT_EQ(log(),
              (Log{"second viewWillDisappear", "first viewWillAppear", "second viewDidDisappear", "first viewDidAppear",
                   "first viewWillDisappear", "root viewWillAppear", "child viewWillAppear", "first viewDidDisappear",
                   "root viewDidAppear", "child viewDidAppear", "dismissed"}));
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(app_->window()->subviews(), (std::vector<std::shared_ptr<UIView>>{root_->view()}));
}

TEST_F(Presentation, NavigationSheetShowsItsTopScreenWhichDismissesItself) {
    // A screen in a navigation controller presented as a cross-dissolving
    // form sheet, closed by the screen itself through its presenter.
    auto feedback = makeLogging("feedback");
    auto navigation = UINavigationController::makeWithRootViewController(feedback);
    navigation->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    navigation->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    log().clear();
    root_->presentViewController(navigation, true, logging("presented"));
    app_->advance(0.41);
    // The log was cleared after the navigation controller was made, so the screen's viewDidLoad
    // here shows that its view is loaded only on presentation. The container passes the appearance
    // callbacks on to its top screen.
    EXPECT_EQ(log(),
              (Log{"feedback viewDidLoad", "root viewWillDisappear (animated)", "feedback viewWillAppear (animated)",
                   "root viewDidDisappear (animated)", "feedback viewDidAppear (animated)", "presented"}));
    // The screen was never presented itself; it answers with the presenter of the navigation
    // controller around it, which lets it close the sheet without knowing what holds it.
    EXPECT_EQ(feedback->presentingViewController(), root_);
    EXPECT_EQ(feedback->navigationController(), navigation);
    EXPECT_TRUE(feedback->view()->isDescendantOfView(navigation->view().get()));
    EXPECT_EQ(navigation->view()->window(), app_->window());

    log().clear();
    feedback->presentingViewController()->dismissViewControllerAnimated(true, logging("dismissed"));
    app_->advance(0.41);
    EXPECT_EQ(log(), (Log{"feedback viewWillDisappear (animated)", "root viewWillAppear (animated)",
                          "feedback viewDidDisappear (animated)", "root viewDidAppear (animated)", "dismissed"}));
    EXPECT_EQ(navigation->view()->window(), nullptr);
    EXPECT_EQ(feedback->presentingViewController(), nullptr);
}

TEST_F(Presentation, BadPresentationsRaiseAndChangeNothing) {
    auto child = makeLogging("child");
    // Gives the "a child" case below a controller that already has a parent.
    root_->addChildViewController(child);
    auto presented = makeLogging("presented");
    auto other = makeLogging("other");
    root_->presentViewController(presented, false, nullptr);
    log().clear();

    struct Case {
        const char* what;
        std::function<void()> present;
    };
    // A fresh controller on each call, with no parent or presenter, so the style alone can be the
    // reason for a refusal.
    auto styled = [](UIModalTransitionStyle transition, UIModalPresentationStyle presentation) {
        auto controller = UIViewController::make();
        controller->setModalTransitionStyle(transition);
        controller->setModalPresentationStyle(presentation);
        return controller;
    };
    // Each case is a function, so the exception is raised inside the check and not while the table
    // is built. In "presented already" the asking controller is in no window, yet it raises: bad
    // arguments are refused before the test for a place to present.
    const std::vector<Case> cases = {
        {"nil", [&] { presented->presentViewController(nullptr, false, nullptr); }},
        {"itself", [&] { presented->presentViewController(presented, false, nullptr); }},
        {"presented already", [&] { other->presentViewController(presented, false, nullptr); }},
        {"a child", [&] { presented->presentViewController(child, false, nullptr); }},
        {"flip",
         [&] {
             presented->presentViewController(
                 styled(UIModalTransitionStyle::FlipHorizontal, UIModalPresentationStyle::FullScreen), false, nullptr);
         }},
        {"curl",
         [&] {
             presented->presentViewController(
                 styled(UIModalTransitionStyle::PartialCurl, UIModalPresentationStyle::FullScreen), false, nullptr);
         }},
        {"current context",
         [&] {
             // Cover vertical is an accepted transition, so this case turns on the presentation
             // style alone, as flip and curl turn on the transition with a full-screen style.
             presented->presentViewController(
                 styled(UIModalTransitionStyle::CoverVertical, UIModalPresentationStyle::CurrentContext), false,
                 nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_RAISES(NSInvalidArgumentException, c.present());
    }
    // After all seven refusals the links, the window's views and the log are as the first
    // presentation left them.
    EXPECT_EQ(root_->presentedViewController(), presented);
    EXPECT_EQ(presented->presentedViewController(), nullptr);
    EXPECT_EQ(app_->window()->subviews(), (std::vector<std::shared_ptr<UIView>>{presented->view()}));
    EXPECT_TRUE(log().empty());
}

TEST_F(Presentation, PresentationsThatCannotBeShownAreDroppedWithoutTheirCompletion) {
    auto modal = makeLogging("modal");
    // The clock is not moved after this, so the calls below arrive while the slide is still
    // running.
    root_->presentViewController(modal, true, nullptr);
    log().clear();

    // The root presents one already; the one being presented is still moving;
    // a controller whose view is in no window has nowhere to present.
    auto second = makeLogging("second");
    root_->presentViewController(second, false, logging("root presented"));
    modal->presentViewController(second, false, logging("modal presented"));
    makeLogging("offscreen")->presentViewController(second, false, logging("offscreen presented"));
    // Nor is a dismissal started while the presentation runs.
    root_->dismissViewControllerAnimated(false, logging("dismissed"));
    app_->advance(0.5);
    // Half a second completes the first presentation, and only its own callbacks appear: no
    // completion of a dropped call runs, now or later.
    EXPECT_EQ(log(), (Log{"root viewDidDisappear (animated)", "modal viewDidAppear (animated)"}));
    EXPECT_EQ(second->presentingViewController(), nullptr);
    // The calls were dropped before the second controller's view was even asked for.
    EXPECT_FALSE(second->isViewLoaded());
    EXPECT_EQ(root_->presentedViewController(), modal);

    // Dismissing when nothing is presented does nothing either.
    log().clear();
    second->dismissViewControllerAnimated(false, logging("nothing dismissed"));
    EXPECT_TRUE(log().empty());
}

// A presented controller may present over itself from its did-appear callback:
// its own transition is over by then (it still answers isBeingPresented there).
class PresentsOnAppearing : public LoggingController {
public:
    PresentsOnAppearing() : LoggingController("modal") {}
    void viewDidAppear(bool animated) override {
        // The base class logs first, so this callback's entry comes before those of the
        // presentation started below.
        LoggingController::viewDidAppear(animated);
        // Kept in a field because the answer is true only inside the callback; the test finds it
        // false afterwards.
        stillBeingPresented = isBeingPresented();
        presentViewController(next, true, [] { log().push_back("next presented"); });
    }
    std::shared_ptr<LoggingController> next = makeLogging("next");
    bool stillBeingPresented = false;
};

TEST_F(Presentation, ADidAppearCallbackMayPresentOverTheControllerJustPresented) {
    auto modal = std::make_shared<PresentsOnAppearing>();
    // The object is built directly with make_shared, so its initialiser is called by hand.
    modal->initWithNibName(nullptr, nullptr);
    root_->presentViewController(modal, true, logging("modal presented"));
    // Long enough for both slides one after the other, about 0.8 s.
    app_->advance(1.0);
    EXPECT_TRUE(modal->stillBeingPresented);
    EXPECT_EQ(modal->presentedViewController(), modal->next);
    EXPECT_FALSE(modal->isBeingPresented());
    // The second presentation starts inside the modal's viewDidAppear, so its load and will
    // callbacks come before "modal presented", which waits for that callback to return.
    EXPECT_EQ(log(), (Log{"modal viewDidLoad", "root viewWillDisappear (animated)", "modal viewWillAppear (animated)",
                          "root viewDidDisappear (animated)", "modal viewDidAppear (animated)", "next viewDidLoad",
                          "modal viewWillDisappear (animated)", "next viewWillAppear (animated)", "modal presented",
                          "modal viewDidDisappear (animated)", "next viewDidAppear (animated)", "next presented"}));
}

}  // namespace presentation_tests

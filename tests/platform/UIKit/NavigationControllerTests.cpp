// Navigation controllers: the order of callbacks of pushes, pops and new
// stacks as exact lists, with and without animation, on the manual clock;
// where the views go; a push from viewDidLoad during the first appearance;
// a child shown invisibly and then pushed; the back button; bad stacks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControllerLog.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace navigation_controller_tests {

using controller_log::log;
using controller_log::Log;
using controller_log::LoggingController;
using controller_log::makeLogging;

// Logs the navigation controller's delegate calls into the shared list.
class LoggingNavigationDelegate : public UINavigationControllerDelegate {
public:
    void navigationControllerWillShowViewController(UINavigationController&,
                                                    const std::shared_ptr<UIViewController>& controller,
                                                    bool animated) override {
        // Goes into the same list as the controllers' own callbacks, so one comparison checks how
        // the two kinds interleave.
        log().push_back("delegate willShow " + nameOf(controller) + (animated ? " (animated)" : ""));
    }
    void navigationControllerDidShowViewController(UINavigationController&,
                                                   const std::shared_ptr<UIViewController>& controller,
                                                   bool animated) override {
        log().push_back("delegate didShow " + nameOf(controller) + (animated ? " (animated)" : ""));
    }

private:
    // Uses the logging name where there is one and the class name otherwise, so an ordinary
    // controller can be logged too. The controller must not be null.
    static std::string nameOf(const std::shared_ptr<UIViewController>& controller) {
        auto logging = std::dynamic_pointer_cast<LoggingController>(controller);
        return logging ? logging->name() : controller->className();
    }
};

// A window whose root is a navigation controller over `root`, shown, with the
// launch's callbacks cleared from the log.
struct ShownNavigation {
    // The maker is set before the app is created, because the app's launch calls it to get the
    // root. The launch's entries are still in the log when the constructor returns, so a test that
    // compares later entries clears the log first.
    explicit ShownNavigation(const std::shared_ptr<UIViewController>& root,
                             UIEmulatedScreen screen = UIEmulatedScreen::Phone4Inch) {
        // The closure stores into this object through the captured pointer, so the object has to
        // stay where it is and outlive any use of the maker.
        controller_log::rootMaker() = [this, root] {
            navigation = UINavigationController::makeWithRootViewController(root);
            // The delegate is attached after the root is already on the stack, but before the
            // controller is shown.
            navigation->setDelegate(delegate);
            return navigation;
        };
        app = std::make_unique<UITestApp>("ScreenTestsApp", UITestApp::Options{.screen = screen});
        app->advance(0);
    }
    // The order of the members matters: they are destroyed from last to first, so the app goes
    // while the navigation controller and the delegate still exist.
    std::shared_ptr<LoggingNavigationDelegate> delegate = std::make_shared<LoggingNavigationDelegate>();
    std::shared_ptr<UINavigationController> navigation;
    std::unique_ptr<UITestApp> app;
};

using NavigationController = controller_log::ControllerLogTest;

std::string frameText(CGRect f) {
    char text[96];
    std::snprintf(text, sizeof text, "%g %g; %g %g", f.origin.x, f.origin.y, f.size.width, f.size.height);
    return text;
}

std::string titleShown(const UINavigationBar& bar) {
    for (const auto& view : bar.subviews()) {
        auto label = std::dynamic_pointer_cast<UILabel>(view);
        // Skips labels that are partly faded, so during a cross-fade the leaving title is not
        // taken for the one shown. An item without a title has no such label, which gives
        // "(none)".
        if (label && label->alpha() == 1) return label->text() ? label->text()->text() : "(nil)";
    }
    return "(none)";
}

TEST_F(NavigationController, LaunchShowsTheRootBelowTheBar) {
    auto root = makeLogging("A");
    root->setTitle(NSString::stringWithText("Front"));
    ShownNavigation shown(root);
    // The tree prints frames in window coordinates. The status bar takes 20 points and the bar 44,
    // so the content starts at 64 and is 568 - 64 = 504 high. The label of 43 x 21 is centred at
    // (320 - 43) / 2 = 138.5 across and 20 + (44 - 21) / 2 = 31.5 down.
    EXPECT_EQ(shown.app->tree(),
              "UIWindow (0 0; 320 568)\n"
              "  UIView (0 20; 320 548)\n"
              "    UIView (0 64; 320 504)\n"
              "      UIView (0 64; 320 504)\n"
              "    UINavigationBar (0 20; 320 44)\n"
              "      UILabel (138.5 31.5; 43 21) text \"Front\"\n");
    EXPECT_EQ(root->navigationController(), shown.navigation);
    EXPECT_EQ(root->parentViewController(), shown.navigation);
    EXPECT_EQ(shown.navigation->topViewController(), root);
    EXPECT_EQ(shown.navigation->visibleViewController(), root);
    // Set while the controller is on show, so the change must travel through the navigation item
    // to the label in the bar.
    root->setTitle(NSString::stringWithText("Trips"));
    EXPECT_EQ(titleShown(*shown.navigation->navigationBar()), "Trips") << "the title goes to the navigation item";

    shown.navigation->setNavigationBarHidden(true, false);
    // Without the bar the content gains its 44 points: 504 + 44 = 548. This holds at once, because
    // the change was not animated.
    EXPECT_EQ(frameText(root->view()->frame()), "0 0; 320 548");
    EXPECT_TRUE(shown.navigation->navigationBar()->isHidden());
    shown.navigation->setNavigationBarHidden(false, true);
    // The bar comes back animated, so the final frames are read after the clock has passed the
    // end.
    shown.app->advance(1);
    EXPECT_EQ(frameText(root->view()->frame()), "0 0; 320 504");
    EXPECT_FALSE(shown.navigation->navigationBar()->isHidden());
}

// On the 3.5-inch screen the content area is the interface files' 320 x 416.
TEST_F(NavigationController, ContentAreaOfTheSmallerScreen) {
    auto root = makeLogging("A");
    ShownNavigation shown(root, UIEmulatedScreen::Phone35Inch);
    // The screen is 480 points high, and 480 - 64 leaves 416. The frame is relative to the content
    // area, while converting to a null view gives window coordinates, where the same area starts
    // at 64.
    EXPECT_EQ(frameText(root->view()->frame()), "0 0; 320 416");
    EXPECT_EQ(frameText(root->view()->convertRectToView(root->view()->bounds(), nullptr)), "0 64; 320 416");
}

// The callbacks of an animated push and pop, the slide between them, and
// touches ignored while it runs.
TEST_F(NavigationController, AnimatedPushAndPopCallbackOrder) {
    auto a = makeLogging("A");
    ShownNavigation shown(a);
    log().clear();
    auto b = makeLogging("B");
    shown.navigation->pushViewController(b, true);
    // These entries are written during the push call itself, before the clock moves. B's view
    // loads here, as the push is the first to need it, and the delegate hears of B after both
    // controllers have been told.
    EXPECT_EQ(log(),
              (Log{"B willMoveToParent UINavigationController", "B viewDidLoad", "A viewWillDisappear (animated)",
                   "B viewWillAppear (animated)", "delegate willShow B (animated)"}));
    log().clear();
    shown.app->advance(kUINavigationBarTransitionDuration / 2);
    // Nothing is reported between the start and the end of the slide.
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(shown.app->application()->isIgnoringInteractionEvents());
    // The position is the view's centre, which rests at 160. A view a full width to the right
    // would be at 480, so a value between 180 and 460 means that the slide is under way and comes
    // from the right.
    const CGFloat x = b->view()->layer()->presentationLayer()->position().x;
    EXPECT_GT(x, 160 + 20);
    EXPECT_LT(x, 160 + 300) << "half way in";
    // The extra hundredth takes the clock clearly past the end, so the result does not hang on how
    // two half durations add up in floating point.
    shown.app->advance(kUINavigationBarTransitionDuration / 2 + 0.01);
    // B joins its parent after it has appeared, and the delegate is told last, when the stack is
    // settled.
    EXPECT_EQ(log(), (Log{"A viewDidDisappear (animated)", "B viewDidAppear (animated)",
                          "B didMoveToParent UINavigationController", "delegate didShow B (animated)"}));
    EXPECT_FALSE(shown.app->application()->isIgnoringInteractionEvents());
    // Once covered, A's view leaves the hierarchy; A itself stays on the stack.
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(frameText(b->view()->frame()), "0 0; 320 504");

    log().clear();
    // The popped controller is returned at once, while its view is still sliding out and its
    // parent link is not yet cut.
    EXPECT_EQ(shown.navigation->popViewControllerAnimated(true), b);
    shown.app->advance(1);
    EXPECT_EQ(log(), (Log{"B willMoveToParent nil", "B viewWillDisappear (animated)", "A viewWillAppear (animated)",
                          "delegate willShow A (animated)", "B viewDidDisappear (animated)",
                          "A viewDidAppear (animated)", "B didMoveToParent nil", "delegate didShow A (animated)"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(b->view()->superview(), nullptr);
    // Popping the last controller does nothing and returns null, so callers can use the result to
    // see whether anything was popped.
    EXPECT_EQ(shown.navigation->popViewControllerAnimated(true), nullptr) << "the root stays";
}

// Without animation everything happens at once, in the same order: the
// front page pops to itself and pushes the ticket collection (4.101).
TEST_F(NavigationController, PopToThenPushWithoutAnimation) {
    auto front = makeLogging("Front");
    ShownNavigation shown(front);
    auto summary = makeLogging("Summary");
    auto detail = makeLogging("Detail");
    shown.navigation->pushViewController(summary, false);
    shown.navigation->pushViewController(detail, false);
    // The three controllers and their loads are set up by now, so the list below holds just the
    // pop and the push that follows.
    log().clear();

    auto tickets = makeLogging("Tickets");
    // Returns the removed controllers from the bottom up, and removes them in that order too.
    // Front stays, as it is the target.
    const auto popped = shown.navigation->popToViewController(front, false);
    shown.navigation->pushViewController(tickets, false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<UIViewController>>{summary, detail}));
    // Summary was covered by Detail, so it gets the parent callbacks but no disappearance. Front
    // is not loaded again. The pop runs to its didShow before the first entry of the push,
    // although the clock never moves between the calls.
    EXPECT_EQ(log(), (Log{"Summary willMoveToParent nil", "Detail willMoveToParent nil", "Detail viewWillDisappear",
                          "Front viewWillAppear", "delegate willShow Front", "Detail viewDidDisappear",
                          "Front viewDidAppear", "Summary didMoveToParent nil", "Detail didMoveToParent nil",
                          "delegate didShow Front", "Tickets willMoveToParent UINavigationController",
                          "Tickets viewDidLoad", "Front viewWillDisappear", "Tickets viewWillAppear",
                          "delegate willShow Tickets", "Front viewDidDisappear", "Tickets viewDidAppear",
                          "Tickets didMoveToParent UINavigationController", "delegate didShow Tickets"}));
    EXPECT_EQ(shown.navigation->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{front, tickets}));
    EXPECT_FALSE(shown.app->application()->isIgnoringInteractionEvents());
    ASSERT_NE(tickets->view()->superview(), nullptr);
    // Views of covered or popped controllers must be gone, otherwise they would pile up behind the
    // top one.
    EXPECT_EQ(tickets->view()->superview()->subviews().size(), 1u) << "only the top view is in the content area";
    // Tickets has no title, and its name in the log is not used as one, so the bar shows no title
    // label.
    EXPECT_EQ(titleShown(*shown.navigation->navigationBar()), "(none)");
}

// A new stack: controllers that leave are removed, new ones join; the new
// top comes as if pushed, or popped back to when it was on the stack.
TEST_F(NavigationController, NewStacks) {
    auto a = makeLogging("A");
    ShownNavigation shown(a);
    auto b = makeLogging("B");
    shown.navigation->pushViewController(b, false);
    log().clear();

    auto c = makeLogging("C");
    // Neither A nor B is in the new list, so both leave. A was hidden under B and gets no
    // appearance callbacks; B is the one that disappears.
    shown.navigation->setViewControllers({c}, false);
    // C is told of its new parent before the old controllers are told that they lose theirs, and
    // it is the last to hear didMove, after it has appeared.
    EXPECT_EQ(log(), (Log{"C willMoveToParent UINavigationController", "A willMoveToParent nil",
                          "B willMoveToParent nil", "C viewDidLoad", "B viewWillDisappear", "C viewWillAppear",
                          "delegate willShow C", "B viewDidDisappear", "C viewDidAppear", "A didMoveToParent nil",
                          "B didMoveToParent nil", "C didMoveToParent UINavigationController", "delegate didShow C"}));
    EXPECT_EQ(a->parentViewController(), nullptr);
    EXPECT_EQ(shown.navigation->childViewControllers(), (std::vector<std::shared_ptr<UIViewController>>{c}));
    // The bar's items follow the controllers, so the old items must go as well or a back button
    // would lead nowhere.
    EXPECT_EQ(shown.navigation->navigationBar()->items().size(), 1u);

    // Back to a controller on the stack: it slides in from the left.
    shown.navigation->setViewControllers({c, a}, false);
    log().clear();
    // C already lies under A, so this counts as going back.
    shown.navigation->setViewControllers({c}, true);
    shown.app->advance(kUINavigationBarTransitionDuration / 2);
    // The centre rests at 160, so a smaller value means that C is still to the left of its place;
    // in a push it would be to the right.
    EXPECT_LT(c->view()->layer()->presentationLayer()->position().x, 160);
    shown.app->advance(1);
    // C gets no parent callbacks, as it was a child before and stays one.
    EXPECT_EQ(log(), (Log{"A willMoveToParent nil", "A viewWillDisappear (animated)", "C viewWillAppear (animated)",
                          "delegate willShow C (animated)", "A viewDidDisappear (animated)",
                          "C viewDidAppear (animated)", "A didMoveToParent nil", "delegate didShow C (animated)"}));
}

// A screen that pushes another from its viewDidLoad while the navigation
// controller appears for the first time (the welcome screen and the
// tutorial): only the pushed one appears; the first appears when uncovered.
TEST_F(NavigationController, PushFromViewDidLoadDuringFirstAppearance) {
    class PushingController : public LoggingController {
    public:
        using LoggingController::LoggingController;
        // Needs a navigation controller to be set, so the view must not be loaded before this
        // controller is on a stack. The base class logs first, which puts the load ahead of the
        // push in the list.
        void viewDidLoad() override {
            LoggingController::viewDidLoad();
            navigationController()->pushViewController(makeLogging("Tutorial"), false);
        }
    };
    auto welcome = UIViewController::make<PushingController>("Welcome");
    ShownNavigation shown(welcome);
    // Reads the launch's own entries, so the log is not cleared first. Welcome loads but never
    // appears, and Tutorial joins its parent before its view loads, as there is no transition to
    // wait for yet. The delegate gets no calls for this first appearance.
    EXPECT_EQ(log(),
              (Log{"Welcome willMoveToParent UINavigationController", "Welcome didMoveToParent UINavigationController",
                   "Welcome viewDidLoad", "Tutorial willMoveToParent UINavigationController",
                   "Tutorial didMoveToParent UINavigationController", "Tutorial viewDidLoad", "Tutorial viewWillAppear",
                   "Tutorial viewDidAppear"}));
    ASSERT_EQ(shown.navigation->viewControllers().size(), 2u);
    EXPECT_EQ(shown.navigation->viewControllers()[0], welcome);
    // Welcome's view exists, since loading it caused the push, but it must not remain in the
    // content area.
    EXPECT_EQ(welcome->view()->superview(), nullptr);
    auto back = std::dynamic_pointer_cast<UIButton>(shown.navigation->navigationBar()->subviews().front());
    ASSERT_NE(back, nullptr) << "the welcome screen's item gives the back button";

    log().clear();
    (void)shown.navigation->popViewControllerAnimated(false);
    // This is the first time Welcome appears. Its view was loaded during the launch, so
    // viewDidLoad does not come again.
    EXPECT_EQ(log(), (Log{"Tutorial willMoveToParent nil", "Tutorial viewWillDisappear", "Welcome viewWillAppear",
                          "delegate willShow Welcome", "Tutorial viewDidDisappear", "Welcome viewDidAppear",
                          "Tutorial didMoveToParent nil", "delegate didShow Welcome"}));
}

// The web screen: laid invisibly, zero-sized, into the top screen as its
// child, then taken out and pushed, animated, then popped.
TEST_F(NavigationController, ChildShownInvisiblyThenPushedAndPopped) {
    auto top = makeLogging("Top");
    ShownNavigation shown(top);
    auto web = makeLogging("Web");
    // Asking for the view loads it here, before the log is cleared, which is why the list below
    // has no viewDidLoad for Web.
    web->view()->setFrame(CGRectZero);
    top->addChildViewController(web);
    top->view()->addSubview(web->view());
    // Adding a child does not finish the move, so the container has to report didMove itself once
    // the view is in place.
    web->didMoveToParentViewController(top);
    web->view()->removeFromSuperview();
    // Web must lose its parent before the push: a controller that is the child of another one is
    // refused.
    web->removeFromParentViewController();
    log().clear();

    shown.navigation->pushViewController(web, true);
    shown.app->advance(1);
    // The zero frame given above must not survive the push, or the screen would be there without
    // being visible.
    EXPECT_EQ(frameText(web->view()->frame()), "0 0; 320 504") << "sized to the content area";
    EXPECT_EQ(web->navigationController(), shown.navigation);
    (void)shown.navigation->popViewControllerAnimated(true);
    shown.app->advance(1);
    // The earlier stay inside Top leaves no trace: Web goes through the same full cycle as a
    // controller that was never a child.
    EXPECT_EQ(
        log(),
        (Log{"Web willMoveToParent UINavigationController", "Top viewWillDisappear (animated)",
             "Web viewWillAppear (animated)", "delegate willShow Web (animated)", "Top viewDidDisappear (animated)",
             "Web viewDidAppear (animated)", "Web didMoveToParent UINavigationController",
             "delegate didShow Web (animated)", "Web willMoveToParent nil", "Web viewWillDisappear (animated)",
             "Top viewWillAppear (animated)", "delegate willShow Top (animated)", "Web viewDidDisappear (animated)",
             "Top viewDidAppear (animated)", "Web didMoveToParent nil", "delegate didShow Top (animated)"}));
}

// The back button pops, animated; a tap while the slide runs is ignored; a
// push while it runs finishes it first.
TEST_F(NavigationController, BackButtonAndChangesDuringASlide) {
    auto a = makeLogging("A");
    a->setTitle(NSString::stringWithText("Home"));
    ShownNavigation shown(a);
    auto b = makeLogging("B");
    shown.navigation->pushViewController(b, true);
    auto backButton = [&] {
        // Looks the button up again at each call, as the bar may replace it. The title is tested
        // for null before its text is read, because buttons without a title are searched too.
        return shown.app->find<UIButton>(
            [](const UIButton& button) { return button.currentTitle() && button.currentTitle()->text() == "Home"; });
    };
    ASSERT_NE(backButton(), nullptr);
    // The button is already there during the slide, but touches are ignored until it ends, so the
    // stack keeps both controllers.
    shown.app->tap(backButton());
    EXPECT_EQ(shown.navigation->viewControllers().size(), 2u) << "ignored during the slide";
    shown.app->advance(1);
    shown.app->tap(backButton());
    shown.app->advance(1);
    EXPECT_EQ(shown.navigation->topViewController(), a);

    log().clear();
    auto c = makeLogging("C");
    auto d = makeLogging("D");
    shown.navigation->pushViewController(c, true);
    // Leaves C's slide unfinished, so the next push meets a transition that is still running.
    shown.app->advance(0.1);
    shown.navigation->pushViewController(d, true);
    shown.app->advance(1);
    // C's slide is brought to its end first: A's disappearance, C's appearance and the delegate's
    // didShow come before D is told of its parent. The two sets of callbacks therefore never mix,
    // and C gets a complete appearance before it disappears.
    EXPECT_EQ(log(),
              (Log{"C willMoveToParent UINavigationController", "C viewDidLoad", "A viewWillDisappear (animated)",
                   "C viewWillAppear (animated)", "delegate willShow C (animated)", "A viewDidDisappear (animated)",
                   "C viewDidAppear (animated)", "C didMoveToParent UINavigationController",
                   "delegate didShow C (animated)", "D willMoveToParent UINavigationController", "D viewDidLoad",
                   "C viewWillDisappear (animated)", "D viewWillAppear (animated)", "delegate willShow D (animated)",
                   "C viewDidDisappear (animated)", "D viewDidAppear (animated)",
                   "D didMoveToParent UINavigationController", "delegate didShow D (animated)"}));
    // Two slides ran, one of them cut short, and each must have given touches back; one missed
    // release would leave the app deaf to taps.
    EXPECT_FALSE(shown.app->application()->isIgnoringInteractionEvents());
}

// A navigation controller presented as a form sheet with a cross dissolve
// (the kit's screens): its root appears with it, finds its presenter through
// it, is the topmost one from the window's root, and is dismissed with a
// completion.
TEST_F(NavigationController, PresentedAsAFormSheetAndDismissed) {
    auto front = makeLogging("Front");
    ShownNavigation shown(front);
    auto feedback = makeLogging("Feedback");
    auto sheet = UINavigationController::makeWithRootViewController(feedback);
    sheet->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    sheet->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    // Removes the parent callbacks from building the sheet, so the list starts with the
    // presentation.
    log().clear();
    front->presentViewController(sheet, true, [] { log().push_back("presented"); });
    shown.app->advance(1);
    // The sheet and the outer navigation controller pass the appearance callbacks on to their top
    // controllers. The completion runs last, after both have been told.
    EXPECT_EQ(log(),
              (Log{"Feedback viewDidLoad", "Front viewWillDisappear (animated)", "Feedback viewWillAppear (animated)",
                   "Front viewDidDisappear (animated)", "Feedback viewDidAppear (animated)", "presented"}));
    // Front made the call, but the presenter is the container that holds it, and Feedback finds it
    // through the sheet around it.
    EXPECT_EQ(feedback->presentingViewController(), shown.navigation);
    // The visible controller is the sheet itself, not the Feedback controller inside it.
    EXPECT_EQ(shown.navigation->visibleViewController(), sheet);
    // Follows the chain of presented controllers from the window's root until one presents
    // nothing.
    std::shared_ptr<UIViewController> topmost = shown.app->window()->rootViewController();
    while (topmost->presentedViewController()) topmost = topmost->presentedViewController();
    EXPECT_EQ(topmost, sheet);
    EXPECT_EQ(frameText(feedback->view()->frame()), "0 0; 320 504") << "the whole screen, below the sheet's bar";

    log().clear();
    feedback->presentingViewController()->dismissViewControllerAnimated(true, [] { log().push_back("dismissed"); });
    shown.app->advance(1);
    // The stack under the sheet does not change, so the navigation controller's delegate gets no
    // calls, although Front appears again.
    EXPECT_EQ(log(), (Log{"Feedback viewWillDisappear (animated)", "Front viewWillAppear (animated)",
                          "Feedback viewDidDisappear (animated)", "Front viewDidAppear (animated)", "dismissed"}));
    EXPECT_EQ(shown.navigation->visibleViewController(), front);
}

// Off screen the stack changes without appearance callbacks; the top's view
// loads with the navigation controller's.
TEST_F(NavigationController, OffScreenStackAndBadInput) {
    UITestApp app("ScreenTestsApp");
    auto a = makeLogging("A");
    auto b = makeLogging("B");
    auto navigation = UINavigationController::makeWithRootViewController(a);
    // The push asks for animation, but there is no view on screen to slide. It ends at once, so
    // B's didMove is in the log without moving the clock.
    navigation->pushViewController(b, true);
    EXPECT_FALSE(b->isViewLoaded());
    EXPECT_EQ(log(), (Log{"A willMoveToParent UINavigationController", "A didMoveToParent UINavigationController",
                          "B willMoveToParent UINavigationController", "B didMoveToParent UINavigationController"}));
    log().clear();
    (void)navigation->view();
    // Loading the controller's own view brings in the top one's view alone; A stays unloaded until
    // it is uncovered.
    EXPECT_EQ(log(), Log{"B viewDidLoad"});
    // Between the two lies the content area, the container that holds the top controller's view.
    EXPECT_EQ(b->view()->superview()->superview(), navigation->view());

    EXPECT_RAISES(NSInvalidArgumentException, navigation->pushViewController(nullptr, false));
    EXPECT_RAISES(NSInvalidArgumentException, navigation->pushViewController(b, false));
    auto other = makeLogging("Other");
    // Gives Other a parent outside the stack. That alone makes the push and the new stack below
    // fail, while popping to it fails because it is not on the stack.
    a->addChildViewController(other);
    EXPECT_RAISES(NSInvalidArgumentException, navigation->pushViewController(other, false));
    EXPECT_RAISES(NSInvalidArgumentException, navigation->popToViewController(other, false));
    // A stack needs at least a root, so an empty list is refused, as is a list that names one
    // controller twice.
    EXPECT_RAISES(NSInvalidArgumentException, navigation->setViewControllers({}, false));
    EXPECT_RAISES(NSInvalidArgumentException, navigation->setViewControllers({a, a}, false));
    EXPECT_RAISES(NSInvalidArgumentException, navigation->setViewControllers({a, other}, false));
    EXPECT_EQ(navigation->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{a, b}))
        << "refused calls change nothing";
    EXPECT_EQ(navigation->popToRootViewControllerAnimated(false), (std::vector<std::shared_ptr<UIViewController>>{b}));
    // The root is already on top, so there is nothing to remove and the result is an empty list,
    // not an error.
    EXPECT_EQ(navigation->popToRootViewControllerAnimated(false), (std::vector<std::shared_ptr<UIViewController>>{}));
}

}  // namespace navigation_controller_tests

// View controllers: the lazy view and its reload, the responder links, the
// window's root controller, appearance callbacks from window moves and from
// parents, child containment, layout callbacks and memory warnings.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ControllerLog.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "UIViewControllerAppearance.h"

namespace view_controller_tests {

using controller_log::log;
using controller_log::Log;
using controller_log::LoggingController;
using controller_log::makeLogging;

// Drives controllers through view loading, window moves, containment and layout, and compares what
// they report with an expected sequence. Controllers from makeLogging append lines such as "root
// viewDidLoad" to one shared log(), and whole logs are compared, so a missing, extra or misplaced
// callback fails the test. Because the log accumulates, tests clear it after setup whose callbacks
// are not the point. Tests that need a window build a UITestApp first and attach views to its
// window; the others check bare controllers directly.
class ViewControllerTest : public controller_log::ControllerLogTest {};

// A controller that counts its loads and builds the view it is told to.
class CountingController : public UIViewController {
public:
    std::string className() const override { return "CountingController"; }
    // An override has to end with a view set, because view() raises when loadView leaves none.
    void loadView() override {
        ++loads;
        setView(UIView::make(CGRectMake(0, 0, 100, 100)));
    }
    // Counted apart from loads, so a test can tell that each load is followed by exactly one
    // viewDidLoad.
    void viewDidLoad() override { ++didLoads; }
    int loads = 0;
    int didLoads = 0;
};

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstAccessAndAgainAfterBeingDropped) {
    auto controller = UIViewController::make<CountingController>();
    // Asked before anything calls view(), since that call is what triggers the load.
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->loads, 0);

    auto first = controller->view();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(controller->view(), first);
    EXPECT_TRUE(controller->isViewLoaded());
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->didLoads, 1);
    // The view links back to its controller; the responder chain test depends on the same pairing.
    EXPECT_EQ(first->viewController(), controller);

    // Dropping the view also cuts its link to the controller. The local "first" keeps the old view
    // alive, so the cut link can be read and the new view cannot reuse its address, which would
    // defeat the comparison below.
    controller->setView(nullptr);
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(first->viewController(), nullptr);
    auto second = controller->view();
    EXPECT_NE(second, first);
    EXPECT_EQ(controller->loads, 2);
    EXPECT_EQ(controller->didLoads, 2);
}

TEST_F(ViewControllerTest, PlainControllerGetsAViewOfTheApplicationFrame) {
    auto controller = UIViewController::make();
    // With no nib name and no loadView override, the view comes from the default loading path.
    EXPECT_EQ(controller->nibName(), nullptr);
    auto view = controller->view();
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), UIScreen::mainScreen()->applicationFrame()));
    EXPECT_EQ(view->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

// A failed load leaves the controller unloaded instead of remembering the failure, so each access
// runs loadView again: two accesses give two raises and loads == 2.
TEST_F(ViewControllerTest, LoadViewThatSetsNoViewRaisesAndLoadsAgainOnTheNextAccess) {
    class Forgetful : public UIViewController {
    public:
        void loadView() override { ++loads; }
        int loads = 0;
    };
    auto controller = UIViewController::make<Forgetful>();
    // Matches only a fragment of the reason, so the rest of the message may change freely.
    EXPECT_RAISES_REASON(NSInternalInconsistencyException, ::testing::HasSubstr("did not set a view"),
                         controller->view());
    EXPECT_RAISES(NSInternalInconsistencyException, controller->view());
    EXPECT_EQ(controller->loads, 2);
}

TEST_F(ViewControllerTest, ResponderChainRunsViewControllerSuperview) {
    auto controller = UIViewController::make();
    auto container = UIView::make(CGRectMake(0, 0, 320, 480));
    auto button = UIView::make(CGRectMake(0, 0, 10, 10));
    controller->view()->addSubview(button);
    // Checked while the controller's view still has no superview: the controller's next responder
    // is that superview, so here the chain ends at the controller.
    EXPECT_EQ(controller->nextResponder(), nullptr);
    container->addSubview(controller->view());

    EXPECT_EQ(button->nextResponder(), controller->view());
    // The view hands on to its controller instead of its superview; the controller then hands on
    // to the container, so nobody in the chain is skipped.
    EXPECT_EQ(controller->view()->nextResponder(), controller);
    EXPECT_EQ(controller->nextResponder(), container);
}

TEST_F(ViewControllerTest, WindowRootGetsItsViewUnderTheStatusBarWithAppearanceCallbacks) {
    // Must be set before the UITestApp is built: the root controller already exists, with its
    // callbacks logged, when the constructor returns.
    controller_log::rootMaker() = [] { return makeLogging("root"); };
    UITestApp app("ScreenTestsApp");
    auto root = app.window()->rootViewController();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->view()->superview(), app.window());
    // The view starts 20 points down and is 548 high, so it ends at 20 + 548 = 568.
    EXPECT_TRUE(CGRectEqualToRect(root->view()->frame(), CGRectMake(0, 20, 320, 548)));
    EXPECT_EQ(log(), (Log{"root viewDidLoad", "root viewWillAppear", "root viewDidAppear"}));

    log().clear();
    auto next = makeLogging("next");
    // The outgoing controller gets both disappearance callbacks before the incoming one even loads
    // its view. The local "root" still holds the old controller, so its detached view can be
    // checked afterwards.
    app.window()->setRootViewController(next);
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(next->view()->superview(), app.window());
    EXPECT_EQ(log(), (Log{"root viewWillDisappear", "root viewDidDisappear", "next viewDidLoad", "next viewWillAppear",
                          "next viewDidAppear"}));
}

// Appearance depends on whether the view is in a window at all, not on which superview holds it.
TEST_F(ViewControllerTest, ViewPutIntoAWindowByHandBringsItsCallbacksOncePerChange) {
    UITestApp app("ScreenTestsApp");
    auto dialog = makeLogging("dialog");
    auto holder = UIView::make(CGRectMake(0, 0, 320, 568));
    holder->addSubview(dialog->view());
    EXPECT_EQ(log(), (Log{"dialog viewDidLoad"}));

    // The dialog's view enters the window indirectly, inside its holder, and that is enough to
    // make it appear.
    app.window()->addSubview(holder);
    // Moving inside the window changes nothing.
    app.window()->addSubview(dialog->view());
    // Back into the holder, so that removing the holder takes the dialog's view out of the window
    // with it.
    holder->addSubview(dialog->view());
    holder->removeFromSuperview();
    EXPECT_EQ(log(), (Log{"dialog viewDidLoad", "dialog viewWillAppear", "dialog viewDidAppear",
                          "dialog viewWillDisappear", "dialog viewDidDisappear"}));
}

TEST_F(ViewControllerTest, ViewDroppedWhileShownLetsTheNextViewBringItsOwnCallbacks) {
    UITestApp app("ScreenTestsApp");
    auto screen = makeLogging("screen");
    auto old = screen->view();
    app.window()->addSubview(old);
    log().clear();

    // Dropped while still in the window: no disappearance is reported, neither now nor when the
    // old view leaves. The replacement still reports a full appearance of its own.
    screen->setView(nullptr);
    old->removeFromSuperview();  // no longer the screen's view: nothing
    app.window()->addSubview(screen->view());
    EXPECT_EQ(log(), (Log{"screen viewDidLoad", "screen viewWillAppear", "screen viewDidAppear"}));
}

TEST_F(ViewControllerTest, ChildrenInAParentsViewFollowTheParentsAppearance) {
    UITestApp app("ScreenTestsApp");
    auto parent = makeLogging("parent");
    auto shown = makeLogging("shown");
    // Becomes a child, but its view is never put into the parent's view, so it must stay absent
    // from the log.
    auto unplaced = makeLogging("unplaced");
    parent->addChildViewController(shown);
    parent->view()->addSubview(shown->view());
    shown->didMoveToParentViewController(parent);
    parent->addChildViewController(unplaced);
    unplaced->didMoveToParentViewController(parent);
    log().clear();

    app.window()->addSubview(parent->view());
    parent->view()->removeFromSuperview();
    // Each phase goes to the parent and then to the child before the next phase starts: both
    // "will" callbacks come ahead of either "did".
    EXPECT_EQ(log(), (Log{"parent viewWillAppear", "shown viewWillAppear", "parent viewDidAppear",
                          "shown viewDidAppear", "parent viewWillDisappear", "shown viewWillDisappear",
                          "parent viewDidDisappear", "shown viewDidDisappear"}));
}

TEST_F(ViewControllerTest, ChildAddedToAVisibleParentAppearsWhenItsViewGoesIn) {
    UITestApp app("ScreenTestsApp");
    auto parent = makeLogging("parent");
    app.window()->addSubview(parent->view());
    log().clear();

    // A screen kept invisible: a zero frame, still in the window.
    auto web = makeLogging("web");
    // Adding the child sends willMoveToParent by itself, but didMoveToParent is left to the
    // caller, who sends it once the view is in place.
    parent->addChildViewController(web);
    // The first access to the child's view, which is why viewDidLoad is logged after
    // willMoveToParent.
    web->view()->setFrame(CGRectZero);
    parent->view()->addSubview(web->view());
    web->didMoveToParentViewController(parent);
    EXPECT_EQ(log(), (Log{"web willMoveToParent parent", "web viewDidLoad", "web viewWillAppear", "web viewDidAppear",
                          "web didMoveToParent parent"}));
    EXPECT_EQ(parent->childViewControllers(), (std::vector<std::shared_ptr<UIViewController>>{web}));
    EXPECT_EQ(web->parentViewController(), parent);

    log().clear();
    // Removal mirrors adding: the caller announces the move to nil, and
    // removeFromParentViewController sends didMoveToParent nil itself.
    web->willMoveToParentViewController(nullptr);
    web->view()->removeFromSuperview();
    web->removeFromParentViewController();
    EXPECT_EQ(log(), (Log{"web willMoveToParent nil", "web viewWillDisappear", "web viewDidDisappear",
                          "web didMoveToParent nil"}));
    EXPECT_TRUE(parent->childViewControllers().empty());
    EXPECT_EQ(web->parentViewController(), nullptr);
}

TEST_F(ViewControllerTest, ChildMovesBetweenParentsAndRefusesLoops) {
    auto first = makeLogging("first");
    auto second = makeLogging("second");
    auto child = makeLogging("child");
    first->addChildViewController(child);
    first->addChildViewController(child);  // already there: nothing
    // A child has one parent, so adding it elsewhere first takes it out of the old one. That sends
    // didMoveToParent nil with no willMoveToParent nil before it.
    second->addChildViewController(child);
    EXPECT_EQ(log(),
              (Log{"child willMoveToParent first", "child didMoveToParent nil", "child willMoveToParent second"}));
    EXPECT_TRUE(first->childViewControllers().empty());
    EXPECT_EQ(child->parentViewController(), second);

    EXPECT_RAISES(NSInvalidArgumentException, second->addChildViewController(nullptr));
    EXPECT_RAISES(NSInvalidArgumentException, second->addChildViewController(second));
    // "second" is already the parent of "child", so this would close a loop. Adding a controller
    // to itself, above, is the shortest such loop.
    EXPECT_RAISES(NSInvalidArgumentException, child->addChildViewController(second));
    // The refused calls must leave the existing links as they were.
    EXPECT_EQ(child->parentViewController(), second);
    EXPECT_EQ(second->childViewControllers().size(), 1u);
}

TEST_F(ViewControllerTest, LayoutCallbacksComeAroundTheViewsLayout) {
    class LayoutView : public UIView {
    public:
        // Writes to the same log as the controller, which makes the order between the two visible.
        void layoutSubviews() override { log().push_back("view layoutSubviews"); }
    };
    class LayoutController : public LoggingController {
    public:
        LayoutController() : LoggingController("screen") {}
        // Supplies the logging view, so that its layout can be seen between the controller's two
        // callbacks.
        void loadView() override { setView(UIView::make<LayoutView>(CGRectMake(0, 0, 320, 460))); }
        void viewWillLayoutSubviews() override { note("viewWillLayoutSubviews"); }
        void viewDidLayoutSubviews() override { note("viewDidLayoutSubviews"); }
    };
    auto controller = UIViewController::make<LayoutController>();
    auto view = controller->view();
    log().clear();
    // Only marks the view; layoutIfNeeded then lays it out at once, with no window or run-loop
    // pass needed.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(log(), (Log{"screen viewWillLayoutSubviews", "view layoutSubviews", "screen viewDidLayoutSubviews"}));
}

TEST_F(ViewControllerTest, MemoryWarningReachesEveryLiveControllerAndKeepsViews) {
    UITestApp app("ScreenTestsApp");
    auto shown = makeLogging("shown");
    // Its view is never asked for, yet the warning must still reach it.
    auto hidden = makeLogging("hidden");
    app.window()->addSubview(shown->view());
    auto gone = makeLogging("gone");
    // Drops the test's reference; a controller that has gone must not be called, so "gone" has no
    // line below.
    gone.reset();
    log().clear();

    app.memoryWarning();
    EXPECT_EQ(log(), (Log{"shown didReceiveMemoryWarning", "hidden didReceiveMemoryWarning"}));
    EXPECT_TRUE(shown->isViewLoaded());
}

TEST_F(ViewControllerTest, ContainerDrivenAppearanceHoldsBackTheWindowMoves) {
    UITestApp app("ScreenTestsApp");
    auto parent = makeLogging("parent");
    auto child = makeLogging("child");
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    log().clear();

    // Sends the "will" callbacks to the parent and its child straight away. Until the matching
    // end, putting the view into the window adds none of its own, so nothing is reported twice.
    UIViewControllerAppearance::begin(*parent, true, true);
    UIViewControllerAppearance::begin(*parent, true, true);  // on its way already: nothing
    EXPECT_TRUE(UIViewControllerAppearance::isAppearingOrShown(*parent));
    app.window()->addSubview(parent->view());
    EXPECT_EQ(log(), (Log{"parent viewWillAppear (animated)", "child viewWillAppear (animated)"}));
    UIViewControllerAppearance::end(*parent);
    UIViewControllerAppearance::end(*parent);  // nothing under way: nothing
    EXPECT_EQ(log(), (Log{"parent viewWillAppear (animated)", "child viewWillAppear (animated)",
                          "parent viewDidAppear (animated)", "child viewDidAppear (animated)"}));

    // Once the change has ended, the window moves speak for themselves again.
    log().clear();
    // These lines carry no "(animated)" mark, unlike those of the change driven through begin and
    // end.
    parent->view()->removeFromSuperview();
    EXPECT_EQ(log(), (Log{"parent viewWillDisappear", "child viewWillDisappear", "parent viewDidDisappear",
                          "child viewDidDisappear"}));
    EXPECT_FALSE(UIViewControllerAppearance::isAppearingOrShown(*parent));
}

TEST_F(ViewControllerTest, TransitionsUnderWayAreCountedAndIgnoreTouchesUntilTheLastEnds) {
    UITestApp app("ScreenTestsApp");
    auto application = app.application();
    // One call, and whether touches should be ignored right after it.
    struct Step {
        bool begin;
        bool ignoring;
    };
    // The count runs 1, 2, 1, 0, 0, 1. The fifth step is an end with nothing under way: if it took
    // the count to -1, the last begin would only bring it back to 0 and touches would not be
    // ignored.
    const Step steps[] = {{true, true}, {true, true}, {false, true}, {false, false}, {false, false}, {true, true}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (steps[i].begin) {
            UIViewControllerAppearance::beginTransition();
        } else {
            UIViewControllerAppearance::endTransition();
        }
        EXPECT_EQ(application->isIgnoringInteractionEvents(), steps[i].ignoring);
        EXPECT_EQ(UIViewControllerAppearance::isInTransition(), steps[i].ignoring);
    }
}

TEST_F(ViewControllerTest, NavigationItemIsMadeOnceWithTheTitleAndFollowsIt) {
    auto controller = UIViewController::make();
    controller->setTitle(NSString::stringWithText("Boarding pass"));
    // Made after the title was set, so it has to pick up the existing title; the later setTitle
    // must reach this same item.
    auto item = controller->navigationItem();
    EXPECT_EQ(controller->navigationItem(), item);
    ASSERT_NE(item->title(), nullptr);
    EXPECT_EQ(item->title()->text(), "Boarding pass");
    controller->setTitle(NSString::stringWithText("Seat"));
    EXPECT_EQ(item->title()->text(), "Seat");
}

TEST_F(ViewControllerTest, OrientationIsTheStatusBarsAndOnlyPortraitIsAcceptedByDefault) {
    auto controller = UIViewController::make();
    // No UITestApp is built here, so this is the orientation reported without a running test app.
    EXPECT_EQ(controller->interfaceOrientation(), UIInterfaceOrientation::Portrait);
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
}

}  // namespace view_controller_tests

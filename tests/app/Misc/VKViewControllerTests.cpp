// The plain view controller: finding its interface file up the class chain,
// loading, the frame observation of its view, moving to another view, the nib
// switch's cross-fade on the manual clock, focus and memory warnings.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "KitViewTestApp.h"
#include "Misc/VKView.h"
#include "Misc/VKViewController.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace vk_view_controller_tests {

using kit_view_tests::KitViewTestApp;
using kit_view_tests::rectText;

// Writes down every hook it gets.
class RecordingController : public VKViewController {
public:
    // Hook names in the order they came. Tests clear it between steps, as joined() leaves it
    // filled.
    std::vector<std::string> log;

    void viewDidLoad() override { log.push_back("viewDidLoad"); }
    void viewWillAppear(bool) override { log.push_back("viewWillAppear"); }
    void viewDidAppear(bool) override { log.push_back("viewDidAppear"); }
    void viewWillDisappear(bool) override { log.push_back("viewWillDisappear"); }
    void viewDidDisappear(bool) override { log.push_back("viewDidDisappear"); }
    void willSwitchNib() override { log.push_back("willSwitchNib"); }
    void didStartSwitchingNib() override { log.push_back("didStartSwitchingNib"); }
    void finishedFirstHalfSwitchingNib() override { log.push_back("finishedFirstHalfSwitchingNib"); }
    void didFinishSwitchingNib() override { log.push_back("didFinishSwitchingNib"); }
    void didReceiveMemoryWarning() override { log.push_back("didReceiveMemoryWarning"); }
    void viewDidUnload() override { log.push_back("viewDidUnload"); }
    // The focus hooks run the base class first and log afterwards, so whatever the base causes on
    // gaining focus stands before "gainedMainFocus" in the log.
    void gainedMainFocus() override {
        VKViewController::gainedMainFocus();
        log.push_back("gainedMainFocus");
    }
    void lostMainFocus() override {
        VKViewController::lostMainFocus();
        log.push_back("lostMainFocus");
    }
    void frameNotificationPriorToFrameSetInView(const std::shared_ptr<UIView>&) override { log.push_back("prior"); }
    void frameNotificationAfterFrameSetInView(const std::shared_ptr<UIView>&) override { log.push_back("after"); }
    // Logs both frames, so a test can tell a wrong old frame from a wrong new one.
    void frameDidChangeInView(const std::shared_ptr<UIView>&, CGRect from, CGRect to) override {
        log.push_back("change " + rectText(from) + " -> " + rectText(to));
    }
    // The whole log as one string, so that a single comparison checks the hooks, their order and
    // that nothing else came.
    std::string joined() const {
        std::string text;
        for (const auto& line : log) text += (text.empty() ? "" : ", ") + line;
        return text;
    }
};

// Owns the test file "VKTestPanelController".
class PanelController : public RecordingController {
public:
    // The search for an interface file goes by this name, so it has to match both the file and the
    // registration below.
    std::string className() const override { return "VKTestPanelController"; }
    // Held weakly: the label lives with the loaded view, and this outlet alone would not keep it.
    std::weak_ptr<UILabel> titleLabel;
    // Receives the outlet by its key when the file is loaded. Other keys go on to the base class,
    // so its own outlets still work.
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "titleLabel") {
            titleLabel = as<UILabel>(value);
            return;
        }
        RecordingController::setValueForKey(value, key);
    }
};

// Has no file of its own: takes its superclass's.
class PanelSubController : public PanelController {
public:
    std::string className() const override { return "VKTestPanelSubController"; }
};

// No file anywhere up its chain.
class BareController : public RecordingController {
public:
    std::string className() const override { return "VKTestBareController"; }
};

// Builds its view in code; asks for its view while building it.
class BuiltController : public RecordingController {
public:
    std::string className() const override { return "VKTestBuiltController"; }
    // Counts the builds, to show that the view is built once per load.
    int loads = 0;
    // Set from inside loadView, where asking for the view must answer nil instead of starting
    // another load.
    bool viewWasNilWhileLoading = false;
    // Supplies the view through setView and answers true to say that it did so.
    bool loadView() override {
        ++loads;
        viewWasNilWhileLoading = view() == nullptr;
        setView(UIView::make(CGRectMake(0, 0, 100, 50)));
        return true;
    }
};

// Enters the test classes by name with their superclass names, which form the chain that the file
// search climbs: VKTestPanelSubController, then VKTestPanelController, then VKViewController.
// SetUp calls this before each test, and call_once keeps the registration to a single time per
// process.
void registerTestControllers() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "VKTestPanelController", .superclassName = "VKViewController"});
        NSRegisterClass({.name = "VKTestPanelSubController", .superclassName = "VKTestPanelController"});
        NSRegisterClass({.name = "VKTestBareController", .superclassName = "VKViewController"});
        NSRegisterClass({.name = "VKTestBuiltController", .superclassName = "VKViewController"});
    });
}

// Fixture that makes sure the classes are registered before a test builds a controller. Each test
// gets its own app, with its own window and clock.
class VKViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestControllers(); }
    KitViewTestApp app;
};

TEST_F(VKViewControllerTest, FindsTheNibUpTheClassChainAndLoadsOnFirstUse) {
    auto own = VKViewController::make<PanelController>();
    auto sub = VKViewController::make<PanelSubController>();
    auto bare = VKViewController::make<BareController>();
    // A name given at creation is used instead of the class chain, which for this class would lead
    // nowhere.
    auto named = VKViewController::make<BareController>(NSStr("VKTestPanelAlternate"));
    EXPECT_EQ(own->shouldLoadNibNamed()->text(), "VKTestPanelController");
    EXPECT_EQ(sub->shouldLoadNibNamed()->text(), "VKTestPanelController");
    EXPECT_EQ(bare->shouldLoadNibNamed(), nullptr);
    EXPECT_EQ(named->shouldLoadNibNamed()->text(), "VKTestPanelAlternate");

    // Asking for the file's name above must not load anything; the first call of view() does.
    EXPECT_EQ(sub->viewLoadState(), VKViewLoadStateNotLoaded);
    auto view = sub->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(sub->viewLoadState(), VKViewLoadStateLoaded);
    EXPECT_TRUE(sub->isViewLoaded());
    EXPECT_EQ(sub->currentNibName()->text(), "VKTestPanelController");
    ASSERT_NE(sub->titleLabel.lock(), nullptr);
    EXPECT_EQ(sub->titleLabel.lock()->text()->text(), "Panel");
    // A second call answers the same view, and the single viewDidLoad in the log shows that
    // nothing was loaded again.
    EXPECT_EQ(sub->view(), view);
    EXPECT_EQ(sub->joined(), "viewDidLoad");

    // No file and no loadView: loading runs, the view stays nil.
    EXPECT_EQ(bare->view(), nullptr);
    EXPECT_EQ(bare->viewLoadState(), VKViewLoadStateLoaded);
    // A null name, an empty name and an unknown one all count as not existing.
    EXPECT_FALSE(VKViewController::nibForNibNameExists(nullptr));
    EXPECT_FALSE(VKViewController::nibForNibNameExists(NSStr("")));
    EXPECT_FALSE(VKViewController::nibForNibNameExists(NSStr("NoSuchPanel")));
}

TEST_F(VKViewControllerTest, LoadViewWinsAndTheViewAnswersNilWhileLoading) {
    auto built = VKViewController::make<BuiltController>();
    // Given while there is no view yet, so the controller has to keep the rectangle until loading
    // ends.
    built->setRectForView(CGRectMake(10, 20, 200, 80));
    auto view = built->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(built->loads, 1);
    EXPECT_TRUE(built->viewWasNilWhileLoading);
    // The frame given before loading is applied, and is what rectForView answers now.
    EXPECT_EQ(rectText(view->frame()), "(10 20; 200 80)");
    // Once loaded, rectForView follows the view itself and no longer the rectangle given earlier.
    view->setFrame(CGRectMake(0, 0, 50, 50));
    EXPECT_EQ(rectText(built->rectForView()), "(0 0; 50 50)");
    // Loading while unloaded builds again.
    built->viewShouldUnload();
    EXPECT_EQ(built->viewLoadState(), VKViewLoadStateNotLoaded);
    // Called for its effect: the state is back at not loaded, so asking for the view runs loadView
    // a second time.
    built->view();
    EXPECT_EQ(built->loads, 2);
}

TEST_F(VKViewControllerTest, ReportsFrameChangesOfItsLoadedView) {
    auto controller = VKViewController::make<PanelController>();
    controller->setRectForView(CGRectMake(0, 64, 320, 200));
    controller->view();
    // The frame set while loading is not reported.
    EXPECT_EQ(controller->joined(), "viewDidLoad");
    controller->log.clear();

    // The old frame in the report is the one set before loading, (0 64; 320 200), which shows that
    // it was applied even though it was not reported.
    controller->view()->setFrame(CGRectMake(0, 0, 320, 100));
    EXPECT_EQ(controller->joined(), "prior, change (0 64; 320 200) -> (0 0; 320 100), after");
    controller->log.clear();
    controller->view()->setFrame(CGRectMake(0, 0, 320, 100));
    // Setting an equal frame still gives the calls before and after, but no change between them.
    EXPECT_EQ(controller->joined(), "prior, after");
}

TEST_F(VKViewControllerTest, SetViewMovesObservationDelegateAndPlace) {
    // Uses the controller without a file, so the views given by setView are the ones it works
    // with.
    auto controller = VKViewController::make<BareController>();
    auto window = app.window();
    auto first = UIView::make<VKView>(CGRectMake(0, 0, 100, 100));
    auto sibling = UIView::make(CGRectMake(0, 0, 10, 10));
    window->addSubview(first);
    // The sibling lies above the first view, which lets the test tell the old view's place from
    // the top of the window.
    window->addSubview(sibling);
    controller->setView(first);
    controller->view();  // loaded: state 4
    // The cast gives the address of the controller's VKViewDelegate part, which is what the view's
    // delegate pointer holds and need not equal the controller's own address.
    EXPECT_EQ(first->viewDelegate().get(), static_cast<VKViewDelegate*>(controller.get()));

    auto second = UIView::make<VKView>(CGRectMake(0, 0, 50, 50));
    controller->setView(second);
    // In the first's place, just above it; the first has left.
    EXPECT_EQ(second->superview(), window);
    EXPECT_EQ(first->superview(), nullptr);
    const auto& subviews = window->subviews();
    ASSERT_GE(subviews.size(), 2u);
    // Second from the top, because the sibling must stay above the new view as it was above the
    // old one.
    EXPECT_EQ(subviews[subviews.size() - 2], second);
    EXPECT_EQ(subviews.back(), sibling);
    EXPECT_EQ(first->viewDelegate(), nullptr);
    EXPECT_EQ(second->viewDelegate().get(), static_cast<VKViewDelegate*>(controller.get()));

    controller->log.clear();
    // The replaced view is no longer watched, so changing its frame must leave the log empty.
    first->setFrame(CGRectMake(1, 1, 1, 1));
    EXPECT_EQ(controller->joined(), "");
    second->setFrame(CGRectMake(1, 1, 1, 1));
    EXPECT_EQ(controller->joined(), "prior, change (0 0; 50 50) -> (1 1; 1 1), after");

    // The controller's view leaves the screen with the controller; later
    // changes reach no one.
    controller.reset();
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(second->viewDelegate(), nullptr);
    // Would reach a destroyed controller if the view still had it as an observer or delegate.
    second->setFrame(CGRectMake(2, 2, 2, 2));
}

TEST_F(VKViewControllerTest, SwitchesNibWithACrossFadeOnTheClock) {
    auto controller = VKViewController::make<PanelController>();
    auto oldView = controller->view();
    // The old view has to be on the window for the new one to appear beside it and for the fade to
    // be seen.
    app.window()->addSubview(oldView);
    controller->log.clear();

    // The load of the new file happens within this call: the new view, name and outlet are there
    // right after it, while the fade still needs the clock.
    ASSERT_TRUE(controller->switchAndLoadNibNamed(NSStr("VKTestPanelAlternate")));
    auto newView = controller->view();
    ASSERT_NE(newView, oldView);
    EXPECT_EQ(controller->viewLoadState(), VKViewLoadStateSwitchingNib);
    // The controller keeps the old view for the length of the fade, and lets go of it when the
    // switch is finished.
    EXPECT_EQ(controller->oldView(), oldView);
    EXPECT_EQ(controller->currentNibName()->text(), "VKTestPanelAlternate");
    // The outlet now points to the label from the new file, not the one in the old view that is
    // still fading.
    EXPECT_EQ(controller->titleLabel.lock()->text()->text(), "Alternate");
    // Both on screen while the fade runs, the new one above the old.
    EXPECT_EQ(oldView->superview(), app.window());
    EXPECT_EQ(newView->superview(), app.window());
    EXPECT_EQ(controller->joined(), "willSwitchNib, viewDidUnload, didStartSwitchingNib");

    app.advance(0.1);
    EXPECT_EQ(controller->joined(), "willSwitchNib, viewDidUnload, didStartSwitchingNib");
    // The fade shows in the presentation layer: at 0.1 s the old view must be partly see-through,
    // neither untouched nor gone.
    EXPECT_GT(oldView->layer()->presentationLayer()->opacity(), 0.0f);
    EXPECT_LT(oldView->layer()->presentationLayer()->opacity(), 1.0f);
    // Now 0.16 s in all, so the first half must have ended somewhere after 0.1 s. The state stays
    // at switching, because the second half is still to come.
    app.advance(0.06);
    EXPECT_EQ(controller->log.back(), "finishedFirstHalfSwitchingNib");
    EXPECT_EQ(controller->viewLoadState(), VKViewLoadStateSwitchingNib);

    // Now 0.36 s in all, past both halves: the state goes back to loaded and the old view has left
    // the window.
    app.advance(0.2);
    EXPECT_EQ(controller->log.back(), "didFinishSwitchingNib");
    EXPECT_EQ(controller->viewLoadState(), VKViewLoadStateLoaded);
    EXPECT_EQ(controller->oldView(), nullptr);
    EXPECT_EQ(oldView->superview(), nullptr);
    EXPECT_EQ(newView->superview(), app.window());
    // The new view must end fully opaque, whatever the fade did to it on the way.
    EXPECT_EQ(newView->alpha(), 1.0);
}

TEST_F(VKViewControllerTest, SwitchToAMissingNibChangesNothing) {
    auto controller = VKViewController::make<PanelController>();
    auto view = controller->view();
    controller->log.clear();
    // The failed switch writes a message naming the missing file, which is captured here so that
    // it can be checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(controller->switchAndLoadNibNamed(NSStr("NoSuchPanel")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NoSuchPanel"), std::string::npos);
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(controller->viewLoadState(), VKViewLoadStateLoaded);
    // The empty log shows that the missing file is noticed before willSwitchNib is sent, so the
    // controller has nothing to undo.
    EXPECT_EQ(controller->joined(), "");
}

TEST_F(VKViewControllerTest, FocusMemoryWarningsAndDescription) {
    auto controller = VKViewController::make<PanelController>();
    // Describing the controller must not load its view, or the text could not say that the view is
    // nil.
    EXPECT_NE(controller->description()->text().find(
                  ", gotMainFocus: NO, nibname: VKTestPanelController, view: nil - probably not loaded yet"),
              std::string::npos);
    controller->setGotMainFocus(true);
    // A repeated value is not a change: the log at the end holds gainedMainFocus once.
    controller->setGotMainFocus(true);
    EXPECT_NE(controller->view(), nullptr);
    EXPECT_TRUE(controller->gotMainFocus());
    controller->setGotMainFocus(false);
    EXPECT_FALSE(controller->gotMainFocus());
    app.memoryWarning();
    // viewDidLoad stands before gainedMainFocus, so the view was already loaded by the time the
    // focus hook was logged, and not by the later call of view().
    EXPECT_EQ(controller->joined(), "viewDidLoad, gainedMainFocus, lostMainFocus, didReceiveMemoryWarning");
    // The memory warning left the view loaded: the description names a view now, and the log has
    // no viewDidUnload.
    EXPECT_NE(
        controller->description()->text().find(", gotMainFocus: NO, nibname: VKTestPanelController, view: <UIView"),
        std::string::npos);
}

}  // namespace vk_view_controller_tests

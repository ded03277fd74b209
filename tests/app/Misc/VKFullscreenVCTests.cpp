// The fullscreen zoom: the controller's own lifetime, both zoom modes there
// and back, at once and animated on the manual clock, the delegate's optional
// calls, the container's colour, the close button and the status bar's
// orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "KitViewTestApp.h"
#include "Misc/VKFullscreenVC.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIWindow.h"

namespace vk_fullscreen_tests {

using kit_view_tests::KitViewTestApp;
using kit_view_tests::rectText;

class DelegateLog : public VKFullscreenDelegate {
public:
    // Calls in the order they came, emptied by take().
    std::vector<std::string> calls;
    bool willGoFullscreen(const std::shared_ptr<UIView>&) override { return add("willGo"); }
    bool didGoFullscreen(const std::shared_ptr<UIView>&) override { return add("didGo"); }
    bool willEndFullscreen(const std::shared_ptr<UIView>&) override { return add("willEnd"); }
    bool didEndFullscreen(const std::shared_ptr<UIView>&) override { return add("didEnd"); }
    bool willDeallocFullscreen(VKFullscreenVC&) override { return add("willDealloc"); }
    // The two rectangles are folded into the logged word, so a plain "containerFrame" also proves
    // that the frame was reported as unchanged.
    bool fullscreenContainerDidChangeFrameFromTo(const std::shared_ptr<UIView>&, CGRect from, CGRect to) override {
        return add(CGRectEqualToRect(from, to) ? "containerFrame" : "containerFrame differing");
    }
    // Answers the calls since the last take, joined by spaces, and forgets them, so that an
    // expectation covers just the step before it. An empty string means that no call came.
    std::string take() {
        std::string text;
        for (const auto& c : calls) text += (text.empty() ? "" : " ") + c;
        calls.clear();
        return text;
    }

private:
    bool add(const char* call) {
        calls.push_back(call);
        return true;
    }
};

// Puts the content view two levels deep, in a holder on the window, so that the zoom has to
// convert between coordinate spaces. In the window the content lies at (10 + 20, 100 + 30) = (30,
// 130).
class VKFullscreenVCTest : public ::testing::Test {
protected:
    void SetUp() override {
        holder = UIView::make(CGRectMake(10, 100, 300, 200));
        app.window()->addSubview(holder);
        content = UIView::make(CGRectMake(20, 30, 100, 80));
        holder->addSubview(content);
    }
    KitViewTestApp app;
    std::shared_ptr<UIView> holder, content;
    // Held by the fixture, so it is still there to log willDealloc when a controller goes.
    std::shared_ptr<DelegateLog> delegate = std::make_shared<DelegateLog>();
};

TEST_F(VKFullscreenVCTest, AtOnceThereAndBackAndAliveUntilTheEnd) {
    // The block below drops the test's own reference while fullscreen is on. If the weak pointer
    // can still be locked after it, the controller is keeping itself alive.
    std::weak_ptr<VKFullscreenVC> weak;
    {
        auto controller = VKFullscreenVC::fullscreenControllerOnView(content, 1);
        controller->setDelegate(delegate);
        EXPECT_EQ(controller->animationDuration(), 0.2);
        controller->goFullscreen(false);
        weak = controller;
    }
    auto controller = weak.lock();
    ASSERT_NE(controller, nullptr);
    auto root = controller->view();
    EXPECT_EQ(root->superview(), app.window());
    // The controller's view leaves the top 20 points free and fills the rest. The container and
    // the content then fill that view from its own origin.
    EXPECT_EQ(rectText(root->frame()), "(0 20; 320 548)");
    EXPECT_EQ(rectText(controller->viewContainer()->frame()), "(0 0; 320 548)");
    EXPECT_EQ(content->superview(), controller->viewContainer());
    EXPECT_EQ(rectText(content->frame()), "(0 0; 320 548)");
    // The proxy view stands in the holder with the content's old frame, marking the place that
    // goBack returns the content to.
    EXPECT_EQ(controller->proxyView()->superview(), holder);
    EXPECT_EQ(rectText(controller->proxyView()->frame()), "(20 30; 100 80)");
    EXPECT_TRUE(controller->isFullscreen());
    // Going fullscreen at once reports willGo alone; didGo shows up in the animated test, after
    // the zoom has ended.
    EXPECT_EQ(delegate->take(), "willGo");

    controller->goBack(false);
    EXPECT_FALSE(controller->isFullscreen());
    EXPECT_EQ(delegate->take(), "willEnd didEnd");
    EXPECT_EQ(content->superview(), holder);
    EXPECT_EQ(rectText(content->frame()), "(20 30; 100 80)");
    EXPECT_EQ(root->superview(), nullptr);
    // A late finishing step (an animation's stop) does nothing.
    controller->postActionsForZoomingDownFromFullscreen();
    EXPECT_EQ(delegate->take(), "");
    // After goBack the controller no longer holds itself, so this local reference is the last one
    // and releasing it sends willDealloc.
    controller.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(delegate->take(), "willDealloc");
}

TEST_F(VKFullscreenVCTest, AnimatedZoomFromAndBackToThePlaceHolder) {
    std::weak_ptr<VKFullscreenVC> weak;
    {
        auto controller = VKFullscreenVC::fullscreenControllerOnView(content, 1);
        controller->setDelegate(delegate);
        controller->goFullscreen(true);
        weak = controller;
    }
    auto container = weak.lock()->viewContainer();
    EXPECT_EQ(delegate->take(), "willGo");
    // Starts on the place holder, in the controller's view's space: (10 + 20, 100 + 30 - 20).
    app.advance(0.001);
    EXPECT_NEAR(container->layer()->presentationLayer()->frame().origin.y, 110, 1.0);
    // Passes the default duration of 0.2 s, so the zoom's finishing step has run.
    app.advance(0.25);
    EXPECT_EQ(delegate->take(), "didGo");
    EXPECT_EQ(rectText(container->frame()), "(0 0; 320 548)");

    weak.lock()->closeButton();  // none asked for
    // The controller is locked just for the length of a call, so between calls nothing but its own
    // hold keeps it alive.
    weak.lock()->goBack(true);
    EXPECT_EQ(delegate->take(), "willEnd");
    // The container's own frame and alpha already have their end values; the movement shows in the
    // presentation layer while the clock runs.
    EXPECT_EQ(rectText(container->frame()), "(30 110; 100 80)");
    EXPECT_EQ(container->alpha(), 0.0);
    EXPECT_FALSE(weak.expired());
    app.advance(0.25);
    // The order matters: the controller lets go of itself after didEnd, so the delegate hears
    // about the end before the dealloc.
    EXPECT_EQ(delegate->take(), "didEnd willDealloc");
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(content->superview(), holder);
}

// A content view without a superview has no place to return to, so the proxy view is not put
// anywhere either.
TEST_F(VKFullscreenVCTest, ContentWithoutPlaceLeavesWithTheView) {
    auto loose = UIView::make(CGRectMake(0, 0, 50, 50));
    auto controller = VKFullscreenVC::fullscreenControllerOnView(loose, 1);
    controller->goFullscreen(true);
    EXPECT_EQ(controller->proxyView()->superview(), nullptr);
    // Zooms from a 250-point box about the centre, fading in.
    app.advance(0.001);
    const CGRect start = controller->viewContainer()->layer()->presentationLayer()->frame();
    EXPECT_NEAR(start.size.width, 250, 1.0);
    EXPECT_NEAR(start.origin.x, 60, 1.0);
    EXPECT_LT(controller->viewContainer()->layer()->presentationLayer()->opacity(), 0.1f);
    app.advance(0.3);
    controller->goBack(false);
    // The way back shrinks to a 200-point box in the middle of the 320 by 548 view: (320 - 200) /
    // 2 = 60 and (548 - 200) / 2 = 174.
    EXPECT_EQ(rectText(controller->viewContainer()->frame()), "(60 174; 200 200)");
    // The content stays in the container and goes off screen with it, instead of being moved to
    // some other view.
    EXPECT_EQ(loose->superview(), controller->viewContainer());
    EXPECT_EQ(loose->window(), nullptr);
    EXPECT_EQ(controller->view()->superview(), nullptr);
}

// Mode 2 leaves the content view where it is and lends its subviews to the container, so no proxy
// view is needed. The subviews must keep their order both ways, since that decides which one is
// drawn on top.
TEST_F(VKFullscreenVCTest, ModeTwoMovesTheSubviewsThereAndBack) {
    auto first = UIView::make(CGRectMake(0, 0, 10, 10));
    auto second = UIView::make(CGRectMake(10, 0, 10, 10));
    content->addSubview(first);
    content->addSubview(second);
    auto controller = VKFullscreenVC::fullscreenControllerOnView(content, 2);
    controller->goFullscreen(false);
    EXPECT_EQ(content->superview(), holder);
    EXPECT_EQ(controller->proxyView(), nullptr);
    ASSERT_EQ(controller->viewContainer()->subviews().size(), 2u);
    EXPECT_EQ(controller->viewContainer()->subviews()[0], first);
    controller->goBack(true);
    // Ends on the content view's place.
    EXPECT_EQ(rectText(controller->viewContainer()->frame()), "(30 110; 100 80)");
    app.advance(0.3);
    ASSERT_EQ(content->subviews().size(), 2u);
    EXPECT_EQ(content->subviews()[0], first);
    EXPECT_EQ(content->subviews()[1], second);
}

TEST_F(VKFullscreenVCTest, ContainerTurnsClearOnlyUnderContentWithItsOwnColour) {
    struct Case {
        std::shared_ptr<UIColor> background;
        bool clear;
    };
    // A missing background counts like red here: of the three, just the clearColor content leaves
    // the container with a colour of its own.
    for (const auto& c : {Case{UIColor::redColor(), true}, Case{nullptr, true}, Case{UIColor::clearColor(), false}}) {
        auto view = UIView::make(CGRectMake(0, 0, 40, 40));
        view->setBackgroundColor(c.background);
        auto controller = VKFullscreenVC::fullscreenControllerOnView(view, 1);
        controller->goFullscreen(false);
        EXPECT_EQ(controller->viewContainer()->backgroundColor()->isEqual(UIColor::clearColor()), c.clear);
        // Ends fullscreen so that the controller gives up its hold on itself before the next case.
        controller->goBack(false);
    }
}

TEST_F(VKFullscreenVCTest, CloseButtonAtTheTopRightClosesAnimated) {
    auto controller = VKFullscreenVC::fullscreenControllerOnView(content, 1);
    controller->setDelegate(delegate);
    controller->setAddCloseButton(true);
    controller->goFullscreen(false);
    auto button = controller->closeButton();
    ASSERT_NE(button, nullptr);
    // The button sits flush with the right edge: 320 - 60 = 260. After the view grows to 400
    // points it moves along to 400 - 60 = 340.
    EXPECT_EQ(rectText(button->frame()), "(260 0; 60 40)");
    EXPECT_EQ(button->titleForState(UIControlStateNormal)->text(), "Close");
    // Throws away the calls made so far, so that the next check sees just what the frame change
    // causes.
    delegate->take();
    controller->view()->setFrame(CGRectMake(0, 20, 400, 300));
    EXPECT_EQ(rectText(button->frame()), "(340 0; 60 40)");
    // A frame change of the controller's view reports the container's frame.
    EXPECT_EQ(delegate->take(), "containerFrame");
    controller->setAddCloseButton(true);  // one button only
    EXPECT_EQ(controller->closeButton(), button);
    // Back to the old width before the tap: at x 340 the button would lie beyond the 320 points
    // that the view covered on the window.
    controller->view()->setFrame(CGRectMake(0, 20, 320, 548));

    delegate->take();
    app.tap(button);
    // The tap alone gives willEnd, and didEnd needs the clock to run on, which shows that the
    // button closes with the animation.
    EXPECT_EQ(delegate->take(), "willEnd");
    app.advance(0.3);
    EXPECT_EQ(delegate->take(), "didEnd");
    // Turning the button off takes it out of its superview as well as out of the controller.
    controller->setAddCloseButton(false);
    EXPECT_EQ(controller->closeButton(), nullptr);
    EXPECT_EQ(button->superview(), nullptr);
}

TEST_F(VKFullscreenVCTest, FollowsTheStatusBarOrientation) {
    auto controller = VKFullscreenVC::fullscreenControllerOnView(content, 1);
    controller->goFullscreen(false);
    auto root = controller->view();
    app.application()->setStatusBarOrientation(UIInterfaceOrientation::LandscapeLeft);
    const CGAffineTransform t = root->transform();
    // atan2(b, a) reads the rotation angle out of the transform: a quarter turn with a negative
    // sign for LandscapeLeft. The tiny tolerance allows for rounding.
    EXPECT_NEAR(std::atan2(t.b, t.a), -M_PI_2, 1e-9);
    app.application()->setStatusBarOrientation(UIInterfaceOrientation::Portrait);
    EXPECT_TRUE(CGAffineTransformIsIdentity(root->transform()));
    // The frame is checked once the transform is the identity again, to show that the turn there
    // and back leaves the size and place as they were.
    EXPECT_EQ(rectText(root->frame()), "(0 20; 320 548)");
    // Without this the controller would go on holding itself after the test.
    controller->goBack(false);
}

}  // namespace vk_fullscreen_tests

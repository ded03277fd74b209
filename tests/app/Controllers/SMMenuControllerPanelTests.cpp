// Opening and closing the side panels: the bar buttons, the tap on the
// visible strip, the delegate, switching animations off, slides that overtake
// each other, missing panels, and pushing a screen while a panel is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Controllers/SMMenuControllerDelegate.h"
#include "Foundation/NSNotificationCenter.h"
#include "MenuControllerTest.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UITapGestureRecognizer.h"

namespace menu_controller_tests {
namespace {

class RecordingMenuDelegate : public SMMenuControllerDelegate {
public:
    explicit RecordingMenuDelegate(bool responds) : responds_(responds) {}
    void menuControllerWillShowViewController(SMMenuController&,
                                              const std::shared_ptr<UIViewController>& controller) override {
        shown.push_back(controller);
    }
    bool respondsToMenuControllerWillShowViewController() const override { return responds_; }
    std::vector<std::shared_ptr<UIViewController>> shown;

private:
    bool responds_;
};

using MenuPanels = MenuControllerTest;

// Each bar button announces itself, opens its panel under the container with
// the strip of 58 points left at the edge, and a tap on that strip closes it.
TEST_F(MenuPanels, AButtonOpensItsPanelAndATapOnTheStripClosesIt) {
    struct Case {
        Side side;
        const char* announcement;
        CGFloat openX;
        CGPoint strip;  // a point on the visible strip, in screen points
    };
    const Case cases[] = {
        {Side::Left, "ORBDisplayMenu", 262, CGPointMake(300, 300)},
        {Side::Right, "ORBDisplayNotifications", -262, CGPointMake(20, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announcement);
        const auto panel = c.side == Side::Left ? left_ : right_;
        const auto button = barButton(root_, c.side);
        ASSERT_TRUE(button);
        id announcedWith;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSNotificationName(c.announcement), nullptr, nullptr,
            [&](const std::shared_ptr<NSNotification>& notification) { announcedWith = notification->object(); });

        app_->tap(button);
        EXPECT_EQ(announcedWith, button);
        EXPECT_TRUE(menu_->buttonIsTapped());
        EXPECT_TRUE(menu_->animating());
        EXPECT_EQ(c.side == Side::Left, menu_->showingLeftView());
        EXPECT_EQ(c.side == Side::Right, menu_->showingRightView());
        app_->advance(0.5);
        EXPECT_FALSE(menu_->animating());
        EXPECT_EQ(containerX(), c.openX);
        EXPECT_TRUE(menu_->tap()->isEnabled());
        // The panel lies in the window just below the container, at the application frame.
        const auto& windowViews = window()->subviews();
        const auto panelAt = std::find(windowViews.begin(), windowViews.end(), panel->view());
        const auto containerAt = std::find(windowViews.begin(), windowViews.end(), menu_->view());
        ASSERT_NE(panelAt, windowViews.end());
        EXPECT_EQ(panelAt + 1, containerAt);
        EXPECT_TRUE(CGRectEqualToRect(panel->view()->frame(), UIScreen::mainScreen()->applicationFrame()));
        EXPECT_EQ(menu_->panView()->superview(), menu_->view());
        EXPECT_EQ(menu_->view()->layer()->shadowOpacity(), 0.8f);

        app_->tap(c.strip);
        app_->advance(0.5);
        EXPECT_EQ(containerX(), 0);
        EXPECT_FALSE(menu_->showingLeftView());
        EXPECT_FALSE(menu_->showingRightView());
        EXPECT_FALSE(inWindow(panel));
        EXPECT_FALSE(menu_->tap()->isEnabled());
        EXPECT_FALSE(menu_->buttonIsTapped());
        EXPECT_EQ(menu_->panView()->superview(), nullptr);
        EXPECT_EQ(menu_->view()->layer()->shadowOpacity(), 0.0f);
        NSNotificationCenter::defaultCenter()->removeObserver(token);
    }
}

// A second tap on the button that opened a panel closes it again.
TEST_F(MenuPanels, TheSameButtonClosesItsOpenPanel) {
    app_->tap(barButton(root_, Side::Right));
    app_->advance(0.5);
    ASSERT_EQ(containerX(), -262);
    // The button moved with the container; its middle is still on the strip.
    app_->tap(barButton(root_, Side::Right));
    app_->advance(0.5);
    EXPECT_EQ(containerX(), 0);
    EXPECT_FALSE(menu_->showingRightView());
}

// The delegate hears of a panel about to be shown only when it says it
// implements the call; it is the navigation delegate too.
TEST_F(MenuPanels, TheDelegateIsToldOnlyWhenItImplementsTheCall) {
    for (const bool responds : {true, false}) {
        SCOPED_TRACE(responds ? "implements" : "does not implement");
        auto delegate = std::make_shared<RecordingMenuDelegate>(responds);
        menu_->setDelegate(delegate);
        EXPECT_EQ(menu_->respondsToWillShowViewController(), responds);
        EXPECT_EQ(static_cast<UINavigationController&>(*menu_).delegate(), delegate);
        menu_->showRightController(true);
        app_->advance(0.5);
        if (responds) {
            EXPECT_EQ(delegate->shown, std::vector<std::shared_ptr<UIViewController>>{right_});
        } else {
            EXPECT_TRUE(delegate->shown.empty());
        }
        menu_->showRootController(false);
        app_->advance(0.5);
    }
    // Held weakly.
    EXPECT_EQ(menu_->delegate(), nullptr);
}

// Not animated, the slide is at its end at once, its end step runs one pass
// later, and the view-animation setting is what it was before the call.
TEST_F(MenuPanels, NotAnimatedSlidesAtOnceAndRestoresTheAnimationSetting) {
    for (const bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore ? "animations on before" : "animations off before");
        UIView::setAnimationsEnabled(enabledBefore);
        menu_->showLeftController(false);
        EXPECT_EQ(UIView::areAnimationsEnabled(), enabledBefore);
        EXPECT_EQ(containerX(), 262);
        EXPECT_EQ(shownContainerX(), 262);
        EXPECT_FALSE(menu_->tap()->isEnabled());
        app_->advance(0);
        EXPECT_FALSE(menu_->animating());
        EXPECT_TRUE(menu_->tap()->isEnabled());

        menu_->showRootController(false);
        EXPECT_EQ(UIView::areAnimationsEnabled(), enabledBefore);
        EXPECT_EQ(containerX(), 0);
        app_->advance(0);
        EXPECT_FALSE(inWindow(left_));
        UIView::setAnimationsEnabled(true);
    }
}

// A slide begun while another runs decides the end state: the end of the
// overtaken one neither re-enables the tap nor takes the new panel away.
TEST_F(MenuPanels, TheLaterOfTwoOverlappingSlidesDecidesTheState) {
    menu_->showLeftController(true);
    app_->advance(0.0625);
    menu_->showRootController(true);
    app_->advance(0.5);
    EXPECT_EQ(containerX(), 0);
    EXPECT_FALSE(menu_->animating());
    EXPECT_FALSE(menu_->tap()->isEnabled());
    EXPECT_FALSE(inWindow(left_));

    menu_->showRightController(true);
    app_->advance(0.5);
    menu_->showRootController(true);
    app_->advance(0.0625);
    menu_->showRightController(true);
    app_->advance(0.5);
    EXPECT_EQ(containerX(), -262);
    EXPECT_TRUE(menu_->showingRightView());
    EXPECT_TRUE(inWindow(right_));
    EXPECT_TRUE(menu_->tap()->isEnabled());
    EXPECT_FALSE(menu_->animating());
}

// Without panels there are no bar buttons and nothing opens.
TEST_F(MenuPanels, AMissingPanelHasNoButtonAndDoesNotOpen) {
    auto delegate = std::make_shared<RecordingMenuDelegate>(true);
    menu_->setDelegate(delegate);
    menu_->setLeftController(nullptr);
    menu_->setRightController(nullptr);
    EXPECT_EQ(barButton(root_, Side::Left), nullptr);
    EXPECT_EQ(barButton(root_, Side::Right), nullptr);
    EXPECT_FALSE(menu_->canShowLeft());
    EXPECT_FALSE(menu_->canShowRight());

    menu_->showLeft(nullptr);
    menu_->showRightController(true);
    menu_->showNotificationInRightView();
    app_->advance(0.5);
    EXPECT_EQ(containerX(), 0);
    EXPECT_FALSE(menu_->showingLeftView());
    EXPECT_FALSE(menu_->showingRightView());
    EXPECT_EQ(menu_->panView()->superview(), nullptr);
    EXPECT_TRUE(delegate->shown.empty());

    // Given back, the panel gets its button again.
    menu_->setLeftController(left_);
    EXPECT_TRUE(barButton(root_, Side::Left));
    EXPECT_TRUE(menu_->canShowLeft());
}

// Selecting a notification opens the right panel.
TEST_F(MenuPanels, ASelectedNotificationOpensTheRightPanel) {
    NSNotificationCenter::defaultCenter()->postNotificationName(NSNotificationName("ORBNotificationSelected"), nullptr);
    app_->advance(0.5);
    EXPECT_EQ(containerX(), -262);
    EXPECT_TRUE(menu_->showingRightView());
}

// With the right panel open, the pushed screen comes in from the right over
// the whole window: the container jumps off screen to the right, a picture
// of its visible strip stays at the left edge, and the window's content
// slides left; at the end the panel is closed and everything is back in place.
TEST_F(MenuPanels, APushWithTheRightPanelOpenSlidesTheWholeWindow) {
    menu_->showRightController(false);
    app_->advance(0.5);
    const auto layersBefore = window()->layer()->sublayers().size();
    auto details = screen(ORBTitleTypeText, "Details");

    menu_->pushViewController(details, true);
    EXPECT_EQ(menu_->topViewController(), details);
    EXPECT_EQ(containerX(), 320);
    const auto& layers = window()->layer()->sublayers();
    ASSERT_EQ(layers.size(), layersBefore + 1);
    const auto snapshot = layers.back();
    EXPECT_TRUE(CGRectEqualToRect(snapshot->frame(), CGRectMake(0, 20, 58, 548)));
    EXPECT_TRUE(snapshot->contents());
    EXPECT_EQ(snapshot->shadowOpacity(), 0.8f);
    EXPECT_TRUE(details->navigationItem()->titleView());
    app_->advance(0.125);
    const CGFloat midway = window()->layer()->presentationLayer()->transform().m41;
    EXPECT_LT(midway, 0);
    EXPECT_GT(midway, -320);

    app_->advance(0.5);
    EXPECT_TRUE(CGAffineTransformIsIdentity(window()->transform()));
    EXPECT_EQ(containerX(), 0);
    EXPECT_FALSE(menu_->showingRightView());
    EXPECT_FALSE(inWindow(right_));
    EXPECT_EQ(snapshot->superlayer(), nullptr);
    EXPECT_EQ(menu_->topViewController(), details);
}

// Without an open right panel a push is the navigation controller's own; an
// open left panel closes as the screen is pushed.
TEST_F(MenuPanels, APushWithoutTheRightPanelIsAPlainPush) {
    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "left panel open" : "no panel open");
        if (leftOpen) menu_->showLeftController(false);
        app_->advance(0.5);
        auto pushed = screen(ORBTitleTypeLogo);
        menu_->pushViewController(pushed, false);
        EXPECT_EQ(menu_->topViewController(), pushed);
        EXPECT_TRUE(pushed->navigationItem()->titleView());
        app_->advance(0.5);
        EXPECT_EQ(containerX(), 0);
        EXPECT_FALSE(menu_->showingLeftView());
        EXPECT_FALSE(inWindow(left_));
        EXPECT_TRUE(CGAffineTransformIsIdentity(window()->transform()));
        menu_->popToRootViewControllerAnimated(false);
    }
}

}  // namespace
}  // namespace menu_controller_tests

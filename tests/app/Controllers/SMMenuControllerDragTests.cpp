// Dragging the container: when a drag from a bar button may start, that only
// an armed drag moves anything, and where a released drag settles, with the
// bounce past the end above 800 points per second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "MenuControllerTest.h"
#include "QuartzCore/CALayer.h"

namespace menu_controller_tests {
namespace {

using MenuDrags = MenuControllerTest;

// The menu button's drag starts only below 600 points per second to the
// right (a leftward one always may) and when it goes more sideways than up
// or down; the notification button's drag has no such rule. A drag that
// starts moves the container with the finger, showing the panel on the side
// it uncovers; one that does not start moves nothing.
TEST_F(MenuDrags, TheMenuButtonsDragStartsBelow600PointsPerSecondAndSideways) {
    struct Case {
        const char* name;
        Side button;
        CGPoint velocity;
        NSTimeInterval seconds;  // long enough to end outside the button
        bool starts;
    };
    const Case cases[] = {
        {"right at 599", Side::Left, CGPointMake(599, 0), 0.25, true},
        {"right at 600", Side::Left, CGPointMake(600, 0), 0.25, false},
        {"left at 2000", Side::Left, CGPointMake(-2000, 0), 0.0625, true},
        {"more down than right", Side::Left, CGPointMake(200, 400), 0.25, false},
        {"notification button, right at 1000", Side::Right, CGPointMake(1000, 0), 0.125, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CGPoint from = middleOnScreen(barButton(root_, c.button));
        dragAt(from, c.velocity, c.seconds);
        // The release leaves the container where the finger left it until its
        // settling animation ends.
        const CGFloat moved = c.velocity.x * c.seconds;
        EXPECT_EQ(containerX(), c.starts ? moved : 0);
        EXPECT_EQ(menu_->showingLeftView(), c.starts && moved > 0);
        EXPECT_EQ(menu_->showingRightView(), c.starts && moved < 0);
        EXPECT_EQ(inWindow(left_), c.starts && moved > 0);
        app_->advance(1);
        menu_->showRootController(false);
        app_->advance(0.5);
    }
}

// Only a touch-down on a bar button (or a panel opened by a button) arms a
// drag: on a panel opened from code the strip's drag moves nothing until then.
TEST_F(MenuDrags, OnlyAnArmedDragMovesTheContainer) {
    menu_->showLeftController(false);
    app_->advance(0.5);
    ASSERT_FALSE(menu_->buttonIsTapped());
    dragAt(CGPointMake(300, 300), CGPointMake(-400, 0), 0.25);
    EXPECT_EQ(containerX(), 262);
    app_->advance(1);
    EXPECT_EQ(containerX(), 262);
    EXPECT_TRUE(menu_->showingLeftView());

    // What a touch-down on a bar button does.
    menu_->startDrag();
    dragAt(CGPointMake(300, 300), CGPointMake(-400, 0), 0.25);
    EXPECT_EQ(containerX(), 162);
    app_->advance(1);
    EXPECT_EQ(containerX(), 0);
    EXPECT_FALSE(menu_->showingLeftView());
    EXPECT_FALSE(inWindow(left_));
    EXPECT_FALSE(menu_->buttonIsTapped());
}

// Without a left panel a drag to the right keeps the container at 0.
TEST_F(MenuDrags, WithoutALeftPanelADragToTheRightKeepsTheContainerInPlace) {
    menu_->setLeftController(nullptr);
    dragAt(middleOnScreen(barButton(root_, Side::Right)), CGPointMake(400, 0), 0.125);
    EXPECT_EQ(containerX(), 0);
    EXPECT_FALSE(menu_->showingLeftView());
    app_->advance(1);
    EXPECT_EQ(containerX(), 0);
}

// A drag that starts while a slide runs moves nothing: the sliding container
// takes no touches.
TEST_F(MenuDrags, ADragDuringASlideMovesNothing) {
    const CGPoint button = middleOnScreen(barButton(root_, Side::Left));
    app_->tap(barButton(root_, Side::Left));
    ASSERT_TRUE(menu_->animating());
    dragAt(button, CGPointMake(-400, 0), 0.125);
    app_->advance(0.5);
    EXPECT_EQ(containerX(), 262);
    EXPECT_TRUE(menu_->showingLeftView());
    EXPECT_FALSE(menu_->animating());
}

// Where a released drag goes and how: towards the panel shown on the side of
// the last movement, else back to the root. Up to 800 points per second the
// container glides there in 0.3 s x (262 - x) / 262 and never passes its end;
// above, it takes 262 / v, passes its end by 4 points at that moment and
// comes back in a further 0.3 s. When it settles the panel (or root) is
// shown as if opened without animation, the animation is gone and the
// container takes touches again.
TEST_F(MenuDrags, AReleasedDragSettlesWithABounceOnlyAbove800PointsPerSecond) {
    struct Case {
        const char* name;
        Side button;
        CGFloat velocity;  // horizontal, points per second
        NSTimeInterval seconds;
        CGFloat endX;
        bool bounces;
    };
    const Case cases[] = {
        // The bouncing cases come last: their sample at 262 / v leaves the
        // clock at a time that later drags would measure less exactly.
        {"to the right panel at 800", Side::Right, -800, 0.125, -262, false},
        {"to the left panel at 400", Side::Left, 400, 0.125, 262, false},
        {"to the right panel at 801", Side::Right, -801, 0.125, -262, true},
        {"to the left panel at 1000", Side::Right, 1000, 0.0625, 262, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dragAt(middleOnScreen(barButton(root_, c.button)), CGPointMake(c.velocity, 0), c.seconds);
        const CGFloat released = c.velocity * c.seconds;
        ASSERT_EQ(containerX(), released);
        ASSERT_FALSE(menu_->view()->isUserInteractionEnabled());
        const CGFloat v = std::fabs(c.velocity);
        NSTimeInterval duration = c.bounces ? 262 / v + 0.3 : 0.3 * (262 - released) / 262;
        const CGFloat towardsEnd = c.endX > 0 ? 1 : -1;

        NSTimeInterval elapsed = 0;
        if (c.bounces) {
            app_->advance(262 / v);
            elapsed = 262 / v;
            EXPECT_NEAR(shownContainerX(), c.endX + 4 * towardsEnd, 0.5);
        }
        // Until it settles the container is shown between where it was let
        // go and its end, never past it unless it bounces.
        CGFloat farthest = towardsEnd * shownContainerX();
        NSTimeInterval settledAt = -1;
        while (elapsed < duration + 0.25) {
            app_->advance(1.0 / 128);
            elapsed += 1.0 / 128;
            if (menu_->view()->isUserInteractionEnabled()) {
                settledAt = elapsed;
                break;
            }
            farthest = std::max(farthest, towardsEnd * shownContainerX());
        }
        EXPECT_NEAR(settledAt, duration, 1.0 / 64);
        if (!c.bounces) {
            EXPECT_LE(farthest, towardsEnd * c.endX + 0.01);
        }
        EXPECT_EQ(containerX(), c.endX);
        EXPECT_EQ(shownContainerX(), c.endX);
        EXPECT_EQ(menu_->showingLeftView(), c.endX > 0);
        EXPECT_EQ(menu_->showingRightView(), c.endX < 0);
        app_->advance(0.5);
        EXPECT_TRUE(menu_->tap()->isEnabled());
        EXPECT_FALSE(menu_->animating());

        menu_->showRootController(false);
        app_->advance(0.5);
    }
}

}  // namespace
}  // namespace menu_controller_tests

// Activity indicators on the manual clock: the brightest spoke goes round
// once a second in twelve steps while animating, holds still when stopped
// and carries on from there when started again; the drawn spokes follow;
// hidesWhenStopped shows and hides the view; the styles' sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIColor.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/ControlScreen.h"

namespace activity_indicator_tests {

using basic_view_pixels::alphaOf;
using basic_view_pixels::renderView;

class UIActivityIndicatorViewTest : public control_screen::ControlScreenTest {};

TEST_F(UIActivityIndicatorViewTest, SpinsOneTurnASecond) {
    auto spinner = place<UIActivityIndicatorView>(CGRectMake(100, 100, 37, 37));
    spinner->startAnimating();
    app->advance(0);
    struct Step {
        double advance;
        int spoke;
    };
    // Times since the start, between display ticks (every 1/60 s) and away
    // from a spoke's boundary: 0, 0.1 (a spoke), 0.3 (a quarter turn), 0.55,
    // 0.95, 1.05 (past one whole turn) and 2.55.
    const Step steps[] = {{0, 0}, {0.1, 1}, {0.2, 3}, {0.25, 6}, {0.4, 11}, {0.1, 0}, {1.5, 6}};
    double elapsed = 0;
    for (const auto& step : steps) {
        app->advance(step.advance);
        elapsed += step.advance;
        EXPECT_EQ(spinner->currentSpoke(), step.spoke) << "after " << elapsed << " s";
    }
    // Stopped it holds its spoke; started again it goes on from there.
    spinner->setHidesWhenStopped(false);
    spinner->stopAnimating();
    app->advance(0.3);
    EXPECT_EQ(spinner->currentSpoke(), 6);
    spinner->startAnimating();
    app->advance(0);
    app->advance(0.3);
    EXPECT_EQ(spinner->currentSpoke(), 9);
}

TEST_F(UIActivityIndicatorViewTest, DrawsTheBrightestSpokeWhereItIs) {
    auto spinner = place<UIActivityIndicatorView>(CGRectMake(100, 100, 37, 37));
    spinner->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyleWhiteLarge);
    spinner->startAnimating();
    app->advance(0);
    // The alpha at a point two thirds out along the spoke at that many
    // twelfths of a turn from straight up.
    auto alphaAt = [&](int spoke) {
        auto image = renderView(spinner);
        const double angle = 2 * std::numbers::pi * spoke / 12;
        const double radius = 37.0 / 2 * 0.7;
        const auto x = static_cast<std::size_t>((18.5 + std::sin(angle) * radius) * image->scale());
        const auto y = static_cast<std::size_t>((18.5 - std::cos(angle) * radius) * image->scale());
        return alphaOf(image->pixelAt(x, y));
    };
    EXPECT_GT(alphaAt(0), alphaAt(3) + 60);
    app->advance(0.27);
    ASSERT_EQ(spinner->currentSpoke(), 3);
    EXPECT_GT(alphaAt(3), alphaAt(0) + 30);
    EXPECT_GT(alphaAt(2), alphaAt(4)) << "the spokes behind the brightest fade out";
}

TEST_F(UIActivityIndicatorViewTest, HidesWhenStopped) {
    auto spinner = place<UIActivityIndicatorView>(CGRectMake(100, 100, 20, 20));
    EXPECT_TRUE(spinner->isHidden()) << "stopped from the start";
    EXPECT_FALSE(spinner->isAnimating());
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden()) << "shown again, still";
    spinner->startAnimating();
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->setHidesWhenStopped(true);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    spinner->setHidesWhenStopped(true);
    EXPECT_FALSE(spinner->isHidden()) << "an animating indicator stays shown";
}

TEST_F(UIActivityIndicatorViewTest, StylesGiveTheirSize) {
    struct Case {
        UIActivityIndicatorViewStyle style;
        CGFloat side;
    };
    for (const auto& c : {Case{UIActivityIndicatorViewStyleWhiteLarge, 37}, Case{UIActivityIndicatorViewStyleWhite, 20},
                          Case{UIActivityIndicatorViewStyleGray, 20}}) {
        auto spinner = UIActivityIndicatorView::initWithActivityIndicatorStyle(c.style);
        EXPECT_EQ(spinner->frame(), CGRectMake(0, 0, c.side, c.side)) << c.style;
        EXPECT_EQ(spinner->sizeThatFits(CGSizeMake(100, 100)), CGSizeMake(c.side, c.side)) << c.style;
        EXPECT_EQ(spinner->activityIndicatorViewStyle(), c.style);
    }
}

}  // namespace activity_indicator_tests

// The look of the five title views on the navigation bar's blue: the logo,
// a text title, the countdown, the offline status and the cancelled flight,
// one under the other.
#include "QuartzCore/CALayer.h"
#include "TestSupport/Dates.h"
#include "TestSupportImages/ImageComparison.h"
#include "TitleViewTest.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace title_view_tests {

class TitleViewGolden : public TitleViewTest {};

TEST_F(TitleViewGolden, TheFiveViewsMatchTheirGolden) {
    NSUserDefaults::standardUserDefaults()->setObjectForKey(gmtDate(2026, 3, 14, 9, 0), ORBLastSynchronizedDefault);
    std::vector<std::shared_ptr<UIView>> views{generator()->showLogo(), generator()->showTitle(NSStr("Settings"))};
    generator()->setFlightWithCountDown(flightOf(own_));
    views.push_back(generator()->showCountDown());
    views.push_back(generator()->showOfflineStatus());
    views.push_back(generator()->showCancelledFlights());

    auto bar = UIView::make<UIView>(CGRectMake(0, 100, 185, 40 * views.size()));
    bar->setBackgroundColor(UIColor::colorWithRed(0.12, 0.31, 0.51, 1));
    for (std::size_t at = 0; at < views.size(); ++at) {
        views[at]->setFrame(CGRectMake(0, 40.0 * at, 185, 40));
        bar->addSubview(views[at]);
    }
    app_->window()->addSubview(bar);
    app_->advance(0.05);  // drawn at the next display tick

    UIGraphicsBeginImageContextWithOptions(bar->bounds().size, false, UIScreen::mainScreen()->scale());
    bar->layer()->renderInContext(UIGraphicsGetCurrentContext());
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(wayminder::testing::matchesGolden(picture->CGImage(), wayminder::testing::goldenPath("title-views")));
}

}  // namespace title_view_tests

// The check-in information screen, made by name and pushed as the
// boarding-card banner pushes it: its texts, the panel fitted to the text
// (50 points taller, the text cut at 290 points), its bar and close button.
#include "CheckinScreenTest.h"
#include "Controllers/Checkin/ORBCheckinInfoVC.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Misc/StretchableImageView.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"

namespace checkin_tests {
namespace {

// The screen with a larger text font, set before the fitting runs: the text
// then needs more than 290 points.
class LargeTextInfoScreen : public ORBCheckinInfoVC {
public:
    void viewDidLoad() override {
        if (contentLbl()) contentLbl()->setFont(UIFont::systemFontOfSize(30));
        ORBCheckinInfoVC::viewDidLoad();
    }
};

class CheckinInfoScreen : public CheckinScreenTest {};

TEST_F(CheckinInfoScreen, MadeByNameItFitsItsPanelToTheTextAndItsCloseButtonPopsIt) {
    const NSClass* registered = NSClassFromString("ORBCheckinInfoVC");
    ASSERT_TRUE(registered);
    auto screen = as<ORBCheckinInfoVC>(registered->instantiate());
    ASSERT_TRUE(screen);
    navigation_->pushViewController(screen, true);
    app_->advance(1);
    ASSERT_EQ(top(), screen);

    EXPECT_EQ(textOf(screen->headerLbl()->text()), "Mobile check-in");
    auto label = screen->contentLbl();
    ASSERT_TRUE(label->text());
    const CGSize needed = sizeWithFont(*label->text(), label->font(), CGSizeMake(280, 10000), label->lineBreakMode());
    ASSERT_LT(needed.height, 290);
    EXPECT_DOUBLE_EQ(label->frame().size.height, needed.height);
    EXPECT_EQ(label->frame().size.width, 280);
    EXPECT_DOUBLE_EQ(screen->background()->frame().size.height, needed.height + 50);
    EXPECT_EQ(screen->background()->capSizes().width, 30);
    EXPECT_EQ(screen->background()->capSizes().height, 200);

    auto item = screen->navigationItem();
    ASSERT_TRUE(item->titleView());
    EXPECT_FALSE(item->leftBarButtonItem());
    ASSERT_TRUE(item->rightBarButtonItem());
    app_->tap(item->rightBarButtonItem()->customView());
    app_->advance(1);
    EXPECT_EQ(top(), front_);
}

TEST_F(CheckinInfoScreen, ATextLongerThanThePanelIsCutAt290Points) {
    auto screen = UIViewController::make<LargeTextInfoScreen>();
    navigation_->pushViewController(screen, false);
    app_->advance(0.5);
    EXPECT_EQ(screen->contentLbl()->frame().size.height, 290);
    EXPECT_EQ(screen->background()->frame().size.height, 340);
}

}  // namespace
}  // namespace checkin_tests

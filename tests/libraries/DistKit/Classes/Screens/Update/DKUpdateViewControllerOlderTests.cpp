// The update screen in a store build on a system before iOS 7: this program
// sets the Foundation version number to 993.0 and takes a main bundle without
// "embedded.mobileprovision" before anything reads either (the kit works both
// out once per process). The button stays offline whatever the manager says,
// and the older look's colours, header, button and footer arithmetic apply.
// No display: the rows' pages are never measured here.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKAppStoreHeader.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFoundationVersionNumber.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UITableView.h"
#include "UpdateScreenTestSupport.h"

namespace update_screen_tests {
namespace {

class OlderStoreBuild : public ::testing::Environment {
public:
    void SetUp() override {
        NSFoundationVersionNumber = 993.0;
        NSBundle::setMainBundlePath(UPDATE_SCREEN_STORE_BUNDLE);
    }
};
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new OlderStoreBuild);

}  // namespace

TEST_F(UpdateScreenTest, AStoreBuildStaysOfflineInTheOlderLook) {
    ASSERT_TRUE(DKKitManager::sharedKitManager()->isAppStoreEnvironment());
    makeManager({Build{.version = "47"}, Build{.version = "45", .notes = "Boarding passes"}}, true);
    ASSERT_TRUE(manager_->isPreiOS7Environment());
    showScreen();
    EXPECT_TRUE(screen_->isAppStoreEnvironment());
    app_->advance(0.3);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateOffline);
    EXPECT_EQ(buttonLabel(), DKKitLocalizedString("UpdateButtonOffline"));
    EXPECT_FALSE(screen_->appStoreButton()->isEnabled());

    // Whatever the manager reports or the user does, the button stays offline.
    manager_->setCheckInProgress(false);
    manager_->setUpdateAvailable(true);
    screen_->appDidBecomeActive();
    screen_->storeButtonFired(screen_->appStoreButton());
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateOffline);
    EXPECT_EQ(manager_->downloadsInitiated, 0);

    // The older look: grey 235 behind the pages, the gradient header and button.
    EXPECT_EQ(greyOf(screen_->backgroundColor()), 235);
    EXPECT_EQ(screen_->appStoreHeader()->style(), DKAppStoreHeaderStyleDefault);
    EXPECT_EQ(screen_->appStoreButton()->style(), DKStoreButtonStyleDefault);
    ASSERT_EQ(screen_->cells().size(), 1u);
    EXPECT_EQ(greyOf(screen_->cells()[0]->cellBackgroundColor()), 235);
    EXPECT_EQ(screen_->cells()[0]->webViewContent()->text(),
              "<div style=\"min-height:200px;vertical-align:middle;text-align:center;\">" +
                  DKKitLocalizedString("UpdateNoReleaseNotesAvailable") + "</div>");

    // The footer fills the view below the header and the unmeasured first row (250): the bars are
    // not counted in the older look.
    const auto footer = screen_->tableView()->tableFooterView();
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->frame().size.height, std::floor(screen_->view()->frame().size.height) - 99 - 250);
    EXPECT_EQ(greyOf(screen_->tableView()->backgroundColor()), 235) << "the unmeasured row's background";
}

}  // namespace update_screen_tests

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
#include "UIKit/UIImage.h"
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

namespace update_screen_tests {

// The older look lays the kit's gloss over the icon at half strength: lighter at the top, where
// the gloss is most opaque, and the same size and scale.
TEST_F(UpdateScreenTest, TheOlderLookGlossesTheIcon) {
    makeManager({Build{.version = "45"}}, true);
    showScreen();
    const auto plain = UIImage::imageNamed("AppIcon57.png");
    ASSERT_TRUE(plain);
    const auto glossed = screen_->addGlossToImage(plain);
    ASSERT_TRUE(glossed);
    EXPECT_EQ(glossed->size(), plain->size());
    EXPECT_EQ(glossed->pixelWidth(), plain->pixelWidth());
    const auto channel = [](uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
    const uint32_t before = plain->pixelAt(2, 2), after = glossed->pixelAt(2, 2);
    // Each channel moves at least a quarter of the way to white (the gloss is white at 70 % there).
    const auto lighter = [&](uint32_t pixel, int shift) {
        return channel(pixel, shift) >= channel(before, shift) + (255 - channel(before, shift)) / 4;
    };
    for (int shift : {0, 8, 16}) EXPECT_TRUE(lighter(after, shift)) << std::hex << before << " -> " << after;
    // The header's icon went through it: its top is as light as the glossed icon's.
    const auto icon = screen_->appStoreHeader()->iconImage();
    ASSERT_TRUE(icon);
    EXPECT_TRUE(lighter(icon->pixelAt(icon->pixelWidth() / 2, 2), 16));
}

}  // namespace update_screen_tests

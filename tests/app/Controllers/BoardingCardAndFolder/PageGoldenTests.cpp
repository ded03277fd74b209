// The front page's own pages as the traveller sees them on the 4-inch screen,
// each page above its strip where the front page holds them: a direct folder,
// a divergent folder with both buttons, the no-booking page and the front
// banner. The covers and the banner are pictures the test puts in the caches
// folder, so the goldens do not follow the demo's photographs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Controllers/ORBNoBoardingPassViewController.h"
#include "FolderPageTest.h"
#include "Foundation/NSData.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIButton.h"

namespace folder_page_tests {
namespace {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;
using wayminder::testing::screenBelowStatusBar;

// Sky over sea, at twice the cover's size.
std::shared_ptr<UIImage> coverPicture(uint32_t sky, uint32_t sea) { return twoColourImage(560, 172, sky, sea); }

// Records the presses the page reports.
class PressRecorder : public ORBFrontPageBannerControllerDelegate {
public:
    void userDidSelect(ORBFrontPageBannerController&) override {}
    void userDidPressInBannerController(const id& sender, ORBFrontPageBannerController&) override {
        presses.push_back(sender);
    }
    std::vector<id> presses;
};

class PageGolden : public FolderPageTest {
protected:
    void SetUp() override {
        FolderPageTest::SetUp();
        fillStore();
    }
    ::testing::AssertionResult screenMatches(const std::string& name) {
        app_->advance(1);
        return matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath(name));
    }
};
using DocumentFolderGolden = PageGolden;
using NoBookingPageGolden = PageGolden;
using FrontPageBannerStrip = PageGolden;

TEST_F(DocumentFolderGolden, DirectWithCheckIn) {
    writeFile(coverFile("LHR"), UIImageJPEGRepresentation(coverPicture(0xFF6FA8DCu, 0xFF2A5D8Cu), 1.0));
    auto page = makeFolder("WMRT01");
    show(page);
    EXPECT_TRUE(screenMatches("folder-direct"));
}

TEST_F(DocumentFolderGolden, DivergentWithBothButtons) {
    storeOpenJaw();
    writeFile(coverFile("BGO"), UIImageJPEGRepresentation(coverPicture(0xFF9CC3E6u, 0xFF35667Au), 1.0));
    auto page = makeFolder("WMOJ99");
    show(page);
    ASSERT_FALSE(page->modifyTrippButton()->isHidden());
    ASSERT_FALSE(page->checkinButton()->isHidden());
    EXPECT_TRUE(screenMatches("folder-divergent"));
}

TEST_F(NoBookingPageGolden, WithoutBookings) {
    show(UIViewController::make<ORBNoBoardingPassViewController>());
    EXPECT_TRUE(screenMatches("no-booking-page"));
}

// Page 0 of the front page is the banner base itself, from its own interface
// file: the banner, and a strip whose three buttons the base titles and wires
// to its button handler.
TEST_F(FrontPageBannerStrip, TitlesAndWiresItsButtonsAndShowsWithItsStrip) {
    writeFile(ORBFrontPageBannerController::imagePath(),
              UIImagePNGRepresentation(twoColourImage(576, 556, 0xFF3C7DBEu, 0xFFE8C86Eu)));
    auto page = UIViewController::make<ORBFrontPageBannerController>();
    show(page);
    ASSERT_TRUE(page->bannerImageView());
    ASSERT_TRUE(page->buttonView());
    const std::vector<std::pair<std::shared_ptr<UIButton>, const char*>> buttons = {
        {page->myTripsButton(), "My trips"},
        {page->addTrippButton(), "Add a trip"},
        {page->reservationButton(), "Book a trip"}};
    auto recorder = std::make_shared<PressRecorder>();
    page->setDelegate(recorder);
    std::vector<id> expected;
    for (const auto& [button, title] : buttons) {
        ASSERT_TRUE(button);
        EXPECT_EQ(button->superview(), page->buttonView());
        EXPECT_FALSE(button->isHidden());
        EXPECT_EQ(textOf(button->titleForState(UIControlStateNormal)), title);
        app_->tap(button);
        expected.push_back(button);
    }
    app_->advance(0.5);
    EXPECT_EQ(recorder->presses, expected);
    EXPECT_TRUE(screenMatches("front-banner-with-strip"));
}

}  // namespace
}  // namespace folder_page_tests

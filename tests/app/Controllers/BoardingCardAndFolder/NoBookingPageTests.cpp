// The no-booking page: its texts, and its button, which asks the side-menu
// container's last controller for the add-booking page only when that is the
// front page.
#include <gtest/gtest.h>

#include <string>

#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBNoBoardingPassViewController.h"
#include "Controllers/ORBViewController.h"
#include "FolderPageTest.h"
#include "Misc/CustomPageControl.h"
#include "UIKit/UIButton.h"

namespace folder_page_tests {
namespace {

class NoBookingPage : public FolderPageTest {
protected:
    FolderAppDelegate* appDelegate() const { return app_->delegateAs<FolderAppDelegate>().get(); }
    void TearDown() override {
        appDelegate()->setMenuController(nullptr);
        FolderPageTest::TearDown();
    }
};

TEST_F(NoBookingPage, ShowsItsTextsAndSendsItsButtonToTheFrontPageOnTopOnly) {
    auto page = UIViewController::make<ORBNoBoardingPassViewController>();
    show(page);
    EXPECT_EQ(labelText(page->noBookingsLabel()), "No trips yet");
    EXPECT_EQ(labelText(page->noBookingExtendedInfoLabel()),
              "When you have booked a trip, it shows here with its flights, boarding passes and check-in.");
    EXPECT_EQ(textOf(page->addBookingButton()->titleForState(UIControlStateNormal)), "Add a trip");
    EXPECT_EQ(page->buttonView(), nullptr);  // its slot of the strip stays empty

    // Asked, the front page goes to its last page, the add-booking page.
    auto frontPage = UIViewController::make<ORBFrontpageController>();
    struct Case {
        const char* name;
        std::shared_ptr<UIViewController> root;  // nil: no container at all
        bool asked;
    };
    const Case cases[] = {
        {"no container", nullptr, false},
        {"another screen on top", UIViewController::make<ORBViewController>(), false},
        {"the front page on top", frontPage, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        appDelegate()->setMenuController(c.root ? SMMenuController::makeWithRootViewController(c.root) : nullptr);
        app_->tap(page->addBookingButton());
        app_->advance(0.5);
        if (!frontPage->isViewLoaded()) {
            EXPECT_FALSE(c.asked);
            continue;
        }
        auto pages = frontPage->bannerScrollController()->viewControllers();
        auto control = frontPage->pageControl();
        EXPECT_EQ(control->currentPage() == control->numberOfPages() - 1, c.asked);
        EXPECT_EQ(frontPage->bannerScrollController()->selectedBanner(), pages.back());
    }
}

}  // namespace
}  // namespace folder_page_tests

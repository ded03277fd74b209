// The no-booking page: its texts, and its button, which asks the side-menu
// container's last controller for the add-booking page only when that is the
// front page.
#include <gtest/gtest.h>

#include <string>

#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBNoBoardingPassViewController.h"
#include "Controllers/ORBViewController.h"
#include "FolderPageTest.h"
#include "TestSupport/ConsoleCapture.h"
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

    // The front page's request leaves its log line.
    const std::string request = "[UI] scrollToAddAnonymousTravel";
    struct Case {
        const char* name;
        std::shared_ptr<UIViewController> root;  // nil: no container at all
        bool asked;
    };
    const Case cases[] = {
        {"no container", nullptr, false},
        {"another screen on top", UIViewController::make<ORBViewController>(), false},
        {"the front page on top", UIViewController::make<ORBFrontpageController>(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        appDelegate()->setMenuController(c.root ? SMMenuController::makeWithRootViewController(c.root) : nullptr);
        ConsoleCapture console(::testing::TempDir() + "no-booking-console.txt");
        app_->tap(page->addBookingButton());
        app_->advance(0.5);
        EXPECT_EQ(console.text().find(request) != std::string::npos, c.asked) << console.text();
    }
}

}  // namespace
}  // namespace folder_page_tests

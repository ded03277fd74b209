// The front page's opening and closing of a booking's ticket collection:
// the booking of the page at the indicator, pushed and popped without
// animation, and the requests that only run their completion.
#include <gtest/gtest.h>

#include "FrontPageTest.h"
#include "Views/Ticket/ORBTicketCollectionController.h"

namespace front_page_tests {
namespace {

class FrontPageBoardingCard : public FrontPageTest {
protected:
    std::shared_ptr<UIViewController> top() const {
        auto menu = delegate_->menuController();
        return menu ? menu->topViewController() : nullptr;
    }
};

TEST_F(FrontPageBoardingCard, TheFolderShownOpensItsTicketsAndTheCloseButtonReturns) {
    backend().reset(3);
    backend().setNow(std::chrono::system_clock::from_time_t(kNow));
    ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    ASSERT_NO_FATAL_FAILURE(showFrontPage());
    front_->scrollToFirstTravel(nullptr);
    app_->advance(1.0);
    auto folder = as<ORBDocumentFolderBannerController>(pager()->viewControllers()[currentPage()]);
    ASSERT_TRUE(folder);

    int completions = 0;
    front_->openBoardingCard([&] { ++completions; });
    app_->advance(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(front_->isDisplayingBoardingCard());
    auto collection = as<ORBTicketCollectionController>(top());
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->booking()->reference()->text(), folder->pnr()->text());
    // The first booking fixture: two travellers on two flights.
    EXPECT_EQ(collection->ticketControllers().size(), 4u);

    // Shown: opening again only runs the completion.
    front_->openBoardingCard([&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(top(), collection);

    collection->closeTouched();
    app_->advance(0.5);
    EXPECT_EQ(top(), front_);
    EXPECT_FALSE(front_->isDisplayingBoardingCard());
    // Closed: closing again only runs the completion.
    front_->closeBoardingCard([&] { ++completions; });
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(top(), front_);
}

TEST_F(FrontPageBoardingCard, NothingOpensDuringATransitionOrWithoutAFolderAtTheIndicator) {
    backend().reset(3);
    backend().setNow(std::chrono::system_clock::from_time_t(kNow));
    ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    ASSERT_NO_FATAL_FAILURE(showFrontPage());
    int completions = 0;
    // The front banner at the indicator.
    front_->openBoardingCard([&] { ++completions; });
    front_->scrollToFirstTravel(nullptr);
    app_->advance(1.0);
    front_->setIsExecutingTransition(true);
    front_->openBoardingCard([&] { ++completions; });
    front_->setIsExecutingTransition(false);
    app_->advance(0.5);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(top(), front_);
    EXPECT_FALSE(front_->isDisplayingBoardingCard());
}

}  // namespace
}  // namespace front_page_tests

// The front page's cover deck in the side-menu container: the frames of the
// opening and the closing at chosen times of the clock, the covers made from
// the ticket shown, touches dropped for the whole of each transition and given
// back at its end, and the requests that only run their completion.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "FrontPageTest.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPageControl.h"
#include "Views/Ticket/ORBBarcodeCache.h"
#include "Views/Ticket/ORBTicketBackSideController.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"
#include "Views/Ticket/ORBTicketViewController.h"

namespace front_page_tests {
namespace {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;
using wayminder::testing::screenBelowStatusBar;

bool ignoringTouches() { return UIApplication::sharedApplication()->isIgnoringInteractionEvents(); }

std::shared_ptr<UIImage> pictureOf(const std::shared_ptr<UIView>& cover) {
    auto picture = as<UIImageView>(cover);
    return picture ? picture->image() : nullptr;
}

bool samePicture(const std::shared_ptr<UIView>& a, const std::shared_ptr<UIView>& b) {
    auto first = pictureOf(a);
    auto second = pictureOf(b);
    if (!first || !second || !first->CGImage() || !second->CGImage()) return false;
    const auto difference = wayminder::testing::compareImages(*first->CGImage(), *second->CGImage());
    return difference.sameSize && difference.differingPixels == 0;
}

class FrontPageCoverDeck : public FrontPageTest {
protected:
    void SetUp() override {
        FrontPageTest::SetUp();
        // No barcodes from earlier tests (their files written first, as they
        // are written off the main thread): every deck starts from the same pictures.
        dispatch_sync(ORBBarcodeCache::writeQueue(), [] {});
        std::filesystem::remove_all(caches());
        std::filesystem::create_directories(caches());
        backend().reset();
        backend().setNow(std::chrono::system_clock::from_time_t(kNow));
        ASSERT_NO_FATAL_FAILURE(logInAndFetch());
        ASSERT_NO_FATAL_FAILURE(showFrontPage());
        menuAnnouncements_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            "ORBDisplayMenu", nullptr, nullptr, [this](const std::shared_ptr<NSNotification>&) { ++menuShown_; });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(menuAnnouncements_);
        FrontPageTest::TearDown();
    }

    std::shared_ptr<UIViewController> top() const {
        auto menu = delegate_->menuController();
        return menu ? menu->topViewController() : nullptr;
    }
    static std::string caches() {
        auto folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
        return as<NSString>(folders->objectAtIndex(0))->text();
    }
    // Waits (real time, the network's threads at work) until the predicate holds.
    bool waitFor(const std::function<bool()>& predicate) {
        for (int round = 0; round < 1000; ++round)
            if (app_->waitFor(predicate, 0.01)) return true;
        return false;
    }
    // The booking's folder; without an image address in the configuration
    // it shows the default cover at once.
    void goTo(const char* reference) {
        front_->scrollToBookingWithPnr(NSStr(reference));
        app_->advance(1.0);
    }
    // Every page of the collection shows its barcode.
    void waitForBarcodes(const ORBTicketCollectionController& collection) {
        ASSERT_TRUE(waitFor([&] {
            for (const auto& page : collection.ticketControllers()) {
                const auto& barcode = page->frontSideController()->barCodeImageView();
                if (!barcode || barcode->isHidden() || !barcode->image()) return false;
            }
            return true;
        }));
        app_->advance(0.1);
    }
    // The clock of a transition: started at 0, run on to `at`.
    void startClock() { elapsed_ = 0; }
    void runTo(double at) {
        app_->advance(at - elapsed_);
        elapsed_ = at;
    }
    ::testing::AssertionResult frameAt(double at, const std::string& golden) {
        runTo(at);
        return matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath(golden));
    }
    // A user's taps on the menu button and on the middle of the page.
    void tapAround() {
        if (auto item = front_->navigationItem()->leftBarButtonItem())
            if (auto button = item->customView()) app_->tap(button);
        app_->tap(CGPointMake(160, 240));
    }

    double elapsed_ = 0;
    int menuShown_ = 0;
    id menuAnnouncements_;
};

// Two travellers on two flights: the folder opens into ticket 0 with ticket 1
// as the second cover's back; closing from ticket 2 makes the covers of 2, 1
// and 3 and ends on the same folder with its strip and page indicator.
TEST_F(FrontPageCoverDeck, FourTicketsOpenAndCloseThroughTheDeck) {
    goTo("WMRT01");
    const long folderPage = currentPage();
    int completions = 0;
    front_->openBoardingCard([&] { ++completions; });
    startClock();
    EXPECT_TRUE(ignoringTouches());
    EXPECT_TRUE(front_->isExecutingTransition());
    auto collection = front_->ticketsCollectionController();
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->booking()->reference()->text(), "WMRT01");
    EXPECT_FALSE(pictureOf(front_->bookingCoverBack())) << "ticket -1 is the plain background";
    EXPECT_TRUE(samePicture(front_->secondCoverBack(),
                            collection->createTicketCover(1, front_->coverWidthScale(), front_->coverHeightScale())));

    EXPECT_TRUE(frameAt(0.15, "deck-open-centering"));
    EXPECT_TRUE(frameAt(0.55, "deck-open-first-turn"));
    tapAround();
    EXPECT_TRUE(frameAt(1.05, "deck-open-second-turn"));
    EXPECT_TRUE(frameAt(1.55, "deck-open-zoom-in"));
    tapAround();
    runTo(1.75);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(ignoringTouches());
    runTo(1.85);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(ignoringTouches());
    EXPECT_TRUE(front_->isDisplayingBoardingCard());
    EXPECT_FALSE(front_->isExecutingTransition());
    EXPECT_EQ(top(), collection);
    EXPECT_FALSE(collection->pageControl()->isHidden());
    ASSERT_NO_FATAL_FAILURE(waitForBarcodes(*collection));
    EXPECT_TRUE(frameAt(2.0, "deck-open-end"));
    // Touches work again: the shown ticket's label turns it over.
    auto label = app_->findText("Reservation details");
    ASSERT_TRUE(label);
    app_->tap(label);
    app_->advance(0.5);
    EXPECT_TRUE(collection->ticketControllers()[0]->backSideController()->view()->superview());
    collection->ticketControllers()[0]->backSideController()->mobileTicketTouched(nullptr);
    app_->advance(1.0);

    // Shown: opening again only runs the completion.
    front_->openBoardingCard([&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(ignoringTouches());

    const auto& scroll = collection->scrollView();
    scroll->setContentOffset(CGPointMake(2 * scroll->frame().size.width, 0));
    collection->scrollViewDidEndDecelerating(*scroll);
    std::vector<std::shared_ptr<UIView>> expected;
    for (long index : {2L, 1L, 3L})
        expected.push_back(collection->createTicketCover(index, front_->coverWidthScale(), front_->coverHeightScale()));
    collection->maybeShowPageControl();
    app_->advance(0.1);

    // The close button, tapped as a user does.
    app_->tap(collection->navigationItem()->rightBarButtonItem()->customView());
    startClock();
    EXPECT_TRUE(ignoringTouches());
    EXPECT_EQ(top(), front_);
    EXPECT_FALSE(front_->ticketsCollectionController());
    EXPECT_TRUE(samePicture(front_->ticketCover(), expected[0]));
    EXPECT_TRUE(samePicture(front_->bookingCoverBack(), expected[1]));
    EXPECT_TRUE(samePicture(front_->secondCoverBack(), expected[2]));

    EXPECT_TRUE(frameAt(0.25, "deck-close-second-turn"));
    tapAround();
    EXPECT_TRUE(frameAt(0.75, "deck-close-first-turn"));
    EXPECT_TRUE(frameAt(1.25, "deck-close-zoom-out"));
    tapAround();
    EXPECT_TRUE(frameAt(1.65, "deck-close-centering"));
    EXPECT_TRUE(ignoringTouches());
    EXPECT_TRUE(front_->isExecutingTransition());
    runTo(1.85);
    EXPECT_FALSE(ignoringTouches());
    EXPECT_FALSE(front_->isDisplayingBoardingCard());
    EXPECT_FALSE(front_->isExecutingTransition());
    EXPECT_FALSE(front_->animatedView());
    EXPECT_EQ(top(), front_);
    EXPECT_EQ(currentPage(), folderPage);
    EXPECT_EQ(pageName(pager()->selectedBanner()), "folder WMRT01");
    EXPECT_FALSE(front_->pageControl()->isHidden());
    EXPECT_TRUE(frameAt(2.5, "deck-closed"));

    // Closed: closing again only runs the completion.
    front_->closeBoardingCard([&] { ++completions; });
    EXPECT_EQ(completions, 3);
    EXPECT_FALSE(ignoringTouches());
    EXPECT_EQ(menuShown_, 0) << "a tap during the deck reached the menu button";
}

// One traveller on one flight: both backs are the collection's plain background.
TEST_F(FrontPageCoverDeck, OneTicketTurnsOntoEmptyBacks) {
    goTo("WMCI03");
    front_->openBoardingCard(nullptr);
    startClock();
    auto collection = front_->ticketsCollectionController();
    ASSERT_TRUE(collection);
    ASSERT_EQ(collection->ticketControllers().size(), 1u);
    for (const auto& back : {front_->bookingCoverBack(), front_->secondCoverBack()}) {
        EXPECT_FALSE(pictureOf(back));
        EXPECT_EQ(back->backgroundColor(), collection->view()->backgroundColor());
    }
    EXPECT_TRUE(frameAt(1.05, "deck-open-one-ticket-second-turn"));
    runTo(2.0);
    EXPECT_EQ(top(), collection);
    EXPECT_TRUE(collection->pageControl()->isHidden());
    ASSERT_NO_FATAL_FAILURE(waitForBarcodes(*collection));

    front_->closeBoardingCard(nullptr);
    startClock();
    EXPECT_FALSE(pictureOf(front_->bookingCoverBack()));
    EXPECT_FALSE(pictureOf(front_->secondCoverBack()));
    EXPECT_TRUE(pictureOf(front_->ticketCover()));
    EXPECT_TRUE(frameAt(0.75, "deck-close-one-ticket-first-turn"));
    runTo(2.0);
    EXPECT_FALSE(ignoringTouches());
    EXPECT_EQ(top(), front_);
}

TEST_F(FrontPageCoverDeck, APageWithoutABookingOpensNothing) {
    // The front banner at the indicator.
    ASSERT_EQ(currentPage(), 0);
    int completions = 0;
    front_->openBoardingCard([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(front_->isDisplayingBoardingCard());
    EXPECT_FALSE(front_->isExecutingTransition());
    EXPECT_FALSE(ignoringTouches());
    EXPECT_FALSE(front_->animatedView());
    app_->advance(2.0);
    EXPECT_EQ(top(), front_);
    // Nothing is shown, so there is nothing to close.
    front_->closeBoardingCard([&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(front_->animatedView());
}

// During a transition scroll and rebuild requests are dropped; while shown a
// scroll request closes first and a rebuild replaces the collection on page 0.
TEST_F(FrontPageCoverDeck, RequestsDuringAndAfterTheDeck) {
    goTo("WMRT01");
    front_->openBoardingCard(nullptr);
    app_->advance(0.5);
    auto opening = front_->ticketsCollectionController();
    ASSERT_TRUE(opening);
    front_->scrollToAdBanner(nullptr);
    front_->ticketCollectionNeedsRebuildUI(*opening);
    app_->advance(1.5);
    EXPECT_EQ(top(), opening);
    EXPECT_TRUE(front_->isDisplayingBoardingCard());
    EXPECT_FALSE(ignoringTouches());

    // Shown: the refresh broadcast of its booking makes a new collection.
    const auto& scroll = opening->scrollView();
    scroll->setContentOffset(CGPointMake(scroll->frame().size.width, 0));
    opening->scrollViewDidEndDecelerating(*scroll);
    auto deck = front_->animatedView();
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationRefreshBookingUI, NSStr("WMRT01"));
    app_->advance(0.1);
    auto rebuilt = as<ORBTicketCollectionController>(top());
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, opening);
    EXPECT_EQ(front_->ticketsCollectionController(), rebuilt);
    EXPECT_EQ(rebuilt->selectedTicketIndex(), 0);
    EXPECT_EQ(rebuilt->ticketControllers().size(), 4u);
    EXPECT_EQ(front_->animatedView(), deck) << "the deck stays";
    EXPECT_FALSE(ignoringTouches());

    // Shown: a scroll request closes the deck, then scrolls.
    front_->scrollToAdBanner(nullptr);
    EXPECT_TRUE(ignoringTouches());
    app_->advance(2.0);
    EXPECT_FALSE(ignoringTouches());
    EXPECT_FALSE(front_->isDisplayingBoardingCard());
    EXPECT_EQ(top(), front_);
    app_->advance(1.0);
    EXPECT_EQ(currentPage(), 0);
}

// The front page replaced as the container's root while its deck runs: the
// chain still ends and gives the touches back.
TEST_F(FrontPageCoverDeck, TouchesComeBackWhenThePageLeavesMidWay) {
    goTo("WMRT01");
    front_->openBoardingCard(nullptr);
    app_->advance(0.6);
    delegate_->menuController()->setRootController(UIViewController::make(), false);
    app_->advance(0.1);
    EXPECT_TRUE(ignoringTouches());
    app_->advance(2.0);
    EXPECT_FALSE(ignoringTouches());
}

}  // namespace
}  // namespace front_page_tests

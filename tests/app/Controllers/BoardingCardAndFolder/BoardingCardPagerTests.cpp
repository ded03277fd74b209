// The boarding-card pager in a host's container on the manual clock: the
// cards' order and numbering, the opening and closing with their turns and
// zooms, the turn-over, the drag that closes, the rebuild on a bookings
// refresh (waiting for a running animation) and the replacement of a card.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoardingCardTest.h"
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardSplitScrollController.h"
#include "Controllers/ORBSplitScrollControllerDelegate.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Managers/ORBSettingsManager.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScrollView.h"

namespace boarding_card_tests {
namespace {

// The pager's owner: every call as a line.
class PagerOwner : public ORBSplitScrollControllerDelegate {
public:
    void removeScrollController(ORBSplitScrollController&) override { calls.push_back("remove"); }
    void userDidSelectInSplitScrollController(ORBFrontPageBannerController& page, ORBSplitScrollController&) override {
        auto card = dynamic_cast<ORBBoardingCardBannerController*>(&page);
        calls.push_back("select " + std::to_string(card ? card->segmentNumber() : -1));
    }
    void userDidPressInBannerControllerHostingScrollController(const id&, ORBFrontPageBannerController&,
                                                               ORBSplitScrollController&) override {
        calls.push_back("press");
    }
    void scrollingEndedInScrollController(ORBSplitScrollController&) override { calls.push_back("scrolled"); }

    std::vector<std::string> calls;
};

// "(leg/pax n of total)" of each card.
std::string cardList(const ORBBoardingCardSplitScrollController& pager) {
    std::string text;
    for (const auto& card : pager.cards()) {
        text += "(" + std::to_string(card->flight()->legRefValue()) + "/" +
                std::to_string(card->traveller()->paxRefValue()) + " " + std::to_string(card->segmentNumber()) +
                " of " + std::to_string(card->totalNumberOfSegments()) + ")";
    }
    return text;
}

class BoardingCardPager : public BoardingCardTest {
protected:
    void TearDown() override {
        pager_ = nullptr;
        container_ = nullptr;
        BoardingCardTest::TearDown();
    }
    // The pager of the booking in a container filling the host (below the
    // status bar), its owner set; the view loaded and on screen.
    void mount(const char* reference, float scale = 2, bool withCover = true) {
        auto booking = BookingMO::findBookingWithPnr(NSStr(reference));
        ASSERT_TRUE(booking) << reference;
        // A cover of the cards' size, as an owner's folder picture scaled to the strip.
        auto cover =
            withCover ? std::make_shared<UIImage>(320, 500, std::vector<uint32_t>(320 * 500, 0xFF2E6DA4u)) : nullptr;
        pager_ = ORBBoardingCardSplitScrollController::initWithDocumentCoverImage(cover, scale, booking);
        pager_->setDelegate(owner_);
        container_ = UIView::make<UIView>(CGRectMake(0, 0, 320, 504));
        host_->view()->addSubview(container_);
        host_->addChildViewController(pager_);
        auto view = pager_->view();
        view->setFrame(container_->bounds());
        container_->addSubview(view);
        app_->advance(0.1);
    }
    void open() {
        opened_ = 0;
        pager_->animateInWithCompletion([this] { ++opened_; });
    }
    CGFloat parentScale() const { return container_->transform().a; }
    // The views in the strip other than the cover and the cover's inside.
    std::size_t cardViewsInStrip() const {
        std::size_t count = 0;
        for (const auto& view : strip()->subviews())
            count += view != pager_->coverImageView() && view != pager_->coverInsideView() ? 1 : 0;
        return count;
    }
    std::shared_ptr<UIScrollView> strip() const { return pager_->topScroll(); }

    std::shared_ptr<PagerOwner> owner_ = std::make_shared<PagerOwner>();
    std::shared_ptr<ORBBoardingCardSplitScrollController> pager_;
    std::shared_ptr<UIView> container_;
    int opened_ = 0;
};

// WMRT01 (two flights, two travellers) with the booking owner second in the
// store: by flight, the owner first on each, numbered 1 to 4.
TEST_F(BoardingCardPager, CardsByFlightWithTheOwnerFirst) {
    logIn();
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = BookingMO::findByPnr(NSStr("WMRT01"), context);
        booking->firstTravellerWithPaxRef(1)->setIsBookingOwner(NSNumber::numberWithBool(false));
        booking->firstTravellerWithPaxRef(2)->setIsBookingOwner(NSNumber::numberWithBool(true));
    });
    mount("WMRT01");
    EXPECT_EQ(cardList(*pager_), "(1/2 1 of 4)(1/1 2 of 4)(2/2 3 of 4)(2/1 4 of 4)");
    for (const auto& card : pager_->cards()) EXPECT_EQ(card->delegate().get(), pager_.get());
    EXPECT_EQ(strip()->subviews().size(), 0u) << "the view's load builds the cards without placing them";
}

// One card: the cover at the computed frame, the parent from 1/scale through
// 0.6/scale to 1, one turn, then no paging and a content of 321.
TEST_F(BoardingCardPager, OpeningAndClosingOneCard) {
    logIn();
    mount("WMCI03", 2);
    ASSERT_EQ(pager_->cards().size(), 1u);
    open();
    EXPECT_NEAR(parentScale(), 0.5 * 0.6, 1e-6) << "the zoom's end value is set at once";
    // The first card takes the cover's frame: (320 - 320) x 2 / 2 and (504 - 500) x 2 / 2 + 6, at
    // the cover inside's size.
    auto card = pager_->cards().front();
    EXPECT_EQ(frameText(card->view()->frame()), "(0, 10, 320, 500)");
    EXPECT_FALSE(card->lastPageBackground()->isHidden());
    app_->advance(0.25);
    EXPECT_EQ(opened_, 0);
    app_->advance(0.75);
    EXPECT_EQ(opened_, 1);
    EXPECT_NEAR(parentScale(), 1, 1e-5);
    EXPECT_FALSE(strip()->isPagingEnabled());
    EXPECT_EQ(strip()->contentSize().width, 321);
    EXPECT_EQ(pager_->selectedBanner(), card);
    EXPECT_EQ(pager_->coverInsideView()->superview(), strip());
    EXPECT_EQ(pager_->coverImageView()->superview(), nullptr) << "turned away";

    int closed = 0;
    pager_->animateOutWithCompletion([&] { ++closed; });
    app_->advance(0.8);
    EXPECT_EQ(closed, 0) << "a turn and a zoom of 0.9 s after the scroll back";
    app_->advance(1.5);
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(strip()->subviews().size(), 1u);
    EXPECT_EQ(strip()->subviews().front(), pager_->coverImageView());
    EXPECT_NEAR(parentScale(), 1, 1e-6);
    EXPECT_EQ(strip()->contentSize().width, 320);
}

// Four cards (WMRT01): the cards from the third on are placed only when the
// opening ends, one slot each; paging on.
TEST_F(BoardingCardPager, TheRemainingCardsArePlacedAtTheEnd) {
    logIn();
    mount("WMRT01", 1);
    open();
    app_->advance(1.0);
    const auto cards = pager_->cards();
    ASSERT_EQ(cards.size(), 4u);
    for (std::size_t i = 2; i < cards.size(); ++i)
        EXPECT_FALSE(cards[i]->isViewLoaded() && cards[i]->view()->superview()) << i;
    app_->advance(1.5);
    ASSERT_EQ(opened_, 1);
    for (std::size_t i = 2; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->view()->superview(), strip()) << i;
        EXPECT_EQ(cards[i]->view()->frame().origin.x, 320.0 * static_cast<double>(i)) << i;
        EXPECT_EQ(cards[i]->view()->frame().size.height, 500) << i;
    }
    EXPECT_TRUE(cards[3]->regularBackground()->isHidden());
    EXPECT_TRUE(strip()->isPagingEnabled());
    EXPECT_EQ(strip()->contentSize().width, 1280);
}

// The turn-over: the parent lifted to 0.8, the card turned, back at 1; a
// press meanwhile dropped; the second turn-over lands the front in place.
TEST_F(BoardingCardPager, TurningACardOver) {
    logIn();
    mount("WMCI03", 1);
    open();
    app_->advance(2);
    auto card = pager_->cards().front();
    const CGRect front = card->frontPage()->frame();
    pager_->flipViewAnimatedInController(card);
    EXPECT_TRUE(pager_->isFlippingViews());
    EXPECT_NEAR(container_->layer()->transform().m11, 0.8, 1e-6);
    app_->advance(0.15);
    pager_->userDidPressInBannerController(nullptr, *card);
    EXPECT_TRUE(owner_->calls.empty()) << "a press during the turn-over is dropped";
    app_->advance(0.65);
    EXPECT_TRUE(pager_->isFlippingViews());
    app_->advance(1.5);
    EXPECT_FALSE(pager_->isFlippingViews());
    EXPECT_EQ(card->frontPage()->superview(), nullptr);
    EXPECT_EQ(card->backPage()->superview(), card->cardContainer());
    EXPECT_EQ(frameText(card->backPage()->frame()), frameText(front));
    EXPECT_NEAR(container_->layer()->transform().m11, 1, 1e-6);
    pager_->userDidPressInBannerController(nullptr, *card);
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"press"});

    // The card's own control asks the pager, through the owner, to turn it back.
    app_->tap(card->boardingPassFooterButton());
    EXPECT_EQ(owner_->calls.back(), "select 1");
    pager_->flipViewAnimatedInController(card);
    pager_->flipViewAnimatedInController(card);  // during the turn-over: ignored
    app_->advance(2.5);
    EXPECT_EQ(card->backPage()->superview(), nullptr);
    EXPECT_EQ(frameText(card->frontPage()->frame()), frameText(front));
}

// The close gesture: the release hint past an offset of -75, and the owner
// asked to close on release there; -74.5 does neither. The platform's
// rubber band gives an offset of -(1 - 1 / (pull x 0.55 / 320 + 1)) x 320.
TEST_F(BoardingCardPager, DraggingPastTheThresholdAsksToClose) {
    logIn();
    mount("WMCI03", 1);
    open();
    app_->advance(2);
    auto pullFor = [](double offset) { return (1.0 / (1.0 - offset / 320.0) - 1.0) * 320.0 / 0.55; };
    struct Case {
        double offset;
        bool closes;
    };
    for (const Case c : {Case{74.5, false}, Case{75.5, true}}) {
        SCOPED_TRACE(c.offset);
        owner_->calls.clear();
        // The pan begins past 10 points, at the second of 25 steps of about 7.8 points: the
        // content follows the last 23 steps.
        const double pull = pullFor(c.offset) * 25.0 / 23.0;
        app_->drag(CGPointMake(60, 300), CGPointMake(60 + pull, 300), 0.5, 25);
        EXPECT_NEAR(strip()->contentOffset().x, -c.offset, 0.05);
        EXPECT_EQ(pager_->coverInsideReleaseToClose()->superview() == pager_->coverInsideView(), c.closes);
        EXPECT_EQ(owner_->calls, c.closes ? std::vector<std::string>{"remove"} : std::vector<std::string>{});
        app_->advance(1);
        EXPECT_EQ(strip()->contentOffset().x, 0) << "back in place";
    }
    EXPECT_EQ(pager_->coverInside()->superview(), pager_->coverInsideView());
}

// A bookings refresh rebuilds and renumbers; during the opening it waits for
// the end and runs once; a refresh without the booking changes nothing.
TEST_F(BoardingCardPager, RebuildsOnARefreshOnceNothingAnimates) {
    logIn();
    mount("WMRT01", 1);
    open();
    app_->advance(0.3);
    const auto before = pager_->cards();
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationBookingsUpdated, nullptr, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationBookingsUpdated, nullptr, nullptr);
    EXPECT_EQ(pager_->cards(), before) << "not during the opening";
    app_->advance(2.5);
    ASSERT_EQ(opened_, 1);
    const auto after = pager_->cards();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NE(after.front(), before.front());
    EXPECT_EQ(cardList(*pager_), "(1/1 1 of 4)(1/2 2 of 4)(2/1 3 of 4)(2/2 4 of 4)");
    // Each card's view once in the strip, nothing stale beside them.
    std::size_t cardViews = 0;
    for (const auto& view : strip()->subviews())
        if (view != pager_->coverImageView() && view != pager_->coverInsideView()) ++cardViews;
    EXPECT_EQ(cardViews, 4u);
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i]->view()->frame().origin.x, 320.0 * static_cast<double>(i)) << i;

    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        context->deleteObject(BookingMO::findByPnr(NSStr("WMRT01"), context));
    });
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationBookingsUpdated, nullptr, nullptr);
    EXPECT_EQ(pager_->cards(), after);
}

// Reload notices: another pager's card or no object is ignored; a card whose
// wallet answer changed between the pager's making and its opening is
// replaced once, in place, with no stray view.
TEST_F(BoardingCardPager, ReplacesACardWhoseWalletAnswerChanged) {
    logIn();
    setPassbookEnabled(nullptr);
    mount("WMCI03", 1);
    auto old = pager_->cards().front();
    EXPECT_FALSE(old->isPassbookEnabled());
    auto foreign = cardOf("WMCI03", 1, 1);
    auto centre = NSNotificationCenter::defaultCenter();
    centre->postNotificationName(kReloadORBBoardingCardBannerControllerNotification, foreign, nullptr);
    centre->postNotificationName(kReloadORBBoardingCardBannerControllerNotification, nullptr, nullptr);
    EXPECT_EQ(pager_->cards().front(), old);

    setPassbookEnabled("true");
    open();
    app_->advance(2);
    ASSERT_EQ(opened_, 1);
    auto card = pager_->cards().front();
    EXPECT_NE(card, old);
    EXPECT_TRUE(card->isPassbookEnabled());
    EXPECT_EQ(card->segmentNumber(), 1);
    EXPECT_EQ(card->delegate().get(), pager_.get());
    EXPECT_EQ(card->view()->superview(), strip());
    EXPECT_FALSE(old->isViewLoaded() && old->view()->superview()) << "the old card's view is nowhere";
    std::size_t cardViews = 0;
    for (const auto& view : strip()->subviews()) cardViews += view != pager_->coverInsideView() ? 1 : 0;
    EXPECT_EQ(cardViews, 1u);
}

// Scales that are no scale count as 1, and a missing cover picture gives an
// empty cover of the cover inside's size: the opening still ends at scale 1.
TEST_F(BoardingCardPager, CoverScalesThatAreNoScaleAndAMissingPicture) {
    logIn();
    struct Case {
        const char* what;
        float scale;
        bool picture;
    };
    const Case cases[] = {
        {"0", 0.0f, true}, {"NaN", std::nanf(""), true}, {"-1", -1.0f, true}, {"no picture", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mount("WMCI03", c.scale, c.picture);
        open();
        if (c.picture) {
            EXPECT_NEAR(parentScale(), 0.6, 1e-6);
        } else {
            EXPECT_EQ(frameText(pager_->cards().front()->view()->frame()), "(0, 10, 320, 500)");
        }
        app_->advance(1.5);
        EXPECT_EQ(opened_, 1);
        EXPECT_NEAR(parentScale(), 1, 1e-5);
        container_->removeFromSuperview();
        pager_->removeFromParentViewController();
    }
}

// A booking gone before the pager's view loaded: no cards, and the opening
// and the closing run their blocks at once.
TEST_F(BoardingCardPager, WithoutCardsTheBlocksRunAtOnce) {
    logIn();
    auto booking = BookingMO::findBookingWithPnr(NSStr("WMCI03"));
    auto cover = std::make_shared<UIImage>(320, 500, std::vector<uint32_t>(320 * 500, 0xFF2E6DA4u));
    pager_ = ORBBoardingCardSplitScrollController::initWithDocumentCoverImage(cover, 1, booking);
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        context->deleteObject(BookingMO::findByPnr(NSStr("WMCI03"), context));
    });
    container_ = UIView::make<UIView>(CGRectMake(0, 0, 320, 504));
    host_->view()->addSubview(container_);
    host_->addChildViewController(pager_);
    pager_->view()->setFrame(container_->bounds());
    container_->addSubview(pager_->view());
    EXPECT_TRUE(pager_->cards().empty());
    open();
    EXPECT_EQ(opened_, 1);
    int closed = 0;
    pager_->animateOutWithCompletion([&] { ++closed; });
    EXPECT_EQ(closed, 1);
    EXPECT_NEAR(parentScale(), 1, 1e-6);
}

// A closing asked twice during the opening: the opening runs to its end, then
// one closing runs and both blocks run at its end; a turn-over asked during
// the opening is ignored. Closed, a closing runs its block at once and a
// refresh places no card over the cover.
TEST_F(BoardingCardPager, ClosingAskedDuringTheOpeningWaitsForItsEnd) {
    logIn();
    mount("WMRT01", 1);
    std::vector<int> closed;
    // What the strip holds when the opening ends.
    std::size_t placedAtOpeningEnd = 0;
    std::size_t closedAtOpeningEnd = 99;
    pager_->animateInWithCompletion([&] {
        placedAtOpeningEnd = cardViewsInStrip();
        closedAtOpeningEnd = closed.size();
    });
    app_->advance(0.3);
    pager_->animateOutWithCompletion([&] { closed.push_back(1); });
    pager_->animateOutWithCompletion([&] { closed.push_back(2); });
    pager_->flipViewAnimatedInController(pager_->cards().front());
    EXPECT_FALSE(pager_->isFlippingViews());
    app_->advance(2.5);
    EXPECT_EQ(closedAtOpeningEnd, 0u) << "the closing starts at the opening's end";
    EXPECT_EQ(placedAtOpeningEnd, 4u) << "every card placed by the opening";
    EXPECT_TRUE(pager_->isAnimating()) << "the closing runs";
    app_->advance(4);
    EXPECT_EQ(closed, (std::vector<int>{1, 2}));
    EXPECT_FALSE(pager_->isAnimating());
    EXPECT_EQ(cardViewsInStrip(), 0u);
    EXPECT_EQ(strip()->subviews().size(), 1u);
    EXPECT_NEAR(parentScale(), 1, 1e-6) << "the zooms did not compound";

    int again = 0;
    pager_->animateOutWithCompletion([&] { ++again; });
    EXPECT_EQ(again, 1) << "nothing shown to close";
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationBookingsUpdated, nullptr, nullptr);
    EXPECT_EQ(pager_->cards().size(), 4u);
    EXPECT_EQ(strip()->subviews().size(), 1u) << "the rebuilt cards wait for the next opening";
    open();
    app_->advance(3);
    EXPECT_EQ(opened_, 1);
    EXPECT_EQ(cardViewsInStrip(), 4u) << "and open again";
}

// Forty cards (twenty travellers on WMRT01's two flights): numbered 1 to 40,
// each in its slot once the opening ends; the closing from the last page
// scrolls back and leaves only the cover.
TEST_F(BoardingCardPager, FortyCards) {
    logIn();
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = BookingMO::findByPnr(NSStr("WMRT01"), context);
        auto model = booking->firstTravellerWithPaxRef(2);
        std::vector<std::shared_ptr<SegmentMO>> legs;
        for (const auto& segment : booking->compileSegmentList())
            if (segment->paxRefValue() == 2) legs.push_back(segment);
        ASSERT_EQ(legs.size(), 2u);
        for (int pax = 3; pax <= 20; ++pax) {
            auto traveller = TravellerMO::insertInManagedObjectContext(context);
            traveller->setPaxRef(NSNumber::numberWithInt(pax));
            traveller->setOrder(NSNumber::numberWithInt(pax));
            traveller->setFirstName(NSStr("Traveller " + std::to_string(pax)));
            traveller->setLastName(model->lastName());
            traveller->setBooking(booking);
            for (const auto& leg : legs) {
                auto segment = SegmentMO::insertInManagedObjectContext(context);
                segment->setPaxRef(NSNumber::numberWithInt(pax));
                segment->setLegRef(leg->legRef());
                segment->setOrder(NSNumber::numberWithInt(leg->orderValue() * 100 + pax));
                segment->setSeatNumber(NSStr(std::to_string(pax) + "C"));
                segment->setSlice(leg->slice());
            }
        }
    });
    mount("WMRT01", 1);
    const auto cards = pager_->cards();
    ASSERT_EQ(cards.size(), 40u);
    open();
    app_->advance(3);
    ASSERT_EQ(opened_, 1);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cards[i]->segmentNumber(), static_cast<int>(i + 1));
        EXPECT_EQ(cards[i]->totalNumberOfSegments(), 40);
        EXPECT_EQ(cards[i]->view()->superview(), strip());
        EXPECT_EQ(cards[i]->view()->frame().origin.x, 320.0 * static_cast<double>(i));
    }
    EXPECT_EQ(cardViewsInStrip(), 40u);
    EXPECT_NE(labelText(cards.back()->airportToFromLabel()).find("(40/40)"), std::string::npos)
        << labelText(cards.back()->airportToFromLabel());
    EXPECT_EQ(strip()->contentSize().width, 12800);
    EXPECT_FALSE(cards.back()->lastPageBackground()->isHidden());
    EXPECT_TRUE(cards[38]->lastPageBackground()->isHidden());
    strip()->setContentOffset(CGPointMake(39 * 320, 0));
    int closed = 0;
    pager_->animateOutWithCompletion([&] { ++closed; });
    app_->advance(4);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(strip()->contentOffset().x, 0);
    EXPECT_EQ(strip()->subviews().size(), 1u);
    EXPECT_NEAR(parentScale(), 1, 1e-6);
}

}  // namespace
}  // namespace boarding_card_tests

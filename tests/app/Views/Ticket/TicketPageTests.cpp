// The ticket page and the ticket collection over stored bookings: the page's
// header, its sides and sizes, the card flip driven by taps on the manual
// clock (frames mid-stage against goldens, the touches ignored for the whole
// turn and given back, also when the collection is rebuilt mid-flip); the
// collection's pages in their order, its page control, paging and the page
// chosen after a swipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSNotificationCenter.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"
#include "TestSupportImages/ImageComparison.h"
#include "TicketSideTest.h"
#include "UIKit/UIPageControl.h"
#include "UIKit/UIScrollView.h"
#include "Views/Ticket/ORBTicketBackSideController.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"
#include "Views/Ticket/ORBTicketViewController.h"

namespace ticket_side_tests {
namespace {

class TicketPages : public TicketSideTest {
protected:
    void SetUp() override {
        TicketSideTest::SetUp();
        logIn();
    }
    std::shared_ptr<ORBTicketCollectionController> collectionOf(const char* reference) {
        auto collection = UIViewController::make<ORBTicketCollectionController>();
        collection->setBooking(BookingMO::findBookingWithPnr(NSStr(reference)));
        host_->addChildViewController(collection);
        collection->view()->setFrame(host_->view()->bounds());
        host_->view()->addSubview(collection->view());
        collection->initializeUI();
        app_->advance(0.5);
        return collection;
    }
    static std::string pagesOf(const ORBTicketCollectionController& collection) {
        std::string text;
        for (const auto& page : collection.ticketControllers())
            text += (text.empty() ? "" : ", ") + std::to_string(page->ticket()->segment()->legRefValue()) + "/" +
                    textOf(page->ticket()->traveller()->firstName());
        return text;
    }
};

TEST_F(TicketPages, ThePageShowsOneSideAtATimeAndSwapsThemByTheirLabels) {
    auto booking = BookingMO::findBookingWithPnr(NSStr("WMCI03"));
    auto segment = booking->compileSegmentList().front();
    auto page = ORBTicketViewController::init();
    EXPECT_EQ(page->frontSideController()->delegate().get(),
              static_cast<ORBTicketFrontSideControllerDelegate*>(page.get()));
    page->populateWithSegmentFlight(segment, booking->findFlightWithLegRef(1));
    EXPECT_EQ(page->frontSideController()->ticket(), page->ticket());
    EXPECT_EQ(page->backSideController()->ticket(), page->ticket());
    page->initializeUI();
    show(page);
    EXPECT_EQ(labelText(page->headerFromToLabel()), "OSL - BGO");
    EXPECT_EQ(labelText(page->headerDateLabel()),
              textOf(ORBFormatAndStringHelper::formatShortDateOnly(page->ticket()->realDepartureTime())));

    struct Shown {
        std::shared_ptr<UIViewController> side, other;
    };
    auto check = [&](const Shown& shown) {
        EXPECT_EQ(shown.side->parentViewController(), page);
        EXPECT_EQ(shown.other->parentViewController(), nullptr);
        EXPECT_EQ(shown.side->view()->superview(), page->mainPlaceholder());
        EXPECT_EQ(shown.side->view()->frame().origin.x, 0);
        EXPECT_EQ(shown.side->view()->frame().origin.y, 0);
        EXPECT_EQ(shown.other->view()->superview(), nullptr);
        const CGRect main = page->mainPlaceholder()->frame();
        EXPECT_EQ(main.size.height, shown.side->view()->frame().size.height);
        EXPECT_EQ(page->buttonsView()->frame().origin.y, CGRectGetMaxY(main));
        EXPECT_EQ(page->buttonsView()->frame().size.height, 0);
        EXPECT_EQ(page->scrollView()->contentSize().height, CGRectGetMaxY(page->buttonsView()->frame()));
    };
    check({page->frontSideController(), page->backSideController()});
    // The labels' own taps are the sides' tests; here their actions, each a
    // flip that ends within 0.6 s with the touches given back.
    page->frontSideController()->reservationDetailsTouched(nullptr);
    app_->advance(0.7);
    check({page->backSideController(), page->frontSideController()});
    EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
    page->backSideController()->mobileTicketTouched(nullptr);
    app_->advance(0.7);
    check({page->frontSideController(), page->backSideController()});
    EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
}

bool isIdentity(const CATransform3D& t) { return CATransform3DIsIdentity(t); }

// A page of WMRT01 in a frame of the host that shows all of the back (and
// its label) but not the front, which scrolls.
class TicketFlip : public TicketPages {
protected:
    std::shared_ptr<ORBTicketViewController> shortPage() {
        auto booking = BookingMO::findBookingWithPnr(NSStr("WMRT01"));
        auto page = ORBTicketViewController::init();
        page->populateWithSegmentFlight(booking->compileSegmentList().front(), booking->findFlightWithLegRef(1));
        page->initializeUI();
        page->view()->setFrame(CGRectMake(0, 0, 320, 300));
        page->scrollView()->setFrame(page->view()->bounds());
        show(page);
        // The barcode's arrival sizes the front (and so the scroll content).
        EXPECT_TRUE(waitWithClockFor([&] { return !page->frontSideController()->isDownloadingBarCode(); }));
        app_->advance(0.5);
        return page;
    }
    static bool ignoring() { return UIApplication::sharedApplication()->isIgnoringInteractionEvents(); }
};

// A scrolled page: 0.1 s to the top, a quarter turn of the front (ease-in),
// then the back turning in while the buttons view slides to its new place;
// taps meanwhile change nothing, touches work again once it has ended.
TEST_F(TicketFlip, AScrolledPageGoesToTheTopThenTurnsWhileTouchesAreIgnored) {
    auto page = shortPage();
    const auto front = page->frontSideController();
    const auto back = page->backSideController();
    const CGFloat scrolled = page->scrollView()->contentSize().height - 300;
    ASSERT_GT(scrolled, 60) << "the front side must be taller than the page";
    page->scrollView()->setContentOffset(CGPointMake(0, scrolled), false);
    app_->advance(0.1);
    app_->tap(front->reservationDetailsLabel());
    EXPECT_TRUE(ignoring());
    // The model is at the top at once; the screen moves there over 0.1 s.
    EXPECT_EQ(page->scrollView()->contentOffset().y, 0);

    struct Probe {
        double at;  // seconds after the tap
        const char* golden;
        bool frontShown;
    };
    const Probe probes[] = {
        {0.05, "flip-scrolling", true}, {0.225, "flip-edge-on", true}, {0.475, "flip-turning-in", false}};
    double now = 0;
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.golden);
        app_->advance(probe.at - now);
        now = probe.at;
        EXPECT_TRUE(ignoring());
        EXPECT_EQ(front->view()->superview() == page->mainPlaceholder(), probe.frontShown);
        EXPECT_EQ(back->view()->superview() == page->mainPlaceholder(), !probe.frontShown);
        if (probe.at < 0.1) {
            // Half-way to the top on the screen.
            const CGFloat shown = page->scrollView()->layer()->presentationLayer()->bounds().origin.y;
            EXPECT_GT(shown, 0);
            EXPECT_LT(shown, scrolled);
        }
        // The perspective from the turn's start, after the scroll.
        EXPECT_EQ(isIdentity(page->mainPlaceholder()->layer()->sublayerTransform()), probe.at < 0.1);
        EXPECT_TRUE(
            wayminder::testing::matchesGolden(screenPart(*page->view()), wayminder::testing::goldenPath(probe.golden)));
    }
    // Mid-turn the buttons view slides from under the front to under the back.
    const CGFloat target = CGRectGetMaxY(page->mainPlaceholder()->frame());
    EXPECT_EQ(page->buttonsView()->frame().origin.y, target);
    EXPECT_NE(page->buttonsView()->layer()->presentationLayer()->frame().origin.y, target);
    // A tap on the back's label during the turn is dropped.
    app_->tap(back->mobileTicketLabel());
    app_->advance(0.6 - now);
    EXPECT_FALSE(ignoring());
    EXPECT_EQ(back->view()->superview(), page->mainPlaceholder());
    EXPECT_EQ(back->parentViewController(), page);
    EXPECT_EQ(front->parentViewController(), nullptr);
    EXPECT_TRUE(isIdentity(back->view()->layer()->transform()));
    EXPECT_TRUE(isIdentity(front->view()->layer()->transform()));
    EXPECT_TRUE(isIdentity(page->mainPlaceholder()->layer()->sublayerTransform()));
    EXPECT_EQ(page->buttonsView()->layer()->presentationLayer()->frame().origin.y, target);
    app_->advance(0.5);
    EXPECT_EQ(back->view()->superview(), page->mainPlaceholder()) << "the tap during the turn was dropped";

    // At rest the back's label works: the page is at its top, so the turn starts on the next pass.
    app_->tap(back->mobileTicketLabel());
    EXPECT_TRUE(ignoring());
    app_->advance(0.26);
    EXPECT_EQ(front->view()->superview(), page->mainPlaceholder());
    app_->advance(0.3);
    EXPECT_FALSE(ignoring());
    EXPECT_TRUE(isIdentity(front->view()->layer()->transform()));
}

class DroppingOwner : public NSObject, public ORBTicketCollectionControllerDelegate {
public:
    bool respondsToTicketCollectionNeedsRebuildUI() const override { return true; }
    void ticketCollectionNeedsRebuildUI(ORBTicketCollectionController& collection) override {
        ++rebuilds;
        collection.view()->removeFromSuperview();
        collection.removeFromParentViewController();
    }
    int rebuilds = 0;
};

// A refresh that rebuilds the collection mid-flip drops the page; the turn
// still runs to its end, gives the touches back once, and lets the page go.
TEST_F(TicketFlip, ARebuildMidFlipStillGivesTheTouchesBack) {
    auto owner = std::make_shared<DroppingOwner>();
    std::weak_ptr<ORBTicketViewController> page;
    std::weak_ptr<UIViewController> front;
    {
        auto collection = collectionOf("WMRT01");
        collection->setDelegate(owner);
        collection->viewWillAppear(false);
        page = collection->ticketControllers().front();
        front = page.lock()->frontSideController();
        app_->tap(page.lock()->frontSideController()->reservationDetailsLabel());
        app_->advance(0.3);
        EXPECT_TRUE(ignoring());
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationRefreshBookingUI, NSStr("WMRT01"));
    }
    EXPECT_EQ(owner->rebuilds, 1);
    EXPECT_FALSE(page.expired()) << "the turn holds the page until its end";
    app_->advance(0.4);
    EXPECT_FALSE(ignoring());
    EXPECT_TRUE(page.expired());
    EXPECT_TRUE(front.expired());
    // Ended once: a further begin and end balance.
    UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
    EXPECT_TRUE(ignoring());
    UIApplication::sharedApplication()->endIgnoringInteractionEvents();
    EXPECT_FALSE(ignoring());
}

// Two travellers on two flights: four pages, by flight, the owner first.
TEST_F(TicketPages, TheCollectionHasAPagePerFlightAndTravellerInOrder) {
    auto collection = collectionOf("WMRT01");
    EXPECT_EQ(pagesOf(*collection), "1/Ada, 1/Brede, 2/Ada, 2/Brede");
    EXPECT_TRUE(collection->shouldHavePageControl());
    EXPECT_EQ(collection->pageControl()->numberOfPages(), 4);
    const auto& scroll = collection->scrollView();
    EXPECT_TRUE(scroll->isPagingEnabled());
    const CGFloat width = scroll->frame().size.width;
    EXPECT_EQ(scroll->frame().origin.y, CGRectGetMaxY(collection->pageControl()->frame()));
    EXPECT_EQ(scroll->contentSize().width, 4 * width);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(collection->ticketControllers()[i]->view()->frame().origin.x, width * static_cast<CGFloat>(i));
    }

    // A swipe ending between pages: the nearest, halves away from zero, within the pages.
    const struct {
        double pages;
        long index;
    } swipes[] = {{1.4, 1}, {1.5, 2}, {0.2, 0}, {3.6, 3}};
    for (const auto& swipe : swipes) {
        scroll->setContentOffset(CGPointMake(swipe.pages * width, 0));
        collection->scrollViewDidEndDecelerating(*scroll);
        EXPECT_EQ(collection->selectedTicketIndex(), swipe.index) << swipe.pages;
    }
    collection->hidePageControl();
    EXPECT_TRUE(collection->pageControl()->isHidden());
    collection->maybeShowPageControl();
    EXPECT_FALSE(collection->pageControl()->isHidden());
}

TEST_F(TicketPages, OnePageHasNoPageControlAndNoPaging) {
    auto collection = collectionOf("WMCI03");
    EXPECT_EQ(pagesOf(*collection), "1/Ada");
    EXPECT_FALSE(collection->shouldHavePageControl());
    collection->maybeShowPageControl();
    EXPECT_TRUE(collection->pageControl()->isHidden());
    EXPECT_FALSE(collection->scrollView()->isPagingEnabled());
    EXPECT_EQ(collection->scrollView()->frame().origin.y, collection->view()->bounds().origin.y + 10);
}

}  // namespace
}  // namespace ticket_side_tests

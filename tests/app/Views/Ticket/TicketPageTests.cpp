// The first forms of the ticket page and the ticket collection over stored
// bookings: the page's header, its two sides swapped by their labels and its
// sizes; the collection's pages in their order, its page control, paging and
// the page chosen after a swipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Helpers/ORBFormatAndStringHelper.h"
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
    // The labels' own taps are the sides' tests; here their actions.
    page->frontSideController()->reservationDetailsTouched(nullptr);
    app_->advance(0.2);
    check({page->backSideController(), page->frontSideController()});
    page->backSideController()->mobileTicketTouched(nullptr);
    app_->advance(0.2);
    check({page->frontSideController(), page->backSideController()});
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

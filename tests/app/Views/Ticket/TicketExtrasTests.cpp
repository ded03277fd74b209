// The ticket page's extras buttons over a stored slice: their layout from the
// entries (purchase-enabled only, none for an infant), a tap starting the
// right entry's web purchase, and an entry whose start address is no URL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSURL.h"
#include "TicketSideTest.h"
#include "UIKit/UIScrollView.h"
#include "Views/Ticket/ORBPurchaseAncillaryButton.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "Views/Ticket/ORBTicketViewController.h"

namespace ticket_side_tests {
namespace {

struct ExtrasEntry {
    bool enabled;
    const char* start;  // the entry's start address
};

class TicketExtras : public TicketSideTest {
protected:
    void SetUp() override {
        TicketSideTest::SetUp();
        logIn();
    }
    // The entries of WMRT01's first leg replaced by these, in this order;
    // with `infant`, the owner (traveller 1) becomes an infant.
    void storeEntries(const std::vector<ExtrasEntry>& entries, bool infant = false) {
        changeInBackground([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto booking = BookingMO::findByPnr(NSStr("WMRT01"), context);
            ASSERT_TRUE(booking);
            std::shared_ptr<SliceMO> slice;
            for (const auto& segment : booking->compileSegmentList())
                if (segment->legRefValue() == 1 && segment->paxRefValue() == 1) slice = segment->slice();
            ASSERT_TRUE(slice);
            for (const auto& old : objectsOfSet<PurchaseAncillaryButtonMO>(slice->buttonList()))
                context->deleteObject(old);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                auto entry = PurchaseAncillaryButtonMO::CDK_createInContext(context);
                const std::string n = std::to_string(i);
                entry->setOrderValue(static_cast<int32_t>(i));
                entry->setPurchaseEnabledValue(entries[i].enabled);
                entry->setText(NSStr("Extra " + n));
                entry->setPrice(NSStr("10" + n + " NOK"));
                entry->setStartUrl(entries[i].start ? NSStr(entries[i].start) : nullptr);
                entry->setGaCode(NSStr("extra-" + n));
                entry->setWebviewSuccessSignal(NSStr("/done-" + n));
                entry->setWebviewFailSignal(NSStr("/failed-" + n));
                entry->setSlice(slice);
            }
            if (infant) booking->firstTravellerWithPaxRef(1)->setPaxTypeValue(3);
        });
    }
    std::shared_ptr<ORBTicketViewController> page() {
        auto booking = BookingMO::findBookingWithPnr(NSStr("WMRT01"));
        auto page = ORBTicketViewController::init();
        for (const auto& segment : booking->compileSegmentList())
            if (segment->legRefValue() == 1 && segment->paxRefValue() == 1)
                page->populateWithSegmentFlight(segment, booking->findFlightWithLegRef(1));
        page->initializeUI();
        show(page);
        return page;
    }
    static std::shared_ptr<ORBPurchaseAncillaryButton> buttonAt(const ORBTicketViewController& page, std::size_t i) {
        return as<ORBPurchaseAncillaryButton>(page.buttonsView()->subviews().at(i));
    }
};

TEST_F(TicketExtras, OneButtonPerEnabledEntryUnderTheMainArea) {
    const char* url = "http://127.0.0.1:1/extras";
    const struct {
        const char* name;
        std::vector<ExtrasEntry> entries;
        bool infant;
        std::vector<CGFloat> ys;
        CGFloat height;
    } cases[] = {
        {"none", {}, false, {}, 0},
        {"one", {{true, url}}, false, {5}, 56},
        {"three", {{true, url}, {true, url}, {true, url}}, false, {5, 56, 107}, 158},
        {"disabled skipped", {{true, url}, {false, url}, {true, url}}, false, {5, 56}, 107},
        {"infant", {{true, url}, {true, url}}, true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeEntries(c.entries, c.infant);
        auto p = page();
        const auto& buttons = p->buttonsView()->subviews();
        ASSERT_EQ(buttons.size(), c.ys.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const CGRect frame = buttons[i]->frame();
            EXPECT_EQ(frame.origin.y, c.ys[i]);
            EXPECT_EQ(frame.origin.x, 0);
            EXPECT_EQ(frame.size.height, 46);
            EXPECT_EQ(frame.size.width, p->buttonsView()->frame().size.width);
            EXPECT_TRUE(as<ORBPurchaseAncillaryButton>(buttons[i]));
        }
        EXPECT_EQ(p->buttonsView()->frame().size.height, c.height);
        EXPECT_EQ(p->buttonsView()->frame().origin.y, CGRectGetMaxY(p->mainPlaceholder()->frame()));
        EXPECT_EQ(p->scrollView()->contentSize().height, CGRectGetMaxY(p->buttonsView()->frame()));
        // The turning card draws over the buttons.
        EXPECT_EQ(p->mainPlaceholder()->superview()->subviews().back(), p->mainPlaceholder());
        remove(p);
    }
}

// Enabled, disabled, enabled: the second button stands for the third entry,
// and its tap (through the button's own action) runs that entry's process
// in a new after-sale controller; a second tap replaces it.
TEST_F(TicketExtras, ATapStartsTheProcessOfItsEntry) {
    storeEntries({{true, "http://127.0.0.1:1/extras/0"},
                  {false, "http://127.0.0.1:1/extras/1"},
                  {true, "http://127.0.0.1:1/extras/2"}});
    auto p = page();
    ASSERT_EQ(p->buttonsView()->subviews().size(), 2u);
    EXPECT_FALSE(p->afterSaleController());
    buttonAt(*p, 1)->buttonTouched(nullptr);
    auto first = p->afterSaleController();
    ASSERT_TRUE(first);
    auto process = first->process();
    ASSERT_TRUE(process);
    ASSERT_TRUE(process->startURL());
    EXPECT_EQ(process->startURL()->absoluteString()->text(), "http://127.0.0.1:1/extras/2");
    EXPECT_EQ(textOf(process->analyticsCode()), "extra-2");
    EXPECT_EQ(textOf(process->successPattern()), "/done-2");
    EXPECT_EQ(textOf(process->failPattern()), "/failed-2");

    buttonAt(*p, 0)->buttonTouched(nullptr);
    ASSERT_TRUE(p->afterSaleController());
    EXPECT_NE(p->afterSaleController(), first);
    EXPECT_EQ(textOf(p->afterSaleController()->process()->analyticsCode()), "extra-0");

    // A button that is not in the buttons view starts nothing.
    auto stray = buttonAt(*p, 0);
    stray->removeFromSuperview();
    const auto kept = p->afterSaleController();
    p->purchaseAncillaryButtonTouched(stray);
    EXPECT_EQ(p->afterSaleController(), kept);
}

// Entries whose start address makes no URL: a button, but its tap starts nothing.
TEST_F(TicketExtras, AStartAddressThatIsNoURLStartsNothing) {
    storeEntries({{true, nullptr}, {true, ""}, {true, "http://[::1"}});
    auto p = page();
    ASSERT_EQ(p->buttonsView()->subviews().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        p->purchaseAncillaryButtonTouched(buttonAt(*p, i));
        EXPECT_FALSE(p->afterSaleController());
    }
}

// The end of a purchase: YES fetches the booking again and announces it with
// its reference; NO, a failed fetch and a page that has gone announce nothing.
TEST_F(TicketExtras, APurchaseThatWentThroughRefreshesAndAnnouncesTheBooking) {
    storeEntries({{true, "http://127.0.0.1:1/extras/0"}});
    auto p = page();
    p->purchaseAncillaryButtonTouched(buttonAt(*p, 0));
    ASSERT_TRUE(p->afterSaleController());
    // Taken before the next pass, on which a program without the web view
    // screen ends the visit with NO.
    const auto done = p->afterSaleController()->completion();
    ASSERT_TRUE(done);
    std::vector<std::string> posted;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNotificationRefreshBookingUI, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>& notification) {
            posted.push_back(textOf(as<NSString>(notification->object())));
        });
    const auto fetches = [] { return requestsTo("/V1/Travel/Booking"); };
    const auto before = fetches();

    done(false);
    app_->advance(0.5);
    EXPECT_EQ(fetches(), before);
    EXPECT_TRUE(posted.empty());

    done(true);
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    EXPECT_EQ(posted, (std::vector<std::string>{"WMRT01"}));
    EXPECT_EQ(fetches(), before + 1);

    demoBackend().script("V1/Travel/Booking", DemoAnswer::envelope(-8, "not found"));
    done(true);
    ASSERT_TRUE(waitFor([&] { return fetches() == before + 2; }));
    // Time for the answer to reach the main queue.
    (void)app_->waitFor([] { return false; }, 0.5);
    app_->advance(1);
    EXPECT_EQ(posted.size(), 1u);

    // The completion holds the page weakly: once it has gone, nothing starts.
    remove(p);
    std::weak_ptr<ORBTicketViewController> gone = p;
    p = nullptr;
    ASSERT_TRUE(gone.expired());
    done(true);
    app_->advance(1);
    EXPECT_EQ(fetches(), before + 2);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
}  // namespace ticket_side_tests

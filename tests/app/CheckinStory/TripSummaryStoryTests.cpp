// The trip summary told through the whole app: launched on a fresh home
// against the demo servers at the reference instant, with the remote
// configuration's web content views off, the family profile logged in and its
// bookings fetched; the folder of WMFC14 pushes the summary of the whole trip
// (both flights out, the way home by way of Oslo, Ada travelling with Mia). An
// extras purchase closed before it went through leaves everything as it was;
// one that goes through in the real web engine against the demo portal fetches
// the booking again, announces it, and the summary is replaced at once by one
// that shows the bag bought.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Cells/ORBTripSummaryEyeCandyCell.h"
#include "Cells/ORBTripSummaryPurchaseAncillaryCell.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/SMMenuController.h"
#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryEyeCandyCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"
#include "Controllers/WebView/ORBWebViewController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DemoBackend/DemoBackend.h"
#include "FamilyStoryTest.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "Views/Ticket/ORBPurchaseAncillaryButton.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "app/Controllers/TripSummary/SummaryRowText.h"
#include "app/Controllers/WebView/PortalPages.h"

namespace trip_summary_story_tests {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using trip_summary_tests::rowText;
using trip_summary_tests::textOf;

// Real-time bound for a web visit's pages: the engine starts processes of its own.
constexpr double kEngineWait = 240;
// The virtual time a screen's slide takes.
constexpr double kSlideTime = 1.0;

std::vector<std::string> sectionLines(const ORBTripSummaryViewController& summary, std::size_t section) {
    std::vector<std::string> lines;
    if (section >= summary.sections().size()) return lines;
    for (const auto& row : summary.sections()[section]) lines.push_back(rowText(row));
    return lines;
}

class TripSummaryStory : public family_story::FamilyStoryTest {
protected:
    void SetUp() override {
        FamilyStoryTest::SetUp();
        // The folder's full-trip button opens the summary, not the cached web page.
        servers_->appsAPI().setConfigurationValue("webcontentviewsenabled", "false");
    }
    std::shared_ptr<ORBTripSummaryViewController> shownSummary() const {
        return std::dynamic_pointer_cast<ORBTripSummaryViewController>(container()->topViewController());
    }
    // The web screen of the summary's running purchase.
    std::shared_ptr<ORBWebViewController> webScreen(
        const std::shared_ptr<ORBTripSummaryViewController>& summary) const {
        auto afterSale = summary ? summary->afterSaleController() : nullptr;
        return afterSale ? std::dynamic_pointer_cast<ORBWebViewController>(afterSale->webViewController()) : nullptr;
    }
    portal_pages::PortalPages pages(const std::shared_ptr<ORBTripSummaryViewController>& summary) {
        return portal_pages::PortalPages(
            *app_, [this, summary] { return webScreen(summary); }, kEngineWait, kSlideTime);
    }
    // Scrolls the summary's table to its end and lets it lay out.
    void scrollToEnd(ORBTripSummaryViewController& summary) {
        auto table = summary.tableView();
        ASSERT_TRUE(table);
        table->layoutIfNeeded();
        const CGFloat end = table->contentSize().height - table->bounds().size.height;
        table->setContentOffset(CGPointMake(0, end > 0 ? end : 0), false);
        app_->advance(0.5);
    }
    // The button of the offer with that text in the visible extras row.
    std::shared_ptr<ORBPurchaseAncillaryButton> offerButton(ORBTripSummaryViewController& summary,
                                                            const std::string& text) {
        const std::size_t last = summary.sections().size() - 1;
        auto cell = as<ORBTripSummaryPurchaseAncillaryCell>(summary.tableView()->cellForRowAtIndexPath(
            NSIndexPath::indexPathForRow(summary.sections()[last].size() - 1, last)));
        if (!cell) return nullptr;
        for (std::size_t i = 0; i < cell->buttonModels().size() && i < cell->buttonViews().size(); ++i)
            if (textOf(cell->buttonModels()[i]->text()) == text) return cell->buttonViews()[i];
        return nullptr;
    }
};

TEST_F(TripSummaryStory, TheFamilysSummaryOffersExtrasAndShowsTheBagBought) {
    ASSERT_NO_FATAL_FAILURE(launchWithFamilyBookings());

    // The folder's full-trip button pushes the summary.
    auto menu = container();
    auto folder = familyFolder();
    ASSERT_TRUE(folder && folder->displayFullTrippButton()) << app_->tree();
    app_->tap(folder->displayFullTrippButton());
    app_->advance(kSlideTime);
    auto summary = shownSummary();
    ASSERT_TRUE(summary) << app_->tree();
    EXPECT_EQ(textOf(summary->pnr()), "WMFC14");

    // Three sections, one per flight: Ada's fare on each; Oslo, a connection and
    // no route's end, has no destination record and so no name; the way home
    // stops over there. The offers: purchase-enabled, first of each text, by slice.
    const std::string ada = "Ada D*+Mia seat  bags 2 [1 x Checked bag 23 kg] [1 x Pet in cabin]";
    const std::string by = " by Operated by Quillfare";
    const std::vector<std::vector<std::string>> expected = {
        {"~", "fare Flex", "dep Bergen 15 Dec 15:41", "arr (nil) 15 Dec 16:36", "WM616 gate B4 terminal -" + by, ada,
         "Brede L seat  bags 0", "Sigrid D seat 14C bags 1", "~"},
        {"~", "fare Flex", "dep (nil) 15 Dec 18:11", "arr London 15 Dec 18:21", "WM637 gate - terminal 2" + by, ada,
         "Brede L seat  bags 0", "Sigrid D seat  bags 1", "~"},
        {"~", "fare Flex", "dep London 21 Dec 09:41", "via OSL Via", "arr Bergen 21 Dec 14:11",
         "WM638 gate - terminal 5" + by, ada, "Brede L seat  bags 0", "Sigrid D seat  bags 1", "~",
         "extras: Extra baggage Fast track"},
    };
    ASSERT_EQ(summary->sections().size(), expected.size());
    for (std::size_t section = 0; section < expected.size(); ++section)
        EXPECT_THAT(sectionLines(*summary, section), ElementsAreArray(expected[section])) << "section " << section;

    // The decorations: the banner first, the section heads, the final foot in the last section only.
    auto table = summary->tableView();
    ASSERT_TRUE(table);
    const struct {
        std::size_t section, row;
        CGFloat height;
        const char* shown;
    } decorations[] = {
        {0, 0, 35, "banner"}, {0, 8, 15, "foot"}, {1, 0, 15, "head"},
        {1, 8, 15, "foot"},   {2, 0, 15, "head"}, {2, 9, 35, "final foot"},
    };
    for (const auto& d : decorations) {
        SCOPED_TRACE(std::to_string(d.section) + "/" + std::to_string(d.row));
        auto path = NSIndexPath::indexPathForRow(d.row, d.section);
        EXPECT_EQ(summary->tableViewHeightForRowAtIndexPath(*table, path), d.height);
        auto cell = as<ORBTripSummaryEyeCandyCell>(summary->tableViewCellForRowAtIndexPath(*table, path));
        ASSERT_TRUE(cell);
        std::string shown;
        if (!cell->tableInfoHeader()->isHidden()) shown += "banner";
        if (!cell->headerCandy()->isHidden()) shown += "head";
        if (!cell->footerCandy()->isHidden()) shown += "foot";
        if (!cell->finalFooterCandy()->isHidden()) shown += "final foot";
        EXPECT_EQ(shown, d.shown);
    }
    // Two offers: 2 x 46 + 5 + 15.
    EXPECT_EQ(summary->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(10, 2)), 112);

    EXPECT_TRUE(screenMatches("trip-summary-top"));
    ASSERT_NO_FATAL_FAILURE(scrollToEnd(*summary));
    EXPECT_TRUE(screenMatches("trip-summary-end"));

    // An offer closed before it went through: nothing fetched, the same summary.
    const std::size_t fetchesBefore = requestsTo("V1/Travel/Booking");
    std::vector<std::string> announced;
    auto listener = std::make_shared<NSObject>();
    NSNotificationCenter::defaultCenter()->addObserver(
        listener,
        [&](const std::shared_ptr<NSNotification>& note) { announced.push_back(textOf(as<NSString>(note->object()))); },
        ORBNotificationRefreshBookingUI, nullptr);
    auto fastTrack = offerButton(*summary, "Fast track");
    ASSERT_TRUE(fastTrack);
    app_->tap(fastTrack);
    ASSERT_TRUE(pages(summary).waitForStartPage());
    ASSERT_TRUE(pages(summary).waitForPage("extras/fasttrack/WMFC14")) << pages(summary).pageURL();
    ASSERT_NO_FATAL_FAILURE(pages(summary).tapClose());
    app_->advance(2);
    EXPECT_EQ(shownSummary(), summary);
    EXPECT_EQ(requestsTo("V1/Travel/Booking"), fetchesBefore);
    EXPECT_TRUE(announced.empty());

    // The first bag: bought for Ada, the booking fetched once and announced;
    // a new summary replaces this one without a slide and shows the bag.
    auto bag = offerButton(*summary, "Extra baggage");
    ASSERT_TRUE(bag);
    app_->tap(bag);
    ASSERT_TRUE(pages(summary).waitForStartPage());
    ASSERT_NO_FATAL_FAILURE(pages(summary).chooseOneBag());
    pages(summary).pay("4111 1111 1111 1111");
    ASSERT_TRUE(pages(summary).waitForPage("extras/done")) << pages(summary).pageURL();
    ASSERT_NO_FATAL_FAILURE(pages(summary).tapClose());
    ASSERT_TRUE(app_->waitFor([&] { return shownSummary() && shownSummary() != summary; }, kEngineWait));
    auto rebuilt = shownSummary();
    // No clock has run since: without a slide the new summary alone is shown.
    EXPECT_TRUE(rebuilt->view()->window());
    EXPECT_FALSE(frontPage()->view()->window()) << "the front page slides out: the summary was pushed animated";
    EXPECT_FALSE(summary->view()->window());
    EXPECT_EQ(requestsTo("V1/Travel/Booking"), fetchesBefore + 1);
    EXPECT_THAT(announced, ElementsAre("WMFC14"));
    EXPECT_TRUE(std::find(menu->viewControllers().begin(), menu->viewControllers().end(), summary) ==
                menu->viewControllers().end())
        << "the old summary is gone";
    // Ada's second bag, on every flight of her ticket; nothing else changed.
    ASSERT_EQ(rebuilt->sections().size(), expected.size());
    for (std::size_t section = 0; section < expected.size(); ++section) {
        auto lines = expected[section];
        std::replace(lines.begin(), lines.end(), ada,
                     std::string("Ada D*+Mia seat  bags 2 [2 x Checked bag 23 kg] [1 x Pet in cabin]"));
        EXPECT_THAT(sectionLines(*rebuilt, section), ElementsAreArray(lines)) << "section " << section;
    }
    NSNotificationCenter::defaultCenter()->removeObserver(listener.get());
}

}  // namespace
}  // namespace trip_summary_story_tests

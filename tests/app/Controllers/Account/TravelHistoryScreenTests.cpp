// The travel history over the demo profile's past trips (log-in and history
// fetched from the demo apps API, as the profile screen fetches them) and over
// reservation shapes stored by the tests: its sections, rows, headers and the
// no-history panel, the store changes it follows while shown, and the ways a
// tapped row opens its booking's summary.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccountTest.h"
#include "AppTestSupport/AwaitCallBack.h"
#include "Cells/ORBTravelHistoryCell.h"
#include "Cells/ORBTravelHistorySectionHeader.h"
#include "Controllers/ORBTravelHistoryViewController.h"
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Modals/ORBMessageModal.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

namespace account_tests {
namespace history_screen_tests {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;
using wayminder::testing::screenBelowStatusBar;

// One row as the list shows it.
struct HistoryRow {
    std::string date, departs, from, arrives, to;
    double height;
    bool separator;
    bool operator==(const HistoryRow&) const = default;
};

// A travelled booking as the apps API answers it, under a reference no
// history row has.
constexpr const char* kAnotherTravelledBooking = R"({
  "Reference": "WMOTHR", "ChangeFlightEnabled": false, "IsTraveled": true, "HasCancelledFlights": false,
  "RouteList": [
    {"RouteId": "WMOTHR-1", "RouteRef": 1, "Origin": "OSL", "Destination": "BGO",
     "DepartureLocalDateTime": "2026-09-01T101500", "ArrivalLocalDateTime": "2026-09-01T110500",
     "OriginData": {"IataAirportCode": "OSL", "DisplayName": "Oslo"},
     "DestinationData": {"IataAirportCode": "BGO", "DisplayName": "Bergen"},
     "FlightList": [{"FlightCode": "WM611", "LegRef": 1, "Origin": "OSL", "Destination": "BGO",
                     "DepartureLocalDateTime": "2026-09-01T101500", "ArrivalLocalDateTime": "2026-09-01T110500"}]}
  ],
  "SliceList": [{"CheckinAllowed": false, "ButtonList": [], "SegmentList": [
    {"LegRef": 1, "PaxRef": 1, "TicketNumber": "0742100099311", "CheckinInfo": {"CheckinStatus": 0}}]}],
  "TravellerList": [{"PaxRef": 1, "PaxType": 1, "FirstName": "Ada", "LastName": "Nordvik", "Gender": 1,
                     "IsBookingOwner": true}]
})";

std::ostream& operator<<(std::ostream& out, const HistoryRow& row) {
    return out << "{" << row.date << " | " << row.departs << " " << row.from << " -> " << row.arrives << " " << row.to
               << " | " << row.height << (row.separator ? " separator" : "") << "}";
}

std::string historyLabelText(const std::shared_ptr<UILabel>& label) {
    return label ? textOf(label->text()) : "(no label)";
}

class TravelHistoryScreen : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        forgetTitleBookings();
    }
    // The history refresh the profile screen starts.
    void fetchHistory() {
        AwaitCallBack call;
        (void)ORBTravelManager::getBookingsCallBack(call.callBack());
        ASSERT_TRUE(call.wait("the history").success);
        finishBackgroundSaves();
        app_->advance(1.0);
    }
    void showHistory() {
        history_ = UIViewController::make<ORBTravelHistoryViewController>();
        push(history_);
        app_->advance(0.5);
        table_ = history_->tableView();
        ASSERT_TRUE(table_);
    }

    std::vector<std::vector<HistoryRow>> rows() {
        std::vector<std::vector<HistoryRow>> all;
        auto& table = *table_;
        for (std::size_t section = 0; section < history_->numberOfSectionsInTableView(table); ++section) {
            all.emplace_back();
            for (std::size_t row = 0; row < history_->tableViewNumberOfRowsInSection(table, section); ++row) {
                auto path = NSIndexPath::indexPathForRow(row, section);
                auto cell = as<ORBTravelHistoryCell>(history_->tableViewCellForRowAtIndexPath(table, path));
                EXPECT_TRUE(cell) << section << "/" << row;
                if (!cell) continue;
                const double height = history_->tableViewHeightForRowAtIndexPath(table, path).value_or(-1);
                // The bottom background belongs to the last row, its frame to the row's height.
                const auto background = cell->mainContentBackground();
                EXPECT_EQ(background->frame().size.height, height);
                EXPECT_EQ(background->image()->name(), height == kORBTravelHistoryLastRowHeight
                                                           ? "cell_bg_travelhistory_bottom.png"
                                                           : "cell_bg_travelhistory_content.png");
                all.back().push_back({historyLabelText(cell->dateLabel()), historyLabelText(cell->originTime()),
                                      historyLabelText(cell->originCity()), historyLabelText(cell->destinationTime()),
                                      historyLabelText(cell->destinationCity()), height,
                                      !cell->horizontalSeparator()->isHidden()});
            }
        }
        return all;
    }
    std::vector<std::string> headers() {
        std::vector<std::string> titles;
        auto& table = *table_;
        for (std::size_t section = 0; section < history_->numberOfSectionsInTableView(table); ++section) {
            EXPECT_EQ(history_->tableViewHeightForHeaderInSection(table, section), kORBTravelHistoryHeaderHeight);
            auto header = as<ORBTravelHistorySectionHeader>(history_->tableViewViewForHeaderInSection(table, section));
            titles.push_back(header ? historyLabelText(header->textLabel()) : "(no header)");
        }
        return titles;
    }
    // Where the panel is and how it shows: "" when it is not on the screen.
    std::string panel() {
        auto view = history_->noHistoryView();
        if (!view->superview()) return "";
        return "y " + std::to_string(static_cast<int>(view->frame().origin.y)) + " alpha " +
               std::to_string(static_cast<int>(view->alpha() * 10));
    }

    // A row stored in the main context; without departure days it has no dates.
    void storeRow(const std::string& pnr, int order, const char* from, const char* to,
                  std::optional<double> departureDays) {
        storeRowIn(context_, pnr, order, from, to, departureDays);
    }
    static void storeRowIn(const std::shared_ptr<NSManagedObjectContext>& context, const std::string& pnr, int order,
                           const char* from, const char* to, std::optional<double> departureDays) {
        auto row = ArchivedBookingSummaryMO::createInContext(context);
        row->setPnr(NSStr(pnr));
        row->setOrderValue(static_cast<int16_t>(order));
        if (departureDays) {
            auto departure = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(front_page_tests::kNow) +
                                                                   *departureDays * 86400);
            row->setDepartureScheduledLocalDateTime(departure);
            row->setArrivalScheduledLocalDateTime(departure->dateByAddingTimeInterval(2 * 3600));
        }
        if (from) row->setOriginData(airport(context, from));
        if (to) row->setDestinationData(airport(context, to));
    }
    // A place of its own for each row, as the history answer maps them.
    static std::shared_ptr<DestinationMO> airport(const std::shared_ptr<NSManagedObjectContext>& context,
                                                  const char* name) {
        auto made = DestinationMO::createInContext(context);
        made->setDisplayName(NSStr(name));
        return made;
    }
    // A background save that runs `change`, waited for.
    void saveInBackground(const std::function<void(const std::shared_ptr<NSManagedObjectContext>&)>& change,
                          const std::string& what) {
        bool saved = false;
        CDKCoreDataAction::saveDataInBackgroundWithBlock(change, [&saved] { saved = true; });
        await([&saved] { return saved; }, what);
    }
    // The download of the row's booking, held until the loader has been seen.
    // The server counts every download it held in this test, released ones too: this tap's is the next one.
    // (Waiting for the first again would pass at once for a second tap, and a release sent before its
    // download arrived would leave that download held.)
    void tapRowWithHeldDownload(std::size_t row, std::size_t section) {
        demoBackend().script("V1/Travel/Booking", DemoAnswer::endpoint().held());
        app_->tap(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
        const std::size_t held = ++heldDownloads_;
        ASSERT_TRUE(app_->waitFor(
            [held] { return demoBackend().waitUntilHeld("V1/Travel/Booking", held, std::chrono::milliseconds(0)); },
            20));
        app_->advance(0.1);
        EXPECT_TRUE(loaderShown());
    }
    std::vector<TestRequest> bookingDownloads() const {
        std::vector<TestRequest> found;
        for (const auto& request : requestsTo("/V1/Travel/Booking"))
            if (request.path == "/V1/Travel/Booking") found.push_back(request);
        return found;
    }
    std::shared_ptr<UIViewController> top() const { return menu_->viewControllers().back(); }

    std::shared_ptr<ORBTravelHistoryViewController> history_;
    std::shared_ptr<UITableView> table_;
    std::size_t heldDownloads_ = 0;
};

// The demo profile's history: three reservations in ascending `order` (WMHX11
// 0, WMTV06 1, WMHZ12 3), each one's flights by scheduled departure, its
// header the route of its first flight; heights, backgrounds and separators by
// place; the text title and the back button.
TEST_F(TravelHistoryScreen, ListsEachPastReservationAsASectionOfItsFlights) {
    logInDemoProfile();
    fetchHistory();
    showHistory();
    EXPECT_EQ(headers(), (std::vector<std::string>{"London - Oslo", "Oslo - Delhi", "Oslo - Bergen"}));
    const std::vector<std::vector<HistoryRow>> expected = {
        {{"10 November  2026", "09:41", "London", "13:41", "Oslo", 66, false},
         {"25 November  2026", "10:41", "Oslo", "11:41", "London", 76, true}},
        {{"15 November  2026", "10:41", "Oslo", "23:11", "Delhi", 76, false}},
        {{"14 October  2026", "10:41", "Oslo", "11:31", "Bergen", 66, false},
         {"16 October  2026", "10:41", "Bergen", "11:36", "Oslo", 76, true}}};
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(panel(), "") << "rows were there when it appeared";

    auto item = history_->navigationItem();
    EXPECT_EQ(textOf(history_->titleString()), "Travel history");
    EXPECT_TRUE(item->hidesBackButton());
    EXPECT_FALSE(item->rightBarButtonItem());
    ASSERT_TRUE(item->leftBarButtonItem());
    EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("travel-history")));

    as<UIButton>(item->leftBarButtonItem()->customView())->sendActionsForControlEvents(UIControlEventTouchUpInside);
    app_->advance(1.0);
    EXPECT_NE(top(), history_) << "back pops the list";
}

// Reservation shapes stored directly: one flight, three flights, and two
// reservations whose `order` runs against their dates (order decides); a row
// without places shows empty texts.
TEST_F(TravelHistoryScreen, SectionsFollowOrderAndRowsTheirPlaceInTheSection) {
    storeRow("WMONE1", 2, "Oslo", "Bergen", -10);
    storeRow("WMTRI3", 1, "Bergen", "Oslo", -40);
    storeRow("WMTRI3", 1, "Oslo", "London", -39);
    storeRow("WMTRI3", 1, "London", "Oslo", -30);
    storeRow("WMBARE", 5, nullptr, nullptr, -100);
    ASSERT_TRUE(CDK_save(context_));
    showHistory();
    EXPECT_EQ(headers(), (std::vector<std::string>{"Bergen - Oslo", "Oslo - Bergen", " - "}));
    std::vector<std::vector<double>> heights;
    std::vector<std::vector<bool>> separators;
    std::vector<std::string> cities;
    for (const auto& section : rows()) {
        heights.emplace_back();
        separators.emplace_back();
        for (const auto& row : section) {
            heights.back().push_back(row.height);
            separators.back().push_back(row.separator);
            cities.push_back(row.from + ">" + row.to);
        }
    }
    EXPECT_EQ(heights, (std::vector<std::vector<double>>{{66, 66, 76}, {76}, {76}}));
    EXPECT_EQ(separators, (std::vector<std::vector<bool>>{{false, true, true}, {false}, {false}}));
    EXPECT_EQ(cities, (std::vector<std::string>{"Bergen>Oslo", "Oslo>London", "London>Oslo", "Oslo>Bergen", ">"}));
}

// An empty history shows the panel 50 points below the top; the history that
// arrives while the list is shown fades its sections in and takes the panel
// away; a later save that removes one reservation and adds another changes
// whole sections without upsetting the table, and one that removes every row
// brings the panel back.
TEST_F(TravelHistoryScreen, FollowsTheStoreWhileShownAndJudgesThePanelAgain) {
    logInDemoProfile();
    showHistory();
    EXPECT_EQ(panel(), "y 50 alpha 10");
    EXPECT_EQ(historyLabelText(history_->headerLabel()), "No registered bookings");

    fetchHistory();
    EXPECT_EQ(table_->numberOfSections(), 3u);
    EXPECT_EQ(table_->visibleCells().size(), 5u);
    EXPECT_EQ(panel(), "") << "rows arrived while shown";

    bool saved = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto gone = ArchivedBookingSummaryMO::findAllInContext(context);
            for (std::size_t i = 0; i < gone->count(); ++i) {
                auto row = as<ArchivedBookingSummaryMO>(gone->objectAtIndex(i));
                if (textOf(row->pnr()) == "WMTV06") context->deleteObject(row);
            }
            auto added = ArchivedBookingSummaryMO::createInContext(context);
            added->setPnr(NSStr("WMNEW1"));
            added->setOrderValue(2);
            added->setFlightCode(NSStr("WM777"));
        },
        [&saved] { saved = true; });
    await([&saved] { return saved; }, "the history save");
    EXPECT_EQ(table_->numberOfSections(), 3u);
    EXPECT_EQ(table_->numberOfRowsInSection(1), 1u);
    EXPECT_EQ(headers()[1], " - ") << "WMNEW1's section took WMTV06's place";

    saved = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [](const std::shared_ptr<NSManagedObjectContext>& context) {
            (void)ArchivedBookingSummaryMO::truncateAllInContext(context);
        },
        [&saved] { saved = true; });
    await([&saved] { return saved; }, "the emptying save");
    EXPECT_EQ(table_->numberOfSections(), 0u);
    EXPECT_EQ(panel(), "y 50 alpha 10");
}

// A stored booking's summary opens at once, without the loader or a request;
// one not stored is downloaded under the loader first (WMHX11, stored as
// travelled); one the backend no longer has (WMHZ12, -21) shows the box with
// the server's text and the list stays.
TEST_F(TravelHistoryScreen, ATappedRowOpensItsBookingsSummaryDownloadingItWhenNotStored) {
    logInDemoProfile();
    fetchAllBookings();
    fetchHistory();
    ASSERT_TRUE(BookingMO::findBookingWithPnr(NSStr("WMTV06")));
    ASSERT_FALSE(BookingMO::findBookingWithPnr(NSStr("WMHX11")));
    showHistory();
    demoBackend().clearRequests();

    const auto select = [this](std::size_t row, std::size_t section) {
        app_->tap(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
    };
    select(0, 1);
    EXPECT_FALSE(loaderShown());
    app_->advance(1.0);
    auto summary = as<ORBTripSummaryViewController>(top());
    ASSERT_TRUE(summary);
    EXPECT_EQ(textOf(summary->pnr()), "WMTV06");
    EXPECT_EQ(summary->delegate().get(), static_cast<ORBTripSummaryViewControllerDelegate*>(history_.get()));
    EXPECT_TRUE(bookingDownloads().empty());
    (void)menu_->popViewControllerAnimated(false);
    app_->advance(1.0);

    // The download held until the loader has been seen.
    tapRowWithHeldDownload(0, 2);
    demoBackend().release("V1/Travel/Booking");
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the refused download");
    EXPECT_EQ(messages(), std::vector<std::string>{"Could not download the booking | No booking has this reference."});
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(top(), history_);
    closeBoxes();

    tapRowWithHeldDownload(1, 0);
    demoBackend().release("V1/Travel/Booking");
    await([this] { return top() != history_; }, "the downloaded booking's summary");
    ASSERT_EQ(bookingDownloads().size(), 2u);
    summary = as<ORBTripSummaryViewController>(top());
    ASSERT_TRUE(summary);
    EXPECT_EQ(textOf(summary->pnr()), "WMHX11");
    auto stored = BookingMO::findBookingWithPnr(NSStr("WMHX11"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isTraveledValue());
    EXPECT_FALSE(loaderShown());
    EXPECT_TRUE(messages().empty());

    // A rebuild request replaces the summary without animation.
    history_->tripSummaryViewNeedsRebuildUI(summary);
    auto rebuilt = as<ORBTripSummaryViewController>(top());
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, summary);
    EXPECT_EQ(menu_->viewControllers().size(), 3u) << "welcome, history, the new summary";
}

// Rows as a history answer may leave them: `order` negative (down to the
// smallest the store keeps), one `order` shared by two reservations, rows
// without dates, a row without places or dates. The sections still follow
// `order`; two reservations under one `order` share its section by departure;
// whatever a row lacks shows as empty text; and each row downloads its own
// reservation, whichever section it landed in.
TEST_F(TravelHistoryScreen, RowsWithOddOrderOrMissingDataKeepTheirPlaceAndTheirOwnReference) {
    storeRow("WMNEG1", -3, "Oslo", "Bergen", -10);
    storeRow("WMSHRA", 4, "Bergen", "Oslo", -20);
    storeRow("WMSHRB", 4, "London", "Oslo", -25);
    storeRow("WMNODT", 0, "Oslo", "London", std::nullopt);
    storeRow("WMNONE", -32768, nullptr, nullptr, std::nullopt);
    ASSERT_TRUE(CDK_save(context_));
    showHistory();
    EXPECT_EQ(headers(), (std::vector<std::string>{" - ", "Oslo - Bergen", "Oslo - London", "London - Oslo"}));

    // What each row shows, with "date" and "times" standing for texts that are there.
    std::vector<std::string> shown;
    for (const auto& section : rows())
        for (const auto& row : section)
            shown.push_back(row.from + ">" + row.to + (row.date.empty() ? "" : " date") +
                            (row.departs.empty() && row.arrives.empty() ? "" : " times") + " " +
                            std::to_string(static_cast<int>(row.height)) + (row.separator ? " separator" : ""));
    EXPECT_EQ(shown, (std::vector<std::string>{"> 76", "Oslo>Bergen date times 76", "Oslo>London 76",
                                               "London>Oslo date times 66", "Bergen>Oslo date times 76 separator"}));
    EXPECT_EQ(panel(), "");

    // The second row of the shared section is WMSHRA's: its download asks for WMSHRA.
    demoBackend().clearRequests();
    app_->tap(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 3)));
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the refused download");
    auto downloads = bookingDownloads();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(textOf(bodyOf(downloads[0])->objectForKey("pnr")), "WMSHRA");
    EXPECT_EQ(messages(), std::vector<std::string>{"Could not download the booking | No booking has this reference."});
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(top(), history_);
}

// 2,000 rows: 1,000 stored before the list shows (even `order`s), 1,000 more
// arriving by one background save while it is shown (odd `order`s, so every
// new section lands between two old ones). The table takes the change
// without raising, counts every row, and scrolls to the end, where the last
// reservation's last row closes the content.
TEST_F(TravelHistoryScreen, TwoThousandRowsHalfOfThemArrivingWhileShownScrollToTheEnd) {
    constexpr int kReservations = 500;
    constexpr int kFlights = 4;
    for (int reservation = 0; reservation < kReservations; reservation += 2)
        for (int flight = 0; flight < kFlights; ++flight)
            storeRow("WMA" + std::to_string(reservation), reservation, "Oslo", "Bergen",
                     -1000.0 + reservation + flight * 0.1);
    ASSERT_TRUE(CDK_save(context_));
    showHistory();
    EXPECT_EQ(table_->numberOfSections(), static_cast<std::size_t>(kReservations / 2));

    saveInBackground(
        [](const std::shared_ptr<NSManagedObjectContext>& context) {
            for (int reservation = 1; reservation < kReservations; reservation += 2)
                for (int flight = 0; flight < kFlights; ++flight)
                    storeRowIn(context, "WMB" + std::to_string(reservation), reservation, "Tromsø", "Oslo",
                               -1000.0 + reservation + flight * 0.1);
        },
        "the save of 1,000 rows");
    ASSERT_EQ(table_->numberOfSections(), static_cast<std::size_t>(kReservations));
    std::size_t rows = 0;
    for (std::size_t section = 0; section < table_->numberOfSections(); ++section) {
        EXPECT_EQ(table_->numberOfRowsInSection(section), static_cast<std::size_t>(kFlights)) << section;
        rows += table_->numberOfRowsInSection(section);
    }
    EXPECT_EQ(rows, 2000u);
    EXPECT_EQ(textOf(history_->tableViewTitleForHeaderInSection(*table_, 1)), "Tromsø - Oslo");
    EXPECT_EQ(textOf(history_->tableViewTitleForHeaderInSection(*table_, 2)), "Oslo - Bergen");

    const auto last = NSIndexPath::indexPathForRow(kFlights - 1, kReservations - 1);
    table_->scrollToRowAtIndexPath(last, UITableViewScrollPositionBottom, false);
    app_->advance(0.5);
    const double content =
        kReservations *
        (kORBTravelHistoryHeaderHeight + (kFlights - 1) * kORBTravelHistoryRowHeight + kORBTravelHistoryLastRowHeight);
    EXPECT_EQ(table_->contentSize().height, content);
    const CGRect lastRow = table_->rectForRowAtIndexPath(last);
    EXPECT_EQ(lastRow.origin.y + lastRow.size.height, content);
    auto cell = as<ORBTravelHistoryCell>(table_->cellForRowAtIndexPath(last));
    ASSERT_TRUE(cell) << "the last row is on the screen";
    EXPECT_EQ(historyLabelText(cell->originCity()), "Tromsø");
    EXPECT_EQ(cell->mainContentBackground()->image()->name(), "cell_bg_travelhistory_bottom.png");
    EXPECT_EQ(panel(), "");
}

// A download that outlives its row: the history save deletes the tapped
// reservation while its download runs; the list loses the section without
// raising, and the answer still opens the reservation the traveller tapped.
// Then a download answered with a booking under another reference: the
// "could not download" box with the answer's (empty) text, nothing pushed,
// the tapped reservation not stored.
TEST_F(TravelHistoryScreen, ADownloadOutlivingItsRowOrAnsweringAnotherBooking) {
    logInDemoProfile();
    fetchHistory();
    showHistory();
    ASSERT_EQ(headers(), (std::vector<std::string>{"London - Oslo", "Oslo - Delhi", "Oslo - Bergen"}));

    tapRowWithHeldDownload(1, 0);  // WMHX11's homeward flight
    saveInBackground(
        [](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto all = ArchivedBookingSummaryMO::findAllInContext(context);
            for (std::size_t i = 0; i < all->count(); ++i) {
                auto row = as<ArchivedBookingSummaryMO>(all->objectAtIndex(i));
                if (textOf(row->pnr()) == "WMHX11") context->deleteObject(row);
            }
        },
        "the save deleting WMHX11");
    EXPECT_EQ(headers(), (std::vector<std::string>{"Oslo - Delhi", "Oslo - Bergen"}));
    EXPECT_TRUE(loaderShown());
    demoBackend().release("V1/Travel/Booking");
    await([this] { return top() != history_; }, "the downloaded booking's summary");
    auto summary = as<ORBTripSummaryViewController>(top());
    ASSERT_TRUE(summary);
    EXPECT_EQ(textOf(summary->pnr()), "WMHX11");
    EXPECT_FALSE(loaderShown());
    (void)menu_->popViewControllerAnimated(false);
    app_->advance(1.0);

    demoBackend().script(
        "V1/Travel/Booking",
        DemoAnswer::envelope(0, "", std::string(R"({"booking": [)") + kAnotherTravelledBooking + "]}"));
    app_->tap(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)));  // WMHZ12
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the download's answer");
    EXPECT_EQ(messages(), std::vector<std::string>{"Could not download the booking | "});
    EXPECT_EQ(top(), history_);
    EXPECT_FALSE(loaderShown());
    EXPECT_FALSE(BookingMO::findBookingWithPnr(NSStr("WMHZ12")));
    closeBoxes();
}

}  // namespace history_screen_tests
}  // namespace account_tests

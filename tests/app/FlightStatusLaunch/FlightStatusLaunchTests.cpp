// The road a user takes to flight status in the launched app: the side menu's
// flight status entry, a query typed into the search field, a nearby airport
// chosen, its arrivals and then its departures, three days forward and back
// again, and back to the search, which now lists the airport among the recent
// searches. The demo apps API and the app's clock stand at the same instant,
// so that the board's "today" and its paging window are the ones asked for.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AppLaunchSupport/AppLaunchTest.h"
#include "AppLaunchSupport/SideMenu.h"
#include "Cells/ORBSearchOptionsCell.h"
#include "Cells/ORBSubMenuCell.h"
#include "Controllers/FindFlight/ORBSearchFlightResultViewController.h"
#include "Controllers/FindFlight/ORBSearchFlightStatusViewController.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/SMMenuController.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace flight_status_launch_tests {

// 2026-12-15 10:00:00 UTC, 11:00 in Oslo.
constexpr std::time_t kNow = 1797328800;
// Real-time bound for what the servers answer at their own pace.
constexpr double kNetworkWait = 60;
// The panels' slide.
constexpr double kSlide = 0.3;
// The search screen's sections.
constexpr std::size_t kNearby = 1, kHistory = 2;

std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// The search screen's rows of a section as their dark texts.
std::vector<std::string> darkTexts(ORBSearchFlightStatusViewController& search, std::size_t section) {
    std::vector<std::string> texts;
    auto table = search.tblView();
    for (std::size_t row = 0; row < table->numberOfRowsInSection(section); ++row) {
        auto cell = std::dynamic_pointer_cast<ORBSearchOptionsCell>(
            table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
        texts.push_back(cell ? textOf(cell->darkLabel()->text()) : "(no cell)");
    }
    return texts;
}

class FlightStatusTour : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        // At Gardermoen, so that Oslo is the nearest airport.
        environment_.set("WAYMINDER_LOCATION", "60.1976,11.1004");
        servers_->appsAPI().setNow(std::chrono::system_clock::from_time_t(kNow));
    }
    // Waits for the board's answer and lets the reload and the scroll end.
    void waitForBoard(ORBSearchFlightResultViewController& board) {
        ASSERT_TRUE(app_->waitFor([&board] { return !board.isSearching(); }, kNetworkWait)) << "the board's answer";
        app_->advance(1.0);
    }
    std::string header(ORBSearchFlightResultViewController& board) const { return textOf(board.headerLabel()->text()); }
    // The DelayInfoAirport requests' paths after the airport, in order ("2026-12-15/Arrivals").
    std::vector<std::string> boardRequests() const {
        const std::string marker = "V1/Travel/DelayInfoAirport/OSL/";
        std::vector<std::string> paths;
        for (const auto& request : servers_->appsAPI().requests()) {
            const auto at = request.target.find(marker);
            if (at == std::string::npos) continue;
            const std::string rest = request.target.substr(at + marker.size());
            // The date and the direction; what follows them is the app's version and language.
            const auto second = rest.find('/', rest.find('/') + 1);
            paths.push_back(rest.substr(0, second));
        }
        return paths;
    }
};

TEST_F(FlightStatusTour, FromTheMenuToAnAirportsBoardAndBackToTheSearchWithItsHistoryRow) {
    launch(NSDate::dateWithTimeIntervalSince1970(double(kNow)));
    ASSERT_NO_FATAL_FAILURE(continueWithoutProfile());
    auto menu = std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    ASSERT_TRUE(menu);
    auto subMenu = std::dynamic_pointer_cast<ORBSubMenuViewController>(menu->leftController());
    ASSERT_TRUE(subMenu);

    // The menu's flight status entry makes the search the root screen.
    auto menuButton = barButton(*menu, true);
    ASSERT_TRUE(menuButton);
    app_->tap(menuButton);
    app_->advance(kSlide + 0.1);
    ASSERT_TRUE(menu->showingLeftView());
    app_->tap(subMenuRow(*subMenu, 4));
    app_->advance(kSlide + 0.1);
    auto search = std::dynamic_pointer_cast<ORBSearchFlightStatusViewController>(menu->topViewController());
    ASSERT_TRUE(search);
    EXPECT_FALSE(menu->showingLeftView());

    // A fresh home has no destination list: the nearby section waits for it, nearest first.
    ASSERT_TRUE(app_->waitFor([&] { return !search->isSearchingForNearbyAirports(); }, kNetworkWait));
    app_->advance(0.5);
    EXPECT_EQ(darkTexts(*search, kNearby), (std::vector<std::string>{"Oslo", "Sandefjord", "Bergen"}));
    EXPECT_EQ(search->tblView()->numberOfRowsInSection(kHistory), 0u);

    // Typing narrows the live list.
    app_->tap(search->userQuery());
    ASSERT_TRUE(app_->type("os"));
    app_->advance(0.5);
    EXPECT_EQ(darkTexts(*search, 0), std::vector<std::string>{"Oslo"});

    // The nearest airport's row opens its board: today's arrivals.
    app_->tap(search->tblView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, kNearby)));
    app_->advance(0.5);
    auto board = std::dynamic_pointer_cast<ORBSearchFlightResultViewController>(menu->topViewController());
    ASSERT_TRUE(board);
    EXPECT_EQ(textOf(board->query()), "OSL");
    waitForBoard(*board);
    EXPECT_EQ(header(*board), "To Oslo Today");
    EXPECT_GT(board->resultTbl()->numberOfRowsInSection(0), 1u);

    // The departures of the same day.
    app_->tap(board->departureSearchButton());
    waitForBoard(*board);
    EXPECT_EQ(header(*board), "From Oslo Today");
    EXPECT_FALSE(board->departureSearchButton()->isEnabled());
    EXPECT_TRUE(board->arrivalSearchButton()->isEnabled());

    // Three days forward, the last one the window allows, and back to today.
    const struct {
        bool forward;
        const char* header;
        bool previous, next;
    } pages[] = {
        {true, "From Oslo Tomorrow", true, true},           {true, "From Oslo 17 December  2026", true, true},
        {true, "From Oslo 18 December  2026", true, false}, {false, "From Oslo 17 December  2026", true, true},
        {false, "From Oslo Tomorrow", true, true},          {false, "From Oslo Today", false, true},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.header);
        auto button = page.forward ? board->nextButton() : board->previousButton();
        ASSERT_TRUE(button->isEnabled());
        app_->tap(button);
        waitForBoard(*board);
        EXPECT_EQ(header(*board), page.header);
        EXPECT_EQ(board->previousButton()->isEnabled(), page.previous);
        EXPECT_EQ(board->nextButton()->isEnabled(), page.next);
        EXPECT_GT(board->resultTbl()->numberOfRowsInSection(0), 1u) << "every day has departures";
    }
    const std::vector<std::string> requested{"2026-12-15/Arrivals",   "2026-12-15/Departures", "2026-12-16/Departures",
                                             "2026-12-17/Departures", "2026-12-18/Departures", "2026-12-17/Departures",
                                             "2026-12-16/Departures", "2026-12-15/Departures"};
    EXPECT_EQ(boardRequests(), requested);

    // The bar's back button returns to the search, whose history now holds Oslo.
    auto back = board->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back && back->customView());
    app_->tap(back->customView());
    app_->advance(0.6);
    ASSERT_EQ(menu->topViewController(), search);
    ASSERT_TRUE(app_->waitFor([&] { return search->tblView()->numberOfRowsInSection(kHistory) == 1; }, kNetworkWait));
    EXPECT_EQ(darkTexts(*search, kHistory), std::vector<std::string>{"Oslo"});
}

}  // namespace flight_status_launch_tests

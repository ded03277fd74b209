// The flight status of one airport: the arrivals or the departures of one UTC
// day, as the backend reports them, one row per flight with its times, the
// other airport and a status text whose colour (and a struck-through time)
// tells delayed, cancelled, completed and normal flights apart. The direction
// buttons sit in the navigation bar; the header pages a day back (not before
// today) or forward (up to the third day after today). The search screen
// pushes it for an airport's IATA code with query type 0, the only type that
// fetches anything.
//
// Every appearance searches again. A search empties the header and reloads
// the table, which then shows one searching row; its answer fills the header,
// the rows and the paging buttons. Searches are numbered and only the newest
// one's answer is shown: requests are never cancelled, and without the number
// a late answer after quick paging would show one day's flights under the
// header of another.
//
// The first answer with flights enters the airport into the search history
// (at most 7 rows, the eighth replacing the one searched longest ago).
//
// The title type is 0 (the screen's own title view, the direction buttons)
// for query type 0 and the logo for any other type: with the logo type the
// side-menu container would put the logo back over the direction buttons at
// every title refresh. Main thread only, the service's callback included.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/ORBViewController.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"

class DestinationMO;
class FlightMO;
class NSArray;
class NSDate;
class UIButton;
class UILabel;
class UITableView;
class UITableViewCell;
class UIView;

class ORBSearchFlightResultViewController : public ORBViewController,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate {
public:
    // The directions of fromOrTO.
    static constexpr int32_t kArrivals = 0;
    static constexpr int32_t kDepartures = 1;

    // Made from the interface file "ORBSearchFlightResult" for an airport's
    // code: arrivals of today, the stored destinations read once for names.
    static std::shared_ptr<ORBSearchFlightResultViewController> initWithSearch(const std::shared_ptr<NSString>& query,
                                                                               int32_t type);
    std::string className() const override { return "ORBSearchFlightResultViewController"; }

    void viewDidLoad() override;
    // Searches, then dresses the navigation bar: back and refresh buttons, the
    // system back button hidden, the title view.
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    // Asks for the day's flights of the current direction (query type 0 only;
    // any other type stays searching).
    void runSearch();
    void refreshSearch();
    // Pops the screen, animated.
    void back();
    // The direction buttons: nothing when the direction is already the one asked for.
    void setDepartureSearch(const id& sender);
    void setArrivalSearch(const id& sender);
    // The paging buttons: the neighbouring day, when the paging rule allows it.
    void gotoPreviousDay();
    void gotoNextDay();
    // The paging rule for the shown day and the present moment.
    bool previous() const;
    bool next() const;
    void statusNextButton(bool enabled);
    void statusPreviousButton(bool enabled);

    // The first stored destination whose code equals `code` exactly, or nil.
    std::shared_ptr<DestinationMO> fullDestinationFromCode(const std::shared_ptr<NSString>& code) const;
    bool isFlightDelayed(FlightMO& flight) const;

    std::shared_ptr<NSString> query() const { return query_; }
    int32_t queryType() const { return queryType_; }
    int32_t fromOrTO() const { return fromOrTO_; }
    std::shared_ptr<NSDate> searchDate() const { return searchDate_; }
    // The shown flights; nil after a failure or an answer without flights.
    std::shared_ptr<NSArray> flights() const { return flights_; }
    bool isFirstSearch() const { return isFirstSearch_; }
    bool isSearching() const { return isSearching_; }

    std::shared_ptr<UIView> headerView() const { return headerView_; }
    std::shared_ptr<UILabel> headerLabel() const { return headerLabel_; }
    std::shared_ptr<UIView> footerView() const { return footerView_; }
    std::shared_ptr<UITableView> resultTbl() const { return resultTbl_; }
    std::shared_ptr<UIView> togleQueryType() const { return togleQueryType_; }
    std::shared_ptr<UIButton> departureSearchButton() const { return departureSearchButton_; }
    std::shared_ptr<UIButton> arrivalSearchButton() const { return arrivalSearchButton_; }
    std::shared_ptr<UIButton> previousButton() const { return previousButton_; }
    std::shared_ptr<UIButton> nextButton() const { return nextButton_; }
    std::shared_ptr<UITableViewCell> searchingTblCell() const { return searchingTblCell_; }
    std::shared_ptr<UILabel> loadingLabel() const { return loadingLabel_; }
    std::shared_ptr<UITableViewCell> noFlightsFoundTblCell() const { return noFlightsFoundTblCell_; }
    std::shared_ptr<UILabel> noFlightsFoundLabel() const { return noFlightsFoundLabel_; }

    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, std::size_t section) override;
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView& tableView, std::size_t section) override;
    void tableViewWillDisplayCell(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& indexPath) override;

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    // What a search computed for its header.
    struct Request {
        uint64_t serial = 0;
        std::shared_ptr<NSString> headerText;
        std::shared_ptr<DestinationMO> airport;
    };
    void searchAnswered(const Request& request, bool success, const id& result);
    // The flights of the query in the shown direction, by local time.
    std::shared_ptr<NSArray> sortAndFilterFlights(const std::shared_ptr<NSArray>& flights) const;
    // Reloads and scrolls to the first flight not yet gone (or landed).
    void transitionInData();
    // Enters the airport into the history, once per screen.
    void saveSearch(const std::shared_ptr<NSString>& query, const std::shared_ptr<NSString>& header,
                    const std::shared_ptr<NSString>& subHeader, bool isAirport);
    void fillCell(const std::shared_ptr<UITableViewCell>& cell, FlightMO& flight) const;
    // A row's "to"/"from" text for the other airport's code, made once per
    // answer for each code rather than for every row shown.
    std::shared_ptr<NSString> otherEndText(const std::shared_ptr<NSString>& code) const;

    std::shared_ptr<NSString> query_;
    int32_t queryType_ = 0;
    int32_t fromOrTO_ = kArrivals;
    std::shared_ptr<NSDate> searchDate_;
    std::shared_ptr<NSArray> flights_;
    std::vector<std::shared_ptr<DestinationMO>> locations_;
    // The other-end texts of the shown answer, by code.
    mutable std::map<std::optional<std::string>, std::shared_ptr<NSString>> otherEndTexts_;
    bool isFirstSearch_ = true;
    bool isSearching_ = false;
    uint64_t searchSerial_ = 0;

    std::shared_ptr<UIView> headerView_, footerView_, togleQueryType_;
    std::shared_ptr<UILabel> headerLabel_, loadingLabel_, noFlightsFoundLabel_;
    std::shared_ptr<UITableView> resultTbl_;
    std::shared_ptr<UIButton> departureSearchButton_, arrivalSearchButton_, previousButton_, nextButton_;
    std::shared_ptr<UITableViewCell> searchingTblCell_, noFlightsFoundTblCell_;
};

// Every departure of one day between the original flight's airports, as a
// table, with buttons that step to the day before or after. A tapped direct
// departure that differs from the original goes to the availability
// delegate (the change-flight screen), which asks for confirmation; the list
// stays open. Connections are shown with their stop but cannot be chosen: a
// change names one flight, and a connection's first flight alone would end
// where the booking's route does not.
//
// Made with UIViewController::make (its interface file is named after the
// class), given the original flight, the seats, the reference and the
// delegate, then pushed; its load searches the original flight's day.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/ORBAvailableFlightsDelegate.h"
#include "Controllers/ORBViewController.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"

class FlightMO;
class NSDate;
class ORBBaseObject;
class RouteMO;
class UIButton;
class UILabel;
class UITableView;
class UITableViewCell;

class ORBAvailableFlightsViewController : public ORBViewController,
                                          public UITableViewDataSource,
                                          public UITableViewDelegate {
public:
    static constexpr double kOneDay = 86400;
    static constexpr CGFloat kEmptyDayRowHeight = 36;

    std::string className() const override { return "ORBAvailableFlightsViewController"; }

    std::shared_ptr<FlightMO> originalFlight() const { return originalFlight_; }
    void setOriginalFlight(const std::shared_ptr<FlightMO>& flight) { originalFlight_ = flight; }
    unsigned numberOfSeats() const { return numberOfSeats_; }
    void setNumberOfSeats(unsigned seats) { numberOfSeats_ = seats; }
    std::shared_ptr<NSString> pnr() const { return pnr_; }
    void setPnr(const std::shared_ptr<NSString>& pnr) { pnr_ = pnr; }
    // Held strongly: the screen that opens the list stays below it on the stack anyway.
    std::shared_ptr<ORBAvailableFlightsDelegate> availabilityDelegate() const { return availabilityDelegate_; }
    void setAvailabilityDelegate(const std::shared_ptr<ORBAvailableFlightsDelegate>& delegate) {
        availabilityDelegate_ = delegate;
    }

    // The day shown: at first the original flight's departure as it is, after
    // a step a midnight (GMT).
    std::shared_ptr<NSDate> searchDate() const { return searchDate_; }
    void setSearchDate(const std::shared_ptr<NSDate>& date) { searchDate_ = date; }
    // The day's routes that hold a flight, by departure.
    const std::vector<std::shared_ptr<RouteMO>>& alternativeDepartureRoutes() const {
        return alternativeDepartureRoutes_;
    }
    // The last departure chosen.
    std::shared_ptr<FlightMO> selectedFlight() const { return selectedFlight_; }

    std::shared_ptr<UITableView> resultTbl() const { return resultTbl_; }
    std::shared_ptr<UIView> headerView() const { return headerView_; }
    std::shared_ptr<UIView> footerView() const { return footerView_; }
    std::shared_ptr<UITableViewCell> noFlightsFoundTblCell() const { return noFlightsFoundTblCell_; }
    std::shared_ptr<UIButton> previousDayButton() const { return previousDayButton_.lock(); }
    std::shared_ptr<UIButton> nextDayButton() const { return nextDayButton_.lock(); }
    std::shared_ptr<UILabel> selectedDayLabel() const { return selectedDayLabel_.lock(); }

    // Sends the day search for searchDate, with the Loader shown. Only the
    // answer of the newest search is shown.
    void search();
    // The day after; no limit.
    void showNextDay(const id& sender);
    // The day before, unless it is before today (today itself is allowed).
    void showPreviousDay(const id& sender);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    void setValueForKey(const id& value, const std::string& key) override;

    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView& tableView, std::size_t section) override;
    std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView& tableView, std::size_t section) override;
    void tableViewWillDisplayCell(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const std::shared_ptr<NSIndexPath>& indexPath) override;

private:
    std::shared_ptr<ORBAvailableFlightsViewController> selfList() {
        return std::dynamic_pointer_cast<ORBAvailableFlightsViewController>(self());
    }
    void searchAnswered(std::uint64_t serial, bool success, const std::shared_ptr<ORBBaseObject>& result);

    std::shared_ptr<FlightMO> originalFlight_;
    unsigned numberOfSeats_ = 0;
    std::shared_ptr<NSString> pnr_;
    std::shared_ptr<ORBAvailableFlightsDelegate> availabilityDelegate_;
    std::shared_ptr<NSDate> searchDate_;
    std::vector<std::shared_ptr<RouteMO>> alternativeDepartureRoutes_;
    std::shared_ptr<FlightMO> selectedFlight_;
    std::uint64_t searchSerial_ = 0;

    std::shared_ptr<UITableView> resultTbl_;
    std::shared_ptr<UIView> headerView_, footerView_;
    std::shared_ptr<UITableViewCell> noFlightsFoundTblCell_;
    std::weak_ptr<UILabel> headerTitleLabel_, noFlightsFoundLabel_;
    std::weak_ptr<UIButton> previousDayButton_, nextDayButton_;
    std::weak_ptr<UILabel> selectedDayLabel_;
};

// The box in which a traveller chooses which flight of a booking to change,
// from the nib "ORBChooseFlightToChangeView" with rounded corners and a
// shadow: the question, then one table section per flight that may be
// changed (ORBChangeFlightRules), its header the departure and whether it is
// on time, its row the route's times and airports. A row hands its flight,
// the booking and the box to the delegate, which removes the box. The box
// closes through the backdrop (remove). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Modals/ORBChooseFlightToChangeModalDelegate.h"
#include "Modals/ORBModalController.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"

class BookingMO;
class FlightMO;
class SegmentMO;
class UITableView;

class ORBChooseFlightToChangeModal : public ORBModalController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate {
public:
    // The box's height with no entry (the question alone), and each entry's
    // (its header and its row).
    static constexpr CGFloat kQuestionHeight = 44;
    static constexpr CGFloat kEntryHeight = 65;
    // The least room kept between the box and the top and bottom of the screen.
    static constexpr CGFloat kScreenMargin = 10;

    // Shows the box for the booking (may be nil) and answers it, already on
    // screen; nil when it cannot be shown. The list of displayed modals keeps
    // it alive; set the delegate right away.
    static std::shared_ptr<ORBChooseFlightToChangeModal> showFlightsWithBooking(
        const std::shared_ptr<BookingMO>& booking);

    std::string className() const override { return "ORBChooseFlightToChangeModal"; }

    std::shared_ptr<BookingMO> booking() const { return booking_; }
    // A booking (not nil) rebuilds the lists, sizes the box and reloads the table.
    void setBooking(const std::shared_ptr<BookingMO>& booking);
    // The booking's flights, and the segments that stand for the flights that may be changed, sorted.
    const std::vector<std::shared_ptr<FlightMO>>& flightList() const { return flightList_; }
    const std::vector<std::shared_ptr<SegmentMO>>& segments() const { return segments_; }
    // The flight of an entry: the flight of flightList with the segment's leg; nil past the end.
    std::shared_ptr<FlightMO> flightOfEntry(std::size_t entry) const;

    std::shared_ptr<ORBChooseFlightToChangeModalDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBChooseFlightToChangeModalDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UILabel> messageLabel() const { return messageLabel_.lock(); }
    std::shared_ptr<UITableView> chooseFlightsTableView() const { return chooseFlightsTableView_.lock(); }

    // The lists from the booking (when there is one), the size, and the question.
    // The nib hook runs it after making the modal the table's data source and
    // delegate and letting the table clip.
    void prepViewAndData();
    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& nibName) override;
    void viewDidUnload() override;
    void setValueForKey(const id& value, const std::string& key) override;
    // Nothing happens.
    void cancel(const id& sender);
    void send(const id& sender);

    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, std::size_t section) override;
    void tableViewWillDisplayCell(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const std::shared_ptr<NSIndexPath>& indexPath) override;

protected:
    ORBChooseFlightToChangeModal() = default;

private:
    std::shared_ptr<ORBChooseFlightToChangeModal> selfModal() {
        return std::static_pointer_cast<ORBChooseFlightToChangeModal>(selfController());
    }
    void sizeToEntries();

    std::shared_ptr<BookingMO> booking_;
    std::vector<std::shared_ptr<FlightMO>> flightList_;
    std::vector<std::shared_ptr<SegmentMO>> segments_;
    std::weak_ptr<ORBChooseFlightToChangeModalDelegate> delegate_;
    std::weak_ptr<UILabel> messageLabel_;
    std::weak_ptr<UITableView> chooseFlightsTableView_;
};

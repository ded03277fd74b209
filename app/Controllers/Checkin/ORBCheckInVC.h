// The check-in screen of one booking: lists the route of the booking's first
// flight open for check-in and every traveller who can still be checked in on
// it, lets the user tick travellers, asks for the dangerous-goods confirmation
// (the overlay `confirmDlg` of the interface file) and sends one check-in
// request for the ticked travellers.
//
// Made with UIViewController::make (the interface file "ORBCheckInVC"), given
// its booking and its delegate, then pushed. The rows are compiled once, when
// the view loads: the trip row, one row per traveller open for check-in who is
// not an infant (an infant is named on its adult's row), then the extended
// information, which is the interface file's `extendedInfoContainer` itself.
// Every traveller starts ticked, and the confirm button is enabled exactly
// while a traveller row is ticked (so with no traveller rows it is disabled
// from the start and no request can go out with an empty list).
//
// After a successful check-in the screen pops itself and, 1.0 s later on the
// main run loop, refreshes all bookings once (the refresh answers once, after
// all of its requests, or on the next pass when it sends none); then, once,
// the loader is hidden, the front page opens the boarding passes and the
// reminders are rescheduled. The pending refresh keeps the screen until it has
// run. A failure leaves the screen as it was, with the error in a message box.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Checkin/ORBCheckinTravelerCellDelegate.h"
#include "Controllers/Checkin/ORBConfirmCheckinViewDelegate.h"
#include "Modals/ORBMessageModalDelegate.h"
#include "Modals/ORBModalController.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"
#include "UIKit/UIViewController.h"

class BookingMO;
class FlightMO;
class NSArray;
class NSMutableArray;
class ORBBaseObject;
class ORBConfirmCheckinView;
class ORBFrontpageController;
class SegmentMO;
class UIButton;
class UIImageView;
class UILabel;
class UITableView;
class UITableViewCell;
class UINib;

class ORBCheckInVC : public UIViewController,
                     public UITableViewDataSource,
                     public UITableViewDelegate,
                     public ORBModalControllerNibOwner,
                     public ORBMessageModalDelegate,
                     public ORBCheckinTravelerCellDelegate,
                     public ORBConfirmCheckinViewDelegate {
public:
    // The stand-in of the extended-information row in contentCellData.
    static constexpr const char* kExtendedInfoRow = "extendedInfo";
    static constexpr CGFloat kExtendedInfoTextWidth = 280;
    // Where containerView goes on the 4-inch screen.
    static constexpr CGFloat kTallScreenContainerY = 35;
    // From the check-in's success to the refresh of all bookings.
    static constexpr double kRefreshDelay = 1.0;

    std::string className() const override { return "ORBCheckInVC"; }

    std::shared_ptr<BookingMO> booking() const { return booking_; }
    void setBooking(const std::shared_ptr<BookingMO>& booking);
    // Held strongly: the front page that opens this screen outlives it, so no
    // cycle stays.
    std::shared_ptr<ORBFrontpageController> delegate() const { return delegate_; }
    void setDelegate(const std::shared_ptr<ORBFrontpageController>& delegate);
    std::shared_ptr<FlightMO> flightAvailableForCheckin() const { return flightAvailableForCheckin_; }
    // The row models in display order: a TripInfo, TravellerBeforeCheckin
    // rows, the string "extendedInfo".
    std::shared_ptr<NSMutableArray> contentCellData() const { return contentCellData_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Sends the "Checkin - PaxList" screen.
    void viewDidAppear(bool animated) override;

    void setupBasicInformation();
    // Measures the extended information within 280 points of width; when it
    // needs more height than its label has, the label, the container and the
    // shadow under it grow (move) by the difference. The container never shrinks.
    // The last measurement is kept: the same text in the same font and line
    // breaks is not laid out again, by this screen or the next.
    void resizeAndPositionExntendedInfo();
    void compileContent();
    void compileTravelDestinationInfo(const std::shared_ptr<FlightMO>& flight);
    void compileTravellerListBeforeCheckinFrom(const std::vector<std::shared_ptr<SegmentMO>>& segments);
    void setupContentTbl();

    // ORBCheckinTravelerCellDelegate.
    void checkedStateChanged(bool checked, const std::shared_ptr<TravellerBeforeCheckin>& traveller) override;
    void udpateConfirmButton();
    // The confirm button's action: lays the overlay over the screen.
    void openConfirmCheckinDlg();
    // ORBConfirmCheckinViewDelegate: yes removes the overlay and checks in; no only removes it.
    void onUserSaysYesToNotCarryingDangerousItems(const std::shared_ptr<ORBConfirmCheckinView>& view) override;
    void onUserSaysNOToNotCarryingDangerousItems(const std::shared_ptr<ORBConfirmCheckinView>& view) override;
    void performCheckin();
    // {"firstname", "lastname", "ticketnumber"} of every ticked row in row
    // order; a value the row lacks leaves its key out.
    std::shared_ptr<NSArray> createCheckinPaxList() const;
    // ORBMessageModalDelegate: removes the box.
    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;
    // The close button's action: pops the screen, animated.
    void closeDialogue();

    // UITableViewDataSource and UITableViewDelegate: one section, a new cell
    // for every request.
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;

    // The interface file's views.
    std::shared_ptr<UIView> containerView() const { return containerView_; }
    std::shared_ptr<UITableView> contentTbl() const { return contentTbl_; }
    std::shared_ptr<UIView> headerView() const { return headerView_; }
    std::shared_ptr<UIView> footerView() const { return footerView_; }
    std::shared_ptr<UILabel> tblHeaderTitleLbl() const { return tblHeaderTitleLbl_; }
    std::shared_ptr<UILabel> referenceNumberLbl() const { return referenceNumberLbl_; }
    std::shared_ptr<UITableViewCell> extendedInfoContainer() const { return extendedInfoContainer_; }
    std::shared_ptr<UILabel> extendedInfoHeaderLbl() const { return extendedInfoHeaderLbl_; }
    std::shared_ptr<UILabel> extendedInformationLbl() const { return extendedInformationLbl_; }
    std::shared_ptr<UIImageView> hrShadowOnExtendedInfo() const { return hrShadowOnExtendedInfo_; }
    std::shared_ptr<UIButton> confirmButton() const { return confirmButton_; }
    std::shared_ptr<ORBConfirmCheckinView> confirmDlg() const { return confirmDlg_; }
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBCheckInVC> selfScreen() { return std::dynamic_pointer_cast<ORBCheckInVC>(self()); }
    void checkinAnswered(bool success, const std::shared_ptr<ORBBaseObject>& result);
    void refreshBookingsAfterCheckin();
    // The loader hidden, the boarding passes opened and the reminders scheduled.
    void openBoardingPassesAfterRefresh();

    std::shared_ptr<BookingMO> booking_;
    std::shared_ptr<ORBFrontpageController> delegate_;
    std::shared_ptr<FlightMO> flightAvailableForCheckin_;
    std::shared_ptr<NSMutableArray> contentCellData_;

    std::shared_ptr<UIView> containerView_;
    std::shared_ptr<UITableView> contentTbl_;
    std::shared_ptr<UIView> headerView_, footerView_;
    std::shared_ptr<UILabel> tblHeaderTitleLbl_, referenceNumberLbl_;
    std::shared_ptr<UITableViewCell> extendedInfoContainer_;
    std::shared_ptr<UILabel> extendedInfoHeaderLbl_, extendedInformationLbl_;
    std::shared_ptr<UIImageView> hrShadowOnExtendedInfo_;
    std::shared_ptr<UIButton> confirmButton_;
    std::shared_ptr<ORBConfirmCheckinView> confirmDlg_;
    // The cells' interface files, read once per screen: every row still gets
    // a new cell from them. A traveller row's file holds only the cell it
    // shows (without or with the infant line), so a row makes one cell.
    std::shared_ptr<UINib> destinationCellNib_, travellerCellNib_, infantCellNib_;
};

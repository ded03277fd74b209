// The summary of one booking as a table: one section per flight (route by
// route, both by departure) with the fare type, the departure, the stop-overs,
// the arrival, the flight's number, gate, terminal and carrier, and one row per
// traveller with seat, checked bags, infant and the extras bought; after the
// last flight of the trip, the extras on offer as buttons.
//
// The screen only reads the store. At load it looks its booking up again by
// reference (the one given may have left the store meanwhile) and compiles its
// rows once; it never reloads them. An extras purchase that goes through
// fetches the booking again and announces it with
// ORBNotificationRefreshBookingUI; while it is on screen (viewWillAppear to
// viewWillDisappear: the purchase's web screen covers it meanwhile) the
// summary hands an announcement of its own booking to its delegate, which
// replaces it by a new summary. The delegate is held weakly. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cells/ORBTripSummaryPurchaseAncillaryCellDelegate.h"
#include "Controllers/ORBViewController.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"

class BookingMO;
class FlightMO;
class NSNotification;
class ORBAfterSaleController;
class ORBTripSummaryEyeCandyCell;
class ORBTripSummaryViewControllerDelegate;
class SegmentMO;
class TravellerMO;

class ORBTripSummaryViewController : public ORBViewController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public ORBTripSummaryPurchaseAncillaryCellDelegate {
public:
    // The summary of the booking (may be nil) from the interface file named
    // after the class; the booking's reference is kept for the look-up at load.
    static std::shared_ptr<ORBTripSummaryViewController> initWithBooking(const std::shared_ptr<BookingMO>& booking);

    // The logo title.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBTripSummaryViewController"; }

    // The booking given, replaced at load by the one stored under its
    // reference (nil when there is none).
    std::shared_ptr<BookingMO> booking() const { return booking_; }
    // The booking's reference as it was when the summary was made.
    std::shared_ptr<NSString> pnr() const { return pnr_; }
    std::shared_ptr<ORBTripSummaryViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBTripSummaryViewControllerDelegate>& delegate) { delegate_ = delegate; }

    // What the load compiled: the banner's text (the localised
    // "C_31_BOOKING_REFERENCE" and the reference), every segment of every
    // slice (slices and segments by order; rows name a segment by its place
    // here), and the row data objects of each flight's section.
    std::shared_ptr<NSString> refrenceNumberOfFlight() const { return refrenceNumberOfFlight_; }
    const std::vector<std::shared_ptr<SegmentMO>>& segments() const { return segments_; }
    const std::vector<std::vector<id>>& sections() const { return sections_; }
    // The running extras purchase, kept until a later tap replaces it.
    std::shared_ptr<ORBAfterSaleController> afterSaleController() const { return afterSaleController_; }

    // The interface file's table: summaryTable held, tableView followed; the
    // decoration cells are reused through summaryTable.
    std::shared_ptr<UITableView> summaryTable() const { return summaryTable_; }
    std::shared_ptr<UITableView> tableView() const { return tableView_.lock(); }

    // The booking looked up again, then every section compiled (see
    // compileCellsForSectionWithFlight): a flight without rows still has its
    // (empty) section. A booking no longer stored gives no sections.
    void viewDidLoad() override;
    // Follows the refresh broadcast and sets the navigation bar: the logo, the
    // close button, no back button.
    void viewWillAppear(bool animated) override;
    // Stops following every broadcast.
    void viewWillDisappear(bool animated) override;
    // The table over the view's bounds.
    void viewWillLayoutSubviews() override;
    // Drops the table, the banner's text, the booking, the sections and the segments.
    void viewDidUnload() override;

    // The rows of one flight's section, nil for a nil flight or when no fare
    // segment is found: a decoration, the fare type, the departure, one line
    // per stop-over after the list's first entry (entries that are no text
    // are passed over), the arrival, the flight and gate row, one row per
    // traveller who is no infant and has a segment on the flight (by order;
    // dark, light, dark, ... counting only the rows made), a decoration and,
    // when isLastInTrip, the extras row (see addPurchaseAncillaryCellTo).
    std::optional<std::vector<id>> compileCellsForSectionWithFlight(const std::shared_ptr<FlightMO>& flight,
                                                                    bool isLastInTrip);
    // Appends the extras row when the booking offers at least one
    // purchase-enabled extra (the first of each text, slices by order).
    void addPurchaseAncillaryCellTo(std::vector<id>& rows);
    // The extras bought on the ticket of the segment at that place ("2 x
    // Bag"); none outside the list.
    std::vector<std::shared_ptr<NSString>> nonAirProductsForSegIndex(int index) const;
    // The fallback when the text is nil or empty, else the text.
    static std::shared_ptr<NSString> readyStringForUiFallback(const std::shared_ptr<NSString>& text,
                                                              const std::shared_ptr<NSString>& fallback);
    // The traveller whose segment on the flight gives the section its fare
    // (see the source); nil when no traveller has a segment there.
    std::shared_ptr<TravellerMO> fareTravellerForFlight(const std::shared_ptr<FlightMO>& flight) const;

    // The refresh broadcast: one whose object is a text equal to the
    // booking's reference goes to the delegate; any other is ignored.
    void onRefreshBooking(const std::shared_ptr<NSNotification>& notification);
    // Fetches the booking again; on success ORBNotificationRefreshBookingUI
    // with the reference as object. A failure posts nothing.
    static void refreshBookingWithPnr(const std::shared_ptr<NSString>& pnr);
    // An extras button: logs "Touched button - <text>" and runs the model's
    // purchase in a new after-sale controller; one that goes through, with the
    // summary still there, refreshes the booking of the reference as it was
    // at the tap. A start address that makes no URL starts nothing (a log
    // line says why).
    void purchaseAncillaryCellTouchedButtonWithModel(const std::shared_ptr<ORBTripSummaryPurchaseAncillaryCell>& cell,
                                                     const std::shared_ptr<PurchaseAncillaryButtonMO>& model) override;
    // The close button: back to the screen below, animated.
    void closeDialogue();

    // The table: sections and rows as compiled; each data row's cell made
    // anew from its interface file with this screen as owner.
    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    // Fare 24, airport 30, flight and gate 38, traveller by its content, the
    // decorations by their place (eyeCandyHeightAt), the extras row by its buttons.
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView& tableView, std::size_t section) override;
    std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView& tableView, std::size_t section) override;
    // A clear background.
    void tableViewWillDisplayCell(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& indexPath) override;

    // A decoration row by its place: row 0 of section 0 is the banner (35),
    // row 0 of a later section a section head (15), a later row of the last
    // section the final foot (35), of any other section a section foot (15).
    static CGFloat eyeCandyHeightAt(std::size_t section, std::size_t row, std::size_t sectionCount);
    // Hides the cell's four decorations, fills the banner's texts and shows
    // the one decoration of the place.
    void showEyeCandyAt(ORBTripSummaryEyeCandyCell& cell, std::size_t section, std::size_t row) const;

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    void compileSections();
    // The row data at the index path; nil outside the sections.
    id rowAt(const NSIndexPath& indexPath) const;
    // The place in segments() of the first segment of the leg and traveller; nullopt for none.
    std::optional<std::size_t> segmentIndexFor(const std::shared_ptr<FlightMO>& flight,
                                               const std::shared_ptr<TravellerMO>& traveller) const;
    void setUpNavigationBar();

    std::shared_ptr<BookingMO> booking_;
    std::shared_ptr<NSString> pnr_;
    std::shared_ptr<NSString> refrenceNumberOfFlight_;
    std::vector<std::shared_ptr<SegmentMO>> segments_;
    std::vector<std::vector<id>> sections_;
    std::shared_ptr<UITableView> summaryTable_;
    std::weak_ptr<UITableView> tableView_;
    std::weak_ptr<ORBTripSummaryViewControllerDelegate> delegate_;
    std::shared_ptr<ORBAfterSaleController> afterSaleController_;
};

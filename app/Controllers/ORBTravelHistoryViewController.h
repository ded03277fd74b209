// The logged-in user's past flights: one section per past reservation (the
// rows sharing one `order`, ascending) and one row per flight (by scheduled
// departure), straight from the store through the travel manager's history
// controller, so that every change the history refresh writes reaches the
// list with a fade. Tapping a flight opens its booking's trip summary,
// downloading the booking first when it is not stored. The profile screen
// pushes it; it sends no request but that download.
//
// The screen judges its no-history panel when it appears and again after
// every store change, so rows that arrive while it is shown take the panel
// away, and rows that all go bring it back. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/ORBViewController.h"
#include "Controllers/TripSummary/ORBTripSummaryViewControllerDelegate.h"
#include "CoreData/NSFetchedResultsControllerDelegate.h"
#include "Modals/ORBMessageModalDelegate.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"

class ORBTravelHistorySectionHeader;
class UILabel;
class UITableView;
class UIView;

// Row and header heights, and the no-history panel's place and fade.
inline constexpr CGFloat kORBTravelHistoryRowHeight = 66;
inline constexpr CGFloat kORBTravelHistoryLastRowHeight = 76;
inline constexpr CGFloat kORBTravelHistoryHeaderHeight = 25;
inline constexpr CGFloat kORBTravelHistoryNoHistoryTop = 50;
inline constexpr NSTimeInterval kORBTravelHistoryPanelFadeDuration = 0.2;

class ORBTravelHistoryViewController : public ORBViewController,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate,
                                       public NSFetchedResultsControllerDelegate,
                                       public ORBMessageModalDelegate,
                                       public ORBTripSummaryViewControllerDelegate {
public:
    // Made with UIViewController::make<ORBTravelHistoryViewController>(): the
    // interface file of the class's name; the text title "D_34_TRAVEL_HISTORY".
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBTravelHistoryViewController"; }

    std::shared_ptr<UITableView> tableView() const { return tableView_.lock(); }
    // The travel manager's history controller, made and fetched on first use,
    // with this screen as its delegate. A fetch that fails is logged and
    // leaves the list empty.
    std::shared_ptr<NSFetchedResultsController> fetchedResultsController();
    std::shared_ptr<UIView> noHistoryView() const { return noHistoryView_; }
    std::shared_ptr<UILabel> headerLabel() const { return headerLabel_; }
    std::shared_ptr<UILabel> extendedLabel() const { return extendedLabel_; }

    // The panel's texts.
    void viewDidLoad() override;
    // The text title again, the back button, no right item, no system back button.
    void viewWillAppear(bool animated) override;
    // The no-history panel (handleNoHistoryView).
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidUnload() override;

    // Pops this screen, animated.
    void back();

    // The table.
    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    // Reused by "Cell", else loaded from "ORBTravelHistoryCell"; then configured.
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView& tableView, std::size_t section) override;
    // A fresh header from its interface file, titled as below.
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, std::size_t section) override;
    // "origin - destination" of the section's first row; nil past the sections.
    std::shared_ptr<NSString> tableViewTitleForHeaderInSection(UITableView& tableView, std::size_t section) override;
    // 76 for the last row of a section, 66 for the others.
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;
    // A clear background.
    void tableViewWillDisplayCell(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& indexPath) override;
    // The row's booking's summary: at once when it is stored, else after the
    // loader and its download (a failure shows "D_34_COULD_NOT_DOWNLOAD").
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const std::shared_ptr<NSIndexPath>& indexPath) override;

    // Store changes, with the fade.
    void controllerWillChangeContent(const std::shared_ptr<NSFetchedResultsController>& controller) override;
    void controllerDidChangeSection(const std::shared_ptr<NSFetchedResultsController>& controller,
                                    const std::shared_ptr<NSFetchedResultsSectionInfo>& sectionInfo,
                                    std::size_t sectionIndex, NSFetchedResultsChangeType type) override;
    void controllerDidChangeObject(const std::shared_ptr<NSFetchedResultsController>& controller,
                                   const std::shared_ptr<NSManagedObject>& object,
                                   const std::shared_ptr<NSIndexPath>& indexPath, NSFetchedResultsChangeType type,
                                   const std::shared_ptr<NSIndexPath>& newIndexPath) override;
    void controllerDidChangeContent(const std::shared_ptr<NSFetchedResultsController>& controller) override;

    // The row at the path into the cell: backgrounds, separator, date, times and cities.
    void configureCellAtIndexPath(const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& indexPath);
    // Whether the row is the last of its section.
    bool lastCell(const std::shared_ptr<NSIndexPath>& indexPath);
    std::shared_ptr<ORBTravelHistorySectionHeader> prepareSectionView(const std::shared_ptr<NSString>& title);
    // Without rows the panel fades in 50 points below the top; with rows it
    // fades out and leaves the view.
    void handleNoHistoryView();

    // A new summary of the booking stored under the summary's reference
    // replaces it, without animation; nothing when none is stored.
    void tripSummaryViewNeedsRebuildUI(const std::shared_ptr<ORBTripSummaryViewController>& summary) override;
    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;

    // The outlets of the interface files.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBTravelHistoryViewController> selfHistory() {
        return std::static_pointer_cast<ORBTravelHistoryViewController>(selfController());
    }
    std::size_t rowCount();
    // The controller's sections, copied from it once per change of its
    // results rather than at every call (see sections_).
    const std::vector<std::shared_ptr<NSFetchedResultsSectionInfo>>& sectionInfos();
    void showSummaryOfReference(const std::shared_ptr<NSString>& pnr, bool animated);

    std::weak_ptr<UITableView> tableView_;
    std::shared_ptr<NSFetchedResultsController> fetchedResultsController_;
    // The controller hands out a copy of its sections at every call, and the
    // table asks each section's count at every layout: for a long history that
    // was a copy of every section for every section. Kept from one change of
    // the results to the next (the controller changes them only in its fetch
    // and just before it tells this screen controllerWillChangeContent).
    std::optional<std::vector<std::shared_ptr<NSFetchedResultsSectionInfo>>> sections_;
    std::shared_ptr<UIView> noHistoryView_;
    std::shared_ptr<UILabel> headerLabel_;
    std::shared_ptr<UILabel> extendedLabel_;
    // Whether the panel is meant to be shown (a fade-out's end leaves it when it is again).
    bool panelShown_ = false;
};

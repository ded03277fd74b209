// The flight status search, which the side menu opens. It is made with its
// interface file named:
//
//     UIViewController::makeWithNib<ORBSearchFlightStatusViewController>(NSStr("ORBSearchFlight"), nullptr)
//
// One query field over a table of three sections: the airports matching what
// is typed ("Search"), the three nearest stored airports ("Nearby") and the
// recent searches ("History"). Choosing a row, or return with a match,
// pushes the results screen for that airport's IATA code.
//
// The candidates are the stored destinations, one row per IATA code (the
// first in fetch order), ordered located-first by distance, stably. A
// device position at exactly (0, 0) is the location service's "no fix yet"
// and counts as no position; a location that is not finite or out of range
// counts as no location. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/FindFlight/ORBFlightStatusSearchRules.h"
#include "Controllers/ORBViewController.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"
#include "UIKit/UITextFieldDelegate.h"

class CLLocation;
class DestinationMO;
class NSMutableArray;
class NSMutableDictionary;
class UIButton;
class UILabel;
class UITextField;

class ORBSearchFlightStatusViewController : public ORBViewController,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate,
                                            public UITextFieldDelegate {
public:
    // The logo title; the stored destinations as candidates; the
    // destination-list fetch (a spinner row while nothing is stored).
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBSearchFlightStatusViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    // Layout actions.
    void performLiveSearch(const id& sender);
    void beginEditing(const id& sender);
    void cleanUpSearch(const id& sender);

    // Ends editing in the screen's view.
    void removeKeyboard();
    // Pushes the results screen for the destination; nil does nothing.
    void performSearchFor(const std::shared_ptr<DestinationMO>& destination);
    // The first candidate whose lower-cased code contains the lower-cased
    // query, or nil.
    std::shared_ptr<DestinationMO> isThisAKnownLocation(const std::shared_ptr<NSString>& query) const;

    // Asks for the destination list; the answer (only when a fetch was made)
    // replaces the candidates.
    void getListOfNearbyAirports();
    // Candidates deduplicated and ordered, history re-read, nearby rebuilt.
    void populateSearchOptions();

    // Where a chosen airport goes instead of the default, which pushes the
    // results screen for the code with query type 0; tests replace it.
    using Opener =
        std::function<void(ORBSearchFlightStatusViewController& screen, const std::shared_ptr<NSString>& code)>;
    static void setResultOpener(Opener opener);

    // Table.
    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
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
    void scrollViewDidScroll(UIScrollView& scrollView) override;

    // Text field.
    bool textFieldShouldReturn(UITextField& textField) override;
    bool textFieldShouldEndEditing(UITextField& textField) override;

    // State.
    std::shared_ptr<NSArray> destinations() const { return m_destinations_; }
    std::shared_ptr<NSArray> searches() const { return m_searches_; }
    std::shared_ptr<NSMutableArray> liveSearchArray() const { return liveSearchArray_; }
    std::shared_ptr<NSArray> nearbyAirports() const;
    std::shared_ptr<NSMutableDictionary> sectionContents() const { return sectionContents_; }
    bool isSearchingForNearbyAirports() const { return isSearchingForNearbyAirports_; }

    // Outlets.
    std::shared_ptr<UITextField> userQuery() const { return userQuery_; }
    std::shared_ptr<UIView> searchView() const { return searchView_; }
    std::shared_ptr<UIButton> cleanUpButton() const { return cleanUpButton_; }
    std::shared_ptr<UITableView> tblView() const { return tblView_; }
    std::shared_ptr<UIView> tblFooter() const { return tblFooter_; }
    std::shared_ptr<UIView> tblNoFooter() const { return tblNoFooter_; }
    std::shared_ptr<UIView> searchViewHeader() const { return searchViewHeader_; }
    std::shared_ptr<UIView> nearbyAirportsViewHeader() const { return nearbyAirportsViewHeader_; }
    std::shared_ptr<UIView> resentSearchesViewHeader() const { return resentSearchesViewHeader_; }
    std::shared_ptr<UILabel> liveSearchLabel() const { return liveSearchLabel_; }
    std::shared_ptr<UILabel> airportsNearbyLabel() const { return airportsNearbyLabel_; }
    std::shared_ptr<UILabel> latestSearchHeaderLabel() const { return latestSearchHeaderLabel_; }
    void setValueForKey(const id& value, const std::string& key) override;

private:
    // The key of a section ("Search", "Nearby", "History"), empty outside.
    std::string keyOf(std::size_t section) const;
    std::shared_ptr<NSArray> contentsOf(std::size_t section) const;
    // The stored destinations with a location and a code, one per code.
    void replaceCandidates(const std::shared_ptr<NSArray>& all);
    void rebuildNearby();
    void readSearches();
    void addBroadcastObservers();
    void removeBroadcastObservers();
    // The candidates' lower-cased texts, in candidate order.
    const std::vector<ORBFlightStatusSearchRules::SearchKeys>& candidateKeys();

    std::shared_ptr<NSArray> m_destinations_;
    // The keys of m_destinations_, made again whenever the candidates are replaced.
    std::vector<ORBFlightStatusSearchRules::SearchKeys> candidateKeys_;
    std::shared_ptr<NSArray> keyedCandidates_;
    std::shared_ptr<NSArray> m_searches_;
    std::shared_ptr<CLLocation> m_currentLocation_;
    std::vector<std::string> sectionKeys_;
    std::shared_ptr<NSMutableDictionary> sectionContents_;
    std::shared_ptr<NSMutableArray> liveSearchArray_;
    bool isSearchingForNearbyAirports_ = false;
    bool observing_ = false;

    std::shared_ptr<UITextField> userQuery_;
    std::shared_ptr<UIView> searchView_;
    std::shared_ptr<UIButton> cleanUpButton_;
    std::shared_ptr<UITableView> tblView_;
    std::shared_ptr<UIView> tblFooter_, tblNoFooter_;
    std::shared_ptr<UIView> searchFooter_;  // the "Search" section's 1-point footer
    std::shared_ptr<UIView> searchViewHeader_, nearbyAirportsViewHeader_, resentSearchesViewHeader_;
    std::shared_ptr<UILabel> liveSearchLabel_, airportsNearbyLabel_, latestSearchHeaderLabel_;
};

/*
 * Feeds a three-section table from one list of stored airports and opens the results for the
 * airport chosen. The list is filled at init, replaced when the destination fetch answers and
 * ordered by distance when the screen appears; "Nearby" shows its head and live search filters it.
 * A section number becomes a key through sectionKeys_, and the key finds its rows in
 * sectionContents_. initWithNibName must run before viewDidLoad, which reads the candidates
 * without a null check. A tapped airport, a history row and the return key end in
 * performSearchFor.
 */
#include "Controllers/FindFlight/ORBSearchFlightStatusViewController.h"

#include <unordered_set>

#include "Cells/ORBSearchOptionsCell.h"
#include "Controllers/FindFlight/ORBFlightStatusSearchRules.h"
#include "Controllers/FindFlight/ORBSearchFlightResultViewController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/LocationMO.h"
#include "DataObjects/ManagedObjects/SearchMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLocationManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"

namespace {

// These strings serve both as the entries of sectionKeys_ and as the keys of sectionContents_, and
// the table methods compare against them to choose a section's behaviour.
constexpr const char* kSearchKey = "Search";
constexpr const char* kNearbyKey = "Nearby";
constexpr const char* kHistoryKey = "History";
constexpr CGFloat kSearchRowHeight = 37.0;
constexpr CGFloat kSearchFooterHeight = 1.0;
constexpr double kSearchFadeSeconds = 0.2;

// Held as a function-local static, so it is built on first use and one opener serves all instances
// of the screen. It starts empty, which performSearchFor reads as "push the results screen".
ORBSearchFlightStatusViewController::Opener& searchResultOpener() {
    static ORBSearchFlightStatusViewController::Opener opener;
    return opener;
}

// Keeps a missing text apart from an empty one: nil becomes nullopt, while an empty string stays a
// value.
std::optional<std::string> searchText(const std::shared_ptr<NSString>& text) {
    if (!text) return std::nullopt;
    return text->text();
}

// Walks destination, location, GPS position, and gives nullopt at the first missing link, so the
// ordering gets an entry for a row without a position too.
std::optional<CLLocationCoordinate2D> searchCoordinate(const std::shared_ptr<DestinationMO>& destination) {
    if (!destination) return std::nullopt;
    auto location = as<LocationMO>(destination->location());
    if (!location) return std::nullopt;
    auto gps = location->gpsLocation();
    if (!gps) return std::nullopt;
    return gps->coordinate();
}

// Gives an empty array instead of nil when there is no context or no result, because
// replaceCandidates dereferences its argument.
std::shared_ptr<NSArray> searchStoredDestinations() {
    auto context = CDK_defaultContext();
    if (!context) return NSArray::array();
    auto all = DestinationMO::findAllInContext(context);
    return all ? all : NSArray::array();
}

}  // namespace

// The change applies to screens already open as well, since the opener is looked up at each
// choice. Passing an empty function brings back the default push.
void ORBSearchFlightStatusViewController::setResultOpener(Opener opener) { searchResultOpener() = std::move(opener); }

void ORBSearchFlightStatusViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                          const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
    m_currentLocation_ = ORBLocationManager::sharedORBLocationManager()->currentLocation();
    // Folded at once, so even a screen whose fetch never answers lists each
    // airport once.
    replaceCandidates(searchStoredDestinations());
    // Runs after the stored rows are in place: the answer may arrive later, and until then the
    // screen works from the list set above.
    getListOfNearbyAirports();
}

// Starts the fetch and leaves the rest to the callback, which swaps the candidates, orders them on
// success, ends the spinner state and reloads the table. The return value tells whether
// destinations were already stored; if not, "Nearby" shows a spinner.
void ORBSearchFlightStatusViewController::getListOfNearbyAirports() {
    // The callback holds the screen weakly, so a pending fetch neither keeps a closed screen alive
    // nor touches one that is gone.
    std::weak_ptr<ORBSearchFlightStatusViewController> weakSelf =
        std::static_pointer_cast<ORBSearchFlightStatusViewController>(self());
    auto stored = ORBConfigManager::getDestinationsWithCallBack([weakSelf](bool success, const auto&) {
        auto screen = weakSelf.lock();
        if (!screen) return;
        auto context = CDK_defaultContext();
        // Reads the store again instead of using the callback's second argument. The predicate
        // leaves out destinations that lack a location or a code, which the list set at init may
        // still contain.
        auto located =
            context ? DestinationMO::findAllWithPredicate(
                          NSPredicate::predicateWithFormat("location != nil AND iataAirportCode != nil"), context)
                    : nullptr;
        // A failed fetch still replaces the candidates but reorders nothing.
        screen->replaceCandidates(located ? located : NSArray::array());
        if (success) screen->populateSearchOptions();
        // Cleared before the reload, because the cell method checks this flag to decide between a
        // spinner and an airport in "Nearby".
        screen->isSearchingForNearbyAirports_ = false;
        if (screen->tblView_) screen->tblView_->reloadData();
    });
    if (!stored) isSearchingForNearbyAirports_ = true;
}

// Collects one code per row, so that position n in codes belongs to row n of the input, and then
// copies the rows whose positions firstPerCode returns. The result is a new array: the input stays
// as it was, which lets populateSearchOptions pass m_destinations_ itself, and the changed pointer
// tells candidateKeys to rebuild.
void ORBSearchFlightStatusViewController::replaceCandidates(const std::shared_ptr<NSArray>& all) {
    std::vector<std::optional<std::string>> codes;
    for (const id& row : *all) codes.push_back(searchText(as<DestinationMO>(row)->iataAirportCode()));
    auto kept = NSMutableArray::array();
    for (std::size_t at : ORBFlightStatusSearchRules::firstPerCode(codes)) kept->addObject(all->objectAtIndex(at));
    m_destinations_ = kept;
}

// Rebuilds what depends on position or store: the candidate order, the history and the nearby
// rows. It does not touch the table, so the caller reloads it afterwards.
void ORBSearchFlightStatusViewController::populateSearchOptions() {
    m_currentLocation_ = ORBLocationManager::sharedORBLocationManager()->currentLocation();
    // A null list becomes an empty one here, so the dereferences of m_destinations_ below hold
    // even if no candidates were set.
    replaceCandidates(m_destinations_ ? m_destinations_ : NSArray::array());
    // One entry per candidate, nullopt included, so that the positions orderByDistance returns can
    // be used directly as indexes into m_destinations_.
    std::vector<std::optional<CLLocationCoordinate2D>> locations;
    for (const id& row : *m_destinations_) locations.push_back(searchCoordinate(as<DestinationMO>(row)));
    std::optional<CLLocationCoordinate2D> current;
    if (m_currentLocation_) current = m_currentLocation_->coordinate();
    const auto order =
        ORBFlightStatusSearchRules::orderByDistance(locations, ORBFlightStatusSearchRules::positionFrom(current));
    // The ordered rows go into a new array instead of being moved within the old one, since
    // candidateKeys notices a change by the array's pointer. With order {2, 0, 1}, the third
    // candidate becomes the first.
    auto ordered = NSMutableArray::array();
    for (std::size_t at : order) ordered->addObject(m_destinations_->objectAtIndex(at));
    m_destinations_ = ordered;
    readSearches();
    // Has to follow the ordering, because it takes the first rows of m_destinations_ as the
    // nearest ones.
    rebuildNearby();
}

// Leaves m_searches_ non-null, with an empty array when there is no context or result. The
// contents dictionary is created in viewDidLoad, and a fetch may answer before that, hence the
// check; viewDidLoad calls this again once the dictionary exists.
void ORBSearchFlightStatusViewController::readSearches() {
    auto context = CDK_defaultContext();
    auto rows = context ? SearchMO::findAllSortedBy("lastSearch", false, context) : nullptr;
    m_searches_ = rows ? rows : NSArray::array();
    if (sectionContents_) sectionContents_->setObjectForKey(m_searches_, kHistoryKey);
}

// Stores a copy of the head of the candidates, so row n of "Nearby" is candidate n as long as this
// runs after each reordering. The cell and selection methods rely on that and index
// m_destinations_ directly. m_destinations_ must not be null here.
void ORBSearchFlightStatusViewController::rebuildNearby() {
    const std::size_t count = ORBFlightStatusSearchRules::nearbyCount(m_destinations_->count());
    if (sectionContents_) sectionContents_->setObjectForKey(m_destinations_->subarrayWithRange(0, count), kNearbyKey);
}

// Nil until viewDidLoad has created the contents dictionary.
std::shared_ptr<NSArray> ORBSearchFlightStatusViewController::nearbyAirports() const {
    return sectionContents_ ? as<NSArray>(sectionContents_->objectForKey(kNearbyKey)) : nullptr;
}

void ORBSearchFlightStatusViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    setTitleType(ORBTitleTypeLogo);
    if (userQuery_) {
        userQuery_->setPlaceholder(ORBLocalizedText("D_18_SEARCH_AIRPORT_FLIGHT_NUMBER"));
        userQuery_->setDelegate(std::dynamic_pointer_cast<UITextFieldDelegate>(self()));
        userQuery_->setText("");
    }
    if (latestSearchHeaderLabel_) latestSearchHeaderLabel_->setText(ORBLocalizedText("D_18_PREVIOUS_SEARCH"));
    if (airportsNearbyLabel_) airportsNearbyLabel_->setText(ORBLocalizedText("D_18_AIRPORTS_IN_YOUR_AREA"));
    if (liveSearchLabel_) liveSearchLabel_->setText(ORBLocalizedText("D_18_LIVE_SEARCH_HEADER"));
    liveSearchArray_ = NSMutableArray::array();
    // The order here is the order of the sections on screen. performLiveSearch and cleanUpSearch
    // insert and delete rows in section 0 by number, so "Search" has to stay first.
    sectionKeys_ = {kSearchKey, kNearbyKey, kHistoryKey};
    sectionContents_ = NSMutableDictionary::dictionary();
    // The live matches on screen and the "Search" contents are one array.
    sectionContents_->setObjectForKey(liveSearchArray_, kSearchKey);
    // These two calls need the dictionary created above: without it they would skip storing their
    // rows, and the sections would have no contents.
    readSearches();
    rebuildNearby();
    if (tblView_) {
        tblView_->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self()));
        tblView_->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(self()));
        tblView_->setTableFooterView(tblFooter_);
    }
}

// The flag makes a second call do nothing, so repeated appearances cannot register the handlers
// twice and each broadcast is handled once.
void ORBSearchFlightStatusViewController::addBroadcastObservers() {
    if (observing_) return;
    observing_ = true;
    auto center = NSNotificationCenter::defaultCenter();
    // The handlers capture a weak pointer, so the notification centre does not keep the screen
    // alive through them.
    std::weak_ptr<ORBSearchFlightStatusViewController> weakSelf =
        std::static_pointer_cast<ORBSearchFlightStatusViewController>(self());
    for (const char* name : {"ORBDisplayMenu", "ORBDisplayNotifications"}) {
        center->addObserver(
            self(),
            [weakSelf](const std::shared_ptr<NSNotification>&) {
                if (auto screen = weakSelf.lock()) screen->removeKeyboard();
            },
            name, nullptr);
    }
}

// Counterpart of addBroadcastObservers. One call drops both registrations, as they were made with
// this object as the observer, and the cleared flag lets the next appearance register again.
void ORBSearchFlightStatusViewController::removeBroadcastObservers() {
    if (!observing_) return;
    observing_ = false;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void ORBSearchFlightStatusViewController::viewWillAppear(bool animated) {
    // The broadcasts end editing only while the screen is shown.
    addBroadcastObservers();
    ORBViewController::viewWillAppear(animated);
    auto item = navigationItem();
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    forceBackButtonToHide(*item);
    // Done at each appearance, so a position or a search recorded while another screen was in
    // front shows up on return. The reload comes after it, because the table must read the new
    // arrays.
    populateSearchOptions();
    if (tblView_) tblView_->reloadData();
}

void ORBSearchFlightStatusViewController::viewWillDisappear(bool animated) {
    removeBroadcastObservers();
    ORBViewController::viewWillDisappear(animated);
    removeKeyboard();
}

void ORBSearchFlightStatusViewController::viewDidUnload() {
    // beginEditing and cleanUpSearch test the button for null, so both still work after it is
    // released here.
    cleanUpButton_ = nullptr;
    ORBViewController::viewDidUnload();
}

// The check comes first because asking a UIKit controller for its view loads it; a controller
// without a loaded view has nothing to end editing in.
void ORBSearchFlightStatusViewController::removeKeyboard() {
    if (isViewLoaded()) view()->endEditing(true);
}

// Scans in candidate order, so when several codes contain the query the one ranked first wins.
// Both sides are lower-cased: "mu" finds "MUC". Candidates without a code are passed over. A
// history row uses this to get back from its stored query to an airport.
std::shared_ptr<DestinationMO> ORBSearchFlightStatusViewController::isThisAKnownLocation(
    const std::shared_ptr<NSString>& query) const {
    if (!query || !m_destinations_) return nullptr;
    const std::string wanted = ORBFlightStatusSearchRules::lowerCased(query->text());
    for (const id& row : *m_destinations_) {
        auto destination = as<DestinationMO>(row);
        auto code = destination ? destination->iataAirportCode() : nullptr;
        if (code && ORBFlightStatusSearchRules::lowerCased(code->text()).find(wanted) != std::string::npos) {
            return destination;
        }
    }
    return nullptr;
}

// An opener that is set takes over completely, and nothing is pushed. Without one, and without a
// navigation controller, the call has no effect. A nil destination is accepted, so callers can
// pass on a failed lookup or cast unchecked.
void ORBSearchFlightStatusViewController::performSearchFor(const std::shared_ptr<DestinationMO>& destination) {
    if (!destination) return;
    if (auto& opener = searchResultOpener()) {
        opener(*this, destination->iataAirportCode());
        return;
    }
    // The airport's board: query type 0, arrivals of today.
    if (auto navigation = navigationController())
        navigation->pushViewController(
            ORBSearchFlightResultViewController::initWithSearch(destination->iataAirportCode(), 0), true);
}

// Compares the query with each candidate and brings the shown rows in line, with one table update
// per changed row. It does nothing before viewDidLoad, when the live list does not exist yet.
void ORBSearchFlightStatusViewController::performLiveSearch(const id&) {
    if (!liveSearchArray_) return;
    const auto text = userQuery_ ? userQuery_->text() : nullptr;
    // A missing field or text counts as an empty query. The query is lower-cased because the keys
    // it is compared with are.
    const std::string query = ORBFlightStatusSearchRules::lowerCased(text ? text->text() : std::string());
    // The candidates' texts are lower-cased once per list, not at every keystroke.
    const auto& keys = candidateKeys();
    std::vector<id> matches;
    // The keys run parallel to m_destinations_, so the index of a matching key is also the index
    // of its airport.
    for (std::size_t at = 0; at < keys.size(); ++at) {
        if (ORBFlightStatusSearchRules::matchesKeys(keys[at], query))
            matches.push_back(m_destinations_->objectAtIndex(at));
    }
    // Each insert and each delete is its own table update: the list fills
    // only when empty and otherwise only narrows.
    if (liveSearchArray_->count() == 0) {
        for (const id& match : matches) {
            // The array grows before the table is told, because UIKit compares the section's row
            // count with the announced insert. The new row's index is therefore the count minus
            // one: the first match goes to row 0, the second to row 1.
            liveSearchArray_->addObject(match);
            if (tblView_) {
                tblView_->insertRowsAtIndexPaths({NSIndexPath::indexPathForRow(liveSearchArray_->count() - 1, 0)},
                                                 UITableViewRowAnimationTop);
            }
        }
        return;
    }
    // A set, so that each shown row is looked up directly instead of by scanning the matches
    // again.
    const std::unordered_set<id> kept(matches.begin(), matches.end());
    // Runs from the last row to the first, so a removal does not shift rows still to be checked.
    // With A, B, C shown and B still matching, C goes at 2, B stays at 1 and A goes at 0. The test
    // decrements after comparing, so the unsigned index ends the loop at zero without wrapping
    // inside it.
    for (std::size_t at = liveSearchArray_->count(); at-- > 0;) {
        const id row = liveSearchArray_->objectAtIndex(at);
        if (kept.count(row)) continue;
        liveSearchArray_->removeObjectAtIndex(at);
        if (tblView_)
            tblView_->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(at, 0)}, UITableViewRowAnimationBottom);
    }
}

// Caches the lower-cased texts for the current candidate array and rebuilds them when
// m_destinations_ points to another array. This works because the candidates are replaced by new
// arrays and not edited in place; an in-place change would leave old keys in use.
const std::vector<ORBFlightStatusSearchRules::SearchKeys>& ORBSearchFlightStatusViewController::candidateKeys() {
    if (keyedCandidates_ == m_destinations_) return candidateKeys_;
    candidateKeys_.clear();
    // Holding the array itself, not just its address, keeps it alive, so a later array cannot turn
    // up at the same address and pass for this one.
    keyedCandidates_ = m_destinations_;
    if (!m_destinations_) return candidateKeys_;
    candidateKeys_.reserve(m_destinations_->count());
    // Adds an entry for each row, even one that is no destination, because performLiveSearch uses
    // the key's position to index the candidates.
    for (const id& row : *m_destinations_) {
        auto destination = as<DestinationMO>(row);
        // A row that is no destination matches nothing: it keeps no texts.
        candidateKeys_.push_back(
            destination ? ORBFlightStatusSearchRules::searchKeys(searchText(destination->displayName()),
                                                                 searchText(destination->iataAirportCode()),
                                                                 searchText(destination->airportName()))
                        : ORBFlightStatusSearchRules::SearchKeys{});
    }
    return candidateKeys_;
}

// Fades in the clear button. The block captures a copy of the button pointer and not the screen,
// so it does not depend on the screen's lifetime.
void ORBSearchFlightStatusViewController::beginEditing(const id&) {
    auto button = cleanUpButton_;
    if (!button) return;
    UIView::animateWithDuration(kSearchFadeSeconds, [button] { button->setAlpha(1.0); });
}

// Resets the search: keyboard away, text gone, clear button faded out, live rows removed. Emptying
// the list matters for the next query, since performLiveSearch adds rows only to an empty list.
void ORBSearchFlightStatusViewController::cleanUpSearch(const id&) {
    removeKeyboard();
    if (userQuery_) userQuery_->setText(nullptr);
    if (auto button = cleanUpButton_)
        UIView::animateWithDuration(kSearchFadeSeconds, [button] { button->setAlpha(0.0); });
    if (!liveSearchArray_) return;
    // Removes from the end, one array element and one table row at a time, so the array's count
    // agrees with the table at each update. Three rows go as 2, 1, 0.
    while (liveSearchArray_->count() > 0) {
        const std::size_t last = liveSearchArray_->count() - 1;
        liveSearchArray_->removeObjectAtIndex(last);
        if (tblView_)
            tblView_->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(last, 0)}, UITableViewRowAnimationFade);
    }
}

// Return acts like a tap on the first live match; with no match it just closes the keyboard.
bool ORBSearchFlightStatusViewController::textFieldShouldReturn(UITextField&) {
    if (liveSearchArray_ && liveSearchArray_->count() > 0) {
        performSearchFor(as<DestinationMO>(liveSearchArray_->objectAtIndex(0)));
    }
    removeKeyboard();
    return true;
}

bool ORBSearchFlightStatusViewController::textFieldShouldEndEditing(UITextField&) { return true; }

// Does two things while the table moves: closes the keyboard near the end of the content, and
// keeps the search view at the top edge when the table is pulled down.
void ORBSearchFlightStatusViewController::scrollViewDidScroll(UIScrollView& scrollView) {
    const CGPoint offset = scrollView.contentOffset();
    // The two margins together mean that the keyboard closes once the visible bottom edge is less
    // than 30 points from the content's end. With content 1000 high, bounds 400 and no inset,
    // offset 570 gives 1010 against 1010 and changes nothing, while 571 gives 1011 and ends
    // editing.
    const float reached =
        static_cast<float>(offset.y + scrollView.bounds().size.height - scrollView.contentInset().bottom) + 40.0f;
    const float end = static_cast<float>(scrollView.contentSize().height) + 10.0f;
    if (reached > end) removeKeyboard();
    // At or above the top, the view's upper edge is set to minus the offset, which cancels the
    // pull. With a height of 44 and an offset of -20, the centre lands at 42 and the upper edge at
    // 20. Below the top, the centre is left alone.
    if (offset.y <= 0 && searchView_) {
        CGPoint center = searchView_->center();
        center.y = searchView_->bounds().size.height / 2.0 - offset.y;
        searchView_->setCenter(center);
    }
}

std::string ORBSearchFlightStatusViewController::keyOf(std::size_t section) const {
    return section < sectionKeys_.size() ? sectionKeys_[section] : std::string();
}

// Nil for a section out of range and before viewDidLoad, so callers check the result before
// counting.
std::shared_ptr<NSArray> ORBSearchFlightStatusViewController::contentsOf(std::size_t section) const {
    const auto key = keyOf(section);
    if (key.empty() || !sectionContents_) return nullptr;
    return as<NSArray>(sectionContents_->objectForKey(key));
}

// Zero until viewDidLoad fills the keys, three afterwards.
std::size_t ORBSearchFlightStatusViewController::numberOfSectionsInTableView(UITableView&) {
    return sectionKeys_.size();
}

// "Nearby" reports at least one row: with no airports, that row holds the spinner or an empty
// cell. The other sections report their true count, so an empty "Search" or "History" has no rows.
std::size_t ORBSearchFlightStatusViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t section) {
    auto contents = contentsOf(section);
    const std::size_t count = contents ? contents->count() : 0;
    if (keyOf(section) == kNearbyKey) return std::max<std::size_t>(count, 1);
    return count;
}

std::shared_ptr<UITableViewCell> ORBSearchFlightStatusViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    // A fresh cell for every row, never reused.
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBSearchFlightTblCell", self());
    auto cell = objects && objects->count() ? as<ORBSearchOptionsCell>(objects->objectAtIndex(0)) : nullptr;
    if (!cell) return UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, nullptr);
    const auto key = keyOf(indexPath->section());
    const std::size_t row = indexPath->row();
    auto contents = contentsOf(indexPath->section());
    // Comes before the lookup of an airport, so during the search the section shows a spinner even
    // if its contents hold rows.
    if (key == kNearbyKey && isSearchingForNearbyAirports_) {
        cell->showSpinner();
        return cell;
    }
    if (key == kHistoryKey) {
        auto search = contents && row < contents->count() ? as<SearchMO>(contents->objectAtIndex(row)) : nullptr;
        if (search)
            cell->showHistory(search->header(), search->subHeader(),
                              search->isAirport() && search->isAirport()->boolValue());
        else
            cell->showEmpty();
        return cell;
    }
    // Stays null for a row beyond the contents, such as the placeholder row of an empty "Nearby",
    // and then the cell is shown empty.
    std::shared_ptr<DestinationMO> destination;
    if (key == kSearchKey && row < liveSearchArray_->count()) {
        destination = as<DestinationMO>(liveSearchArray_->objectAtIndex(row));
    } else if (key == kNearbyKey && contents && row < contents->count()) {
        destination = as<DestinationMO>(m_destinations_->objectAtIndex(row));
    }
    if (destination) {
        cell->showDestination(destination->displayName(), destination->airportName(), destination->iataAirportCode());
    } else {
        cell->showEmpty();
    }
    return cell;
}

std::optional<CGFloat> ORBSearchFlightStatusViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>&) {
    return kSearchRowHeight;
}

// The height of the nearby header is used for all three sections. It depends on the real contents
// and not on the reported rows, so "Nearby" with just its placeholder row gets no header space.
std::optional<CGFloat> ORBSearchFlightStatusViewController::tableViewHeightForHeaderInSection(UITableView&,
                                                                                              std::size_t section) {
    auto contents = contentsOf(section);
    if (!contents || contents->count() == 0 || !nearbyAirportsViewHeader_) return 0.0;
    return nearbyAirportsViewHeader_->frame().size.height;
}

// The footer under "Nearby" separates it from "History", so it takes up space only when there are
// searches. tableViewViewForFooterInSection tests the same condition, and the two must stay in
// step.
std::optional<CGFloat> ORBSearchFlightStatusViewController::tableViewHeightForFooterInSection(UITableView&,
                                                                                              std::size_t section) {
    const auto key = keyOf(section);
    if (key == kSearchKey) return kSearchFooterHeight;
    if (key == kNearbyKey && m_searches_ && m_searches_->count() > 0) return kSearchFooterHeight;
    return 0.0;
}

std::shared_ptr<UIView> ORBSearchFlightStatusViewController::tableViewViewForHeaderInSection(UITableView&,
                                                                                             std::size_t section) {
    const auto key = keyOf(section);
    if (key == kSearchKey) return searchViewHeader_;
    if (key == kNearbyKey) return nearbyAirportsViewHeader_;
    if (key == kHistoryKey) return resentSearchesViewHeader_;
    return nullptr;
}

std::shared_ptr<UIView> ORBSearchFlightStatusViewController::tableViewViewForFooterInSection(UITableView&,
                                                                                             std::size_t section) {
    const auto key = keyOf(section);
    // One view cannot stand in two places of the table: "Search" gets a
    // twin of the 1-point footer, "Nearby" the file's own.
    if (key == kSearchKey) {
        // Made on first request and kept, so table reloads reuse the same twin. It copies frame
        // and resizing mask from the footer in the interface file, and without that footer the
        // section gets none.
        if (!searchFooter_ && tblNoFooter_) {
            auto twin = UIImageView::initWithImage(ORBImageNamed("bg_sectionFooter.png"));
            twin->setFrame(tblNoFooter_->frame());
            twin->setAutoresizingMask(tblNoFooter_->autoresizingMask());
            searchFooter_ = twin;
        }
        return searchFooter_;
    }
    if (key == kNearbyKey && m_searches_ && m_searches_->count() > 0) return tblNoFooter_;
    return nullptr;
}

// Runs just before the cell is shown, so the clear colour replaces a background set while the cell
// was being made.
void ORBSearchFlightStatusViewController::tableViewWillDisplayCell(UITableView&,
                                                                   const std::shared_ptr<UITableViewCell>& cell,
                                                                   const std::shared_ptr<NSIndexPath>&) {
    if (cell) cell->setBackgroundColor(UIColor::clearColor());
}

// Checks the row against the array again before using it, because the placeholder row of "Nearby"
// can be tapped with no airport behind it. Taps on "Nearby" are ignored while the spinner is up.
void ORBSearchFlightStatusViewController::tableViewDidSelectRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    const auto key = keyOf(indexPath->section());
    const std::size_t row = indexPath->row();
    if (key == kSearchKey) {
        if (row < liveSearchArray_->count()) performSearchFor(as<DestinationMO>(liveSearchArray_->objectAtIndex(row)));
    } else if (key == kNearbyKey) {
        if (isSearchingForNearbyAirports_) return;
        if (row < m_destinations_->count()) performSearchFor(as<DestinationMO>(m_destinations_->objectAtIndex(row)));
    } else if (key == kHistoryKey) {
        if (!m_searches_ || row >= m_searches_->count()) return;
        auto search = as<SearchMO>(m_searches_->objectAtIndex(row));
        // The stored query is matched against the current candidates. If none fits, the lookup
        // gives nil and performSearchFor does nothing.
        if (search) performSearchFor(isThisAKnownLocation(search->query()));
    }
}

// Connects the interface file's outlets by name, so each string must equal the outlet name used
// there. Names not listed go on to the base class.
void ORBSearchFlightStatusViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "userQuery")
        userQuery_ = as<UITextField>(value);
    else if (key == "searchView")
        searchView_ = as<UIView>(value);
    else if (key == "cleanUpButton")
        cleanUpButton_ = as<UIButton>(value);
    else if (key == "tblView")
        tblView_ = as<UITableView>(value);
    else if (key == "tblFooter")
        tblFooter_ = as<UIView>(value);
    else if (key == "tblNoFooter")
        tblNoFooter_ = as<UIView>(value);
    else if (key == "searchViewHeader")
        searchViewHeader_ = as<UIView>(value);
    else if (key == "nearbyAirportsViewHeader")
        nearbyAirportsViewHeader_ = as<UIView>(value);
    else if (key == "resentSearchesViewHeader")
        resentSearchesViewHeader_ = as<UIView>(value);
    else if (key == "liveSearchLabel")
        liveSearchLabel_ = as<UILabel>(value);
    else if (key == "airportsNearbyLabel")
        airportsNearbyLabel_ = as<UILabel>(value);
    else if (key == "latestSearchHeaderLabel")
        latestSearchHeaderLabel_ = as<UILabel>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

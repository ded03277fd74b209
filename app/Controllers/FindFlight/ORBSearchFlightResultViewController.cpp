/*
 * Fetches one airport's flights for a day and a direction and turns them into table rows.
 * Appearing, refreshing, switching direction and paging all end in runSearch, which puts the table
 * into its searching state and sends a numbered request. The answer comes back to searchAnswered,
 * which filters and sorts the flights, replaces the stored list, reloads the table and sets the
 * paging buttons. The table callbacks read just the searching flag, the direction and that stored
 * list, so these must be set before any reload. The first answer with flights also goes into a
 * small stored search history, written in the background.
 */
#include "Controllers/FindFlight/ORBSearchFlightResultViewController.h"

#include <algorithm>
#include <optional>

#include "Cells/ORBFlightSearchResultCell.h"
#include "Controllers/FindFlight/ORBFlightStatusRules.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/DelayInfoAirportMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/SearchMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/UILabelStrikeThrough.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace {

constexpr CGFloat kFlightRowHeight = 36.0;
// Seconds in 24 hours. The searched days are UTC days, which have no daylight saving change, so
// adding or subtracting this lands in the neighbouring day.
constexpr double kOneDay = 86400.0;
// The history keeps this many searches; a new one beyond replaces the oldest.
constexpr std::size_t kHistoryRows = 7;

// Maps channels of 0 to 255 onto the 0 to 1 range of UIColor, fully opaque: 51 becomes 0.2 and 255
// becomes 1.0. The divisor is a floating-point number on purpose, as an integer division would
// turn every channel below 255 into 0.
std::shared_ptr<UIColor> colourOf(ORBFlightStatusRGB rgb) {
    return UIColor::colorWithRed(rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0, 1.0);
}

// Null and empty text count alike as missing, so callers can fall back to another text with one
// test.
bool hasSomeText(const std::shared_ptr<NSString>& text) { return text && text->length() > 0; }

// An airport's name for people: its display name, or the code itself when the
// airport is not among the stored destinations (or has no name).
std::shared_ptr<NSString> airportName(const std::shared_ptr<DestinationMO>& airport,
                                      const std::shared_ptr<NSString>& code) {
    auto name = airport ? airport->displayName() : nullptr;
    return hasSomeText(name) ? name : code;
}

// The city of a display name: its piece before the first "-".
std::shared_ptr<NSString> cityOf(const std::shared_ptr<NSString>& name) {
    if (!name) return name;
    // "Oslo-Gardermoen" gives "Oslo"; a name without a dash comes back whole as the single piece.
    // Spaces around the dash are not trimmed.
    auto pieces = name->componentsSeparatedByString("-");
    return pieces && pieces->count() ? as<NSString>(pieces->objectAtIndex(0)) : name;
}

// Collects what the status rules need from a flight. The values of both directions are copied and
// the departures flag tells the rules which side is being shown. fillCell and isFlightDelayed both
// build their input here, so a row's marks and the delay answer rest on the same facts.
ORBFlightStatusFacts factsOf(FlightMO& flight, bool departures) {
    ORBFlightStatusFacts facts;
    facts.departures = departures;
    facts.hasDeparted = flight.hasDepartedValue();
    facts.hasArrived = flight.hasArrivedValue();
    facts.isCancelled = flight.isCancelledValue();
    facts.estimatedDepartureDelay = flight.estimatedDepartureDelayValue();
    facts.estimatedArrivalDelay = flight.estimatedArrivalDelayValue();
    return facts;
}

// The button of the navigation bar: an image, its pressed look, one action.
std::shared_ptr<UIBarButtonItem> barButton(const char* image, const char* pressed, const id& target,
                                           const std::string& action,
                                           void (*run)(ORBSearchFlightResultViewController&)) {
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed(image));
    button->setBackgroundImage(ORBImageNamed(pressed), UIControlStateHighlighted);
    // The handler gets the screen as its owner argument and captures just the function pointer, so
    // the button's closure does not hold the screen alive. For the same reason the lambdas given
    // to barButton must capture nothing: one with captures would not convert to a plain function
    // pointer.
    button->addTarget(target, action, UIControlEventTouchUpInside, [run](const id& owner, const id&, const id&) {
        if (auto screen = as<ORBSearchFlightResultViewController>(owner)) run(*screen);
    });
    return UIBarButtonItem::initWithCustomView(button);
}

}  // namespace

std::shared_ptr<ORBSearchFlightResultViewController> ORBSearchFlightResultViewController::initWithSearch(
    const std::shared_ptr<NSString>& query, int32_t type) {
    auto screen =
        UIViewController::makeWithNib<ORBSearchFlightResultViewController>(NSStr("ORBSearchFlightResult"), nullptr);
    screen->fromOrTO_ = kArrivals;
    screen->query_ = query;
    screen->queryType_ = type;
    screen->isFirstSearch_ = true;
    // The date is normalized here and after each paging step, because runSearch compares it for
    // equality with today's and tomorrow's normalized dates to choose the day label.
    screen->searchDate_ = ORBFormatAndStringHelper::normalizedDateWithDate(NSDate::date());
    // The destinations are fetched once for the life of the screen. Code lookups walk this list,
    // so destinations stored later are not seen by a screen already made.
    screen->locations_ = objectsOfArray<DestinationMO>(DestinationMO::findAllInContext(CDK_defaultContext()));
    // Type 0 shows its own title view (the direction buttons), which the
    // logo type would have replaced at every title refresh.
    screen->setTitleType(type == 0 ? 0 : ORBTitleTypeLogo);
    return screen;
}

void ORBSearchFlightResultViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    // Each outlet is tested before use, here and in the methods below, so the screen also works
    // with an interface file that leaves some of them out.
    if (departureSearchButton_)
        departureSearchButton_->setTitle(ORBLocalizedText("D_17_DEPARTURE"), UIControlStateNormal);
    if (arrivalSearchButton_) arrivalSearchButton_->setTitle(ORBLocalizedText("D_17_ARRIVAL"), UIControlStateNormal);
    if (resultTbl_) {
        // The interface file cannot name its owner as the table's source.
        resultTbl_->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self()));
        resultTbl_->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(self()));
        resultTbl_->setTableFooterView(footerView_);
    }
    if (loadingLabel_) loadingLabel_->setText(ORBLocalizedText("LOADER_LOADING"));
    if (noFlightsFoundLabel_) noFlightsFoundLabel_->setText(ORBLocalizedText("D_17_NO_FLIGHTS_FOUND"));
}

void ORBSearchFlightResultViewController::viewWillAppear(bool animated) {
    // Every appearance, a return to the screen included, fetches again.
    runSearch();
    ORBViewController::viewWillAppear(animated);
    auto item = navigationItem();
    item->setLeftBarButtonItem(barButton("button_navbar_back.png", "button_navbar_back_s.png", self(), "back",
                                         [](ORBSearchFlightResultViewController& screen) { screen.back(); }));
    item->setRightBarButtonItem(barButton("button_refresh.png", "button_refresh_s.png", self(), "refreshSearch",
                                          [](ORBSearchFlightResultViewController& screen) { screen.refreshSearch(); }));
    forceBackButtonToHide(*item);
    // For type 0 the title view is an outlet of the interface file, the one that carries the
    // direction buttons.
    item->setTitleView(queryType_ == 0 ? togleQueryType_
                                       : ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
}

void ORBSearchFlightResultViewController::viewDidUnload() {
    // Later calls of statusNextButton and statusPreviousButton find these null and do nothing.
    nextButton_ = nullptr;
    previousButton_ = nullptr;
    ORBViewController::viewDidUnload();
}

void ORBSearchFlightResultViewController::runSearch() {
    // Must be set before the reload below: the row count and the cell choice both read it. The
    // flights of the previous answer stay stored during the search, and this flag is what keeps
    // them off the table.
    isSearching_ = true;
    // The cached texts contain the "to" or "from" word but are keyed by airport code alone, so
    // after a change of direction they would be wrong.
    otherEndTexts_.clear();
    if (headerLabel_) headerLabel_->setText(NSStr(""));
    // The table keeps the row count of its last reload: without this reload a
    // scroll during the search would ask for rows the data source no longer has.
    if (resultTbl_) resultTbl_->reloadData();
    if (queryType_ != 0) return;

    // The button of the current direction is the disabled one.
    const bool departures = fromOrTO_ == kDepartures;
    // While departures are shown the arrivals button is the one that can be pressed, and the other
    // way round.
    if (arrivalSearchButton_) arrivalSearchButton_->setEnabled(departures);
    if (departureSearchButton_) departureSearchButton_->setEnabled(!departures);

    Request request;
    // Counts up before use, so the first search is number 1 and searchSerial_ is the number of the
    // newest request. searchAnswered compares the two.
    request.serial = ++searchSerial_;
    request.airport = fullDestinationFromCode(query_);
    // The header names the searched airport, so departures read "from" it and arrivals "to" it.
    // The rows name the other airport and use the opposite word, see otherEndText.
    auto prefix = ORBLocalizedText(departures ? "D_17_FROM" : "D_17_TO");
    // Read anew for each search, so a screen kept open past the change of day labels its date
    // correctly at the next search.
    auto today = ORBFormatAndStringHelper::normalizedDateWithDate(NSDate::date());
    auto tomorrow = ORBFormatAndStringHelper::normalizedDateWithDate(NSDate::dateWithTimeIntervalSinceNow(kOneDay));
    std::shared_ptr<NSString> dayLabel;
    // The null tests send a missing date to the formatted label instead of calling isEqualToDate
    // on it.
    if (searchDate_ && today && searchDate_->isEqualToDate(today.get()))
        dayLabel = ORBLocalizedText("COMMON_TODAY");
    else if (searchDate_ && tomorrow && searchDate_->isEqualToDate(tomorrow.get()))
        dayLabel = ORBLocalizedText("COMMON_TOMORROW");
    else
        dayLabel = ORBFormatAndStringHelper::formatShortAndNice(searchDate_);
    // An airport missing from the stored destinations shows its code.
    auto city = cityOf(airportName(request.airport, query_));
    // With "From", "Oslo" and "Today" this gives "From Oslo Today". The text travels with the
    // request and is shown when its answer arrives, so the header describes the day that was asked
    // for even if the screen's date has moved on.
    request.headerText = NSString::stringWithFormat("%@ %@ %@", prefix, city, dayLabel);

    // The pending request holds the screen weakly, so a slow answer does not keep a popped screen
    // in memory.
    std::weak_ptr<ORBSearchFlightResultViewController> weakSelf =
        std::static_pointer_cast<ORBSearchFlightResultViewController>(self());
    ORBTravelManager::delayInfoForAirport(
        query_, searchDate_, departures ? ORBFlightDirectionDepartures : ORBFlightDirectionArrivals,
        [weakSelf, request](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            // A screen popped before the answer is left alone.
            if (auto screen = weakSelf.lock()) {
                // A result of another type ends up as a null result, which searchAnswered treats
                // like an answer without flights.
                auto answer = as<ORBJsonObject>(result);
                screen->searchAnswered(request, success, answer ? answer->result() : nullptr);
            }
        });
}

// Takes over the answer of one search. For example, two quick taps on the next day send searches 5
// and 6: answer 5 is dropped whenever it comes, and the table keeps its searching row until answer
// 6.
void ORBSearchFlightResultViewController::searchAnswered(const Request& request, bool success, const id& result) {
    // Only the newest search's answer is shown; an earlier one arriving late
    // would show its day under the buttons of another.
    if (request.serial != searchSerial_) return;
    // Comes after the number check, so that a dropped answer does not end the searching state of
    // the newer search, and before transitionInData, whose reload depends on it.
    isSearching_ = false;
    if (headerLabel_) headerLabel_->setText(request.headerText);

    // Cleared first, so that a failure or an empty answer shows the "no flights" row rather than
    // the flights of the search before.
    flights_ = nullptr;
    otherEndTexts_.clear();
    // Failure, a result of the wrong type and a missing list all end as a null list and take the
    // same path.
    auto status = success ? as<DelayInfoAirportMO>(result) : nullptr;
    auto list = status ? status->flightDataList() : nullptr;
    if (list && list->count() > 0) {
        // The history row is attempted even when the filter then leaves nothing.
        saveSearch(query_, airportName(request.airport, query_),
                   request.airport && hasSomeText(request.airport->iataAirportCode())
                       ? request.airport->iataAirportCode()
                       : query_,
                   true);
        // The filter can leave an empty array here; the table treats it like null.
        flights_ = sortAndFilterFlights(list->allObjects());
    }
    transitionInData();
    // The paging buttons are brought up to date just here, when an answer is shown. Between a tap
    // and its answer they keep their old state, which is why gotoNextDay and gotoPreviousDay check
    // the rule themselves.
    statusNextButton(next());
    statusPreviousButton(previous());
}

std::shared_ptr<NSArray> ORBSearchFlightResultViewController::sortAndFilterFlights(
    const std::shared_ptr<NSArray>& flights) const {
    const bool departures = fromOrTO_ == kDepartures;
    // Each kept flight with its sort keys, read once: the comparisons of a
    // day's hundreds of flights would read them thousands of times.
    struct Keyed {
        // An empty time marks a flight without a local time, which the comparison below places
        // first.
        std::shared_ptr<FlightMO> flight;
        std::optional<double> time;
        // A missing flight code becomes an empty text, which sorts before any other code.
        std::string code;
    };
    std::vector<Keyed> kept;
    for (auto& flight : objectsOfArray<FlightMO>(flights)) {
        // The end of the flight that must be the searched airport: its origin for departures, its
        // destination for arrivals.
        auto end = departures ? flight->origin() : flight->destination();
        // The comparison is exact, case included. A flight without a code at this end is dropped,
        // and without a query nothing is kept.
        if (!end || !query_ || !end->isEqualToString(query_)) continue;
        auto time = departures ? flight->departureLocalDateTime() : flight->arrivalLocalDateTime();
        auto code = flight->flightCode();
        // The time and the code have to be read before this line, because it moves the flight
        // pointer out of the loop variable.
        kept.push_back({std::move(flight),
                        time ? std::optional<double>(time->timeIntervalSinceReferenceDate()) : std::nullopt,
                        code ? code->text() : std::string()});
    }
    // By local time; a flight without one first. The answer is a set, so the
    // flight code settles ties and the order is the same on every run.
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        // Flights with times 300, none and 100 come out as none, 100, 300. Two flights that both
        // lack a time count as equal here and go on to the code comparison; returning true for
        // such a pair in both directions would break the strict ordering std::stable_sort
        // requires.
        if (!a.time || !b.time) {
            if (a.time || b.time) return !a.time;
        } else if (*a.time != *b.time) {
            return *a.time < *b.time;
        }
        // Codes compare as text, not by number: at the same time "AB10" comes before "AB2".
        return a.code < b.code;
    });
    std::vector<id> rows;
    rows.reserve(kept.size());
    for (auto& keyed : kept) rows.push_back(std::move(keyed.flight));
    return NSArray::arrayWithObjects(std::move(rows));
}

void ORBSearchFlightResultViewController::transitionInData() {
    if (!resultTbl_) return;
    // The reload must come before the scroll. Until then the table still counts the single
    // searching row, and a scroll to a later row would point outside it.
    resultTbl_->reloadData();
    const bool departures = fromOrTO_ == kDepartures;
    std::vector<bool> done;
    for (const auto& flight : objectsOfArray<FlightMO>(flights_)) {
        // One flag per flight in row order, so the index found in this list can be used directly
        // as the table row. Without a result the table is not scrolled.
        done.push_back(departures ? flight->hasDepartedValue() : flight->hasArrivedValue());
    }
    if (auto row = ORBFlightStatusScrollRow(done)) {
        resultTbl_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(*row, 0), UITableViewScrollPositionMiddle,
                                           true);
    }
}

void ORBSearchFlightResultViewController::saveSearch(const std::shared_ptr<NSString>& query,
                                                     const std::shared_ptr<NSString>& header,
                                                     const std::shared_ptr<NSString>& subHeader, bool isAirport) {
    if (!isFirstSearch_) return;
    // The one attempt is used up before the other checks, so a missing query or an airport already
    // stored also ends it for this screen.
    isFirstSearch_ = false;
    if (!query) return;
    // An airport already in the history keeps its row and its lastSearch.
    if (SearchMO::findFirstByAttribute("query", query, CDK_defaultContext())) return;
    // Taken before the background save starts, so lastSearch is the time of the answer and not of
    // a delayed write.
    auto now = NSDate::date();
    // The block captures its values by copy and not the screen, so the save can finish after the
    // screen is gone.
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [query, header, subHeader, isAirport, now](const std::shared_ptr<NSManagedObjectContext>& context) {
            // Checked again here: two screens' first answers within one save
            // both passed the check above.
            if (SearchMO::findFirstByAttribute("query", query, context)) return;
            // The false asks for descending order. With 6 stored rows a seventh is created; with 7
            // the last one, searched longest ago, is taken over. The list cannot be empty when its
            // last element is read, because that happens at 7 rows or more.
            auto rows = objectsOfArray<SearchMO>(SearchMO::findAllSortedBy("lastSearch", false, context));
            // Newest first: the last row is the oldest, reused once the history is full.
            auto row = rows.size() < kHistoryRows ? SearchMO::createInContext(context) : rows.back();
            if (!row) return;
            // All five fields are written, so a reused row keeps nothing of the airport it held
            // before.
            row->setHeader(header);
            row->setSubHeader(subHeader);
            row->setIsAirportValue(isAirport);
            row->setQuery(query);
            row->setLastSearch(now);
        },
        [] {});
}

void ORBSearchFlightResultViewController::refreshSearch() { runSearch(); }

void ORBSearchFlightResultViewController::back() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Switches to departures and searches the same day again. The direction must change before
// runSearch, which reads it for the request, the header and the buttons. For query types other
// than 0 runSearch returns before it reaches the buttons, so there their state comes from the
// lines here.
void ORBSearchFlightResultViewController::setDepartureSearch(const id&) {
    if (fromOrTO_ == kDepartures) return;
    if (departureSearchButton_) departureSearchButton_->setEnabled(false);
    if (arrivalSearchButton_) arrivalSearchButton_->setEnabled(true);
    fromOrTO_ = kDepartures;
    runSearch();
}

// The mirror image of setDepartureSearch, with the same order: buttons, direction, then the
// search.
void ORBSearchFlightResultViewController::setArrivalSearch(const id&) {
    if (fromOrTO_ == kArrivals) return;
    if (arrivalSearchButton_) arrivalSearchButton_->setEnabled(false);
    if (departureSearchButton_) departureSearchButton_->setEnabled(true);
    fromOrTO_ = kArrivals;
    runSearch();
}

void ORBSearchFlightResultViewController::gotoPreviousDay() {
    // Checked against the present moment at each tap, so a button still enabled from an earlier
    // answer cannot page past the limit.
    if (!previous()) return;
    // Normalized again after the step, to keep the date comparable with today and tomorrow in
    // runSearch.
    searchDate_ = ORBFormatAndStringHelper::normalizedDateWithDate(searchDate_->dateByAddingTimeInterval(-kOneDay));
    runSearch();
}

void ORBSearchFlightResultViewController::gotoNextDay() {
    if (!next()) return;
    // The date moves at once, not when the answer comes. Two quick taps therefore go two days
    // ahead, if the rule allows both, and the second search makes the first one's answer obsolete.
    searchDate_ = ORBFormatAndStringHelper::normalizedDateWithDate(searchDate_->dateByAddingTimeInterval(kOneDay));
    runSearch();
}

bool ORBSearchFlightResultViewController::previous() const {
    return ORBFlightStatusHasPreviousDay(searchDate_, NSDate::date());
}

bool ORBSearchFlightResultViewController::next() const {
    // Judged from the current time at each call and not remembered, so the result can change while
    // the same day stays on the screen.
    return ORBFlightStatusHasNextDay(searchDate_, NSDate::date());
}

void ORBSearchFlightResultViewController::statusNextButton(bool enabled) {
    if (nextButton_) nextButton_->setEnabled(enabled);
}

void ORBSearchFlightResultViewController::statusPreviousButton(bool enabled) {
    if (previousButton_) previousButton_->setEnabled(enabled);
}

// A linear search over the destinations read when the screen was made. Stored destinations without
// a code are skipped, and null is a normal result: callers then show the code itself.
std::shared_ptr<DestinationMO> ORBSearchFlightResultViewController::fullDestinationFromCode(
    const std::shared_ptr<NSString>& code) const {
    if (!code) return nullptr;
    for (const auto& location : locations_) {
        auto own = location->iataAirportCode();
        if (own && own->isEqualToString(code)) return location;
    }
    return nullptr;
}

bool ORBSearchFlightResultViewController::isFlightDelayed(FlightMO& flight) const {
    // Judged for the direction now shown, so the same flight can give another answer after a
    // switch between arrivals and departures.
    return ORBFlightStatusIsDelayed(factsOf(flight, fromOrTO_ == kDepartures));
}

std::size_t ORBSearchFlightResultViewController::numberOfSectionsInTableView(UITableView&) { return 1; }

std::size_t ORBSearchFlightResultViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t) {
    // The count never falls to 0: the one row left is the searching row or the "no flights" row.
    // tableViewCellForRowAtIndexPath has to make the same distinction.
    if (isSearching_ || !flights_ || flights_->count() == 0) return 1;
    return flights_->count();
}

// Picks the cell in falling order of preference: the searching cell during a search, a flight cell
// for a row within the list, then the "no flights" cell, and last a plain empty cell. Each step
// that cannot deliver falls through to the next, so the table gets a cell even when an outlet or
// the cell's interface file is missing.
std::shared_ptr<UITableViewCell> ORBSearchFlightResultViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) {
    if (isSearching_ && searchingTblCell_) {
        searchingTblCell_->setSelectionStyle(UITableViewCellSelectionStyle::None);
        return searchingTblCell_;
    }
    const std::size_t row = indexPath->row();
    // The searching flag is tested again for the case that the searching cell is missing: the
    // flights stored at that moment belong to the previous answer and must not appear.
    if (!isSearching_ && flights_ && row < flights_->count()) {
        auto cell = as<ORBFlightSearchResultCell>(
            tableView.dequeueReusableCellWithIdentifier(NSStr(ORBFlightSearchResultCellIdentifier)));
        // No cell was free for reuse, so one is loaded from its interface file; the cell is
        // expected as the first object in it.
        if (!cell) {
            auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBFlightSearchResultCell", self());
            cell = objects && objects->count() ? as<ORBFlightSearchResultCell>(objects->objectAtIndex(0)) : nullptr;
        }
        auto flight = as<FlightMO>(flights_->objectAtIndex(row));
        if (cell && flight) {
            fillCell(cell, *flight);
            return cell;
        }
    }
    if (noFlightsFoundTblCell_) {
        noFlightsFoundTblCell_->setSelectionStyle(UITableViewCellSelectionStyle::None);
        return noFlightsFoundTblCell_;
    }
    return UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, nullptr);
}

void ORBSearchFlightResultViewController::fillCell(const std::shared_ptr<UITableViewCell>& tableCell,
                                                   FlightMO& flight) const {
    auto cell = as<ORBFlightSearchResultCell>(tableCell);
    if (!cell) return;
    const bool departures = fromOrTO_ == kDepartures;
    // The row names the airport at the far end: the destination of a departure, the origin of an
    // arrival.
    if (auto label = cell->locationLabel())
        label->setText(otherEndText(departures ? flight.destination() : flight.origin()));
    if (auto label = cell->flightNumberLabel()) label->setText(flight.flightCode());
    auto departureLabel = cell->departureTimeLabel();
    auto arrivalLabel = cell->arrivalTimeLabel();
    if (departureLabel)
        departureLabel->setText(ORBFormatAndStringHelper::formatToTimeOfDay(flight.departureLocalDateTime()));
    if (arrivalLabel) arrivalLabel->setText(ORBFormatAndStringHelper::formatToTimeOfDay(flight.arrivalLocalDateTime()));
    auto status = cell->extendedInformationLabel();
    if (status) status->setText(departures ? flight.flightStatusDeparture() : flight.flightStatusArrival());

    // A reused cell must not keep the marks of the row it showed before.
    const auto darkGrey = colourOf(ORBFlightStatusDarkGrey);
    const auto grey = colourOf(ORBFlightStatusGrey);
    // Both time labels go back to plain dark grey before the marks are applied. Doing it after
    // them would wipe out the strike-through just set.
    for (const auto& label : {departureLabel, arrivalLabel}) {
        if (!label) continue;
        label->setTextColor(darkGrey);
        label->setStrikeThrough(false);
    }
    const auto marks = ORBFlightStatusMarksOf(factsOf(flight, departures));
    // Each time is struck through and greyed on its own, as decided by the status rules from the
    // facts of this flight and direction.
    if (marks.strikeDeparture && departureLabel) {
        departureLabel->setStrikeThrough(true);
        departureLabel->setTextColor(grey);
    }
    if (marks.strikeArrival && arrivalLabel) {
        arrivalLabel->setStrikeThrough(true);
        arrivalLabel->setTextColor(grey);
    }
    // The status colour is set for every flight, so unlike the time labels it needs no reset for a
    // reused cell.
    if (status) status->setTextColor(colourOf(ORBFlightStatusTextColour(marks.statusCase)));
}

std::shared_ptr<NSString> ORBSearchFlightResultViewController::otherEndText(
    const std::shared_ptr<NSString>& code) const {
    // The lookup adds an empty entry for a code not seen yet, and the reference lets the text be
    // filled in place. A missing code has its own key, apart from an empty code. The map is
    // mutable because this cache is filled from const methods.
    auto& text = otherEndTexts_[code ? std::optional<std::string>(code->text()) : std::nullopt];
    if (!text) {
        // The opposite of the header's word: departures go "to" the other airport, arrivals come
        // "from" it.
        auto toOrFrom = ORBLocalizedText(fromOrTO_ == kDepartures ? "D_17_TO" : "D_17_FROM");
        text = NSString::stringWithFormat("%@ %@", toOrFrom, airportName(fullDestinationFromCode(code), code));
    }
    return text;
}

std::optional<CGFloat> ORBSearchFlightResultViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>&) {
    // The searching and "no flights" rows get this height too.
    return kFlightRowHeight;
}

std::shared_ptr<UIView> ORBSearchFlightResultViewController::tableViewViewForHeaderInSection(UITableView&,
                                                                                             std::size_t) {
    return headerView_;
}

std::optional<CGFloat> ORBSearchFlightResultViewController::tableViewHeightForHeaderInSection(UITableView&,
                                                                                              std::size_t) {
    // The height comes from the view's own frame, so the header can be resized in the interface
    // file alone. Without a header view the section reserves no space.
    return headerView_ ? headerView_->frame().size.height : 0.0;
}

void ORBSearchFlightResultViewController::tableViewWillDisplayCell(UITableView&,
                                                                   const std::shared_ptr<UITableViewCell>& cell,
                                                                   const std::shared_ptr<NSIndexPath>&) {
    // Applies to each kind of cell, the placeholder rows included, so that what lies behind the
    // table shows through.
    if (cell) cell->setBackgroundColor(UIColor::clearColor());
}

// Connects the outlets by name when the interface file is loaded. The keys must match the names
// used there letter by letter, "togleQueryType" included; a key that matches none of them goes on
// to the base class, which has outlets of its own to handle or reject.
void ORBSearchFlightResultViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "headerView")
        headerView_ = as<UIView>(value);
    else if (key == "headerLabel")
        headerLabel_ = as<UILabel>(value);
    else if (key == "footerView")
        footerView_ = as<UIView>(value);
    else if (key == "resultTbl")
        resultTbl_ = as<UITableView>(value);
    else if (key == "togleQueryType")
        togleQueryType_ = as<UIView>(value);
    else if (key == "departureSearchButton")
        departureSearchButton_ = as<UIButton>(value);
    else if (key == "arrivalSearchButton")
        arrivalSearchButton_ = as<UIButton>(value);
    else if (key == "previousButton")
        previousButton_ = as<UIButton>(value);
    else if (key == "nextButton")
        nextButton_ = as<UIButton>(value);
    else if (key == "searchingTblCell")
        searchingTblCell_ = as<UITableViewCell>(value);
    else if (key == "loadingLabel")
        loadingLabel_ = as<UILabel>(value);
    else if (key == "noFlightsFoundTblCell")
        noFlightsFoundTblCell_ = as<UITableViewCell>(value);
    else if (key == "noFlightsFoundLabel")
        noFlightsFoundLabel_ = as<UILabel>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

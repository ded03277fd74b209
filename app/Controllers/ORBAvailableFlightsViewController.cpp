/*
 * Shows one day's routes as table rows, steps that day back and forth, and passes a tapped direct
 * departure on. Loading the view sets searchDate_ and calls search(); the day steps change the
 * date and call it again. The answer comes back later through searchAnswered, which replaces
 * alternativeDepartureRoutes_ and reloads the table. The table methods work from that vector, and
 * an empty one stands for a day without hits as well as for a failed search.
 */
#include "Controllers/ORBAvailableFlightsViewController.h"

#include <algorithm>

#include "Cells/ORBAvailableFlightsCell.h"
#include "Controllers/ORBChangeFlightRules.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

namespace {

// Dequeuing and creating a cell must use this same text, or scrolled-off cells are not found again
// for reuse.
constexpr const char* kAvailableFlightsCellIdentifier = "AvailableFlightsCell";

// The flights of a route by departure.
std::vector<std::shared_ptr<FlightMO>> availableFlightsByDeparture(const std::shared_ptr<RouteMO>& route) {
    auto flights = objectsOfSet<FlightMO>(route ? route->flightList() : nullptr);
    // Stable, so flights with equal departure times keep the order in which the set gave them.
    std::stable_sort(flights.begin(), flights.end(),
                     [](const std::shared_ptr<FlightMO>& a, const std::shared_ptr<FlightMO>& b) {
                         auto left = a->departureLocalDateTime();
                         auto right = b->departureLocalDateTime();
                         // A flight without a departure time goes after those that have one. Two
                         // without a time compare false both ways and so count as equal, which the
                         // sort needs for a valid ordering.
                         if (!left || !right) return static_cast<bool>(left) && !right;
                         return left->timeIntervalSinceReferenceDate() < right->timeIntervalSinceReferenceDate();
                     });
    return flights;
}

// The name of a stop: the stored airport's display name, else its code.
std::shared_ptr<NSString> availableFlightsStopName(const std::shared_ptr<NSString>& code) {
    // The result is never null: an empty display name counts as missing, and a null code ends as
    // empty text, so the caller can put it into an array as it is.
    auto airport = code ? DestinationMO::findByIata(code, CDK_defaultContext()) : nullptr;
    auto name = airport ? airport->displayName() : nullptr;
    if (name && name->length() > 0) return name;
    return code ? code : NSStr("");
}

}  // namespace

void ORBAvailableFlightsViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    if (resultTbl_) {
        // The interface file cannot name its owner as the table's source.
        resultTbl_->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self()));
        resultTbl_->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(self()));
    }
    if (auto label = headerTitleLabel_.lock()) label->setText(NSLocalizedString("F_40B_SELECT_NEW_DEPARTURE", ""));
    if (auto label = noFlightsFoundLabel_.lock()) label->setText(NSLocalizedString("F_40B_NO_HITS_HEADING", ""));
    // The date must be set before search(), which builds its form from it. Without an original
    // flight it stays null, and both day steps then do nothing.
    searchDate_ = originalFlight_ ? originalFlight_->departureLocalDateTime() : nullptr;
    search();
}

void ORBAvailableFlightsViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    auto item = navigationItem();
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    auto back = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_navbar_back.png"));
    back->setBackgroundImage(ORBImageNamed("button_navbar_back_s.png"), UIControlStateHighlighted);
    // The action receives the list as its target and captures nothing, so the closure itself does
    // not keep the screen alive.
    back->addTarget(self(), "back", UIControlEventTouchUpInside, [](const id& target, const id&, const id&) {
        auto list = as<ORBAvailableFlightsViewController>(target);
        auto navigation = list ? list->navigationController() : nullptr;
        if (navigation) (void)navigation->popViewControllerAnimated(true);
    });
    item->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(back));
    item->setRightBarButtonItem(nullptr);
    forceBackButtonToHide(*item);
}

// The date and the routes survive here, but a later viewDidLoad starts again at the original
// flight's day.
void ORBAvailableFlightsViewController::viewDidUnload() {
    previousDayButton_.reset();
    nextDayButton_.reset();
    selectedDayLabel_.reset();
    ORBViewController::viewDidUnload();
}

void ORBAvailableFlightsViewController::search() {
    auto form = ORBChangeFlightRules::availabilityForm(originalFlight_, numberOfSeats_, searchDate_);
    // The serial is raised before the request goes out, so each earlier request is outdated from
    // here on. Two quick steps after the first search get serials 2 and 3; whichever answer
    // arrives first, only that of 3 is shown.
    const std::uint64_t serial = ++searchSerial_;
    Loader::instance()->show();
    // Held weakly, so that a pending request does not keep a closed list alive.
    std::weak_ptr<ORBAvailableFlightsViewController> weakSelf = selfList();
    (void)ORBTravelManager::availabilityDay(
        form, [weakSelf, serial](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            auto list = weakSelf.lock();
            // A closed list touches nothing; its Loader still goes.
            if (!list) {
                Loader::instance()->hide();
                return;
            }
            list->searchAnswered(serial, success, result);
        });
}

// An answer for a day that is no longer the one shown is dropped: it would
// show its departures under another day's label. The newer search's answer
// hides the Loader.
void ORBAvailableFlightsViewController::searchAnswered(std::uint64_t serial, bool success,
                                                       const std::shared_ptr<ORBBaseObject>& result) {
    if (serial != searchSerial_) return;
    Loader::instance()->hide();
    // Cleared before success is looked at, so a failed search cannot leave the former day's
    // departures standing under the new day's label.
    alternativeDepartureRoutes_.clear();
    // A failed search shows the empty day, with no message.
    if (success) {
        auto answer = as<ORBJsonObject>(result);
        // An answer of another type gives null here and leaves the day empty, just like a failure.
        auto found = answer ? as<AvailabilitySearchMO>(answer->result()) : nullptr;
        if (found) alternativeDepartureRoutes_ = ORBChangeFlightRules::sortedRoutesWithFlights(found->outboundRoutes());
    }
    // The label is written with the answer and not when the step is made, so it changes together
    // with the rows it describes.
    if (auto label = selectedDayLabel()) label->setText(ORBFormatAndStringHelper::formateColloquial(searchDate_));
    if (resultTbl_) resultTbl_->reloadData();
}

void ORBAvailableFlightsViewController::showNextDay(const id&) {
    if (!searchDate_) return;
    // A departure on 1 May at 18:30 becomes 2 May 18:30 by adding 86400 seconds, then 2 May 00:00,
    // so later steps go from midnight to midnight.
    searchDate_ = ORBFormatAndStringHelper::normalizedDateWithDate(searchDate_->dateByAddingTimeInterval(kOneDay));
    search();
}

void ORBAvailableFlightsViewController::showPreviousDay(const id&) {
    if (!searchDate_) return;
    // Both dates are cut to midnight before they are compared, so the time of day plays no part.
    // Stepping from tomorrow to today gives a difference of 0 and is allowed; stepping from today
    // gives -86400 and returns with searchDate_ unchanged and no search sent.
    auto candidate = ORBFormatAndStringHelper::normalizedDateWithDate(searchDate_->dateByAddingTimeInterval(-kOneDay));
    auto today = ORBFormatAndStringHelper::normalizedDateWithDate(NSDate::date());
    if (!candidate || !today || candidate->timeIntervalSinceDate(*today) < 0) return;
    searchDate_ = candidate;
    search();
}

std::size_t ORBAvailableFlightsViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t) {
    // An empty day still has one row, which holds the "no flights" cell. Row 0 can therefore lie
    // outside the vector, and each method that looks up a route by row has to check the index
    // first.
    return std::max<std::size_t>(alternativeDepartureRoutes_.size(), 1);
}

std::shared_ptr<UITableViewCell> ORBAvailableFlightsViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) {
    if (alternativeDepartureRoutes_.empty() || indexPath->row() >= alternativeDepartureRoutes_.size()) {
        if (noFlightsFoundTblCell_) return noFlightsFoundTblCell_;
        // The table must be given a cell, so a plain one stands in when the interface file
        // supplied none.
        return UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, nullptr);
    }
    auto cell = as<ORBAvailableFlightsCell>(
        tableView.dequeueReusableCellWithIdentifier(NSStr(kAvailableFlightsCellIdentifier)));
    if (!cell)
        cell = UITableViewCell::make<ORBAvailableFlightsCell>(UITableViewCellStyle::Value1,
                                                              NSStr(kAvailableFlightsCellIdentifier));
    const auto& route = alternativeDepartureRoutes_[indexPath->row()];
    auto flights = availableFlightsByDeparture(route);
    // The earliest flight gives the row its flight number, while times, airports and duration come
    // from the route as a whole.
    auto first = flights.empty() ? nullptr : flights.front();
    auto setText = [](const std::shared_ptr<UILabel>& label, const std::shared_ptr<NSString>& text) {
        if (label) label->setText(text);
    };
    setText(cell->fromTimeLabel(), ORBFormatAndStringHelper::formatToTimeOfDay(route->departureLocalDateTime()));
    setText(cell->toTimeLabel(), ORBFormatAndStringHelper::formatToTimeOfDay(route->arrivalLocalDateTime()));
    setText(cell->fromLabel(), ORBChangeFlightRules::airportText(route->origin()));
    setText(cell->destinationlabel(), ORBChangeFlightRules::airportText(route->destination()));
    setText(cell->durationLabel(), ORBFormatAndStringHelper::dontDisplayNullForString(route->duration()));
    setText(cell->flightNrLabel(),
            ORBFormatAndStringHelper::dontDisplayNullForString(first ? first->flightCode() : nullptr));
    // Only the first stop is named.
    std::shared_ptr<NSArray> via;
    // The stop is where the second flight starts: for A to B and then B to C, flights[1] has
    // origin B. This relies on the flights being sorted by departure.
    if (flights.size() >= 2) {
        auto names = NSMutableArray::array();
        names->addObject(availableFlightsStopName(flights[1]->origin()));
        via = names;
    }
    // Called for direct routes too, with null, so that a reused cell does not keep the stop of the
    // route it showed before.
    cell->setViaFlights(via);
    return cell;
}

std::optional<CGFloat> ORBAvailableFlightsViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    // The same test as in tableViewCellForRowAtIndexPath, so the low height goes to the row that
    // gets the placeholder cell.
    if (alternativeDepartureRoutes_.empty() || indexPath->row() >= alternativeDepartureRoutes_.size())
        return kEmptyDayRowHeight;
    const auto& route = alternativeDepartureRoutes_[indexPath->row()];
    auto flights = route->flightList();
    // One stop is the most that is counted, since the cell names only the first: a route of three
    // flights is as high as one of two.
    return ORBAvailableFlightsCell::heightForCellWithStops(flights && flights->count() >= 2 ? 1 : 0);
}

std::optional<CGFloat> ORBAvailableFlightsViewController::tableViewHeightForHeaderInSection(UITableView&, std::size_t) {
    // The height is read from the view that tableViewViewForHeaderInSection returns, so a resize
    // in the interface file needs no change here. Without a view the header takes no space.
    return headerView_ ? headerView_->frame().size.height : 0;
}

std::optional<CGFloat> ORBAvailableFlightsViewController::tableViewHeightForFooterInSection(UITableView&, std::size_t) {
    return footerView_ ? footerView_->frame().size.height : 0;
}

std::shared_ptr<UIView> ORBAvailableFlightsViewController::tableViewViewForHeaderInSection(UITableView&, std::size_t) {
    return headerView_;
}

std::shared_ptr<UIView> ORBAvailableFlightsViewController::tableViewViewForFooterInSection(UITableView&, std::size_t) {
    return footerView_;
}

void ORBAvailableFlightsViewController::tableViewWillDisplayCell(UITableView&,
                                                                 const std::shared_ptr<UITableViewCell>& cell,
                                                                 const std::shared_ptr<NSIndexPath>&) {
    if (cell) cell->setBackgroundColor(UIColor::clearColor());
}

// A connection cannot be chosen (see the header); a direct departure that is
// the original one again does nothing either.
void ORBAvailableFlightsViewController::tableViewDidSelectRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) {
    // A row is an action, not a state: it never stays selected.
    tableView.deselectRowAtIndexPath(indexPath, true);
    // On an empty day the placeholder is row 0 and the size is 0, so a tap on it ends here.
    if (indexPath->row() >= alternativeDepartureRoutes_.size()) return;
    const auto& route = alternativeDepartureRoutes_[indexPath->row()];
    auto flights = route->flightList();
    if (!flights || flights->count() != 1) return;
    auto flight = route->firstFlight();
    if (!flight || !ORBChangeFlightRules::isChange(flight, originalFlight_)) return;
    // Stored before the delegate is called, so that it can already read selectedFlight() from the
    // list it is given.
    selectedFlight_ = flight;
    if (availabilityDelegate_) availabilityDelegate_->userWantsToChangeToFlight(flight, selfList());
}

void ORBAvailableFlightsViewController::setValueForKey(const id& value, const std::string& key) {
    // The keys are the outlet names in the interface file and must match them exactly; others go
    // to the base class. The table, the header, the footer and the placeholder cell are held
    // strongly because the table methods hand them out or use them later, whereas labels and
    // buttons are held weakly.
    if (key == "resultTbl")
        resultTbl_ = as<UITableView>(value);
    else if (key == "headerView")
        headerView_ = as<UIView>(value);
    else if (key == "footerView")
        footerView_ = as<UIView>(value);
    else if (key == "noFlightsFoundTblCell")
        noFlightsFoundTblCell_ = as<UITableViewCell>(value);
    else if (key == "headerTitleLabel")
        headerTitleLabel_ = as<UILabel>(value);
    else if (key == "noFlightsFoundLabel")
        noFlightsFoundLabel_ = as<UILabel>(value);
    else if (key == "previousDayButton")
        previousDayButton_ = as<UIButton>(value);
    else if (key == "nextDayButton")
        nextDayButton_ = as<UIButton>(value);
    else if (key == "selectedDayLabel")
        selectedDayLabel_ = as<UILabel>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

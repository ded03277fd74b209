/*
 * Shows one booking as a table with a section per flight. Loading the view looks the booking up by
 * its reference and compiles it into sections_, a list of row objects per flight; the table
 * callbacks then choose cell and height by each row object's type. segments_ links flights to
 * travellers and must be filled before any section is compiled. While the screen is visible it
 * listens for refreshes of its booking and passes them to its delegate. A press on an extra starts
 * a purchase, whose success triggers such a refresh.
 */
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"

#include <algorithm>

#include "Cells/ORBTripSummaryCell.h"
#include "Cells/ORBTripSummaryEyeCandyCell.h"
#include "Cells/ORBTripSummaryPurchaseAncillaryCell.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryEyeCandyCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "Controllers/TripSummary/ORBTripSummaryViewControllerDelegate.h"
#include "CoreData/NSManagedObject.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "Views/Ticket/ORBTicketCollectionController.h"

namespace trip_summary_screen {
namespace {

// The fixed row heights, used by the height callback; traveller and extras rows have theirs
// calculated from their contents instead.
constexpr CGFloat kFareTypeRowHeight = 24;
constexpr CGFloat kAirportRowHeight = 30;
constexpr CGFloat kGateRowHeight = 38;
constexpr CGFloat kBannerHeight = 35;
constexpr CGFloat kSectionEdgeHeight = 15;
constexpr CGFloat kFinalFooterHeight = 35;
constexpr const char* kGateFallback = "-";
// Must equal the reuse identifier set in the decoration cell's interface file, or the table finds
// no cell to reuse under it.
constexpr const char* kEyeCandyReuseIdentifier = "candyCell";

// Earlier departure first; one without a departure goes last.
bool departsSooner(const std::shared_ptr<FlightMO>& a, const std::shared_ptr<FlightMO>& b) {
    // Two flights without a departure compare false both ways and so count as equal, which keeps
    // this a valid ordering for the sort and leaves them in their given order.
    auto da = a->departureLocalDateTime();
    auto db = b->departureLocalDateTime();
    if (!da || !db) return da && !db;
    return da->timeIntervalSinceReferenceDate() < db->timeIntervalSinceReferenceDate();
}

// Compares by value, since equal numbers may be separate objects. A missing number matches
// nothing, not even another missing one, so incomplete records are never paired.
bool sameNumber(const std::shared_ptr<NSNumber>& a, const std::shared_ptr<NSNumber>& b) {
    return a && b && a->longLongValue() == b->longLongValue();
}

// Gives null for a missing code and for one the store does not know; the airport row is still
// made, just without a name.
std::shared_ptr<NSString> airportName(const std::shared_ptr<NSString>& code) {
    auto airport = code ? DestinationMO::findByIata(code, CDK_defaultContext()) : nullptr;
    return airport ? airport->displayName() : nullptr;
}

std::shared_ptr<ORBSummaryAirportCellDO> airportRow(const std::shared_ptr<NSString>& name,
                                                    const std::shared_ptr<NSString>& description, uint64_t status) {
    auto row = std::make_shared<ORBSummaryAirportCellDO>();
    row->setCityAndAirportDisplayName(name);
    row->setTemporalDescription(description);
    row->setFlightStatus(status);
    return row;
}

}  // namespace
}  // namespace trip_summary_screen

// The reference is kept beside the booking because compileSections looks the booking up again by
// it. A null booking gives a null reference, and the summary then has no sections.
std::shared_ptr<ORBTripSummaryViewController> ORBTripSummaryViewController::initWithBooking(
    const std::shared_ptr<BookingMO>& booking) {
    auto summary = UIViewController::make<ORBTripSummaryViewController>();
    summary->booking_ = booking;
    summary->pnr_ = booking ? booking->reference() : nullptr;
    return summary;
}

void ORBTripSummaryViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                   const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

// Compiling the sections.

void ORBTripSummaryViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    // The summaryTable outlet is preferred, with the inherited table as the fallback when that
    // outlet was not connected.
    if (auto table = summaryTable_ ? summaryTable_ : tableView()) {
        // The interface file cannot name its owner as the table's source.
        table->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self()));
        table->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(self()));
    }
    // The table callbacks read nothing but the compiled lists, so this has to run before there are
    // rows to show.
    compileSections();
}

void ORBTripSummaryViewController::compileSections() {
    using namespace trip_summary_screen;
    // The booking given may have left the store since (a refresh dropped it,
    // a log-out): the one stored under the reference now, or none.
    booking_ = pnr_ ? BookingMO::findByPnr(pnr_, CDK_defaultContext()) : nullptr;
    // Built even when no booking is found; a missing reference becomes empty text, so the format
    // never receives null.
    refrenceNumberOfFlight_ =
        NSString::stringWithFormat("%@ %@", ORBLocalizedText("C_31_BOOKING_REFERENCE"), pnr_ ? pnr_ : NSStr(""));
    // Filled before the flights are walked, because segmentIndexFor searches this list. The
    // indexes it returns are positions in it, so the list must stay unchanged while the sections
    // are compiled.
    segments_ = booking_ ? booking_->compileSegmentList() : std::vector<std::shared_ptr<SegmentMO>>();
    // Cleared before the early return, so a booking that is gone leaves no rows from an earlier
    // compile.
    sections_.clear();
    if (!booking_) return;
    std::vector<std::shared_ptr<FlightMO>> flights;
    for (const auto& route : booking_->getAllRoutesSorted()) {
        auto routeFlights = objectsOfSet<FlightMO>(route->flightList());
        // Flights are sorted within their own route and then appended, so the order of the routes
        // wins over departure times across routes. The stable sort keeps ties in place.
        std::stable_sort(routeFlights.begin(), routeFlights.end(), departsSooner);
        flights.insert(flights.end(), routeFlights.begin(), routeFlights.end());
    }
    for (std::size_t i = 0; i < flights.size(); ++i) {
        // The last flight is told so because its section carries the extras row: of three flights,
        // that is the one with i = 2.
        auto rows = compileCellsForSectionWithFlight(flights[i], i + 1 == flights.size());
        // A flight that yields no rows still gets an empty section, so section numbers keep
        // matching flight positions.
        sections_.push_back(rows ? std::move(*rows) : std::vector<id>());
    }
}

// Finds the segment that joins one flight leg with one traveller, by a linear search that stops at
// the first match. The position is returned rather than the segment because
// nonAirProductsForSegIndex takes an index; no match gives nullopt.
std::optional<std::size_t> ORBTripSummaryViewController::segmentIndexFor(
    const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<TravellerMO>& traveller) const {
    using namespace trip_summary_screen;
    if (!flight || !traveller) return std::nullopt;
    const auto legRef = flight->legRef();
    const auto paxRef = traveller->paxRef();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (sameNumber(segments_[i]->legRef(), legRef) && sameNumber(segments_[i]->paxRef(), paxRef)) return i;
    }
    return std::nullopt;
}

// Decided: the fare is read from the segment of the first traveller by order
// who is no infant and has a segment on the flight's leg (an infant's fare
// reads "Infant", and a traveller without a segment there would leave the
// whole section empty); failing that, of the first traveller with a segment
// there at all. Without one the flight's section stays empty.
std::shared_ptr<TravellerMO> ORBTripSummaryViewController::fareTravellerForFlight(
    const std::shared_ptr<FlightMO>& flight) const {
    if (!booking_ || !flight) return nullptr;
    std::shared_ptr<TravellerMO> anyWithSegment;
    for (const auto& traveller : sortedArrayByOrderProperty<TravellerMO>(booking_->travellerList())) {
        // Travellers without a segment on this leg are passed over first, so whoever is returned
        // is sure to have a fare to read.
        if (!segmentIndexFor(flight, traveller)) continue;
        if (!traveller->isInfant()) return traveller;
        // The first infant with a segment is remembered but does not end the search, since an
        // adult may still follow in the order.
        if (!anyWithSegment) anyWithSegment = traveller;
    }
    return anyWithSegment;
}

// Builds the rows in display order: decoration, fare, departure, stops, arrival, gate, travellers,
// decoration, then perhaps extras. One stop and two travellers make nine rows, 0 to 8. The order
// matters because the decoration logic takes row 0 for the opening and a later row for the
// closing. Without a flight or a fare segment it returns nullopt, which the caller turns into an
// empty section.
std::optional<std::vector<id>> ORBTripSummaryViewController::compileCellsForSectionWithFlight(
    const std::shared_ptr<FlightMO>& flight, bool isLastInTrip) {
    using namespace trip_summary_screen;
    if (!flight) return std::nullopt;
    const auto fareIndex = segmentIndexFor(flight, fareTravellerForFlight(flight));
    if (!fareIndex) return std::nullopt;

    std::vector<id> rows;
    rows.push_back(std::make_shared<ORBSummaryEyeCandyCellDO>());

    auto fare = std::make_shared<ORBSummaryFareTypeCellDO>();
    // The index was found in segments_ just above and the list has not changed since, so it needs
    // no bounds check.
    fare->setFareType(segments_[*fareIndex]->fareTypeDisplay());
    rows.push_back(fare);

    rows.push_back(airportRow(airportName(flight->origin()),
                              ORBFormatAndStringHelper::formatDateAndTimeOfDay(flight->departureLocalDateTime()),
                              ORBSummaryFlightStatusDeparture));
    // The list's first entry is where the flight starts; every later one is a
    // stop on the way. An entry that is no text is passed over.
    if (auto stops = as<NSArray>(flight->stopOverList()); stops && stops->count() >= 2) {
        // Starts at 1 to skip the flight's own origin: a list of three entries gives two "via"
        // rows. The entry's text is shown as it stands, whereas origin and destination are codes
        // looked up through airportName.
        for (std::size_t i = 1; i < stops->count(); ++i) {
            if (auto stop = as<NSString>(stops->objectAtIndex(i)))
                rows.push_back(airportRow(stop, ORBLocalizedText("C_31_VIA"), ORBSummaryFlightStatusStopOver));
        }
    }
    rows.push_back(airportRow(airportName(flight->destination()),
                              ORBFormatAndStringHelper::formatDateAndTimeOfDay(flight->arrivalLocalDateTime()),
                              ORBSummaryFlightStatusArrival));

    auto gate = std::make_shared<ORBSummaryGateCellDO>();
    gate->setFlightNr(flight->flightCode());
    // Null and empty texts both turn into "-", so the gate and terminal fields are never left
    // blank.
    gate->setGate(readyStringForUiFallback(flight->originGate(), NSStr(kGateFallback)));
    gate->setTerminal(readyStringForUiFallback(flight->originTerminal(), NSStr(kGateFallback)));
    gate->setOperatedBy(flight->operatedByDisplayText());
    rows.push_back(gate);

    // The whole sorted list is kept because each adult's infant is searched for in it, although
    // infants are skipped as rows of their own.
    const auto travellers = sortedArrayByOrderProperty<TravellerMO>(booking_->travellerList());
    // Counts rows made, not travellers visited, so skipped ones do not disturb the shading. For an
    // adult, an infant and another adult, the first row is first and dark, and the second, with
    // made = 1, is neither.
    std::size_t made = 0;
    for (const auto& traveller : travellers) {
        if (traveller->isInfant()) continue;
        const auto index = segmentIndexFor(flight, traveller);
        // A traveller who has no segment on this leg is not on this flight and gets no row here.
        if (!index) continue;
        const auto& segment = segments_[*index];
        auto row = std::make_shared<ORBSummaryTravellerCellDO>();
        row->setTravellerFullNameAndTitle(traveller->fullNameAndSalutation());
        auto infant = traveller->findInfantCompanionAmongTravellers(travellers);
        // A null name is what makes hasInfant answer false for the row.
        row->setInfantFullName(infant ? infant->fullNameAndSalutation() : nullptr);
        // A count stored negative reads as none, as an absent one does: as an
        // unsigned number it would show as 4294967295 bags.
        const int32_t bags = segment->luggageCountValue();
        row->setNumberOfCheckedInLugageItems(bags > 0 ? static_cast<uint64_t>(bags) : 0);
        row->setSeatNumberOnFlight(segment->seatNumber());
        row->setFirst(made == 0);
        row->setDark(made % 2 == 0);
        row->setNonAirProducts(nonAirProductsForSegIndex(static_cast<int>(*index)));
        rows.push_back(row);
        ++made;
    }

    rows.push_back(std::make_shared<ORBSummaryEyeCandyCellDO>());
    // Comes after the closing decoration, so the extras stand below the flight's framed rows.
    if (isLastInTrip) addPurchaseAncillaryCellTo(rows);
    return rows;
}

void ORBTripSummaryViewController::addPurchaseAncillaryCellTo(std::vector<id>& rows) {
    if (!booking_) return;
    auto buttons = booking_->purchaseAncillaryButtonsWithUniqueTitles();
    // Without buttons no row is added at all; an empty extras row would still take up 10 in
    // height.
    if (buttons.empty()) return;
    auto row = std::make_shared<ORBSummaryPurchaseAncillaryCellDO>();
    row->setButtons(std::move(buttons));
    rows.push_back(row);
}

std::vector<std::shared_ptr<NSString>> ORBTripSummaryViewController::nonAirProductsForSegIndex(int index) const {
    // The negative test comes first because a negative int cast to size_t would become a huge
    // number. An index outside the list gives no products.
    if (index < 0 || static_cast<std::size_t>(index) >= segments_.size()) return {};
    return segments_[static_cast<std::size_t>(index)]->collectNonAirProductsFormattedNames();
}

// Returns the text itself when it has a length, otherwise the fallback; text made up of spaces
// counts as present.
std::shared_ptr<NSString> ORBTripSummaryViewController::readyStringForUiFallback(
    const std::shared_ptr<NSString>& text, const std::shared_ptr<NSString>& fallback) {
    return text && text->length() > 0 ? text : fallback;
}

// Life cycle.

void ORBTripSummaryViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    auto center = NSNotificationCenter::defaultCenter();
    // Once, however often the view appears without disappearing in between.
    center->removeObserver(this, ORBNotificationRefreshBookingUI, nullptr);
    // The handler holds the screen weakly, so the handler by itself does not keep the screen
    // alive, and it does nothing once the screen is gone.
    std::weak_ptr<ORBTripSummaryViewController> weakSelf =
        std::static_pointer_cast<ORBTripSummaryViewController>(selfController());
    center->addObserver(
        self(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (auto summary = weakSelf.lock()) summary->onRefreshBooking(notification);
        },
        ORBNotificationRefreshBookingUI, nullptr);
    setUpNavigationBar();
}

void ORBTripSummaryViewController::viewWillDisappear(bool animated) {
    ORBViewController::viewWillDisappear(animated);
    // Drops every registration made for this object, not just the refresh one. Until
    // viewWillAppear registers again, the refresh handler is not called.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void ORBTripSummaryViewController::viewWillLayoutSubviews() {
    ORBViewController::viewWillLayoutSubviews();
    // Stretches the table over the whole view on each layout pass. The isViewLoaded test matters
    // because in UIKit asking for view() loads a view that is not there yet.
    if (auto table = tableView(); table && isViewLoaded()) table->setFrame(view()->bounds());
}

// Releases the outlets and everything compiled from the booking. pnr_ is deliberately left alone:
// a later viewDidLoad needs it to find the booking and compile the sections again.
void ORBTripSummaryViewController::viewDidUnload() {
    summaryTable_ = nullptr;
    refrenceNumberOfFlight_ = nullptr;
    booking_ = nullptr;
    sections_.clear();
    segments_.clear();
    ORBViewController::viewDidUnload();
}

// Runs at each appearance and sets the same items again, so repeated calls do not pile anything
// up. A controller without a navigation item is left as it is.
void ORBTripSummaryViewController::setUpNavigationBar() {
    auto item = navigationItem();
    if (!item) return;
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    if (auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_close.png"))) {
        // The pressed image is optional; without it the button is still made and keeps its regular
        // image.
        if (auto pressed = ORBImageNamed("button_close_s.png"))
            button->setBackgroundImage(pressed, UIControlStateHighlighted);
        // The action gets its target as an argument and casts it, so it captures no pointer to
        // this screen.
        button->addTarget(self(), "closeDialogue", UIControlEventTouchUpInside,
                          [](const id& target, const id&, const id&) {
                              if (auto summary = as<ORBTripSummaryViewController>(target)) summary->closeDialogue();
                          });
        item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    }
    // Clearing the left item and hiding the back button leaves the bar with the close button on
    // the right as the way out.
    item->setLeftBarButtonItem(nullptr);
    forceBackButtonToHide(*item);
}

void ORBTripSummaryViewController::closeDialogue() {
    // The popped controller is returned but not needed here. Outside a navigation controller the
    // press does nothing.
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
}

// Refresh and extras.

void ORBTripSummaryViewController::onRefreshBooking(const std::shared_ptr<NSNotification>& notification) {
    // The notification carries the booking's reference as its object, as refreshBookingWithPnr
    // posts it. A notification with another reference, or with no text as its object, is ignored,
    // as is any that comes while no booking is held.
    auto reference = notification ? as<NSString>(notification->object()) : nullptr;
    auto current = booking_ ? booking_->reference() : nullptr;
    if (!reference || !current || !reference->isEqualToString(current)) return;
    // The screen does not recompile itself; rebuilding is left to the delegate, which is held
    // weakly and may be gone.
    if (auto delegate = delegate_.lock())
        delegate->tripSummaryViewNeedsRebuildUI(
            std::static_pointer_cast<ORBTripSummaryViewController>(selfController()));
}

// Uses no member of the screen, and the callback keeps its own copy of the pnr pointer, so the
// update can finish after the caller has returned. A failed update posts nothing, and the screen
// stays as it was.
void ORBTripSummaryViewController::refreshBookingWithPnr(const std::shared_ptr<NSString>& pnr) {
    ORBTravelManager::updateBookingWithPnr(pnr, [pnr](bool success) {
        if (success) NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationRefreshBookingUI, pnr);
    });
}

void ORBTripSummaryViewController::purchaseAncillaryCellTouchedButtonWithModel(
    const std::shared_ptr<ORBTripSummaryPurchaseAncillaryCell>&,
    const std::shared_ptr<PurchaseAncillaryButtonMO>& model) {
    if (!model) return;
    NSLogFormat("Touched button - %@", model->text());
    // A booking that left the store while the summary was open (a refresh
    // dropped it, a log-out) takes its extras with it: nothing to buy for.
    const auto gone = [](const NSManagedObject& object) {
        return object.isDeleted() || !object.managedObjectContext();
    };
    if (!booking_ || gone(*booking_) || gone(*model)) {
        NSLog("[UI] Trip summary: the booking is no longer stored; no purchase starts");
        return;
    }
    auto process = ORBAfterSaleProcess::processWithButtonModel(model);
    if (!process) {
        NSLog("[UI] Trip summary: the extra's start address makes no URL; no purchase starts");
        return;
    }
    // Kept as a member so the controller outlives this call while the purchase runs. Starting
    // another purchase replaces it.
    afterSaleController_ = ORBAfterSaleController::initWithProcess(process);
    auto current = booking_ ? booking_->reference() : nullptr;
    // The booking's present reference is preferred; the one remembered when the screen was made
    // serves if the booking has none.
    auto pnr = current ? current : pnr_;
    // This screen owns the after-sale controller, so a strong reference in the completion it is
    // given could form a cycle that keeps both alive.
    std::weak_ptr<ORBTripSummaryViewController> weakSelf =
        std::static_pointer_cast<ORBTripSummaryViewController>(selfController());
    afterSaleController_->startProcessWithCompletion([weakSelf, pnr](bool succeeded) {
        // Refreshes after a successful purchase, and only while the screen still exists. The
        // refresh then comes back through the notification to onRefreshBooking, which informs the
        // delegate.
        if (succeeded && weakSelf.lock()) refreshBookingWithPnr(pnr);
    });
}

// The table.

id ORBTripSummaryViewController::rowAt(const NSIndexPath& indexPath) const {
    if (indexPath.section() >= sections_.size()) return nullptr;
    const auto& rows = sections_[indexPath.section()];
    return indexPath.row() < rows.size() ? rows[indexPath.row()] : nullptr;
}

// Counts empty sections too, so this equals the number of flights compiled.
std::size_t ORBTripSummaryViewController::numberOfSectionsInTableView(UITableView&) { return sections_.size(); }

std::size_t ORBTripSummaryViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t section) {
    return section < sections_.size() ? sections_[section].size() : 0;
}

// Row 0 opens a section and any other row is taken as its closing decoration. With three flights,
// section 0 opens at 35 and the others at 15; sections 0 and 1 close at 15 and section 2 at 35. A
// single flight has 35 at both ends.
CGFloat ORBTripSummaryViewController::eyeCandyHeightAt(std::size_t section, std::size_t row, std::size_t sectionCount) {
    using namespace trip_summary_screen;
    if (row == 0) return section == 0 ? kBannerHeight : kSectionEdgeHeight;
    return section + 1 == sectionCount ? kFinalFooterHeight : kSectionEdgeHeight;
}

void ORBTripSummaryViewController::showEyeCandyAt(ORBTripSummaryEyeCandyCell& cell, std::size_t section,
                                                  std::size_t row) const {
    // All four decorations are hidden first, because a reused cell may still show the one from its
    // previous place.
    for (const auto& decoration :
         {std::static_pointer_cast<UIView>(cell.headerCandy()), std::static_pointer_cast<UIView>(cell.footerCandy()),
          std::static_pointer_cast<UIView>(cell.finalFooterCandy()), cell.tableInfoHeader()})
        if (decoration) decoration->setHidden(true);
    if (auto label = cell.pnrLabel()) label->setText(refrenceNumberOfFlight_);
    if (auto label = cell.entireTripLabel()) label->setText(ORBLocalizedText("C_31_ENTIRE_TRIP"));
    // Chooses by the same tests as eyeCandyHeightAt; change both together, or a decoration will
    // appear in a row of another's height.
    std::shared_ptr<UIView> shown;
    if (row == 0)
        shown = section == 0 ? cell.tableInfoHeader() : std::static_pointer_cast<UIView>(cell.headerCandy());
    else
        shown = section + 1 == sections_.size() ? std::static_pointer_cast<UIView>(cell.finalFooterCandy())
                                                : std::static_pointer_cast<UIView>(cell.footerCandy());
    if (shown) shown->setHidden(false);
    if (auto accessory = cell.accessoryView()) {
        CGRect frame = accessory->frame();
        // Gives the accessory view the same height that the table is told for this row.
        frame.size.height = eyeCandyHeightAt(section, row, sections_.size());
        accessory->setFrame(frame);
    }
}

// Tries the row types in turn and builds the matching cell. A new row type needs a branch here and
// another in tableViewHeightForRowAtIndexPath.
std::shared_ptr<UITableViewCell> ORBTripSummaryViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    using namespace trip_summary_screen;
    const id row = indexPath ? rowAt(*indexPath) : nullptr;
    const id owner = self();
    std::shared_ptr<ORBTripSummaryCell> dataCell;
    if (auto fare = as<ORBSummaryFareTypeCellDO>(row))
        dataCell = ORBTripSummaryCell::cellWithFareTypeData(fare, owner);
    else if (auto airport = as<ORBSummaryAirportCellDO>(row))
        dataCell = ORBTripSummaryCell::cellWithFlightAirportData(airport, owner);
    else if (auto gate = as<ORBSummaryGateCellDO>(row))
        dataCell = ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(gate, owner);
    else if (auto traveller = as<ORBSummaryTravellerCellDO>(row))
        dataCell = ORBTripSummaryCell::cellWithTravellerData(traveller, owner);
    std::shared_ptr<UITableViewCell> made;
    if (dataCell) {
        dataCell->populateCell();
        made = dataCell;
    } else if (as<ORBSummaryEyeCandyCellDO>(row)) {
        // Reuse goes through the summaryTable outlet, not the table passed in; without that
        // outlet, or with no spare cell, the cell is loaded from its interface file.
        auto cell = summaryTable_ ? as<ORBTripSummaryEyeCandyCell>(summaryTable_->dequeueReusableCellWithIdentifier(
                                        NSStr(kEyeCandyReuseIdentifier)))
                                  : nullptr;
        if (!cell) {
            auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBTripSummaryEyeCandyCell", owner);
            // The cell is expected as the first object in the interface file; an empty file or
            // another kind of object leaves it null, and the blank cell below is used.
            cell =
                objects && objects->count() > 0 ? as<ORBTripSummaryEyeCandyCell>(objects->objectAtIndex(0)) : nullptr;
        }
        // The index path cannot be null here, since a row object was found through it.
        if (cell) showEyeCandyAt(*cell, indexPath->section(), indexPath->row());
        made = cell;
    } else if (auto extras = as<ORBSummaryPurchaseAncillaryCellDO>(row)) {
        auto cell = ORBTripSummaryPurchaseAncillaryCell::init();
        // Makes this screen the receiver of button presses, which arrive in
        // purchaseAncillaryCellTouchedButtonWithModel.
        cell->setDelegate(std::dynamic_pointer_cast<ORBTripSummaryPurchaseAncillaryCellDelegate>(self()));
        cell->populateButtonModels(extras->buttons());
        made = cell;
    }
    // A row whose interface file holds no cell shows empty rather than raising.
    return made ? made : UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, nullptr);
}

std::optional<CGFloat> ORBTripSummaryViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    using namespace trip_summary_screen;
    const id row = indexPath ? rowAt(*indexPath) : nullptr;
    if (as<ORBSummaryFareTypeCellDO>(row)) return kFareTypeRowHeight;
    if (as<ORBSummaryAirportCellDO>(row)) return kAirportRowHeight;
    if (as<ORBSummaryGateCellDO>(row)) return kGateRowHeight;
    // This height depends on the traveller's data, so it is asked of the cell class that lays the
    // row out.
    if (auto traveller = as<ORBSummaryTravellerCellDO>(row))
        return static_cast<CGFloat>(ORBTripSummaryCell::calculateHeightOfCellWithTravellerData(traveller));
    if (as<ORBSummaryEyeCandyCellDO>(row))
        return eyeCandyHeightAt(indexPath->section(), indexPath->row(), sections_.size());
    if (auto extras = as<ORBSummaryPurchaseAncillaryCellDO>(row)) return static_cast<CGFloat>(extras->cellHeight());
    // Reached for a null index path, one out of range or an unknown row type: no height is given
    // rather than a made-up one.
    return std::nullopt;
}

// Zero rather than nullopt, so the table adds no space of its own; the decoration rows already
// form the edges of each section.
std::optional<CGFloat> ORBTripSummaryViewController::tableViewHeightForHeaderInSection(UITableView&, std::size_t) {
    return 0;
}

std::optional<CGFloat> ORBTripSummaryViewController::tableViewHeightForFooterInSection(UITableView&, std::size_t) {
    return 0;
}

void ORBTripSummaryViewController::tableViewWillDisplayCell(UITableView&, const std::shared_ptr<UITableViewCell>& cell,
                                                            const std::shared_ptr<NSIndexPath>&) {
    // Done just before display because UIKit's table may set a cell's background itself up to that
    // moment, overriding a colour chosen when the cell was made.
    if (cell) cell->setBackgroundColor(UIColor::clearColor());
}

// Receives the outlets by name when the interface file is loaded. The two table keys fill separate
// members, a value that is no table view stores null, and other keys go to the base class.
void ORBTripSummaryViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "summaryTable")
        summaryTable_ = as<UITableView>(value);
    else if (key == "tableView")
        tableView_ = as<UITableView>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

/*
 * Turns a booking into a table with one section per changeable segment and reports the tapped
 * flight to the delegate. Both setBooking and the nib hook go through prepViewAndData, which
 * refills the lists, sizes the box and sets the question. The table callbacks take the section
 * number as an index into segments_ and reach the flight through flightOfEntry, so header, row and
 * tap agree on the same flight. Whoever changes the lists must reload the table afterwards, as
 * setBooking does.
 */
#include "Modals/ORBChooseFlightToChangeModal.h"

#include <algorithm>

#include "Cells/ORBChooseFlightToChangeCell.h"
#include "Controllers/ORBChangeFlightRules.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"

namespace {

constexpr const char* kChooseFlightCellIdentifier = "ChangeFlightCell";
// Header and row add up to 65, the kEntryHeight that sizeToEntries multiplies by. Change these
// together with it, or the box no longer fits its sections.
constexpr CGFloat kChooseFlightHeaderHeight = 21;
constexpr CGFloat kChooseFlightRowHeight = 44;

std::shared_ptr<NSString> chooseFlightEndText(const std::shared_ptr<NSDate>& time,
                                              const std::shared_ptr<NSString>& airportCode) {
    return NSString::stringWithFormat("%@ %@", ORBFormatAndStringHelper::formatToTimeOfDay(time),
                                      ORBChangeFlightRules::airportText(airportCode));
}

}  // namespace

std::shared_ptr<ORBChooseFlightToChangeModal> ORBChooseFlightToChangeModal::showFlightsWithBooking(
    const std::shared_ptr<BookingMO>& booking) {
    auto modal = showNibNameWithRoundedCornersAndShadow<ORBChooseFlightToChangeModal>(
        NSStr("ORBChooseFlightToChangeView"), nullptr, true);
    // The modal has no booking until this call, so any earlier preparation sized the box for the
    // question alone; this fills it and sizes it again.
    if (modal) modal->setBooking(booking);
    return modal;
}

void ORBChooseFlightToChangeModal::setBooking(const std::shared_ptr<BookingMO>& booking) {
    // Nil replaces the booking but returns before the rebuild, so the lists and the table keep
    // what they had.
    booking_ = booking;
    if (!booking) return;
    prepViewAndData();
    // Reloaded only after the lists are rebuilt, because the table takes its section count from
    // segments_.
    if (auto table = chooseFlightsTableView()) table->reloadData();
}

std::shared_ptr<FlightMO> ORBChooseFlightToChangeModal::flightOfEntry(std::size_t entry) const {
    if (entry >= segments_.size()) return nullptr;
    // Segments and flights are matched by leg, not by position, since segments_ may hold fewer
    // entries than flightList_. With segments of legs 1 and 3, entry 1 gives the flight of leg 3,
    // not the second flight. A flight without a leg is passed over, and the first match wins.
    const int leg = segments_[entry]->legRefValue();
    auto found = std::find_if(flightList_.begin(), flightList_.end(), [leg](const std::shared_ptr<FlightMO>& flight) {
        return flight->legRef() && flight->legRefValue() == leg;
    });
    return found == flightList_.end() ? nullptr : *found;
}

void ORBChooseFlightToChangeModal::prepViewAndData() {
    if (booking_) {
        flightList_ = booking_->compileFlightList();
        segments_ = ORBChangeFlightRules::changeableSegments(booking_);
    }
    sizeToEntries();
    if (auto label = messageLabel()) label->setText(NSLocalizedString("F_40_WHICH_FLIGHT_CHANGE", ""));
}

// A booking with more entries than the screen holds would put rows below the
// screen, out of reach of any touch: the box stops at the screen's height
// less its margins, and the table scrolls.
void ORBChooseFlightToChangeModal::sizeToEntries() {
    auto content = contentView();
    if (!content) return;
    // Three entries give 44 + 3 * 65 = 239. On a screen area 460 high the limit is 440: six
    // entries (434) still fit, seven (499) are cut to 440 and scroll.
    CGFloat height = kQuestionHeight + kEntryHeight * static_cast<CGFloat>(segments_.size());
    if (auto screen = UIScreen::mainScreen())
        height = std::min(height, screen->applicationFrame().size.height - 2 * kScreenMargin);
    // Only the height changes; position and width stay as they were.
    CGRect frame = content->frame();
    frame.size.height = height;
    content->setFrame(frame);
    if (containerAndShadowView()) setBoundsOfContainer(frame);
}

bool ORBChooseFlightToChangeModal::viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) {
    showTitleAndMessageOnPattern("bg_recieve_content.png");
    if (auto table = chooseFlightsTableView()) {
        table->setClipsToBounds(true);
        table->setDataSource(selfModal());
        table->setDelegate(selfModal());
    }
    prepViewAndData();
    return true;
}

// Lets go of the views but keeps booking_ and the lists, so that loading the nib again can fill
// the new views through prepViewAndData.
void ORBChooseFlightToChangeModal::viewDidUnload() {
    releaseBoxOutlets();
    messageLabel_.reset();
    chooseFlightsTableView_.reset();
    setMessage(nullptr);
    ORBModalController::viewDidUnload();
}

// The keys must match the outlet names in the nib. Other keys go on to the base class, which has
// outlets of its own.
void ORBChooseFlightToChangeModal::setValueForKey(const id& value, const std::string& key) {
    if (key == "messageLabel")
        messageLabel_ = as<UILabel>(value);
    else if (key == "chooseFlightsTableView")
        chooseFlightsTableView_ = as<UITableView>(value);
    else
        ORBModalController::setValueForKey(value, key);
}

void ORBChooseFlightToChangeModal::cancel(const id&) {}

void ORBChooseFlightToChangeModal::send(const id&) {}

std::size_t ORBChooseFlightToChangeModal::numberOfSectionsInTableView(UITableView&) { return segments_.size(); }

// With a single row per section, the section alone identifies the entry and the callbacks ignore
// the row.
std::size_t ORBChooseFlightToChangeModal::tableViewNumberOfRowsInSection(UITableView&, std::size_t) { return 1; }

std::shared_ptr<UITableViewCell> ORBChooseFlightToChangeModal::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) {
    auto cell = as<ORBChooseFlightToChangeCell>(
        tableView.dequeueReusableCellWithIdentifier(NSStr(kChooseFlightCellIdentifier)));
    if (!cell)
        cell = UITableViewCell::make<ORBChooseFlightToChangeCell>(UITableViewCellStyle::Value1,
                                                                  NSStr(kChooseFlightCellIdentifier));
    auto flight = flightOfEntry(indexPath->section());
    auto route = flight ? flight->route() : nullptr;
    // The times are the route's, the airports the flight's.
    auto departure = route ? route->departureLocalDateTime() : flight ? flight->departureLocalDateTime() : nullptr;
    // Without a route the flight's own times stand in; without a flight there is no time at all.
    auto arrival = route ? route->arrivalLocalDateTime() : flight ? flight->arrivalLocalDateTime() : nullptr;
    // Both labels are set even when there is no flight, since a reused cell still carries the
    // texts of its former entry.
    if (auto label = cell->originLabel())
        label->setText(flight ? chooseFlightEndText(departure, flight->origin()) : nullptr);
    if (auto label = cell->destinationLabel())
        label->setText(flight ? chooseFlightEndText(arrival, flight->destination()) : nullptr);
    return cell;
}

std::optional<CGFloat> ORBChooseFlightToChangeModal::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>&) {
    return kChooseFlightRowHeight;
}

std::optional<CGFloat> ORBChooseFlightToChangeModal::tableViewHeightForHeaderInSection(UITableView&, std::size_t) {
    return kChooseFlightHeaderHeight;
}

std::shared_ptr<UIView> ORBChooseFlightToChangeModal::tableViewViewForHeaderInSection(UITableView& tableView,
                                                                                      std::size_t section) {
    auto header = UIView::make<UIView>(CGRectMake(0, 0, 280, 23));
    header->setBackgroundColor(UIColor::clearColor());
    header->addSubview(UIImageView::initWithImage(ORBImageNamed("gfx_sectionheader_choosechangeflight.png")));
    // The width is reduced by the left inset of 10, so the label ends at the table's right edge:
    // 310 wide in a table of 320.
    auto label = UIView::make<UILabel>(CGRectMake(10, 2, tableView.frame().size.width - 10, 25));
    label->setTextColor(UIColor::colorWithWhite(171.0 / 255.0, 1));
    label->setShadowColor(UIColor::whiteColor());
    label->setShadowOffset(CGSizeMake(0, 1));
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::fontWithName("HelveticaNeueLTStd-Roman", 13));
    if (auto flight = flightOfEntry(section)) {
        // A delay of 1 at either end is enough: departure 0 and arrival 1 reads as delayed, while
        // 0 at both reads as on time.
        const bool delayed = flight->estimatedArrivalDelayValue() >= 1 || flight->estimatedDepartureDelayValue() >= 1;
        label->setText(NSString::stringWithFormat(
            "%@ - %@", ORBFormatAndStringHelper::formatLongAndNice(flight->departureLocalDateTime()),
            NSLocalizedString(delayed ? "COMMON_DELAYED" : "COMMON_ON_TIME", "")));
    }
    header->addSubview(label);
    return header;
}

void ORBChooseFlightToChangeModal::tableViewWillDisplayCell(UITableView&, const std::shared_ptr<UITableViewCell>& cell,
                                                            const std::shared_ptr<NSIndexPath>&) {
    // Done at each display rather than when a cell is made, so reused cells get it too.
    if (cell) cell->setBackgroundColor(UIColor::clearColor());
}

void ORBChooseFlightToChangeModal::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                                    const std::shared_ptr<NSIndexPath>& indexPath) {
    auto flight = flightOfEntry(indexPath->section());
    if (!flight) return;
    // The delegate is held weakly, so once it has gone a tap does nothing. The box does not remove
    // itself here.
    if (auto delegate = delegate_.lock())
        delegate->userWantsToChangeFlightInBookingFromModal(flight, booking_, selfModal());
}

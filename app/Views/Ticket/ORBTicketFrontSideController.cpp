/*
 * Fills one ticket card from its ticket, once, and lays out the parts whose place depends on the
 * content. Loading the view delivers the outlets through setValueForKey; initializeUI then runs
 * the set steps, each of which reads ticket_ and writes to the outlets. Ticket and delegate must
 * be set before that, since setTicket only stores the pointer and a filled card is not filled
 * again. A missing outlet is skipped, so a card with fewer views still works. Frames are changed
 * in place, which is why the single run matters.
 */
#include "Views/Ticket/ORBTicketFrontSideController.h"

#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Misc/UILabelStrikeThrough.h"
#include "UIExtentions/UIView+RoundCorners.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketSideSupport.h"

namespace {

// Height of the wallet strip while a pass can be added; otherwise the strip is set to 0.
constexpr CGFloat kPassBookHeight = 60;
// Space between a struck-through scheduled time and the airport line that is pushed to its right.
constexpr CGFloat kDeprecatedTimeGap = 5;
// Inset from the icon marker's left edge, used only when the label also fills the icon's place.
constexpr CGFloat kStatusLeftPadding = 10;
constexpr CGFloat kSingleLineFontSize = 15;
constexpr CGFloat kMultiLineFontSize = 13;

// Takes components from 0 to 255 and scales them to the 0 to 1 range UIColor expects, fully
// opaque: 103 becomes about 0.404.
std::shared_ptr<UIColor> rgb255(CGFloat red, CGFloat green, CGFloat blue) {
    return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, 1);
}

// Moves the left edge only; the right edge stays because the width shrinks by the same amount.
// With a shift of 45, x 20 and width 200 become x 65 and width 155, both ending at 220. The shift
// is added to the current frame, so a second call moves the view again.
void moveRight(const std::shared_ptr<UIView>& view, CGFloat shift) {
    if (!view) return;
    CGRect frame = view->frame();
    frame.origin.x += shift;
    frame.size.width -= shift;
    view->setFrame(frame);
}

}  // namespace

// The downloads in the barcode part keep this pointer weakly, so a running request does not keep
// the side alive. The controller must already be owned by a shared_ptr, so this cannot be used
// from the constructor.
std::shared_ptr<ORBTicketFrontSideController> ORBTicketFrontSideController::selfSide() {
    return std::static_pointer_cast<ORBTicketFrontSideController>(shared_from_this());
}

// Appearing again, for example after another screen covered the card, changes nothing here:
// initializeUI returns at once when the card is already filled.
void ORBTicketFrontSideController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    initializeUI();
}

void ORBTicketFrontSideController::initializeUI() {
    if (uiIsInitialized_) return;
    // Set before the work starts, so a call that comes back in while the view loads or a step runs
    // returns at once instead of filling the card twice.
    uiIsInitialized_ = true;
    (void)view();
    // The steps need the outlets, so they come after the view has been loaded; before that the
    // outlet pointers are null and the steps would skip them silently.
    setHeader();
    setTitle();
    setTicketType();
    setAirports();
    // May start a download that ends after initializeUI has returned; its result touches only the
    // barcode area, so the later steps need not wait for it.
    setBarCode();
    setDetails();
    setFullName();
    setPassbookView();
    setStatus();
    setFlipTitle();
}

// The locked pointer keeps the delegate alive during the call. A delegate that has gone, or does
// not answer the respondsTo query, makes the tap do nothing.
void ORBTicketFrontSideController::reservationDetailsTouched(const id& /*sender*/) {
    auto delegate = delegate_.lock();
    if (delegate && delegate->respondsToReservationDetailsTouchedInTicketFrontSideController())
        delegate->reservationDetailsTouchedInTicketFrontSideController(*this);
}

// Header, title and ticket type.

void ORBTicketFrontSideController::setHeader() {
    if (!headerView_) return;
    setRadius(*headerView_, ticket_side::kHeaderCornerRadius, UIRectCornerTopLeft | UIRectCornerTopRight);
    // An open ticket whose flight is not completed counts as a mobile ticket; anything else, a
    // missing ticket included, gets the green boarding pass header. setTitle repeats this test, so
    // change both together or colour and title will disagree.
    const bool mobileTicket = ticket_ && ticket_->statusIsOpen() && !ticket_->flightIsCompleted();
    headerView_->setBackgroundColor(mobileTicket ? ticket_side::headerGrey() : rgb255(103, 154, 72));
}

void ORBTicketFrontSideController::setTitle() {
    const bool mobileTicket = ticket_ && ticket_->statusIsOpen() && !ticket_->flightIsCompleted();
    ticket_side::setLabelText(titleLabel_,
                              ORBLocalizedText(mobileTicket ? "C_9_MOBILE_TICKET" : "COMMON_BOARDING_PASS"));
}

void ORBTicketFrontSideController::setTicketType() {
    // Completion takes the place of the fare type. Without a ticket the label is given a null
    // text.
    const bool completed = ticket_ && ticket_->flightIsCompleted();
    ticket_side::setLabelText(
        ticketTypeLabel_, completed ? ORBLocalizedText("C_50_COMPLETED") : (ticket_ ? ticket_->fareType() : nullptr));
}

// The airport lines.

void ORBTicketFrontSideController::setAirports() {
    if (!ticket_) return;
    ticket_side::setLabelText(airportFromLabel_, ticket_->formatOriginAndTimeString());
    ticket_side::setLabelText(airportToLabel_, ticket_->formatDestinationAndTimeString());
    // Cancellation is handled first and ends the step: both airport lines are struck through, no
    // scheduled time is shown beside them, and neither line is shifted, even if the flight is also
    // delayed.
    if (ticket_->flightIsCancelled()) {
        if (deprecatedDepartureLabel_) deprecatedDepartureLabel_->setHidden(true);
        if (deprecatedArrivalLabel_) deprecatedArrivalLabel_->setHidden(true);
        if (airportFromLabel_) airportFromLabel_->setStrikeThrough(true);
        if (airportToLabel_) airportToLabel_->setStrikeThrough(true);
        return;
    }
    if (airportFromLabel_) airportFromLabel_->setStrikeThrough(false);
    if (airportToLabel_) airportToLabel_->setStrikeThrough(false);
    // One shift for both lines, from the departure's label.
    const CGFloat shift =
        (deprecatedDepartureLabel_ ? deprecatedDepartureLabel_->frame().size.width : 0) + kDeprecatedTimeGap;
    // The label members are references to the outlets themselves, which outlive this local table;
    // the scheduled time is held by its own pointer.
    struct Line {
        bool delayed;
        const std::shared_ptr<UILabelStrikeThrough>& deprecated;
        std::shared_ptr<NSDate> scheduled;
        const std::shared_ptr<UILabelStrikeThrough>& airport;
    };
    const Line lines[] = {
        {ticket_->departureIsDelayed(), deprecatedDepartureLabel_, ticket_->departureLocalDateTime(),
         airportFromLabel_},
        {ticket_->arrivalIsDelayed(), deprecatedArrivalLabel_, ticket_->arrivalLocalDateTime(), airportToLabel_},
    };
    for (const auto& line : lines) {
        // Without a label for the old time there is nothing to make room for, so the airport line
        // keeps its place.
        if (!line.deprecated) continue;
        if (!line.delayed) {
            line.deprecated->setHidden(true);
            continue;
        }
        // The old, scheduled time goes into the struck-through label; the new time is given by the
        // status line. Departure and arrival are judged separately, so only the delayed line
        // moves.
        line.deprecated->setText(ORBFormatAndStringHelper::formatToTimeOfDay(line.scheduled));
        line.deprecated->setStrikeThrough(true);
        line.deprecated->setHidden(false);
        // With a departure label 40 wide the shift is 45, the gap of 5 included. The frame is
        // changed in place, so running this step twice would shift the line by 90.
        moveRight(line.airport, shift);
    }
}

// The barcode area by the flight's state; the barcode itself in +Barcode.

void ORBTicketFrontSideController::setBarCode() {
    if (!ticket_) return;
    // Completed and cancelled flights show a fixed picture and request no barcode; completed wins
    // if both hold. For other flights downloadBarCode chooses between cache and request.
    if (ticket_->flightIsCompleted()) {
        showBarCodeImage(ORBImageNamed("complete"));
    } else if (ticket_->flightIsCancelled()) {
        showBarCodeImage(ORBImageNamed("canclled"));
    } else {
        downloadBarCode();
    }
}

// The detail fields.

void ORBTicketFrontSideController::setDetails() {
    ticket_side::setLabelText(flightTextLabel_, ORBLocalizedText("C_9_FLIGHT_NUMBER"));
    ticket_side::setLabelText(bookingTextLabel_, ORBLocalizedText("C_9_BOOKING_REFERENCE"));
    ticket_side::setLabelText(seqNoTextLabel_, ORBLocalizedText("COMMON_SEQ_BY"));
    ticket_side::setLabelText(terminalTextLabel_, ORBLocalizedText("COMMON_TERMINAL"));
    ticket_side::setLabelText(gateTextLabel_, ORBLocalizedText("COMMON_GATE"));
    ticket_side::setLabelText(seatTextLabel_, ORBLocalizedText("COMMON_SEAT"));
    // The captions above need no ticket; without one the value labels keep the texts they were
    // loaded with.
    if (!ticket_) return;
    ticket_side::setLabelText(flightLabel_, ticket_->flightCode());
    ticket_side::setLabelText(operatedByLabel_, ticket_->operatedBy());
    ticket_side::setLabelText(bookingLabel_, ticket_->pnr());
    ticket_side::setLabelText(seqNoLabel_, ticket_->sequenceNum());
    ticket_side::setLabelText(terminalLabel_, ticket_->terminal());
    ticket_side::setLabelText(gateLabel_, ticket_->gate());
    ticket_side::setLabelText(seatLabel_, ticket_->seat());
}

void ORBTicketFrontSideController::setFullName() {
    // The large label is for an open ticket on a pending flight. Exactly one of the two name
    // labels ends up visible if both exist, and only that one receives the name.
    const bool big = ticket_ && ticket_->flightIsPending() && ticket_->statusIsOpen();
    auto name = ticket_ ? ticket_->travellerName() : nullptr;
    const auto& shown = big ? superSizedFullNameLabel_ : fullNameLabel_;
    const auto& hidden = big ? fullNameLabel_ : superSizedFullNameLabel_;
    ticket_side::setLabelText(shown, name);
    if (shown) shown->setHidden(false);
    if (hidden) hidden->setHidden(true);
}

// The wallet strip and the card's height.

void ORBTicketFrontSideController::setPassbookView() {
    // The three steps depend on each other in this order: the strip's height decides where the
    // bottom view starts, and the bottom view decides where the card ends.
    if (passBookView_) {
        CGRect frame = passBookView_->frame();
        frame.size.height = canAddToPassbook() ? kPassBookHeight : 0;
        passBookView_->setFrame(frame);
        // A strip of no height shows nothing, its button included.
        passBookView_->setClipsToBounds(true);
    }
    moveBottomUnderPassBook();
    resizeFrontSideToHoldContent();
}

// Keeps the bottom view directly below the strip. With the strip at y 300 it starts at 360 when
// the strip is 60 high, and at 300 when it is collapsed.
void ORBTicketFrontSideController::moveBottomUnderPassBook() {
    if (!bottomView_ || !passBookView_) return;
    CGRect frame = bottomView_->frame();
    frame.origin.y = CGRectGetMaxY(passBookView_->frame());
    bottomView_->setFrame(frame);
}

void ORBTicketFrontSideController::resizeFrontSideToHoldContent() {
    auto delegate = delegate_.lock();
    // The card is resized only when a delegate listens for the new size; otherwise the view keeps
    // the height it had.
    if (!delegate || !delegate->respondsToTicketFrontSideDidResize() || !bottomView_) return;
    const CGSize size = ticket_side::resizeToEndAt(*view(), *bottomView_);
    delegate->ticketFrontSideDidResize(*this, size);
}

// The status line.

void ORBTicketFrontSideController::setStatus() {
    // Picks one row of text, icon, line mode and colour, then applies it. The first matching test
    // wins: completed, delayed, cancelled, open, and what remains is checked in. Without a ticket
    // the status line is left as loaded.
    if (!ticket_) return;
    struct Row {
        std::shared_ptr<NSString> text;
        std::shared_ptr<UIImage> icon;
        bool singleLine;
        std::shared_ptr<UIColor> color;
    };
    Row row;
    if (ticket_->flightIsCompleted()) {
        row = {ORBLocalizedText("C_50_THIS_FLIGHT_IS_COMPLETED"), nullptr, true, UIColor::blackColor()};
    } else if (ticket_->departureIsDelayed() || ticket_->arrivalIsDelayed()) {
        // When both times are delayed, the departure is the one reported; the arrival is named
        // only if the departure is on time.
        const bool departure = ticket_->departureIsDelayed();
        auto time = ORBFormatAndStringHelper::formatToTimeOfDay(departure ? ticket_->realDepartureTime()
                                                                          : ticket_->realArrivalTime());
        row = {
            NSString::stringWithFormat(
                "%@ %@", ORBLocalizedText(departure ? "C_9C_DELAYED_NEW_DEPARTURE" : "C_9C_DELAYED_NEW_ARRIVAL"), time),
            nullptr, false, UIColor::colorWithRed(0.6, 0.6, 0.6, 1)};
    } else if (ticket_->flightIsCancelled()) {
        row = {ORBLocalizedText("COMMON_FLIGHT_CANCELLED"), ORBImageNamed("icon_info.png"), false, UIColor::redColor()};
    } else if (ticket_->statusIsOpen()) {
        // An open ticket has no status to tell, so icon and label are both hidden and the layout
        // below is skipped.
        hideStatusIcon();
        if (statusLabel_) statusLabel_->setHidden(true);
        return;
    } else {
        row = {ORBLocalizedText("C_9_IS_CHECKED_IN"), ORBImageNamed("icong_greenCheck.png"), true, rgb255(70, 140, 0)};
    }
    // The interface file holds a pair of placeholder views for each line mode; only their frames
    // are used, so positions are changed there and not in code.
    const auto& labelMarker = row.singleLine ? markerLabelSingleLine_ : markerLabelMultiLine_;
    const auto& iconMarker = row.singleLine ? markerIconSingleLine_ : markerIconMultiLine_;
    if (statusLabel_) {
        statusLabel_->setFont(
            UIFont::fontWithName("HelveticaNeue", row.singleLine ? kSingleLineFontSize : kMultiLineFontSize));
        statusLabel_->setNumberOfLines(row.singleLine ? 1 : 2);
        statusLabel_->setTextColor(row.color);
    }
    // The icon is settled before the label, because setStatusLabel looks at whether the icon is
    // hidden to choose its width. An icon image that is null is treated like a row without one.
    if (row.icon) {
        setStatusIconWithImageInMarker(row.icon, iconMarker);
    } else {
        hideStatusIcon();
    }
    setStatusLabel(row.text, labelMarker, iconMarker, kStatusLeftPadding);
}

void ORBTicketFrontSideController::setStatusIconWithImageInMarker(const std::shared_ptr<UIImage>& image,
                                                                  const std::shared_ptr<UIView>& marker) {
    if (!statusIconImageView_) return;
    statusIconImageView_->setImage(image);
    statusIconImageView_->setHidden(false);
    if (marker) statusIconImageView_->setFrame(marker->frame());
}

void ORBTicketFrontSideController::hideStatusIcon() {
    if (statusIconImageView_) statusIconImageView_->setHidden(true);
}

// Places the label on its marker, or widens it to the left when no icon is shown. A missing icon
// view counts as not shown. Without a label marker the text is set but the frame stays.
void ORBTicketFrontSideController::setStatusLabel(const std::shared_ptr<NSString>& text,
                                                  const std::shared_ptr<UIView>& labelMarker,
                                                  const std::shared_ptr<UIView>& iconMarker, CGFloat leftPadding) {
    if (!statusLabel_) return;
    statusLabel_->setText(text);
    statusLabel_->setHidden(false);
    if (!labelMarker) return;
    CGRect frame = labelMarker->frame();
    const bool iconShown = statusIconImageView_ && !statusIconImageView_->isHidden();
    if (!iconShown && iconMarker) {
        // The label takes over the missing icon's room.
        const CGFloat x = iconMarker->frame().origin.x + leftPadding;
        // The width is worked out while the frame still has its old origin, so the right edge is
        // kept. Icon marker at x 20, padding 10 and a label marker from 60 to 260 give x 30 and
        // width 230; setting the origin first would give a wrong width.
        frame.size.width = CGRectGetMaxX(frame) - x;
        frame.origin.x = x;
    }
    statusLabel_->setFrame(frame);
}

void ORBTicketFrontSideController::setFlipTitle() {
    ticket_side::setLabelText(reservationDetailsLabel_, ORBLocalizedText("C_9_RESERVATION_DETAILS"));
}

// Outlets.

void ORBTicketFrontSideController::setValueForKey(const id& value, const std::string& key) {
    using Side = ORBTicketFrontSideController;
    // The tables pair the outlet names of the interface file with members, one table per view
    // type. They hold member pointers, not views, so one static copy serves every side. A new
    // outlet needs a row here, or its key goes to the base class.
    static const ticket_side::Outlet<Side, UILabel> labels[] = {
        {"titleLabel", &Side::titleLabel_},
        {"ticketTypeLabel", &Side::ticketTypeLabel_},
        {"barCodeFallbackLabel", &Side::barCodeFallbackLabel_},
        {"flightTextLabel", &Side::flightTextLabel_},
        {"flightLabel", &Side::flightLabel_},
        {"operatedByLabel", &Side::operatedByLabel_},
        {"bookingTextLabel", &Side::bookingTextLabel_},
        {"bookingLabel", &Side::bookingLabel_},
        {"seqNoTextLabel", &Side::seqNoTextLabel_},
        {"seqNoLabel", &Side::seqNoLabel_},
        {"terminalTextLabel", &Side::terminalTextLabel_},
        {"terminalLabel", &Side::terminalLabel_},
        {"gateTextLabel", &Side::gateTextLabel_},
        {"gateLabel", &Side::gateLabel_},
        {"seatTextLabel", &Side::seatTextLabel_},
        {"seatLabel", &Side::seatLabel_},
        {"fullNameLabel", &Side::fullNameLabel_},
        {"superSizedFullNameLabel", &Side::superSizedFullNameLabel_},
        {"statusLabel", &Side::statusLabel_},
        {"reservationDetailsLabel", &Side::reservationDetailsLabel_},
    };
    static const ticket_side::Outlet<Side, UILabelStrikeThrough> struck[] = {
        {"airportFromLabel", &Side::airportFromLabel_},
        {"airportToLabel", &Side::airportToLabel_},
        {"deprecatedDepartureLabel", &Side::deprecatedDepartureLabel_},
        {"deprecatedArrivalLabel", &Side::deprecatedArrivalLabel_},
    };
    static const ticket_side::Outlet<Side, UIImageView> images[] = {
        {"barCodeImageView", &Side::barCodeImageView_},
        {"statusIconImageView", &Side::statusIconImageView_},
    };
    static const ticket_side::Outlet<Side, UIActivityIndicatorView> indicators[] = {
        {"barCodeActivityIndicator", &Side::barCodeActivityIndicator_},
    };
    static const ticket_side::Outlet<Side, UIView> views[] = {
        {"headerView", &Side::headerView_},
        {"barCodeFallbackView", &Side::barCodeFallbackView_},
        {"markerIconSingleLine", &Side::markerIconSingleLine_},
        {"markerIconMultiLine", &Side::markerIconMultiLine_},
        {"markerLabelSingleLine", &Side::markerLabelSingleLine_},
        {"markerLabelMultiLine", &Side::markerLabelMultiLine_},
        {"passBookView", &Side::passBookView_},
        {"bottomView", &Side::bottomView_},
    };
    // The search stops at the first table that takes the key; a key none of them takes is passed
    // on to UIViewController.
    if (ticket_side::setOutlet(*this, labels, value, key) || ticket_side::setOutlet(*this, struck, value, key) ||
        ticket_side::setOutlet(*this, images, value, key) || ticket_side::setOutlet(*this, indicators, value, key) ||
        ticket_side::setOutlet(*this, views, value, key))
        return;
    UIViewController::setValueForKey(value, key);
}

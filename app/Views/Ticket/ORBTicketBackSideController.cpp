/*
 * Fills the back of a ticket card from its ticket and lays out the baggage list, whose length
 * decides how tall the card becomes. One guarded pass does the work, so the ticket and the
 * delegate have to be set before it runs; setting them later refills nothing. The pass loads the
 * view first, because the outlets it writes to arrive through key-value setting. The list then
 * sets its container's height, the container places the part below it, and the resulting size goes
 * to the delegate. Taps on the flip label are passed to the same weakly held delegate.
 */
#include "Views/Ticket/ORBTicketBackSideController.h"

#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Misc/UILabelStrikeThrough.h"
#include "UIExtentions/UIView+RoundCorners.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketSideSupport.h"

namespace {

// Line i starts at 1 + 21 * i and is 20 high, so n lines end at 21 * n and the container, with its
// padding, is 21 * n + 1 high. Three lines start at 1, 22 and 43, end at 63 and give a height of
// 64.
constexpr CGFloat kLineTop = 1;
constexpr CGFloat kLineStep = 21;
constexpr CGFloat kLineHeight = 20;
constexpr CGFloat kListBottomPadding = 1;
constexpr CGFloat kLineFontSize = 13;

// The checked-in luggage text: the localised text is itself the format, its
// one "%@" (wherever it stands) filled with the count.
std::shared_ptr<NSString> checkedLuggageLine(uint32_t count) {
    // The count is boxed because "%@" takes an object, not a plain integer.
    return NSString::stringWithFormat(ORBLocalizedText("C_31_CHECKED_LUGGAGE")->text(),
                                      NSNumber::numberWithUnsignedInt(count));
}

}  // namespace

void ORBTicketBackSideController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    initializeUI();
}

void ORBTicketBackSideController::initializeUI() {
    if (uiIsInitialized_) return;
    // Set before the work starts, so a call arriving while the view loads returns at once instead
    // of adding the list's labels twice.
    uiIsInitialized_ = true;
    (void)view();
    setHeader();
    ticket_side::setLabelText(titleLabel_, ORBLocalizedText("C_10_DETAILS"));
    setAirports();
    setBaggageAndNonAirProducts();
    ticket_side::setLabelText(ticketNumberLabel_,
                              NSString::stringWithFormat("%@ %@", ORBLocalizedText("C_10_TICKET_NUMBER"),
                                                         ticket_ ? ticket_->ticketNumber() : nullptr));
    ticket_side::setLabelText(mobileTicketLabel_, ORBLocalizedText("C_10_MOBILE_TICKET"));
}

void ORBTicketBackSideController::mobileTicketTouched(const id& /*sender*/) {
    // The locked pointer keeps the delegate alive until the call returns.
    auto delegate = delegate_.lock();
    if (delegate && delegate->respondsToMobileTicketTouchedInTicketBackSide())
        delegate->mobileTicketTouchedInTicketBackSide(*this);
}

void ORBTicketBackSideController::setHeader() {
    if (!headerView_) return;
    setRadius(*headerView_, ticket_side::kHeaderCornerRadius, UIRectCornerTopLeft | UIRectCornerTopRight);
    headerView_->setBackgroundColor(ticket_side::headerGrey());
}

void ORBTicketBackSideController::setAirports() {
    // Without a ticket both labels keep the text they already have.
    if (!ticket_) return;
    ticket_side::setLabelText(airportFromLabel_, ticket_->formatOriginAndTimeString());
    ticket_side::setLabelText(airportToLabel_, ticket_->formatDestinationAndTimeString());
    // The flag is set either way, so a flight that is not cancelled also clears a strike-through.
    const bool cancelled = ticket_->flightIsCancelled();
    if (airportFromLabel_) airportFromLabel_->setStrikeThrough(cancelled);
    if (airportToLabel_) airportToLabel_->setStrikeThrough(cancelled);
}

std::vector<std::shared_ptr<NSString>> ORBTicketBackSideController::collectBaggageAndNonAirProductsTitles() const {
    std::vector<std::shared_ptr<NSString>> lines;
    lines.push_back(NSString::stringWithFormat("1 x %@", ORBLocalizedText("C_10_HAND_BAGGAGE")));
    // Without a ticket the count is 0 and the list still has two lines: the hand baggage and the
    // checked-in text with 0.
    const uint32_t luggage = ticket_ ? ticket_->luggageCount() : 0;
    if (ticket_ && ticket_->statusIsOpen()) {
        lines.push_back(NSString::stringWithFormat("%i x %@", static_cast<int>(luggage),
                                                   ORBLocalizedText("C_10_CHECK_IN_BAGGAGE")));
    } else {
        lines.push_back(checkedLuggageLine(luggage));
    }
    if (ticket_) {
        // The vector is a temporary owned by this loop, so its strings can be moved out without
        // touching the ticket.
        for (auto& line : ticket_->nonAirProducts()) lines.push_back(std::move(line));
    }
    return lines;
}

void ORBTicketBackSideController::setBaggageAndNonAirProducts() {
    if (!baggageAndNonAirProductsView_) return;
    const auto lines = collectBaggageAndNonAirProductsTitles();
    const CGFloat width = baggageAndNonAirProductsView_->frame().size.width;
    // Ends up as the bottom edge of the last line, from which the container's height follows.
    CGFloat bottom = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CGRect frame = CGRectMake(0, kLineTop + kLineStep * static_cast<CGFloat>(i), width, kLineHeight);
        addBaggageOrNonAirProductLabelWithTitle(lines[i], frame);
        bottom = CGRectGetMaxY(frame);
    }
    CGRect container = baggageAndNonAirProductsView_->frame();
    container.size.height = bottom + kListBottomPadding;
    baggageAndNonAirProductsView_->setFrame(container);
    // Without a bottom part there is nothing to measure the card's end by, so no size is reported.
    if (!bottomView_) return;
    CGRect below = bottomView_->frame();
    // Uses the container's new height; done before the resize above, it would place the bottom
    // part by the old one.
    below.origin.y = CGRectGetMaxY(container);
    bottomView_->setFrame(below);
    auto delegate = delegate_.lock();
    // The side's view is resized only for a delegate that wants to hear of it; otherwise just the
    // container and the bottom part have changed.
    if (!delegate || !delegate->respondsToTicketBackSideDidResize()) return;
    const CGSize size = ticket_side::resizeToEndAt(*view(), *bottomView_);
    delegate->ticketBackSideDidResize(*this, size);
}

// Expects the container outlet to be set, which its caller has checked. The flexible bottom margin
// lets a label keep its top and height when the container takes its final height after the labels
// were added.
void ORBTicketBackSideController::addBaggageOrNonAirProductLabelWithTitle(const std::shared_ptr<NSString>& title,
                                                                          CGRect frame) {
    auto label = UIView::make<UILabel>(frame);
    label->setFont(UIFont::fontWithName("HelveticaNeue", kLineFontSize));
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
    label->setText(title);
    baggageAndNonAirProductsView_->addSubview(label);
}

// Connects the interface file's outlets by name. There is one table per view class, since a
// pointer to member carries the member's type; a new outlet needs a row in the table of its class.
void ORBTicketBackSideController::setValueForKey(const id& value, const std::string& key) {
    using Side = ORBTicketBackSideController;
    static const ticket_side::Outlet<Side, UILabel> labels[] = {
        {"titleLabel", &Side::titleLabel_},
        {"ticketNumberLabel", &Side::ticketNumberLabel_},
        {"mobileTicketLabel", &Side::mobileTicketLabel_},
    };
    static const ticket_side::Outlet<Side, UILabelStrikeThrough> struck[] = {
        {"airportFromLabel", &Side::airportFromLabel_},
        {"airportToLabel", &Side::airportToLabel_},
    };
    static const ticket_side::Outlet<Side, UIView> views[] = {
        {"headerView", &Side::headerView_},
        {"baggageAndNonAirProductsView", &Side::baggageAndNonAirProductsView_},
        {"bottomView", &Side::bottomView_},
    };
    // The first table that takes the key ends the search; a key none of them takes goes to the
    // superclass.
    if (ticket_side::setOutlet(*this, labels, value, key) || ticket_side::setOutlet(*this, struck, value, key) ||
        ticket_side::setOutlet(*this, views, value, key))
        return;
    UIViewController::setValueForKey(value, key);
}

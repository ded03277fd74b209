/*
 * Fills one boarding-pass card, front and back, from a booking, segment, flight and traveller.
 * Creation first decides whether the wallet nib applies, since that choice fixes both the nib and
 * the set of frame positions used afterwards. Once the view has loaded, a single pass resets it,
 * writes the plain texts, applies one status look and then builds the back, which copies texts
 * from the front and so has to come later. Views arrive by outlet name, and most steps skip an
 * outlet that is null. The pass ends by repeating the wallet decision and posting a notification
 * if the answer has changed.
 */
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardBannerController.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardCloser.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRange.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Managers/ORBConfigManager.h"
#include "Misc/UILabelStrikeThrough.h"
#include "PassKit/PKPassLibrary.h"
#include "UIExtentions/UILabel+CopyLook.h"
#include "UIExtentions/UIView+frameExtra.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITextView.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketSideSupport.h"

namespace {

// Passed as the fallback for terminal, gate, seat and sequence number, the four front fields that
// go through readyStringForUiFallback.
constexpr const char* kCardFallback = " -";
constexpr CGFloat kRegularNameSize = 13;
constexpr CGFloat kRegularNameHeight = 17;
constexpr CGFloat kSuperSizeNameSize = 15;
// Added to the current height, not set as one: a name at the regular height of 17 becomes 27.
constexpr CGFloat kSuperSizeNameGrowth = 10;
constexpr CGFloat kCheckedInMessageX = 23;
// Taken off the card width together with the struck label's width when a delayed airport line is
// resized.
constexpr CGFloat kStruckLineMargin = 50;
constexpr CGFloat kLuggageContainerY = 71;
constexpr CGFloat kBackWidth = 253;
// Lower bound for the luggage container. With it, the bottom container starts at 71 + 48 = 119 and
// the scroll content ends at 119 + 85 = 204.
constexpr CGFloat kLuggageContainerMinHeight = 48;
constexpr CGFloat kLuggageContainerBottomPadding = 8;
constexpr CGFloat kBottomContainerHeight = 85;
constexpr CGFloat kBuyLabelGap = 2;
constexpr CGFloat kBuyLabelFontSize = 14;

// Where the two interface files differ: the wallet file's value first.
const ORBBoardingCardBannerController::Positions kPassbookPositions{232, 235, 257, 235, 227, 240, -2, 245};
const ORBBoardingCardBannerController::Positions kPlainPositions{192, 187, 208, 193, 185, 198, -8, 199};

// A null label is skipped, and a null text is written as an empty string, so a missing value
// clears what the label showed before.
void cardText(const std::shared_ptr<UILabel>& label, const std::shared_ptr<NSString>& text) {
    if (label) label->setText(text ? text : NSStr(""));
}

// Hides by default; pass false to show. The null test lets callers name outlets that may not be
// connected.
void hideView(const std::shared_ptr<UIView>& view, bool hidden = true) {
    if (view) view->setHidden(hidden);
}

std::shared_ptr<NSString> localized(const char* key) { return ORBLocalizedText(key); }

// The buy labels' texts and font never change: each is measured once (a
// text layout each, on every card of every pager) and the height kept.
CGFloat buyLabelHeight(const char* text, const std::shared_ptr<UIFont>& font) {
    // The transparent comparator lets find() take a string_view, so a hit builds no std::string.
    // The key is the text alone: one text must come with the same font each time, or the height of
    // the first font is returned. No lock guards the map, so calls have to stay on one thread.
    static std::map<std::string, CGFloat, std::less<>> measured;
    auto found = measured.find(std::string_view(text));
    if (found != measured.end()) return found->second;
    const CGFloat height = sizeWithFont(*NSStr(text), font).height;
    measured.emplace(text, height);
    return height;
}

}  // namespace

// Creation.

const ORBBoardingCardBannerController::Positions& ORBBoardingCardBannerController::positions(bool passbookFile) {
    // Both tables live at namespace scope, so callers can hold the returned reference for as long
    // as they like.
    return passbookFile ? kPassbookPositions : kPlainPositions;
}

// Creates the object under a shared_ptr before initialising it. The tap targets, the reload
// notification and selfCard use shared_from_this, which needs such an owner to exist.
std::shared_ptr<ORBBoardingCardBannerController> ORBBoardingCardBannerController::makeWithBooking(
    const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle,
    const std::shared_ptr<BookingMO>& booking, const std::shared_ptr<SegmentMO>& segment,
    const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<TravellerMO>& traveller, int32_t segmentNumber,
    int32_t totalNumberOfSegments) {
    auto card = std::make_shared<ORBBoardingCardBannerController>();
    card->initWithNibName(nibName, bundle, booking, segment, flight, traveller, segmentNumber, totalNumberOfSegments);
    return card;
}

// shared_from_this yields a pointer to a base type here; the static cast is valid because this
// object is the derived card itself.
std::shared_ptr<ORBBoardingCardBannerController> ORBBoardingCardBannerController::selfCard() {
    return std::static_pointer_cast<ORBBoardingCardBannerController>(shared_from_this());
}

void ORBBoardingCardBannerController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                      const std::shared_ptr<NSBundle>& bundle,
                                                      const std::shared_ptr<BookingMO>& booking,
                                                      const std::shared_ptr<SegmentMO>& segment,
                                                      const std::shared_ptr<FlightMO>& flight,
                                                      const std::shared_ptr<TravellerMO>& traveller,
                                                      int32_t segmentNumber, int32_t totalNumberOfSegments) {
    // Decided before the base initialiser runs because it selects the nib: when true, the caller's
    // nibName is ignored. The result is stored below as a record of which nib was loaded, and
    // maybeShouldUseAnotherNib compares against it later.
    const bool passbook = canUsePassbookWithSegment(segment);
    ORBFrontPageBannerController::initWithNibName(passbook ? NSStr(kPassbookNibName) : nibName, bundle);
    booking_ = booking;
    segment_ = segment;
    flight_ = flight;
    traveller_ = traveller;
    segmentNumber_ = segmentNumber;
    totalNumberOfSegments_ = totalNumberOfSegments;
    m_isPassbookEnabled_ = passbook;
}

// True only for a segment that is present and no longer open for check-in, with a pass library
// available and the configuration text equal to "true". The comparison is exact, so "True" or "1"
// counts as off, as does a missing configuration or value.
bool ORBBoardingCardBannerController::canUsePassbookWithSegment(const std::shared_ptr<SegmentMO>& segment) {
    // Unlike the ticket's rule, no test that the wallet's class exists.
    if (!segment || segment->isOpenForCheckin()) return false;
    if (!PKPassLibrary::isPassLibraryAvailable()) return false;
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    auto enabled = configuration ? configuration->passbookenabled() : nullptr;
    return enabled && enabled->text() == "true";
}

// A missing segment counts as not open, so such a card takes the boarding-pass header and, if no
// earlier status applies, the checked-in look.
bool ORBBoardingCardBannerController::statusIsOpen() const { return segment_ && segment_->isOpenForCheckin(); }

// Without a traveller there is no path and the result is null. A missing booking or flight still
// gives a path, built with a null reference or leg number 0. The path comes from ORBTicket's own
// function, so equal inputs give the ticket and the card the same file.
std::shared_ptr<NSString> ORBBoardingCardBannerController::barcodeCacheFile() const {
    if (!traveller_) return nullptr;
    return ORBTicket::barCodeCacheFilePathFor(booking_ ? booking_->reference() : nullptr,
                                              flight_ ? flight_->legRefValue() : 0, traveller_->paxRefValue(),
                                              traveller_->firstName(), traveller_->lastName());
}

// The view.

void ORBBoardingCardBannerController::viewDidLoad() {
    // The base goes first because the recognizer removed below is the one it installs, and the
    // outlets must be connected before populateView writes to them.
    ORBFrontPageBannerController::viewDidLoad();
    // The base's tap: a tap on the card selects nothing.
    auto view = this->view();
    // The list may be empty, and front() on an empty list is undefined. Only the first recognizer
    // is removed; others on the view stay.
    if (!view->gestureRecognizers().empty()) {
        auto first = view->gestureRecognizers().front();
        view->removeGestureRecognizer(first);
    }
    populateView();
}

// Releases the outlets and also the booking, segment, flight and traveller, and sets both counters
// to 0, so a populateView after this has no data to show. m_isPassbookEnabled_ keeps its value.
// The base method runs last, after the card has let go of its own references.
void ORBBoardingCardBannerController::viewDidUnload() {
    boardingPassHeaderLabel_ = airportToFromLabel_ = shortDateLabel_ = nullptr;
    originAirportLabel_ = destinationAirportLabel_ = deprecatedDepartureTime_ = deprecatedArrivalTime_ = nullptr;
    flightNumberLabel_ = referenceLabel_ = terminalLabel_ = gateLabel_ = seatNumberLabel_ = nullptr;
    sequenceNumberLabel_ = flightStatusMessageLabel_ = passengerNameLabel_ = operatedByLabel_ = nullptr;
    messageToPassengerLabel_ = nullptr;
    travelCompleteTextView_.reset();
    flightNoTextLabel_ = orderNoTextLabel_ = runNoTextLabel_ = terminalTextLabel_ = gateTextLabel_ = nullptr;
    seatTextLabel_ = fallBackMessageLabel_ = nullptr;
    barCodeImage_ = infoImage_ = boardingPassFrontSideBackground_ = boardingPassBackSideBackground_ = nullptr;
    regularBackground_ = lastPageBackground_ = dividerBackImageView_ = nullptr;
    barcodeLoadIndicator_ = nullptr;
    fallbackOnMissingBarCode_ = frontPage_ = backPage_ = pocket_ = nullptr;
    // Weak pointers cannot be assigned null, hence reset() here and for the other weak outlets.
    cardContainer_.reset();
    boardingPassView_.reset();
    originAirportBackLabel_ = destinationAirportBackLabel_ = viaAirportBackLabel_ = onBoardLuggageLabel_ = nullptr;
    checkedInLuggageCountLabel_ = wifiInfoLabel_ = extendedMsgToTravelerLabel_ = ticketNumberLabel_ = nullptr;
    nonAirTransactionsListLabel_ = detailsTextLabel_ = nullptr;
    boardingCardBackScrollView_.reset();
    boardingCardBackLuggageContainer_.reset();
    boardingCardBackBottomContainer_.reset();
    travelDetailsButton_ = closeButton_ = infoButton_ = boardingPassFooterButton_ = nullptr;
    booking_ = nullptr;
    segment_ = nullptr;
    flight_ = nullptr;
    traveller_ = nullptr;
    segmentNumber_ = 0;
    totalNumberOfSegments_ = 0;
    ORBFrontPageBannerController::viewDidUnload();
}

// Compares with the one upright value, so upside-down portrait is refused as well as both
// landscape orientations.
bool ORBBoardingCardBannerController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

// Calling view() first makes the view load. Before that the background outlets are null, hideView
// would skip them, and the last-page look would be lost without a sign.
void ORBBoardingCardBannerController::decorateAsLastPage() {
    (void)view();
    hideView(regularBackground_);
    hideView(lastPageBackground_, false);
}

// Population.

void ORBBoardingCardBannerController::populateView() {
    resetView();
    cardText(boardingPassHeaderLabel_, localized(statusIsOpen() ? "C_9_MOBILE_TICKET" : "COMMON_BOARDING_PASS"));
    setBasicTexts();
    cardText(passengerNameLabel_, traveller_ ? traveller_->fullNameAndSalutation() : nullptr);
    cardText(operatedByLabel_, flight_ ? flight_->operatedByDisplayText() : nullptr);
    setRegularNameSize();
    setStatus();
    populateBacksideOfBoardingCard();
    setFixedTexts();
    maybeShouldUseAnotherNib();
}

// Brings the status-dependent views to a neutral state, so each look in setStatus only has to
// reveal what it needs. The passenger message is emptied but not hidden; setCheckedInLook and the
// delay look fill it again.
void ORBBoardingCardBannerController::resetView() {
    hideView(travelCompleteTextView());
    hideView(deprecatedArrivalTime_);
    hideView(deprecatedDepartureTime_);
    hideView(infoImage_);
    hideView(fallbackOnMissingBarCode_);
    if (messageToPassengerLabel_) messageToPassengerLabel_->setText(NSStr(""));
}

void ORBBoardingCardBannerController::setBasicTexts() {
    auto fallback = NSStr(kCardFallback);
    // With origin OSL, destination BGO, segment 1 of 2, this reads "OSL - BGO (1/2)".
    cardText(airportToFromLabel_, NSString::stringWithFormat("%@ - %@ (%i/%i)", flight_ ? flight_->origin() : nullptr,
                                                             flight_ ? flight_->destination() : nullptr, segmentNumber_,
                                                             totalNumberOfSegments_));
    cardText(shortDateLabel_,
             ORBFormatAndStringHelper::formatShortDateOnly(flight_ ? flight_->departureLocalDateTime() : nullptr));
    // The last argument selects the airport: true takes the flight's origin, false its
    // destination. The time is passed separately, so the delay code can reuse the same function
    // with a new time.
    cardText(originAirportLabel_, concatenateNiceLocationAndTimeStringForFlight(
                                      flight_, flight_ ? flight_->departureLocalDateTime() : nullptr, true));
    cardText(destinationAirportLabel_, concatenateNiceLocationAndTimeStringForFlight(
                                           flight_, flight_ ? flight_->arrivalLocalDateTime() : nullptr, false));
    cardText(flightNumberLabel_, flight_ ? flight_->flightCode() : nullptr);
    cardText(referenceLabel_, booking_ ? booking_->reference() : nullptr);
    cardText(terminalLabel_, readyStringForUiFallback(flight_ ? flight_->originTerminal() : nullptr, fallback));
    cardText(gateLabel_, readyStringForUiFallback(flight_ ? flight_->originGate() : nullptr, fallback));
    cardText(seatNumberLabel_, readyStringForUiFallback(segment_ ? segment_->seatNumber() : nullptr, fallback));
    auto info = segment_ ? segment_->checkinInfo() : nullptr;
    // The text after the first "-" of the sequence number.
    cardText(sequenceNumberLabel_,
             readyStringForUiFallback(info ? info->formattedSequenceNumber() : nullptr, fallback));
    // Holds the fare type for now. setFlightCompleteLook replaces it with the completed text,
    // which works because setStatus runs after this method.
    cardText(flightStatusMessageLabel_, segment_ ? segment_->fareTypeDisplay() : nullptr);
}

// Keeps the font face of the interface file and changes only the size. Position and height are set
// to fixed values, so calling this again undoes an earlier enlargement or shift.
void ORBBoardingCardBannerController::setRegularNameSize() {
    if (!passengerNameLabel_) return;
    auto font = passengerNameLabel_->font();
    passengerNameLabel_->setFont(UIFont::fontWithName(font ? font->fontName() : "HelveticaNeue", kRegularNameSize));
    CGRect frame = passengerNameLabel_->frame();
    frame.origin.y = filePositions().nameY;
    frame.size.height = kRegularNameHeight;
    passengerNameLabel_->setFrame(frame);
}

// The height grows by 10 from whatever it is now, so a second call without setRegularNameSize in
// between would grow it again: 17, 27, 37. Unlike the regular size, the y position is left alone.
void ORBBoardingCardBannerController::setSuperSizeName() {
    if (!passengerNameLabel_) return;
    auto font = passengerNameLabel_->font();
    passengerNameLabel_->setFont(UIFont::fontWithName(font ? font->fontName() : "HelveticaNeue", kSuperSizeNameSize));
    CGRect frame = passengerNameLabel_->frame();
    frame.size.height += kSuperSizeNameGrowth;
    passengerNameLabel_->setFrame(frame);
}

void ORBBoardingCardBannerController::setStatus() {
    // The first match wins: a cancelled flight that was delayed first shows
    // the delay look, with a barcode.
    const bool completed = flight_ && flight_->hasArrivedValue() && !(segment_ && segment_->isNoShowValue());
    // Arrival alone is not enough: for a no-show traveller an arrived flight is not treated as
    // complete and goes on to the delay, cancelled and normal tests. The completed and cancelled
    // branches start no barcode download, since their looks put a fixed image in the barcode's
    // place.
    if (completed) {
        setFlightCompleteLook();
        setSuperSizeName();
    } else if (isFlightDelayed(flight_)) {
        // The delay look leaves the barcode image untouched, so the download that follows is what
        // fills it.
        updateBoardingCardWithFlightDelayStatus(flight_);
        downloadBarcode();
    } else if (flight_ && flight_->isCancelledValue()) {
        setCancelledLook();
    } else {
        hideView(travelCompleteTextView());
        downloadBarcode();
        // A segment still open for check-in gets only the larger name. Otherwise the card takes
        // the green header, message and check mark.
        if (statusIsOpen())
            setSuperSizeName();
        else
            setCheckedInLook();
    }
}

// Run only when the flight is not complete, delayed or cancelled, and the segment is not open for
// check-in.
void ORBBoardingCardBannerController::setCheckedInLook() {
    const auto& at = filePositions();
    // The header image has to match the nib that was loaded, so the stored flag is used here and
    // not a fresh call to canUsePassbookWithSegment.
    if (boardingPassFrontSideBackground_)
        boardingPassFrontSideBackground_->setImage(
            ORBImageNamed(m_isPassbookEnabled_ ? "bg_greenHeader_passbook.png" : "bg_greenHeader.png"));
    if (messageToPassengerLabel_) {
        // The .0 in the divisors matters: 70 / 255 in integers would be 0 and the green would turn
        // black.
        messageToPassengerLabel_->setTextColor(UIColor::colorWithRed(70 / 255.0, 140 / 255.0, 0, 1));
        messageToPassengerLabel_->setText(localized("C_9_IS_CHECKED_IN"));
        messageToPassengerLabel_->setHidden(false);
        // Only x is changed; y and size stay as they were.
        CGRect frame = messageToPassengerLabel_->frame();
        frame.origin.x = kCheckedInMessageX;
        messageToPassengerLabel_->setFrame(frame);
    }
    if (infoImage_) {
        infoImage_->setImage(ORBImageNamed("icong_greenCheck.png"));
        infoImage_->setHidden(false);
    }
    // The name and the check mark are placed by the table, since the two interface files have
    // different heights. Both keep their x and size.
    if (passengerNameLabel_) setFrameY(*passengerNameLabel_, at.checkedInNameY);
    if (infoImage_) setFrameY(*infoImage_, at.checkedInInfoImageY);
}

void ORBBoardingCardBannerController::setFlightCompleteLook() {
    // The text view is a weak outlet, so it is fetched once and held for the block. It takes the
    // area of the name and the message, which are hidden below.
    if (auto text = travelCompleteTextView()) {
        text->setHidden(false);
        text->setText(localized("C_50_THIS_FLIGHT_IS_COMPLETED"));
        text->setFrame(CGRectMake(10, filePositions().completeTextY, 215, 60));
    }
    hideView(passengerNameLabel_);
    hideView(messageToPassengerLabel_);
    // No download is started for a completed flight, so the indicator is hidden here.
    hideView(barcodeLoadIndicator_);
    if (barCodeImage_) barCodeImage_->setImage(ORBImageNamed("complete.png"));
    cardText(flightStatusMessageLabel_, localized("C_50_COMPLETED"));
}

void ORBBoardingCardBannerController::setCancelledLook() {
    const auto& at = filePositions();
    if (auto text = travelCompleteTextView()) {
        text->setHidden(false);
        text->setText(localized("COMMON_FLIGHT_CANCELLED"));
        text->setTextColor(UIColor::redColor());
        // Starts at x 36, to the right of the info icon that is placed at x 10 below.
        text->setFrame(CGRectMake(36, at.cancelledTextY, 215, 60));
    }
    hideView(passengerNameLabel_);
    hideView(messageToPassengerLabel_);
    if (barCodeImage_) barCodeImage_->setImage(ORBImageNamed("canclled.png"));
    if (infoImage_) {
        infoImage_->setImage(ORBImageNamed("icon_info.png"));
        infoImage_->setHidden(false);
        // Replaces the whole origin but keeps the icon's size.
        CGRect frame = infoImage_->frame();
        frame.origin = CGPointMake(10, at.cancelledInfoImageY);
        infoImage_->setFrame(frame);
    }
    // The airport lines stay readable but struck through. The delay look, in contrast, strikes the
    // separate old-time labels and leaves these lines plain.
    if (originAirportLabel_) originAirportLabel_->setStrikeThrough(true);
    if (destinationAirportLabel_) destinationAirportLabel_->setStrikeThrough(true);
}

// Handles departure and arrival independently: a side is changed only if its own delay is at least
// one minute. Then one message is written for the whole card, with departure taking precedence
// over arrival.
void ORBBoardingCardBannerController::updateBoardingCardWithFlightDelayStatus(const std::shared_ptr<FlightMO>& flight) {
    if (!flight) return;
    const int32_t departureDelay = flight->estimatedDepartureDelayValue();
    const int32_t arrivalDelay = flight->estimatedArrivalDelayValue();
    // With the weak view gone the width is 0, and the clamp further down turns the airport line's
    // width into 0 too.
    const CGFloat cardWidth = boardingPassView() ? boardingPassView()->frame().size.width : 0;
    // One row of work for the loop below. struck shows the old time, line the airport with the new
    // time. Both are references to the card's own outlets, so a Side must not outlive this call.
    struct Side {
        int32_t delay;
        const std::shared_ptr<UILabelStrikeThrough>& struck;
        const std::shared_ptr<UILabelStrikeThrough>& line;
        std::shared_ptr<NSDate> scheduled;
        std::shared_ptr<NSDate> estimated;
        bool departure;
    };
    const Side sides[] = {
        {departureDelay, deprecatedDepartureTime_, originAirportLabel_, flight->departureLocalDateTime(),
         flight->estimatedDepartureLocalDateTime(), true},
        {arrivalDelay, deprecatedArrivalTime_, destinationAirportLabel_, flight->arrivalLocalDateTime(),
         flight->estimatedArrivalLocalDateTime(), false},
    };
    for (const auto& side : sides) {
        // Skips the side as a whole, airport line included, when it is on time, early or has no
        // label for the old time.
        if (side.delay < 1 || !side.struck) continue;
        side.struck->setHidden(false);
        side.struck->setStrikeThrough(true);
        side.struck->setText(ORBFormatAndStringHelper::formatToTimeOfDay(side.scheduled));
        const CGRect struck = side.struck->frame();
        if (side.line) {
            CGRect frame = side.line->frame();
            // The airport line moves to the right edge of the old time. For a struck label at x 10
            // with width 40 on a card 253 wide, the line starts at 50 and gets 253 - 40 - 50 =
            // 163.
            frame.origin.x = struck.origin.x + struck.size.width;
            // A struck label wider than the card less the margin would give a
            // negative width, which draws nothing predictable: it is 0 instead.
            frame.size.width = std::max<CGFloat>(0, cardWidth - struck.size.width - kStruckLineMargin);
            side.line->setFrame(frame);
        }
        // The stored estimate wins. Without one, the delay in minutes is converted to seconds and
        // added: 25 minutes on a 10:00 schedule adds 1500 and gives 10:25. With neither date the
        // time is null and is passed on as such.
        auto time = side.estimated   ? side.estimated
                    : side.scheduled ? side.scheduled->dateByAddingTimeInterval(static_cast<double>(side.delay) * 60.0)
                                     : nullptr;
        cardText(side.line, concatenateNiceLocationAndTimeStringForFlight(flight, time, side.departure));
    }
    // The message always adds the delay to the scheduled time.
    std::shared_ptr<NSString> message;
    // A late departure hides a late arrival from the message. Only when departure is on time does
    // the arrival text appear: 20 minutes on a 14:10 arrival is shown as 14:30.
    if (departureDelay >= 1) {
        auto scheduled = flight->departureLocalDateTime();
        auto time = scheduled ? scheduled->dateByAddingTimeInterval(departureDelay * 60.0) : nullptr;
        message = NSString::stringWithFormat("%@ %@", localized("C_9C_DELAYED_NEW_DEPARTURE"),
                                             ORBFormatAndStringHelper::formatToTimeOfDay(time));
    } else if (arrivalDelay >= 1) {
        auto scheduled = flight->arrivalLocalDateTime();
        auto time = scheduled ? scheduled->dateByAddingTimeInterval(arrivalDelay * 60.0) : nullptr;
        message = NSString::stringWithFormat("%@ %@", localized("C_9C_DELAYED_NEW_ARRIVAL"),
                                             ORBFormatAndStringHelper::formatToTimeOfDay(time));
    } else {
        return;
    }
    cardText(messageToPassengerLabel_, message);
    const auto& at = filePositions();
    // Relative to the present position, unlike the absolute y in setCheckedInLook. It relies on
    // setRegularNameSize having placed the name in this pass; repeating it alone would move the
    // name further each time.
    if (passengerNameLabel_) setFrameY(*passengerNameLabel_, passengerNameLabel_->frame().origin.y + at.delayNameShift);
    if (messageToPassengerLabel_) messageToPassengerLabel_->setFrame(CGRectMake(13, at.delayMessageY, 231, 28));
}

void ORBBoardingCardBannerController::setFixedTexts() {
    cardText(flightNoTextLabel_, localized("C_9_FLIGHT_NUMBER"));
    cardText(orderNoTextLabel_, localized("C_9_BOOKING_REFERENCE"));
    cardText(runNoTextLabel_, localized("COMMON_SEQ_BY"));
    cardText(terminalTextLabel_, localized("COMMON_TERMINAL"));
    cardText(gateTextLabel_, localized("COMMON_GATE"));
    cardText(seatTextLabel_, localized("COMMON_SEAT"));
    cardText(detailsTextLabel_, localized("C_10_DETAILS"));
    // Holds addresses of the outlet members, not copies of the pointers, so the table costs no
    // reference counting and the loop tests each button for null before setting its title.
    const std::pair<const std::shared_ptr<UIButton>*, const char*> titles[] = {
        {&travelDetailsButton_, "C_9_RESERVATION_DETAILS"},
        {&closeButton_, "C_10_CLOSE"},
        {&infoButton_, "Info"},
        {&boardingPassFooterButton_, "C_10_MOBILE_TICKET"},
    };
    for (const auto& [button, key] : titles)
        if (*button) (*button)->setTitle(localized(key), UIControlStateNormal);
}

// The nib was chosen at creation, but the answer can change while the card lives. A card made
// during open check-in has the flag false; once the segment is no longer open and the wallet is
// enabled, the test gives true and the two differ. The card cannot swap its own nib, so it only
// posts the notification with itself as the object.
void ORBBoardingCardBannerController::maybeShouldUseAnotherNib() {
    if (canUsePassbookWithSegment(segment_) == m_isPassbookEnabled_) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(kReloadORBBoardingCardBannerControllerNotification,
                                                                shared_from_this(), nullptr);
}

// The back side.

void ORBBoardingCardBannerController::populateBacksideOfBoardingCard() {
    // The back repeats the finished front line, so a delayed flight shows its new time on both
    // sides without computing it twice.
    if (originAirportBackLabel_)
        originAirportBackLabel_->setText(originAirportLabel_ ? originAirportLabel_->text() : nullptr);
    if (destinationAirportBackLabel_)
        destinationAirportBackLabel_->setText(destinationAirportLabel_ ? destinationAirportLabel_->text() : nullptr);
    cardText(onBoardLuggageLabel_, NSString::stringWithFormat("1 x %@", localized("C_10_HAND_BAGGAGE")));
    cardText(extendedMsgToTravelerLabel_, localized("C_10_NO_BAGGAGE_GO_TO_GATE"));
    cardText(ticketNumberLabel_, NSString::stringWithFormat("%@ %@", localized("C_10_TICKET_NUMBER"),
                                                            segment_ ? segment_->ticketNumber() : nullptr));
    setNonAirTransactionsLabels();
    showStopOverListOnBack();
    populateLugageDetails();
    // An unknown flight is shown as having no wifi.
    cardText(wifiInfoLabel_, localized(flight_ && flight_->isWifiAvailableValue() ? "C_10_FREE_WIFI" : "C_10_NO_WIFI"));
}

// Rebuilds the rows below the two fixed luggage labels: first the non-air products, then the two
// buy labels. It needs the container and both fixed labels, as their frames set the column, row
// height and spacing; if one is missing the whole step is skipped, including the resize.
void ORBBoardingCardBannerController::setNonAirTransactionsLabels() {
    auto container = boardingCardBackLuggageContainer();
    if (!container || !checkedInLuggageCountLabel_ || !onBoardLuggageLabel_) return;
    // A copy of the list, because removing a subview inside the loop changes the container's own
    // list.
    const auto subviews = container->subviews();
    for (const auto& subview : subviews) {
        if (subview == checkedInLuggageCountLabel_ || subview == onBoardLuggageLabel_) continue;
        // Only labels are removed, so rows from an earlier pass do not pile up while other kinds
        // of view stay in place.
        if (as<UILabel>(subview)) subview->removeFromSuperview();
    }
    const auto& model = *checkedInLuggageCountLabel_;
    const CGRect count = model.frame();
    const CGRect onBoard = onBoardLuggageLabel_->frame();
    // The spacing between the two fixed labels is reused for the new rows. With hand baggage at y
    // 8, height 15, and checked baggage at y 26, height 15, the gap is 3; the first product goes
    // to 26 + 15 + 3 = 44 and the next to 62.
    const CGFloat gap = count.origin.y - onBoard.origin.y - onBoard.size.height;
    CGFloat y = count.origin.y + count.size.height + gap;
    const auto names =
        segment_ ? segment_->collectNonAirProductsFormattedNames() : std::vector<std::shared_ptr<NSString>>();
    for (const auto& name : names) {
        auto label = UIView::make<UILabel>(CGRectMake(count.origin.x, y, count.size.width, count.size.height));
        copyLabelLook(*label, model);
        label->setText(name);
        container->addSubview(label);
        y += gap + count.size.height;
    }
    // Added after the products because each buy label is placed under the container's last
    // subview, which puts the second one under the first.
    addBuyLabel("Buy fast track", &ORBBoardingCardBannerController::buyFastTrackTouched);
    addBuyLabel("Buy baggage", &ORBBoardingCardBannerController::buyLuggageTouched);
    // Must follow the last added row, as the container's height is read from it.
    refreshBackFrames();
}

// Adds one underlined, tappable row at the bottom of the luggage container.
// checkedInLuggageCountLabel_ is used without a test, and the container needs at least one
// subview; setNonAirTransactionsLabels returns early when that label is missing.
void ORBBoardingCardBannerController::addBuyLabel(const char* text, void (ORBBoardingCardBannerController::*action)()) {
    auto container = boardingCardBackLuggageContainer();
    if (!container) return;
    const auto& model = *checkedInLuggageCountLabel_;
    auto font = UIFont::fontWithName("HelveticaNeue-Bold", kBuyLabelFontSize);
    auto attributed = NSMutableAttributedString::attributedStringWithString(text);
    // Covers the whole text, so underline, colour and font apply to every character.
    const NSRange all = NSMakeRange(0, attributed->length());
    attributed->addAttribute(NSUnderlineStyleAttributeName, NSNumber::numberWithInt(NSUnderlineStyleSingle), all);
    attributed->addAttribute(NSForegroundColorAttributeName, UIColor::blackColor(), all);
    attributed->addAttribute(NSFontAttributeName, font, all);
    const auto& last = container->subviews().back();
    const CGRect lastFrame = last->frame();
    const CGFloat height = buyLabelHeight(text, font);
    // Takes column and width from the luggage count label but its height from the measured text.
    // After a last row at y 62 with height 15, the new label starts at 62 + 15 + 2 = 79.
    auto label = UIView::make<UILabel>(CGRectMake(model.frame().origin.x,
                                                  lastFrame.origin.y + lastFrame.size.height + kBuyLabelGap,
                                                  model.frame().size.width, height));
    label->setAttributedText(attributed);
    label->setFont(font);
    label->setTextColor(UIColor::blackColor());
    label->setTextAlignment(NSTextAlignmentLeft);
    label->setBackgroundColor(model.backgroundColor());
    label->setShadowColor(model.shadowColor());
    label->setShadowOffset(model.shadowOffset());
    // A UILabel ignores touches by default; without this the recognizer added below would not
    // fire.
    label->setUserInteractionEnabled(true);
    // What buying leads to is left open: the taps reach actions that do nothing.
    auto tap = std::make_shared<UITapGestureRecognizer>(shared_from_this(), "buyTouched",
                                                        [action](const id& target, const id&, const id&) {
                                                            // The card is taken from the target handed in by the
                                                            // recognizer, so the lambda captures only the member
                                                            // pointer. That lets both buy labels share this code
                                                            // with different actions.
                                                            if (auto card = as<ORBBoardingCardBannerController>(target))
                                                                ((*card).*action)();
                                                        });
    label->addGestureRecognizer(tap);
    container->addSubview(label);
}

// Stacks the back from top to bottom: luggage container, bottom container, then the scroll extent.
// The height comes from the last subview only, so the lowest row has to be the one added last.
void ORBBoardingCardBannerController::refreshBackFrames() {
    auto container = boardingCardBackLuggageContainer();
    if (!container) return;
    CGFloat height = kLuggageContainerMinHeight;
    if (!container->subviews().empty()) {
        const CGRect last = container->subviews().back()->frame();
        // The last row's bottom edge plus 8, but at least 48. A row at y 79 with height 17 gives
        // 104, so the bottom container starts at 71 + 104 = 175 and the content ends at 260. A row
        // ending at 30 gives 38 and is raised to 48.
        height = std::max(height, last.origin.y + last.size.height + kLuggageContainerBottomPadding);
    }
    container->setFrame(CGRectMake(0, kLuggageContainerY, kBackWidth, height));
    auto bottom = boardingCardBackBottomContainer();
    if (bottom) bottom->setFrame(CGRectMake(0, kLuggageContainerY + height, kBackWidth, kBottomContainerHeight));
    if (auto scroll = boardingCardBackScrollView()) {
        // Without a bottom container the content ends where the luggage container does.
        const CGFloat end = bottom ? CGRectGetMaxY(bottom->frame()) : kLuggageContainerY + height;
        scroll->setContentSize(CGSizeMake(kBackWidth, end));
    }
}

// The via label and the divider are handled as alternatives: with no stops the label is hidden and
// the divider left as it is, with stops the divider is hidden and the label shown.
void ORBBoardingCardBannerController::showStopOverListOnBack() {
    auto stops = flight_ ? as<NSArray>(flight_->stopOverList()) : nullptr;
    if (!stops || stops->count() == 0) {
        hideView(viaAirportBackLabel_);
        return;
    }
    hideView(dividerBackImageView_);
    std::string text = localized("C_10_VIA")->text();
    for (std::size_t i = 0; i < stops->count(); ++i) {
        auto code = as<NSString>(stops->objectAtIndex(i));
        // A space follows the leading word and a slash separates later stops. If that word is
        // "Via", two stops named Oslo and Bergen give "Via Oslo / Bergen".
        text += (i == 0 ? " " : " / ") + concatenateNiceLocationForFlight(code)->text();
    }
    if (viaAirportBackLabel_) {
        viaAirportBackLabel_->setText(NSStr(text));
        viaAirportBackLabel_->setHidden(false);
    }
}

void ORBBoardingCardBannerController::populateLugageDetails() {
    // The count is read as the ticket reads it: a missing or negative stored
    // count is 0, never "(null)" or "-1" in front of the baggage text.
    const int32_t stored = segment_ ? segment_->luggageCountValue() : 0;
    // Wrapped in an object because the %@ placeholder takes an object, not a plain integer.
    auto count = NSNumber::numberWithInt(stored > 0 ? stored : 0);
    if (!statusIsOpen()) {
        // After check-in the translated text is itself the format string, so each translation
        // needs a placeholder that accepts the count object.
        cardText(checkedInLuggageCountLabel_,
                 NSString::stringWithFormat(localized("C_31_CHECKED_LUGGAGE")->text(), count));
    } else {
        // While check-in is open the format is fixed here and the translated text is only an
        // argument: a count of 2 gives "2 x " followed by the baggage text.
        cardText(checkedInLuggageCountLabel_,
                 NSString::stringWithFormat("%@ x %@", count, localized("C_10_CHECK_IN_BAGGAGE")));
    }
}

// Actions.

void ORBBoardingCardBannerController::flipBoardingCard() {
    // The card does not turn itself over; it reports the selection and leaves the rest to the
    // delegate. Without a delegate nothing happens.
    if (auto delegate = this->delegate()) delegate->userDidSelect(*this);
}

// The card does not close itself either. It asks the last controller in the menu's stack, and only
// if that one implements ORBBoardingCardCloser; an absent menu, an empty stack or another kind of
// controller makes this a no-op.
void ORBBoardingCardBannerController::collapseBoardingCard() {
    auto menu = ORBAppMenuController();
    if (!menu || menu->viewControllers().empty()) return;
    if (auto closer = std::dynamic_pointer_cast<ORBBoardingCardCloser>(menu->viewControllers().back()))
        closer->closeBoardingCardWithBlock(nullptr);
}

// Texts.

std::shared_ptr<NSString> ORBBoardingCardBannerController::readyStringForUiFallback(
    const std::shared_ptr<NSString>& string, const std::shared_ptr<NSString>& fallback) {
    // Forwards to the ticket's rule, so card and ticket treat a missing value alike.
    return ORBTicket::readyStringForUiFallback(string, fallback);
}

std::shared_ptr<NSString> ORBBoardingCardBannerController::concatenateNiceLocationAndTimeStringForFlight(
    const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<NSDate>& time, bool departure) {
    // The ticket's airport line: an airport without a stored record shows "-"
    // and the flight's own code, not an empty name and "()".
    auto code = flight ? (departure ? flight->origin() : flight->destination()) : nullptr;
    return ORBTicket::formatAirportLine(code, time);
}

// Falls back in steps: the stored airport's display name, then the code itself, then "-" when the
// code is null. An empty code skips the lookup and is returned as it is.
std::shared_ptr<NSString> ORBBoardingCardBannerController::concatenateNiceLocationForFlight(
    const std::shared_ptr<NSString>& iataCode) {
    auto airport =
        iataCode && iataCode->length() > 0 ? DestinationMO::findByIata(iataCode, CDK_defaultContext()) : nullptr;
    auto name = airport ? airport->displayName() : nullptr;
    // A stop without a stored airport shows its code rather than an empty name.
    if (name && name->length() > 0) return NSString::stringWithFormat("%@", name);
    return iataCode ? iataCode : NSStr("-");
}

// One minute in either direction of travel is enough. Zero and negative values, such as an early
// arrival, do not count. The threshold equals the one in updateBoardingCardWithFlightDelayStatus,
// so a flight that passes here gets a message there.
bool ORBBoardingCardBannerController::isFlightDelayed(const std::shared_ptr<FlightMO>& flight) {
    return flight && (flight->estimatedDepartureDelayValue() >= 1 || flight->estimatedArrivalDelayValue() >= 1);
}

// Outlets.

void ORBBoardingCardBannerController::setValueForKey(const id& value, const std::string& key) {
    using Card = ORBBoardingCardBannerController;
    // Connects a name to a member for each label. The names are matched as text, so renaming one
    // here without the interface file leaves that outlet unset. A new outlet goes into the table
    // whose view type matches its member, or the member pointer will not compile.
    static const ticket_side::Outlet<Card, UILabel> labels[] = {
        {"boardingPassHeaderLabel", &Card::boardingPassHeaderLabel_},
        {"airportToFromLabel", &Card::airportToFromLabel_},
        {"shortDateLabel", &Card::shortDateLabel_},
        {"flightNumberLabel", &Card::flightNumberLabel_},
        {"referenceLabel", &Card::referenceLabel_},
        {"terminalLabel", &Card::terminalLabel_},
        {"gateLabel", &Card::gateLabel_},
        {"seatNumberLabel", &Card::seatNumberLabel_},
        {"sequenceNumberLabel", &Card::sequenceNumberLabel_},
        {"flightStatusMessageLabel", &Card::flightStatusMessageLabel_},
        {"passengerNameLabel", &Card::passengerNameLabel_},
        {"operatedByLabel", &Card::operatedByLabel_},
        {"messageToPassengerLabel", &Card::messageToPassengerLabel_},
        {"flightNoTextLabel", &Card::flightNoTextLabel_},
        {"orderNoTextLabel", &Card::orderNoTextLabel_},
        {"runNoTextLabel", &Card::runNoTextLabel_},
        {"terminalTextLabel", &Card::terminalTextLabel_},
        {"gateTextLabel", &Card::gateTextLabel_},
        {"seatTextLabel", &Card::seatTextLabel_},
        {"fallBackMessageLabel", &Card::fallBackMessageLabel_},
        {"originAirportBackLabel", &Card::originAirportBackLabel_},
        {"destinationAirportBackLabel", &Card::destinationAirportBackLabel_},
        {"viaAirportBackLabel", &Card::viaAirportBackLabel_},
        {"onBoardLuggageLabel", &Card::onBoardLuggageLabel_},
        {"checkedInLuggageCountLabel", &Card::checkedInLuggageCountLabel_},
        {"wifiInfoLabel", &Card::wifiInfoLabel_},
        {"extendedMsgToTravelerLabel", &Card::extendedMsgToTravelerLabel_},
        {"ticketNumberLabel", &Card::ticketNumberLabel_},
        {"nonAirTransactionsListLabel", &Card::nonAirTransactionsListLabel_},
        {"detailsTextLabel", &Card::detailsTextLabel_},
    };
    // Kept apart from the plain labels because these members have the UILabelStrikeThrough type,
    // which the delay and cancelled looks need for setStrikeThrough.
    static const ticket_side::Outlet<Card, UILabelStrikeThrough> struck[] = {
        {"originAirportLabel", &Card::originAirportLabel_},
        {"destinationAirportLabel", &Card::destinationAirportLabel_},
        {"deprecatedDepartureTime", &Card::deprecatedDepartureTime_},
        {"deprecatedArrivalTime", &Card::deprecatedArrivalTime_},
    };
    static const ticket_side::Outlet<Card, UIImageView> images[] = {
        {"barCodeImage", &Card::barCodeImage_},
        {"infoImage", &Card::infoImage_},
        {"boardingPassFrontSideBackground", &Card::boardingPassFrontSideBackground_},
        {"boardingPassBackSideBackground", &Card::boardingPassBackSideBackground_},
        {"regularBackground", &Card::regularBackground_},
        {"lastPageBackground", &Card::lastPageBackground_},
        {"dividerBackImageView", &Card::dividerBackImageView_},
    };
    static const ticket_side::Outlet<Card, UIView> views[] = {
        {"fallbackOnMissingBarCode", &Card::fallbackOnMissingBarCode_},
        {"frontPage", &Card::frontPage_},
        {"backPage", &Card::backPage_},
        {"pocket", &Card::pocket_},
    };
    static const ticket_side::Outlet<Card, UIButton> buttons[] = {
        {"travelDetailsButton", &Card::travelDetailsButton_},
        {"closeButton", &Card::closeButton_},
        {"infoButton", &Card::infoButton_},
        {"boardingPassFooterButton", &Card::boardingPassFooterButton_},
    };
    // The weak outlets.
    const std::pair<const char*, std::weak_ptr<UIView> Card::*> weakViews[] = {
        {"cardContainer", &Card::cardContainer_},
        {"boardingPassView", &Card::boardingPassView_},
        {"boardingCardBackLuggageContainer", &Card::boardingCardBackLuggageContainer_},
        {"boardingCardBackBottomContainer", &Card::boardingCardBackBottomContainer_},
    };
    // These members are weak_ptr rather than shared_ptr, so they are matched by a loop of their
    // own. The card does not keep the views alive; something else, normally the view hierarchy,
    // has to own them.
    for (const auto& [name, member] : weakViews) {
        if (key != name) continue;
        this->*member = as<UIView>(value);
        return;
    }
    // This outlet and the next two each have a view type that no table covers, so they are matched
    // one by one.
    if (key == "travelCompleteTextView") {
        travelCompleteTextView_ = as<UITextView>(value);
        return;
    }
    if (key == "boardingCardBackScrollView") {
        boardingCardBackScrollView_ = as<UIScrollView>(value);
        return;
    }
    if (key == "barcodeLoadIndicator") {
        barcodeLoadIndicator_ = as<UIActivityIndicatorView>(value);
        return;
    }
    // The || chain stops at the first table that accepts the key, so later tables are not
    // searched.
    if (ticket_side::setOutlet(*this, labels, value, key) || ticket_side::setOutlet(*this, struck, value, key) ||
        ticket_side::setOutlet(*this, images, value, key) || ticket_side::setOutlet(*this, views, value, key) ||
        ticket_side::setOutlet(*this, buttons, value, key))
        return;
    // Keys not matched above belong to the base class or are left for it to deal with.
    ORBFrontPageBannerController::setValueForKey(value, key);
}

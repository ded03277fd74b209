/*
 * Turns a segment and a flight into the values and texts a ticket shows. initWithSegment follows
 * the links from the segment once and keeps the objects it finds; the getters then ask those
 * objects at each call, so they give current values. A missing object does not stop a getter: it
 * yields nil, a dash, zero, false or an empty list, depending on the field. The airport lines and
 * the barcode file's path are built from the same getters.
 */
#include "Views/Ticket/ORBTicket.h"

#include <string_view>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"

namespace {

constexpr std::string_view kFallback = " -";

// nil and the empty string are treated alike, here and in each text that falls back.
bool hasText(const std::shared_ptr<NSString>& text) { return text && text->length() > 0; }

std::shared_ptr<NSString> withFallback(const std::shared_ptr<NSString>& text) {
    return ORBTicket::readyStringForUiFallback(text, NSStr(kFallback));
}

// A part of a file name: `blanks` also turns " " into "_"; "/" and NUL always
// become "_". nil stays nil (the format shows it as every format does).
std::shared_ptr<NSString> fileNamePart(const std::shared_ptr<NSString>& part, bool blanks) {
    if (!part) return nullptr;
    std::string text = part->text();
    bool changed = false;
    for (char& c : text) {
        // A "/" would split the name into folders and a NUL would end it early wherever the path
        // is used as a C string. "Anna Maria" becomes "Anna_Maria" with blanks set, while a
        // reference "AB 1/2" becomes "AB 1_2" without it.
        if (c == '/' || c == '\0' || (blanks && c == ' ')) {
            c = '_';
            changed = true;
        }
    }
    // A part with nothing to replace is handed back as the same object, without building a new
    // string.
    return changed ? NSStr(text) : part;
}

}  // namespace

// Follows segment, slice, booking and traveller in that order; where a link is missing, what
// depends on it stays empty. The flight is taken as given and is not checked against the segment.
std::shared_ptr<ORBTicket> ORBTicket::initWithSegment(const std::shared_ptr<SegmentMO>& segment,
                                                      const std::shared_ptr<FlightMO>& flight) {
    auto ticket = std::make_shared<ORBTicket>(Private{});
    ticket->segment_ = segment;
    ticket->flight_ = flight;
    auto slice = segment ? segment->slice() : nullptr;
    ticket->booking_ = slice ? slice->booking() : nullptr;
    // The segment's passenger reference picks the traveller out of the booking, so a ticket
    // belongs to one traveller even when the booking has several.
    if (ticket->booking_ && segment)
        ticket->traveller_ = ticket->booking_->firstTravellerWithPaxRef(segment->paxRefValue());
    // Needs the slice only, so the buttons are there even without a booking. They are sorted once:
    // a button added to the slice later does not appear in this ticket.
    if (slice) ticket->buttons_ = sortedArrayByOrderProperty<PurchaseAncillaryButtonMO>(slice->buttonList());
    return ticket;
}

// What the flight and the segment hold.

std::shared_ptr<NSString> ORBTicket::origin() const { return flight_ ? flight_->origin() : nullptr; }
std::shared_ptr<NSString> ORBTicket::destination() const { return flight_ ? flight_->destination() : nullptr; }
std::shared_ptr<NSString> ORBTicket::fareType() const { return segment_ ? segment_->fareTypeDisplay() : nullptr; }
std::shared_ptr<NSDate> ORBTicket::departureLocalDateTime() const {
    return flight_ ? flight_->departureLocalDateTime() : nullptr;
}
std::shared_ptr<NSDate> ORBTicket::arrivalLocalDateTime() const {
    return flight_ ? flight_->arrivalLocalDateTime() : nullptr;
}
std::shared_ptr<NSDate> ORBTicket::realDepartureTime() const {
    return flight_ ? flight_->realDepartureLocalDateTime() : nullptr;
}
std::shared_ptr<NSDate> ORBTicket::realArrivalTime() const {
    return flight_ ? flight_->realArrivalLocalDateTime() : nullptr;
}
std::shared_ptr<NSString> ORBTicket::barCodeUrl() const { return segment_ ? segment_->barcodeUrl() : nullptr; }
std::shared_ptr<NSString> ORBTicket::passbookUrl() const { return segment_ ? segment_->passbookUrl() : nullptr; }
std::shared_ptr<NSString> ORBTicket::flightCode() const { return flight_ ? flight_->flightCode() : nullptr; }
std::shared_ptr<NSString> ORBTicket::operatedBy() const { return flight_ ? flight_->operatedByDisplayText() : nullptr; }
std::shared_ptr<NSString> ORBTicket::pnr() const { return booking_ ? booking_->reference() : nullptr; }
std::shared_ptr<NSString> ORBTicket::ticketNumber() const { return segment_ ? segment_->ticketNumber() : nullptr; }

// The dash stands for missing check-in info as well as for info whose number is nil or empty.
std::shared_ptr<NSString> ORBTicket::sequenceNum() const {
    auto info = segment_ ? segment_->checkinInfo() : nullptr;
    return withFallback(info ? info->formattedSequenceNumber() : nullptr);
}
std::shared_ptr<NSString> ORBTicket::terminal() const {
    return withFallback(flight_ ? flight_->originTerminal() : nullptr);
}
std::shared_ptr<NSString> ORBTicket::gate() const { return withFallback(flight_ ? flight_->originGate() : nullptr); }
std::shared_ptr<NSString> ORBTicket::seat() const { return withFallback(segment_ ? segment_->seatNumber() : nullptr); }

std::shared_ptr<NSString> ORBTicket::travellerName() const {
    // Decided: a ticket whose traveller is missing from the booking shows the
    // same dash as the other empty fields.
    return traveller_ ? traveller_->fullNameAndSalutation() : NSStr(kFallback);
}

// Negative counts become 0 before the cast; -1 cast directly would turn into 4294967295.
uint32_t ORBTicket::luggageCount() const {
    const int32_t count = segment_ ? segment_->luggageCountValue() : 0;
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

std::vector<std::shared_ptr<NSString>> ORBTicket::nonAirProducts() const {
    return segment_ ? segment_->collectNonAirProductsFormattedNames() : std::vector<std::shared_ptr<NSString>>();
}

bool ORBTicket::travellerIsInfant() const { return traveller_ && traveller_->isInfant(); }

// Status.

bool ORBTicket::statusIsOpen() const { return segment_ && segment_->isOpenForCheckin(); }
// Arrival alone is not enough: a segment marked as no-show is not completed, though its flight has
// arrived. Without a segment the flight's arrival decides.
bool ORBTicket::flightIsCompleted() const {
    return flight_ && flight_->hasArrivedValue() && !(segment_ && segment_->isNoShowValue());
}
bool ORBTicket::flightIsCancelled() const { return flight_ && flight_->isCancelledValue(); }
// Only a positive estimate is a delay; zero and negative values are not.
bool ORBTicket::departureIsDelayed() const { return flight_ && flight_->estimatedDepartureDelayValue() > 0; }
bool ORBTicket::arrivalIsDelayed() const { return flight_ && flight_->estimatedArrivalDelayValue() > 0; }
// Defined by exclusion, so it is also true for a ticket without a flight. A new status has to be
// excluded here too, or such a flight would still count as pending.
bool ORBTicket::flightIsPending() const {
    return !flightIsCompleted() && !departureIsDelayed() && !arrivalIsDelayed() && !flightIsCancelled();
}

// Texts.

std::shared_ptr<NSString> ORBTicket::readyStringForUiFallback(const std::shared_ptr<NSString>& string,
                                                              const std::shared_ptr<NSString>& fallback) {
    return hasText(string) ? string : fallback;
}

// Builds time, name and code, the code in brackets. An empty code skips the lookup and leaves the
// airport nil.
std::shared_ptr<NSString> ORBTicket::formatAirportLine(const std::shared_ptr<NSString>& iataCode,
                                                       const std::shared_ptr<NSDate>& time) {
    auto airport = hasText(iataCode) ? DestinationMO::findByIata(iataCode, CDK_defaultContext()) : nullptr;
    auto name = airport ? airport->displayName() : nullptr;
    // Decided: an airport the destination list lacks keeps the flight's own code.
    auto code = airport ? airport->iataAirportCode() : iataCode;
    // Each of the three parts goes through dontDisplayNullForString first, because %@ would print
    // a nil as "(null)" on the ticket.
    auto clock = ORBFormatAndStringHelper::dontDisplayNullForString(ORBFormatAndStringHelper::formatToTimeOfDay(time));
    return NSString::stringWithFormat("%@ %@ (%@)", clock, ORBFormatAndStringHelper::dontDisplayNullForString(name),
                                      ORBFormatAndStringHelper::dontDisplayNullForString(code));
}

// Uses the real departure time, not the one departureLocalDateTime returns; the destination line
// does the same with the arrival.
std::shared_ptr<NSString> ORBTicket::formatOriginAndTimeString() const {
    return formatAirportLine(origin(), realDepartureTime());
}
std::shared_ptr<NSString> ORBTicket::formatDestinationAndTimeString() const {
    return formatAirportLine(destination(), realArrivalTime());
}

// The barcode file.

std::shared_ptr<NSString> ORBTicket::barCodeCacheFilePathFor(const std::shared_ptr<NSString>& reference, int32_t legRef,
                                                             int32_t paxRef, const std::shared_ptr<NSString>& firstName,
                                                             const std::shared_ptr<NSString>& lastName) {
    // Reference "AB12CD", leg 1, passenger 2, "Anna Maria" and "Berg" give
    // "AB12CD_1_2_Anna_Maria_Berg.png". The name is the only key to the file: a change to the
    // format or to the replacements means files stored earlier are no longer found.
    auto name = NSString::stringWithFormat("%@_%i_%i_%@_%@.png", fileNamePart(reference, false), legRef, paxRef,
                                           fileNamePart(firstName, true), fileNamePart(lastName, true));
    auto folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    // The count is checked before index 0 is read. With no caches folder the bare file name is
    // returned, which is a relative path.
    auto folder = folders && folders->count() > 0 ? as<NSString>(folders->objectAtIndex(0)) : nullptr;
    return folder ? folder->stringByAppendingPathComponent(name->text()) : name;
}

// nil without a traveller, whose names and reference are part of the file name. A traveller is set
// only when a booking was found, so the booking exists past this check; a missing flight gives leg
// 0.
std::shared_ptr<NSString> ORBTicket::barCodeCacheFilePath() const {
    if (!traveller_) return nullptr;
    return barCodeCacheFilePathFor(pnr(), flight_ ? flight_->legRefValue() : 0, traveller_->paxRefValue(),
                                   traveller_->firstName(), traveller_->lastName());
}

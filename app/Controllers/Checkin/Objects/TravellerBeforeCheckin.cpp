/*
 * Holds the data of one traveller row and derives from it the infant's name and the luggage text
 * that the row shows.
 */
#include "Controllers/Checkin/Objects/TravellerBeforeCheckin.h"

#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

std::shared_ptr<TravellerBeforeCheckin> TravellerBeforeCheckin::initWithTravellerTicket(
    const std::shared_ptr<TravellerTicket>& ticket, const std::shared_ptr<NSNumber>& luggageCount,
    const std::shared_ptr<TravellerMO>& infant) {
    auto row = std::make_shared<TravellerBeforeCheckin>();
    row->travellerTicket_ = ticket;
    // Goes through the setter so that a negative count is dropped here as well.
    row->setLuggageCount(luggageCount);
    row->infant_ = infant;
    return row;
}

void TravellerBeforeCheckin::setLuggageCount(const std::shared_ptr<NSNumber>& count) {
    // A count of -1 becomes nil, while 0 is kept and so still gives the checked-luggage text.
    luggageCount_ = count && count->longLongValue() >= 0 ? count : nullptr;
}

std::shared_ptr<NSString> TravellerBeforeCheckin::infantFullName() const {
    return infant_ ? infant_->fullNameAndSalutation() : nullptr;
}

// An infant whose name is nil or empty counts as none, so this can be false while infant() is set.
bool TravellerBeforeCheckin::hasInfant() const {
    auto name = infantFullName();
    return name && name->length() > 0;
}

std::shared_ptr<NSString> TravellerBeforeCheckin::luggageDescription() const {
    if (!luggageCount_) return ORBLocalizedText("I_60_CHECKIN_HAND_LUGGAGE");
    return NSString::stringWithFormat(ORBLocalizedText("I_60_CHECKIN_CHECKED_LUGGAGE")->text(), luggageCount_);
}

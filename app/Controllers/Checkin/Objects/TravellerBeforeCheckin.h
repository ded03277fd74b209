// One traveller row of the check-in list: the ticket, the checked-luggage
// count of the segment (nil when it has none), the infant travelling on the
// traveller's lap (nil without one) and whether the row is ticked. Rows start
// ticked. The infant is held: the store's context keeps its objects only
// weakly, so a reference that owned nothing would be gone before the cell asks.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSNumber;
class NSString;
class TravellerMO;
class TravellerTicket;

class TravellerBeforeCheckin : public NSObject {
public:
    // A negative count is stored by some answers for "unknown"; it is taken as
    // no count, so the row shows the hand-luggage text instead of "-1 bags".
    static std::shared_ptr<TravellerBeforeCheckin> initWithTravellerTicket(
        const std::shared_ptr<TravellerTicket>& ticket, const std::shared_ptr<NSNumber>& luggageCount,
        const std::shared_ptr<TravellerMO>& infant);

    std::string className() const override { return "TravellerBeforeCheckin"; }

    std::shared_ptr<TravellerTicket> travellerTicket() const { return travellerTicket_; }
    std::shared_ptr<NSNumber> luggageCount() const { return luggageCount_; }
    void setLuggageCount(const std::shared_ptr<NSNumber>& count);
    std::shared_ptr<TravellerMO> infant() const { return infant_; }
    void setInfant(const std::shared_ptr<TravellerMO>& infant) { infant_ = infant; }
    bool isSelectedForCheckin() const { return selected_; }
    void setIsSelectedForCheckin(bool selected) { selected_ = selected; }

    // The infant's "last, first title"; nil without an infant.
    std::shared_ptr<NSString> infantFullName() const;
    bool hasInfant() const;
    // "I_60_CHECKIN_CHECKED_LUGGAGE" with the count as its object argument (0
    // too), or "I_60_CHECKIN_HAND_LUGGAGE" without a count.
    std::shared_ptr<NSString> luggageDescription() const;

private:
    std::shared_ptr<TravellerTicket> travellerTicket_;
    std::shared_ptr<NSNumber> luggageCount_;
    std::shared_ptr<TravellerMO> infant_;
    bool selected_ = true;
};

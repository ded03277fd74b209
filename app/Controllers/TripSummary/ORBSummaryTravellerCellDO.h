// One traveller's row in a flight's section of the trip summary: name and
// title, the infant travelling on the traveller's lap, seat, checked bags and
// the extras bought ("2 x Bag"). `first` marks the section's first traveller
// row, `dark` every other row starting with the first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSString;

class ORBSummaryTravellerCellDO : public NSObject {
public:
    std::string className() const override { return "ORBSummaryTravellerCellDO"; }

    bool first() const { return first_; }
    void setFirst(bool first);
    bool dark() const { return dark_; }
    void setDark(bool dark);
    std::shared_ptr<NSString> travellerFullNameAndTitle() const { return travellerFullNameAndTitle_; }
    void setTravellerFullNameAndTitle(const std::shared_ptr<NSString>& name);
    std::shared_ptr<NSString> seatNumberOnFlight() const { return seatNumberOnFlight_; }
    void setSeatNumberOnFlight(const std::shared_ptr<NSString>& seat);
    uint64_t numberOfCheckedInLugageItems() const { return numberOfCheckedInLugageItems_; }
    void setNumberOfCheckedInLugageItems(uint64_t count);
    // nil without an infant.
    std::shared_ptr<NSString> infantFullName() const { return infantFullName_; }
    void setInfantFullName(const std::shared_ptr<NSString>& name);
    const std::vector<std::shared_ptr<NSString>>& nonAirProducts() const { return nonAirProducts_; }
    void setNonAirProducts(std::vector<std::shared_ptr<NSString>> products);

    // Whether the infant's name has a length.
    bool hasInfant() const;

private:
    bool first_ = false;
    bool dark_ = false;
    std::shared_ptr<NSString> travellerFullNameAndTitle_;
    std::shared_ptr<NSString> seatNumberOnFlight_;
    uint64_t numberOfCheckedInLugageItems_ = 0;
    std::shared_ptr<NSString> infantFullName_;
    std::vector<std::shared_ptr<NSString>> nonAirProducts_;
};

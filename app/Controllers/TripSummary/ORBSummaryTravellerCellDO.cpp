/*
 * Holds one traveller's values as the summary controller compiled them; the row does not work out
 * its own shading, bag count or place in the section.
 */
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"

#include <utility>

#include "Foundation/NSString.h"

void ORBSummaryTravellerCellDO::setFirst(bool first) { first_ = first; }
void ORBSummaryTravellerCellDO::setDark(bool dark) { dark_ = dark; }
void ORBSummaryTravellerCellDO::setTravellerFullNameAndTitle(const std::shared_ptr<NSString>& name) {
    travellerFullNameAndTitle_ = name;
}
void ORBSummaryTravellerCellDO::setSeatNumberOnFlight(const std::shared_ptr<NSString>& seat) {
    seatNumberOnFlight_ = seat;
}
void ORBSummaryTravellerCellDO::setNumberOfCheckedInLugageItems(uint64_t count) {
    numberOfCheckedInLugageItems_ = count;
}
void ORBSummaryTravellerCellDO::setInfantFullName(const std::shared_ptr<NSString>& name) { infantFullName_ = name; }
void ORBSummaryTravellerCellDO::setNonAirProducts(std::vector<std::shared_ptr<NSString>> products) {
    nonAirProducts_ = std::move(products);
}

// A null name and an empty one both count as no infant, so a caller can test this instead of
// checking the pointer and the length itself.
bool ORBSummaryTravellerCellDO::hasInfant() const { return infantFullName_ && infantFullName_->length() > 0; }

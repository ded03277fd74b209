/*
 * Stores what the trip summary controller puts in one airport row; the setters keep the given
 * string pointers and accept null, without checking the status.
 */
#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"

#include "Foundation/NSString.h"

void ORBSummaryAirportCellDO::setCityAndAirportDisplayName(const std::shared_ptr<NSString>& name) {
    cityAndAirportDisplayName_ = name;
}
void ORBSummaryAirportCellDO::setTemporalDescription(const std::shared_ptr<NSString>& description) {
    temporalDescription_ = description;
}
void ORBSummaryAirportCellDO::setFlightStatus(uint64_t status) { flightStatus_ = status; }

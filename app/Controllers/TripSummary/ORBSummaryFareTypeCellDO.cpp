/*
 * Keeps the fare text as given, null included, without formatting.
 */
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"

#include "Foundation/NSString.h"

void ORBSummaryFareTypeCellDO::setFareType(const std::shared_ptr<NSString>& fareType) { fareType_ = fareType; }

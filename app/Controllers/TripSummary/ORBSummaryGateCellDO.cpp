/*
 * Stores the four texts of a flight row exactly as handed over; the "-" for a missing gate or
 * terminal is put in beforehand by the summary controller.
 */
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"

#include "Foundation/NSString.h"

void ORBSummaryGateCellDO::setTerminal(const std::shared_ptr<NSString>& terminal) { terminal_ = terminal; }
void ORBSummaryGateCellDO::setGate(const std::shared_ptr<NSString>& gate) { gate_ = gate; }
void ORBSummaryGateCellDO::setFlightNr(const std::shared_ptr<NSString>& flightNr) { flightNr_ = flightNr; }
void ORBSummaryGateCellDO::setOperatedBy(const std::shared_ptr<NSString>& operatedBy) { operatedBy_ = operatedBy; }

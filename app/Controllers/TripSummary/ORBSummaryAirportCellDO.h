// One airport line of a flight's section of the trip summary: the departure,
// a stop-over or the arrival, with its city and airport name and the text
// beside it (a date and time, or the stop-over's "via" text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;

// What the line stands for; another value shows neither time text nor icon.
enum : uint64_t {
    ORBSummaryFlightStatusDeparture = 0,
    ORBSummaryFlightStatusStopOver = 1,
    ORBSummaryFlightStatusArrival = 2,
};

class ORBSummaryAirportCellDO : public NSObject {
public:
    std::string className() const override { return "ORBSummaryAirportCellDO"; }

    std::shared_ptr<NSString> cityAndAirportDisplayName() const { return cityAndAirportDisplayName_; }
    void setCityAndAirportDisplayName(const std::shared_ptr<NSString>& name);
    std::shared_ptr<NSString> temporalDescription() const { return temporalDescription_; }
    void setTemporalDescription(const std::shared_ptr<NSString>& description);
    // 0 departure, 1 stop-over, 2 arrival.
    uint64_t flightStatus() const { return flightStatus_; }
    void setFlightStatus(uint64_t status);

private:
    std::shared_ptr<NSString> cityAndAirportDisplayName_;
    std::shared_ptr<NSString> temporalDescription_;
    uint64_t flightStatus_ = ORBSummaryFlightStatusDeparture;
};

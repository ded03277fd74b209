// What the list of a day's departures tells the screen that opened it, apart
// so that an adopter need not see the list.
#pragma once

#include <memory>

class FlightMO;
class ORBAvailableFlightsViewController;

class ORBAvailableFlightsDelegate {
public:
    virtual ~ORBAvailableFlightsDelegate() = default;
    // A row was tapped whose flight differs from the original one; the list stays open.
    virtual void userWantsToChangeToFlight(const std::shared_ptr<FlightMO>& flight,
                                           const std::shared_ptr<ORBAvailableFlightsViewController>& list) = 0;
};

#include "RouteMO.h"

#include "FlightMO.h"
#include "Foundation/NSDate.h"
#include "NSSet+OrderProperty.h"

std::shared_ptr<FlightMO> RouteMO::firstFlight() {
    std::shared_ptr<FlightMO> first;
    for (auto& flight : objectsOfSet<FlightMO>(flightList())) {
        auto departure = flight->departureLocalDateTime();
        if (!departure) continue;
        if (!first || departure->timeIntervalSinceReferenceDate() <
                          first->departureLocalDateTime()->timeIntervalSinceReferenceDate()) {
            first = std::move(flight);
        }
    }
    return first;
}

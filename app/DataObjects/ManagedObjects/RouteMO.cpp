/*
 * Picks the flight of a route that departs first, in one pass over its flight set.
 */
#include "DataObjects/ManagedObjects/RouteMO.h"

#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "Foundation/NSDate.h"

std::shared_ptr<FlightMO> RouteMO::firstFlight() {
    std::shared_ptr<FlightMO> first;
    for (auto& flight : objectsOfSet<FlightMO>(flightList())) {
        auto departure = flight->departureLocalDateTime();
        // Flights without a departure time never become first, so the comparison below can read
        // its time unchecked.
        if (!departure) continue;
        if (!first || departure->timeIntervalSinceReferenceDate() <
                          first->departureLocalDateTime()->timeIntervalSinceReferenceDate()) {
            first = std::move(flight);
        }
    }
    return first;
}

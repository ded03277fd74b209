/*
 * Passes the timer's firing to the listener if it is still alive.
 */
#include "Controllers/OrderTravel/ORBOrderTravelTimeout.h"

void ORBOrderTravelTimeout::timerFired() {
    auto watchdog = std::static_pointer_cast<ORBOrderTravelTimeout>(self());
    if (auto listener = listener_.lock()) listener->orderTravelTimeoutIsFired(watchdog);
}

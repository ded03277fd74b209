/*
 * Passes the timer's firing to the listener, or drops it when the listener has gone.
 */
#include "Controllers/AfterSale/ORBAfterSaleTimeout.h"

void ORBAfterSaleTimeout::timerFired() {
    auto watchdog = std::static_pointer_cast<ORBAfterSaleTimeout>(self());
    if (auto listener = listener_.lock()) listener->afterSaleTimeoutIsFired(watchdog);
}

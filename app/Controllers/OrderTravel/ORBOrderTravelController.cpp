/*
 * Assembles a booking visit from its own analytics, state and watchdog types and gives them to the
 * shared web flow through makeFlow. The base class hands these objects back under base types, and
 * the accessors cast them to the types used here. When the watchdog fires it calls the listener
 * method, which passes the event on to the shared flow's timeoutFired.
 */
#include "Controllers/OrderTravel/ORBOrderTravelController.h"

#include "Controllers/OrderTravel/ORBOrderTravelAnalytics.h"
#include "Controllers/OrderTravel/ORBOrderTravelProcess.h"
#include "Controllers/OrderTravel/ORBOrderTravelProcessState.h"
#include "Controllers/OrderTravel/ORBOrderTravelTimeout.h"
#include "Controllers/WebView/ORBWebViewScreen.h"

std::shared_ptr<ORBOrderTravelController> ORBOrderTravelController::initWithProcess(
    std::shared_ptr<ORBOrderTravelProcess> process) {
    return initWithProcess(std::move(process), ORBWebViewScreen::makeNamed(kORBWebViewControllerClassName));
}

std::shared_ptr<ORBOrderTravelController> ORBOrderTravelController::initWithProcess(
    std::shared_ptr<ORBOrderTravelProcess> process, std::shared_ptr<ORBWebViewScreen> screen) {
    return makeFlow<ORBOrderTravelController, ORBOrderTravelAnalytics, ORBOrderTravelProcessState,
                    ORBOrderTravelTimeout>(std::make_shared<ORBOrderTravelController>(Private{}), std::move(process),
                                           std::move(screen));
}

std::shared_ptr<ORBOrderTravelController> ORBOrderTravelController::make() { return initWithProcess(nullptr); }

// The static casts here and in the next three accessors are not checked at run time. They hold as
// long as the types named in initWithProcess and makeProcess stay the same as the ones cast to.
std::shared_ptr<ORBOrderTravelProcess> ORBOrderTravelController::process() const {
    return std::static_pointer_cast<ORBOrderTravelProcess>(processRecord());
}

std::shared_ptr<ORBOrderTravelAnalytics> ORBOrderTravelController::analytics() const {
    return std::static_pointer_cast<ORBOrderTravelAnalytics>(analyticsObject());
}

std::shared_ptr<ORBOrderTravelProcessState> ORBOrderTravelController::processState() const {
    return std::static_pointer_cast<ORBOrderTravelProcessState>(processStateRecord());
}

std::shared_ptr<ORBOrderTravelTimeout> ORBOrderTravelController::timeout() const {
    return std::static_pointer_cast<ORBOrderTravelTimeout>(watchdog());
}

// The watchdog passed in is not looked at; its firing alone is the event.
void ORBOrderTravelController::orderTravelTimeoutIsFired(const std::shared_ptr<ORBOrderTravelTimeout>&) {
    timeoutFired();
}

bool ORBOrderTravelController::followsNavigation() const { return false; }

std::shared_ptr<ORBWebPurchaseProcess> ORBOrderTravelController::makeProcess() const {
    return std::make_shared<ORBOrderTravelProcess>();
}

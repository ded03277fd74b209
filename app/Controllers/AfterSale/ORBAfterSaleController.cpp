/*
 * Fits the shared web flow to the after-sale types. The ways of making a controller all end in
 * makeFlow, which is told the analytics, state and timeout types to use. The typed getters cast
 * the base's records back to those types, and a fired watchdog is led into the flow's common
 * timeoutFired.
 */
#include "Controllers/AfterSale/ORBAfterSaleController.h"

#include "Controllers/AfterSale/ORBAfterSaleAnalytics.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/AfterSale/ORBAfterSaleProcessState.h"
#include "Controllers/AfterSale/ORBAfterSaleTimeout.h"
#include "Controllers/WebView/ORBWebViewScreen.h"

std::shared_ptr<ORBAfterSaleController> ORBAfterSaleController::initWithProcess(
    std::shared_ptr<ORBAfterSaleProcess> process) {
    return initWithProcess(std::move(process), ORBWebViewScreen::makeNamed(kORBWebViewControllerClassName));
}

std::shared_ptr<ORBAfterSaleController> ORBAfterSaleController::initWithProcess(
    std::shared_ptr<ORBAfterSaleProcess> process, std::shared_ptr<ORBWebViewScreen> screen) {
    // Private can be named only inside the class, so outside code has to come through these
    // functions and gets a controller that went through makeFlow.
    return makeFlow<ORBAfterSaleController, ORBAfterSaleAnalytics, ORBAfterSaleProcessState, ORBAfterSaleTimeout>(
        std::make_shared<ORBAfterSaleController>(Private{}), std::move(process), std::move(screen));
}

std::shared_ptr<ORBAfterSaleController> ORBAfterSaleController::make() { return initWithProcess(nullptr); }

// The cast is unchecked, here and in the three getters below: the base must hold the after-sale
// type. A nil record gives nil.
std::shared_ptr<ORBAfterSaleProcess> ORBAfterSaleController::process() const {
    return std::static_pointer_cast<ORBAfterSaleProcess>(processRecord());
}

std::shared_ptr<ORBAfterSaleAnalytics> ORBAfterSaleController::analytics() const {
    return std::static_pointer_cast<ORBAfterSaleAnalytics>(analyticsObject());
}

std::shared_ptr<ORBAfterSaleProcessState> ORBAfterSaleController::processState() const {
    return std::static_pointer_cast<ORBAfterSaleProcessState>(processStateRecord());
}

std::shared_ptr<ORBAfterSaleTimeout> ORBAfterSaleController::timeout() const {
    return std::static_pointer_cast<ORBAfterSaleTimeout>(watchdog());
}

void ORBAfterSaleController::afterSaleTimeoutIsFired(const std::shared_ptr<ORBAfterSaleTimeout>&) { timeoutFired(); }

bool ORBAfterSaleController::followsNavigation() const { return true; }

// Has to make an ORBAfterSaleProcess, since process() casts the record to that type without a
// check.
std::shared_ptr<ORBWebPurchaseProcess> ORBAfterSaleController::makeProcess() const {
    return std::make_shared<ORBAfterSaleProcess>();
}

// What the ticket screen, the trip summary and the notification list do with
// a purchase button, until they are built: an after-sale process from the
// button's start address, analytics code and success and fail signals, run by
// a new controller whose completion refreshes the booking when the purchase
// went through.
#pragma once

#include <functional>
#include <memory>

#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/WebView/ORBWebViewScreen.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Managers/ORBTravelManager.h"

namespace purchase_button_flow {

using Refresh = std::function<void(const std::shared_ptr<NSString>& pnr, const std::function<void(bool)>& done)>;

// The process of a stored button (PurchaseAncillaryButtonMO or a notification's).
template <class Button>
std::shared_ptr<ORBAfterSaleProcess> processFromButton(Button& button) {
    auto process = std::make_shared<ORBAfterSaleProcess>();
    auto start = button.startUrl();
    process->setStartURL(start ? NSURL::URLWithString(start) : nullptr);
    process->setAnalyticsCode(button.gaCode());
    process->setSuccessPattern(button.webviewSuccessSignal());
    process->setFailPattern(button.webviewFailSignal());
    return process;
}

// Starts the button's visit for the booking; the caller keeps the controller.
// The screen is the registered web view screen unless one is given.
template <class Button>
std::shared_ptr<ORBAfterSaleController> startPurchase(
    Button& button, const std::shared_ptr<NSString>& pnr, Refresh refresh = ORBTravelManager::updateBookingWithPnr,
    std::shared_ptr<ORBWebViewScreen> screen = ORBWebViewScreen::makeNamed(kORBWebViewControllerClassName)) {
    auto controller = ORBAfterSaleController::initWithProcess(processFromButton(button), std::move(screen));
    controller->startProcessWithCompletion([pnr, refresh](bool succeeded) {
        if (succeeded) refresh(pnr, nullptr);
    });
    return controller;
}

}  // namespace purchase_button_flow

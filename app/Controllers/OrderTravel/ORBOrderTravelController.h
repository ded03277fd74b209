// Runs one visit to the airline's web pages for booking a trip (the front page's book-a-trip button), described by an
// ORBOrderTravelProcess, in the shared web flow (ORBWebPurchaseController: screen,
// watchdog, dialogs, log line, completion). The caller keeps the controller
// for the whole visit.
// The order-travel flow allows every request and consults no pattern: no
// page is refused, the success page is never recognised (the caller always
// hears NO), and the watchdog runs only while the start page loads.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/OrderTravel/ORBOrderTravelTimeoutListener.h"
#include "Controllers/WebView/ORBWebPurchaseController.h"

class ORBOrderTravelAnalytics;
class ORBOrderTravelProcess;
class ORBOrderTravelProcessState;
class ORBOrderTravelTimeout;

class ORBOrderTravelController : public ORBWebPurchaseController, public ORBOrderTravelTimeoutListener {
    struct Private {};

public:
    explicit ORBOrderTravelController(Private) {}

    // The controller of the process (may be nil), with a new web view screen
    // made by class name (none in a program without the screen).
    static std::shared_ptr<ORBOrderTravelController> initWithProcess(std::shared_ptr<ORBOrderTravelProcess> process);
    // The same with the given screen (may be nil).
    static std::shared_ptr<ORBOrderTravelController> initWithProcess(std::shared_ptr<ORBOrderTravelProcess> process,
                                                                     std::shared_ptr<ORBWebViewScreen> screen);
    // Without a process (init), ready for openPageWithURL.
    static std::shared_ptr<ORBOrderTravelController> make();

    std::string className() const override { return "ORBOrderTravelController"; }

    std::shared_ptr<ORBOrderTravelProcess> process() const;
    std::shared_ptr<ORBOrderTravelAnalytics> analytics() const;
    std::shared_ptr<ORBOrderTravelProcessState> processState() const;
    std::shared_ptr<ORBOrderTravelTimeout> timeout() const;

    void orderTravelTimeoutIsFired(const std::shared_ptr<ORBOrderTravelTimeout>& timeout) override;

protected:
    bool followsNavigation() const override;
    std::shared_ptr<ORBWebPurchaseProcess> makeProcess() const override;
};

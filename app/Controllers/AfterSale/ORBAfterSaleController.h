// Runs one visit to the airline's web pages for buying extras for a booked flight (and the contact screen's self-help
// pages), described by an ORBAfterSaleProcess, in the shared web flow (ORBWebPurchaseController: screen, watchdog,
// dialogs, log line, completion). The caller keeps the controller for the whole visit. The after-sale flow follows
// every navigation request: an address with the fail pattern ends the visit with an error and is refused, one with the
// success pattern marks the visit finished, and each http(s) request re-arms
// the watchdog until a splash page has been seen.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/AfterSale/ORBAfterSaleTimeoutListener.h"
#include "Controllers/WebView/ORBWebPurchaseController.h"

class ORBAfterSaleAnalytics;
class ORBAfterSaleProcess;
class ORBAfterSaleProcessState;
class ORBAfterSaleTimeout;

class ORBAfterSaleController : public ORBWebPurchaseController, public ORBAfterSaleTimeoutListener {
    struct Private {};

public:
    explicit ORBAfterSaleController(Private) {}

    // The controller of the process (may be nil), with a new web view screen
    // made by class name (none in a program without the screen).
    static std::shared_ptr<ORBAfterSaleController> initWithProcess(std::shared_ptr<ORBAfterSaleProcess> process);
    // The same with the given screen (may be nil).
    static std::shared_ptr<ORBAfterSaleController> initWithProcess(std::shared_ptr<ORBAfterSaleProcess> process,
                                                                   std::shared_ptr<ORBWebViewScreen> screen);
    // Without a process (init), ready for openPageWithURL.
    static std::shared_ptr<ORBAfterSaleController> make();

    std::string className() const override { return "ORBAfterSaleController"; }

    std::shared_ptr<ORBAfterSaleProcess> process() const;
    std::shared_ptr<ORBAfterSaleAnalytics> analytics() const;
    std::shared_ptr<ORBAfterSaleProcessState> processState() const;
    std::shared_ptr<ORBAfterSaleTimeout> timeout() const;

    void afterSaleTimeoutIsFired(const std::shared_ptr<ORBAfterSaleTimeout>& timeout) override;

protected:
    bool followsNavigation() const override;
    std::shared_ptr<ORBWebPurchaseProcess> makeProcess() const override;
};

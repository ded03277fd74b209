// Runs a visit to the airline's web pages for booking a trip, described by an
// ORBOrderTravelProcess. The caller keeps the controller for the whole visit.
//
// A first form: it keeps the process and the completion it is given and logs
// the start; the web view, its watchdog and the call of the completion grow
// this class in place. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class ORBOrderTravelProcess;

class ORBOrderTravelController : public NSObject {
public:
    // The controller of the process (may be nil).
    static std::shared_ptr<ORBOrderTravelController> initWithProcess(std::shared_ptr<ORBOrderTravelProcess> process);

    std::string className() const override { return "ORBOrderTravelController"; }

    // Keeps the completion (called with the visit's success once the flow
    // exists) and logs "[WEB] <start url> <analytics code>"; no page opens yet.
    void startProcessWithCompletion(std::function<void(bool success)> completion);

    std::shared_ptr<ORBOrderTravelProcess> process() const { return process_; }
    const std::function<void(bool success)>& completion() const { return completion_; }

private:
    std::shared_ptr<ORBOrderTravelProcess> process_;
    std::function<void(bool success)> completion_;
};

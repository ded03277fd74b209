#include "Controllers/OrderTravel/ORBOrderTravelController.h"

#include "Controllers/OrderTravel/ORBOrderTravelProcess.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

std::shared_ptr<ORBOrderTravelController> ORBOrderTravelController::initWithProcess(
    std::shared_ptr<ORBOrderTravelProcess> process) {
    auto controller = std::make_shared<ORBOrderTravelController>();
    controller->process_ = std::move(process);
    return controller;
}

void ORBOrderTravelController::startProcessWithCompletion(std::function<void(bool success)> completion) {
    completion_ = std::move(completion);
    auto url = process_ ? process_->startURL() : nullptr;
    NSLogFormat("[WEB] %@ %@", url ? url->absoluteString() : nullptr, process_ ? process_->analyticsCode() : nullptr);
}

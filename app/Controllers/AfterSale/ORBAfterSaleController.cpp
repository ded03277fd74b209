#include "Controllers/AfterSale/ORBAfterSaleController.h"

#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

std::shared_ptr<ORBAfterSaleController> ORBAfterSaleController::make() {
    return std::make_shared<ORBAfterSaleController>();
}

void ORBAfterSaleController::openPageWithURL(const std::shared_ptr<NSURL>& url,
                                             const std::shared_ptr<NSString>& analyticsCode) {
    auto process = std::make_shared<ORBAfterSaleProcess>();
    process->setStartURL(url);
    process->setAnalyticsCode(analyticsCode);
    process_ = std::move(process);
    NSLogFormat("[WEB] %@ %@", url ? url->absoluteString() : nullptr, analyticsCode);
}

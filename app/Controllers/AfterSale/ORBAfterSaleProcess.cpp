/*
 * Turns an extras offer into the description of a web visit, copying its address, code and signals
 * once the address has proved usable.
 */
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"

#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

std::shared_ptr<ORBAfterSaleProcess> ORBAfterSaleProcess::processWithButtonModel(
    const std::shared_ptr<PurchaseAncillaryButtonMO>& model) {
    auto start = model ? model->startUrl() : nullptr;
    auto url = start ? NSURL::URLWithString(start) : nullptr;
    // One check covers a nil offer, an offer without an address and an address that does not
    // parse.
    if (!url) return nullptr;
    auto process = std::make_shared<ORBAfterSaleProcess>();
    process->setStartURL(url);
    process->setAnalyticsCode(model->gaCode());
    process->setSuccessPattern(model->webviewSuccessSignal());
    process->setFailPattern(model->webviewFailSignal());
    return process;
}

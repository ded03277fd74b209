#include "Controllers/AfterSale/ORBAfterSaleProcess.h"

#include "Foundation/NSString.h"

void ORBAfterSaleProcess::setAnalyticsCode(const std::shared_ptr<NSString>& code) {
    // A copied property: a caller's later change of its string does not reach the record.
    analyticsCode_ = code ? code->copy() : nullptr;
}

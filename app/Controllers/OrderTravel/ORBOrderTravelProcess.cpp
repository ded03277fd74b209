/*
 * Takes copies of the code and the patterns, so that a caller changing a mutable string later does
 * not change the process; null stays null and clears the field.
 */
#include "Controllers/OrderTravel/ORBOrderTravelProcess.h"

#include "Foundation/NSString.h"

namespace {

std::shared_ptr<NSString> copied(const std::shared_ptr<NSString>& text) { return text ? text->copy() : nullptr; }

}  // namespace

void ORBOrderTravelProcess::setAnalyticsCode(const std::shared_ptr<NSString>& code) { analyticsCode_ = copied(code); }

void ORBOrderTravelProcess::setSuccessPattern(const std::shared_ptr<NSString>& pattern) {
    successPattern_ = copied(pattern);
}

void ORBOrderTravelProcess::setFailPattern(const std::shared_ptr<NSString>& pattern) { failPattern_ = copied(pattern); }

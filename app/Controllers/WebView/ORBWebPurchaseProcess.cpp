/*
 * Matches page addresses against a visit's success and fail patterns, and keeps the record's texts
 * as copies. Both page questions go through one search, so they treat nil and empty input alike.
 */
#include "Controllers/WebView/ORBWebPurchaseProcess.h"

#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

std::shared_ptr<NSString> copied(const std::shared_ptr<NSString>& text) { return text ? text->copy() : nullptr; }

bool addressContains(const std::shared_ptr<NSURL>& url, const std::shared_ptr<NSString>& pattern) {
    // The empty pattern needs its own test: a find for an empty string succeeds at position 0, so
    // without it a record with no pattern would match any address.
    if (!url || !pattern || pattern->text().empty()) return false;
    auto address = url->absoluteString();
    return address && address->text().find(pattern->text()) != std::string::npos;
}

}  // namespace

void ORBWebPurchaseProcess::setAnalyticsCode(const std::shared_ptr<NSString>& code) { analyticsCode_ = copied(code); }

void ORBWebPurchaseProcess::setSuccessPattern(const std::shared_ptr<NSString>& pattern) {
    successPattern_ = copied(pattern);
}

void ORBWebPurchaseProcess::setFailPattern(const std::shared_ptr<NSString>& pattern) { failPattern_ = copied(pattern); }

bool ORBWebPurchaseProcess::isSuccessPage(const std::shared_ptr<NSURL>& url) const {
    return addressContains(url, successPattern_);
}

bool ORBWebPurchaseProcess::isErrorPage(const std::shared_ptr<NSURL>& url) const {
    return addressContains(url, failPattern_);
}

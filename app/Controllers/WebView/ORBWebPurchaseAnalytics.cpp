/*
 * Forwards the outcomes of a web visit to the analytics service under one process code, and stays
 * silent while that code is nil or empty.
 */
#include "Controllers/WebView/ORBWebPurchaseAnalytics.h"

#include "Foundation/NSString.h"
#include "Managers/AnalyticsService.h"

void ORBWebPurchaseAnalytics::setProcessCode(const std::shared_ptr<NSString>& code) {
    // A copy, so that a caller changing a mutable text later cannot alter the code of events still
    // to come.
    processCode_ = code ? code->copy() : nullptr;
}

bool ORBWebPurchaseAnalytics::sends() const { return processCode_ && !processCode_->text().empty(); }

void ORBWebPurchaseAnalytics::webViewLoadedStartPage() const {
    if (sends()) AnalyticsService::screenWebViewProcessIsStarted(processCode_);
}

void ORBWebPurchaseAnalytics::webViewRedirectedToSuccessPage() const {
    if (sends()) AnalyticsService::screenWebViewProcessIsFinished(processCode_);
}

void ORBWebPurchaseAnalytics::webViewFailedToLoadStartPage() const {
    if (sends()) AnalyticsService::screenWebViewProcessStartFailed(processCode_);
}

void ORBWebPurchaseAnalytics::webViewFailedToLoadFinishPage() const {
    if (sends()) AnalyticsService::screenWebViewProcessFinishFailed(processCode_);
}

// The analytics events of one web visit, each sent only when the process code
// is not empty. The base of ORBAfterSaleAnalytics and ORBOrderTravelAnalytics.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSString;

class ORBWebPurchaseAnalytics : public NSObject {
public:
    std::shared_ptr<NSString> processCode() const { return processCode_; }
    // Copied.
    void setProcessCode(const std::shared_ptr<NSString>& code);

    // "Web '<code>' start - Success"
    void webViewLoadedStartPage() const;
    // "Web '<code>' finish - Success"
    void webViewRedirectedToSuccessPage() const;
    // "Web '<code>' start - Fail"
    void webViewFailedToLoadStartPage() const;
    // "Web '<code>' finish - Fail"
    void webViewFailedToLoadFinishPage() const;

protected:
    explicit ORBWebPurchaseAnalytics(const std::shared_ptr<NSString>& code) { setProcessCode(code); }

private:
    bool sends() const;

    std::shared_ptr<NSString> processCode_;
};

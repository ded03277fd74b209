// The description of one visit to the airline's web pages, filled in by the
// caller: where it starts, the code its analytics screen names carry, and the
// address parts that mark the success page and the error page. The base of
// the two flows' process records (ORBAfterSaleProcess, ORBOrderTravelProcess).
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;
class NSURL;

class ORBWebPurchaseProcess : public NSObject {
public:
    // The first page; may be nil.
    std::shared_ptr<NSURL> startURL() const { return startURL_; }
    void setStartURL(std::shared_ptr<NSURL> url) { startURL_ = std::move(url); }
    // The strings are copied: a caller's later change of its string does not
    // reach the record. An empty or nil code: the visit sends no analytics events.
    std::shared_ptr<NSString> analyticsCode() const { return analyticsCode_; }
    void setAnalyticsCode(const std::shared_ptr<NSString>& code);
    std::shared_ptr<NSString> successPattern() const { return successPattern_; }
    void setSuccessPattern(const std::shared_ptr<NSString>& pattern);
    std::shared_ptr<NSString> failPattern() const { return failPattern_; }
    void setFailPattern(const std::shared_ptr<NSString>& pattern);

    // The pattern is not empty and occurs in the address's text (a plain,
    // case-sensitive search); NO for a nil address or an empty or nil pattern.
    bool isSuccessPage(const std::shared_ptr<NSURL>& url) const;
    bool isErrorPage(const std::shared_ptr<NSURL>& url) const;

protected:
    ORBWebPurchaseProcess() = default;

private:
    std::shared_ptr<NSURL> startURL_;
    std::shared_ptr<NSString> analyticsCode_;
    std::shared_ptr<NSString> successPattern_;
    std::shared_ptr<NSString> failPattern_;
};

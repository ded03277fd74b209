// The description of one visit to the airline's web pages for booking a trip:
// where it starts, the code its analytics screen names carry, and the address
// parts that mark the receipt page and the error page.
//
// A first form: the web flow that reads the two patterns grows beside it.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;
class NSURL;

class ORBOrderTravelProcess : public NSObject {
public:
    std::string className() const override { return "ORBOrderTravelProcess"; }

    // The first page; may be nil (no start address configured).
    std::shared_ptr<NSURL> startURL() const { return startURL_; }
    void setStartURL(std::shared_ptr<NSURL> url) { startURL_ = std::move(url); }
    // The strings are copied: a caller's later change of its string does not
    // reach the record.
    std::shared_ptr<NSString> analyticsCode() const { return analyticsCode_; }
    void setAnalyticsCode(const std::shared_ptr<NSString>& code);
    std::shared_ptr<NSString> successPattern() const { return successPattern_; }
    void setSuccessPattern(const std::shared_ptr<NSString>& pattern);
    std::shared_ptr<NSString> failPattern() const { return failPattern_; }
    void setFailPattern(const std::shared_ptr<NSString>& pattern);

private:
    std::shared_ptr<NSURL> startURL_;
    std::shared_ptr<NSString> analyticsCode_;
    std::shared_ptr<NSString> successPattern_;
    std::shared_ptr<NSString> failPattern_;
};

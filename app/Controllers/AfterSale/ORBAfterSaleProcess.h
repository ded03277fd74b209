// The description of one visit to the airline's web pages for buying extras:
// where it starts and the code its analytics screen names carry.
//
// A first form: the web flow (its success and error patterns, the state of a
// visit) grows this class in place.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;
class NSURL;

class ORBAfterSaleProcess : public NSObject {
public:
    std::string className() const override { return "ORBAfterSaleProcess"; }

    // The first page; may be nil.
    std::shared_ptr<NSURL> startURL() const { return startURL_; }
    void setStartURL(std::shared_ptr<NSURL> url) { startURL_ = std::move(url); }
    // Empty or nil: the visit sends no analytics events.
    std::shared_ptr<NSString> analyticsCode() const { return analyticsCode_; }
    void setAnalyticsCode(const std::shared_ptr<NSString>& code);

private:
    std::shared_ptr<NSURL> startURL_;
    std::shared_ptr<NSString> analyticsCode_;
};

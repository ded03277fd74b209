// The fare-type row of one flight's section of the trip summary.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;

class ORBSummaryFareTypeCellDO : public NSObject {
public:
    std::string className() const override { return "ORBSummaryFareTypeCellDO"; }

    std::shared_ptr<NSString> fareType() const { return fareType_; }
    void setFareType(const std::shared_ptr<NSString>& fareType);

private:
    std::shared_ptr<NSString> fareType_;
};

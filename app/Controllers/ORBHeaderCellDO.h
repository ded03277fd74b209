// A row of the contact screen that heads a group of rows.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class ORBHeaderCellDO : public NSObject {
public:
    std::string className() const override { return "ORBHeaderCellDO"; }

    std::shared_ptr<NSString> title() const { return title_; }
    void setTitle(const std::shared_ptr<NSString>& title) { title_ = title ? title->copy() : nullptr; }

private:
    std::shared_ptr<NSString> title_;
};

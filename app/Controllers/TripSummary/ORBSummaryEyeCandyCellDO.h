// The decoration row that opens and closes each flight's section of the trip
// summary. Which decoration it shows, and its height, follow from the row's
// place in the table; cellHeight is kept for whoever fills it and read by
// nothing.
#pragma once

#include <string>

#include "Foundation/NSObject.h"

class ORBSummaryEyeCandyCellDO : public NSObject {
public:
    std::string className() const override { return "ORBSummaryEyeCandyCellDO"; }

    float cellHeight() const { return cellHeight_; }
    void setCellHeight(float height);

private:
    float cellHeight_ = 0;
};

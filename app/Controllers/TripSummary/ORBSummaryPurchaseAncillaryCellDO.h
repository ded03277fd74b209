// The extras row after the last flight of the trip summary: one button per
// extra on offer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class PurchaseAncillaryButtonMO;

class ORBSummaryPurchaseAncillaryCellDO : public NSObject {
public:
    std::string className() const override { return "ORBSummaryPurchaseAncillaryCellDO"; }

    const std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>>& buttons() const { return buttons_; }
    void setButtons(std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> buttons);

    // The row's height: n buttons 46 high with 5 between them and 15 below the
    // last (n x 46 + (n - 1) x 5 + 15).
    double cellHeight() const;

private:
    std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> buttons_;
};

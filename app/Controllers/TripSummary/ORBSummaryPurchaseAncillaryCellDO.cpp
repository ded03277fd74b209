/*
 * Holds the extras' buttons and works out the row height from their number.
 */
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"

#include <utility>

#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"

void ORBSummaryPurchaseAncillaryCellDO::setButtons(std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> buttons) {
    buttons_ = std::move(buttons);
}

// Three buttons give 3 x 46 + 2 x 5 + 15 = 163. The count becomes a double before 1 is subtracted,
// so an empty list gives 10 instead of wrapping round.
double ORBSummaryPurchaseAncillaryCellDO::cellHeight() const {
    const double count = static_cast<double>(buttons_.size());
    return count * 46 + (count - 1) * 5 + 15;
}

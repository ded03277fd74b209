// Told by the trip summary's extras row when one of its buttons is tapped.
#pragma once

#include <memory>

class ORBTripSummaryPurchaseAncillaryCell;
class PurchaseAncillaryButtonMO;

class ORBTripSummaryPurchaseAncillaryCellDelegate {
public:
    virtual ~ORBTripSummaryPurchaseAncillaryCellDelegate() = default;
    // The button showing model was tapped.
    virtual void purchaseAncillaryCellTouchedButtonWithModel(
        const std::shared_ptr<ORBTripSummaryPurchaseAncillaryCell>& cell,
        const std::shared_ptr<PurchaseAncillaryButtonMO>& model) = 0;
};

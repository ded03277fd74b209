// The extras row of the trip summary, made in code: one
// ORBPurchaseAncillaryButton per purchase-enabled model, 46 high, 5 in from
// each side of the content view and 5 apart, from the top. A tap on a button
// tells the delegate the model at the button's place. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIKit/UITableViewCell.h"

class ORBPurchaseAncillaryButton;
class ORBTripSummaryPurchaseAncillaryCellDelegate;
class PurchaseAncillaryButtonMO;

class ORBTripSummaryPurchaseAncillaryCell : public UITableViewCell {
public:
    // A default cell without a reuse identifier and without buttons.
    static std::shared_ptr<ORBTripSummaryPurchaseAncillaryCell> init();
    std::string className() const override { return "ORBTripSummaryPurchaseAncillaryCell"; }

    // Both start with no buttons.
    void initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier) override;
    void awakeFromNib() override;
    using UITableViewCell::setSelected;
    // The base's behaviour only.
    void setSelected(bool selected, bool animated) override;

    std::shared_ptr<ORBTripSummaryPurchaseAncillaryCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBTripSummaryPurchaseAncillaryCellDelegate>& delegate) {
        delegate_ = delegate;
    }
    const std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>>& buttonModels() const { return buttonModels_; }
    // The buttons shown, in layout order.
    const std::vector<std::shared_ptr<ORBPurchaseAncillaryButton>>& buttonViews() const { return buttonViews_; }

    // Replaces the buttons: the old ones leave the cell, then one button per
    // purchase-enabled model, in order. The n-th button stands for the n-th
    // model, so the caller passes purchase-enabled models only.
    void populateButtonModels(std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> models);
    // One button from "ORBPurchaseAncillaryButton" in frame, showing model,
    // its action buttonTouched: on this cell.
    void addButtonWithModel(const std::shared_ptr<PurchaseAncillaryButtonMO>& model, CGRect frame);
    // A button of this cell was tapped: tells the delegate the model at its
    // place. A button not in the cell, or a place without a model, does nothing.
    void buttonTouched(const std::shared_ptr<ORBPurchaseAncillaryButton>& button);

private:
    std::weak_ptr<ORBTripSummaryPurchaseAncillaryCellDelegate> delegate_;
    std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> buttonModels_;
    std::vector<std::shared_ptr<ORBPurchaseAncillaryButton>> buttonViews_;
};

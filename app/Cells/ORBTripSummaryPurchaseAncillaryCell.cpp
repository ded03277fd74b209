/*
 * Builds a column of purchase buttons from a list of models and reports taps on them.
 * populateButtonModels replaces the earlier buttons and models together, and addButtonWithModel
 * loads, places and wires one button at a time. A tap comes back through buttonTouched, which
 * finds the button's position in buttonViews_ and hands the model at that position in
 * buttonModels_ to the delegate.
 */
#include "Cells/ORBTripSummaryPurchaseAncillaryCell.h"

#include <algorithm>
#include <utility>

#include "Cells/ORBTripSummaryPurchaseAncillaryCellDelegate.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "Views/Ticket/ORBPurchaseAncillaryButton.h"

namespace {

// In a content view 320 wide the buttons are 320 - 2 * 5 = 310 wide, with their tops at 0, 51 and
// 102.
constexpr CGFloat kButtonInset = 5;
constexpr CGFloat kButtonHeight = 46;
constexpr CGFloat kButtonGap = 5;

}  // namespace

std::shared_ptr<ORBTripSummaryPurchaseAncillaryCell> ORBTripSummaryPurchaseAncillaryCell::init() {
    return UITableViewCell::make<ORBTripSummaryPurchaseAncillaryCell>(UITableViewCellStyle::Default, nullptr);
}

void ORBTripSummaryPurchaseAncillaryCell::initWithStyle(UITableViewCellStyle style,
                                                        const std::shared_ptr<NSString>& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    buttonViews_.clear();
}

void ORBTripSummaryPurchaseAncillaryCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    buttonViews_.clear();
}

void ORBTripSummaryPurchaseAncillaryCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
}

void ORBTripSummaryPurchaseAncillaryCell::populateButtonModels(
    std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> models) {
    // The list goes with its views: a tap maps a button's place to a model,
    // so buttons of an earlier fill must not stay in it.
    auto old = std::move(buttonViews_);
    buttonViews_.clear();
    // Emptying the list does not take a button off the screen, as its superview holds it too, so
    // each one is removed explicitly.
    for (const auto& view : old) view->removeFromSuperview();
    buttonModels_ = std::move(models);

    const CGFloat width = contentView()->bounds().size.width - 2 * kButtonInset;
    CGFloat y = 0;
    for (const auto& model : buttonModels_) {
        // A skipped model leaves no gap, because y moves on only after a button's turn.
        if (!model || !model->purchaseEnabledValue()) continue;
        addButtonWithModel(model, CGRectMake(kButtonInset, y, width, kButtonHeight));
        y += kButtonHeight + kButtonGap;
    }
}

void ORBTripSummaryPurchaseAncillaryCell::addButtonWithModel(const std::shared_ptr<PurchaseAncillaryButtonMO>& model,
                                                             CGRect frame) {
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBPurchaseAncillaryButton", nullptr);
    auto button = objects && objects->count() ? as<ORBPurchaseAncillaryButton>(objects->objectAtIndex(0)) : nullptr;
    // Reached with nil when the file yields no objects or its first one is of another type; the
    // cell and the list then stay unchanged.
    if (!button) return;
    button->setFrame(frame);
    button->populateButtonModel(model);
    button->setTargetAction(shared_from_this(), "buttonTouched:");
    contentView()->addSubview(button);
    buttonViews_.push_back(std::move(button));
}

void ORBTripSummaryPurchaseAncillaryCell::buttonTouched(const std::shared_ptr<ORBPurchaseAncillaryButton>& button) {
    // Buttons are matched by pointer identity, not by the model they show.
    const auto found = std::find(buttonViews_.begin(), buttonViews_.end(), button);
    if (!button || found == buttonViews_.end()) return;
    const auto index = static_cast<std::size_t>(found - buttonViews_.begin());
    if (index >= buttonModels_.size()) return;
    // The local references keep the model and this cell alive through the delegate call, even if
    // the delegate refills or releases the cell.
    auto model = buttonModels_[index];
    auto self = std::static_pointer_cast<ORBTripSummaryPurchaseAncillaryCell>(shared_from_this());
    if (auto delegate = this->delegate(); delegate && model)
        delegate->purchaseAncillaryCellTouchedButtonWithModel(self, model);
}

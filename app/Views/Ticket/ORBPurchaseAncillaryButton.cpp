/*
 * Fills the labels of an extras button and passes its taps on to a target. The outlets arrive
 * through setValueForKey; populateButtonModel then picks one of two layouts, and each layout sets
 * the visibility of all four labels, so a view can switch between them. A tap goes through
 * buttonTouched, which looks the action up by name at that moment.
 */
#include "Views/Ticket/ORBPurchaseAncillaryButton.h"

#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/NSString+SymbolOccurences.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

namespace {

// Unhides as well as sets the text, since the other layout may have hidden the label. An outlet
// that is unset or gone is skipped.
void show(const std::shared_ptr<UILabel>& label, const std::shared_ptr<NSString>& text) {
    if (!label) return;
    label->setHidden(false);
    label->setText(text);
}

void hide(const std::shared_ptr<UILabel>& label) {
    if (label) label->setHidden(true);
}

}  // namespace

void ORBPurchaseAncillaryButton::populateButtonModel(const std::shared_ptr<PurchaseAncillaryButtonMO>& model) {
    if (!model) return;
    // An empty sub-text counts as none, so no blank second line is laid out.
    auto subText = model->subText();
    if (subText && subText->length() > 0)
        setTitleSubtitleAndPrice(model->text(), subText, model->price());
    else
        setTitleAndPrice(model->text(), model->price());
}

void ORBPurchaseAncillaryButton::setTitleAndPrice(const std::shared_ptr<NSString>& title,
                                                  const std::shared_ptr<NSString>& price) {
    show(largeTitleLabel(), title);
    hide(titleLabel());
    hide(subtitleLabel());
    show(priceLabel(), price);
}

void ORBPurchaseAncillaryButton::setTitleSubtitleAndPrice(const std::shared_ptr<NSString>& title,
                                                          const std::shared_ptr<NSString>& subtitle,
                                                          const std::shared_ptr<NSString>& price) {
    hide(largeTitleLabel());
    show(titleLabel(), title);
    show(subtitleLabel(), subtitle);
    show(priceLabel(), price);
}

// Replaces any earlier pair; there is one target at a time.
void ORBPurchaseAncillaryButton::setTargetAction(const id& target, std::string action) {
    target_ = target;
    action_ = std::move(action);
}

// Counts colons: "buy" gives 0, "buy:" 1 and "buy:with:" 2.
std::size_t ORBPurchaseAncillaryButton::numberOfParamsInSelector(std::string_view selector) {
    return numberOfOccurencesOfString(*NSStr(selector), *NSStr(":"));
}

void ORBPurchaseAncillaryButton::buttonTouched(const id&) {
    // Locking gives a strong reference, so the target stays alive until the action returns.
    auto target = this->target();
    if (!target || action_.empty()) return;
    const std::size_t params = numberOfParamsInSelector(action_);
    if (params > 1) return;
    // The lookup goes by the name className() returns, so that class and its action must be
    // registered under matching names; otherwise the tap is only logged.
    const NSClass* targetClass = NSClassFromString(target->className());
    const NSClassAction* code = targetClass ? targetClass->actionNamed(action_) : nullptr;
    if (!code) {
        NSLog("[UI] " + target->className() + " has no action " + action_);
        return;
    }
    // Held for the call: the action may drop the last other reference.
    auto self = shared_from_this();
    code->perform(target, params == 1 ? self : nullptr, nullptr);
}

// Keys are the outlet names and must match exactly; any other key goes on to UIView.
void ORBPurchaseAncillaryButton::setValueForKey(const id& value, const std::string& key) {
    if (key == "button")
        button_ = as<UIButton>(value);
    else if (key == "largeTitleLabel")
        largeTitleLabel_ = as<UILabel>(value);
    else if (key == "titleLabel")
        titleLabel_ = as<UILabel>(value);
    else if (key == "subtitleLabel")
        subtitleLabel_ = as<UILabel>(value);
    else if (key == "priceLabel")
        priceLabel_ = as<UILabel>(value);
    else
        UIView::setValueForKey(value, key);
}

// One extras button, from "ORBPurchaseAncillaryButton" (loaded without an
// owner): a large title alone, or a title over a sub-title, and the price as
// the server wrote it, over a tappable button. A tap runs the action set with
// setTargetAction on the target through the class registry's named actions of
// the target's class: a name without ":" runs with no argument, one with one
// ":" gets this view, a name with more runs nothing. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "UIKit/UIView.h"

class PurchaseAncillaryButtonMO;
class UIButton;
class UILabel;

class ORBPurchaseAncillaryButton : public UIView {
public:
    std::string className() const override { return "ORBPurchaseAncillaryButton"; }

    // The sub-title form when the model's subText has a length, else the
    // large title; nil shows nothing new.
    void populateButtonModel(const std::shared_ptr<PurchaseAncillaryButtonMO>& model);
    // The large title and the price; title and sub-title hidden.
    void setTitleAndPrice(const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& price);
    // Title, sub-title and price; the large title hidden.
    void setTitleSubtitleAndPrice(const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& subtitle,
                                  const std::shared_ptr<NSString>& price);

    // The target is held weakly; an empty action is none.
    void setTargetAction(const id& target, std::string action);
    id target() const { return target_.lock(); }
    const std::string& action() const { return action_; }
    // The button's action: sends the action to the target as said above.
    // Nothing without both, when the target has gone or when its class has no
    // action of that name.
    void buttonTouched(const id& sender);
    // The ":" in a selector's name.
    static std::size_t numberOfParamsInSelector(std::string_view selector);

    // The outlets of the interface file (held weakly: the view holds them).
    void setValueForKey(const id& value, const std::string& key) override;
    std::shared_ptr<UIButton> button() const { return button_.lock(); }
    std::shared_ptr<UILabel> largeTitleLabel() const { return largeTitleLabel_.lock(); }
    std::shared_ptr<UILabel> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<UILabel> subtitleLabel() const { return subtitleLabel_.lock(); }
    std::shared_ptr<UILabel> priceLabel() const { return priceLabel_.lock(); }

private:
    std::weak_ptr<NSObject> target_;
    std::string action_;
    std::weak_ptr<UIButton> button_;
    std::weak_ptr<UILabel> largeTitleLabel_, titleLabel_, subtitleLabel_, priceLabel_;
};

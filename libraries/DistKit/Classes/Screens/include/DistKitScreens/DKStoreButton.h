// The small rounded store-style button of the update screen's header: its
// title and enabled state come from a DKStoreButtonData, it sizes itself to
// its title, keeps to the right edge of its superview and animates between
// states. Two looks: a grey gradient with a grey border (systems before
// version 7) and a flat look with a blue border. A tap is reported to the
// delegate. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DistKitScreens/DKStoreButtonData.h"
#include "DistKitScreens/DKStoreButtonDelegate.h"
#include "UIKit/UIButton.h"

class CALayer;
class DKStoreButton;

using DKStoreButtonStyle = std::uint64_t;
inline constexpr DKStoreButtonStyle DKStoreButtonStyleDefault = 0;  // gradient look
inline constexpr DKStoreButtonStyle DKStoreButtonStyleOS7 = 1;      // flat look

class DKStoreButton : public UIButton {
public:
    // The designated creator: a 40 x 25 button of the look with its border
    // layers (and, in the gradient look, its gradient).
    static std::shared_ptr<DKStoreButton> initWithPadding(CGPoint padding, DKStoreButtonStyle style);

    // UIView::make<DKStoreButton>(frame) alone makes a button without
    // gradient or border layers.
    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "DKStoreButton"; }

    std::shared_ptr<DKStoreButtonData> buttonData() const { return buttonData_; }
    void setButtonData(const std::shared_ptr<DKStoreButtonData>& data) { setButtonData(data, false); }
    // Re-applies the data also when it is the same object.
    void setButtonData(const std::shared_ptr<DKStoreButtonData>& data, bool animated);
    void updateButtonAnimated(bool animated);

    std::shared_ptr<DKStoreButtonDelegate> buttonDelegate() const { return buttonDelegate_.lock(); }
    void setButtonDelegate(const std::shared_ptr<DKStoreButtonDelegate>& delegate) { buttonDelegate_ = delegate; }
    // The distance kept from the superview's right edge (x, twice) and top (y).
    CGPoint customPadding() const { return customPadding_; }
    void setCustomPadding(CGPoint padding) { customPadding_ = padding; }
    // Changing the style after creation does not rebuild the layers.
    DKStoreButtonStyle style() const { return style_; }
    void setStyle(DKStoreButtonStyle style) { style_ = style; }

    const std::shared_ptr<CALayer>& defaultBorderLayer() const { return defaultBorderLayer_; }
    const std::shared_ptr<CALayer>& inActiveBorderLayer() const { return inActiveBorderLayer_; }

    // The title's size (the data's label in the title font, one line, at most
    // 120 wide) plus 24 in width, at least 25 high; the argument is not used.
    CGSize sizeThatFits(CGSize size) override;
    // The view's frame, then every sublayer of the layer gets the new width
    // and height at its own origin.
    void setFrame(CGRect frame) override;
    // Sized to fit, then at the superview's right edge less twice the x
    // padding, at the y padding; without a superview only sized to fit.
    void alignToSuperview();

    void buttonPressed(const id& sender);
    // When the animation finished, the label becomes the title.
    void animationDidStop(const std::string& animationID, bool finished, void* context);

private:
    std::shared_ptr<DKStoreButtonData> buttonData_;
    std::weak_ptr<DKStoreButtonDelegate> buttonDelegate_;
    CGPoint customPadding_{};
    DKStoreButtonStyle style_ = DKStoreButtonStyleDefault;
    std::shared_ptr<CALayer> defaultBorderLayer_;
    std::shared_ptr<CALayer> inActiveBorderLayer_;
};

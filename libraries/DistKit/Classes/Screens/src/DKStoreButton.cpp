/*
 * Draws a small rounded button that sizes itself to its label and keeps near the right edge of its
 * superview. New data goes through setButtonData to updateButtonAnimated, which sets title,
 * colours and borders, then fits the layers to the new width and realigns the button. An animated
 * change blanks the title first and puts the new one in once the animation has finished. The
 * borders and the gradient are plain sublayers, so the code resizes them itself when the button's
 * frame changes. Presses are passed on to the button delegate.
 */
#include "DistKitScreens/DKStoreButton.h"

#include "Foundation/NSDictionary.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/NSString+NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewAnimationSelectors.h"

namespace {

constexpr CGRect kStoreButtonInitialFrame{{0, 0}, {40, 25}};
constexpr CGFloat kStoreButtonCornerRadius = 2.5;
constexpr NSTimeInterval kStoreButtonAnimationDuration = 0.25;

// Components run from 0 to 255; the divisor is a floating-point number because integer division
// would turn 243 / 255 into 0.
std::shared_ptr<UIColor> storeButtonRGB(int red, int green, int blue) {
    return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, 1);
}
std::shared_ptr<UIColor> storeButtonGradientTop() { return storeButtonRGB(243, 243, 243); }
std::shared_ptr<UIColor> storeButtonGradientBottom() { return storeButtonRGB(222, 222, 222); }
std::shared_ptr<UIColor> storeButtonFlatEnabled() { return storeButtonRGB(35, 111, 251); }
std::shared_ptr<UIColor> storeButtonGradientBorder() { return storeButtonRGB(191, 191, 191); }
std::shared_ptr<UIColor> storeButtonGradientTitle() { return storeButtonRGB(106, 106, 106); }
std::shared_ptr<UIColor> storeButtonDisabled() { return storeButtonRGB(148, 150, 151); }

// A one-point outline with no background colour of its own, so a gradient added below it still
// shows through.
std::shared_ptr<CALayer> storeButtonBorderLayer(const std::shared_ptr<UIColor>& colour) {
    auto layer = CALayer::layer();
    layer->setBorderColor(colour->CGColor());
    layer->setBorderWidth(1);
    layer->setFrame(kStoreButtonInitialFrame);
    layer->setCornerRadius(kStoreButtonCornerRadius);
    layer->setNeedsDisplayOnBoundsChange(true);
    return layer;
}

}  // namespace

std::shared_ptr<DKStoreButton> DKStoreButton::initWithPadding(CGPoint padding, DKStoreButtonStyle style) {
    // The button is made before its padding and style are set, so the layers that depend on the
    // style are built here and not in initWithFrame.
    auto button = UIView::make<DKStoreButton>(kStoreButtonInitialFrame);
    button->customPadding_ = padding;
    button->style_ = style;
    if (style == DKStoreButtonStyleDefault) {
        auto gradient = CAGradientLayer::layer();
        gradient->setColors({storeButtonGradientTop()->CGColor(), storeButtonGradientBottom()->CGColor()});
        gradient->setLocations({0, 1});
        gradient->setFrame(kStoreButtonInitialFrame);
        gradient->setCornerRadius(kStoreButtonCornerRadius);
        gradient->setNeedsDisplayOnBoundsChange(true);
        // Added before the border, since a later sublayer is drawn above an earlier one.
        button->layer()->addSublayer(gradient);
    }
    const bool flat = style == DKStoreButtonStyleOS7;
    button->defaultBorderLayer_ = storeButtonBorderLayer(flat ? storeButtonFlatEnabled() : storeButtonGradientBorder());
    button->layer()->addSublayer(button->defaultBorderLayer_);
    if (flat) {
        button->inActiveBorderLayer_ = storeButtonBorderLayer(storeButtonDisabled());
        button->layer()->addSublayer(button->inActiveBorderLayer_);
        // Both outlines share the same place; updateButtonAnimated shows one and hides the other
        // as the button is enabled or disabled.
        button->inActiveBorderLayer_->setHidden(true);
    }
    // The layers just added lie above the title, so the title has to be raised again.
    button->bringSubviewToFront(button->titleLabel().get());
    return button;
}

void DKStoreButton::initWithFrame(CGRect frame) {
    UIButton::initWithFrame(frame);
    layer()->setNeedsDisplayOnBoundsChange(true);
    titleLabel()->setFont(UIFont::boldSystemFontOfSize(13));
    addTarget(shared_from_this(), "buttonPressed:", UIControlEventTouchUpInside,
              [](const id& target, const id& sender, const id&) {
                  if (auto self = as<DKStoreButton>(target)) self->buttonPressed(sender);
              });
    bringSubviewToFront(titleLabel().get());
}

void DKStoreButton::setButtonData(const std::shared_ptr<DKStoreButtonData>& data, bool animated) {
    // The comparison is by pointer, yet the update below runs in either case, so the same object
    // with a changed label is redrawn too.
    if (data != buttonData_) buttonData_ = data;
    updateButtonAnimated(animated);
}

void DKStoreButton::updateButtonAnimated(bool animated) {
    const auto label = buttonData_ ? buttonData_->label() : nullptr;
    // Missing data counts as disabled, with a null label.
    const bool enabled = buttonData_ && buttonData_->isEnabled();
    if (animated) {
        // The title stays blank while the width changes, and animationDidStop fills it in. The
        // animation block begun here stays open until commitAnimations at the end, so the move
        // made by alignToSuperview is animated with it.
        setTitle("", UIControlStateNormal);
        UIView::beginAnimations("storeButtonUpdate", nullptr);
        UIView::setAnimationBeginsFromCurrentState(true);
        UIView::setAnimationDuration(kStoreButtonAnimationDuration);
        UIView::setAnimationDelegate(shared_from_this());
        UIView::setAnimationDidStopSelector(
            {"animationDidStop:finished:context:",
             [](const id& delegate, const std::string& animationID, bool finished, void* context) {
                 if (auto self = as<DKStoreButton>(delegate)) self->animationDidStop(animationID, finished, context);
             }});
    } else {
        setTitle(label, UIControlStateNormal);
    }

    setEnabled(enabled);
    const bool flat = style_ == DKStoreButtonStyleOS7;
    if (enabled) {
        setTitleColor(flat ? storeButtonFlatEnabled() : storeButtonGradientTitle(), UIControlStateNormal);
        if (flat) {
            if (defaultBorderLayer_) defaultBorderLayer_->setHidden(false);
            if (inActiveBorderLayer_) inActiveBorderLayer_->setHidden(true);
        }
    } else {
        setTitleColor(storeButtonDisabled(), UIControlStateNormal);
        if (flat) {
            if (defaultBorderLayer_) defaultBorderLayer_->setHidden(true);
            if (inActiveBorderLayer_) inActiveBorderLayer_->setHidden(false);
        }
    }

    // Measured from the label in buttonData_, not from the title, which is blank at this point of
    // an animated change.
    const CGFloat width = sizeThatFits(CGSizeZero).width;
    const auto sublayers = layer()->sublayers();  // a copy: the loop changes the layers' frames only
    for (const auto& sublayer : sublayers) {
        CATransaction::begin();
        if (animated) {
            CATransaction::setAnimationDuration(kStoreButtonAnimationDuration);
            CATransaction::setAnimationTimingFunction(
                CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
        } else {
            // A layer that belongs to no view animates a frame change by itself, so the actions
            // are switched off for an immediate change.
            CATransaction::setDisableActions(true);
        }
        const CGRect frame = sublayer->frame();
        sublayer->setFrame(CGRectMake(frame.origin.x, frame.origin.y, width, frame.size.height));
        CATransaction::commit();
    }

    UIEdgeInsets insets = titleEdgeInsets();
    insets.top = 2;
    insets.bottom = 0;
    insets.right = 0;
    setTitleEdgeInsets(insets);
    alignToSuperview();
    if (animated) UIView::commitAnimations();
}

CGSize DKStoreButton::sizeThatFits(CGSize) {
    // Strings always measure with attributes here, so the older measurement
    // (size with font, middle truncation) has no branch.
    CGSize measured = CGSizeZero;
    if (auto label = buttonData_ ? buttonData_->label() : nullptr) {
        auto attributes =
            NSDictionary::dictionaryWithObjectsForKeys({titleLabel()->font()}, {NSStr(NSFontAttributeName)});
        measured = boundingRectWithSize(*label, CGSizeMake(120, frame().size.height), NSStringDrawingUsesFontLeading,
                                        attributes)
                       .size;
    }
    // A label 40 points wide gives a button of 64 points, and the height is at least 25. Without a
    // label the result is 24 by 25.
    return CGSizeMake(measured.width + 24, std::max<CGFloat>(measured.height, 25));
}

void DKStoreButton::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    const CGSize size = frame.size;
    const auto sublayers = layer()->sublayers();
    for (const auto& sublayer : sublayers) {
        // Only a real change: setting a plain layer's frame adds an implicit
        // animation even for the same value, which would animate the borders
        // after a change made without animation.
        const CGRect resized =
            CGRectMake(sublayer->frame().origin.x, sublayer->frame().origin.y, size.width, size.height);
        if (!CGRectEqualToRect(sublayer->frame(), resized)) sublayer->setFrame(resized);
        sublayer->layoutIfNeeded();
    }
}

// With a superview 320 points wide, a fitted width of 64 and a padding of (5, 58), x is 320 - 64 -
// 10 = 246 and y is 58. Without a superview the button is fitted to its size but not moved.
void DKStoreButton::alignToSuperview() {
    sizeToFit();
    CGRect frame = this->frame();
    if (auto superview = this->superview()) {
        frame = CGRectMake(superview->frame().size.width - frame.size.width - 2 * customPadding_.x, customPadding_.y,
                           frame.size.width, frame.size.height);
    }
    setFrame(frame);  // also brings the sublayers to the new size
}

void DKStoreButton::buttonPressed(const id&) {
    if (auto delegate = buttonDelegate())
        delegate->storeButtonFired(std::static_pointer_cast<DKStoreButton>(selfView()));
}

// The label is read when the animation ends, so data set in the meantime shows its newer text. An
// animation that was cut short leaves the title as it is.
void DKStoreButton::animationDidStop(const std::string&, bool finished, void*) {
    if (finished) setTitle(buttonData_ ? buttonData_->label() : nullptr, UIControlStateNormal);
}

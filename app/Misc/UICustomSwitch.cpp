#include "Misc/UICustomSwitch.h"

#include <cmath>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"

static constexpr CGFloat kSwitchWidth = 95, kSwitchHeight = 27;
// The strip that clips the labels, inside the switch.
static constexpr CGRect kStripFrame = {{4, 2}, {87, 23}};
static constexpr CGFloat kLabelWidth = 48, kLabelHeight = 23;

std::shared_ptr<UICustomSwitch> UICustomSwitch::switchWithLeftText(const std::shared_ptr<NSString>& leftText,
                                                                   const std::shared_ptr<NSString>& rightText) {
    auto control = UIView::make<UICustomSwitch>(CGRectZero);
    control->leftLabel_->setText(leftText);
    control->rightLabel_->setText(rightText);
    return control;
}

void UICustomSwitch::initWithFrame(CGRect frame) {
    UISlider::initWithFrame(CGRectMake(frame.origin.x, frame.origin.y, kSwitchWidth, kSwitchHeight));
    awakeFromNib();
}

// The text of the key in the main bundle's table; the fallback when it is empty.
static std::shared_ptr<NSString> labelText(std::string_view key, std::string_view fallback) {
    auto text = NSBundle::mainBundle()->localizedStringForKey(key, "", "");
    if (!text || text->length() == 0) return NSString::stringWithText(std::string(fallback));
    return text;
}

static std::shared_ptr<UILabel> makeLabel(CGFloat x, const std::shared_ptr<NSString>& text,
                                          const std::shared_ptr<UIColor>& color) {
    auto label = UIView::make<UILabel>(CGRectMake(x, 0, kLabelWidth, kLabelHeight));
    label->setText(text);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setFont(UIFont::boldSystemFontOfSize(17));
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

void UICustomSwitch::awakeFromNib() {
    UISlider::awakeFromNib();
    setBackgroundColor(UIColor::clearColor());
    setThumbImage(ORBImageNamed("switchThumb.png"), UIControlStateNormal);
    // "15" is not the braced four-number form, so the parser gives zero insets.
    auto onTrack = ORBImageNamed("switchBlueBg.png");
    if (onTrack) onTrack = onTrack->resizableImageWithCapInsets(UIEdgeInsetsFromString(NSString::stringWithText("15")));
    setMinimumTrackImage(onTrack, UIControlStateNormal);
    setMaximumTrackImage(ORBImageNamed("switchOffPlain.png"), UIControlStateNormal);
    setMinimumValue(0);
    setMaximumValue(1);
    setContinuous(false);
    setOn(false);
    setValue(0);

    auto strip = UIView::make(kStripFrame);
    strip->setClipsToBounds(true);
    strip->setUserInteractionEnabled(false);
    strip->setBackgroundColor(UIColor::clearColor());
    addSubview(strip);
    clippingView_ = strip;

    leftLabel_ = makeLabel(0, labelText("ON", "l"), UIColor::whiteColor());
    clippingView_->addSubview(leftLabel_);
    rightLabel_ = makeLabel(95, labelText("OFF", "O"), UIColor::grayColor());
    clippingView_->addSubview(rightLabel_);
}

void UICustomSwitch::layoutSubviews() {
    UISlider::layoutSubviews();
    if (!clippingView_) return;
    // Re-added only when something lies above it: adding a subview asks for
    // another layout, so re-adding it at every pass would never settle.
    auto strip = clippingView_;
    if (subviews().empty() || subviews().back() != strip) {
        strip->removeFromSuperview();
        addSubview(strip);
    }
    placeLabels();
}

void UICustomSwitch::placeLabels() {
    if (!clippingView_ || !leftLabel_ || !rightLabel_) return;
    const CGFloat boundsWidth = bounds().size.width;
    const auto thumb = currentThumbImage();
    const CGFloat travel = boundsWidth - (thumb ? thumb->size().width : 0);
    const CGFloat c = clippingView_->frame().origin.x;
    const CGFloat moved = travel * value();
    leftLabel_->setFrame(CGRectMake(std::trunc(moved - travel - c), 0, travel, kLabelHeight));
    rightLabel_->setFrame(CGRectMake(std::trunc(moved - travel + boundsWidth - c), 0, travel, kLabelHeight));
}

// The slider places its parts at once on every change of the value, not
// through layoutSubviews; the labels follow them the same way.
void UICustomSwitch::setValue(float value, bool animated) {
    UISlider::setValue(value, animated);
    if (animated) {
        UIView::animateWithDuration(kUISliderAnimationDuration, [this] { placeLabels(); });
    } else {
        placeLabels();
    }
}

void UICustomSwitch::setOn(bool on, bool animated) {
    on_ = on;
    if (!animated) {
        setValue(on ? 1.0f : 0.0f);
        return;
    }
    UIView::beginAnimations("UICustomSwitch", nullptr);
    UIView::setAnimationDuration(0.2);
    setValue(on ? 1.0f : 0.0f);
    UIView::commitAnimations();
}

void UICustomSwitch::setTintColor(const std::shared_ptr<UIColor>& color) {
    if (color == tintColor_) return;
    tintColor_ = color;
    setMinimumTrackImage(image(ORBImageNamed("switchBlueBg.png"), color), UIControlStateNormal);
}

std::shared_ptr<UIImage> UICustomSwitch::image(const std::shared_ptr<UIImage>& image,
                                               const std::shared_ptr<UIColor>& color) {
    if (!color || !image) return image;
    const CGSize size = image->size();
    const CGRect all = {CGPointZero, size};
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return image;
    // The low-level calls lay the bitmap bottom-up: mask and first drawing are
    // the image mirrored top to bottom; the upright drawing goes over them.
    CGContextClipToMask(context, all, image->CGImage());
    CGContextDrawImage(context, all, image->CGImage());
    image->drawAtPoint(CGPointZero);
    color->setFill();
    UIRectFillUsingBlendMode(all, kCGBlendModeColor);
    auto tinted = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return tinted;
}

void UICustomSwitch::scaleSwitch(CGSize scale) { setTransform(CGAffineTransformMakeScale(scale.width, scale.height)); }

void UICustomSwitch::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    UISlider::touchesBegan(touches, event);
    m_touchedSelf = false;
    on_ = !on_;
    touchPending_ = true;
}

void UICustomSwitch::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                          const std::shared_ptr<UIEvent>& event) {
    UISlider::endTrackingWithTouch(touch, event);
    m_touchedSelf = true;
    setOn(on_, true);
}

void UICustomSwitch::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    UISlider::touchesEnded(touches, event);
    touchPending_ = false;
    if (!m_touchedSelf) {
        setOn(on_, true);
        sendActionsForControlEvents(UIControlEventValueChanged);
    }
}

// The toggle made at touch-down is undone when the touch is cancelled, and
// the thumb goes back to the end of the restored state: no change was
// reported, so none is kept.
void UICustomSwitch::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    UISlider::touchesCancelled(touches, event);
    if (!touchPending_) return;
    touchPending_ = false;
    on_ = !on_;
    setOn(on_, true);
}

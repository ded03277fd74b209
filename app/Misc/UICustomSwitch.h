// An on/off switch drawn with the app's own images: a slider whose value is
// only ever 0 (off) or 1 (on). The thumb slides over a blue on-side track and
// a plain off-side track, and two labels ride with the thumb inside a clipped
// strip: the on text left of the thumb when on, the off text right of it when
// off. Any touch toggles the state at touch-down; the thumb follows when the
// finger lifts, with a 0.2 s animation, and the value-changed event is sent.
// Setting the state from code sends nothing.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UISlider.h"

class NSString;
class UIColor;
class UIImage;
class UILabel;

class UICustomSwitch : public UISlider {
public:
    std::string className() const override { return "UICustomSwitch"; }

    // A switch of zero origin with the two texts.
    static std::shared_ptr<UICustomSwitch> switchWithLeftText(const std::shared_ptr<NSString>& leftText,
                                                              const std::shared_ptr<NSString>& rightText);
    // The slider at the rectangle's origin, always 95 x 27 points; then the
    // set-up of awakeFromNib.
    void initWithFrame(CGRect frame) override;
    // The set-up: the images, the range 0 to 1 reported only when a drag ends,
    // off, and the strip with its two labels. Also run after loading from a file.
    void awakeFromNib() override;
    // Keeps the strip in front of the slider's parts and moves the labels with the value.
    void layoutSubviews() override;
    // The slider's value; the labels move with the thumb (in the same animation).
    void setValue(float value, bool animated) override;
    using UISlider::setValue;

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    // The state and the value (1 for on, 0 for off); animated, the thumb
    // slides in a 0.2 s view animation named "UICustomSwitch".
    void setOn(bool on, bool animated);

    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    // Tints the on-side track with another colour object; the same object changes nothing.
    void setTintColor(const std::shared_ptr<UIColor>& color);
    // The image tinted with the colour within its own shape (hue and saturation
    // of the colour, luminosity of the image); the image itself for a nil colour.
    static std::shared_ptr<UIImage> image(const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIColor>& color);
    // Scales the whole switch by the factors.
    void scaleSwitch(CGSize scale);

    const std::shared_ptr<UIView>& clippingView() const { return clippingView_; }
    void setClippingView(std::shared_ptr<UIView> view) { clippingView_ = std::move(view); }
    const std::shared_ptr<UILabel>& leftLabel() const { return leftLabel_; }
    void setLeftLabel(std::shared_ptr<UILabel> label) { leftLabel_ = std::move(label); }
    const std::shared_ptr<UILabel>& rightLabel() const { return rightLabel_; }
    void setRightLabel(std::shared_ptr<UILabel> label) { rightLabel_ = std::move(label); }

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    // A touch the system cancels after touch-down undoes that touch's toggle.
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

private:
    // Places the labels for the current value.
    void placeLabels();

    bool on_ = false;
    std::shared_ptr<UIColor> tintColor_;
    std::shared_ptr<UIView> clippingView_;
    std::shared_ptr<UILabel> leftLabel_;
    std::shared_ptr<UILabel> rightLabel_;
    // Set when the slider's own tracking ended the touch, so that the touch
    // end does not report the change a second time.
    bool m_touchedSelf = false;
    // Whether a touch toggled the state and has not ended yet.
    bool touchPending_ = false;
};

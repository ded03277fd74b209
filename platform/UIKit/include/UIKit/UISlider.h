// Sliders: a thumb that slides along a track between minimumValue and
// maximumValue. The track left of the thumb's centre shows the minimum
// track image, the rest the maximum track image, and the thumb its image,
// each for the control's state (the normal state's when the state has
// none); without images the slider draws a thin blue and grey track and a
// round white thumb.
//
// The parts are subviews (image views) placed by layoutSubviews and at
// once by every change of the value, so a change made inside a view
// animation moves them in it; setValue(value, true) animates the thumb over
// kUISliderAnimationDuration itself.
//
// Tracking: a touch that lands on the thumb (its rectangle grown by
// kUISliderThumbTouchMargin) follows the finger: the value follows the
// thumb's centre along the track. A continuous slider sends value changed at
// every move that changes the value; one that is not sends it once when the
// tracked touch ends, moved or not. A touch elsewhere on the slider begins
// no tracking and moves nothing (the control's touch events are still
// sent). A subclass may override the tracking methods; endTrackingWithTouch
// runs inside touchesEnded, as UIControl has it. Setting the value from code
// sends nothing. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "UIKit/UIControl.h"

class UIImage;
class UIImageView;

inline constexpr double kUISliderAnimationDuration = 0.2;
inline constexpr CGFloat kUISliderThumbTouchMargin = 10;
// The drawn parts without images.
inline constexpr CGFloat kUISliderDefaultThumbSize = 23;
inline constexpr CGFloat kUISliderDefaultTrackHeight = 2;

class UISlider : public UIControl {
public:
    std::string className() const override { return "UISlider"; }

    void initWithFrame(CGRect frame) override;

    // Interface files (UIKit/UINibCoding.h).
    // The keys: value, minimumValue, maximumValue, continuous (after
    // UIControl's).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    float value() const { return value_; }
    // Pinned into minimumValue ... maximumValue. Sends nothing.
    void setValue(float value) { setValue(value, false); }
    virtual void setValue(float value, bool animated);
    float minimumValue() const { return minimumValue_; }
    // The value is pinned again; a maximum below the new minimum follows it.
    void setMinimumValue(float value);
    float maximumValue() const { return maximumValue_; }
    void setMaximumValue(float value);
    // Default true.
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

    // Images per control state; nil removes the state's own.
    void setThumbImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> thumbImageForState(UIControlState state) const;
    void setMinimumTrackImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> minimumTrackImageForState(UIControlState state) const;
    void setMaximumTrackImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> maximumTrackImageForState(UIControlState state) const;
    // The images shown for the current state.
    std::shared_ptr<UIImage> currentThumbImage() const;
    std::shared_ptr<UIImage> currentMinimumTrackImage() const;
    std::shared_ptr<UIImage> currentMaximumTrackImage() const;

    // The track: the bounds' full width, as high as the taller track image
    // (kUISliderDefaultTrackHeight without one), centred vertically.
    virtual CGRect trackRectForBounds(CGRect bounds) const;
    // The thumb, at its image's size (kUISliderDefaultThumbSize without
    // one), centred vertically in the bounds, its left edge moving from the
    // track's left end at minimumValue to touching its right end at
    // maximumValue. A value outside the range is pinned.
    virtual CGRect thumbRectForBounds(CGRect bounds, CGRect trackRect, float value) const;

    void layoutSubviews() override;
    void setEnabled(bool enabled) override;
    void setHighlighted(bool highlighted) override;

    bool beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
    bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                   const std::shared_ptr<UIEvent>& event) override;
    void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
    void cancelTrackingWithEvent(const std::shared_ptr<UIEvent>& event) override;

private:
    using StateImages = std::map<UIControlState, std::shared_ptr<UIImage>>;
    static std::shared_ptr<UIImage> imageForState(const StateImages& images, UIControlState state);
    void ensureParts();
    void placeParts();
    void updatePartImages();
    float valueAtX(CGFloat thumbCentreX) const;

    float value_ = 0;
    float minimumValue_ = 0;
    float maximumValue_ = 1;
    bool continuous_ = true;
    bool thumbTracking_ = false;
    // From the touch to the thumb's centre when the tracking began.
    CGFloat grabOffset_ = 0;
    StateImages thumbImages_;
    StateImages minimumTrackImages_;
    StateImages maximumTrackImages_;
    std::shared_ptr<UIImageView> minimumTrackView_;
    std::shared_ptr<UIImageView> maximumTrackView_;
    std::shared_ptr<UIImageView> thumbView_;
};

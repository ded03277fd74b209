/*
 * Shows a value in a range as a thumb on a track and lets the thumb be dragged. Three image views
 * make up the picture: updatePartImages chooses their look from the control's state, and
 * placeParts sets their frames from value_. A drag runs the other way, with valueAtX turning the
 * finger's position into a value that setValue clamps, stores and shows. Both directions share
 * trackRectForBounds and thumbRectForBounds, so changes to that geometry must keep them inverse to
 * each other.
 */
#include "UIKit/UISlider.h"

#include <algorithm>

#include "Foundation/NSCoder.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"

namespace {

// A null image removes the entry instead of storing null; imageForState would find a stored null
// and never fall back to the normal state's image.
void setStateImage(std::map<UIControlState, std::shared_ptr<UIImage>>& images, const std::shared_ptr<UIImage>& image,
                   UIControlState state) {
    if (image) {
        images[state] = image;
    } else {
        images.erase(state);
    }
}

}  // namespace

void UISlider::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    setOpaque(false);
    ensureParts();
}

void UISlider::initWithCoder(NSCoder& coder) {
    UIControl::initWithCoder(coder);
    setOpaque(false);
    ensureParts();
    // The range comes before the value because setValue clamps to the range in force at that
    // moment; a value decoded first could be cut to the old limits.
    if (auto minimum = UINibDecodeReal(coder, "minimumValue")) setMinimumValue(static_cast<float>(*minimum));
    if (auto maximum = UINibDecodeReal(coder, "maximumValue")) setMaximumValue(static_cast<float>(*maximum));
    if (auto value = UINibDecodeReal(coder, "value")) setValue(static_cast<float>(*value));
    if (auto continuous = UINibDecodeBool(coder, "continuous")) setContinuous(*continuous);
}

void UISlider::ensureParts() {
    // thumbView_ marks the parts as built, so further calls do nothing.
    if (thumbView_) return;
    minimumTrackView_ = UIView::make<UIImageView>(CGRectZero);
    maximumTrackView_ = UIView::make<UIImageView>(CGRectZero);
    thumbView_ = UIView::make<UIImageView>(CGRectZero);
    // The thumb is added last and so lies over both tracks. The parts take no touches themselves,
    // which leaves them to the slider.
    for (const auto& part : {minimumTrackView_, maximumTrackView_, thumbView_}) {
        part->setUserInteractionEnabled(false);
        addSubview(part);
    }
    updatePartImages();
    placeParts();
}

// Looks for the exact state first and then for the normal one. A combined state is not split up:
// without an entry of its own it gets the normal image. Null tells updatePartImages to use a drawn
// part.
std::shared_ptr<UIImage> UISlider::imageForState(const StateImages& images, UIControlState state) {
    if (auto found = images.find(state); found != images.end()) return found->second;
    if (auto normal = images.find(UIControlStateNormal); normal != images.end()) return normal->second;
    return nullptr;
}

void UISlider::setThumbImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    UIKitCheckMainThread("UISlider setThumbImage");
    setStateImage(thumbImages_, image, state);
    // Both updates are needed after an image change: the first shows it, the second refits the
    // frames, as a new image may have another size.
    updatePartImages();
    placeParts();
}

// Reports only what was set for exactly this state, without the fallback that currentThumbImage
// has.
std::shared_ptr<UIImage> UISlider::thumbImageForState(UIControlState state) const {
    auto found = thumbImages_.find(state);
    return found == thumbImages_.end() ? nullptr : found->second;
}

void UISlider::setMinimumTrackImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    UIKitCheckMainThread("UISlider setMinimumTrackImage");
    setStateImage(minimumTrackImages_, image, state);
    updatePartImages();
    placeParts();
}

std::shared_ptr<UIImage> UISlider::minimumTrackImageForState(UIControlState state) const {
    auto found = minimumTrackImages_.find(state);
    return found == minimumTrackImages_.end() ? nullptr : found->second;
}

void UISlider::setMaximumTrackImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    UIKitCheckMainThread("UISlider setMaximumTrackImage");
    setStateImage(maximumTrackImages_, image, state);
    updatePartImages();
    placeParts();
}

std::shared_ptr<UIImage> UISlider::maximumTrackImageForState(UIControlState state) const {
    auto found = maximumTrackImages_.find(state);
    return found == maximumTrackImages_.end() ? nullptr : found->second;
}

std::shared_ptr<UIImage> UISlider::currentThumbImage() const { return imageForState(thumbImages_, state()); }
std::shared_ptr<UIImage> UISlider::currentMinimumTrackImage() const {
    return imageForState(minimumTrackImages_, state());
}
std::shared_ptr<UIImage> UISlider::currentMaximumTrackImage() const {
    return imageForState(maximumTrackImages_, state());
}

void UISlider::updatePartImages() {
    // The parts don't exist until ensureParts has made them.
    if (!thumbView_) return;
    const auto thumb = currentThumbImage();
    const auto minimumTrack = currentMinimumTrackImage();
    const auto maximumTrack = currentMaximumTrackImage();
    thumbView_->setImage(thumb);
    minimumTrackView_->setImage(minimumTrack);
    maximumTrackView_->setImage(maximumTrack);
    // The drawn parts stand in for missing images.
    thumbView_->setBackgroundColor(thumb ? nullptr : UIColor::whiteColor());
    // A radius of half the size makes the drawn thumb a circle; with an image both radius and
    // border go back to 0.
    thumbView_->layer()->setCornerRadius(thumb ? 0 : kUISliderDefaultThumbSize / 2);
    thumbView_->layer()->setBorderWidth(thumb ? 0 : 0.5);
    thumbView_->layer()->setBorderColor(UIColor::grayColor()->CGColor());
    minimumTrackView_->setBackgroundColor(minimumTrack ? nullptr : UIColor::colorWithRed(0, 0.48, 1, 1));
    maximumTrackView_->setBackgroundColor(maximumTrack ? nullptr : UIColor::colorWithWhite(0.72, 1));
    thumbView_->setAlpha(isEnabled() ? 1 : 0.5);
}

// Sends no action itself; the tracking methods do that. When animated, only the frames move
// gradually: value_ holds the final value at once.
void UISlider::setValue(float value, bool animated) {
    UIKitCheckMainThread("UISlider setValue");
    // Needs minimumValue_ <= maximumValue_, which the two range setters maintain.
    value_ = std::clamp(value, minimumValue_, maximumValue_);
    if (animated) {
        UIView::animateWithDuration(kUISliderAnimationDuration, [this] { placeParts(); });
    } else {
        placeParts();
    }
}

void UISlider::setMinimumValue(float value) {
    minimumValue_ = value;
    // A minimum above the maximum pushes the maximum up: in a range of 0 to 1, setting 5 makes it
    // 5 to 5, and setValue then moves the value to 5.
    maximumValue_ = std::max(maximumValue_, minimumValue_);
    setValue(value_);
}

void UISlider::setMaximumValue(float value) {
    maximumValue_ = value;
    // The mirror case: a maximum below the minimum pulls the minimum down with it.
    minimumValue_ = std::min(minimumValue_, maximumValue_);
    setValue(value_);
}

CGRect UISlider::trackRectForBounds(CGRect bounds) const {
    CGFloat height = 0;
    // The taller of the two track images sets the height for both sides; without a usable height
    // the default applies.
    for (const auto& image : {currentMinimumTrackImage(), currentMaximumTrackImage()}) {
        if (image) height = std::max(height, image->size().height);
    }
    if (height == 0) height = kUISliderDefaultTrackHeight;
    return CGRectMake(bounds.origin.x, CGRectGetMidY(bounds) - height / 2, bounds.size.width, height);
}

CGRect UISlider::thumbRectForBounds(CGRect bounds, CGRect trackRect, float value) const {
    const auto image = currentThumbImage();
    const CGSize size = image ? image->size() : CGSizeMake(kUISliderDefaultThumbSize, kUISliderDefaultThumbSize);
    const float range = maximumValue_ - minimumValue_;
    // An empty range would divide by zero, so its thumb sits at the left end.
    const CGFloat fraction = range > 0 ? (std::clamp(value, minimumValue_, maximumValue_) - minimumValue_) / range : 0;
    // The thumb travels the track's width less its own, so it stays within the ends: on a track
    // 200 wide, a thumb 20 wide at half the range starts at 90 and has its centre at 100.
    const CGFloat x = trackRect.origin.x + fraction * (trackRect.size.width - size.width);
    return CGRectMake(x, CGRectGetMidY(bounds) - size.height / 2, size.width, size.height);
}

// Inverse of thumbRectForBounds, taking the thumb's centre: in a track 200 wide starting at 0,
// with a thumb 20 wide, a centre at 100 gives (100 - 10) / 180 = 0.5. Positions beyond the ends
// give the range's limits.
float UISlider::valueAtX(CGFloat thumbCentreX) const {
    const CGRect track = trackRectForBounds(bounds());
    // The thumb's width doesn't depend on the value, so any value would do here.
    const CGFloat thumbWidth = thumbRectForBounds(bounds(), track, minimumValue_).size.width;
    const CGFloat travel = track.size.width - thumbWidth;
    // A thumb as wide as the track has no room to move, and dividing by its travel would fail.
    if (travel <= 0) return minimumValue_;
    const CGFloat fraction = std::clamp((thumbCentreX - track.origin.x - thumbWidth / 2) / travel, 0.0, 1.0);
    return minimumValue_ + static_cast<float>(fraction) * (maximumValue_ - minimumValue_);
}

void UISlider::placeParts() {
    if (!thumbView_) return;
    const CGRect area = bounds();
    const CGRect track = trackRectForBounds(area);
    const CGRect thumb = thumbRectForBounds(area, track, value_);
    const CGFloat centre = CGRectGetMidX(thumb);
    // The two tracks meet under the thumb's centre, so the thumb covers the joint.
    minimumTrackView_->setFrame(CGRectMake(track.origin.x, track.origin.y, centre - track.origin.x, track.size.height));
    maximumTrackView_->setFrame(CGRectMake(centre, track.origin.y, CGRectGetMaxX(track) - centre, track.size.height));
    thumbView_->setFrame(thumb);
}

void UISlider::layoutSubviews() {
    UIControl::layoutSubviews();
    // The frames derive from the bounds, so they are set again on each layout.
    placeParts();
}

void UISlider::setEnabled(bool enabled) {
    UIControl::setEnabled(enabled);
    // The state selects the images, so a change of state can alter both look and size;
    // setHighlighted does the same.
    updatePartImages();
    placeParts();
}

void UISlider::setHighlighted(bool highlighted) {
    UIControl::setHighlighted(highlighted);
    updatePartImages();
    placeParts();
}

bool UISlider::beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
    UIControl::beginTrackingWithTouch(touch, event);
    const CGPoint point = touch->locationInView(this);
    const CGRect area = bounds();
    const CGRect thumb = thumbRectForBounds(area, trackRectForBounds(area), value_);
    // The negative inset enlarges the area around the thumb that can be grabbed. A touch elsewhere
    // on the track is declined and doesn't move the thumb.
    if (!CGRectContainsPoint(CGRectInset(thumb, -kUISliderThumbTouchMargin, -kUISliderThumbTouchMargin), point)) {
        return false;
    }
    thumbTracking_ = true;
    // Keeps the thumb from jumping under the finger: with its centre at 100 and the finger at 94
    // the offset is 6, so moving the finger to 104 puts the centre at 110.
    grabOffset_ = CGRectGetMidX(thumb) - point.x;
    setHighlighted(true);
    return true;
}

bool UISlider::continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
    UIControl::continueTrackingWithTouch(touch, event);
    if (!thumbTracking_) return false;
    const float value = valueAtX(touch->locationInView(this).x + grabOffset_);
    // No action is sent while the value stands still, for example when the finger moves on past an
    // end of the track.
    if (value != value_) {
        setValue(value);
        if (continuous_) sendActionsForControlEvents(UIControlEventValueChanged);
    }
    return true;
}

void UISlider::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
    UIControl::endTrackingWithTouch(touch, event);
    if (!thumbTracking_) return;
    thumbTracking_ = false;
    setHighlighted(false);
    // A slider that isn't continuous reports once, here, even if the value ended where it began. A
    // continuous one has already reported each change.
    if (touch && !continuous_) sendActionsForControlEvents(UIControlEventValueChanged);
}

// Ends the drag without an action; the value stays where the drag had brought it.
void UISlider::cancelTrackingWithEvent(const std::shared_ptr<UIEvent>& event) {
    UIControl::cancelTrackingWithEvent(event);
    if (!thumbTracking_) return;
    thumbTracking_ = false;
    setHighlighted(false);
}

/*
 * Keeps a row of equally wide segments, each with a title or an image, and lets a touch select
 * one. Drawing and hit testing both take their geometry from rectForSegmentAtIndex, so a touch
 * lands on the segment seen under it. A touch moves through begin, continue and end or cancel:
 * trackedSegment_ remembers where it started, pressedSegment_ what is drawn as held down, and
 * selectedSegmentIndex_ changes only at the end. Setting the selection from code sends no action;
 * a completed tap does.
 */
#include "UIKit/UISegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSCoder.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"
#include "UIPixelRounding.h"

namespace {

// Space left on each side of the widest title or image when the control sizes itself.
constexpr CGFloat kSegmentPadding = 10;
constexpr CGFloat kCornerRadius = 5;
constexpr CGFloat kDisabledAlpha = 0.4;

// Scales red, green and blue and keeps alpha. A colour that can't give those components is treated
// as mid grey, so a factor of 0.6 yields an opaque grey of 0.3.
std::shared_ptr<UIColor> shaded(const UIColor& colour, CGFloat factor) {
    CGFloat red = 0, green = 0, blue = 0, alpha = 1;
    if (!colour.getRed(&red, &green, &blue, &alpha)) return UIColor::colorWithWhite(0.5 * factor, 1);
    return UIColor::colorWithRed(red * factor, green * factor, blue * factor, alpha);
}

}  // namespace

// The type of each item decides what its segment shows; a null item matches neither cast and
// raises as well. The frame is set last because its width depends on all the segments.
std::shared_ptr<UISegmentedControl> UISegmentedControl::initWithItems(const std::vector<id>& items) {
    UIKitCheckMainThread("UISegmentedControl initWithItems");
    auto control = UIView::make<UISegmentedControl>(CGRectZero);
    for (const auto& item : items) {
        Segment segment;
        if (auto title = std::dynamic_pointer_cast<NSString>(item)) {
            segment.title = title;
        } else if (auto image = std::dynamic_pointer_cast<UIImage>(item)) {
            segment.image = image;
        } else {
            NSException::raise(NSInvalidArgumentException,
                               "UISegmentedControl initWithItems: an item is neither a string nor an image");
        }
        control->segments_.push_back(std::move(segment));
    }
    const CGSize size = control->sizeThatFits(CGSizeZero);
    control->setFrame(CGRectMake(0, 0, size.width, size.height));
    return control;
}

void UISegmentedControl::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    setOpaque(false);
}

void UISegmentedControl::initWithCoder(NSCoder& coder) {
    UIControl::initWithCoder(coder);
    setOpaque(false);
    // These conditions ask whether a value was decoded, not what it is, so a decoded style of 0 or
    // a decoded false is still applied.
    if (auto style = UINibDecodeIntegerInRange(coder, "segmentedControlStyle", UISegmentedControlStylePlain,
                                               UISegmentedControlStyleBezeled)) {
        setSegmentedControlStyle(static_cast<UISegmentedControlStyle>(*style));
    }
    if (auto momentary = UINibDecodeBool(coder, "momentary")) setMomentary(*momentary);
    if (auto colour = UINibDecodeColor(coder, "tintColor")) setTintColor(colour);
    // Inserting at the current count appends, which keeps the titles in their stored order.
    if (auto titles = UINibDecodeStrings(coder, "segmentTitles"))
        for (const auto& title : *titles) insertSegmentWithTitle(title, numberOfSegments(), false);
}

// The title and image inserts both end here. An index outside the row is moved to its nearer end:
// with three segments, -1 inserts at 0 and 99 at 3.
void UISegmentedControl::insertSegment(Segment segment, long index) {
    UIKitCheckMainThread("UISegmentedControl insertSegment");
    index = std::clamp(index, 0l, numberOfSegments());
    segments_.insert(segments_.begin() + index, std::move(segment));
    // Keeps the same segment selected after the shift: with 1 selected, inserting at 0 or 1 makes
    // it 2, while inserting at 2 leaves it. This relies on UISegmentedControlNoSegment being
    // negative, as index is at least 0 here.
    if (selectedSegmentIndex_ >= index) ++selectedSegmentIndex_;
    setNeedsDisplay();
}

// The last argument is ignored: the segment appears with the next redraw, without animation.
void UISegmentedControl::insertSegmentWithTitle(const std::shared_ptr<NSString>& title, long segment, bool) {
    insertSegment({.title = title, .image = nullptr, .enabled = true}, segment);
}

void UISegmentedControl::insertSegmentWithImage(const std::shared_ptr<UIImage>& image, long segment, bool) {
    insertSegment({.title = nullptr, .image = image, .enabled = true}, segment);
}

void UISegmentedControl::removeSegmentAtIndex(long segment, bool) {
    UIKitCheckMainThread("UISegmentedControl removeSegmentAtIndex");
    if (segment < 0 || segment >= numberOfSegments()) return;
    segments_.erase(segments_.begin() + segment);
    // Removing the selected segment leaves none selected, rather than passing the selection to a
    // neighbour. Removing an earlier one shifts the index: with 2 selected, removing 0 makes it 1.
    if (selectedSegmentIndex_ == segment) {
        selectedSegmentIndex_ = UISegmentedControlNoSegment;
    } else if (selectedSegmentIndex_ > segment) {
        --selectedSegmentIndex_;
    }
    setNeedsDisplay();
}

void UISegmentedControl::removeAllSegments() {
    UIKitCheckMainThread("UISegmentedControl removeAllSegments");
    segments_.clear();
    selectedSegmentIndex_ = UISegmentedControlNoSegment;
    setPressedSegment(UISegmentedControlNoSegment);
    setNeedsDisplay();
}

// A segment shows either a title or an image, so setting one drops the other. An index outside the
// row is ignored.
void UISegmentedControl::setTitle(const std::shared_ptr<NSString>& title, long segment) {
    if (segment < 0 || segment >= numberOfSegments()) return;
    segments_[static_cast<std::size_t>(segment)].title = title;
    segments_[static_cast<std::size_t>(segment)].image = nullptr;
    setNeedsDisplay();
}

// Null means either that the index is outside the row or that the segment has no title, for
// example because it shows an image.
std::shared_ptr<NSString> UISegmentedControl::titleForSegmentAtIndex(long segment) const {
    if (segment < 0 || segment >= numberOfSegments()) return nullptr;
    return segments_[static_cast<std::size_t>(segment)].title;
}

void UISegmentedControl::setImage(const std::shared_ptr<UIImage>& image, long segment) {
    if (segment < 0 || segment >= numberOfSegments()) return;
    segments_[static_cast<std::size_t>(segment)].image = image;
    segments_[static_cast<std::size_t>(segment)].title = nullptr;
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UISegmentedControl::imageForSegmentAtIndex(long segment) const {
    if (segment < 0 || segment >= numberOfSegments()) return nullptr;
    return segments_[static_cast<std::size_t>(segment)].image;
}

void UISegmentedControl::setEnabledForSegmentAtIndex(bool enabled, long segment) {
    if (segment < 0 || segment >= numberOfSegments()) return;
    segments_[static_cast<std::size_t>(segment)].enabled = enabled;
    setNeedsDisplay();
}

// An index outside the row counts as disabled.
bool UISegmentedControl::isEnabledForSegmentAtIndex(long segment) const {
    if (segment < 0 || segment >= numberOfSegments()) return false;
    return segments_[static_cast<std::size_t>(segment)].enabled;
}

void UISegmentedControl::setSelectedSegmentIndex(long index) {
    UIKitCheckMainThread("UISegmentedControl setSelectedSegmentIndex");
    // Unlike the title, image and enabled setters, which ignore a bad index, this raises.
    // UISegmentedControlNoSegment is let through as the way to clear the selection.
    if (index != UISegmentedControlNoSegment && (index < 0 || index >= numberOfSegments())) {
        NSException::raise(NSRangeException, "UISegmentedControl setSelectedSegmentIndex: " + std::to_string(index) +
                                                 " is beyond " + std::to_string(numberOfSegments()) + " segments");
    }
    if (index == selectedSegmentIndex_) return;
    selectedSegmentIndex_ = index;
    setNeedsDisplay();
}

void UISegmentedControl::setMomentary(bool momentary) {
    momentary_ = momentary;
    // A momentary control holds no lasting selection, so an existing one is dropped when the mode
    // is turned on.
    if (momentary_) setSelectedSegmentIndex(UISegmentedControlNoSegment);
}

void UISegmentedControl::setSegmentedControlStyle(UISegmentedControlStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void UISegmentedControl::setTintColor(const std::shared_ptr<UIColor>& color) {
    tintColor_ = color;
    setNeedsDisplay();
}

CGRect UISegmentedControl::rectForSegmentAtIndex(long segment) const {
    const CGRect area = bounds();
    const long count = numberOfSegments();
    // Also covers an empty control, so the division by count below never sees zero.
    if (segment < 0 || segment >= count) return CGRectNull;
    const CGFloat share = area.size.width / static_cast<CGFloat>(count);
    // Neighbours round the same expression for their common boundary, so their rects meet without
    // gap or overlap. With a width of 100 and three segments the boundaries are rounded from 33.3
    // and 66.7, and the last segment ends at the exact edge, 100.
    const CGFloat left = UIPixelRound(area.origin.x + share * static_cast<CGFloat>(segment));
    const CGFloat right = segment + 1 == count
                              ? area.origin.x + area.size.width
                              : UIPixelRound(area.origin.x + share * static_cast<CGFloat>(segment + 1));
    return CGRectMake(left, area.origin.y, right - left, area.size.height);
}

// Disabled segments are found too; beginTrackingWithTouch is what turns them away.
long UISegmentedControl::segmentAtPoint(CGPoint point) const {
    for (long i = 0; i < numberOfSegments(); ++i) {
        if (CGRectContainsPoint(rectForSegmentAtIndex(i), point)) return i;
    }
    return UISegmentedControlNoSegment;
}

// The proposed size is ignored. Each segment gets the width of the widest one: for a widest
// content of 43.2, ceil(43.2 + 20) = 64, so three segments take 192. Without segments the width is
// 0.
CGSize UISegmentedControl::sizeThatFits(CGSize) {
    const auto font = UIFont::boldSystemFontOfSize(kUISegmentedControlFontSize);
    CGFloat widest = 0;
    for (const auto& segment : segments_) {
        if (segment.title) widest = std::max(widest, sizeWithFont(*segment.title, font).width);
        if (segment.image) widest = std::max(widest, segment.image->size().width);
    }
    const CGFloat height =
        style_ == UISegmentedControlStyleBar ? kUISegmentedControlBarHeight : kUISegmentedControlHeight;
    return CGSizeMake(std::ceil(widest + 2 * kSegmentPadding) * static_cast<CGFloat>(segments_.size()), height);
}

// Returns early on no change, so that a moving finger doesn't cause a redraw at each step.
void UISegmentedControl::setPressedSegment(long segment) {
    if (segment == pressedSegment_) return;
    pressedSegment_ = segment;
    setNeedsDisplay();
}

bool UISegmentedControl::beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                                const std::shared_ptr<UIEvent>& event) {
    UIControl::beginTrackingWithTouch(touch, event);
    const long segment = segmentAtPoint(touch->locationInView(this));
    // Returning false declines the touch, so a disabled segment is neither pressed nor selected.
    if (segment == UISegmentedControlNoSegment || !isEnabledForSegmentAtIndex(segment)) return false;
    trackedSegment_ = segment;
    setPressedSegment(segment);
    return true;
}

bool UISegmentedControl::continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                                   const std::shared_ptr<UIEvent>& event) {
    UIControl::continueTrackingWithTouch(touch, event);
    // The segment is not looked up again: sliding onto a neighbour keeps the first one pressed,
    // and leaving the control only releases it until the finger returns.
    setPressedSegment(isTouchInside() ? trackedSegment_ : UISegmentedControlNoSegment);
    return true;
}

void UISegmentedControl::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                              const std::shared_ptr<UIEvent>& event) {
    UIControl::endTrackingWithTouch(touch, event);
    // Copied because the tracking state is cleared before an action is sent; handlers then find
    // nothing tracked or pressed.
    const long segment = trackedSegment_;
    trackedSegment_ = UISegmentedControlNoSegment;
    setPressedSegment(UISegmentedControlNoSegment);
    // The count is checked again because segments may have been removed while the finger was down.
    if (!touch || !isTouchInside() || segment == UISegmentedControlNoSegment || segment >= numberOfSegments()) return;
    if (momentary_) {
        // The action reads the tapped segment; afterwards nothing stays
        // selected.
        selectedSegmentIndex_ = segment;
        sendActionsForControlEvents(UIControlEventValueChanged);
        selectedSegmentIndex_ = UISegmentedControlNoSegment;
        setNeedsDisplay();
        return;
    }
    // Tapping the segment that is already selected sends no action.
    if (segment == selectedSegmentIndex_) return;
    // Set before the action goes out, so that a handler reads the new selection.
    selectedSegmentIndex_ = segment;
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

// Drops the touch without an action and leaves the selection as it was.
void UISegmentedControl::cancelTrackingWithEvent(const std::shared_ptr<UIEvent>& event) {
    UIControl::cancelTrackingWithEvent(event);
    trackedSegment_ = UISegmentedControlNoSegment;
    setPressedSegment(UISegmentedControlNoSegment);
}

void UISegmentedControl::drawRect(CGRect) {
    const CGRect area = bounds();
    const bool bar = style_ == UISegmentedControlStyleBar;
    // A tint set by the caller wins over the style's own colour; the fills and the border are
    // shades of this one base.
    const auto base = tintColor_ ? tintColor_
                      : bar      ? UIColor::colorWithRed(0.45, 0.52, 0.6, 1)
                                 : UIColor::colorWithWhite(0.97, 1);
    const auto titleColour = bar ? UIColor::whiteColor() : UIColor::darkGrayColor();
    const auto border = shaded(*base, 0.6);
    const auto font = UIFont::boldSystemFontOfSize(kUISegmentedControlFontSize);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSaveGState(context);
    // The segment fills are square-cornered; this clip cuts the outer ones to the control's
    // rounded shape.
    UIBezierPath::bezierPathWithRoundedRect(area, kCornerRadius)->addClip();
    for (long i = 0; i < numberOfSegments(); ++i) {
        const auto& segment = segments_[static_cast<std::size_t>(i)];
        const CGRect rect = rectForSegmentAtIndex(i);
        // Pressed is tested before selected, so holding the selected segment still darkens it,
        // from 0.75 to 0.55 of the base.
        const auto fill = i == pressedSegment_         ? shaded(*base, 0.55)
                          : i == selectedSegmentIndex_ ? shaded(*base, 0.75)
                                                       : base;
        fill->setFill();
        UIRectFill(rect);
        // The divider lies on a segment's own left edge and is drawn after its fill, which would
        // otherwise cover it. The first segment has none, as the outline is there.
        if (i > 0) {
            border->setFill();
            UIRectFill(CGRectMake(rect.origin.x, rect.origin.y, 1, rect.size.height));
        }
        // Disabling the whole control dims every segment, whatever its own flag says.
        const CGFloat alpha = segment.enabled && isEnabled() ? 1 : kDisabledAlpha;
        if (segment.image) {
            // Images are centred at their own size and not scaled to the segment.
            const CGSize size = segment.image->size();
            segment.image->drawAtPoint(CGPointMake(UIPixelRound(CGRectGetMidX(rect) - size.width / 2),
                                                   UIPixelRound(CGRectGetMidY(rect) - size.height / 2)),
                                       kCGBlendModeNormal, alpha);
        } else if (segment.title) {
            // Measured for its height only: in a segment 44 high, text 18 high starts 13 points
            // down. Alignment centres it across, and a title too wide for the segment is cut short
            // at its end.
            const CGSize size = sizeWithFont(*segment.title, font);
            titleColour->colorWithAlphaComponent(alpha)->setFill();
            drawInRect(*segment.title,
                       CGRectMake(rect.origin.x, UIPixelRound(CGRectGetMidY(rect) - size.height / 2), rect.size.width,
                                  size.height),
                       font, NSLineBreakByTruncatingTail, NSTextAlignmentCenter);
        }
    }
    CGContextRestoreGState(context);
    // Drawn once the clip is gone. The half-point inset keeps a one-point line inside the bounds,
    // since a stroke is centred on its path.
    auto outline = UIBezierPath::bezierPathWithRoundedRect(CGRectInset(area, 0.5, 0.5), kCornerRadius);
    border->setStroke();
    outline->stroke();
}

#include "Misc/SKSegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSArray.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "Helpers/ORBImages.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

// The left cap of the first segment's background, and of every other's.
constexpr long kSKFirstSegmentCap = 6;
constexpr long kSKOtherSegmentCap = 1;
constexpr CGFloat kSKTitleFontSize = 14.0;

CGRect withControlHeight(CGRect frame) {
    frame.size.height = kSKSegmentedControlHeight;
    return frame;
}

// The nearest whole number, halves away from zero, in single precision.
float nearestWhole(float value) { return std::round(value); }

}  // namespace

void SKSegmentedControl::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(withControlHeight(frame));
    setDefaults();
}

void SKSegmentedControl::initWithCoder(NSCoder& coder) {
    UIControl::initWithCoder(coder);
    setDefaults();
    setFrame(frame());
}

std::shared_ptr<SKSegmentedControl> SKSegmentedControl::initWithItems(const std::shared_ptr<NSArray>& items) {
    auto control = UIView::make<SKSegmentedControl>(CGRectMake(0, 0, 0, kSKSegmentedControlHeight));
    control->setSegments(items ? items->mutableCopy() : NSMutableArray::array());
    return control;
}

void SKSegmentedControl::setDefaults() {
    setBackgroundColor(UIColor::clearColor());
    normalImageLeft_ = ORBImageNamed("normal_left.png");
    normalImageMiddle_ = ORBImageNamed("normal_middle.png");
    normalImageRight_ = ORBImageNamed("normal_right.png");
    selectedImageLeft_ = ORBImageNamed("selected_left.png");
    selectedImageMiddle_ = ORBImageNamed("selected_middle.png");
    selectedImageRight_ = ORBImageNamed("selected_right.png");
    normalSeparator_ = ORBImageNamed("normal_separator.png");
    selectedSeparator_ = ORBImageNamed("selected_separator.png");
    separators_ = NSMutableArray::array();
    selectedSegmentIndex_ = -1;
    momentary_ = false;
}

void SKSegmentedControl::setFrame(CGRect frame) {
    UIControl::setFrame(withControlHeight(frame));
    updateUI();
}

std::size_t SKSegmentedControl::itemCount() const { return segments_ ? segments_->count() : 0; }

// The editing calls test their index against the stored count, as callers
// expect, and against the items as well: a build of fewer than two items does
// not refresh numberOfSegments, and an index that passes the stale count
// alone would reach for an item that no longer exists.
bool SKSegmentedControl::holdsItemAt(uint64_t index) const { return index < numberOfSegments_ && index < itemCount(); }

bool SKSegmentedControl::mayInsertAt(uint64_t index) const {
    return index <= numberOfSegments_ && index <= itemCount();
}

void SKSegmentedControl::setSegments(const std::shared_ptr<NSMutableArray>& segments) {
    if (segments == segments_) return;
    segments_ = segments;
    resetSegments();
}

void SKSegmentedControl::resetSegments() {
    selectedSegmentIndex_ = -1;
    sendActionsForControlEvents(UIControlEventValueChanged);
    updateUI();
}

void SKSegmentedControl::insertSegmentWithTitle(const std::shared_ptr<NSString>& title, uint64_t index) {
    insertSegmentWithObject(title, index);
}

void SKSegmentedControl::insertSegmentWithImage(const std::shared_ptr<UIImage>& image, uint64_t index) {
    insertSegmentWithObject(image, index);
}

// A nil item cannot sit in the array: it becomes NSNull, a blank segment, so
// that the segment the caller meant to add is still there to count.
void SKSegmentedControl::insertSegmentWithObject(const id& object, uint64_t index) {
    if (!mayInsertAt(index)) return;
    if (!segments_) segments_ = NSMutableArray::array();
    segments_->insertObject(object ? object : NSNull::null(), static_cast<std::size_t>(index));
    resetSegments();
}

void SKSegmentedControl::setTitleForSegmentAtIndex(const std::shared_ptr<NSString>& title, uint64_t index) {
    setObjectForSegmentAtIndex(title, index);
}

void SKSegmentedControl::setImageForSegmentAtIndex(const std::shared_ptr<UIImage>& image, uint64_t index) {
    setObjectForSegmentAtIndex(image, index);
}

void SKSegmentedControl::setObjectForSegmentAtIndex(const id& object, uint64_t index) {
    if (!holdsItemAt(index)) return;
    segments_->replaceObjectAtIndex(static_cast<std::size_t>(index), object ? object : NSNull::null());
    resetSegments();
}

void SKSegmentedControl::removeSegmentAtIndex(uint64_t index) {
    if (!holdsItemAt(index)) return;
    segments_->removeObjectAtIndex(static_cast<std::size_t>(index));
    resetSegments();
}

void SKSegmentedControl::removeAllSegments() {
    if (segments_) segments_->removeAllObjects();
    selectedSegmentIndex_ = -1;
    updateUI();
}

std::shared_ptr<NSString> SKSegmentedControl::titleForSegmentAtIndex(uint64_t index) const {
    return index < itemCount() ? as<NSString>(segments_->objectAtIndex(static_cast<std::size_t>(index))) : nullptr;
}

std::shared_ptr<UIImage> SKSegmentedControl::imageForSegmentAtIndex(uint64_t index) const {
    return index < itemCount() ? as<UIImage>(segments_->objectAtIndex(static_cast<std::size_t>(index))) : nullptr;
}

void SKSegmentedControl::takeImage(std::shared_ptr<UIImage>& held, const std::shared_ptr<UIImage>& image) {
    if (held == image) return;
    held = image;
    updateUI();
}

std::shared_ptr<UIImage> SKSegmentedControl::backgroundForTag(long tag, long count, bool selected) const {
    const std::shared_ptr<UIImage>* image;
    if (tag == 1) {
        image = selected ? &selectedImageLeft_ : &normalImageLeft_;
    } else if (tag == count) {
        image = selected ? &selectedImageRight_ : &normalImageRight_;
    } else {
        image = selected ? &selectedImageMiddle_ : &normalImageMiddle_;
    }
    // A nil image (a caller's, or a missing file) leaves the segment without a background.
    if (!*image) return nullptr;
    return (*image)->stretchableImageWithLeftCapWidth(tag == 1 ? kSKFirstSegmentCap : kSKOtherSegmentCap, 0);
}

void SKSegmentedControl::updateUI() {
    const std::vector<std::shared_ptr<UIView>> old = subviews();
    for (const auto& view : old) view->removeFromSuperview();
    buttons_.clear();
    if (separators_) separators_->removeAllObjects();
    indicatorArrow_.reset();

    const std::size_t count = itemCount();
    if (count < 2) return;
    numberOfSegments_ = count;

    // A width that is negative or not a number shares out nothing: every
    // segment lies at x 0, one point wide for the overlap, the last empty.
    float width = static_cast<float>(frame().size.width);
    if (!(width > 0)) width = 0;
    const float share = width / static_cast<float>(count);
    // The height is 30 by every setter; a frame that is no rectangle (a NaN
    // given to setFrame) reads back as the null rectangle, whose sides are not finite.
    const CGFloat frameHeight = frame().size.height;
    const CGFloat height = std::isfinite(frameHeight) ? frameHeight : kSKSegmentedControlHeight;
    float position = 0;
    const auto self = std::static_pointer_cast<SKSegmentedControl>(shared_from_this());
    for (std::size_t i = 0; i < count; ++i) {
        const float next = position + share;
        const float left = nearestWhole(position);
        const float overlap = i + 1 < count ? 1.0f : 0.0f;
        const long segmentWidth = static_cast<long>(nearestWhole(next) - left + overlap);
        position = next;

        const long tag = static_cast<long>(i) + 1;
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(left, 0, static_cast<CGFloat>(segmentWidth), height));
        const bool selected = selectedSegmentIndex_ == static_cast<int64_t>(i);
        button->setBackgroundImage(backgroundForTag(tag, static_cast<long>(count), selected), UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(kSKTitleFontSize));
        button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
        button->setTitleShadowColor(UIColor::whiteColor(), UIControlStateNormal);
        button->titleLabel()->setShadowOffset(CGSizeMake(0, 1));
        button->setTag(tag);
        button->setAdjustsImageWhenHighlighted(false);
        const id item = segments_->objectAtIndex(i);
        if (auto title = as<NSString>(item)) {
            button->setTitle(title, UIControlStateNormal);
        } else if (auto image = as<UIImage>(item)) {
            button->setImage(image, UIControlStateNormal);
        }
        button->addTarget(self, "segmentTapped:", UIControlEventTouchDown,
                          [](const id& target, const id& sender, const id&) {
                              if (auto control = as<SKSegmentedControl>(target))
                                  control->segmentTapped(as<UIButton>(sender));
                          });
        addSubview(button);
        buttons_.push_back(button);
    }
    // Compared before any tag is worked out: an index such as the 64-bit
    // maximum has no tag.
    if (selectedSegmentIndex_ >= 0 && static_cast<uint64_t>(selectedSegmentIndex_) < count)
        bringSubviewToFront(buttons_[static_cast<std::size_t>(selectedSegmentIndex_)].get());

    for (std::size_t i = 1; i < count; ++i) {
        const auto& button = buttons_[i];
        // The boundary at the left edge of segment i, between segments i - 1 and i.
        const bool nextToSelected =
            selectedSegmentIndex_ == static_cast<int64_t>(i) - 1 || selectedSegmentIndex_ == static_cast<int64_t>(i);
        const auto& image = nextToSelected ? selectedSeparator_ : normalSeparator_;
        auto separator = UIView::make<UIImageView>(CGRectZero);
        separator->setImage(image);
        const CGSize size = image ? image->size() : CGSizeZero;
        separator->setFrame(CGRectMake(button->frame().origin.x, button->frame().origin.y, size.width, size.height));
        addSubview(separator);
        separators_->addObject(separator);
    }

    // The arrow's left edge at the first segment's centre; added last, on top.
    const CGRect first = buttons_.front()->frame();
    const auto arrowImage = ORBImageNamed("indication_arrow.png");
    const CGSize arrowSize = arrowImage ? arrowImage->size() : CGSizeZero;
    indicatorArrow_ = UIView::make<UIImageView>(
        CGRectMake(CGRectGetMidX(first), CGRectGetMaxY(first) - 1.0, arrowSize.width, arrowSize.height));
    indicatorArrow_->setImage(arrowImage);
    addSubview(indicatorArrow_);
}

void SKSegmentedControl::segmentTapped(const std::shared_ptr<UIButton>& button) {
    // Only a segment of the current build: a stray sender (nil, another
    // button, a segment a rebuild threw away) has no place to show.
    if (!button || std::find(buttons_.begin(), buttons_.end(), button) == buttons_.end()) return;
    const long count = static_cast<long>(buttons_.size());
    const long tag = button->tag();

    deselectAllSegments();
    bringSubviewToFront(button.get());
    if (selectedSegmentIndex_ != tag - 1 || programmaticIndexChange_) {
        selectedSegmentIndex_ = tag - 1;
        programmaticIndexChange_ = false;
        sendActionsForControlEvents(UIControlEventValueChanged);
        // A listener that changed the items rebuilt the control: the tap ends
        // there, the new build already shows the state.
        if (std::find(buttons_.begin(), buttons_.end(), button) == buttons_.end()) return;
    }
    button->setBackgroundImage(backgroundForTag(tag, count, true), UIControlStateNormal);

    const std::size_t separatorCount = separators_->count();
    for (std::size_t i = 0; i < separatorCount; ++i) {
        auto separator = as<UIImageView>(separators_->objectAtIndex(i));
        separator->setImage(normalSeparator_);
        bringSubviewToFront(separator.get());
    }
    const auto select = [&](long entry) {
        if (entry >= 0 && static_cast<std::size_t>(entry) < separatorCount)
            as<UIImageView>(separators_->objectAtIndex(static_cast<std::size_t>(entry)))->setImage(selectedSeparator_);
    };
    if (tag == 1) {
        select(0);
    } else if (tag == count) {
        select(count - 2);
    } else {
        select(tag - 2);
        select(tag - 1);
    }

    moveArrowToXPosition(static_cast<float>(CGRectGetMidX(button->frame())));

    if (momentary_) {
        // The run loop holds the timer; the timer holds the control weakly, so
        // a control that goes first is left alone.
        std::weak_ptr<SKSegmentedControl> weak = std::static_pointer_cast<SKSegmentedControl>(shared_from_this());
        (void)NSTimer::scheduledTimerWithTimeInterval(kSKSegmentedControlMomentaryDelay, false,
                                                      [weak](const std::shared_ptr<NSTimer>&) {
                                                          if (auto control = weak.lock())
                                                              control->deselectAllSegments();
                                                      });
    }
}

void SKSegmentedControl::deselectAllSegments() {
    const long count = static_cast<long>(buttons_.size());
    for (const auto& button : buttons_)
        button->setBackgroundImage(backgroundForTag(button->tag(), count, false), UIControlStateNormal);
}

void SKSegmentedControl::moveArrowToXPosition(float x) {
    if (!indicatorArrow_) return;
    bringSubviewToFront(indicatorArrow_.get());
    const auto arrow = indicatorArrow_;
    UIView::animateWithDuration(kSKSegmentedControlArrowDuration, [arrow, x] {
        CGRect frame = arrow->frame();
        frame.origin.x = static_cast<CGFloat>(x) - frame.size.width / 2;
        arrow->setFrame(frame);
    });
}

void SKSegmentedControl::setSelectedSegmentIndex(int64_t index) {
    if (index == selectedSegmentIndex_) return;
    selectedSegmentIndex_ = index;
    programmaticIndexChange_ = true;
    // The range is the segments on screen: numberOfSegments may be stale (a
    // build of fewer than two items keeps it), and then no button has the tag.
    if (index >= 0 && static_cast<uint64_t>(index) < numberOfSegments_ &&
        static_cast<uint64_t>(index) < buttons_.size()) {
        segmentTapped(buttons_[static_cast<std::size_t>(index)]);
    }
}

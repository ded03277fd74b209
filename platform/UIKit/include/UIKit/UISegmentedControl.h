// Segmented controls: a row of equally wide segments, each a title or an
// image, of which at most one is selected.
//
// Touches: pressing a segment highlights it while the finger stays inside
// the control; lifting it inside selects that segment and sends value changed
// (once, and only when the selection changes, except that a momentary
// control sends it for every tap: its selected index is the tapped segment
// while the action runs and goes back to UISegmentedControlNoSegment right
// after, so it only ever shows the press). A disabled segment, or a disabled
// control, takes no selection. Setting selectedSegmentIndex from code sends
// nothing.
//
// Segments are kUISegmentedControlHeight high in the plain and bordered
// styles and kUISegmentedControlBarHeight in the bar style unless the frame
// says otherwise; the control draws itself in its tint (the bar style's
// default a blue-grey), the selected segment darker, a pressed one darker
// still, disabled segments faded. Titles are the bold system font, white in
// the bar style and dark grey otherwise. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "UIKit/UIControl.h"

class NSString;
class UIColor;
class UIImage;

enum UISegmentedControlStyle : long {
    UISegmentedControlStylePlain = 0,
    UISegmentedControlStyleBordered = 1,
    UISegmentedControlStyleBar = 2,
    UISegmentedControlStyleBezeled = 3,
};

inline constexpr long UISegmentedControlNoSegment = -1;
inline constexpr CGFloat kUISegmentedControlHeight = 44;
inline constexpr CGFloat kUISegmentedControlBarHeight = 30;
inline constexpr CGFloat kUISegmentedControlFontSize = 13;

class UISegmentedControl : public UIControl {
public:
    // A control with a segment per item: an NSString gives a titled segment,
    // a UIImage one with an image; anything else raises
    // NSInvalidArgumentException. Sized to fit its segments.
    static std::shared_ptr<UISegmentedControl> initWithItems(const std::vector<id>& items);

    std::string className() const override { return "UISegmentedControl"; }
    // A tap acts on the control whether or not it has targets.
    bool handlesTaps() const override { return isEnabled(); }

    void initWithFrame(CGRect frame) override;

    // Interface files (UIKit/UINibCoding.h).
    // The keys: segmentedControlStyle, momentary, tintColor (after
    // UIControl's) and segmentTitles, a segment for each title in order.
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    long numberOfSegments() const { return static_cast<long>(segments_.size()); }

    // Inserting at an index past the end appends; the selection stays on its
    // segment.
    void insertSegmentWithTitle(const std::shared_ptr<NSString>& title, long segment, bool animated);
    void insertSegmentWithImage(const std::shared_ptr<UIImage>& image, long segment, bool animated);
    // An index out of range does nothing; removing the selected segment
    // leaves no selection.
    void removeSegmentAtIndex(long segment, bool animated);
    void removeAllSegments();

    // Out of range: setters do nothing, getters answer nil.
    void setTitle(const std::shared_ptr<NSString>& title, long segment);
    std::shared_ptr<NSString> titleForSegmentAtIndex(long segment) const;
    void setImage(const std::shared_ptr<UIImage>& image, long segment);
    std::shared_ptr<UIImage> imageForSegmentAtIndex(long segment) const;
    void setEnabledForSegmentAtIndex(bool enabled, long segment);
    bool isEnabledForSegmentAtIndex(long segment) const;

    long selectedSegmentIndex() const { return selectedSegmentIndex_; }
    // UISegmentedControlNoSegment or a valid index; anything else raises
    // NSRangeException. Sends no event.
    void setSelectedSegmentIndex(long index);

    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary);

    UISegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(UISegmentedControlStyle style);
    // Nil: the style's colour.
    std::shared_ptr<UIColor> tintColor() const { return tintColor_; }
    void setTintColor(const std::shared_ptr<UIColor>& color);

    // The segment under a point in the control's bounds, or
    // UISegmentedControlNoSegment.
    long segmentAtPoint(CGPoint point) const;
    // Where the segment lies in the control's bounds (equal shares of the
    // width, rounded to pixels).
    CGRect rectForSegmentAtIndex(long segment) const;
    // The segment drawn pressed now, or UISegmentedControlNoSegment.
    long highlightedSegmentIndex() const { return pressedSegment_; }

    // Each segment as wide as its widest title or image plus padding, the
    // style's height.
    CGSize sizeThatFits(CGSize size) override;
    void drawRect(CGRect rect) override;

    bool beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
    bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                   const std::shared_ptr<UIEvent>& event) override;
    void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
    void cancelTrackingWithEvent(const std::shared_ptr<UIEvent>& event) override;

private:
    struct Segment {
        std::shared_ptr<NSString> title;
        std::shared_ptr<UIImage> image;
        bool enabled = true;
    };

    void insertSegment(Segment segment, long index);
    void setPressedSegment(long segment);

    std::vector<Segment> segments_;
    long selectedSegmentIndex_ = UISegmentedControlNoSegment;
    long pressedSegment_ = UISegmentedControlNoSegment;
    long trackedSegment_ = UISegmentedControlNoSegment;
    bool momentary_ = false;
    UISegmentedControlStyle style_ = UISegmentedControlStylePlain;
    std::shared_ptr<UIColor> tintColor_;
};

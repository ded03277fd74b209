// The app's own segmented control, drawn from bundle images: a row of equally
// wide custom buttons (the first, middle and last pieces with their own normal
// and selected backgrounds), an image separator on every boundary between
// neighbours (the selected variant on both sides of the selected segment), and
// an indicator arrow under the segments that slides to the one tapped.
//
// It differs from the platform's segmented control in these points:
// - it is always 30 points high, whatever frame a caller or a file gives;
// - the segments act on touch-down;
// - value changed is also sent when the selection is set from code (inside the
//   range) and whenever the items change (the selection is reset to -1 first);
// - a momentary control drops the selected look 0.2 s after a tap and keeps
//   the index, the separators and the arrow;
// - segment positions and widths are whole points and every segment but the
//   last overlaps its right neighbour by one point.
//
// The subviews (buttons tagged index + 1, separators, the arrow) are thrown
// away and made anew at every rebuild; the items, the images, the index and
// the flags persist. Fewer than two items show nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIControl.h"

class NSArray;
class NSMutableArray;
class NSString;
class UIButton;
class UIImage;
class UIImageView;

// The control's height, whatever the frame asks for.
inline constexpr CGFloat kSKSegmentedControlHeight = 30.0;
// How long a momentary control shows the tapped segment selected.
inline constexpr double kSKSegmentedControlMomentaryDelay = 0.2;
// How long the arrow takes to slide under a tapped segment.
inline constexpr double kSKSegmentedControlArrowDuration = 0.5;

class SKSegmentedControl : public UIControl {
public:
    std::string className() const override { return "SKSegmentedControl"; }

    // The frame with its height replaced by 30; clear background, the default
    // images, no selection, not momentary.
    void initWithFrame(CGRect frame) override;
    // The same defaults after the base's keys; the height set to 30.
    void initWithCoder(NSCoder& coder) override;
    // A control of zero width (height 30) with a mutable copy of the items
    // (nil: none), built at once. The reset sends value changed before anyone
    // can listen.
    static std::shared_ptr<SKSegmentedControl> initWithItems(const std::shared_ptr<NSArray>& items);

    // The items: a string is a title, an image an image; anything else (a
    // number, a dictionary, NSNull) gives a blank segment. Nil counts as none.
    const std::shared_ptr<NSMutableArray>& segments() const { return segments_; }
    // Another array than the one held is taken (not copied) and the control reset.
    void setSegments(const std::shared_ptr<NSMutableArray>& segments);

    // The item count of the last build with two or more items; 0 before that.
    // A build of fewer items leaves it as it was, so it may be larger than the
    // item count: the editing calls test their index against both.
    uint64_t numberOfSegments() const { return numberOfSegments_; }

    // -1 for none. Setting it: the same index does nothing; an index that
    // names a segment on screen selects it as a tap would (the look, the arrow
    // and one value-changed event); any other index (-5, past the end) is
    // stored without a change of look and without an event.
    int64_t selectedSegmentIndex() const { return selectedSegmentIndex_; }
    void setSelectedSegmentIndex(int64_t index);

    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }

    // The editing calls: each that changes the items resets the control
    // (index -1, value changed, rebuild). A nil title or image inserts or puts
    // a blank segment. An index beyond numberOfSegments or the item count
    // (insert) or at or beyond either (replace, remove) does nothing.
    void insertSegmentWithTitle(const std::shared_ptr<NSString>& title, uint64_t index);
    void insertSegmentWithImage(const std::shared_ptr<UIImage>& image, uint64_t index);
    void insertSegmentWithObject(const id& object, uint64_t index);
    void setTitleForSegmentAtIndex(const std::shared_ptr<NSString>& title, uint64_t index);
    void setImageForSegmentAtIndex(const std::shared_ptr<UIImage>& image, uint64_t index);
    void setObjectForSegmentAtIndex(const id& object, uint64_t index);
    void removeSegmentAtIndex(uint64_t index);
    // Empties the items, clears the selection and rebuilds, without an event.
    void removeAllSegments();
    // The item at the index when it is a string (an image); else nil.
    std::shared_ptr<NSString> titleForSegmentAtIndex(uint64_t index) const;
    std::shared_ptr<UIImage> imageForSegmentAtIndex(uint64_t index) const;

    // Clears the selection, sends value changed, then rebuilds.
    void resetSegments();

    // The backgrounds of the first, middle and last segments, and the
    // separators. Another image than the one held is taken and the control
    // rebuilt. Defaults: "normal_left.png", "normal_middle.png",
    // "normal_right.png", "selected_left.png", "selected_middle.png",
    // "selected_right.png", "normal_separator.png", "selected_separator.png".
    const std::shared_ptr<UIImage>& normalImageLeft() const { return normalImageLeft_; }
    void setNormalImageLeft(const std::shared_ptr<UIImage>& image) { takeImage(normalImageLeft_, image); }
    const std::shared_ptr<UIImage>& normalImageMiddle() const { return normalImageMiddle_; }
    void setNormalImageMiddle(const std::shared_ptr<UIImage>& image) { takeImage(normalImageMiddle_, image); }
    const std::shared_ptr<UIImage>& normalImageRight() const { return normalImageRight_; }
    void setNormalImageRight(const std::shared_ptr<UIImage>& image) { takeImage(normalImageRight_, image); }
    const std::shared_ptr<UIImage>& selectedImageLeft() const { return selectedImageLeft_; }
    void setSelectedImageLeft(const std::shared_ptr<UIImage>& image) { takeImage(selectedImageLeft_, image); }
    const std::shared_ptr<UIImage>& selectedImageMiddle() const { return selectedImageMiddle_; }
    void setSelectedImageMiddle(const std::shared_ptr<UIImage>& image) { takeImage(selectedImageMiddle_, image); }
    const std::shared_ptr<UIImage>& selectedImageRight() const { return selectedImageRight_; }
    void setSelectedImageRight(const std::shared_ptr<UIImage>& image) { takeImage(selectedImageRight_, image); }
    const std::shared_ptr<UIImage>& normalSeparator() const { return normalSeparator_; }
    void setNormalSeparator(const std::shared_ptr<UIImage>& image) { takeImage(normalSeparator_, image); }
    const std::shared_ptr<UIImage>& selectedSeparator() const { return selectedSeparator_; }
    void setSelectedSeparator(const std::shared_ptr<UIImage>& image) { takeImage(selectedSeparator_, image); }

    // One image view per boundary, left to right: entry k - 1 lies at the left
    // edge of segment k. Empty while the control shows nothing.
    const std::shared_ptr<NSMutableArray>& separators() const { return separators_; }
    // The arrow ("indication_arrow.png"), nil while the control shows nothing.
    const std::shared_ptr<UIImageView>& indicatorArrow() const { return indicatorArrow_; }

    // The height stays 30; then a rebuild.
    void setFrame(CGRect frame) override;

    // The rebuild: every subview goes; with two or more items the buttons,
    // separators and arrow are made anew for the current items, images and index.
    void updateUI();
    // What a touch-down on a segment button does (also the path of a selection
    // from code): the look, the event when the index changes, the arrow.
    void segmentTapped(const std::shared_ptr<UIButton>& button);
    // Every segment gets its normal background.
    void deselectAllSegments();
    // Slides the arrow in 0.5 s so that its centre is at x.
    void moveArrowToXPosition(float x);

private:
    void setDefaults();
    void takeImage(std::shared_ptr<UIImage>& held, const std::shared_ptr<UIImage>& image);
    // The background of the segment of that tag (1 ... count) in the look asked for.
    std::shared_ptr<UIImage> backgroundForTag(long tag, long count, bool selected) const;
    // Whether an editing call may touch the item at index (below both counts),
    // or insert there (at most both counts).
    bool holdsItemAt(uint64_t index) const;
    bool mayInsertAt(uint64_t index) const;
    std::size_t itemCount() const;

    std::shared_ptr<NSMutableArray> segments_;
    uint64_t numberOfSegments_ = 0;
    int64_t selectedSegmentIndex_ = -1;
    bool momentary_ = false;
    // Set by a selection from code, cleared once the tap path has sent its event.
    bool programmaticIndexChange_ = false;
    std::shared_ptr<UIImage> normalImageLeft_, normalImageMiddle_, normalImageRight_;
    std::shared_ptr<UIImage> selectedImageLeft_, selectedImageMiddle_, selectedImageRight_;
    std::shared_ptr<UIImage> normalSeparator_, selectedSeparator_;
    std::shared_ptr<NSMutableArray> separators_;
    std::shared_ptr<UIImageView> indicatorArrow_;
    // The segment buttons of the last build, in order (tag i + 1 at i). Kept
    // here rather than found by tag, so that a control whose own tag equals a
    // segment's never answers for that segment.
    std::vector<std::shared_ptr<UIButton>> buttons_;
};

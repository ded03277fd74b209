// Table cells: one row of a table. A cell is a view with a content view that
// subclasses (and interface files) fill, optional background views behind it,
// an accessory at the right and, in the four built-in styles, a text label,
// a detail label and an image view laid out by the cell.
//
// Making a cell: UITableViewCell::make<T>(style, reuseIdentifier, constructor
// arguments...) makes a T with std::make_shared and runs its init step,
// initWithStyle, which makes the content view in a frame of 320 x 44 points,
// on a white background.
// A cell read from an interface file keeps the file's reuseIdentifier, and
// the file's subviews of the cell are moved into its content view when the
// file is loaded (awakeFromNib), so their frames stay where the file put them.
//
// The styles' labels and image view are made on first use, as on the phone:
// a cell that never asks for them has none. Default has a text label and an
// image view; Value1, Value2 and Subtitle also a detail label, Value2 no image
// view. They are placed at every layout (see layoutSubviews).
//
// Selection and highlighting show the selected background view (made on first
// use for the blue and gray styles when none was set) and highlight every
// label and image view inside the content view; the none style shows nothing.
// The table drives them; a cell is also asked to show a red "Delete" button at
// its right edge when the user swipes its row, whose tap runs the action the
// table gave.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIView.h"

class NSString;
class UIButton;
class UIImageView;
class UILabel;

enum class UITableViewCellStyle : long {
    Default = 0,   // text label (left), optional image view
    Value1 = 1,    // text label left, detail label right-aligned at the right, in grey
    Value2 = 2,    // a narrow right-aligned text label in blue, detail label after it; no image
    Subtitle = 3,  // text label over a smaller detail label, optional image view
};

enum class UITableViewCellSelectionStyle : long {
    None = 0,
    Blue = 1,
    Gray = 2,
};

enum class UITableViewCellAccessoryType : long {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
};

// The layout of the built-in parts, in points.
inline constexpr CGFloat kUITableViewCellDefaultWidth = 320;
inline constexpr CGFloat kUITableViewCellDefaultHeight = 44;
// The space between the cell's edges and the labels, image view and accessory.
inline constexpr CGFloat kUITableViewCellMargin = 15;
// The space between the content view and the accessory.
inline constexpr CGFloat kUITableViewCellAccessoryGap = 10;
// Value2's text label column (right-aligned) and the gap before the detail label.
inline constexpr CGFloat kUITableViewCellValue2TextWidth = 67;
inline constexpr CGFloat kUITableViewCellValue2Gap = 6;
// How long an animated deselection fades the selected look out, and how long
// the delete button takes to slide in or out.
inline constexpr double kUITableViewCellFadeDuration = 0.3;

class UITableViewCell : public UIView {
public:
    UITableViewCell() = default;
    ~UITableViewCell() override;

    // Makes a T (UITableViewCell or a subclass) and runs its initWithStyle.
    template <class T = UITableViewCell, class... Args>
    static std::shared_ptr<T> make(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier,
                                   Args&&... args) {
        auto cell = std::make_shared<T>(std::forward<Args>(args)...);
        cell->initWithStyle(style, reuseIdentifier);
        return cell;
    }
    // The init step: a 320 x 44 cell of the style with its content view.
    // Subclasses call the base first. initWithFrame makes a default cell
    // without a reuse identifier in the frame given.
    virtual void initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier);
    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UITableViewCell"; }

    // Interface files (UIKit/UINibCoding.h).
    // The cell keys of an interface file: style, reuseIdentifier,
    // selectionStyle, accessoryType (after UIView's, with initWithStyle's
    // defaults for the keys not held).
    void initWithCoder(NSCoder& coder) override;
    // Moves the subviews the file gave the cell into the content view.
    void awakeFromNib() override;
    // (end of interface files)

    UITableViewCellStyle style() const { return style_; }
    // The identifier the table's reuse queue knows the cell by; nil for none.
    std::shared_ptr<NSString> reuseIdentifier() const { return reuseIdentifier_; }

    // The view subclasses add their subviews to; it fills the cell less the
    // accessory (see layoutSubviews).
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    // The built-in parts, made on first use (nil where the style has none).
    std::shared_ptr<UILabel> textLabel();
    std::shared_ptr<UILabel> detailTextLabel();
    std::shared_ptr<UIImageView> imageView();

    // Behind the content view, filling the cell; nil by default.
    std::shared_ptr<UIView> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<UIView>& view);
    // Over the background view while the cell is selected or highlighted; nil
    // until set, or until the blue or gray style first shows its own.
    std::shared_ptr<UIView> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(const std::shared_ptr<UIView>& view);

    // The accessory: a custom view wins over the type. The type's mark is
    // drawn by the cell (a chevron, an "i" in a circle with a chevron, a
    // check mark).
    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    std::shared_ptr<UIView> accessoryView() const { return accessoryView_; }
    void setAccessoryView(const std::shared_ptr<UIView>& view);

    // Blue by default.
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);

    // Selection and highlighting: either shows the selected look (the
    // selected background view and highlighted labels and image views in the
    // content view). Animated, a change that takes the look away fades the
    // selected background view out over kUITableViewCellFadeDuration.
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    // Called by the table before it hands the cell out again from its reuse
    // queue: drops the selection, the highlight and the delete button. The
    // content (texts, images) stays for the data source to replace.
    // Subclasses call the base.
    virtual void prepareForReuse();

    // The delete confirmation, driven by the table: showing slides the
    // content and accessory left and shows a red "Delete" button at the right
    // edge, full height; its tap runs the action (set by the table, before or
    // while showing). Hiding takes the button away. Animated, both take
    // kUITableViewCellFadeDuration.
    void setDeleteConfirmationAction(std::function<void()> action) { deleteAction_ = std::move(action); }
    void setShowingDeleteConfirmation(bool showing, bool animated);
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    // The button, made the first time it shows; nil before.
    std::shared_ptr<UIButton> deleteConfirmationButton() const { return deleteButton_; }

    // Places, in this order: the background views over the bounds; the
    // accessory kUITableViewCellMargin from the right edge, centred
    // vertically; the content view from the left edge to
    // kUITableViewCellAccessoryGap before the accessory (the whole width
    // without one), full height, shifted left by the delete button's width
    // while that shows; then, inside the content view, the built-in parts of
    // the style:
    //   image view: kUITableViewCellMargin from the left, its image's size,
    //     centred vertically;
    //   Default: text label from the margin (after the image, a margin past
    //     it) to a margin before the right edge, full height;
    //   Subtitle: text label over detail label, both from the same left
    //     edge, as a block centred vertically, each its font's line high;
    //   Value1: text label at the left and detail label right-aligned at the
    //     right, each as wide as its text (the text label gives way);
    //   Value2: text label right-aligned in a column of
    //     kUITableViewCellValue2TextWidth from the margin, detail label from
    //     kUITableViewCellValue2Gap after it to the margin.
    void layoutSubviews() override;

private:
    class Accessory;

    void makeContentView(CGRect frame);
    // Whether the selected look shows now (selected or highlighted, with a
    // selection style).
    bool showsSelectedLook() const {
        return selectionStyle_ != UITableViewCellSelectionStyle::None && (selected_ || highlighted_);
    }
    void updateSelectedLook(bool wasShowing, bool animated);
    std::shared_ptr<UIView> shownAccessory() const;
    std::shared_ptr<UILabel> makeLabel();
    void layoutBuiltInParts();

    UITableViewCellStyle style_ = UITableViewCellStyle::Default;
    std::shared_ptr<NSString> reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    // Whether selectedBackgroundView_ is the cell's own (made for the style).
    bool ownSelectedBackground_ = false;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::None;
    std::shared_ptr<UIView> accessoryView_;
    // The drawn mark of accessoryType_, made when a type is set.
    std::shared_ptr<UIView> accessoryMark_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    std::function<void()> deleteAction_;
    std::shared_ptr<UIButton> deleteButton_;
    bool showingDeleteConfirmation_ = false;
    // Read from an interface file and not yet awoken: its subviews go to the content view.
    bool fromFile_ = false;
};

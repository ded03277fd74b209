/*
 * Builds a table row out of a content view, labels and an image view made on first request, an
 * accessory at the right, backgrounds and a delete button. The initialisers create the content
 * view, and other parts are placed relative to it. State setters mark the layout stale or refresh
 * the selected look, and layoutSubviews then works from the outside in: backgrounds, delete
 * button, accessory, content view, and last the built-in parts inside it. Selection and
 * highlighting share one path, which compares the look before and after a change to decide whether
 * the selected background must go.
 */
#include "UIKit/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSCoder.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKitMainThread.h"

namespace {

// The built-in labels' fonts by style.
constexpr CGFloat kTextFontSize = 18;
constexpr CGFloat kSubtitleDetailFontSize = 12;
constexpr CGFloat kValue1FontSize = 17;
constexpr CGFloat kValue2FontSize = 15;
// Value1's gap between the text label and the detail label.
constexpr CGFloat kValue1Gap = 6;
constexpr CGFloat kDeleteTitleFontSize = 15;

std::shared_ptr<UIColor> value1DetailColor() { return UIColor::colorWithRed(142.0 / 255, 142.0 / 255, 147.0 / 255, 1); }
std::shared_ptr<UIColor> tintBlue() { return UIColor::colorWithRed(0, 122.0 / 255, 1, 1); }
std::shared_ptr<UIColor> chevronGrey() { return UIColor::colorWithRed(199.0 / 255, 199.0 / 255, 204.0 / 255, 1); }

// The selected backgrounds the styles make; dark enough for the built-in labels' white highlighted text.
std::shared_ptr<UIColor> selectedBackgroundColor(UITableViewCellSelectionStyle style) {
    // Any style other than Gray falls through to the blue.
    if (style == UITableViewCellSelectionStyle::Gray) return UIColor::colorWithWhite(0.55, 1);
    return UIColor::colorWithRed(0, 0.45, 0.93, 1);
}

// Rounded up so a fractional line height cannot give a frame shorter than the line: 21.48 becomes
// 22. The label must not be null.
CGFloat lineHeightOf(const UILabel& label) { return std::ceil(label.font()->lineHeight()); }

// A missing label, a label with null text and one with an empty string all count as having no
// text.
bool hasText(const std::shared_ptr<UILabel>& label) { return label && label->text() && label->text()->length() > 0; }

// The labels and image views at and below view, which the selected look highlights.
void highlightTree(UIView& view, bool highlighted) {
    // Recurses through the whole subtree, so labels nested in a caller's own containers change
    // too. The walk starts at the content view, which leaves the accessory and the delete button
    // untouched.
    if (auto* label = dynamic_cast<UILabel*>(&view)) label->setHighlighted(highlighted);
    if (auto* imageView = dynamic_cast<UIImageView*>(&view)) imageView->setHighlighted(highlighted);
    for (const auto& subview : view.subviews()) highlightTree(*subview, highlighted);
}

// The drawn marks of the accessory types, in points.
CGSize accessorySize(UITableViewCellAccessoryType type) {
    switch (type) {
        case UITableViewCellAccessoryType::None:
            return CGSizeZero;
        case UITableViewCellAccessoryType::DisclosureIndicator:
            return CGSizeMake(8, 13);
        case UITableViewCellAccessoryType::DetailDisclosureButton:
            // The 22 point circle, a margin, then the 8 point chevron. drawRect relies on this sum
            // when it places the chevron from the right edge.
            return CGSizeMake(22 + kUITableViewCellMargin + 8, 22);
        case UITableViewCellAccessoryType::Checkmark:
            return CGSizeMake(14, 11);
    }
    // Reached when type holds a value outside the enumerators; the mark then takes no room.
    return CGSizeZero;
}

// The points are inset so the 2 point stroke stays inside rect. For an 8 by 13 rect at the origin
// the line runs (1, 1), (6.5, 6.5), (1, 12).
void drawChevron(CGRect rect) {
    auto path = UIBezierPath::bezierPath();
    path->moveToPoint(CGPointMake(CGRectGetMinX(rect) + 1, CGRectGetMinY(rect) + 1));
    path->addLineToPoint(CGPointMake(CGRectGetMaxX(rect) - 1.5, CGRectGetMidY(rect)));
    path->addLineToPoint(CGPointMake(CGRectGetMinX(rect) + 1, CGRectGetMaxY(rect) - 1));
    path->setLineWidth(2);
    chevronGrey()->setStroke();
    path->stroke();
}

}  // namespace

// The mark of an accessory type, drawn.
class UITableViewCell::Accessory : public UIView {
public:
    // The type is fixed for the life of a mark; setAccessoryType makes a new mark rather than
    // changing this one.
    explicit Accessory(UITableViewCellAccessoryType type) : type_(type) {}
    void initWithFrame(CGRect frame) override {
        UIView::initWithFrame(frame);
        // The drawing covers just part of the bounds, so what lies behind has to be composited
        // through.
        setOpaque(false);
        // Keeps the mark out of hit testing, so a touch on it goes to the view behind.
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "UITableViewCellAccessory"; }
    void drawRect(CGRect) override {
        const CGRect b = bounds();
        switch (type_) {
            case UITableViewCellAccessoryType::None:
                return;
            case UITableViewCellAccessoryType::DisclosureIndicator:
                drawChevron(b);
                return;
            case UITableViewCellAccessoryType::Checkmark: {
                auto path = UIBezierPath::bezierPath();
                // In the 14 by 11 box from accessorySize the tick runs (1, 6.05), (5.32, 9.5),
                // (13, 1), which leaves room for half the line width at the edges.
                path->moveToPoint(CGPointMake(1, b.size.height * 0.55));
                path->addLineToPoint(CGPointMake(b.size.width * 0.38, b.size.height - 1.5));
                path->addLineToPoint(CGPointMake(b.size.width - 1, 1));
                path->setLineWidth(2);
                tintBlue()->setStroke();
                path->stroke();
                return;
            }
            case UITableViewCellAccessoryType::DetailDisclosureButton: {
                // An "i" in a circle, then the chevron.
                const CGRect circle = CGRectMake(1, 1, 20, 20);
                auto ring = UIBezierPath::bezierPathWithOvalInRect(circle);
                ring->setLineWidth(1.5);
                tintBlue()->setStroke();
                ring->stroke();
                tintBlue()->setFill();
                // The dot and the stem below it share the circle's centre line at x = 11: 9.75 +
                // 1.25 and 10 + 1.
                UIBezierPath::bezierPathWithOvalInRect(CGRectMake(9.75, 5.5, 2.5, 2.5))->fill();
                UIBezierPath::bezierPathWithRect(CGRectMake(10, 9.5, 2, 7.5))->fill();
                // Right-aligned and centred in height: with a height of 22 the chevron starts at y
                // = 4.5.
                drawChevron(CGRectMake(b.size.width - 8, (b.size.height - 13) / 2, 8, 13));
                return;
            }
        }
    }

private:
    UITableViewCellAccessoryType type_;
};

UITableViewCell::~UITableViewCell() = default;

void UITableViewCell::initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier) {
    UIKitCheckMainThread("UITableViewCell::initWithStyle");
    style_ = style;
    reuseIdentifier_ = reuseIdentifier;
    // The qualified call goes straight to the base class. Calling this class's own initWithFrame
    // as well would make a second content view.
    UIView::initWithFrame(CGRectMake(0, 0, kUITableViewCellDefaultWidth, kUITableViewCellDefaultHeight));
    setBackgroundColor(UIColor::whiteColor());
    makeContentView(bounds());
}

void UITableViewCell::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    makeContentView(bounds());
}

void UITableViewCell::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    // White is a fallback; a colour present in the archive is kept.
    if (!coder.containsValueForKey("backgroundColor")) setBackgroundColor(UIColor::whiteColor());
    if (auto style = UINibDecodeIntegerInRange(coder, "style", 0, 3))
        style_ = static_cast<UITableViewCellStyle>(*style);
    reuseIdentifier_ = UINibDecodeString(coder, "reuseIdentifier");
    // Has to come before setAccessoryType below, which inserts the mark relative to contentView_.
    makeContentView(bounds());
    if (auto selection = UINibDecodeIntegerInRange(coder, "selectionStyle", 0, 2)) {
        selectionStyle_ = static_cast<UITableViewCellSelectionStyle>(*selection);
    }
    if (auto accessory = UINibDecodeIntegerInRange(coder, "accessoryType", 0, 3)) {
        setAccessoryType(static_cast<UITableViewCellAccessoryType>(*accessory));
    }
    // Tells awakeFromNib that this cell may still hold decoded subviews to move.
    fromFile_ = true;
}

void UITableViewCell::awakeFromNib() {
    UIView::awakeFromNib();
    // Cells made in code skip the move, and clearing the flag makes it happen once, so views added
    // directly to the cell later stay where they are.
    if (!fromFile_) return;
    fromFile_ = false;
    // Copy first: moving a view changes the subviews.
    const std::vector<std::shared_ptr<UIView>> views = subviews();
    for (const auto& view : views) {
        // The cell's own parts remain its direct children because layoutSubviews places them in
        // the cell's coordinates. The content view must be skipped in any case, as it cannot be
        // added to itself.
        if (view == contentView_ || view == backgroundView_ || view == selectedBackgroundView_ ||
            view == accessoryView_ || view == accessoryMark_ || view == deleteButton_) {
            continue;
        }
        // Adding a view to a new parent also takes it out of the old one, so no separate removal
        // is needed.
        contentView_->addSubview(view);
    }
}

void UITableViewCell::makeContentView(CGRect frame) {
    contentView_ = UIView::make(frame);
    // Lets the normal and selected backgrounds, which sit behind it, show through.
    contentView_->setOpaque(false);
    addSubview(contentView_);
}

// The built-in parts.

std::shared_ptr<UILabel> UITableViewCell::makeLabel() {
    // The zero frame is temporary: setNeedsLayout below leads to layoutBuiltInParts, which gives
    // the label its real one.
    auto label = UIView::make<UILabel>(CGRectZero);
    label->setHighlightedTextColor(UIColor::whiteColor());
    // A label first requested while the cell looks selected has missed the walk in
    // updateSelectedLook, so it takes the current state here.
    label->setHighlighted(showsSelectedLook());
    contentView_->addSubview(label);
    setNeedsLayout();
    return label;
}

std::shared_ptr<UILabel> UITableViewCell::textLabel() {
    UIKitCheckMainThread("UITableViewCell::textLabel");
    // The style's font and colours are applied once, at creation, so later changes by the caller
    // are not overwritten by another call.
    if (!textLabel_) {
        textLabel_ = makeLabel();
        switch (style_) {
            case UITableViewCellStyle::Default:
            case UITableViewCellStyle::Subtitle:
                textLabel_->setFont(UIFont::systemFontOfSize(kTextFontSize));
                break;
            case UITableViewCellStyle::Value1:
                textLabel_->setFont(UIFont::systemFontOfSize(kValue1FontSize));
                break;
            case UITableViewCellStyle::Value2:
                textLabel_->setFont(UIFont::systemFontOfSize(kValue2FontSize));
                textLabel_->setTextColor(tintBlue());
                // Sets the text against the right side of the fixed-width column that
                // layoutBuiltInParts gives this label.
                textLabel_->setTextAlignment(NSTextAlignmentRight);
                break;
        }
    }
    return textLabel_;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() {
    UIKitCheckMainThread("UITableViewCell::detailTextLabel");
    // The Default style has no detail label, so callers get null for it.
    if (!detailTextLabel_ && style_ != UITableViewCellStyle::Default) {
        detailTextLabel_ = makeLabel();
        switch (style_) {
            case UITableViewCellStyle::Default:
                break;
            case UITableViewCellStyle::Subtitle:
                detailTextLabel_->setFont(UIFont::systemFontOfSize(kSubtitleDetailFontSize));
                break;
            case UITableViewCellStyle::Value1:
                detailTextLabel_->setFont(UIFont::systemFontOfSize(kValue1FontSize));
                detailTextLabel_->setTextColor(value1DetailColor());
                detailTextLabel_->setTextAlignment(NSTextAlignmentRight);
                break;
            case UITableViewCellStyle::Value2:
                detailTextLabel_->setFont(UIFont::systemFontOfSize(kValue2FontSize));
                break;
        }
    }
    return detailTextLabel_;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView() {
    UIKitCheckMainThread("UITableViewCell::imageView");
    // Value2 has no image view and returns null. For the other styles, asking for the view creates
    // it, but it takes no room until it has an image.
    if (!imageView_ && style_ != UITableViewCellStyle::Value2) {
        imageView_ = UIView::make<UIImageView>(CGRectZero);
        imageView_->setHighlighted(showsSelectedLook());
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

// Background views and the accessory.

void UITableViewCell::setBackgroundView(const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UITableViewCell::setBackgroundView");
    if (view == backgroundView_) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    // Index 0 puts it behind the other subviews, the selected background included.
    if (view) insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UITableViewCell::setSelectedBackgroundView");
    if (view == selectedBackgroundView_) return;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = view;
    // The view now belongs to the caller, so setSelectionStyle must not recolour it.
    ownSelectedBackground_ = false;
    // While the cell does not look selected the view is just stored; updateSelectedLook inserts it
    // when needed. After null is stored, that method builds a background of its own.
    if (view && showsSelectedLook()) insertSubviewBelow(view, contentView_.get());
    setNeedsLayout();
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    UIKitCheckMainThread("UITableViewCell::setAccessoryType");
    if (type == accessoryType_) return;
    accessoryType_ = type;
    if (accessoryMark_) accessoryMark_->removeFromSuperview();
    accessoryMark_ = nullptr;
    if (type != UITableViewCellAccessoryType::None) {
        const CGSize size = accessorySize(type);
        accessoryMark_ = UIView::make<Accessory>(CGRectMake(0, 0, size.width, size.height), type);
        // The mark is made even when a custom accessory view hides it, so it is ready if that view
        // is later cleared.
        if (!accessoryView_) insertSubviewAbove(accessoryMark_, contentView_.get());
    }
    setNeedsLayout();
}

void UITableViewCell::setAccessoryView(const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UITableViewCell::setAccessoryView");
    if (view == accessoryView_) return;
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = view;
    if (view) {
        // Taken off screen but still held in accessoryMark_, which lets the branch below bring it
        // back when the custom view is set to null.
        if (accessoryMark_) accessoryMark_->removeFromSuperview();
        insertSubviewAbove(view, contentView_.get());
    } else if (accessoryMark_) {
        insertSubviewAbove(accessoryMark_, contentView_.get());
    }
    setNeedsLayout();
}

std::shared_ptr<UIView> UITableViewCell::shownAccessory() const {
    // The custom view wins over the drawn mark. The result is null when there is neither.
    return accessoryView_ ? accessoryView_ : accessoryMark_;
}

// Selection.

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style) {
    UIKitCheckMainThread("UITableViewCell::setSelectionStyle");
    if (style == selectionStyle_) return;
    // Must be read before the state changes, since updateSelectedLook can work out the new look
    // but not the old one. The two setters below follow the same order.
    const bool wasShowing = showsSelectedLook();
    selectionStyle_ = style;
    // Recolours just a background the cell made itself, never one supplied by the caller.
    if (ownSelectedBackground_ && selectedBackgroundView_) {
        selectedBackgroundView_->setBackgroundColor(selectedBackgroundColor(style));
    }
    updateSelectedLook(wasShowing, false);
}

void UITableViewCell::setSelected(bool selected, bool animated) {
    UIKitCheckMainThread("UITableViewCell::setSelected");
    const bool wasShowing = showsSelectedLook();
    selected_ = selected;
    updateSelectedLook(wasShowing, animated);
}

void UITableViewCell::setHighlighted(bool highlighted, bool animated) {
    UIKitCheckMainThread("UITableViewCell::setHighlighted");
    const bool wasShowing = showsSelectedLook();
    highlighted_ = highlighted;
    updateSelectedLook(wasShowing, animated);
}

void UITableViewCell::updateSelectedLook(bool wasShowing, bool animated) {
    const bool showing = showsSelectedLook();
    // Runs even when the look has not changed, which also corrects labels and image views added to
    // the content view since the last call.
    highlightTree(*contentView_, showing);
    if (showing) {
        if (!selectedBackgroundView_) {
            selectedBackgroundView_ = UIView::make(bounds());
            selectedBackgroundView_->setBackgroundColor(selectedBackgroundColor(selectionStyle_));
            ownSelectedBackground_ = true;
        }
        // A fade still running from an earlier deselection ends here.
        selectedBackgroundView_->layer()->removeAllAnimations();
        // A deselection fade leaves the alpha at 0, so it is restored before the view is shown
        // again.
        selectedBackgroundView_->setAlpha(1);
        selectedBackgroundView_->setFrame(bounds());
        if (selectedBackgroundView_->superview().get() != this) {
            insertSubviewBelow(selectedBackgroundView_, contentView_.get());
        }
        return;
    }
    // Needs a change from showing to not showing. A second deselecting call during a fade
    // therefore returns here and lets the fade finish, even if that call is not animated.
    if (!wasShowing || !selectedBackgroundView_ || selectedBackgroundView_->superview().get() != this) return;
    if (!animated) {
        selectedBackgroundView_->removeFromSuperview();
        return;
    }
    // Weak references keep a pending completion from extending the life of the cell or of a
    // background that has been replaced.
    std::weak_ptr<UITableViewCell> weakCell = std::static_pointer_cast<UITableViewCell>(selfView());
    std::weak_ptr<UIView> weakFading = selectedBackgroundView_;
    UIView::animateWithDuration(
        kUITableViewCellFadeDuration, 0, UIViewAnimationOptionAllowUserInteraction,
        [fading = selectedBackgroundView_] { fading->setAlpha(0); },
        [weakCell, weakFading](bool) {
            auto cell = weakCell.lock();
            auto fading = weakFading.lock();
            // The cell may have been selected again or given another background during the fade;
            // removing the view then would undo the newer state.
            if (!cell || !fading || cell->showsSelectedLook() || fading != cell->selectedBackgroundView_) return;
            fading->removeFromSuperview();
            // Restores the alpha for the next time this view is shown.
            fading->setAlpha(1);
        });
}

void UITableViewCell::prepareForReuse() {
    UIKitCheckMainThread("UITableViewCell::prepareForReuse");
    // All three resets are unanimated. Text, image and accessory stay as the last use left them,
    // so whoever reuses the cell has to set them again.
    setHighlighted(false, false);
    setSelected(false, false);
    setShowingDeleteConfirmation(false, false);
}

// The delete confirmation.

void UITableViewCell::setShowingDeleteConfirmation(bool showing, bool animated) {
    UIKitCheckMainThread("UITableViewCell::setShowingDeleteConfirmation");
    if (showing == showingDeleteConfirmation_) return;
    // Lay out the current places first, so an animation starts from them.
    layoutIfNeeded();
    showingDeleteConfirmation_ = showing;
    if (showing) {
        // The button is kept after hiding and reused, so its title, colours and action are set up
        // once.
        if (!deleteButton_) {
            deleteButton_ = UIView::make<UIButton>(CGRectZero);
            deleteButton_->setBackgroundColor(UIColor::colorWithRed(1, 59.0 / 255, 48.0 / 255, 1));
            deleteButton_->setTitle("Delete", UIControlStateNormal);
            deleteButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
            deleteButton_->titleLabel()->setFont(UIFont::systemFontOfSize(kDeleteTitleFontSize));
            // The cell owns the button and the button owns this handler; a strong reference here
            // would form a cycle and keep the cell alive.
            std::weak_ptr<UITableViewCell> weakCell = std::static_pointer_cast<UITableViewCell>(selfView());
            deleteButton_->addTarget(selfView(), "deleteConfirmationTapped", UIControlEventTouchUpInside,
                                     [weakCell](const id&, const id&, const id&) {
                                         auto cell = weakCell.lock();
                                         // A tap that lands while the button is closing is
                                         // ignored, because the flag is already false by then.
                                         if (!cell || !cell->showingDeleteConfirmation_ || !cell->deleteAction_) return;
                                         // The action may drop the cell's last owner.
                                         auto action = cell->deleteAction_;
                                         action();
                                     });
        }
        const CGSize title = deleteButton_->titleLabel()->sizeThatFits(CGSizeZero);
        // layoutSubviews computes the open width with the same formula. The two must agree, or the
        // button would jump at the next layout.
        const CGFloat width = std::ceil(title.width) + 2 * kUITableViewCellMargin;
        const CGRect b = bounds();
        // Starts at the right edge, narrowed to nothing, and opens to its width.
        deleteButton_->setFrame(CGRectMake(b.size.width, 0, animated ? 0 : width, b.size.height));
        // Stops the title from spilling out while the button is narrower than its text.
        deleteButton_->setClipsToBounds(true);
        addSubview(deleteButton_);
    }
    setNeedsLayout();
    if (!animated) {
        // Removing the button before the layout matters: layoutSubviews shifts the content only
        // while the button is a subview.
        if (!showing && deleteButton_) deleteButton_->removeFromSuperview();
        layoutIfNeeded();
        return;
    }
    // When closing, the button stays in place so layoutSubviews can narrow it to zero inside the
    // animation; the completion then removes it.
    std::weak_ptr<UITableViewCell> weakCell = std::static_pointer_cast<UITableViewCell>(selfView());
    UIView::animateWithDuration(
        kUITableViewCellFadeDuration, 0, UIViewAnimationOptionAllowUserInteraction, [this] { layoutIfNeeded(); },
        [weakCell](bool) {
            auto cell = weakCell.lock();
            // Checks the flag again, because the confirmation may have been reopened before the
            // closing animation ended.
            if (cell && !cell->showingDeleteConfirmation_ && cell->deleteButton_)
                cell->deleteButton_->removeFromSuperview();
        });
}

// Layout.

void UITableViewCell::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);

    // How far the content and accessory slide left to make room for the delete button; 0 when
    // there is none.
    CGFloat shift = 0;
    if (deleteButton_ && deleteButton_->superview().get() == this) {
        const CGSize title = deleteButton_->titleLabel()->sizeThatFits(CGSizeZero);
        const CGFloat width = showingDeleteConfirmation_ ? std::ceil(title.width) + 2 * kUITableViewCellMargin : 0;
        deleteButton_->setFrame(CGRectMake(b.size.width - width, 0, width, b.size.height));
        shift = width;
    }

    CGFloat contentWidth = b.size.width;
    if (auto accessory = shownAccessory()) {
        const CGSize size = accessory->frame().size;
        // Leaves out the shift, so the content width computed from x below is the same with and
        // without the delete button.
        const CGFloat x = b.size.width - kUITableViewCellMargin - size.width;
        accessory->setFrame(
            CGRectMake(x - shift, std::round((b.size.height - size.height) / 2), size.width, size.height));
        // An accessory wider than the cell would make this negative, so it stops at 0.
        contentWidth = std::max<CGFloat>(0, x - kUITableViewCellAccessoryGap);
    }
    // The content moves without being squeezed: with a 74 point button and no accessory, a 320
    // point cell puts it at x = -74, still 320 wide, and text does not reflow.
    contentView_->setFrame(CGRectMake(-shift, 0, contentWidth, b.size.height));
    // Comes after the content view's frame is set, since the parts are measured against its
    // bounds.
    layoutBuiltInParts();
}

void UITableViewCell::layoutBuiltInParts() {
    const CGSize content = contentView_->bounds().size;
    const CGFloat right = content.width - kUITableViewCellMargin;
    CGFloat textX = kUITableViewCellMargin;
    if (imageView_) {
        // Without an image the size is zero, and textX stays at the plain margin instead of
        // leaving an empty gap.
        const CGSize size = imageView_->image() ? imageView_->sizeThatFits(CGSizeZero) : CGSizeZero;
        imageView_->setFrame(CGRectMake(kUITableViewCellMargin, std::round((content.height - size.height) / 2),
                                        size.width, size.height));
        if (size.width > 0) textX = kUITableViewCellMargin + size.width + kUITableViewCellMargin;
    }
    auto centredY = [&](CGFloat height) { return std::round((content.height - height) / 2); };
    switch (style_) {
        case UITableViewCellStyle::Default:
            if (textLabel_)
                textLabel_->setFrame(CGRectMake(textX, 0, std::max<CGFloat>(0, right - textX), content.height));
            break;
        case UITableViewCellStyle::Subtitle: {
            // The labels with text make a block centred vertically.
            const CGFloat textHeight = hasText(textLabel_) ? lineHeightOf(*textLabel_) : 0;
            const CGFloat detailHeight = hasText(detailTextLabel_) ? lineHeightOf(*detailTextLabel_) : 0;
            // With line heights 22 and 15 in a 44 point row, top is round(3.5) = 4, so the text
            // starts at 4 and the detail at 26. A label without text counts as 0, which centres
            // the other one alone.
            const CGFloat top = centredY(textHeight + detailHeight);
            const CGFloat width = std::max<CGFloat>(0, right - textX);
            if (textLabel_) textLabel_->setFrame(CGRectMake(textX, top, width, textHeight));
            if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(textX, top + textHeight, width, detailHeight));
            break;
        }
        case UITableViewCellStyle::Value1: {
            CGFloat detailLeft = right;
            if (detailTextLabel_) {
                const CGFloat height = lineHeightOf(*detailTextLabel_);
                // The detail label is measured first and may take all the width right of textX;
                // the text label gets what remains.
                const CGFloat width = std::min(std::ceil(detailTextLabel_->sizeThatFits(CGSizeZero).width),
                                               std::max<CGFloat>(0, right - textX));
                detailLeft = right - width;
                detailTextLabel_->setFrame(CGRectMake(detailLeft, centredY(height), width, height));
            }
            if (textLabel_) {
                const CGFloat height = lineHeightOf(*textLabel_);
                // With right = 300, textX = 15 and a detail width of 80, detailLeft is 220 and the
                // room is 220 - 6 - 15 = 199. An empty detail label reserves no gap.
                const CGFloat room = hasText(detailTextLabel_) ? detailLeft - kValue1Gap - textX : right - textX;
                // If the detail fills the line, room is -6. Raising the upper bound to 0 keeps it
                // from falling below the lower one, which std::clamp requires.
                const CGFloat width = std::clamp(std::ceil(textLabel_->sizeThatFits(CGSizeZero).width), CGFloat(0),
                                                 std::max<CGFloat>(0, room));
                textLabel_->setFrame(CGRectMake(textX, centredY(height), width, height));
            }
            break;
        }
        case UITableViewCellStyle::Value2: {
            // The detail column starts at a fixed x whatever the text label holds, or even if
            // there is none, so details line up from row to row.
            const CGFloat detailX =
                kUITableViewCellMargin + kUITableViewCellValue2TextWidth + kUITableViewCellValue2Gap;
            if (textLabel_) {
                const CGFloat height = lineHeightOf(*textLabel_);
                textLabel_->setFrame(
                    CGRectMake(kUITableViewCellMargin, centredY(height), kUITableViewCellValue2TextWidth, height));
            }
            if (detailTextLabel_) {
                const CGFloat height = lineHeightOf(*detailTextLabel_);
                detailTextLabel_->setFrame(
                    CGRectMake(detailX, centredY(height), std::max<CGFloat>(0, right - detailX), height));
            }
            break;
        }
    }
}

/*
 * Stacks a title and buttons into a sheet that slides up from the bottom edge of a view's area of
 * the screen. A button is known by its place in buttons_, and the cancel and destructive indexes
 * refer to those places. Showing opens an alert window, has arrange size and fill the sheet, then
 * animates it in. Taps and dismissWithClickedButtonIndex both end in dismiss, which slides the
 * sheet out and closes the window. visible_ and dismissing_ keep a second showing or dismissal
 * from starting in between.
 */
#include "UIKit/UIActionSheet.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIAlertWindow.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

namespace {

// The padding at the sheet's edges. The title is inset by twice as much on each side, so its width
// is the sheet's less 4 * kMargin.
constexpr CGFloat kMargin = 8;
constexpr CGFloat kTitleTop = 10;
constexpr CGFloat kTitleBottom = 10;
// The gap above the cancel button.
constexpr CGFloat kCancelGap = 8;

bool isBlack(UIActionSheetStyle style) {
    return style == UIActionSheetStyle::BlackTranslucent || style == UIActionSheetStyle::BlackOpaque;
}

}  // namespace

UIActionSheet::~UIActionSheet() = default;

void UIActionSheet::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setOpaque(false);
    // The label has to exist before styleButtons, which sets its colour, and before setTitle,
    // which sets its text.
    titleLabel_ = UIView::make<UILabel>(CGRectZero);
    titleLabel_->setFont(UIFont::systemFontOfSize(13));
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(NSLineBreakByWordWrapping);
    titleLabel_->setBackgroundColor(nullptr);
    addSubview(titleLabel_);
    styleButtons();
}

void UIActionSheet::initWithTitle(const std::shared_ptr<NSString>& title,
                                  const std::shared_ptr<UIActionSheetDelegate>& delegate,
                                  const std::shared_ptr<NSString>& cancelButtonTitle,
                                  const std::shared_ptr<NSString>& destructiveButtonTitle,
                                  const std::vector<std::shared_ptr<NSString>>& otherButtonTitles) {
    // Checked before anything is built, so a nil title raises without leaving a half-filled sheet.
    for (const auto& other : otherButtonTitles)
        if (!other) NSException::raise(NSInvalidArgumentException, "UIActionSheet: an other button title is nil");
    initWithFrame(CGRectZero);
    setTitle(title);
    setDelegate(delegate);
    // The order of adding settles the indexes: a destructive button, two others and a cancel
    // button get 0, 1, 2 and 3. Without the destructive title the others start at 0 and cancel is
    // 2.
    if (destructiveButtonTitle) setDestructiveButtonIndex(addButtonWithTitle(destructiveButtonTitle));
    for (const auto& other : otherButtonTitles) addButtonWithTitle(other);
    if (cancelButtonTitle) setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
}

void UIActionSheet::setTitle(const std::shared_ptr<NSString>& title) {
    UIKitCheckMainThread("UIActionSheet setTitle");
    title_ = title;
    titleLabel_->setText(title);
}

void UIActionSheet::setActionSheetStyle(UIActionSheetStyle style) {
    UIKitCheckMainThread("UIActionSheet setActionSheetStyle");
    // A number outside the enum matches no case and reaches the exception with style_ unchanged.
    switch (style) {
        case UIActionSheetStyle::Automatic:
        case UIActionSheetStyle::Default:
        case UIActionSheetStyle::BlackTranslucent:
        case UIActionSheetStyle::BlackOpaque:
            style_ = style;
            styleButtons();
            return;
    }
    NSException::raise(NSInvalidArgumentException,
                       "UIActionSheet setActionSheetStyle: " + std::to_string(static_cast<long>(style)) +
                           " is not an action sheet style");
}

long UIActionSheet::addButtonWithTitle(const std::shared_ptr<NSString>& title) {
    UIKitCheckMainThread("UIActionSheet addButtonWithTitle");
    // The new button's index is the count before it is added. The button keeps this number and
    // reports it when tapped, so inserting or removing buttons elsewhere in buttons_ would make
    // taps report the wrong one.
    const long index = numberOfButtons();
    auto button =
        UIAlertMakeButton(title, "UIActionSheet addButtonWithTitle", selfView(), index,
                          [](UIView& owner, long tapped) { static_cast<UIActionSheet&>(owner).buttonTapped(tapped); });
    buttons_.push_back(button);
    addSubview(button);
    styleButtons();
    return index;
}

std::shared_ptr<NSString> UIActionSheet::buttonTitleAtIndex(long buttonIndex) const {
    return UIAlertButtonTitle(buttons_, buttonIndex);
}

void UIActionSheet::setCancelButtonIndex(long buttonIndex) {
    UIKitCheckMainThread("UIActionSheet setCancelButtonIndex");
    UIAlertCheckButtonIndex("UIActionSheet setCancelButtonIndex", buttonIndex, numberOfButtons());
    cancelButtonIndex_ = buttonIndex;
    styleButtons();
}

void UIActionSheet::setDestructiveButtonIndex(long buttonIndex) {
    UIKitCheckMainThread("UIActionSheet setDestructiveButtonIndex");
    UIAlertCheckButtonIndex("UIActionSheet setDestructiveButtonIndex", buttonIndex, numberOfButtons());
    destructiveButtonIndex_ = buttonIndex;
    styleButtons();
}

long UIActionSheet::firstOtherButtonIndex() const {
    // With the destructive button at 0 and cancel at 3 this returns 1. It returns -1 when there
    // are no other buttons.
    for (long index = 0; index < numberOfButtons(); ++index)
        if (index != cancelButtonIndex_ && index != destructiveButtonIndex_) return index;
    return -1;
}

// Sets every colour and font again from the current style and indexes, so that a button which
// stops being the cancel or destructive one loses that look.
void UIActionSheet::styleButtons() {
    const bool black = isBlack(style_);
    setBackgroundColor(style_ == UIActionSheetStyle::BlackOpaque        ? UIColor::blackColor()
                       : style_ == UIActionSheetStyle::BlackTranslucent ? UIColor::colorWithWhite(0, 0.8)
                                                                        : UIColor::colorWithWhite(0.97, 0.95));
    titleLabel_->setTextColor(black ? UIColor::colorWithWhite(0.75, 1) : UIColor::colorWithWhite(0.45, 1));
    for (long index = 0; index < numberOfButtons(); ++index) {
        const auto& button = buttons_[static_cast<std::size_t>(index)];
        const bool destructive = index == destructiveButtonIndex_;
        // The destructive red goes before the style's colour. A button that is both destructive
        // and cancel is red and bold.
        button->setTitleColor(destructive ? UIColor::colorWithRed(1, 0.23, 0.19, 1)
                              : black     ? UIColor::whiteColor()
                                          : nullptr,
                              UIControlStateNormal);
        button->titleLabel()->setFont(index == cancelButtonIndex_ ? UIFont::boldSystemFontOfSize(20)
                                                                  : UIFont::systemFontOfSize(20));
    }
}

// Only the width of size counts, and 0 is taken as 320. An untitled sheet with three buttons, one
// of them cancel, is 8 + 3 * kUIAlertButtonHeight + 8 + 8 high: both margins and the gap above
// cancel.
CGSize UIActionSheet::sizeThatFits(CGSize size) {
    const CGFloat width = size.width > 0 ? size.width : 320;
    CGFloat height = kMargin;
    if (title_ && title_->length() > 0)
        height += kTitleTop + std::ceil(titleLabel_->sizeThatFits(CGSizeMake(width - 4 * kMargin, 10000)).height) +
                  kTitleBottom;
    for (long index = 0; index < numberOfButtons(); ++index)
        height += kUIAlertButtonHeight + (index == cancelButtonIndex_ ? kCancelGap : 0);
    return CGSizeMake(width, height + kMargin);
}

// Repeats the sums of sizeThatFits while placing the parts. The two must stay in step, since the
// height of a sheet that doesn't scroll comes from there and the positions from here.
void UIActionSheet::arrange(CGFloat width, CGFloat maxHeight) {
    const CGSize size = sizeThatFits(CGSizeMake(width, 0));
    CGFloat y = kMargin;
    if (title_ && title_->length() > 0) {
        const CGFloat height = std::ceil(titleLabel_->sizeThatFits(CGSizeMake(width - 4 * kMargin, 10000)).height);
        titleLabel_->setFrame(CGRectMake(2 * kMargin, y + kTitleTop, width - 4 * kMargin, height));
        y += kTitleTop + height + kTitleBottom;
    } else {
        titleLabel_->setFrame(CGRectZero);
    }
    const bool scrolls = size.height > maxHeight;
    const CGFloat cancelPart = cancelButtonIndex_ >= 0 ? kCancelGap + kUIAlertButtonHeight : 0;
    // Too many buttons: the sheet takes the height it has, the others scroll
    // in a view of their own above the cancel button, which stays in place.
    // The list shows at least one button even under a very long title.
    const CGFloat listHeight =
        scrolls ? std::max(kUIAlertButtonHeight, maxHeight - y - cancelPart - kMargin)
                : static_cast<CGFloat>(numberOfButtons() - (cancelButtonIndex_ >= 0 ? 1 : 0)) * kUIAlertButtonHeight;
    // A scrolling sheet comes out at maxHeight: with 300, no title and no cancel button, the list
    // gets 300 - 8 - 8 = 284 and the sum is 8 + 284 + 8. It is higher only when the list is held
    // at its minimum of one button.
    const CGFloat height = scrolls ? y + listHeight + cancelPart + kMargin : size.height;
    setBounds(CGRectMake(0, 0, width, height));
    if (scrolls) {
        if (!scrollView_) {
            scrollView_ = UIView::make<UIScrollView>(CGRectZero);
            scrollView_->setBackgroundColor(nullptr);
        }
        scrollView_->setFrame(CGRectMake(0, y, width, listHeight));
        addSubview(scrollView_);
    } else if (scrollView_) {
        // Buttons still inside it are taken back into the sheet by the loop below. The view itself
        // is kept for the next time the list has to scroll.
        scrollView_->removeFromSuperview();
    }
    const auto list = scrolls ? std::static_pointer_cast<UIView>(scrollView_) : selfView();
    // Stacked in index order, the cancel button apart at the bottom.
    CGFloat listY = scrolls ? 0 : y;
    for (long index = 0; index < numberOfButtons(); ++index) {
        if (index == cancelButtonIndex_) continue;
        const auto& button = buttons_[static_cast<std::size_t>(index)];
        // Buttons change parent only when the sheet has switched between scrolling and not
        // scrolling.
        if (button->superview() != list) list->addSubview(button);
        button->setFrame(CGRectMake(kMargin, listY, width - 2 * kMargin, kUIAlertButtonHeight));
        listY += kUIAlertButtonHeight;
    }
    if (scrolls) {
        // After the loop listY has counted from 0 over the listed buttons, so it is the content's
        // full height.
        scrollView_->setContentSize(CGSizeMake(width, listY));
        scrollView_->setContentOffset(CGPointZero);
    }
    if (cancelButtonIndex_ >= 0) {
        const auto& cancel = buttons_[static_cast<std::size_t>(cancelButtonIndex_)];
        // A button made the cancel button after an earlier scrolling layout may still be in the
        // scroll view.
        if (cancel->superview().get() != this) addSubview(cancel);
        cancel->setFrame(CGRectMake(kMargin, y + listHeight + kCancelGap, width - 2 * kMargin, kUIAlertButtonHeight));
    }
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UIActionSheet showInView");
    if (!view || !view->window())
        NSException::raise(NSInvalidArgumentException, "UIActionSheet showInView: the view is in no window");
    if (visible_) return;
    // The bottom edge of the view's area of the screen.
    const auto viewWindow = view->window();
    // The sheet goes into another window, so the view's bounds are taken to its own window and
    // from there to the screen's space.
    const CGRect onScreen =
        viewWindow->convertRectToWindow(view->convertRectToView(view->bounds(), viewWindow.get()), nullptr);
    visible_ = true;
    // The animation blocks hold this pointer, which keeps the sheet alive until they are done.
    const auto self = std::static_pointer_cast<UIActionSheet>(selfView());
    // Opened before the layout because the window's width is the sheet's width.
    const auto window = UIAlertWindow::open(self);
    const CGFloat width = window->bounds().size.width;
    const CGFloat bottom = CGRectGetMaxY(onScreen);
    // The sheet may rise as far as the status bar's bottom edge.
    const auto application = UIApplication::sharedApplication();
    const CGRect statusBar = application ? application->statusBarFrame() : CGRectZero;
    // A bar of 320 by 20 at the top of a window 320 wide gives 20. A bar that lies lower or is
    // narrower than the window gives 0 and takes no room from the sheet.
    const CGFloat top = statusBar.origin.y <= 0 && statusBar.size.width >= width ? CGRectGetMaxY(statusBar) : 0;
    arrange(width, bottom - top);
    const CGFloat height = bounds().size.height;
    setFrame(CGRectMake(0, bottom - height, width, height));
    // The sheet already has its final size and place when the delegate is told, but hasn't yet
    // been moved down for the slide.
    if (auto delegate = this->delegate()) delegate->willPresentActionSheet(*this);
    // Slide up from below the view's bottom edge to where it is now.
    const CGPoint shown = center();
    // With the bottom at 480 and a height of 200, the centre moves from 380 to 580, which puts the
    // sheet's top edge at 480, just below the area.
    setCenter(CGPointMake(shown.x, shown.y + height));
    const auto dimming = UIAlertWindow::dimming(self);
    dimming->setAlpha(0);
    UIView::animateWithDuration(
        kUIActionSheetShowDuration,
        [self, dimming, shown] {
            self->setCenter(shown);
            dimming->setAlpha(1);
        },
        [self](bool) {
            // The sheet may have been dismissed during the slide; the delegate then no longer
            // hears that it was presented.
            if (!self->visible_ || self->dismissing_) return;
            if (auto delegate = self->delegate()) delegate->didPresentActionSheet(*self);
        });
}

void UIActionSheet::buttonTapped(long buttonIndex) {
    if (!visible_ || dismissing_) return;
    // The delegate may dismiss the sheet itself in this call. The dismissal below then returns at
    // once, and the index the delegate gave is the one reported.
    if (auto delegate = this->delegate()) delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
    dismiss(buttonIndex, true);
}

void UIActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    UIKitCheckMainThread("UIActionSheet dismissWithClickedButtonIndex");
    dismiss(buttonIndex, animated);
}

// The index is only passed on to the delegate and isn't checked against the buttons.
void UIActionSheet::dismiss(long buttonIndex, bool animated) {
    if (!visible_ || dismissing_) return;
    // Set before the delegate is told, so that a dismissal or tap from within that call is
    // ignored.
    dismissing_ = true;
    const auto self = std::static_pointer_cast<UIActionSheet>(selfView());
    if (auto delegate = this->delegate()) delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    const CGPoint shown = center();
    // The flags are cleared and the centre restored before the last delegate call, so the delegate
    // finds the sheet closed and can show it again from there. The captured pointer keeps the
    // sheet alive after its window has closed.
    const auto finish = [self, buttonIndex, shown] {
        UIAlertWindow::close(self);
        self->visible_ = false;
        self->dismissing_ = false;
        self->setCenter(shown);
        if (auto delegate = self->delegate()) delegate->actionSheetDidDismissWithButtonIndex(*self, buttonIndex);
    };
    if (!animated) {
        finish();
        return;
    }
    const auto dimming = UIAlertWindow::dimming(self);
    const CGFloat height = bounds().size.height;
    UIView::animateWithDuration(
        kUIActionSheetDismissDuration,
        [self, dimming, shown, height] {
            self->setCenter(CGPointMake(shown.x, shown.y + height));
            if (dimming) dimming->setAlpha(0);
        },
        [finish](bool) { finish(); });
}

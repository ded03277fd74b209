/*
 * Builds a modal alert from two labels and a row or stack of buttons, and runs it from show to
 * dismissal. Measuring and placing wait until show, which arranges the content, opens a
 * UIAlertWindow round it and animates it in. Button taps and calls from code both end in dismiss,
 * which animates out, closes the window and tells the delegate. Two flags, visible_ and
 * dismissing_, guard this path so that a repeated show or dismissal does nothing. Buttons are
 * known by their position in buttons_, and that index is what the delegate receives.
 */
#include "UIKit/UIAlertView.h"

#include <cmath>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "UIAlertWindow.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

namespace {

constexpr CGFloat kInset = 16;
constexpr CGFloat kTop = 20;
constexpr CGFloat kTextGap = 4;
constexpr CGFloat kTextBottom = 20;
constexpr CGFloat kCornerRadius = 7;
// Room for the text: as tall as it needs.
constexpr CGFloat kUnlimited = 10000;

// Missing or empty text measures 0, which the layout also uses to drop the gap between title and
// message. Other heights are rounded up so a fraction of a point does not cut the last line.
CGFloat textHeight(const std::shared_ptr<UILabel>& label) {
    if (!label->text() || label->text()->length() == 0) return 0;
    return std::ceil(label->sizeThatFits(CGSizeMake(kUIAlertViewWidth - 2 * kInset, kUnlimited)).height);
}

std::shared_ptr<UILabel> makeTextLabel(const UIFontRef& font) {
    auto label = UIView::make<UILabel>(CGRectZero);
    label->setFont(font);
    label->setTextAlignment(NSTextAlignmentCenter);
    // Zero means no limit on lines, so long text wraps instead of being cut off.
    label->setNumberOfLines(0);
    label->setLineBreakMode(NSLineBreakByWordWrapping);
    label->setBackgroundColor(nullptr);
    return label;
}

}  // namespace

UIAlertView::~UIAlertView() = default;

void UIAlertView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    setOpaque(false);
    layer()->setCornerRadius(kCornerRadius);
    // Clips the buttons to the rounded corners as well.
    layer()->setMasksToBounds(true);
    titleLabel_ = makeTextLabel(UIFont::boldSystemFontOfSize(17));
    messageLabel_ = makeTextLabel(UIFont::systemFontOfSize(13));
    addSubview(titleLabel_);
    addSubview(messageLabel_);
}

void UIAlertView::initWithTitle(const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message,
                                const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                const std::shared_ptr<NSString>& cancelButtonTitle,
                                const std::vector<std::shared_ptr<NSString>>& otherButtonTitles) {
    // Checked before anything is built, so a nil title raises without leaving a half-filled alert.
    for (const auto& other : otherButtonTitles)
        if (!other) NSException::raise(NSInvalidArgumentException, "UIAlertView: an other button title is nil");
    // The height stays 0 until arrange measures the content in show.
    initWithFrame(CGRectMake(0, 0, kUIAlertViewWidth, 0));
    setTitle(title);
    setMessage(message);
    setDelegate(delegate);
    // The cancel button is added first and so takes index 0; with two others, those get 1 and 2.
    // Without a cancel title the others start at 0.
    if (cancelButtonTitle) setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
    for (const auto& other : otherButtonTitles) addButtonWithTitle(other);
}

void UIAlertView::setTitle(const std::shared_ptr<NSString>& title) {
    UIKitCheckMainThread("UIAlertView setTitle");
    title_ = title;
    // The label is made in initWithFrame, which therefore has to run before a title or message is
    // set.
    titleLabel_->setText(title);
}

void UIAlertView::setMessage(const std::shared_ptr<NSString>& message) {
    UIKitCheckMainThread("UIAlertView setMessage");
    message_ = message;
    messageLabel_->setText(message);
}

long UIAlertView::addButtonWithTitle(const std::shared_ptr<NSString>& title) {
    UIKitCheckMainThread("UIAlertView addButtonWithTitle");
    // Taken before the push, so it equals the button's place in buttons_. The tap closure keeps
    // this number, so the order of buttons_ must not change afterwards.
    const long index = numberOfButtons();
    auto button =
        UIAlertMakeButton(title, "UIAlertView addButtonWithTitle", selfView(), index,
                          [](UIView& owner, long tapped) { static_cast<UIAlertView&>(owner).buttonTapped(tapped); });
    buttons_.push_back(button);
    addSubview(button);
    // Gives the new button its font.
    styleButtons();
    return index;
}

std::shared_ptr<NSString> UIAlertView::buttonTitleAtIndex(long buttonIndex) const {
    return UIAlertButtonTitle(buttons_, buttonIndex);
}

void UIAlertView::setCancelButtonIndex(long buttonIndex) {
    UIKitCheckMainThread("UIAlertView setCancelButtonIndex");
    // Lets -1 through, which leaves the alert with no cancel button.
    UIAlertCheckButtonIndex("UIAlertView setCancelButtonIndex", buttonIndex, numberOfButtons());
    cancelButtonIndex_ = buttonIndex;
    // Both the old and the new cancel button change weight, so the fonts are set afresh.
    styleButtons();
}

long UIAlertView::firstOtherButtonIndex() const {
    for (long index = 0; index < numberOfButtons(); ++index)
        if (index != cancelButtonIndex_) return index;
    // Reached when there are no buttons or the only one is the cancel button.
    return -1;
}

void UIAlertView::styleButtons() {
    for (long index = 0; index < numberOfButtons(); ++index)
        buttons_[static_cast<std::size_t>(index)]->titleLabel()->setFont(
            index == cancelButtonIndex_ ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17));
}

CGSize UIAlertView::sizeThatFits(CGSize) {
    const CGFloat titleHeight = textHeight(titleLabel_);
    const CGFloat messageHeight = textHeight(messageLabel_);
    // A title of 21 and a message of 16 give 20 + 21 + 4 + 16 + 20 = 81; the title alone gives 20
    // + 21 + 20 = 61, without the gap.
    CGFloat height =
        kTop + titleHeight + (titleHeight > 0 && messageHeight > 0 ? kTextGap : 0) + messageHeight + kTextBottom;
    const long count = numberOfButtons();
    // Two buttons share one row, other counts take a row each. On 81 points of text, two buttons
    // make 125 and three make 213.
    height += (count == 2 ? 1 : count) * kUIAlertButtonHeight;
    return CGSizeMake(kUIAlertViewWidth, height);
}

// Repeats the sums of sizeThatFits to place the parts, so a change to the spacing or the button
// rows has to be made in both.
void UIAlertView::arrange() {
    const CGSize size = sizeThatFits(CGSizeZero);
    setBounds(CGRectMake(0, 0, size.width, size.height));
    const CGFloat textWidth = kUIAlertViewWidth - 2 * kInset;
    const CGFloat titleHeight = textHeight(titleLabel_);
    const CGFloat messageHeight = textHeight(messageLabel_);
    titleLabel_->setFrame(CGRectMake(kInset, kTop, textWidth, titleHeight));
    const CGFloat messageTop = kTop + titleHeight + (titleHeight > 0 && messageHeight > 0 ? kTextGap : 0);
    messageLabel_->setFrame(CGRectMake(kInset, messageTop, textWidth, messageHeight));
    CGFloat y = messageTop + messageHeight + kTextBottom;
    const long count = numberOfButtons();
    if (count == 2) {
        // Side by side, the cancel button on the left.
        const long left = cancelButtonIndex_ == 1 ? 1 : 0;
        // A cancel index of 1 swaps the pair; with 0 or -1 they stay in index order.
        const CGFloat half = kUIAlertViewWidth / 2;
        buttons_[static_cast<std::size_t>(left)]->setFrame(CGRectMake(0, y, half, kUIAlertButtonHeight));
        buttons_[static_cast<std::size_t>(1 - left)]->setFrame(CGRectMake(half, y, half, kUIAlertButtonHeight));
    } else {
        // Stacked in index order, the cancel button at the bottom.
        for (long index = 0; index < count; ++index) {
            // Skipped without moving y, so the others close up and the cancel button gets the row
            // after them. With cancel at 0, three buttons and y starting at 81, button 1 sits at
            // 81, button 2 at 125 and cancel at 169.
            if (index == cancelButtonIndex_) continue;
            buttons_[static_cast<std::size_t>(index)]->setFrame(
                CGRectMake(0, y, kUIAlertViewWidth, kUIAlertButtonHeight));
            y += kUIAlertButtonHeight;
        }
        if (cancelButtonIndex_ >= 0)
            buttons_[static_cast<std::size_t>(cancelButtonIndex_)]->setFrame(
                CGRectMake(0, y, kUIAlertViewWidth, kUIAlertButtonHeight));
    }
    setNeedsDisplay();
}

void UIAlertView::drawRect(CGRect) {
    // A hairline over each button, and between two buttons side by side.
    UIColor::colorWithWhite(0.8, 1)->setFill();
    for (const auto& button : buttons_) {
        const CGRect f = button->frame();
        UIRectFill(CGRectMake(f.origin.x, f.origin.y, f.size.width, 0.5));
        // Only the right-hand button of a pair has an x above 0, so a stack gets no vertical line.
        if (f.origin.x > 0) UIRectFill(CGRectMake(f.origin.x, f.origin.y, 0.5, f.size.height));
    }
}

void UIAlertView::show() {
    UIKitCheckMainThread("UIAlertView show");
    if (visible_) return;
    visible_ = true;
    // Has to come before the centring below, which reads the size from bounds.
    arrange();
    const auto window = UIAlertWindow::open(selfView());
    const CGRect screen = window->bounds();
    const CGSize size = bounds().size;
    // Rounded to whole points: 125 high on a 480 screen gives 177.5, placed at 178.
    setFrame(CGRectMake(std::round((screen.size.width - size.width) / 2),
                        std::round((screen.size.height - size.height) / 2), size.width, size.height));
    if (auto delegate = this->delegate()) delegate->willPresentAlertView(*this);
    // Zoom and fade in from what the delegate left.
    const auto self = std::static_pointer_cast<UIAlertView>(selfView());
    const auto dimming = UIAlertWindow::dimming(self);
    setAlpha(0);
    setTransform(CGAffineTransformMakeScale(1.2, 1.2));
    dimming->setAlpha(0);
    UIView::animateWithDuration(
        kUIAlertViewShowDuration,
        [self, dimming] {
            self->setAlpha(1);
            self->setTransform(CGAffineTransformIdentity);
            dimming->setAlpha(1);
        },
        [self](bool) {
            // A dismissal can begin before the zoom ends; the delegate is then not told that the
            // alert was presented.
            if (!self->visible_ || self->dismissing_) return;
            if (auto delegate = self->delegate()) delegate->didPresentAlertView(*self);
        });
}

void UIAlertView::buttonTapped(long buttonIndex) {
    if (!visible_ || dismissing_) return;
    // The delegate may dismiss the alert itself in this call. The dismiss below then finds
    // dismissing_ set or visible_ cleared and returns, so the alert does not go twice.
    if (auto delegate = this->delegate()) delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
    dismiss(buttonIndex, true);
}

void UIAlertView::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    UIKitCheckMainThread("UIAlertView dismissWithClickedButtonIndex");
    dismiss(buttonIndex, animated);
}

void UIAlertView::dismiss(long buttonIndex, bool animated) {
    if (!visible_ || dismissing_) return;
    // Set before the delegate hears of it, so a dismissal from inside that call is ignored.
    dismissing_ = true;
    // Keeps the alert alive once close lets go of the window, which may have been its last owner.
    const auto self = std::static_pointer_cast<UIAlertView>(selfView());
    if (auto delegate = this->delegate()) delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    // The window is closed and the flags, alpha and transform are reset before the delegate is
    // told, so the alert can be shown again from that call.
    const auto finish = [self, buttonIndex] {
        UIAlertWindow::close(self);
        self->visible_ = false;
        self->dismissing_ = false;
        self->setAlpha(1);
        self->setTransform(CGAffineTransformIdentity);
        if (auto delegate = self->delegate()) delegate->alertViewDidDismissWithButtonIndex(*self, buttonIndex);
    };
    if (!animated) {
        finish();
        return;
    }
    const auto dimming = UIAlertWindow::dimming(self);
    UIView::animateWithDuration(
        kUIAlertViewDismissDuration,
        [self, dimming] {
            self->setAlpha(0);
            // There is no dimming view when the window has been closed in the meantime.
            if (dimming) dimming->setAlpha(0);
        },
        [finish](bool) { finish(); });
}

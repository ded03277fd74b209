#include "UIKit/UITextView.h"

#include <algorithm>
#include <cmath>

#include "CoreText/CTTextLayout.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "UIKeyboard.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UITextViewDelegate.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"
#include "UIStringDrawing.h"
#include "UITextEditing.h"

namespace {

constexpr CGFloat kTextViewDefaultFontSize = 12;
// The margin between the bounds and the text on every side.
constexpr CGFloat kTextViewMargin = 8;

}  // namespace

UITextView::UITextView() = default;

UITextView::~UITextView() {
    if (caretTimer_) caretTimer_->invalidate();
}

void UITextView::initWithFrame(CGRect frame) {
    UIScrollView::initWithFrame(frame);
    setUp();
}

void UITextView::setUp() {
    text_ = NSString::string();
    font_ = UIFont::systemFontOfSize(kTextViewDefaultFontSize);
    textColor_ = UIColor::blackColor();
    label_ = UIView::make<UILabel>(CGRectZero);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(NSLineBreakByWordWrapping);
    label_->setFont(font_);
    addSubview(label_);
    caret_ = UITextMakeCaret();
    addSubview(caret_);
    textChanged();
}

void UITextView::setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate) {
    textDelegate_ = delegate;
    UIScrollView::setDelegate(delegate);
}

// The text and how it looks.

void UITextView::setText(const std::shared_ptr<NSString>& text) {
    UIKitCheckMainThread("UITextView setText");
    auto copy = text ? text->copy() : NSString::string();
    if (copy->isEqualToString(text_)) return;
    text_ = std::move(copy);
    textChanged();
}

void UITextView::setText(std::string_view text) { setText(NSStr(text)); }

void UITextView::setFont(const UIFontRef& font) {
    UIKitCheckMainThread("UITextView setFont");
    font_ = font ? font : UIFont::systemFontOfSize(kTextViewDefaultFontSize);
    label_->setFont(font_);
    textChanged();
}

void UITextView::setTextColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UITextView setTextColor");
    textColor_ = color ? color : UIColor::blackColor();
    label_->setTextColor(textColor_);
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
    UIKitCheckMainThread("UITextView setTextAlignment");
    textAlignment_ = alignment;
    label_->setTextAlignment(alignment);
    textChanged();
}

void UITextView::setEditable(bool editable) {
    UIKitCheckMainThread("UITextView setEditable");
    editable_ = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

void UITextView::textChanged() {
    label_->setText(text_);
    setNeedsLayout();
}

// Layout: the text wrapped in the width, the content as high as the text.

void UITextView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat width = std::max<CGFloat>(0, b.size.width - 2 * kTextViewMargin);
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(textAlignment_);
    style->setLineBreakMode(NSLineBreakByWordWrapping);
    auto attributes = NSDictionary::dictionaryWithPairs({
        {NSStr(NSFontAttributeName), font_},
        {NSStr(NSParagraphStyleAttributeName), style->copy()},
    });
    const NSAttributedString text(text_, attributes);
    CTTextLayoutOptions options = UIStringLayoutOptions(text, CGSizeMake(width, 0));
    const CTTextLayout layout(text, options, UIStringAttributeReader());

    // The caret at the end of the text; a trailing line break puts it on a
    // line of its own, which the content then includes.
    const CGFloat lineHeight = std::ceil(font_->lineHeight());
    CGPoint end = layout.positionOfCharacterIndex(text_->length());
    const auto& last = layout.lines().back();
    CGFloat top = std::max<CGFloat>(0, end.y - last.ascent);
    if (text_->hasSuffix("\n") && last.range.length > 0 && NSMaxRange(last.range) == text_->length()) {
        top = last.top + last.height;
        end.x = 0;
    }
    caret_->setFrame(CGRectMake(kTextViewMargin + std::min(end.x, std::max<CGFloat>(0, width - kUITextCaretWidth)),
                                kTextViewMargin + top, kUITextCaretWidth, lineHeight));

    const CGFloat textHeight = std::max({std::ceil(layout.size().height), lineHeight, std::ceil(top + lineHeight)});
    // The label as high as its lines, so that they start at its top.
    label_->setFrame(
        CGRectMake(kTextViewMargin, kTextViewMargin, width, std::max(std::ceil(layout.size().height), lineHeight)));
    const CGSize content = CGSizeMake(b.size.width, textHeight + 2 * kTextViewMargin);
    if (!CGSizeEqualToSize(contentSize(), content)) setContentSize(content);
}

void UITextView::scrollToCaret() {
    layoutIfNeeded();
    const CGRect caret = caret_->frame();
    const CGRect b = bounds();
    const UIEdgeInsets inset = contentInset();
    CGPoint offset = contentOffset();
    const CGFloat visibleTop = offset.y + inset.top;
    const CGFloat visibleBottom = offset.y + b.size.height - inset.bottom;
    const CGFloat caretBottom = CGRectGetMaxY(caret) + kTextViewMargin;
    if (caretBottom > visibleBottom) {
        offset.y += caretBottom - visibleBottom;
    } else if (caret.origin.y - kTextViewMargin < visibleTop) {
        offset.y = std::max(-inset.top, caret.origin.y - kTextViewMargin - inset.top);
    } else {
        return;
    }
    setContentOffset(offset);
}

// Editing.

bool UITextView::canBecomeFirstResponder() const { return editable_; }

bool UITextView::becomeFirstResponder() {
    UIKitCheckMainThread("UITextView becomeFirstResponder");
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    const auto self = std::static_pointer_cast<UITextView>(selfView());
    if (auto delegate = this->delegate(); delegate && !delegate->textViewShouldBeginEditing(*this)) return false;
    if (!UIScrollView::becomeFirstResponder()) return false;
    editing_ = true;
    UIKeyboardAttach(self);
    startCaret();
    if (auto delegate = this->delegate()) delegate->textViewDidBeginEditing(*this);
    return true;
}

bool UITextView::resignFirstResponder() {
    UIKitCheckMainThread("UITextView resignFirstResponder");
    if (!isFirstResponder()) return true;
    const auto self = std::static_pointer_cast<UITextView>(selfView());
    if (!UITextResignIsForced()) {
        if (auto delegate = this->delegate(); delegate && !delegate->textViewShouldEndEditing(*this)) return false;
    }
    if (!UIScrollView::resignFirstResponder()) return false;
    editing_ = false;
    stopCaret();
    UIKeyboardDetach(self);
    if (auto delegate = this->delegate()) delegate->textViewDidEndEditing(*this);
    return true;
}

void UITextView::willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    UIScrollView::willMoveToWindow(newWindow);
    UITextEndEditingLeavingWindow(*this, newWindow);
}

void UITextView::startCaret() { caretTimer_ = UITextStartCaret(caret_, caretTimer_); }

void UITextView::stopCaret() { UITextStopCaret(caret_, caretTimer_); }

bool UITextView::hasText() const { return text_->length() > 0; }

void UITextView::insertText(const std::shared_ptr<NSString>& text) {
    UIKitCheckMainThread("UITextView insertText");
    if (!text || !editing_ || text->length() == 0) return;
    replaceCharacters(NSMakeRange(text_->length(), 0), text);
}

void UITextView::deleteBackward() {
    UIKitCheckMainThread("UITextView deleteBackward");
    if (!editing_ || text_->length() == 0) return;
    replaceCharacters(UITextBackspaceRange(*text_), NSString::string());
}

void UITextView::replaceCharacters(NSRange range, const std::shared_ptr<NSString>& string) {
    const auto self = selfView();
    if (auto delegate = this->delegate(); delegate && !delegate->textViewShouldChangeText(*this, range, string)) return;
    // The delegate may have set the text itself before it answered yes.
    range = UITextClampRange(range, text_->length());
    text_ = text_->stringByReplacingCharactersInRange(range, string->text());
    textChanged();
    if (editing_) {
        startCaret();
        scrollToCaret();
    }
    if (auto delegate = this->delegate()) delegate->textViewDidChange(*this);
}

void UITextView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    UIScrollView::touchesEnded(touches, event);
    if (!editable_ || touches.empty()) return;
    if (CGRectContainsPoint(bounds(), touches.front()->locationInView(this))) becomeFirstResponder();
}

// Interface files.

void UITextView::initWithCoder(NSCoder& coder) {
    UIScrollView::initWithCoder(coder);
    setUp();
    if (auto text = UINibDecodeString(coder, "text")) setText(text);
    if (auto font = UINibDecodeFont(coder, "font")) setFont(font);
    if (auto color = UINibDecodeColor(coder, "textColor")) setTextColor(color);
    if (auto alignment = UINibDecodeIntegerInRange(coder, "textAlignment", 0, NSTextAlignmentNatural)) {
        setTextAlignment(static_cast<NSTextAlignment>(*alignment));
    }
    if (auto editable = UINibDecodeBool(coder, "editable")) setEditable(*editable);
    UITextDecodeTraits(coder, *this);
}

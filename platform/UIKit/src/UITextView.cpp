/*
 * Shows and edits wrapped text in a scroll view: a label draws the string, and a caret view and
 * highlight views lie over it. The string is kept in text_ and the selection in editor_, which
 * reaches back into the view through hooks. Typing, deleting and the editor's own replacements
 * meet in replaceCharacters, which asks the delegate, changes the string, tells the editor and
 * then asks for layout. layoutSubviews turns text and selection into frames and keeps its text
 * layout for finding the index under a point. setUp has to run before the other methods, since
 * they use the label, caret and editor unchecked.
 */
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
    // There is no timer until the caret has been started, so a view that was never edited skips
    // this.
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

    // The hooks capture this without owning it, so they make no reference cycle; they are moved
    // into the editor, which the view owns.
    UITextEditor::Hooks hooks;
    hooks.text = [this] { return text_; };
    hooks.isEditing = [this] { return editing_; };
    hooks.isSecure = [this] { return isSecureTextEntry(); };
    hooks.beginEditing = [this] { return becomeFirstResponder(); };
    hooks.replace = [this](NSRange range, const std::shared_ptr<NSString>& string) {
        return replaceCharacters(range, string);
    };
    // A new selection only asks for layout; the caret and highlight are placed from it in
    // layoutSubviews.
    hooks.selectionChanged = [this] { setNeedsLayout(); };
    hooks.indexAtPoint = [this](CGPoint point) { return indexAtPoint(point); };
    hooks.selectionRect = [this] { return selectionRect(); };
    editor_ = std::make_unique<UITextEditor>(*this, false, std::move(hooks));
    textChanged();
}

// One object serves both roles: it is kept here for the text callbacks and handed to the scroll
// view for the scrolling ones.
void UITextView::setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate) {
    textDelegate_ = delegate;
    UIScrollView::setDelegate(delegate);
}

// The text and how it looks.

void UITextView::setText(const std::shared_ptr<NSString>& text) {
    UIKitCheckMainThread("UITextView setText");
    // Null counts as empty text, so text_ is never null here and its length can be read unchecked.
    auto copy = text ? text->copy() : NSString::string();
    // Setting equal text is no change: the selection stays where it is and no layout is asked for.
    if (copy->isEqualToString(text_)) return;
    text_ = std::move(copy);
    // The string is replaced first because the editor reads it through its text hook; the old
    // selection might lie past the new end. The delegate is not told of text set this way, unlike
    // an edit through replaceCharacters.
    editor_->moveCaretToEnd();
    textChanged();
}

void UITextView::setText(std::string_view text) { setText(NSStr(text)); }

void UITextView::setFont(const UIFontRef& font) {
    UIKitCheckMainThread("UITextView setFont");
    font_ = font ? font : UIFont::systemFontOfSize(kTextViewDefaultFontSize);
    label_->setFont(font_);
    // A font changes where lines break, so layout is needed, which a mere change of colour in
    // setTextColor does not ask for.
    textChanged();
}

void UITextView::setTextColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UITextView setTextColor");
    textColor_ = color ? color : UIColor::blackColor();
    label_->setTextColor(textColor_);
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
    UIKitCheckMainThread("UITextView setTextAlignment");
    // Kept here as well as in the label because layoutSubviews measures with its own paragraph
    // style; if the two differed, the caret would stand beside the drawn letters.
    textAlignment_ = alignment;
    label_->setTextAlignment(alignment);
    textChanged();
}

void UITextView::setEditable(bool editable) {
    UIKitCheckMainThread("UITextView setEditable");
    // Stored before resigning, so that canBecomeFirstResponder already answers no while the
    // delegate's end-editing callbacks run.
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
    // A view 320 wide leaves 304 for the text; one narrower than both margins gives 0, not a
    // negative width.
    const CGFloat width = std::max<CGFloat>(0, b.size.width - 2 * kTextViewMargin);
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(textAlignment_);
    style->setLineBreakMode(NSLineBreakByWordWrapping);
    // Font, alignment and wrapping match what the label was given, so that the lines measured here
    // are the lines it draws.
    auto attributes = NSDictionary::dictionaryWithPairs({
        {NSStr(NSFontAttributeName), font_},
        {NSStr(NSParagraphStyleAttributeName), style->copy()},
    });
    const NSAttributedString text(text_, attributes);
    CTTextLayoutOptions options = UIStringLayoutOptions(text, CGSizeMake(width, 0));
    layout_ = std::make_unique<CTTextLayout>(text, options, UIStringAttributeReader());
    const CTTextLayout& layout = *layout_;
    const auto& lines = layout.lines();
    // The line that shows an index, as the layout places its caret.
    auto lineOf = [&](std::size_t index) -> const CTTextLayoutLine& {
        // Finds the first line that ends after the index. With lines {0, 6} and {6, 5}, index 6 is
        // on the second line, and index 11, the end of the text, falls through to the last. The
        // layout must therefore have at least one line, even for empty text.
        for (const auto& line : lines)
            if (index < NSMaxRange(line.range)) return line;
        return lines.back();
    };
    // The caret's top left at an index; a trailing line break puts the end
    // on a line of its own.
    const auto& last = lines.back();
    // For "ab\n" laid out as one line {0, 3}, the caret at index 3 belongs below that line. If the
    // layout already ends in an empty line, the length test fails and that line is used as it is.
    const bool endOnNewLine =
        text_->hasSuffix("\n") && last.range.length > 0 && NSMaxRange(last.range) == text_->length();
    auto caretAt = [&](std::size_t index) {
        if (index >= text_->length() && endOnNewLine) return CGPointMake(0, last.top + last.height);
        const CGPoint at = layout.positionOfCharacterIndex(index);
        // The layout's y is on the baseline, so the line's ascent is taken off to reach the top.
        return CGPointMake(at.x, std::max<CGFloat>(0, at.y - lineOf(index).ascent));
    };

    const CGFloat lineHeight = std::ceil(font_->lineHeight());
    const NSRange selection = editor_->selection();
    const CGPoint caret = caretAt(NSMaxRange(selection));
    // The caret is held inside the text width, so at the end of a full line it does not slip into
    // the margin.
    caret_->setFrame(CGRectMake(kTextViewMargin + std::min(caret.x, std::max<CGFloat>(0, width - kUITextCaretWidth)),
                                kTextViewMargin + caret.y, kUITextCaretWidth, lineHeight));
    // A selection shows no caret.
    caret_->setAlpha(selection.length > 0 ? 0 : 1);

    // The highlight: on each line the selection reaches, from its start (or
    // the line's) to its end (or the line's).
    std::vector<CGRect> highlight;
    if (editing_ && selection.length > 0) {
        for (const auto& line : lines) {
            const std::size_t from = std::max(selection.location, line.range.location);
            const std::size_t to = std::min(NSMaxRange(selection), NSMaxRange(line.range));
            // Skips lines the selection misses. Selection {4, 6} over lines {0, 6} and {6, 5}
            // gives 4 to 6 on the first and 6 to 10 on the second.
            if (from >= to) continue;
            const CGFloat left = layout.positionOfCharacterIndex(from).x;
            // When the part runs to the line's end, the index there already belongs to the next
            // line, so its position would be wrong; the line's own right edge is used instead.
            const CGFloat right =
                to < NSMaxRange(line.range) ? layout.positionOfCharacterIndex(to).x : line.origin.x + line.width;
            if (right > left)
                highlight.push_back(
                    CGRectMake(kTextViewMargin + left, kTextViewMargin + line.top, right - left, line.height));
        }
    }
    UITextShowHighlight(highlight_, *this, highlight);

    const CGFloat endTop = caretAt(text_->length()).y;
    const CGFloat textHeight = std::max({std::ceil(layout.size().height), lineHeight, std::ceil(endTop + lineHeight)});
    // The label as high as its lines, so that they start at its top.
    label_->setFrame(
        CGRectMake(kTextViewMargin, kTextViewMargin, width, std::max(std::ceil(layout.size().height), lineHeight)));
    const CGSize content = CGSizeMake(b.size.width, textHeight + 2 * kTextViewMargin);
    // Set only when it differs, so that a layout pass which changes nothing leaves the scroll view
    // alone.
    if (!CGSizeEqualToSize(contentSize(), content)) setContentSize(content);
}

std::size_t UITextView::indexAtPoint(CGPoint point) {
    // Pending layout runs first, or the index would be looked up in the lines of the text before
    // its last change.
    layoutIfNeeded();
    if (!layout_) return text_->length();
    return layout_->characterIndexAtPoint(CGPointMake(point.x - kTextViewMargin, point.y - kTextViewMargin));
}

CGRect UITextView::selectionRect() {
    layoutIfNeeded();
    if (!highlight_) return caret_->frame();
    // The null rectangle adds nothing to a union, so the result covers just the highlight's parts.
    CGRect all = CGRectNull;
    for (const auto& part : highlight_->subviews()) all = CGRectUnion(all, part->frame());
    return all;
}

void UITextView::scrollToCaret() {
    // The caret's frame is only right after layout, and replaceCharacters calls this straight
    // after an edit.
    layoutIfNeeded();
    const CGRect caret = caret_->frame();
    const CGRect b = bounds();
    const UIEdgeInsets inset = contentInset();
    CGPoint offset = contentOffset();
    const CGFloat visibleTop = offset.y + inset.top;
    const CGFloat visibleBottom = offset.y + b.size.height - inset.bottom;
    const CGFloat caretBottom = CGRectGetMaxY(caret) + kTextViewMargin;
    // With offset 0, a height of 100 and no insets, a caret ending at 125 needs 133 with its
    // margin, so the offset becomes 33. Being tested first, the bottom edge wins when the caret
    // does not fit.
    if (caretBottom > visibleBottom) {
        offset.y += caretBottom - visibleBottom;
    } else if (caret.origin.y - kTextViewMargin < visibleTop) {
        // The lower limit is the resting offset at the top: with a top inset of 20 the offset goes
        // no lower than -20.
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
    // Holds the view for the whole call, since a delegate callback may drop the last other
    // reference to it.
    const auto self = std::static_pointer_cast<UITextView>(selfView());
    if (auto delegate = this->delegate(); delegate && !delegate->textViewShouldBeginEditing(*this)) return false;
    if (!UIScrollView::becomeFirstResponder()) return false;
    // Set only once the delegate and the base class have agreed, so a refusal leaves no editing
    // state behind.
    editing_ = true;
    editor_->moveCaretToEnd();
    UIKeyboardAttach(self);
    startCaret();
    // The delegate is fetched again because the earlier callbacks may have replaced it.
    if (auto delegate = this->delegate()) delegate->textViewDidBeginEditing(*this);
    return true;
}

bool UITextView::resignFirstResponder() {
    UIKitCheckMainThread("UITextView resignFirstResponder");
    if (!isFirstResponder()) return true;
    const auto self = std::static_pointer_cast<UITextView>(selfView());
    // While a resign is forced the delegate is not asked, so it cannot hold on to the editing.
    if (!UITextResignIsForced()) {
        if (auto delegate = this->delegate(); delegate && !delegate->textViewShouldEndEditing(*this)) return false;
    }
    if (!UIScrollView::resignFirstResponder()) return false;
    editing_ = false;
    stopCaret();
    editor_->hideMenu();
    editor_->moveCaretToEnd();
    UIKeyboardDetach(self);
    if (auto delegate = this->delegate()) delegate->textViewDidEndEditing(*this);
    return true;
}

void UITextView::willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    UIScrollView::willMoveToWindow(newWindow);
    UITextEndEditingLeavingWindow(*this, newWindow);
}

// The previous timer goes in and the returned one takes its place, so this may be called again
// after each edit.
void UITextView::startCaret() { caretTimer_ = UITextStartCaret(caret_, caretTimer_); }

void UITextView::stopCaret() { UITextStopCaret(caret_, caretTimer_); }

bool UITextView::hasText() const { return text_->length() > 0; }

void UITextView::insertText(const std::shared_ptr<NSString>& text) {
    UIKitCheckMainThread("UITextView insertText");
    // Empty text is ignored, so it cannot be used to delete the selection; that is left to
    // deleteBackward.
    if (!text || !editing_ || text->length() == 0) return;
    replaceCharacters(editor_->selection(), text);
}

void UITextView::deleteBackward() {
    UIKitCheckMainThread("UITextView deleteBackward");
    if (!editing_) return;
    if (const auto range = editor_->backspaceRange()) replaceCharacters(*range, NSString::string());
}

// Returns false only when the delegate refuses. The string must not be null. Replacing {2, 3} in
// "abcdef" with "x" gives "abxf".
bool UITextView::replaceCharacters(NSRange range, const std::shared_ptr<NSString>& string) {
    const auto self = selfView();
    if (auto delegate = this->delegate(); delegate && !delegate->textViewShouldChangeText(*this, range, string))
        return false;
    // The delegate may have set the text itself before it answered yes.
    range = UITextClampRange(range, text_->length());
    text_ = text_->stringByReplacingCharactersInRange(range, string->text());
    // The editor hears of the change after text_ is replaced, so its text hook already gives the
    // new string when it adjusts the selection.
    editor_->changed(range, string->length());
    textChanged();
    if (editing_) {
        startCaret();
        scrollToCaret();
    }
    // Told last, when text, selection and scrolling have settled, so the delegate may read or
    // change them.
    if (auto delegate = this->delegate()) delegate->textViewDidChange(*this);
    return true;
}

NSRange UITextView::selectedRange() const { return editor_->selection(); }

void UITextView::setSelectedRange(NSRange range) {
    UIKitCheckMainThread("UITextView setSelectedRange");
    editor_->setSelection(range);
}

bool UITextView::canPerformAction(const std::string& action, const id&) const {
    return editor_->canPerformAction(action);
}

void UITextView::select(const id& sender) { editor_->select(sender); }

void UITextView::selectAll(const id& sender) { editor_->selectAll(sender); }

void UITextView::cut(const id&) { editor_->cut(); }

void UITextView::copy(const id&) { editor_->copy(); }

void UITextView::paste(const id&) { editor_->paste(); }

void UITextView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    const auto self = selfView();
    // Read before the base class handles the touch, as that may change it. The tap that starts
    // editing only does that, leaving the caret at the end; later taps go to the editor.
    const bool wasEditing = editing_;
    UIScrollView::touchesEnded(touches, event);
    if (!editable_ || touches.empty()) return;
    const CGPoint point = touches.front()->locationInView(this);
    if (!CGRectContainsPoint(bounds(), point)) return;
    if (wasEditing && editing_) {
        editor_->tapped(point, touches.front()->tapCount());
    } else {
        becomeFirstResponder();
    }
}

// Interface files.

void UITextView::initWithCoder(NSCoder& coder) {
    UIScrollView::initWithCoder(coder);
    // Has to come before the setters below, which use the label and editor. A key that is absent
    // keeps the default made here.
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

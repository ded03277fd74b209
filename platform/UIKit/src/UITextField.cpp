/*
 * Implements a one-line text control that draws its border itself and shows its text through a
 * label inside a clipping view, with a caret and highlight on top. Typing, Backspace, cut and
 * paste meet in replaceCharacters, which asks the delegate, changes text_, tells the editor, asks
 * for layout and sends the change event. layoutSubviews then decides which part of the text, or of
 * its bullets, the label shows, and records the drawn layout, its start, origin and scale. Hit
 * testing and the caret read that record, so the point lookups lay out first.
 */
#include "UIKit/UITextField.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "CoreGraphics/CGContext.h"
#include "CoreText/CTTextLayout.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "UIKeyboard.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UITextFieldDelegate.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"
#include "UIStringDrawing.h"
#include "UITextEditing.h"

namespace {

// Used at set-up and again when setFont is given null.
constexpr CGFloat kFieldDefaultFontSize = 17;
// Space between the border and the text, per border style.
constexpr CGFloat kFieldPlainInset = 0;
constexpr CGFloat kFieldFramedInset = 4;
constexpr CGFloat kFieldRoundedInset = 7;
constexpr CGFloat kFieldRoundedRadius = 5;
// The clear button: its side, its margin on the right and the gap left of it.
constexpr CGFloat kClearButtonSide = 19;
constexpr CGFloat kClearButtonMargin = 5;
constexpr CGFloat kClearButtonGap = 4;
constexpr CGFloat kPlaceholderWhite = 0.7;

// One bullet per composed character (their count).
std::shared_ptr<NSString> fieldBullets(std::size_t count) {
    std::string bullets;
    // A bullet takes three bytes in UTF-8.
    bullets.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) bullets += "\u2022";
    return NSString::stringWithText(std::move(bullets));
}

// The text on one line in the font, as the field's label draws it.
std::unique_ptr<CTTextLayout> fieldLayout(const std::shared_ptr<NSString>& text, const UIFontRef& font) {
    const NSAttributedString attributed(text, NSDictionary::dictionaryWithPairs({{NSStr(NSFontAttributeName), font}}));
    CTTextLayoutOptions options;
    // Clipping, as the label uses while editing, so that positions measured here agree with what
    // is drawn.
    options.lineBreakMode = kCTLineBreakByClipping;
    return std::make_unique<CTTextLayout>(attributed, options, UIStringAttributeReader());
}

CGFloat fieldInset(UITextBorderStyle style) {
    switch (style) {
        case UITextBorderStyle::None:
            return kFieldPlainInset;
        case UITextBorderStyle::Line:
        case UITextBorderStyle::Bezel:
            return kFieldFramedInset;
        case UITextBorderStyle::RoundedRect:
            return kFieldRoundedInset;
    }
    return kFieldPlainInset;
}

// A grey disc with a white cross.
std::shared_ptr<UIImage> clearButtonImage() {
    // Drawn on first use and shared by the fields after that.
    static const auto image = [] {
        // The 0 asks for the main screen's scale, which keeps the disc sharp.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(kClearButtonSide, kClearButtonSide), false, 0);
        UIColor::colorWithWhite(0.6, 1)->setFill();
        UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, kClearButtonSide, kClearButtonSide))->fill();
        auto cross = UIBezierPath::bezierPath();
        // The cross runs from 6 to 19 - 6 = 13 on both axes.
        const CGFloat a = 6, b = kClearButtonSide - 6;
        cross->moveToPoint(CGPointMake(a, a));
        cross->addLineToPoint(CGPointMake(b, b));
        cross->moveToPoint(CGPointMake(b, a));
        cross->addLineToPoint(CGPointMake(a, b));
        cross->setLineWidth(1.5);
        UIColor::whiteColor()->setStroke();
        cross->stroke();
        auto made = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return made;
    }();
    return image;
}

}  // namespace

UITextField::UITextField() = default;

UITextField::~UITextField() {
    // The timer holds the caret weakly and would end itself at its next tick; this stops it
    // straight away.
    if (caretTimer_) caretTimer_->invalidate();
}

void UITextField::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    setOpaque(false);
    // The border is drawn to the bounds in drawRect, so a new size needs a new drawing, not a
    // stretched one.
    setContentMode(UIViewContentMode::Redraw);
    setUp();
}

// Common to both initialisers. The text, font and subviews come first, because the editor's hooks
// and the final textChanged use them; setters that touch label_ or editor_ must wait until this
// has run.
void UITextField::setUp() {
    text_ = NSString::string();
    font_ = UIFont::systemFontOfSize(kFieldDefaultFontSize);
    textColor_ = UIColor::blackColor();

    clip_ = UIView::make<UIView>(CGRectZero);
    // Cuts off the part of a scrolled text that lies outside the text rectangle. Touches pass
    // through it to the field, which places the caret itself.
    clip_->setClipsToBounds(true);
    clip_->setUserInteractionEnabled(false);
    label_ = UIView::make<UILabel>(CGRectZero);
    label_->setLineBreakMode(NSLineBreakByClipping);
    clip_->addSubview(label_);
    caret_ = UITextMakeCaret();
    clip_->addSubview(caret_);
    addSubview(clip_);

    clearButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    clearButton_->setImage(clearButtonImage(), UIControlStateNormal);
    clearButton_->setHidden(true);
    clearButton_->addTarget(self(), "clear", UIControlEventTouchUpInside, [](const id& target, const id&, const id&) {
        if (auto field = as<UITextField>(target)) field->clearTapped();
    });
    addSubview(clearButton_);

    UITextEditor::Hooks hooks;
    // The hooks capture this without owning it, which works because the field owns the editor that
    // stores them.
    hooks.text = [this] { return text_; };
    hooks.isEditing = [this] { return editing_; };
    hooks.isSecure = [this] { return isSecureTextEntry(); };
    hooks.beginEditing = [this] { return becomeFirstResponder(); };
    hooks.replace = [this](NSRange range, const std::shared_ptr<NSString>& string) {
        return replaceCharacters(range, string);
    };
    hooks.selectionChanged = [this] { setNeedsLayout(); };
    hooks.indexAtPoint = [this](CGPoint point) { return indexAtPoint(point); };
    hooks.selectionRect = [this] { return selectionRect(); };
    // The true makes the editor turn pasted line breaks into spaces. Adding its recogniser needs
    // shared ownership of the field, which exists by now.
    editor_ = std::make_unique<UITextEditor>(*this, true, std::move(hooks));
    textChanged();
}

// The text and how it looks.

void UITextField::setText(const std::shared_ptr<NSString>& text) {
    UIKitCheckMainThread("UITextField setText");
    // Null becomes an empty string, so text_ can be used elsewhere without a null check. The copy
    // keeps later changes to the caller's string out.
    auto copy = text ? text->copy() : NSString::string();
    // Setting the same text again keeps the caret and the scroll position.
    if (copy->isEqualToString(text_)) return;
    text_ = std::move(copy);
    // The kept scroll position belongs to the old text.
    scrollStart_ = 0;
    scrollLead_ = 0;
    // Comes after text_ is replaced, because the editor reads the new length through its hook. No
    // control event is sent for a text set by code.
    editor_->moveCaretToEnd();
    textChanged();
}

void UITextField::setText(std::string_view text) { setText(NSStr(text)); }

std::shared_ptr<NSAttributedString> UITextField::attributedText() const {
    auto attributes = NSDictionary::dictionaryWithPairs({
        {NSStr(NSFontAttributeName), font_},
        {NSStr(NSForegroundColorAttributeName), textColor_},
    });
    // Built on demand from the field's one font and colour; no attributed text is stored.
    return std::make_shared<NSAttributedString>(text_, attributes);
}

void UITextField::setAttributedText(const std::shared_ptr<NSAttributedString>& text) {
    // Just the characters are kept; their attributes are dropped in favour of the field's font and
    // colour.
    setText(text ? text->string() : nullptr);
}

void UITextField::setPlaceholder(const std::shared_ptr<NSString>& placeholder) {
    UIKitCheckMainThread("UITextField setPlaceholder");
    placeholder_ = placeholder ? placeholder->copy() : nullptr;
    textChanged();
}

void UITextField::setPlaceholder(std::string_view placeholder) { setPlaceholder(NSStr(placeholder)); }

void UITextField::setFont(const UIFontRef& font) {
    UIKitCheckMainThread("UITextField setFont");
    font_ = font ? font : UIFont::systemFontOfSize(kFieldDefaultFontSize);
    label_->setFont(font_);
    textChanged();
}

void UITextField::setTextColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UITextField setTextColor");
    textColor_ = color ? color : UIColor::blackColor();
    textChanged();
}

void UITextField::setTextAlignment(NSTextAlignment alignment) {
    UIKitCheckMainThread("UITextField setTextAlignment");
    textAlignment_ = alignment;
    // layoutSubviews overrides this on the label while the text is scrolled and puts it back
    // afterwards.
    label_->setTextAlignment(alignment);
    setNeedsLayout();
}

void UITextField::setBorderStyle(UITextBorderStyle style) {
    UIKitCheckMainThread("UITextField setBorderStyle");
    if (borderStyle_ == style) return;
    borderStyle_ = style;
    // The inset depends on the style, so the text moves as well as the border being drawn again.
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextField::setBackground(const std::shared_ptr<UIImage>& image) {
    UIKitCheckMainThread("UITextField setBackground");
    background_ = image;
    setNeedsDisplay();
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode) {
    UIKitCheckMainThread("UITextField setClearButtonMode");
    clearButtonMode_ = mode;
    setNeedsLayout();
}

void UITextField::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSizeToFitWidth_ = adjusts;
    label_->setAdjustsFontSizeToFitWidth(adjusts);
    setNeedsLayout();
}

void UITextField::setMinimumFontSize(CGFloat size) {
    minimumFontSize_ = size;
    label_->setMinimumFontSize(size);
    setNeedsLayout();
}

void UITextField::setSecureTextEntry(bool secure) {
    // The new value must be stored before the layout, which reads it to choose between text and
    // bullets.
    UITextInputTraits::setSecureTextEntry(secure);
    textChanged();
}

void UITextField::textChanged() {
    // The text itself goes to the label at layout, which decides how much of it shows.
    if (text_->length() == 0) {
        // The label shows the placeholder in place of an empty text; layoutSubviews leaves the
        // label's text alone in that case.
        label_->setText(placeholder_);
        label_->setTextColor(UIColor::colorWithWhite(kPlaceholderWhite, 1));
    } else {
        label_->setTextColor(textColor_);
    }
    setNeedsLayout();
}

// Layout and drawing.

bool UITextField::clearButtonShows() const {
    // An empty field has nothing to clear, whatever the mode says.
    if (text_->length() == 0) return false;
    switch (clearButtonMode_) {
        case UITextFieldViewMode::Never:
            return false;
        case UITextFieldViewMode::WhileEditing:
            return editing_;
        case UITextFieldViewMode::UnlessEditing:
            return !editing_;
        case UITextFieldViewMode::Always:
            return true;
    }
    return false;
}

CGRect UITextField::clearButtonRectForBounds(CGRect bounds) const {
    // In bounds 200 wide and 31 high this gives x = 200 - 5 - 19 = 176 and y = 6, rounded to a
    // whole point.
    return CGRectMake(CGRectGetMaxX(bounds) - kClearButtonMargin - kClearButtonSide,
                      bounds.origin.y + std::round((bounds.size.height - kClearButtonSide) / 2), kClearButtonSide,
                      kClearButtonSide);
}

CGRect UITextField::textRectForBounds(CGRect bounds) const {
    const CGFloat inset = fieldInset(borderStyle_);
    CGRect rect = CGRectInset(bounds, inset, 0);
    if (clearButtonShows()) {
        // Leaves room for the button when it shows. For a rounded field 200 wide the text starts
        // at 7 and ends at 176 - 4 = 172, so it is 165 wide.
        const CGFloat right = CGRectGetMinX(clearButtonRectForBounds(bounds)) - kClearButtonGap;
        rect.size.width = std::max<CGFloat>(0, right - rect.origin.x);
    }
    // Bounds narrower than the two insets must not give a negative width.
    if (rect.size.width < 0) rect.size.width = 0;
    return rect;
}

void UITextField::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    const CGRect rect = textRectForBounds(b);
    clip_->setFrame(rect);
    clearButton_->setFrame(clearButtonRectForBounds(b));
    clearButton_->setHidden(!clearButtonShows());

    const CGFloat width = rect.size.width;
    const bool showsText = text_->length() > 0;
    bulletBoundaries_.clear();
    // Filled only for a secure, non-empty text. An empty list tells shownIndex and textIndex that
    // shown and stored indexes are the same.
    if (showsText && isSecureTextEntry()) bulletBoundaries_ = UITextComposedBoundaries(*text_);
    const auto shown = bulletBoundaries_.empty() ? text_ : fieldBullets(bulletBoundaries_.size() - 1);
    const NSRange selection = editor_->selection();
    // The caret stands at the end of the selection, counted in shown characters: bullets for a
    // secure field, UTF-16 units otherwise.
    const std::size_t caret = shownIndex(NSMaxRange(selection));
    // What drawnX and indexAtPoint read is rebuilt on each pass, so no position from an earlier
    // text survives.
    drawnLayout_.reset();
    drawnStart_ = 0;
    drawnScale_ = 1;
    // The drawn width of the text, shrunk when the field shrinks it.
    CGFloat textWidth = 0;
    CGRect labelFrame{{0, 0}, rect.size};
    bool scrolled = false;
    // The placeholder and an idle field start at their beginning and keep no drawn layout.
    // textWidth stays 0, so the caret of an empty, centred field being edited lands in the middle.
    if (!showsText || !editing_) {
        scrollStart_ = 0;
        scrollLead_ = 0;
        if (showsText) label_->setText(shown);
    } else if (adjustsFontSizeToFitWidth_) {
        scrollStart_ = 0;
        scrollLead_ = 0;
        label_->setText(shown);
        // The width after the label has shrunk its font to fit.
        textWidth = label_->textRectForBounds({{0, 0}, rect.size}, 1).size.width;
        drawnLayout_ = fieldLayout(shown, font_);
        // Positions are measured at full size and scaled down: 200 points drawn in 150 give 0.75.
        // An empty width is skipped to avoid dividing by zero.
        if (drawnLayout_->size().width > 0) drawnScale_ = textWidth / drawnLayout_->size().width;
    } else {
        // While editing, a text wider than the field scrolls as little as
        // keeps the caret in view, and never so far that the field shows
        // space after its end: typing at the end keeps the end in view. The
        // label draws only the characters from the first one that shows
        // (scrollStart_, with scrollLead_ points of it hidden; kept from
        // keystroke to keystroke, so that typing lays out only what shows),
        // placed where it falls.
        std::size_t start = std::min({scrollStart_, shown->length(), caret});
        // How far the field's left edge lay right of the start.
        CGFloat hidden = start == scrollStart_ ? scrollLead_ : 0;
        auto tail = start == 0 ? shown : shown->substringFromIndex(start);
        auto layout = fieldLayout(tail, font_);
        if (start > 0 && layout->size().width < width) {
            // Shorter than the field from there (deleted, or replaced): start over.
            tail = shown;
            layout = fieldLayout(tail, font_);
            // Moves hidden to the new origin: if the old start lies at x = 120 and 4 points were
            // hidden, 124 are hidden from the beginning of the text. The clamp below then pulls
            // this back.
            hidden += layout->positionOfCharacterIndex(start).x;
            start = 0;
        }
        textWidth = layout->size().width;
        // start is at most caret, so the subtraction cannot wrap.
        const CGFloat caretX = layout->positionOfCharacterIndex(caret - start).x;
        // With a width of 100 and 30 points hidden, a caret at 20 lowers hidden to 20 and one at
        // 150 raises it to 50. In between nothing moves.
        if (caretX < hidden) hidden = caretX;
        if (caretX > hidden + width) hidden = caretX - width;
        // No empty space after the end: a text 140 wide in a field of 100 hides at most 40, even
        // if more was hidden before a deletion.
        hidden = std::clamp<CGFloat>(hidden, 0, std::max<CGFloat>(0, textWidth - width));
        std::size_t index = 0;
        if (hidden > 0) {
            // The layout's indexes fall between whole characters; asking about a
            // point a font size before the edge keeps the first one that shows.
            const CGFloat baseline = layout->lines().front().origin.y;
            index =
                layout->characterIndexAtPoint(CGPointMake(std::max<CGFloat>(0, hidden - font_->pointSize()), baseline));
            CGFloat offset = layout->positionOfCharacterIndex(index).x;
            // The character found starts right of the edge, so dropping what comes before it would
            // lose a visible part. The label then draws the tail from its beginning.
            if (offset > hidden) {
                index = 0;
                offset = 0;
            }
            // A point to spare, so that rounding never clips the last character.
            labelFrame.origin.x = offset - hidden;
            // The label starts at or left of the clip's edge. With hidden at 50 and the first
            // character at 44, its origin is -6 and scrollLead_ becomes 6.
            labelFrame.size.width = textWidth - offset + 1;
        }
        label_->setText(index == 0 ? tail : tail->substringFromIndex(index));
        // index counts from the tail, so start is added to get a position in the whole shown text
        // for the next pass.
        scrollStart_ = start + index;
        scrollLead_ = -labelFrame.origin.x;
        scrolled = start > 0 || textWidth > width;
        // The layout covers the tail from start, not just the characters given to the label, so
        // its positions are relative to start and its origin is -hidden.
        drawnStart_ = start;
        drawnOriginX_ = -hidden;
        drawnLayout_ = std::move(layout);
    }
    if (scrolled) {
        // The frame alone places a scrolled text; centring or right alignment in the label would
        // shift it away from the measured positions.
        label_->setTextAlignment(NSTextAlignmentLeft);
        label_->setLineBreakMode(NSLineBreakByClipping);
    } else {
        label_->setTextAlignment(textAlignment_);
        // An idle field ends a long text with an ellipsis. While editing it is clipped, so that
        // the characters stay where the caret expects them.
        label_->setLineBreakMode(editing_ ? NSLineBreakByClipping : NSLineBreakByTruncatingTail);
        switch (textAlignment_) {
            case NSTextAlignmentCenter:
                // Repeats the label's alignment for the caret. An unscrolled text has nothing
                // hidden, so replacing the origin set above loses nothing.
                drawnOriginX_ = (width - textWidth) / 2;
                break;
            case NSTextAlignmentRight:
                drawnOriginX_ = width - textWidth;
                break;
            default:
                drawnOriginX_ = 0;
                break;
        }
    }
    label_->setFrame(labelFrame);

    // The caret, as high as a line, and the selection's highlight.
    const CGFloat lineHeight = std::ceil(font_->lineHeight());
    const CGFloat top = std::round((rect.size.height - lineHeight) / 2);
    // Leaves room for the caret's own 2 points at the right edge; without that a caret at the end
    // of a full field would be clipped away.
    const CGFloat caretX = std::clamp<CGFloat>(drawnX(caret), 0, std::max<CGFloat>(0, width - kUITextCaretWidth));
    caret_->setFrame(CGRectMake(caretX, top, kUITextCaretWidth, lineHeight));
    // A selection shows no caret.
    caret_->setAlpha(selection.length > 0 ? 0 : 1);
    std::vector<CGRect> highlight;
    if (editing_ && selection.length > 0) {
        // A selection that reaches beyond the visible part is cut to the field's edges; if both
        // ends fall on the same edge, there is no rectangle.
        const CGFloat from = std::clamp<CGFloat>(drawnX(shownIndex(selection.location)), 0, width);
        const CGFloat to = std::clamp<CGFloat>(drawnX(caret), 0, width);
        if (to > from) highlight.push_back(CGRectMake(from, top, to - from, lineHeight));
    }
    // An empty list also resets highlight_ to null, so a highlight does not outlive its selection
    // or the editing.
    UITextShowHighlight(highlight_, *clip_, highlight);
}

std::size_t UITextField::shownIndex(std::size_t index) const {
    if (bulletBoundaries_.empty()) return index;
    // With boundaries {0, 2, 3}, text index 2 is bullet position 1. Index 1, inside a character,
    // also gives 1.
    return static_cast<std::size_t>(std::lower_bound(bulletBoundaries_.begin(), bulletBoundaries_.end(), index) -
                                    bulletBoundaries_.begin());
}

std::size_t UITextField::textIndex(std::size_t shown) const {
    if (bulletBoundaries_.empty()) return shown;
    // The inverse of shownIndex: with {0, 2, 3}, position 1 gives 2. A position past the last
    // bullet gives the end of the text.
    return bulletBoundaries_[std::min(shown, bulletBoundaries_.size() - 1)];
}

CGFloat UITextField::drawnX(std::size_t shown) const {
    if (!drawnLayout_) return drawnOriginX_;
    // Left of the laid out part there is nothing to measure; -1 lies outside the field and the
    // callers clamp it to 0.
    if (shown < drawnStart_) return -1;
    return drawnOriginX_ + drawnLayout_->positionOfCharacterIndex(shown - drawnStart_).x * drawnScale_;
}

std::size_t UITextField::indexAtPoint(CGPoint point) {
    // The point is compared with the last layout, so a pending one is done first.
    layoutIfNeeded();
    // No layout is kept for an empty or idle field, so the caret goes to the end.
    if (!drawnLayout_) return text_->length();
    // Undoes drawnX: takes off the clip's offset and the text's origin, then divides by the shrink
    // scale.
    const CGFloat x = (point.x - clip_->frame().origin.x - drawnOriginX_) / drawnScale_;
    // Asks at the height of the single line, so a point above or below the text still finds the
    // character at its x.
    const CGFloat baseline = drawnLayout_->lines().front().origin.y;
    return textIndex(drawnStart_ + drawnLayout_->characterIndexAtPoint(CGPointMake(x, baseline)));
}

CGRect UITextField::selectionRect() {
    layoutIfNeeded();
    // highlight_ is set only while it holds at least one rectangle, so front() exists. Otherwise
    // the caret's frame serves.
    const CGRect shown = highlight_ ? highlight_->subviews().front()->frame() : caret_->frame();
    return clip_->convertRectToView(shown, this);
}

void UITextField::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    // An image takes the place of the border, except with the rounded style, which ignores the
    // image.
    if (background_ && borderStyle_ != UITextBorderStyle::RoundedRect) {
        background_->drawInRect(b);
        return;
    }
    switch (borderStyle_) {
        case UITextBorderStyle::None:
            break;
        case UITextBorderStyle::Line:
            UIColor::blackColor()->setStroke();
            // Inset by half a point, so that the one point line falls wholly inside the bounds.
            CGContextStrokeRectWithWidth(context, CGRectInset(b, 0.5, 0.5), 1);
            break;
        case UITextBorderStyle::Bezel:
            UIColor::colorWithWhite(0.6, 1)->setStroke();
            CGContextStrokeRectWithWidth(context, CGRectInset(b, 0.5, 0.5), 1);
            UIColor::colorWithWhite(0.3, 1)->setFill();
            // A darker top edge over the grey frame gives the sunken look.
            CGContextFillRect(context, CGRectMake(b.origin.x, b.origin.y, b.size.width, 1));
            break;
        case UITextBorderStyle::RoundedRect: {
            auto path = UIBezierPath::bezierPathWithRoundedRect(CGRectInset(b, 0.5, 0.5), kFieldRoundedRadius);
            UIColor::whiteColor()->setFill();
            path->fill();
            UIColor::colorWithWhite(0.75, 1)->setStroke();
            path->setLineWidth(1);
            path->stroke();
            break;
        }
    }
}

// Editing.

bool UITextField::canBecomeFirstResponder() const { return isEnabled(); }

bool UITextField::becomeFirstResponder() {
    UIKitCheckMainThread("UITextField becomeFirstResponder");
    // Returning early keeps the delegate from being asked and told again for a field already being
    // edited.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    // Kept alive through the delegate's calls.
    const auto self = std::static_pointer_cast<UITextField>(selfView());
    if (auto delegate = this->delegate(); delegate && !delegate->textFieldShouldBeginEditing(*this)) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    // Set once the responder change has succeeded and before the delegate is told, so that layout
    // and the editor's hooks already see a field being edited.
    editing_ = true;
    if (clearsOnBeginEditing_ && text_->length() > 0) {
        auto delegate = this->delegate();
        // The delegate can keep the old text. Clearing here sends no change event; the
        // editing-began notices follow below.
        if (!delegate || delegate->textFieldShouldClear(*this)) {
            text_ = NSString::string();
            textChanged();
        }
    }
    // After the clearing, so that the caret counts from the text that is left.
    editor_->moveCaretToEnd();
    UIKeyboardAttach(self);
    startCaret();
    setNeedsLayout();
    // Told last, when keyboard, caret and state are in place, so the delegate may change the text
    // or selection from here.
    if (auto delegate = this->delegate()) delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    return true;
}

bool UITextField::resignFirstResponder() {
    UIKitCheckMainThread("UITextField resignFirstResponder");
    if (!isFirstResponder()) return true;
    const auto self = std::static_pointer_cast<UITextField>(selfView());
    // A forced resign, as when the field leaves its window, does not ask the delegate and so
    // cannot be refused by it.
    if (!UITextResignIsForced()) {
        if (auto delegate = this->delegate(); delegate && !delegate->textFieldShouldEndEditing(*this)) return false;
    }
    if (!UIControl::resignFirstResponder()) return false;
    // Cleared before the delegate hears of the end, so that insertText and replaceCharacters see
    // an idle field if they are called from there.
    editing_ = false;
    stopCaret();
    editor_->hideMenu();
    // Drops the selection and asks for the layout that takes away the highlight and shows the text
    // from its beginning again.
    editor_->moveCaretToEnd();
    UIKeyboardDetach(self);
    if (auto delegate = this->delegate()) delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    return true;
}

void UITextField::willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    UIControl::willMoveToWindow(newWindow);
    // Runs before the move, while window() is still the old window that the helper compares with.
    UITextEndEditingLeavingWindow(*this, newWindow);
}

// Passes the running timer along to be stopped, so the field keeps one timer.
void UITextField::startCaret() { caretTimer_ = UITextStartCaret(caret_, caretTimer_); }

void UITextField::stopCaret() { UITextStopCaret(caret_, caretTimer_); }

bool UITextField::hasText() const { return text_->length() > 0; }

void UITextField::insertText(const std::shared_ptr<NSString>& text) {
    UIKitCheckMainThread("UITextField insertText");
    if (!text || !editing_) return;
    // Holds the field while delegate and action calls run, since these may drop the last other
    // reference to it.
    const auto self = selfView();
    const std::string& all = text->text();
    const auto lineBreak = all.find('\n');
    // Without a line break this is the whole text. "ab\ncd" types "ab", presses Return and then
    // goes on with "cd".
    const auto before = all.substr(0, lineBreak);
    // Skipped when the text starts with a line break, so that the delegate is not asked about an
    // empty change that would remove the selection.
    if (!before.empty()) replaceCharacters(editor_->selection(), NSStr(before));
    // The change may have made the delegate or an action end editing, in which case Return is not
    // pressed.
    if (lineBreak == std::string::npos || !editing_) return;
    pressReturn();
    // What follows Return goes where typing goes by then: here, or to the
    // field Return moved to.
    if (lineBreak + 1 == all.size()) return;
    const auto rest = NSStr(std::string_view(all).substr(lineBreak + 1));
    if (editing_) {
        // Handles the next line break in the same way, one call per break.
        insertText(rest);
    } else {
        UIApplication::sharedApplication()->typeText(rest);
    }
}

void UITextField::deleteBackward() {
    UIKitCheckMainThread("UITextField deleteBackward");
    if (!editing_) return;
    // Goes through replaceCharacters, so the delegate can refuse a deletion too. At the start of
    // the text there is no range and nothing is asked.
    if (const auto range = editor_->backspaceRange()) replaceCharacters(*range, NSString::string());
}

bool UITextField::replaceCharacters(NSRange range, const std::shared_ptr<NSString>& string) {
    if (auto delegate = this->delegate();
        delegate && !delegate->textFieldShouldChangeCharacters(*this, range, string)) {
        // Refused: the text, the caret and the selection stay as they are and no event is sent.
        return false;
    }
    // The delegate may have set the text itself before it answered yes.
    range = UITextClampRange(range, text_->length());
    // The order from here matters: the editor limits the caret to the new text, so text_ must
    // change before changed() is called.
    text_ = text_->stringByReplacingCharactersInRange(range, string->text());
    editor_->changed(range, string->length());
    textChanged();
    // Restarts the blink, so the caret stays visible while the user types.
    if (editing_) startCaret();
    // Sent last, so that handlers read the new text and the new caret.
    sendActionsForControlEvents(UIControlEventEditingChanged);
    return true;
}

NSRange UITextField::selectedRange() const { return editor_->selection(); }

void UITextField::setSelectedRange(NSRange range) {
    UIKitCheckMainThread("UITextField setSelectedRange");
    // The editor snaps the range to whole characters and asks for the layout through its hook.
    editor_->setSelection(range);
}

bool UITextField::canPerformAction(const std::string& action, const id&) const {
    // The edit actions here and below are left to the editor, which changes the text back through
    // the field's replace hook.
    return editor_->canPerformAction(action);
}

void UITextField::select(const id& sender) { editor_->select(sender); }

void UITextField::selectAll(const id& sender) { editor_->selectAll(sender); }

void UITextField::cut(const id&) { editor_->cut(); }

void UITextField::copy(const id&) { editor_->copy(); }

void UITextField::paste(const id&) { editor_->paste(); }

void UITextField::pressReturn() {
    // A delegate that answers no stops both the event and the end of editing.
    if (auto delegate = this->delegate(); delegate && !delegate->textFieldShouldReturn(*this)) return;
    // Read before the event is sent, because a handler may add or remove targets. Return ends
    // editing when something listens for this event; otherwise the field stays active.
    const bool exits = (allControlEvents() & UIControlEventEditingDidEndOnExit) != 0;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    // A handler may already have moved on to another field, so the field resigns only if it is
    // still first responder.
    if (exits && isFirstResponder()) resignFirstResponder();
}

void UITextField::clearTapped() {
    if (auto delegate = this->delegate(); delegate && !delegate->textFieldShouldClear(*this)) return;
    // A tap on the button of an idle field starts editing first, and if that is refused the text
    // stays.
    if (!editing_ && !becomeFirstResponder()) return;
    // Starting to edit may have cleared the text already through clearsOnBeginEditing_; then no
    // change event is sent.
    if (text_->length() == 0) return;
    text_ = NSString::string();
    // The text was replaced without replaceCharacters, so the caret must be moved here by hand.
    editor_->moveCaretToEnd();
    textChanged();
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    const auto self = selfView();
    // Read before the base class runs, since its control actions may start or end editing.
    const bool wasEditing = editing_;
    UIControl::touchesEnded(touches, event);
    if (!isEnabled() || touches.empty()) return;
    const CGPoint point = touches.front()->locationInView(this);
    // A finger lifted outside the field neither moves the caret nor starts editing.
    if (!CGRectContainsPoint(bounds(), point)) return;
    // Only a tap on a field that was being edited throughout places the caret. The tap that starts
    // editing leaves it at the end, where becomeFirstResponder puts it.
    if (wasEditing && editing_) {
        editor_->tapped(point, touches.front()->tapCount());
    } else {
        becomeFirstResponder();
    }
}

// Interface files.

void UITextField::initWithCoder(NSCoder& coder) {
    UIControl::initWithCoder(coder);
    // initWithFrame's defaults, for the keys the file does not hold.
    if (!coder.containsValueForKey("opaque")) setOpaque(false);
    if (!coder.containsValueForKey("contentMode")) setContentMode(UIViewContentMode::Redraw);
    // Before the setters below, which need the label, the editor and the starting text. A key that
    // yields no value keeps what this sets.
    setUp();
    if (auto text = UINibDecodeString(coder, "text")) setText(text);
    if (auto placeholder = UINibDecodeString(coder, "placeholder")) setPlaceholder(placeholder);
    if (auto font = UINibDecodeFont(coder, "font")) setFont(font);
    if (auto color = UINibDecodeColor(coder, "textColor")) setTextColor(color);
    // The range limits the stored number before the cast, here and for the two enums below.
    if (auto alignment = UINibDecodeIntegerInRange(coder, "textAlignment", 0, NSTextAlignmentNatural)) {
        setTextAlignment(static_cast<NSTextAlignment>(*alignment));
    }
    if (auto style = UINibDecodeIntegerInRange(coder, "borderStyle", 0, 3)) {
        setBorderStyle(static_cast<UITextBorderStyle>(*style));
    }
    if (auto image = UINibDecodeImage(coder, "background")) setBackground(image);
    if (auto mode = UINibDecodeIntegerInRange(coder, "clearButtonMode", 0, 3)) {
        setClearButtonMode(static_cast<UITextFieldViewMode>(*mode));
    }
    if (auto clears = UINibDecodeBool(coder, "clearsOnBeginEditing")) setClearsOnBeginEditing(*clears);
    if (auto adjusts = UINibDecodeBool(coder, "adjustsFontSizeToFitWidth")) setAdjustsFontSizeToFitWidth(*adjusts);
    if (auto size = UINibDecodeReal(coder, "minimumFontSize")) setMinimumFontSize(*size);
    // The field is its own set of input traits, so the shared decoder writes straight to it.
    UITextDecodeTraits(coder, *this);
}

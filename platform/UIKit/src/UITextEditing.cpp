/*
 * Holds the editing state and actions that a text view class plugs into through a set of hooks.
 * The editor keeps just a selection; the text itself stays with the view, is read through a hook,
 * and is changed by cut and paste through the replace hook, after which the view reports back with
 * changed(). Moves of the selection are snapped to composed character boundaries, announced to the
 * view for layout and passed on to the keyboard. The free functions beside it draw the highlight,
 * blink the caret, limit ranges, decode input traits and keep one shared flag that marks a resign
 * as forced.
 */
#include "UITextEditing.h"

#include <algorithm>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"
#include "UIKeyboard.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIResponderStandardEditActions.h"
#include "UIKit/UITextInputTraits.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace {

// Shared by the whole process and written just by UITextForcedResign, so a resign deep in a call
// chain can read it without a parameter.
bool gForcedResign = false;

constexpr CGFloat kHighlightAlpha = 0.3;

// The first code point of text's UTF-16 units from index.
char32_t textCodePointAt(const std::u16string& units, std::size_t index) {
    // index must lie below units.size(). A valid pair is joined: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    const char16_t lead = units[index];
    if (lead >= 0xD800 && lead < 0xDC00 && index + 1 < units.size()) {
        const char16_t trail = units[index + 1];
        if (trail >= 0xDC00 && trail < 0xE000) return 0x10000 + ((char32_t(lead) - 0xD800) << 10) + (trail - 0xDC00);
    }
    // An ordinary unit, or a surrogate without its partner, which comes back as it is.
    return lead;
}

// The boundary nearest to index (at most the last one), the later one on a tie.
std::size_t textNearestBoundary(const std::vector<std::size_t>& boundaries, std::size_t index) {
    // boundaries must be sorted and not empty. With {0, 1, 3} and index 2 both neighbours are one
    // unit away, the strict comparison below fails and 3 is the answer.
    const auto after = std::lower_bound(boundaries.begin(), boundaries.end(), index);
    if (after == boundaries.end()) return boundaries.back();
    if (after != boundaries.begin() && index - *(after - 1) < *after - index) return *(after - 1);
    return *after;
}

// Line breaks (CR LF as one) as spaces, for a field's one line.
std::shared_ptr<NSString> textOnOneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // Skips the LF of a pair, so that CR LF gives one space and not two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += ' ';
        } else if (c == '\n') {
            line += ' ';
        } else if (text.compare(i, 3, "\u2028") == 0 || text.compare(i, 3, "\u2029") == 0) {
            line += ' ';
            // The separator takes three bytes in UTF-8; the loop's own step passes the third.
            i += 2;
        } else if (text.compare(i, 2, "\xC2\x85") == 0) {
            line += ' ';
            i += 1;
        } else {
            line += c;
        }
    }
    return NSString::stringWithText(std::move(line));
}

}  // namespace

std::vector<std::size_t> UITextComposedBoundaries(const NSString& text) {
    // Starting with 0 keeps the list from ever being empty, even for an empty text, so callers may
    // use back() and size() - 1, the number of composed characters. An e with a combining accent
    // followed by x gives {0, 2, 3}.
    std::vector<std::size_t> boundaries{0};
    text.enumerateSubstringsInRange(
        NSMakeRange(0, text.length()),
        NSStringEnumerationByComposedCharacterSequences | NSStringEnumerationSubstringNotRequired,
        [&](const std::shared_ptr<NSString>&, NSRange range, NSRange, bool&) {
            boundaries.push_back(NSMaxRange(range));
        });
    return boundaries;
}

void UITextShowHighlight(std::shared_ptr<UIView>& holder, UIView& parent, const std::vector<CGRect>& rects) {
    // A null holder means that no highlight shows. UITextField::selectionRect relies on this when
    // it chooses between highlight and caret.
    if (rects.empty()) {
        if (holder) holder->removeFromSuperview();
        holder = nullptr;
        return;
    }
    if (!holder) {
        holder = UIView::make<UIView>(CGRectZero);
        holder->setUserInteractionEnabled(false);
    }
    // Adding the view again brings it back to the front after other subviews were added. The
    // superview test comes first, so back() is reached only when parent has at least the holder as
    // a subview.
    if (holder->superview().get() != &parent || parent.subviews().back() != holder) parent.addSubview(holder);
    // At the origin of parent's space (a scroll view's content), reaching every rectangle.
    CGSize reach = CGSizeZero;
    for (const auto& rect : rects) {
        reach.width = std::max(reach.width, CGRectGetMaxX(rect));
        reach.height = std::max(reach.height, CGRectGetMaxY(rect));
    }
    holder->setFrame(CGRectMake(0, 0, reach.width, reach.height));
    // A copy of the list, so that removing and adding views below does not shift the indexes.
    const auto views = holder->subviews();
    // Runs over the longer of the two lists to reuse what is there. With three views and one
    // rectangle, the first view is moved and the other two are removed.
    for (std::size_t i = 0; i < std::max(views.size(), rects.size()); ++i) {
        if (i >= rects.size()) {
            views[i]->removeFromSuperview();
            continue;
        }
        std::shared_ptr<UIView> view = i < views.size() ? views[i] : nullptr;
        if (!view) {
            view = UIView::make<UIView>(CGRectZero);
            view->setBackgroundColor(UIColor::colorWithRed(0.26, 0.42, 0.95, kHighlightAlpha));
            view->setUserInteractionEnabled(false);
            holder->addSubview(view);
        }
        view->setFrame(rects[i]);
    }
}

std::shared_ptr<UIView> UITextMakeCaret() {
    // The height stays 0 until the owner's layout sets the frame from its line height.
    auto caret = UIView::make<UIView>(CGRectMake(0, 0, kUITextCaretWidth, 0));
    caret->setBackgroundColor(UIColor::colorWithRed(0.26, 0.42, 0.95, 1));
    caret->setUserInteractionEnabled(false);
    caret->setHidden(true);
    return caret;
}

std::shared_ptr<NSTimer> UITextStartCaret(const std::shared_ptr<UIView>& caret,
                                          const std::shared_ptr<NSTimer>& running) {
    // Without this two timers would flip the same caret and upset its rhythm.
    if (running) running->invalidate();
    // Shown at once, so a restart after a keystroke keeps the caret visible for a full interval.
    caret->setHidden(false);
    std::weak_ptr<UIView> weak = caret;
    return NSTimer::scheduledTimerWithTimeInterval(kUITextCaretBlinkInterval, true,
                                                   [weak](const std::shared_ptr<NSTimer>& timer) {
                                                       auto view = weak.lock();
                                                       if (!view) {
                                                           // The caret is gone, so the repeating timer ends
                                                           // itself rather than firing on for nothing.
                                                           timer->invalidate();
                                                           return;
                                                       }
                                                       view->setHidden(!view->isHidden());
                                                   });
}

void UITextStopCaret(const std::shared_ptr<UIView>& caret, std::shared_ptr<NSTimer>& timer) {
    if (timer) timer->invalidate();
    // Clears the caller's pointer too, so a second stop finds nothing to invalidate.
    timer = nullptr;
    if (caret) caret->setHidden(true);
}

NSRange UITextClampRange(NSRange range, std::size_t length) {
    // The location is limited first, so the subtraction below cannot wrap, and the two are never
    // added, which could overflow. For length 5, {3, 10} becomes {3, 2} and {9, 2} becomes {5, 0}.
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    return range;
}

void UITextEndEditingLeavingWindow(UIView& view, const std::shared_ptr<UIWindow>& newWindow) {
    // Must run while view.window() is still the old window, as in willMoveToWindow; a move within
    // the same window keeps editing going.
    if (newWindow == view.window() || !view.isFirstResponder()) return;
    UITextForcedResign forced;
    view.resignFirstResponder();
}

bool UITextResignIsForced() { return gForcedResign; }

UITextForcedResign::UITextForcedResign() : previous_(gForcedResign) { gForcedResign = true; }

// Restores the earlier value instead of writing false, so that a nested mark does not end the
// outer one.
UITextForcedResign::~UITextForcedResign() { gForcedResign = previous_; }

void UITextDecodeTraits(NSCoder& coder, UITextInputTraits& traits) {
    // A trait is set when its decode call yields a value and keeps its present value otherwise.
    // The upper limit passed with each key bounds the number before it is cast to the enum.
    if (auto type = UINibDecodeIntegerInRange(coder, "keyboardType", 0, static_cast<long>(UIKeyboardType::WebSearch))) {
        traits.setKeyboardType(static_cast<UIKeyboardType>(*type));
    }
    if (auto type =
            UINibDecodeIntegerInRange(coder, "returnKeyType", 0, static_cast<long>(UIReturnKeyType::EmergencyCall))) {
        traits.setReturnKeyType(static_cast<UIReturnKeyType>(*type));
    }
    if (auto type = UINibDecodeIntegerInRange(coder, "autocapitalizationType", 0,
                                              static_cast<long>(UITextAutocapitalizationType::AllCharacters))) {
        traits.setAutocapitalizationType(static_cast<UITextAutocapitalizationType>(*type));
    }
    if (auto type = UINibDecodeIntegerInRange(coder, "autocorrectionType", 0,
                                              static_cast<long>(UITextAutocorrectionType::Yes))) {
        traits.setAutocorrectionType(static_cast<UITextAutocorrectionType>(*type));
    }
    if (auto secure = UINibDecodeBool(coder, "secureTextEntry")) traits.setSecureTextEntry(*secure);
}

// The selection and the edit actions.

UITextEditor::UITextEditor(UIView& view, bool singleLine, Hooks hooks)
    : view_(view), singleLine_(singleLine), hooks_(std::move(hooks)) {
    // shared_from_this needs a view that a shared_ptr already owns, so an editor is made in the
    // view's set-up and not in its constructor.
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    press->addTarget(view.shared_from_this(), "editingPressed:", [this](const id&, const id& sender, const id&) {
        const auto recognizer = std::dynamic_pointer_cast<UILongPressGestureRecognizer>(sender);
        // Acts once per press, when it is recognised; later states of the same press do not move
        // the caret again.
        if (recognizer && recognizer->state() == UIGestureRecognizerStateBegan)
            longPressed(recognizer->locationInView(&view_));
    });
    view.addGestureRecognizer(press);
}

std::shared_ptr<NSString> UITextEditor::text() const { return hooks_.text(); }

// Limited on each read, because the view can put in a shorter text before selection_ is brought up
// to date.
NSRange UITextEditor::selection() const { return UITextClampRange(selection_, text()->length()); }

void UITextEditor::setSelection(NSRange range) {
    const auto text = this->text();
    const auto boundaries = UITextComposedBoundaries(*text);
    range = UITextClampRange(range, text->length());
    if (range.length == 0) {
        // A caret is moved to the nearest boundary, whereas a range grows outwards to whole
        // characters.
        selection_ = NSMakeRange(textNearestBoundary(boundaries, range.location), 0);
    } else {
        // The boundary at or before the start, the one at or after the end.
        const std::size_t start = *(std::upper_bound(boundaries.begin(), boundaries.end(), range.location) - 1);
        // Both searches find a boundary, since the list starts at 0 and ends at the length. With
        // {0, 2, 3} the range {1, 1} becomes {0, 2}.
        const std::size_t end = *std::lower_bound(boundaries.begin(), boundaries.end(), NSMaxRange(range));
        selection_ = NSMakeRange(start, end - start);
    }
    hideMenu();
    hooks_.selectionChanged();
    UIKeyboardInputDidChange();
}

void UITextEditor::moveCaretToEnd() {
    // The view must have stored its new text before this call, since the length is read through
    // the hook. The end is itself a boundary and needs no snapping.
    selection_ = NSMakeRange(text()->length(), 0);
    hooks_.selectionChanged();
    UIKeyboardInputDidChange();
}

void UITextEditor::changed(NSRange range, std::size_t length) {
    // Call this after the text was replaced. Four units put in place of {2, 3} leave the caret at
    // 6. The selectionChanged hook is not called here, so the view asks for its own layout, as
    // UITextField does through textChanged.
    selection_ = UITextClampRange(NSMakeRange(range.location + length, 0), text()->length());
    hideMenu();
    // The capitals follow every change (a paste, a cut) and not only typing.
    UIKeyboardInputDidChange();
}

std::optional<NSRange> UITextEditor::backspaceRange() const {
    const NSRange selected = selection();
    if (selected.length > 0) return selected;
    if (selected.location == 0) return std::nullopt;
    // Looks up the character that holds the unit before the caret. After a letter and a surrogate
    // pair the caret is at 3, unit 2 is asked about and {1, 2} goes as a whole.
    return text()->rangeOfComposedCharacterSequenceAtIndex(selected.location - 1);
}

void UITextEditor::tapped(CGPoint point, unsigned tapCount) {
    hideMenu();
    const auto text = this->text();
    const std::size_t index = std::min(hooks_.indexAtPoint(point), text->length());
    selection_ = NSMakeRange(textNearestBoundary(UITextComposedBoundaries(*text), index), 0);
    hooks_.selectionChanged();
    // Exactly two: a third tap moves the caret and leaves the menu hidden.
    if (tapCount == 2) showMenu();
}

void UITextEditor::longPressed(CGPoint point) {
    // A press on an idle view starts editing first; if that is refused, neither caret nor menu
    // changes. The 2 passed below makes tapped show the menu.
    if (!hooks_.isEditing() && !hooks_.beginEditing()) return;
    tapped(point, 2);
}

bool UITextEditor::canPerformAction(const std::string& action) const {
    if (!hooks_.isEditing()) return false;
    const std::size_t length = text()->length();
    const NSRange selected = selection();
    // Select needs a caret in some text, Select All needs something still unselected, and Cut and
    // Copy need a selection that is not secure.
    if (action == UIEditActionSelect) return length > 0 && selected.length == 0;
    if (action == UIEditActionSelectAll) return length > 0 && selected.length < length;
    if (action == UIEditActionCut || action == UIEditActionCopy) return selected.length > 0 && !hooks_.isSecure();
    if (action == UIEditActionPaste) return UIPasteboard::generalPasteboard()->string() != nullptr;
    return false;
}

void UITextEditor::select(const id& sender) {
    // The word at the caret (letters, marks and digits), else the one before
    // it, else the one after it, else everything.
    const auto text = this->text();
    const auto units = text->utf16();
    const auto boundaries = UITextComposedBoundaries(*text);
    const auto letters = NSCharacterSet::letterCharacterSet();
    const auto digits = NSCharacterSet::decimalDigitCharacterSet();
    // Whether the composed character from boundary i is part of a word.
    auto wordAt = [&](std::size_t i) {
        // The first code point decides for the whole composed character, so a letter with
        // combining marks counts as a letter.
        const char32_t c = textCodePointAt(units, boundaries[i]);
        return c == U'_' || letters->longCharacterIsMember(c) || digits->longCharacterIsMember(c);
    };
    const std::size_t characters = boundaries.size() - 1;
    // From here on positions are indexes into boundaries, not UTF-16 units. A selection counts
    // from its start.
    const std::size_t at =
        std::lower_bound(boundaries.begin(), boundaries.end(), selection().location) - boundaries.begin();
    std::size_t first = at, last = at;
    // The caret touches no word on either side. In "ab  cd" with the caret at 3, before walks back
    // to 2, and the widening loops below then select {0, 2}, which is "ab".
    if (!(at < characters && wordAt(at)) && !(at > 0 && wordAt(at - 1))) {
        std::size_t before = at;
        while (before > 0 && !wordAt(before - 1)) --before;
        std::size_t after = at;
        while (after < characters && !wordAt(after)) ++after;
        if (before > 0) {
            first = last = before;
        } else if (after < characters) {
            first = last = after;
        } else {
            // No word anywhere: the range covers the whole text and the widening loops leave it
            // alone.
            first = 0;
            last = characters;
        }
    }
    while (first > 0 && wordAt(first - 1)) --first;
    while (last < characters && wordAt(last)) ++last;
    setSelection(NSMakeRange(boundaries[first], boundaries[last] - boundaries[first]));
    // setSelection has just hidden the menu; it returns around the new selection when the menu
    // itself sent the action, but not when code did.
    if (sender == UIMenuController::sharedMenuController()) showMenu();
}

void UITextEditor::selectAll(const id& sender) {
    setSelection(NSMakeRange(0, text()->length()));
    if (sender == UIMenuController::sharedMenuController()) showMenu();
}

void UITextEditor::copy() {
    const NSRange selected = selection();
    // Leaves the pasteboard as it was instead of overwriting it with an empty string.
    if (selected.length == 0) return;
    UIPasteboard::generalPasteboard()->setString(text()->substringWithRange(selected));
}

void UITextEditor::cut() {
    const NSRange selected = selection();
    if (selected.length == 0) return;
    // Copies before the replacement, while the selected text is still there. If the hook refuses
    // the change, the text stays and the pasteboard keeps the copy.
    copy();
    hooks_.replace(selected, NSString::string());
}

void UITextEditor::paste() {
    auto pasted = UIPasteboard::generalPasteboard()->string();
    if (!pasted) return;
    // Never Return: a field's line breaks become spaces.
    if (singleLine_) pasted = textOnOneLine(pasted->text());
    // With a caret the range is empty and this inserts. The view's replace hook moves the caret by
    // calling changed().
    hooks_.replace(selection(), pasted);
}

void UITextEditor::showMenu() {
    const auto menu = UIMenuController::sharedMenuController();
    // The rectangle is in the view's own coordinates. The hook may lay the view out first, so the
    // menu points at the new selection.
    menu->setTargetRect(hooks_.selectionRect(), std::static_pointer_cast<UIView>(view_.shared_from_this()));
    menu->setMenuVisible(true, false);
}

void UITextEditor::hideMenu() {
    const auto menu = UIMenuController::sharedMenuController();
    if (menu->isMenuVisible()) menu->setMenuVisible(false, false);
}

// Text views: scrolling, editable text of many lines.
//
// A text view is a scroll view whose content is its text, wrapped at word
// boundaries in its width (less 8 points of margin on each side) and
// as high as its lines; the content size follows the text. Tapping an
// editable text view makes it first responder: the delegate is asked
// (textViewShouldBeginEditing) and told (textViewDidBeginEditing) and the
// keyboard comes up. Typing replaces the selection (selectedRange: a caret
// at the end of the text until a tap moves it to the nearest composed
// character boundary) through textView:shouldChangeTextInRange:
// replacementText: and, when allowed, changes the text, tells the delegate
// (textViewDidChange) and scrolls the caret into view; Return inserts a new
// line and Backspace deletes the selection, or the composed character before
// the caret. A selection is drawn as a translucent highlight over its lines.
// A long press (0.5 s) or a double tap shows the edit menu with the standard
// edit actions, as in a text field (UIKit/UITextField.h), except that pasted
// line breaks stay. Resigning asks textViewShouldEndEditing
// (except when UIView::endEditing forces it) and tells
// textViewDidEndEditing. The caret blinks on the run-loop clock as a text
// field's does. Every method is main-thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "Foundation/NSRange.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIResponderStandardEditActions.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextInputTraits.h"

class CTTextLayout;
class NSString;
class NSTimer;
class UIColor;
class UIFont;
class UILabel;
class UITextView;
class UITextViewDelegate;
class UITextEditor;

using UIFontRef = std::shared_ptr<UIFont>;
// In UIKit/NSText.h.
enum NSTextAlignment : unsigned char;

class UITextView : public UIScrollView,
                   public UITextInputTraits,
                   public UIKeyInput,
                   public UIResponderStandardEditActions {
public:
    UITextView();
    ~UITextView() override;

    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UITextView"; }

    // Interface files (UIKit/UINibCoding.h).
    // The text view keys of an interface file (after UIScrollView's): text,
    // font, textColor, textAlignment, editable, and the input traits
    // keyboardType, returnKeyType, autocapitalizationType,
    // autocorrectionType, secureTextEntry.
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    std::shared_ptr<UITextViewDelegate> delegate() const { return textDelegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate);

    // The text: empty, never nil (setting nil sets it empty). Setting it asks
    // and tells the delegate nothing.
    std::shared_ptr<NSString> text() const { return text_; }
    void setText(const std::shared_ptr<NSString>& text);
    void setText(std::string_view text);
    void setText(std::nullptr_t) { setText(std::shared_ptr<NSString>()); }

    // The system font of 12 points by default; nil sets that default again.
    UIFontRef font() const { return font_; }
    void setFont(const UIFontRef& font);
    // Black by default; nil sets black.
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextColor(const std::shared_ptr<UIColor>& color);
    // Left by default.
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    // Yes by default; a text view that is not editable never becomes first
    // responder, and one that stops being editable resigns.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

    // The selection in UTF-16 units, a caret where it is empty: at the end of
    // the text when editing begins and ends and after setText. Setting it
    // widens it to the composed characters it cuts and limits it to the text.
    NSRange selectedRange() const;
    void setSelectedRange(NSRange range);

    // The responder role.
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Leaving the window while editing ends editing (forced).
    void willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) override;

    // Typing (UIKit/UIKeyInput.h).
    bool hasText() const override;
    void insertText(const std::shared_ptr<NSString>& text) override;
    void deleteBackward() override;

    // The standard edit actions (UIKit/UIResponderStandardEditActions.h).
    bool canPerformAction(const std::string& action, const id& sender) const override;
    void select(const id& sender) override;
    void selectAll(const id& sender) override;
    void cut(const id& sender) override;
    void copy(const id& sender) override;
    void paste(const id& sender) override;

    // A tap (a touch that ends where it began, not a scroll) makes an
    // editable text view first responder; one while it is edited moves the caret.
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

    void layoutSubviews() override;

private:
    // Makes the parts (the text's label and the caret).
    void setUp();
    bool replaceCharacters(NSRange range, const std::shared_ptr<NSString>& string);
    std::size_t indexAtPoint(CGPoint point);
    CGRect selectionRect();
    void textChanged();
    void scrollToCaret();
    void startCaret();
    void stopCaret();

    std::weak_ptr<UITextViewDelegate> textDelegate_;
    std::shared_ptr<NSString> text_;
    UIFontRef font_;
    std::shared_ptr<UIColor> textColor_;
    NSTextAlignment textAlignment_{};  // NSTextAlignmentLeft
    bool editable_ = true;
    bool editing_ = false;

    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIView> caret_;
    std::shared_ptr<NSTimer> caretTimer_;
    std::unique_ptr<UITextEditor> editor_;
    std::shared_ptr<UIView> highlight_;
    // The text as the last layout laid it out.
    std::unique_ptr<CTTextLayout> layout_;
};

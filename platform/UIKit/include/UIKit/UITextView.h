// Text views: scrolling, editable text of many lines.
//
// A text view is a scroll view whose content is its text, wrapped at word
// boundaries in its width (less 8 points of margin on each side) and
// as high as its lines; the content size follows the text. Tapping an
// editable text view makes it first responder: the delegate is asked
// (textViewShouldBeginEditing) and told (textViewDidBeginEditing) and the
// keyboard comes up. Typing goes through textView:shouldChangeTextInRange:
// replacementText: and, when allowed, changes the text, tells the delegate
// (textViewDidChange) and scrolls the caret (at the end of the text) into
// view; Return inserts a new line and Backspace deletes the composed
// character before the caret. Resigning asks textViewShouldEndEditing
// (except when UIView::endEditing forces it) and tells
// textViewDidEndEditing. The caret blinks on the run-loop clock as a text
// field's does. Every method is main-thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "Foundation/NSRange.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextInputTraits.h"

class NSString;
class NSTimer;
class UIColor;
class UIFont;
class UILabel;
class UITextView;
class UITextViewDelegate;

using UIFontRef = std::shared_ptr<UIFont>;
// In UIKit/NSText.h.
enum NSTextAlignment : unsigned char;

class UITextView : public UIScrollView, public UITextInputTraits, public UIKeyInput {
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

    // A tap (a touch that ends where it began, not a scroll) makes an
    // editable text view first responder.
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

    void layoutSubviews() override;

private:
    // Makes the parts (the text's label and the caret).
    void setUp();
    void replaceCharacters(NSRange range, const std::shared_ptr<NSString>& string);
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
};

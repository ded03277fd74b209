// Text fields: one line of editable text.
//
// Tapping an enabled field makes it the first responder of its window
// (becomeFirstResponder): it asks its delegate whether it may begin, takes
// the role from the current first responder (which may refuse), clears its
// text when clearsOnBeginEditing is set (asking textFieldShouldClear first),
// brings the keyboard up, starts the caret and tells the delegate
// (textFieldDidBeginEditing) and then its targets (editing did begin).
//
// While it is first responder the keyboard types into it (UIKeyInput): the
// caret sits at the end of the text until a tap inside the field moves it to
// the nearest composed character boundary; typing replaces the selection
// (selectedRange), every change is asked of the delegate
// (textField:shouldChangeCharactersInRange:replacementString:, with the
// range it replaces) and, when allowed, made and followed by the editing
// changed event; Backspace deletes the selection, or the composed character
// before the caret. A long press (0.5 s) or a double tap shows the edit menu
// (UIKit/UIMenuController.h) with the standard edit actions
// (UIKit/UIResponderStandardEditActions.h): neither Cut nor Copy in a secure
// field, Paste while the general pasteboard holds a string; a paste turns
// line breaks into spaces and never presses Return. Return ("\n") never
// enters the text: it asks textFieldShouldReturn and, on yes, sends the
// editing did end on exit event; a field with targets for that event then
// resigns, as on the phone. Resigning asks textFieldShouldEndEditing
// (except when UIView::endEditing forces it), lets the keyboard go and
// tells the delegate (textFieldDidEndEditing) and then the targets
// (editing did end).
//
// The caret blinks on the run-loop clock (visible half a second, hidden half
// a second, shown again at each keystroke). The text is drawn in the text
// rectangle (inside the border) centred vertically, the placeholder in grey
// when the text is empty, secure text as one bullet per character; while
// editing, text wider than the field scrolls so that its end stays visible,
// or the caret when it is further left, and a selection is drawn as a
// translucent highlight over the text (over the bullets of secure text).
// The clear button (a small grey circle with a cross at the right) shows per
// clearButtonMode when there is text. Every method is main-thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "Foundation/NSRange.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIResponderStandardEditActions.h"
#include "UIKit/UITextInputTraits.h"

class CTTextLayout;
class NSAttributedString;
class NSString;
class NSTimer;
class UIButton;
class UIColor;
class UIFont;
class UIImage;
class UILabel;
class UITextField;
class UITextFieldDelegate;
class UITextEditor;

using UIFontRef = std::shared_ptr<UIFont>;
// In UIKit/NSText.h.
enum NSTextAlignment : unsigned char;

enum class UITextBorderStyle : long {
    None = 0,
    Line = 1,
    Bezel = 2,
    RoundedRect = 3,
};

enum class UITextFieldViewMode : long {
    Never = 0,
    WhileEditing = 1,
    UnlessEditing = 2,
    Always = 3,
};

class UITextField : public UIControl,
                    public UITextInputTraits,
                    public UIKeyInput,
                    public UIResponderStandardEditActions {
public:
    UITextField();
    ~UITextField() override;

    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UITextField"; }
    // A tap acts on the control whether or not it has targets.
    bool handlesTaps() const override { return isEnabled(); }

    // Interface files (UIKit/UINibCoding.h).
    // The text field keys of an interface file (after UIControl's): text,
    // placeholder, font, textColor, textAlignment, borderStyle, background
    // (an image name), clearButtonMode, clearsOnBeginEditing,
    // adjustsFontSizeToFitWidth, minimumFontSize, and the input traits
    // keyboardType, returnKeyType, autocapitalizationType,
    // autocorrectionType, secureTextEntry.
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITextFieldDelegate>& delegate) { delegate_ = delegate; }

    // The text: empty, never nil (setting nil sets it empty). Setting it asks
    // the delegate nothing and sends no event.
    std::shared_ptr<NSString> text() const { return text_; }
    void setText(const std::shared_ptr<NSString>& text);
    void setText(std::string_view text);
    void setText(std::nullptr_t) { setText(std::shared_ptr<NSString>()); }
    // The text with the field's font and colour throughout. Setting it sets
    // the text to its characters.
    std::shared_ptr<NSAttributedString> attributedText() const;
    void setAttributedText(const std::shared_ptr<NSAttributedString>& text);

    // Shown in grey while the text is empty; nil by default.
    std::shared_ptr<NSString> placeholder() const { return placeholder_; }
    void setPlaceholder(const std::shared_ptr<NSString>& placeholder);
    void setPlaceholder(std::string_view placeholder);

    // The system font of 17 points by default; nil sets that default again.
    UIFontRef font() const { return font_; }
    void setFont(const UIFontRef& font);
    // Black by default; nil sets black.
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextColor(const std::shared_ptr<UIColor>& color);
    // Left by default.
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);

    // None by default. Line draws a one-point black frame, bezel a grey
    // frame with a darker top edge, rounded rect a white box with a grey
    // rounded border. The background image, when set, is drawn stretched
    // over the bounds instead of the border (except for rounded rect, which
    // ignores it, as on the phone).
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style);
    std::shared_ptr<UIImage> background() const { return background_; }
    void setBackground(const std::shared_ptr<UIImage>& image);

    // Never by default.
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }

    // Shrinking the text to fit the width (off by default), down to
    // minimumFontSize (0: no shrinking).
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    CGFloat minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(CGFloat size);

    // Whether the field is being edited (is first responder).
    bool isEditing() const { return editing_; }

    // The selection in UTF-16 units, a caret where it is empty: at the end of
    // the text when editing begins and ends and after setText. Setting it
    // widens it to the composed characters it cuts and limits it to the text.
    NSRange selectedRange() const;
    void setSelectedRange(NSRange range);

    // The parts of the field, in its bounds: where the text is drawn (inside
    // the border, left of the clear button while it shows) and the clear
    // button.
    CGRect textRectForBounds(CGRect bounds) const;
    CGRect clearButtonRectForBounds(CGRect bounds) const;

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

    // A tap that ends inside an enabled field makes it first responder; one
    // in a field being edited moves the caret.
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

    // Secure entry redraws the text as bullets (UIKit/UITextInputTraits.h).
    void setSecureTextEntry(bool secure) override;

private:
    // Makes the parts (the text's label and clip, the caret, the clear button).
    void setUp();
    bool replaceCharacters(NSRange range, const std::shared_ptr<NSString>& string);
    // The UTF-16 index of the text nearest to a point in the field.
    std::size_t indexAtPoint(CGPoint point);
    // The caret's or the selection's rectangle in the field.
    CGRect selectionRect();
    // The index in the drawn text (bullets for secure text) of a text index, and back.
    std::size_t shownIndex(std::size_t index) const;
    std::size_t textIndex(std::size_t shown) const;
    // Where a drawn index is, across the clipping view (before its left edge: -1).
    CGFloat drawnX(std::size_t shown) const;
    void pressReturn();
    void clearTapped();
    void textChanged();
    void startCaret();
    void stopCaret();
    bool clearButtonShows() const;

    std::weak_ptr<UITextFieldDelegate> delegate_;
    std::shared_ptr<NSString> text_;
    std::shared_ptr<NSString> placeholder_;
    UIFontRef font_;
    std::shared_ptr<UIColor> textColor_;
    NSTextAlignment textAlignment_{};  // NSTextAlignmentLeft
    UITextBorderStyle borderStyle_ = UITextBorderStyle::None;
    std::shared_ptr<UIImage> background_;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    bool adjustsFontSizeToFitWidth_ = false;
    CGFloat minimumFontSize_ = 0;
    bool editing_ = false;
    // While a scrolled text is edited: the index of the first character drawn
    // and how much of it the field's left edge hides.
    std::size_t scrollStart_ = 0;
    CGFloat scrollLead_ = 0;

    // The text (or placeholder) is drawn by a label inside a clipping view,
    // so that a long text can scroll while it is edited.
    std::shared_ptr<UIView> clip_;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIView> caret_;
    std::shared_ptr<UIButton> clearButton_;
    std::shared_ptr<NSTimer> caretTimer_;

    std::unique_ptr<UITextEditor> editor_;
    std::shared_ptr<UIView> highlight_;
    // What the last layout drew while editing: the layout of the drawn text
    // from drawnStart_ (nil when there is none), where its left edge falls in
    // the clipping view and how much it was shrunk; the boundaries of secure
    // text's composed characters, one bullet each.
    std::unique_ptr<CTTextLayout> drawnLayout_;
    std::size_t drawnStart_ = 0;
    CGFloat drawnOriginX_ = 0;
    CGFloat drawnScale_ = 1;
    std::vector<std::size_t> bulletBoundaries_;
};

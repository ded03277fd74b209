// What text fields and text views share while they are edited: the caret
// and its blink, the selection and the edit actions (UITextEditor), the
// selection's highlight, the forced resign of UIView::endEditing and the
// input traits of interface files.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"

#include "Foundation/NSRange.h"
#include "Foundation/NSTimer.h"

class NSString;
class UIView;
class UIWindow;

// The caret's width in points and how long it stays shown and hidden.
inline constexpr double kUITextCaretWidth = 2;
inline constexpr double kUITextCaretBlinkInterval = 0.5;

// A thin view in the caret's colour, hidden until editing starts.
std::shared_ptr<UIView> UITextMakeCaret();
// Shows the caret and (re)starts its blink on the main run loop: a repeating
// timer that flips its visibility every half second. The timer holds the
// caret weakly. Returns the timer; invalidate it to stop.
std::shared_ptr<NSTimer> UITextStartCaret(const std::shared_ptr<UIView>& caret,
                                          const std::shared_ptr<NSTimer>& running);
// Invalidates the timer (nil: nothing) and hides the caret.
void UITextStopCaret(const std::shared_ptr<UIView>& caret, std::shared_ptr<NSTimer>& timer);

// The composed character boundaries of text, in UTF-16 units: 0, each
// boundary between two composed character sequences, and the length.
std::vector<std::size_t> UITextComposedBoundaries(const NSString& text);

// Shows the selection's highlight: a translucent view in the caret's colour
// per rectangle (in parent's coordinates), in a holder view made in front of
// parent's subviews when there are rectangles and taken out when there are none.
void UITextShowHighlight(std::shared_ptr<UIView>& holder, UIView& parent, const std::vector<CGRect>& rects);

// range limited to a text of length units: what a change asks for after
// the delegate set the text itself before it answered yes.
NSRange UITextClampRange(NSRange range, std::size_t length);

// Whether a resign under way was forced (UIView::endEditing(true)): the
// delegate is then not asked whether editing may end.
bool UITextResignIsForced();

// Ends editing (forced) when an editing view is about to leave its window,
// so that the keyboard never stays up for a view that is gone.
void UITextEndEditingLeavingWindow(UIView& view, const std::shared_ptr<UIWindow>& newWindow);

// Marks the resigns made while it lives as forced.
class UITextForcedResign {
public:
    UITextForcedResign();
    ~UITextForcedResign();
    UITextForcedResign(const UITextForcedResign&) = delete;
    UITextForcedResign& operator=(const UITextForcedResign&) = delete;

private:
    bool previous_;
};

// The selection of a text field or a text view and the standard edit actions
// on it (UIKit/UIResponderStandardEditActions.h). The selection is a range
// of UTF-16 units on composed character boundaries: a caret where it is
// empty. It sits at the end of the text unless a tap, a long press or an edit
// action moves it; typing replaces it (and leaves the caret after what was
// typed), Backspace removes it or, when it is a caret, the composed character
// before it. Main thread only.
class UITextEditor {
public:
    struct Hooks {
        std::function<std::shared_ptr<NSString>()> text;
        std::function<bool()> isEditing;
        std::function<bool()> isSecure;
        // Becomes first responder; answers whether editing began.
        std::function<bool()> beginEditing;
        // Asks the delegate and makes the change; answers whether it was made.
        std::function<bool(NSRange range, const std::shared_ptr<NSString>& string)> replace;
        // The selection moved: the view lays out again.
        std::function<void()> selectionChanged;
        // The UTF-16 index nearest to a point in the view.
        std::function<std::size_t(CGPoint point)> indexAtPoint;
        // The caret's or the selection's rectangle in the view, for the edit menu.
        std::function<CGRect()> selectionRect;
    };

    // One line (a text field): pasted line breaks become spaces. Adds a long
    // press recogniser to view (which outlives the editor's use).
    UITextEditor(UIView& view, bool singleLine, Hooks hooks);
    UITextEditor(const UITextEditor&) = delete;
    UITextEditor& operator=(const UITextEditor&) = delete;

    // The selection, within the text.
    NSRange selection() const;
    // Widened to the composed characters it cuts and limited to the text.
    void setSelection(NSRange range);
    void moveCaretToEnd();
    // A change of range was made with length units: the caret goes after them.
    void changed(NSRange range, std::size_t length);
    // What Backspace removes; nullopt with the caret at the start.
    std::optional<NSRange> backspaceRange() const;

    // A tap at point while editing: the caret goes to the nearest composed
    // character boundary; the second tap of a double tap shows the edit menu.
    void tapped(CGPoint point, unsigned tapCount);

    bool canPerformAction(const std::string& action) const;
    void select(const id& sender);
    void selectAll(const id& sender);
    void cut();
    void copy();
    void paste();

    void showMenu();
    void hideMenu();

private:
    void longPressed(CGPoint point);
    std::shared_ptr<NSString> text() const;

    UIView& view_;
    bool singleLine_;
    Hooks hooks_;
    NSRange selection_{0, 0};
};

class NSCoder;
class UITextInputTraits;

// The input trait keys of an interface file: keyboardType, returnKeyType,
// autocapitalizationType, autocorrectionType, secureTextEntry.
void UITextDecodeTraits(NSCoder& coder, UITextInputTraits& traits);

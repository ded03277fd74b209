// What text fields and text views share while they are edited: the caret
// and its blink, the range Backspace deletes, the forced resign of
// UIView::endEditing and the input traits of interface files.
#pragma once

#include <memory>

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

// The range Backspace deletes from text with the caret at its end: the last
// composed character sequence; {length, 0} for empty text.
NSRange UITextBackspaceRange(const NSString& text);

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

class NSCoder;
class UITextInputTraits;

// The input trait keys of an interface file: keyboardType, returnKeyType,
// autocapitalizationType, autocorrectionType, secureTextEntry.
void UITextDecodeTraits(NSCoder& coder, UITextInputTraits& traits);

// The on-screen keyboard: a platform window of its own, 216 points high,
// that slides up from the bottom of the screen (0.25 s, animation curve 7)
// when an editable text input becomes first responder and down when the last
// one resigns. Around each move it posts the keyboard notifications
// (UIKit/UIKeyboardNotifications.h) with the first responder's window as
// their object.
//
// Text inputs call UIKeyboardAttach after they became first responder and
// UIKeyboardDetach after they resigned. A resign inside becomeFirstResponder
// (the role moving straight to another responder) only marks the hide: the
// next UIKeyboardAttach keeps the keyboard up and posts will-show and
// did-show again with equal begin and end frames; when no attach follows, the
// keyboard goes down once the run loop handles its queue. Any other resign
// hides at once.
//
// The keys follow the input's traits. The default keyboard has the letters,
// with a "123" key to the digits and common punctuation, a "#+=" key from
// there to the rest of the punctuation and an "ABC" key back; the return key
// shows the input's return-key type, and the e-mail type adds "@" and "." to
// the letters. NumbersAndPunctuation opens on the digits; NumberPad shows a
// pad of digits with delete, PhonePad adds "+", "*" and "#"; neither pad has
// a return key. The letters show in capitals (shift) where the input's
// autocapitalizationType asks for one: always for all characters, at the
// start of the text and after a space or line break for words, at the start
// of the text, after a line break and after ".", "!" or "?" and a space for
// sentences. The shift key turns capitals on or off until the text changes.
//
// A tap on a key types its title into the key window's first responder
// through the application (UIKeyInput), exactly as drawn. A letter held for
// half a second shows its alternates (accented letters) in a callout above
// it; sliding chooses one and lifting types it (UIKeyboardLetterKey.h). A
// second finger, the keyboard going away or its keys changing close the
// callout without typing. The capitals follow the text before the caret. The application's
// own typing (the driver, the runner, the desktop keyboard) is literal: it
// only moves the shift state on. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UITextInputTraits.h"

class UIEvent;
class UIResponder;
class UIView;
class UIWindow;

// Keyboard height in points.
inline constexpr CGFloat UIKeyboardHeight = 216;
// The slide's duration in seconds and its animation curve as the
// notifications report it.
inline constexpr double UIKeyboardAnimationDuration = 0.25;
inline constexpr int UIKeyboardAnimationCurve = 7;

void UIKeyboardAttach(const std::shared_ptr<UIResponder>& responder);
void UIKeyboardDetach(const std::shared_ptr<UIResponder>& responder);

// UIResponder::becomeFirstResponder brackets the resign of the current first
// responder with these, so that its detach only marks the hide.
void UIKeyboardBeginResponderChange();
void UIKeyboardEndResponderChange();

// The application calls it after each typing and key press into the first
// responder, so that the shift state follows the text.
void UIKeyboardInputDidChange();

// The callout of a held letter key, in the keyboard's window; nil when none
// is open.
std::shared_ptr<UIView> UIKeyboardCallout();
// Closes an open callout; its finger then types nothing.
void UIKeyboardDismissCallout();
// UIWindow::sendEvent calls it before delivering an event: a finger that
// comes down while a callout is open closes it.
void UIKeyboardTouchesWillBegin(const UIEvent& event);

// Whether the keyboard is up or going up.
bool UIKeyboardIsVisible();
// The keyboard's frame in screen coordinates where it is going: on the screen
// while visible, just below the screen's bottom edge otherwise.
CGRect UIKeyboardFrame();
// The keyboard's window; nil before the keyboard was first shown.
std::shared_ptr<UIWindow> UIKeyboardWindow();
// The label of the return key for a return-key type ("return", "Go", "Next", ...).
std::string UIKeyboardReturnKeyLabel(UIReturnKeyType type);
// Forgets the keyboard (its window, state and queued hide); the driver calls
// it when an application goes.
void UIKeyboardReset();

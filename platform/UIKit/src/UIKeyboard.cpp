#include "UIKeyboard.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "UIKeyboardButton.h"
#include "UIKeyboardLetterKey.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

namespace {

// In front of the app's windows, behind the status bar and alerts.
constexpr UIWindowLevel kKeyboardWindowLevel = 10;

constexpr CGFloat kRowHeight = 54;
constexpr CGFloat kKeyHeight = 42;
constexpr CGFloat kTopMargin = 6;
constexpr CGFloat kKeyPitch = 32;
constexpr CGFloat kKeyGap = 6;

// Which set of keys shows.
enum class KeyboardPlane {
    Letters,
    Numbers,  // digits and the common punctuation, behind "123"
    Symbols,  // the rest of the punctuation, behind "#+="
    NumberPad,
    PhonePad,
};
constexpr std::size_t kKeyboardPlaneCount = 5;

// The keys of each plane as they were built, kept while the keyboard type,
// the return key and the width they were built for stay: a plane switch or
// a shift change shows kept keys (with their drawn titles) instead of making
// them anew. Any other traits build every plane again when next shown.
struct KeptKeyboardKeys {
    bool valid = false;
    UIKeyboardType keyboardType = UIKeyboardType::Default;
    UIReturnKeyType returnKeyType = UIReturnKeyType::Default;
    CGFloat width = 0;
    std::array<std::vector<std::shared_ptr<UIView>>, kKeyboardPlaneCount> planes;
    // Whether the letters plane's letter keys show capitals.
    bool capitals = false;
};

struct KeyboardState {
    std::shared_ptr<UIWindow> window;
    std::weak_ptr<UIResponder> responder;
    bool visible = false;
    int changeDepth = 0;
    bool hidePending = false;
    std::weak_ptr<UIWindow> pendingHideWindow;
    // Counts the slides, so that the end of one that was overtaken is ignored.
    unsigned long generation = 0;
    // Posts the did-notification of the slide under way.
    std::function<void()> pendingDid;
    bool shifted = false;
    UIKeyboardType keyboardType = UIKeyboardType::Default;
    UIReturnKeyType returnKeyType = UIReturnKeyType::Default;
    UITextAutocapitalizationType capitalization = UITextAutocapitalizationType::None;
    KeyboardPlane plane = KeyboardPlane::Letters;
    KeptKeyboardKeys kept;
};

KeyboardState& state() {
    static KeyboardState keyboard;
    return keyboard;
}

CGRect shownFrame() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    return CGRectMake(0, screen.size.height - UIKeyboardHeight, screen.size.width, UIKeyboardHeight);
}

CGRect hiddenFrame() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    return CGRectMake(0, screen.size.height, screen.size.width, UIKeyboardHeight);
}

CGPoint centerOf(CGRect rect) {
    return CGPointMake(rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
}

void post(const std::string& name, const std::shared_ptr<UIWindow>& window, CGRect begin, CGRect end) {
    auto info = NSDictionary::dictionaryWithPairs({
        {NSStr(UIKeyboardFrameBeginUserInfoKey), valueWithCGRect(begin)},
        {NSStr(UIKeyboardFrameEndUserInfoKey), valueWithCGRect(end)},
        {NSStr(UIKeyboardCenterBeginUserInfoKey), valueWithCGPoint(centerOf(begin))},
        {NSStr(UIKeyboardCenterEndUserInfoKey), valueWithCGPoint(centerOf(end))},
        {NSStr(UIKeyboardBoundsUserInfoKey), valueWithCGRect(CGRectMake(0, 0, end.size.width, end.size.height))},
        {NSStr(UIKeyboardAnimationDurationUserInfoKey), NSNumber::numberWithDouble(UIKeyboardAnimationDuration)},
        {NSStr(UIKeyboardAnimationCurveUserInfoKey), NSNumber::numberWithInteger(UIKeyboardAnimationCurve)},
    });
    NSNotificationCenter::defaultCenter()->postNotificationName(name, window, info);
}

// Ends the slide under way at once as far as observers go: its
// did-notification is posted now and its own end is ignored.
void finishSlide() {
    auto& keyboard = state();
    ++keyboard.generation;
    if (auto did = std::move(keyboard.pendingDid)) {
        keyboard.pendingDid = nullptr;
        did();
    }
}

void slide(CGRect to, std::function<void()> did, bool hideAtEnd) {
    auto& keyboard = state();
    keyboard.pendingDid = std::move(did);
    const unsigned long generation = keyboard.generation;
    const auto window = keyboard.window;
    UIView::animateWithDuration(
        UIKeyboardAnimationDuration, 0, UIViewAnimationOptionCurveEaseOut, [window, to] { window->setFrame(to); },
        [generation, window, hideAtEnd](bool) {
            auto& current = state();
            if (current.generation != generation || current.window != window) return;
            if (hideAtEnd) window->setHidden(true);
            if (auto didPost = std::move(current.pendingDid)) {
                current.pendingDid = nullptr;
                didPost();
            }
        });
}

KeyboardPlane planeForType(UIKeyboardType type) {
    switch (type) {
        case UIKeyboardType::NumbersAndPunctuation:
            return KeyboardPlane::Numbers;
        case UIKeyboardType::NumberPad:
            return KeyboardPlane::NumberPad;
        case UIKeyboardType::PhonePad:
            return KeyboardPlane::PhonePad;
        default:
            return KeyboardPlane::Letters;
    }
}

// The text before the insertion point of the input the keyboard types into
// (for text fields and text views the start of their selection, wherever the
// caret was moved to); nullopt when the input has text that cannot be read.
std::optional<std::string> textBeforeInput(const std::shared_ptr<UIResponder>& responder) {
    if (const auto* field = dynamic_cast<const UITextField*>(responder.get()))
        return field->text()->substringToIndex(field->selectedRange().location)->text();
    if (const auto* view = dynamic_cast<const UITextView*>(responder.get()))
        return view->text()->substringToIndex(view->selectedRange().location)->text();
    if (const auto* input = dynamic_cast<const UIKeyInput*>(responder.get()); input && !input->hasText())
        return std::string();
    return std::nullopt;
}

// Whether the letters show in capitals for the next key: at the start of the
// text, of a word or of a sentence as the capitalisation asks. A sentence
// starts after a line break, or after ".", "!" or "?" followed by a space.
bool shiftForCapitalization(UITextAutocapitalizationType type, const std::optional<std::string>& before) {
    switch (type) {
        case UITextAutocapitalizationType::None:
            return false;
        case UITextAutocapitalizationType::AllCharacters:
            return true;
        case UITextAutocapitalizationType::Words:
            return before && (before->empty() || before->back() == ' ' || before->back() == '\n');
        case UITextAutocapitalizationType::Sentences: {
            if (!before) return false;
            const auto last = before->find_last_not_of(' ');
            if (last == std::string::npos) return true;
            const char mark = (*before)[last];
            if (mark == '\n') return true;
            return last + 1 < before->size() && (mark == '.' || mark == '!' || mark == '?');
        }
    }
    return false;
}

void refreshShift() {
    auto& keyboard = state();
    keyboard.shifted = shiftForCapitalization(keyboard.capitalization, textBeforeInput(keyboard.responder.lock()));
}

void showKeys();

// Types the key's title as drawn; the shift state then follows the text
// (UIKeyboardInputDidChange, called by the application for every typing).
void typeKey(const std::string& title) {
    if (const auto application = UIApplication::sharedApplication()) application->typeText(NSStr(title));
}

void pressKey(UIKeyboardKey key) {
    if (const auto application = UIApplication::sharedApplication()) application->pressKey(key);
}

void showPlane(KeyboardPlane plane) {
    auto& keyboard = state();
    keyboard.plane = plane;
    // Back on the letters, the capitals follow the text again, whatever
    // shift was when the plane changed.
    if (plane == KeyboardPlane::Letters) refreshShift();
    showKeys();
}

// Characters (not bytes) in a UTF-8 title.
std::size_t characterCount(const std::string& title) {
    std::size_t count = 0;
    for (const char c : title)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

void addKey(const std::shared_ptr<UIView>& panel, CGRect frame, const std::string& title,
            std::function<void()> action) {
    auto button = UIView::make<UIKeyboardButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    // Characters large, the named keys small enough for their caps.
    button->titleLabel()->setFont(UIFont::systemFontOfSize(characterCount(title) == 1 ? 20 : 14));
    button->setBackgroundColor(UIColor::whiteColor());
    button->layer()->setCornerRadius(5);
    button->addTarget(state().window, "keyboardKeyTapped", UIControlEventTouchUpInside,
                      [action = std::move(action)](const id&, const id&, const id&) { action(); });
    panel->addSubview(button);
}

// A letter key: it types its letter and, held, shows its alternates.
void addLetterKey(const std::shared_ptr<UIView>& panel, CGRect frame, char letter, bool capital) {
    auto key = UIView::make<UIKeyboardLetterKey>(frame);
    key->setLetter(letter, capital);
    key->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    key->titleLabel()->setFont(UIFont::systemFontOfSize(20));
    key->setBackgroundColor(UIColor::whiteColor());
    key->layer()->setCornerRadius(5);
    panel->addSubview(key);
}

void addCharacterKey(const std::shared_ptr<UIView>& panel, CGRect frame, const std::string& title) {
    addKey(panel, frame, title, [title] { typeKey(title); });
}

CGRect keyRect(CGFloat x, int row, CGFloat width, int rows = 1) {
    return CGRectMake(x, kTopMargin + row * kRowHeight, width, kKeyHeight + (rows - 1) * kRowHeight);
}

// A row of keys that type their titles, pitch points apart from left on.
void addCharacterRow(const std::shared_ptr<UIView>& panel, const std::vector<std::string>& titles, int row,
                     CGFloat left, CGFloat pitch) {
    for (std::size_t i = 0; i < titles.size(); ++i)
        addCharacterKey(panel, keyRect(left + static_cast<CGFloat>(i) * pitch + kKeyGap / 2, row, pitch - kKeyGap),
                        titles[i]);
}

// A row of letter keys, like addCharacterRow.
void addLetterRow(const std::shared_ptr<UIView>& panel, const std::string& letters, bool capitals, int row,
                  CGFloat left) {
    for (std::size_t i = 0; i < letters.size(); ++i)
        addLetterKey(panel, keyRect(left + static_cast<CGFloat>(i) * kKeyPitch + kKeyGap / 2, row, kKeyPitch - kKeyGap),
                     letters[i], capitals);
}

void addDeleteKey(const std::shared_ptr<UIView>& panel, CGRect frame) {
    addKey(panel, frame, "delete", [] { pressKey(UIKeyboardKey::Backspace); });
}

// The bottom row of the full keyboard: the plane key, "@" and "." on the
// e-mail letters, the space bar and the return key.
void addBottomRow(const std::shared_ptr<UIView>& panel, CGFloat width, const std::string& planeTitle,
                  KeyboardPlane to) {
    const auto& keyboard = state();
    const CGFloat returnWidth = 74;
    const CGFloat returnX = width - returnWidth - 3;
    addKey(panel, keyRect(3, 3, 40), planeTitle, [to] { showPlane(to); });
    if (keyboard.keyboardType == UIKeyboardType::EmailAddress && keyboard.plane == KeyboardPlane::Letters) {
        addCharacterKey(panel, keyRect(47, 3, 36), "@");
        addKey(panel, keyRect(87, 3, returnX - 87 - 44), "space", [] { typeKey(" "); });
        addCharacterKey(panel, keyRect(returnX - 40, 3, 36), ".");
    } else {
        addKey(panel, keyRect(47, 3, returnX - 51), "space", [] { typeKey(" "); });
    }
    addKey(panel, keyRect(returnX, 3, returnWidth), UIKeyboardReturnKeyLabel(keyboard.returnKeyType),
           [] { pressKey(UIKeyboardKey::Return); });
}

void buildLetters(const std::shared_ptr<UIView>& panel, CGFloat width) {
    const bool capitals = state().shifted;
    addLetterRow(panel, "qwertyuiop", capitals, 0, 0);
    addLetterRow(panel, "asdfghjkl", capitals, 1, kKeyPitch / 2);
    addKey(panel, keyRect(3, 2, 42), "shift", [] {
        state().shifted = !state().shifted;
        showKeys();
    });
    addLetterRow(panel, "zxcvbnm", capitals, 2, 48);
    addDeleteKey(panel, keyRect(width - 45, 2, 42));
    addBottomRow(panel, width, "123", KeyboardPlane::Numbers);
}

// The digits and punctuation planes: two rows of ten, then the key to the
// other punctuation plane, five marks and delete.
void buildPunctuation(const std::shared_ptr<UIView>& panel, CGFloat width, bool symbols) {
    if (symbols) {
        addCharacterRow(panel, {"[", "]", "{", "}", "#", "%", "^", "*", "+", "="}, 0, 0, kKeyPitch);
        addCharacterRow(panel, {"_", "\\", "|", "~", "<", ">", "`", "€", "£", "¥"}, 1, 0, kKeyPitch);
    } else {
        addCharacterRow(panel, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, 0, 0, kKeyPitch);
        addCharacterRow(panel, {"-", "/", ":", ";", "(", ")", "$", "&", "@", "\""}, 1, 0, kKeyPitch);
    }
    const KeyboardPlane other = symbols ? KeyboardPlane::Numbers : KeyboardPlane::Symbols;
    addKey(panel, keyRect(3, 2, 42), symbols ? "123" : "#+=", [other] { showPlane(other); });
    const CGFloat left = 48;
    addCharacterRow(panel, {".", ",", "?", "!", "'"}, 2, left, (width - 2 * left) / 5);
    addDeleteKey(panel, keyRect(width - 45, 2, 42));
    addBottomRow(panel, width, "ABC", KeyboardPlane::Letters);
}

// The number pad: three columns of digits, 0 and delete at the bottom. The
// phone pad adds "*" and "#" beside the 0 and a fourth column with "+" and
// delete. Neither has a return key.
void buildPad(const std::shared_ptr<UIView>& panel, CGFloat width, bool phone) {
    const int columns = phone ? 4 : 3;
    const CGFloat pitch = width / columns;
    const auto column = [pitch](int index) { return index * pitch + kKeyGap / 2; };
    const CGFloat keyWidth = pitch - kKeyGap;
    for (int digit = 1; digit <= 9; ++digit)
        addCharacterKey(panel, keyRect(column((digit - 1) % 3), (digit - 1) / 3, keyWidth), std::to_string(digit));
    addCharacterKey(panel, keyRect(column(1), 3, keyWidth), "0");
    if (!phone) {
        addDeleteKey(panel, keyRect(column(2), 3, keyWidth));
        return;
    }
    addCharacterKey(panel, keyRect(column(0), 3, keyWidth), "*");
    addCharacterKey(panel, keyRect(column(2), 3, keyWidth), "#");
    addCharacterKey(panel, keyRect(column(3), 0, keyWidth, 2), "+");
    addDeleteKey(panel, keyRect(column(3), 2, keyWidth, 2));
}

// Lays the current plane's keys out anew in the panel.
void buildPlane(const std::shared_ptr<UIView>& panel, CGFloat width) {
    const auto& keyboard = state();
    switch (keyboard.plane) {
        case KeyboardPlane::Letters:
            buildLetters(panel, width);
            break;
        case KeyboardPlane::Numbers:
        case KeyboardPlane::Symbols:
            buildPunctuation(panel, width, keyboard.plane == KeyboardPlane::Symbols);
            break;
        case KeyboardPlane::NumberPad:
        case KeyboardPlane::PhonePad:
            buildPad(panel, width, keyboard.plane == KeyboardPlane::PhonePad);
            break;
    }
}

// Takes the keys off the panel. A key a finger still holds lets it go (its
// touch is cancelled, its callout closed), so that a plane shown again never
// comes back with a key pressed.
void putAwayKeys(const std::shared_ptr<UIView>& panel) {
    for (const auto& key : std::vector<std::shared_ptr<UIView>>(panel->subviews())) {
        if (const auto control = std::dynamic_pointer_cast<UIControl>(key); control && control->isTracking())
            control->touchesCancelled({}, nullptr);
        key->removeFromSuperview();
    }
}

// Shows the keys of the current traits, plane and shift state: the plane's
// kept keys, or keys built now and kept.
void showKeys() {
    auto& keyboard = state();
    if (!keyboard.window) return;
    const auto panel = keyboard.window;
    UIKeyboardDismissCallout();
    const CGFloat width = panel->bounds().size.width;
    auto& kept = keyboard.kept;
    if (!kept.valid || kept.keyboardType != keyboard.keyboardType || kept.returnKeyType != keyboard.returnKeyType ||
        kept.width != width) {
        kept = KeptKeyboardKeys{};
        kept.valid = true;
        kept.keyboardType = keyboard.keyboardType;
        kept.returnKeyType = keyboard.returnKeyType;
        kept.width = width;
    }
    auto& keys = kept.planes[static_cast<std::size_t>(keyboard.plane)];
    if (keys.empty() || panel->subviews() != keys) {
        putAwayKeys(panel);
        if (keys.empty()) {
            buildPlane(panel, width);
            keys = panel->subviews();
            if (keyboard.plane == KeyboardPlane::Letters) kept.capitals = keyboard.shifted;
        } else {
            for (const auto& key : keys) panel->addSubview(key);
        }
    }
    if (keyboard.plane == KeyboardPlane::Letters && kept.capitals != keyboard.shifted) {
        kept.capitals = keyboard.shifted;
        for (const auto& key : keys)
            if (const auto letter = std::dynamic_pointer_cast<UIKeyboardLetterKey>(key))
                letter->setLetter(letter->letter(), keyboard.shifted);
    }
}

void takeTraits(const std::shared_ptr<UIResponder>& responder) {
    auto& keyboard = state();
    const auto* traits = dynamic_cast<const UITextInputTraits*>(responder.get());
    keyboard.keyboardType = traits ? traits->keyboardType() : UIKeyboardType::Default;
    keyboard.returnKeyType = traits ? traits->returnKeyType() : UIReturnKeyType::Default;
    keyboard.capitalization = traits ? traits->autocapitalizationType() : UITextAutocapitalizationType::None;
    keyboard.plane = planeForType(keyboard.keyboardType);
    refreshShift();
}

void ensureWindow() {
    auto& keyboard = state();
    if (keyboard.window) return;
    keyboard.window = UIView::make<UIWindow>(hiddenFrame());
    keyboard.window->setPlatformWindow(true);
    keyboard.window->setWindowLevel(kKeyboardWindowLevel);
    keyboard.window->setBackgroundColor(UIColor::colorWithWhite(0.82, 1));
    // Through a commit now, so that its first slide animates like the others.
    CATransaction::flush();
}

std::shared_ptr<UIWindow> windowOf(const std::shared_ptr<UIResponder>& responder) {
    if (const auto view = std::dynamic_pointer_cast<UIView>(responder)) return view->window();
    return nullptr;
}

void hide(const std::shared_ptr<UIWindow>& object) {
    auto& keyboard = state();
    UIKeyboardDismissCallout();
    finishSlide();
    keyboard.visible = false;
    keyboard.hidePending = false;
    keyboard.responder.reset();
    const CGRect from = shownFrame();
    const CGRect to = hiddenFrame();
    post(UIKeyboardWillHideNotification, object, from, to);
    slide(
        to, [object, from, to] { post(UIKeyboardDidHideNotification, object, from, to); }, true);
}

}  // namespace

void UIKeyboardAttach(const std::shared_ptr<UIResponder>& responder) {
    UIKitCheckMainThread("UIKeyboardAttach");
    auto& keyboard = state();
    const auto object = windowOf(responder);
    if (!responder || !object) return;
    keyboard.hidePending = false;
    keyboard.responder = responder;
    takeTraits(responder);
    ensureWindow();
    showKeys();
    finishSlide();
    if (keyboard.visible) {
        const CGRect frame = shownFrame();
        post(UIKeyboardWillShowNotification, object, frame, frame);
        post(UIKeyboardDidShowNotification, object, frame, frame);
        return;
    }
    keyboard.visible = true;
    const CGRect from = hiddenFrame();
    const CGRect to = shownFrame();
    keyboard.window->setFrame(from);
    keyboard.window->setHidden(false);
    post(UIKeyboardWillShowNotification, object, from, to);
    slide(
        to, [object, from, to] { post(UIKeyboardDidShowNotification, object, from, to); }, false);
}

void UIKeyboardDetach(const std::shared_ptr<UIResponder>& responder) {
    UIKitCheckMainThread("UIKeyboardDetach");
    auto& keyboard = state();
    if (!keyboard.visible || keyboard.hidePending) return;
    const auto attached = keyboard.responder.lock();
    if (attached && attached != responder) return;
    auto object = windowOf(responder);
    if (keyboard.changeDepth == 0) {
        hide(object);
        return;
    }
    keyboard.hidePending = true;
    keyboard.pendingHideWindow = object;
    const auto window = keyboard.window;
    NSRunLoop::mainRunLoop()->performBlock([window] {
        auto& current = state();
        if (!current.hidePending || current.window != window) return;
        hide(current.pendingHideWindow.lock());
    });
}

void UIKeyboardBeginResponderChange() { ++state().changeDepth; }

void UIKeyboardEndResponderChange() {
    auto& keyboard = state();
    if (keyboard.changeDepth > 0) --keyboard.changeDepth;
}

void UIKeyboardInputDidChange() {
    auto& keyboard = state();
    if (!keyboard.visible || keyboard.plane != KeyboardPlane::Letters) return;
    const bool wasShifted = keyboard.shifted;
    refreshShift();
    if (keyboard.shifted != wasShifted) showKeys();
}

bool UIKeyboardIsVisible() { return state().visible; }

CGRect UIKeyboardFrame() { return state().visible ? shownFrame() : hiddenFrame(); }

std::shared_ptr<UIWindow> UIKeyboardWindow() { return state().window; }

std::string UIKeyboardReturnKeyLabel(UIReturnKeyType type) {
    switch (type) {
        case UIReturnKeyType::Default:
            return "return";
        case UIReturnKeyType::Go:
            return "Go";
        case UIReturnKeyType::WebSearch:
            return "Search";
        case UIReturnKeyType::Join:
            return "Join";
        case UIReturnKeyType::Next:
            return "Next";
        case UIReturnKeyType::Route:
            return "Route";
        case UIReturnKeyType::Search:
            return "Search";
        case UIReturnKeyType::Send:
            return "Send";
        case UIReturnKeyType::Yahoo:
            return "Yahoo";
        case UIReturnKeyType::Done:
            return "Done";
        case UIReturnKeyType::EmergencyCall:
            return "Emergency Call";
    }
    return "return";
}

void UIKeyboardReset() {
    auto& keyboard = state();
    UIKeyboardDismissCallout();
    if (keyboard.window) keyboard.window->setHidden(true);
    keyboard = KeyboardState{};
}

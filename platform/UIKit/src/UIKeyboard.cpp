#include "UIKeyboard.h"

#include <cctype>
#include <functional>
#include <vector>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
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

std::string keyTitle(const std::string& letter) {
    if (!state().shifted) return letter;
    std::string upper = letter;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void buildKeys();

void typeKey(const std::string& letter) {
    const auto application = UIApplication::sharedApplication();
    if (!application) return;
    const std::string text = keyTitle(letter);
    if (state().shifted && std::isalpha(static_cast<unsigned char>(letter[0]))) {
        state().shifted = false;
        buildKeys();
    }
    application->typeText(NSStr(text));
}

void pressKey(UIKeyboardKey key) {
    if (const auto application = UIApplication::sharedApplication()) application->pressKey(key);
}

void addKey(const std::shared_ptr<UIView>& panel, CGRect frame, const std::string& title,
            std::function<void()> action) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    // Letters large, the named keys small enough for their caps.
    button->titleLabel()->setFont(UIFont::systemFontOfSize(title.size() == 1 ? 20 : 14));
    button->setBackgroundColor(UIColor::whiteColor());
    button->layer()->setCornerRadius(5);
    button->addTarget(state().window, "keyboardKeyTapped", UIControlEventTouchUpInside,
                      [action = std::move(action)](const id&, const id&, const id&) { action(); });
    panel->addSubview(button);
}

CGRect keyRect(CGFloat x, int row, CGFloat width) {
    return CGRectMake(x, kTopMargin + row * kRowHeight, width, kKeyHeight);
}

void addLetterRow(const std::shared_ptr<UIView>& panel, const std::string& letters, int row, CGFloat left) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const std::string letter(1, letters[i]);
        addKey(panel, keyRect(left + static_cast<CGFloat>(i) * kKeyPitch + kKeyGap / 2, row, kKeyPitch - kKeyGap),
               keyTitle(letter), [letter] { typeKey(letter); });
    }
}

// Lays the keys out anew for the current traits and shift state.
void buildKeys() {
    auto& keyboard = state();
    if (!keyboard.window) return;
    const auto panel = keyboard.window;
    for (const auto& key : std::vector<std::shared_ptr<UIView>>(panel->subviews())) key->removeFromSuperview();
    const CGFloat width = panel->bounds().size.width;
    addLetterRow(panel, "qwertyuiop", 0, 0);
    addLetterRow(panel, "asdfghjkl", 1, kKeyPitch / 2);
    addKey(panel, keyRect(3, 2, 42), "shift", [] {
        state().shifted = !state().shifted;
        buildKeys();
    });
    addLetterRow(panel, "zxcvbnm", 2, 48);
    addKey(panel, keyRect(width - 45, 2, 42), "delete", [] { pressKey(UIKeyboardKey::Backspace); });
    const CGFloat returnWidth = 74;
    const CGFloat returnX = width - returnWidth - 3;
    if (keyboard.keyboardType == UIKeyboardType::EmailAddress) {
        addKey(panel, keyRect(3, 3, 40), "@", [] { typeKey("@"); });
        addKey(panel, keyRect(47, 3, returnX - 47 - 44), "space", [] { typeKey(" "); });
        addKey(panel, keyRect(returnX - 40, 3, 36), ".", [] { typeKey("."); });
    } else {
        addKey(panel, keyRect(3, 3, returnX - 7), "space", [] { typeKey(" "); });
    }
    addKey(panel, keyRect(returnX, 3, returnWidth), UIKeyboardReturnKeyLabel(keyboard.returnKeyType),
           [] { pressKey(UIKeyboardKey::Return); });
}

void takeTraits(const std::shared_ptr<UIResponder>& responder) {
    auto& keyboard = state();
    const auto* traits = dynamic_cast<const UITextInputTraits*>(responder.get());
    keyboard.keyboardType = traits ? traits->keyboardType() : UIKeyboardType::Default;
    keyboard.returnKeyType = traits ? traits->returnKeyType() : UIReturnKeyType::Default;
    keyboard.shifted = false;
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
    buildKeys();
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
    if (keyboard.window) keyboard.window->setHidden(true);
    keyboard = KeyboardState{};
}

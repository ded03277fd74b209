/*
 * Drives a whole application from test code: launches it on an emulated screen with a manual
 * clock, sends it touches, text, keys and life cycle events, and reads back its views as text or
 * an image. Nearly every action ends in settle, which is advance by zero, so work already due is
 * run before the caller looks at the result. Time moves by explicit amounts in advance, while
 * waitFor measures its limit in real time. The constructor and destructor set and restore
 * process-wide state, the application and the emulated screen.
 */
#include "UIKit/UITestApp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "UIApplicationLaunch.h"
#include "UIApplicationRunLoopMode.h"
#include "UIApplicationRunner.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIResponderStandardEditActions.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"
#include "UIStatusBar.h"
#include "UIViewSearch.h"

namespace {

// How long the driver's long press holds: the long press recogniser's default.
constexpr NSTimeInterval kUITestLongPressSeconds = 0.5;

// A coordinate as the tree prints it: up to six significant digits, no trailing zeros.
std::string number(CGFloat value) {
    char text[32];
    // Comparing with zero also catches negative zero, which would otherwise print as "-0". A third
    // prints as 0.333333, and 20.50 as 20.5.
    std::snprintf(text, sizeof text, "%.6g", value == 0 ? 0.0 : static_cast<double>(value));
    return text;
}

// Escapes newlines so that a view stays on one line of the tree, and quotes and backslashes so
// that the end of the text is unambiguous. Other characters pass through unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// Writes one line for the view, indented two spaces a level, then its subviews depth first. Frames
// are in the window's coordinates, not the superview's; the window itself gives its own frame.
// Alpha and hidden are the view's own values, so children of a hidden view are listed without the
// mark.
void describe(const UIView& view, const UIWindow& window, int depth, std::string& out) {
    const CGRect frame = &view == &window ? window.frame() : view.convertRectToView(view.bounds(), &window);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += view.className() + " (" + number(frame.origin.x) + " " + number(frame.origin.y) + "; " +
           number(frame.size.width) + " " + number(frame.size.height) + ")";
    if (view.alpha() != 1) out += " alpha " + number(view.alpha());
    if (view.isHidden()) out += " hidden";
    if (const auto text = UITestApp::textOf(view)) out += " text " + quoted(text->text());
    if (const auto image = UIViewShownImageName(view); !image.empty()) out += " image " + quoted(image);
    out += "\n";
    for (const auto& subview : view.subviews()) describe(*subview, window, depth + 1, out);
}

}  // namespace

UITestApp::UITestApp(const std::string& delegateClassName) : UITestApp(delegateClassName, Options{}) {}

UITestApp::UITestApp(const std::string& delegateClassName, Options options)
    : clock_(std::make_unique<NSManualClock>()) {
    UIKitCheckMainThread("UITestApp");
    if (options.date) clock_->setDate(options.date);
    // The date and the screen are set before the application is made, so that launch code already
    // finds them in place.
    UIScreenSetEmulatedScreen(options.screen);
    try {
        application_ = UIApplicationMake(options.principalClassName, NSStr(delegateClassName));
        UIApplicationFinishLaunching(application_);
    } catch (...) {
        // A constructor that throws gets no destructor call, so a failed launch must undo the
        // shared state here, in the same order as the destructor does, before passing the
        // exception on.
        application_ = nullptr;
        UIApplicationDiscard();
        UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone4Inch);
        throw;
    }
    settle();
}

UITestApp::~UITestApp() {
    application_ = nullptr;
    UIApplicationDiscard();
    UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone4Inch);
}

std::shared_ptr<UIApplicationDelegate> UITestApp::delegate() const { return application_->delegate(); }

std::shared_ptr<UIWindow> UITestApp::window() const { return application_->keyWindow(); }

void UITestApp::settle() { advance(0); }

// Runs the application until the predicate holds or the real-time limit passes. The predicate is
// tried once before any waiting, so a condition already met returns at once even with a limit of
// zero. It may be called many times and should not depend on how often.
bool UITestApp::waitFor(const std::function<bool()>& predicate, double seconds) {
    UIKitCheckMainThread("UITestApp waitFor");
    settle();
    if (predicate()) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(seconds));
    // Settles before each look, so the predicate sees the effects of work that has just arrived.
    const auto held = [this, &predicate] {
        settle();
        return predicate();
    };
    // A predicate may turn on a change made off the main thread that hands the main run loop
    // nothing (work ending on its own thread, a request reaching a server): it is looked at again
    // at least this often, not only when something arrives.
    constexpr auto kLookAgain = std::chrono::milliseconds(5);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Waits in slices that never run past the limit: with 12 ms allowed, and ignoring the time
        // spent in the calls, the slices end at about 5, 10 and 12 ms.
        if (UIApplicationRunInRealTimeUntil(std::min(end, now + kLookAgain), held)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
    }
}

void UITestApp::advance(NSTimeInterval seconds) {
    // Written as a negated comparison so that NaN is refused along with negative values; infinity
    // needs its own test.
    if (!(seconds >= 0) || std::isinf(seconds))
        NSException::raise(NSInvalidArgumentException, "UITestApp advance: " + std::to_string(seconds) + " s");
    UIApplicationRunUntil(clock_->now() + seconds);
}

// The view only supplies a point: the touch is sent by screen position, at the view's centre. Both
// checks come first because that centre needs a view placed in a window.
void UITestApp::tap(const std::shared_ptr<UIView>& view) {
    if (!view) NSException::raise(NSInvalidArgumentException, "UITestApp tap: nil view");
    if (!view->window()) NSException::raise(NSInvalidArgumentException, "UITestApp tap: the view is in no window");
    tap(UIViewCentreOnScreen(*view));
}

void UITestApp::tap(CGPoint point) {
    application_->sendScreenTouch(UITouchPhase::Began, point);
    // Lets the application react to the touch-down before the finger lifts; no time is added
    // between the two.
    settle();
    application_->sendScreenTouch(UITouchPhase::Ended, point);
    settle();
}

// Spreads the time and the distance evenly over the steps. From (0, 0) to (100, 0) in 0.2 s with 4
// steps, the clock moves 0.05 s before each move, and the moves land at x = 25, 50, 75 and 100.
// The touch then lifts at the end point with no further pause. At least one step is required,
// since both divisions use the count.
void UITestApp::drag(CGPoint from, CGPoint to, NSTimeInterval seconds, int steps) {
    if (steps < 1 || !(seconds >= 0))
        NSException::raise(NSInvalidArgumentException, "UITestApp drag: " + std::to_string(steps) + " steps over " +
                                                           std::to_string(seconds) + " s");
    application_->sendScreenTouch(UITouchPhase::Began, from);
    settle();
    for (int step = 1; step <= steps; ++step) {
        advance(seconds / steps);
        const CGFloat f = static_cast<CGFloat>(step) / steps;
        application_->sendScreenTouch(UITouchPhase::Moved,
                                      CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
        settle();
    }
    application_->sendScreenTouch(UITouchPhase::Ended, to);
    settle();
}

void UITestApp::longPress(const std::shared_ptr<UIView>& view) {
    if (!view) NSException::raise(NSInvalidArgumentException, "UITestApp longPress: nil view");
    if (!view->window())
        NSException::raise(NSInvalidArgumentException, "UITestApp longPress: the view is in no window");
    longPress(UIViewCentreOnScreen(*view));
}

void UITestApp::longPress(CGPoint point) {
    application_->sendScreenTouch(UITouchPhase::Began, point);
    // Work set off by the touch-down runs before the hold time starts to count.
    settle();
    advance(kUITestLongPressSeconds);
    application_->sendScreenTouch(UITouchPhase::Ended, point);
    settle();
}

bool UITestApp::selectAll() { return editAction(UIEditActionSelectAll); }

bool UITestApp::copy() { return editAction(UIEditActionCopy); }

bool UITestApp::paste() { return editAction(UIEditActionPaste); }

// Replaces the general pasteboard's contents, which stay replaced afterwards even when nothing
// takes the paste.
bool UITestApp::paste(const std::string& text) {
    UIPasteboard::generalPasteboard()->setString(NSStr(text));
    return paste();
}

// Returns whether the action was taken, noted before settling; the settle runs either way. Typing
// and key presses follow the same pattern.
bool UITestApp::editAction(const std::string& action) {
    const bool taken = UIEditActionSendToFirstResponder(action, nullptr);
    settle();
    return taken;
}

bool UITestApp::type(const std::string& text) {
    const bool taken = application_->typeText(NSStr(text));
    settle();
    return taken;
}

bool UITestApp::key(UIKeyboardKey key) {
    const bool taken = application_->pressKey(key);
    settle();
    return taken;
}

void UITestApp::background() {
    application_->enterBackground();
    settle();
}

void UITestApp::foreground() {
    application_->enterForeground();
    settle();
}

void UITestApp::terminate() {
    application_->terminate();
    settle();
}

void UITestApp::memoryWarning() {
    application_->receiveMemoryWarning();
    settle();
}

void UITestApp::visit(const std::function<bool(const std::shared_ptr<UIView>&)>& f) const { UIViewVisitWindows(f); }

std::shared_ptr<NSString> UITestApp::textOf(const UIView& view) { return UIViewShownText(view); }

std::shared_ptr<UIView> UITestApp::findText(const std::string& text) const { return UIViewFindShownText(text); }

// Lists the windows in the application's own order, each starting at depth zero with its views
// beneath it.
std::string UITestApp::tree() const {
    std::string out;
    // The status bar draws the platform's glyphs and holds no views.
    for (const auto& window : application_->windows())
        if (window != UIStatusBarWindow()) describe(*window, *window, 0, out);
    return out;
}

std::shared_ptr<CGImage> UITestApp::snapshot() const { return UIScreenComposeFrame(); }

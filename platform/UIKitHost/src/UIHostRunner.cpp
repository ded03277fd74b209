/*
 * Joins the desktop window to the application for as long as the app runs. UIHostInstallRunner
 * only registers a lambda. When that lambda is called, it builds the callbacks, opens the window,
 * installs the frame, clipboard and browser hooks, launches the app and runs the main loop until
 * the window is closed. Input goes from the window's callbacks to the shared application or, for
 * edit actions, to the first responder; frame changes and copied text come back through the hooks.
 * The hooks are scope objects declared after the window, so they are removed before it is
 * destroyed.
 */
#include "UIKitHost/UIHostRunner.h"

#include <glib.h>

#include <iostream>
#include <limits>

#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIResponderStandardEditActions.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKitHost/UIHostWindow.h"

namespace {

// Hands a web page to the desktop's browser; false when xdg-open cannot be started.
bool openInBrowser(const std::shared_ptr<NSURL>& url) {
    const std::string text = url->absoluteString()->text();
    // The URL is one argument of the new process and no shell parses it, so characters such as &
    // and ? arrive unchanged. The array points into text, which must stay alive until the spawn
    // call returns.
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(text.c_str()), nullptr};
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL);
    // Success means only that the process started: the call does not wait, so a later failure of
    // xdg-open is not seen here.
    if (g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error)) return true;
    NSLog(std::string("cannot start xdg-open: ") + (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    return false;
}

}  // namespace

void UIHostInstallRunner() {
    // The result is 1 when the window cannot be opened, in which case launch is not called, and 0
    // after a normal end.
    UIApplicationSetHostRunner([](const std::function<void()>& launch) {
        // The callbacks are built before launch runs, so they look the application up at each
        // event instead of holding it from here.
        const auto application = [] { return UIApplication::sharedApplication(); };
        bool closed = false;
        UIHostWindowCallbacks callbacks;
        callbacks.frame = [] { return UIScreenComposeFrame(); };
        // At the window's times: a wheel notch's drag comes at once, timed over its tenth of a second.
        callbacks.touch = [application](UIHostTouchPhase phase, CGPoint point, NSTimeInterval timestamp) {
            // The window's header knows nothing of UIKit, so its phases are translated here; point
            // and time pass through unchanged.
            switch (phase) {
                case UIHostTouchPhase::Began:
                    application()->sendScreenTouch(UITouchPhase::Began, point, timestamp);
                    break;
                case UIHostTouchPhase::Moved:
                    application()->sendScreenTouch(UITouchPhase::Moved, point, timestamp);
                    break;
                case UIHostTouchPhase::Ended:
                    application()->sendScreenTouch(UITouchPhase::Ended, point, timestamp);
                    break;
            }
        };
        callbacks.text = [application](const std::string& text) { application()->typeText(NSStr(text)); };
        callbacks.key = [application](UIHostKey key) {
            switch (key) {
                case UIHostKey::Delete:
                    application()->pressKey(UIKeyboardKey::Backspace);
                    break;
                case UIHostKey::Return:
                    application()->pressKey(UIKeyboardKey::Return);
                    break;
                case UIHostKey::SelectAll:
                    // The edit shortcuts are actions for the first responder, so they do not go
                    // through pressKey.
                    UIEditActionSendToFirstResponder(UIEditActionSelectAll, nullptr);
                    break;
                case UIHostKey::Copy:
                    UIEditActionSendToFirstResponder(UIEditActionCopy, nullptr);
                    break;
                case UIHostKey::Cut:
                    UIEditActionSendToFirstResponder(UIEditActionCut, nullptr);
                    break;
            }
        };
        // What the desktop's clipboard holds goes onto the general pasteboard
        // (without going back to the clipboard), and is pasted from there.
        bool takingClipboard = false;
        // The flag is up only while setString runs: a clipboard hook call made from within it is
        // dropped, while the app's own later copies still pass.
        callbacks.paste = [&takingClipboard](const std::optional<std::string>& clipboard) {
            if (clipboard) {
                takingClipboard = true;
                UIPasteboard::generalPasteboard()->setString(NSStr(*clipboard));
                takingClipboard = false;
            }
            // Sent even when the clipboard held no text; the paste then uses whatever the general
            // pasteboard already holds.
            UIEditActionSendToFirstResponder(UIEditActionPaste, nullptr);
        };
        callbacks.minimised = [application] { application()->enterBackground(); };
        callbacks.restored = [application] { application()->enterForeground(); };
        // Both steps are needed: stop ends the current run of the loop, and the flag keeps the
        // while loop below from starting another.
        callbacks.closed = [&closed] {
            closed = true;
            NSRunLoop::mainRunLoop()->stop();
        };
        std::shared_ptr<NSError> error;
        // Opened before launch, so that GTK's pump is already on the main run loop when the app's
        // code first runs.
        const auto window = UIHostWindow::open(callbacks, UIScreen::mainScreen()->bounds().size, &error);
        if (!window) {
            std::cerr << "cannot open the window"
                      << (error ? ": " + error->localizedDescription()->text() : std::string()) << "\n";
            return 1;
        }
        // The handler points at the window: it goes before the window does, also
        // when the app's code throws out of the launch or the loop.
        struct FrameHandlerScope {
            explicit FrameHandlerScope(UIHostWindow* window) {
                UIScreenSetFrameHandler([window] { window->frameChanged(); });
            }
            ~FrameHandlerScope() { UIScreenSetFrameHandler({}); }
            FrameHandlerScope(const FrameHandlerScope&) = delete;
            FrameHandlerScope& operator=(const FrameHandlerScope&) = delete;
        } frameHandler(window.get());
        // What the app puts on the general pasteboard reaches the desktop's clipboard too.
        struct ClipboardHookScope {
            ClipboardHookScope(UIHostWindow* window, const bool& takingClipboard) {
                // The hook holds a plain pointer and a reference; both targets are declared before
                // this scope object and so outlive it.
                UIPasteboard::setSystemClipboardHook([window, &takingClipboard](const std::string& text) {
                    if (!takingClipboard) window->setClipboardText(text);
                });
            }
            ~ClipboardHookScope() { UIPasteboard::setSystemClipboardHook({}); }
            ClipboardHookScope(const ClipboardHookScope&) = delete;
            ClipboardHookScope& operator=(const ClipboardHookScope&) = delete;
        } clipboardHook(window.get(), takingClipboard);
        // Web pages the app opens go to the desktop's browser while the window runs.
        struct BrowserScope {
            BrowserScope() {
                UIApplicationSetURLHandler("http", openInBrowser);
                UIApplicationSetURLHandler("https", openInBrowser);
            }
            ~BrowserScope() {
                UIApplicationSetURLHandler("http", {});
                UIApplicationSetURLHandler("https", {});
            }
            BrowserScope(const BrowserScope&) = delete;
            BrowserScope& operator=(const BrowserScope&) = delete;
        } browser;
        launch();
        // The flag decides the end, not the return of runInMode: a return for another reason
        // starts the next run, and a window closed during launch means no run at all.
        const auto runLoop = NSRunLoop::mainRunLoop();
        while (!closed) runLoop->runInMode(UIApplicationRunLoopMode(), std::numeric_limits<double>::infinity(), false);
        // The window and the hooks are still in place here; they go when the lambda returns, in
        // reverse order of declaration.
        application()->terminate();
        return 0;
    });
}

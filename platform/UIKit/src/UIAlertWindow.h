// The window an alert or an action sheet shows in (UIAlertWindow.cpp): a
// platform window at UIWindowLevelAlert over the whole screen, with a dimming
// view under the content. While it is up it is the key window; when it goes
// the window that was key before becomes key again. The windows are kept
// alive here from open to close, so the alert or sheet needs no other owner
// while it is on screen. Main thread only.
#pragma once

#include <memory>

#include "UIKit/UIView.h"

class UIWindow;

struct UIAlertWindow {
    // Makes and shows the window with the dimming view and `content` on it.
    static std::shared_ptr<UIWindow> open(const std::shared_ptr<UIView>& content);
    // Hides and lets go of the window holding `content` (nothing when none).
    static void close(const std::shared_ptr<UIView>& content);
    // Hides and lets go of every window still open, without a word to the
    // alerts or their delegates: the application goes.
    static void closeAll();
    // The dimming view of content's window; nil when none.
    static std::shared_ptr<UIView> dimming(const std::shared_ptr<UIView>& content);
};

// How dark the screen under an alert gets (black at this alpha).
inline constexpr CGFloat kUIAlertDimmingAlpha = 0.4;

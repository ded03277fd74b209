// The window an alert or an action sheet shows in (UIAlertWindow.cpp): a
// platform window at UIWindowLevelAlert over the whole screen, with a dimming
// view under the content. While it is up it is the key window; when it goes
// the window that was key before becomes key again. The windows are kept
// alive here from open to close, so the alert or sheet needs no other owner
// while it is on screen. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIView.h"

class NSString;
class UIButton;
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
// The height of a button of an alert or an action sheet.
inline constexpr CGFloat kUIAlertButtonHeight = 44;

// The buttons of alerts and sheets, shared by both.
// A system button with the title whose touch-up-inside calls tapped(index)
// on the owner (held weakly). A nil title raises NSInvalidArgumentException
// naming `caller`.
std::shared_ptr<UIButton> UIAlertMakeButton(const std::shared_ptr<NSString>& title, const std::string& caller,
                                            const std::shared_ptr<UIView>& owner, long index,
                                            std::function<void(UIView& owner, long index)> tapped);
// The title of a button by index; nil for an index that is not a button's.
std::shared_ptr<NSString> UIAlertButtonTitle(const std::vector<std::shared_ptr<UIButton>>& buttons, long index);
// Raises NSRangeException naming `caller` unless index is -1 or a button's.
void UIAlertCheckButtonIndex(const std::string& caller, long index, long count);

/*
 * Keeps the list of alert windows now open, oldest first, and the button helpers that alerts and
 * sheets share. open adds an entry that owns the window and notes which window was key; close
 * finds the entry by its content, removes it and passes the key status back. Alerts may close in
 * any order, so close also mends the entries that pointed to the window going away.
 */
#include "UIAlertWindow.h"

#include <algorithm>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

namespace {

// Owns the window and the dimming view. The content is weak because the window already holds it as
// a subview, and previousKey is weak so that an alert does not prolong another window's life.
struct OpenAlert {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> dimming;
    std::weak_ptr<UIView> content;
    std::weak_ptr<UIWindow> previousKey;
};

std::vector<OpenAlert>& openAlerts() {
    static std::vector<OpenAlert> alerts;
    return alerts;
}

}  // namespace

std::shared_ptr<UIWindow> UIAlertWindow::open(const std::shared_ptr<UIView>& content) {
    UIKitCheckMainThread("UIAlertWindow open");
    const CGRect screen = UIScreen::mainScreen()->bounds();
    OpenAlert alert;
    alert.window = UIView::make<UIWindow>(screen);
    alert.window->setPlatformWindow(true);
    alert.window->setWindowLevel(UIWindowLevelAlert);
    alert.window->setOpaque(false);
    alert.dimming = UIView::make<UIView>(screen);
    alert.dimming->setBackgroundColor(UIColor::colorWithWhite(0, kUIAlertDimmingAlpha));
    alert.window->addSubview(alert.dimming);
    alert.window->addSubview(content);
    alert.content = content;
    // Read before makeKeyAndVisible, after which the answer would be the alert's own window.
    alert.previousKey = UIWindow::keyWindow();
    alert.window->makeKeyAndVisible();
    openAlerts().push_back(alert);
    return alert.window;
}

void UIAlertWindow::close(const std::shared_ptr<UIView>& content) {
    UIKitCheckMainThread("UIAlertWindow close");
    auto& alerts = openAlerts();
    const auto found =
        std::find_if(alerts.begin(), alerts.end(), [&](const OpenAlert& a) { return a.content.lock() == content; });
    if (found == alerts.end()) return;
    // A copy, because erase ends the entry in the list; it keeps the window alive to the end of
    // this function.
    const OpenAlert alert = *found;
    // Say A opens over window W, then B over A. Closing A first changes B's previousKey from A to
    // W, so closing B later returns the key to W.
    alerts.erase(found);
    // An alert that came up over this one hands the key back to whatever this one would have.
    for (auto& other : alerts)
        if (other.previousKey.lock() == alert.window) other.previousKey = alert.previousKey;
    // Asked before the window is hidden. If another window is key by now, the key is left where it
    // is.
    const bool wasKey = alert.window->isKeyWindow();
    alert.window->setHidden(true);
    content->removeFromSuperview();
    if (!wasKey) return;
    // The key window goes back to the one before, or to the alert below when that one has gone too.
    if (auto previous = alert.previousKey.lock(); previous && !previous->isHidden())
        previous->makeKeyWindow();
    else if (!alerts.empty())
        alerts.back().window->makeKeyWindow();
}

void UIAlertWindow::closeAll() {
    UIKitCheckMainThread("UIAlertWindow closeAll");
    // Taken out of the shared list first, so code that runs while the windows hide finds no open
    // alerts.
    auto alerts = std::move(openAlerts());
    openAlerts().clear();
    for (const auto& alert : alerts) alert.window->setHidden(true);
}

std::shared_ptr<UIView> UIAlertWindow::dimming(const std::shared_ptr<UIView>& content) {
    for (const auto& alert : openAlerts())
        if (alert.content.lock() == content) return alert.dimming;
    return nullptr;
}

std::shared_ptr<UIButton> UIAlertMakeButton(const std::shared_ptr<NSString>& title, const std::string& caller,
                                            const std::shared_ptr<UIView>& owner, long index,
                                            std::function<void(UIView& owner, long index)> tapped) {
    if (!title) NSException::raise(NSInvalidArgumentException, caller + ": nil title");
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitle(title, UIControlStateNormal);
    // The button passes the owner back as the target, so the closure needs to keep only the index
    // and the callback.
    button->addTarget(owner, "buttonTapped:", UIControlEventTouchUpInside,
                      [index, tapped = std::move(tapped)](const id& target, const id&, const id&) {
                          // A target that is gone or is not a view makes the tap do nothing.
                          if (auto view = std::dynamic_pointer_cast<UIView>(target)) tapped(*view, index);
                      });
    return button;
}

std::shared_ptr<NSString> UIAlertButtonTitle(const std::vector<std::shared_ptr<UIButton>>& buttons, long index) {
    // Checked before the cast to an unsigned type, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<long>(buttons.size())) return nullptr;
    return buttons[static_cast<std::size_t>(index)]->titleForState(UIControlStateNormal);
}

void UIAlertCheckButtonIndex(const std::string& caller, long index, long count) {
    // For a count of 2, the accepted values are -1, 0 and 1; with no buttons, only -1 passes.
    if (index < -1 || index >= count)
        NSException::raise(NSRangeException, caller + ": " + std::to_string(index) + " is not a button's index");
}

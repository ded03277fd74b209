// What a screen with a keyboard toolbar keeps between its appearances: whether
// its keyboard observers are registered, the bar and its Previous/Next
// control, the field list, and whether the next keyboard-hide may move the bar
// away. The form screens and the front-page pages each own one; the bar itself,
// the walk and the slides are ORBKeyboardToolbar's. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "Misc/ORBKeyboardToolbar.h"

class UISegmentedControl;
class UIToolbar;
class UIView;
class UIWindow;

class ORBKeyboardToolbarState {
public:
    // Registers the screen's keyboardWillHide and keyboardWillShow (held
    // weakly) for the keyboard's notifications from the window of the
    // screen's view, or from any sender while the view is in none. Answers
    // false, registering nothing, while already active.
    template <class Screen>
    bool activate(const std::shared_ptr<Screen>& screen) {
        std::weak_ptr<Screen> weakScreen = screen;
        return activate(
            screen, screen->view()->window(),
            [weakScreen](const std::shared_ptr<NSNotification>& notification) {
                if (auto self = weakScreen.lock()) self->keyboardWillHide(notification);
            },
            [weakScreen](const std::shared_ptr<NSNotification>& notification) {
                if (auto self = weakScreen.lock()) self->keyboardWillShow(notification);
            });
    }
    bool activate(const id& observer, const std::shared_ptr<UIWindow>& window, NSNotificationCenter::Handler willHide,
                  NSNotificationCenter::Handler willShow);
    // Answers false while inactive; else removes the observer's two keyboard
    // observations (any sender) and the bar from its superview, and forgets
    // the bar, the control and the field list.
    bool deactivate(const NSObject* observer);
    bool isActive() const { return active_; }

    std::shared_ptr<UIToolbar> toolbar() const { return parts_.toolbar; }
    std::shared_ptr<UISegmentedControl> nextPreviousControl() const { return parts_.nextPreviousControl; }
    void setParts(ORBKeyboardToolbar::Parts parts) { parts_ = std::move(parts); }

    const std::vector<std::shared_ptr<UIView>>& inputFields() const { return inputFields_; }
    void setInputFields(std::vector<std::shared_ptr<UIView>> fields);
    // The field list; made by `make` when none was set since the last deactivation.
    const std::vector<std::shared_ptr<UIView>>& inputFields(
        const std::function<std::vector<std::shared_ptr<UIView>>()>& make);

    bool shouldHide() const { return shouldHide_; }
    void setShouldHide(bool hide) { shouldHide_ = hide; }

private:
    ORBKeyboardToolbar::Parts parts_;
    std::vector<std::shared_ptr<UIView>> inputFields_;
    bool inputFieldsMade_ = false;
    bool shouldHide_ = false;
    bool active_ = false;
};

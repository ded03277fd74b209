/*
 * Pairs the registration of the keyboard observers with their removal and drops the bar and field
 * list at the end of each active period. The active flag guards both ends, so a repeated call
 * changes nothing.
 */
#include "Misc/ORBKeyboardToolbarState.h"

#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"

bool ORBKeyboardToolbarState::activate(const id& observer, const std::shared_ptr<UIWindow>& window,
                                       NSNotificationCenter::Handler willHide, NSNotificationCenter::Handler willShow) {
    if (active_) return false;
    active_ = true;
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(observer, std::move(willHide), UIKeyboardWillHideNotification, window);
    center->addObserver(observer, std::move(willShow), UIKeyboardWillShowNotification, window);
    return true;
}

bool ORBKeyboardToolbarState::deactivate(const NSObject* observer) {
    if (!active_) return false;
    active_ = false;
    auto center = NSNotificationCenter::defaultCenter();
    // The null sender matches whichever window activate registered with, even if the view has
    // changed windows since.
    center->removeObserver(observer, UIKeyboardWillHideNotification, nullptr);
    center->removeObserver(observer, UIKeyboardWillShowNotification, nullptr);
    if (parts_.toolbar) parts_.toolbar->removeFromSuperview();
    parts_ = {};
    inputFields_.clear();
    // Must be reset with the list, or inputFields would return the emptied list without calling
    // make.
    inputFieldsMade_ = false;
    return true;
}

void ORBKeyboardToolbarState::setInputFields(std::vector<std::shared_ptr<UIView>> fields) {
    inputFields_ = std::move(fields);
    inputFieldsMade_ = true;
}

const std::vector<std::shared_ptr<UIView>>& ORBKeyboardToolbarState::inputFields(
    const std::function<std::vector<std::shared_ptr<UIView>>()>& make) {
    // The flag, not emptiness, decides, so a list made empty is not made again.
    if (!inputFieldsMade_) setInputFields(make());
    return inputFields_;
}

// The edit menu: a dark bubble with the standard edit actions in a row
// ("Select", "Select All", "Cut", "Copy", "Paste", in that order), shown for
// the key window's first responder over a target rectangle. Each item shows
// only while that responder's canPerformAction answers yes for its action
// (UIKit/UIResponderStandardEditActions.h), asked with the menu controller as
// the sender when the menu is shown; a tap on an item hides the menu and then
// sends the action to the first responder.
//
// The menu is a platform window of its own, as an alert's, in front of the
// app's windows and the keyboard, that never becomes the key window: typing
// still goes where it went. It sits above the target rectangle (below it when
// there is no room above, under the status bar), centred on it and kept on
// the screen. A touch that begins anywhere else hides it, as does the first
// responder's text changing or its editing ending. It shows and hides at once,
// without a fade. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class UIView;
class UIWindow;

class UIMenuController : public NSObject {
    struct Private {};

public:
    explicit UIMenuController(Private) {}
    ~UIMenuController() override;
    std::string className() const override { return "UIMenuController"; }

    static std::shared_ptr<UIMenuController> sharedMenuController();

    // Where the menu points: a rectangle in view's coordinates (held weakly).
    // Takes effect the next time the menu is shown.
    void setTargetRect(CGRect rect, const std::shared_ptr<UIView>& view);

    bool isMenuVisible() const;
    // Shows the menu with the items the first responder can perform now
    // (nothing shows when it can perform none, or there is no target view in
    // a window), or hides it. animated is accepted and has no effect.
    void setMenuVisible(bool visible, bool animated);
    // Asks the first responder again and rebuilds a visible menu.
    void update();

    // The menu's frame on the screen, in screen points; empty while hidden.
    CGRect menuFrame() const;
    // The titles of the items shown, in order; empty while hidden.
    std::vector<std::string> itemTitles() const;

    // The window the menu shows in; nil while none was made.
    std::shared_ptr<UIWindow> menuWindow() const { return window_; }

private:
    friend void UIMenuControllerTouchBegan(const UIWindow* window);
    friend void UIMenuControllerReset();

    void show();
    void hide();
    void itemTapped(const std::string& action);

    CGRect targetRect_{};
    std::weak_ptr<UIView> targetView_;
    std::shared_ptr<UIWindow> window_;
    std::vector<std::string> titles_;
};

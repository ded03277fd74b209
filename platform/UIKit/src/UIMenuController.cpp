/*
 * Shows a small bar of edit commands near a target rectangle and sends the tapped one to the first
 * responder of the key window. Showing asks that responder which commands it can perform, builds a
 * button for each, and places the bar in a window of its own. The target has to be set before the
 * menu is shown. The shared menu keeps its window between showings, while the bar inside is
 * rebuilt each time.
 */
#include "UIKit/UIMenuController.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIResponderStandardEditActions.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"
#include "UIMenuControllerPrivate.h"

namespace {

// In front of the app's windows, the keyboard and the status bar; behind alerts.
constexpr UIWindowLevel kMenuWindowLevel = UIWindowLevelStatusBar + 1;
constexpr CGFloat kMenuHeight = 36;
// On each side of a title, so it counts twice in a button's width.
constexpr CGFloat kMenuItemPadding = 12;
constexpr CGFloat kMenuFontSize = 14;
constexpr CGFloat kMenuCornerRadius = 7;
// Between the menu and its target, and between the menu and the screen's edges.
constexpr CGFloat kMenuGap = 6;
constexpr CGFloat kMenuMargin = 4;

struct MenuItem {
    const char* action;
    const char* title;
};

// The order here is the order of the buttons from left to right.
constexpr MenuItem kMenuItems[] = {
    {UIEditActionSelect, "Select"}, {UIEditActionSelectAll, "Select All"}, {UIEditActionCut, "Cut"},
    {UIEditActionCopy, "Copy"},     {UIEditActionPaste, "Paste"},
};

// Null when there is no key window, or when its first responder does not implement the edit
// actions. It is looked up afresh for showing and for a tap, as the first responder may change
// between the two.
std::shared_ptr<UIResponderStandardEditActions> menuResponder() {
    const auto window = UIWindow::keyWindow();
    if (!window) return nullptr;
    return std::dynamic_pointer_cast<UIResponderStandardEditActions>(window->firstResponder());
}

}  // namespace

UIMenuController::~UIMenuController() = default;

std::shared_ptr<UIMenuController> UIMenuController::sharedMenuController() {
    UIKitCheckMainThread("UIMenuController sharedMenuController");
    static const auto shared = std::make_shared<UIMenuController>(Private{});
    return shared;
}

// Just remembers the target: a menu already on screen stays where it is until update or
// setMenuVisible. The view is held weakly, so the menu does not keep it alive.
void UIMenuController::setTargetRect(CGRect rect, const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UIMenuController setTargetRect");
    targetRect_ = rect;
    targetView_ = view;
}

bool UIMenuController::isMenuVisible() const { return window_ && !window_->isHidden(); }

void UIMenuController::setMenuVisible(bool visible, bool) {
    UIKitCheckMainThread("UIMenuController setMenuVisible");
    if (visible) {
        show();
    } else {
        hide();
    }
}

// Rebuilds the items and the position of a visible menu; a hidden one stays hidden.
void UIMenuController::update() {
    UIKitCheckMainThread("UIMenuController update");
    if (isMenuVisible()) show();
}

CGRect UIMenuController::menuFrame() const { return isMenuVisible() ? window_->frame() : CGRectZero; }

std::vector<std::string> UIMenuController::itemTitles() const {
    return isMenuVisible() ? titles_ : std::vector<std::string>{};
}

// Keeps the window and its buttons for the next showing, which replaces the buttons.
void UIMenuController::hide() {
    if (window_) window_->setHidden(true);
    titles_.clear();
}

// Hides first, so that each early return below leaves no menu on screen, even if one was visible
// before.
void UIMenuController::show() {
    hide();
    const auto view = targetView_.lock();
    const auto responder = menuResponder();
    if (!view || !view->window() || !responder) return;
    const auto self = shared_from_this();
    std::vector<MenuItem> items;
    for (const auto& item : kMenuItems) {
        if (responder->canPerformAction(item.action, self)) items.push_back(item);
    }
    if (items.empty()) return;

    const auto font = UIFont::systemFontOfSize(kMenuFontSize);
    const auto bubble = UIView::make<UIView>(CGRectZero);
    bubble->setBackgroundColor(UIColor::colorWithWhite(0.12, 0.94));
    bubble->layer()->setCornerRadius(kMenuCornerRadius);
    bubble->layer()->setMasksToBounds(true);
    CGFloat x = 0;
    // Weak, because the menu holds the window, the window the buttons, and the buttons these
    // handlers: a strong pointer would close the circle.
    std::weak_ptr<UIMenuController> weakSelf = std::static_pointer_cast<UIMenuController>(self);
    // x runs along the bar and ends as its total width: buttons of 65 and 50 with a separator of 1
    // between them give 116.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            auto separator = UIView::make<UIView>(CGRectMake(x, 0, 1, kMenuHeight));
            separator->setBackgroundColor(UIColor::colorWithWhite(0.45, 1));
            bubble->addSubview(separator);
            x += 1;
        }
        const auto title = NSStr(items[i].title);
        const CGFloat width = std::ceil(sizeWithFont(*title, font).width) + 2 * kMenuItemPadding;
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(x, 0, width, kMenuHeight));
        button->setTitle(title, UIControlStateNormal);
        button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        button->titleLabel()->setFont(font);
        const std::string action = items[i].action;
        button->addTarget(button, action, UIControlEventTouchUpInside,
                          [weakSelf, action](const id&, const id&, const id&) {
                              if (const auto menu = weakSelf.lock()) menu->itemTapped(action);
                          });
        bubble->addSubview(button);
        titles_.push_back(items[i].title);
        x += width;
    }

    // Placed over the target on the screen.
    const auto targetWindow = view->window();
    // In two steps, from the view to its window and from there to the screen, because the menu
    // sits in another window.
    const CGRect target =
        targetWindow->convertRectToWindow(view->convertRectToView(targetRect_, targetWindow.get()), nullptr);
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat top = CGRectGetMaxY(UIApplication::sharedApplication()->statusBarFrame());
    // Above the target if there is room below the status bar, otherwise under it. With the bar
    // ending at 20, a target from 50 to 70 gives 50 - 6 - 36 = 8, less than 24, so the menu goes
    // to 76.
    CGFloat originY = CGRectGetMinY(target) - kMenuGap - kMenuHeight;
    if (originY < top + kMenuMargin) originY = CGRectGetMaxY(target) + kMenuGap;
    // Keeps the menu on the screen when the target is too tall for either place; it then covers
    // part of the target. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp requires.
    originY = std::clamp<CGFloat>(originY, top, std::max(top, CGRectGetMaxY(screen) - kMenuHeight));
    // On a screen 320 wide a menu of 116 may start at 200 at most, so a target centred at 300 gets
    // 200, not 242. A menu too wide for the screen starts at the left margin.
    const CGFloat maxX = std::max<CGFloat>(kMenuMargin, screen.size.width - kMenuMargin - x);
    const CGFloat originX = std::clamp<CGFloat>(std::round(CGRectGetMidX(target) - x / 2), kMenuMargin, maxX);
    const CGRect frame = CGRectMake(originX, std::round(originY), x, kMenuHeight);
    bubble->setFrame(CGRectMake(0, 0, x, kMenuHeight));

    if (!window_) {
        window_ = UIView::make<UIWindow>(frame);
        window_->setPlatformWindow(true);
        window_->setWindowLevel(kMenuWindowLevel);
        window_->setOpaque(false);
    }
    // Takes out the bar of the previous showing, which hide left in place.
    for (const auto& old : window_->subviews()) old->removeFromSuperview();
    window_->setFrame(frame);
    window_->addSubview(bubble);
    window_->setHidden(false);
}

void UIMenuController::itemTapped(const std::string& action) {
    const auto self = shared_from_this();
    // Hidden before the action runs, so that an action which shows the menu again is not undone
    // afterwards.
    hide();
    if (const auto responder = menuResponder()) responder->performEditAction(action, self);
}

// A touch in the menu's own window must not hide it, or the button would lose its tap. The window
// is just compared by address.
void UIMenuControllerTouchBegan(const UIWindow* window) {
    const auto menu = UIMenuController::sharedMenuController();
    if (menu->isMenuVisible() && window != menu->window_.get()) menu->hide();
}

// Returns the shared menu to its state before first use; the object itself stays, and the next
// showing makes a new window.
void UIMenuControllerReset() {
    const auto menu = UIMenuController::sharedMenuController();
    menu->hide();
    menu->window_ = nullptr;
    menu->targetView_.reset();
    menu->targetRect_ = CGRectZero;
}

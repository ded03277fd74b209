/*
 * Holds what one screen gives a navigation bar to show and tells that bar about changes. The
 * setters check for the main thread, store the new value and then go through changed, which hands
 * the item and the animated flag to the bar. Storing comes first, so the item already holds the
 * new value when the bar is told.
 */
#include "UIKit/UINavigationItem.h"

#include "Foundation/NSString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationBar.h"
#include "UIKitMainThread.h"

std::shared_ptr<UINavigationItem> UINavigationItem::initWithTitle(std::string_view title) {
    auto item = std::make_shared<UINavigationItem>();
    item->setTitle(title);
    return item;
}

void UINavigationItem::setTitle(const std::shared_ptr<NSString>& title) {
    UIKitCheckMainThread("UINavigationItem setTitle");
    title_ = title;
    changed(false);
}

void UINavigationItem::setTitle(std::string_view title) { setTitle(NSString::stringWithText(std::string(title))); }

void UINavigationItem::setTitleView(const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UINavigationItem setTitleView");
    titleView_ = view;
    changed(false);
}

void UINavigationItem::setLeftBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated) {
    UIKitCheckMainThread("UINavigationItem setLeftBarButtonItem");
    leftBarButtonItem_ = item;
    changed(animated);
}

void UINavigationItem::setRightBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated) {
    UIKitCheckMainThread("UINavigationItem setRightBarButtonItem");
    rightBarButtonItem_ = item;
    changed(animated);
}

void UINavigationItem::setBackBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item) {
    UIKitCheckMainThread("UINavigationItem setBackBarButtonItem");
    backBarButtonItem_ = item;
    changed(false);
}

void UINavigationItem::setHidesBackButton(bool hides, bool animated) {
    UIKitCheckMainThread("UINavigationItem setHidesBackButton");
    hidesBackButton_ = hides;
    changed(animated);
}

std::shared_ptr<NSString> UINavigationItem::backButtonTitle() const {
    // A title on the back item wins, even an empty one; this item's own title counts if it has
    // characters. With no back item, "Inbox" gives "Inbox" and an empty title gives "Back".
    if (backBarButtonItem_ && backBarButtonItem_->title()) return backBarButtonItem_->title();
    if (title_ && title_->length() > 0) return title_;
    return NSString::stringWithText("Back");
}

void UINavigationItem::changed(bool animated) {
    // The bar is held weakly, so an item without a living bar just keeps its values.
    if (auto bar = navigationBar_.lock()) bar->itemChanged(*this, animated);
}

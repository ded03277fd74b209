// Navigation items: what a navigation bar shows for one screen. The top
// item of the bar gives the title (or a title view, which wins) and the
// left and right bar button items; the item under it gives the back
// button's title (its back bar button item's title, else its own title,
// else "Back"), unless the top item hides the back button or has a left item.
//
// An item on a bar tells the bar of every change, which shows it at once
// (or cross-fading, for the animated setters). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSString;
class UIBarButtonItem;
class UINavigationBar;
class UIView;

class UINavigationItem : public NSObject {
public:
    UINavigationItem() = default;
    static std::shared_ptr<UINavigationItem> initWithTitle(std::string_view title);

    std::string className() const override { return "UINavigationItem"; }

    std::shared_ptr<NSString> title() const { return title_; }
    void setTitle(const std::shared_ptr<NSString>& title);
    void setTitle(std::string_view title);
    // Shown instead of the title, centred in the bar at its own size (made
    // narrower when it does not fit between the bar button items).
    std::shared_ptr<UIView> titleView() const { return titleView_; }
    void setTitleView(const std::shared_ptr<UIView>& view);

    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return leftBarButtonItem_; }
    void setLeftBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated = false);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return rightBarButtonItem_; }
    void setRightBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated = false);
    // The item whose title (and back-button background images) the back
    // button shows when this item is under the top one.
    std::shared_ptr<UIBarButtonItem> backBarButtonItem() const { return backBarButtonItem_; }
    void setBackBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item);

    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // The bar the item is on, nil when none (held weakly; set by the bar).
    std::shared_ptr<UINavigationBar> navigationBar() const { return navigationBar_.lock(); }

    // The back button's title for the item above this one.
    std::shared_ptr<NSString> backButtonTitle() const;

private:
    friend class UINavigationBar;
    void changed(bool animated);

    std::shared_ptr<NSString> title_;
    std::shared_ptr<UIView> titleView_;
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem_;
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem_;
    std::shared_ptr<UIBarButtonItem> backBarButtonItem_;
    bool hidesBackButton_ = false;
    std::weak_ptr<UINavigationBar> navigationBar_;
};

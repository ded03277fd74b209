// Bar button items: what a navigation bar shows at its left and right. An
// item is a title, an image, a system item (Done, Cancel, Save, a flexible
// or fixed space) or a custom view, with a target and action sent when the
// user taps it.
//
// An item that is not a custom view or a space is shown by a button the item
// makes on first use (view()) and keeps up to date: its title, image and
// enabled state follow the item's at once. A tap on it sends the item's
// action through the application (UIApplication::sendAction) with the item
// as the sender; a nil target sends it up the responder chain.
//
// Back-button background images are per control state and bar metrics; an
// item without one of its own answers the appearance proxy's
// (UIBarButtonItem::appearance()), so the proxy covers every back button
// that sets nothing itself. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIAction.h"
#include "UIKit/UIBarCommon.h"
#include "UIKit/UIControl.h"

class NSString;
class UIButton;
class UIImage;
class UIView;

enum UIBarButtonItemStyle : long {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,
};

// The platform's numbering; the items the app uses.
enum UIBarButtonSystemItem : long {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
    UIBarButtonSystemItemSave = 3,
    UIBarButtonSystemItemFlexibleSpace = 5,
    UIBarButtonSystemItemFixedSpace = 6,
};

// The height of the button an item makes for its title or image.
inline constexpr CGFloat kUIBarButtonItemHeight = 30;

class UIBarButtonItem : public NSObject {
public:
    // An item with a title (or an image) and a style. The action is a
    // selector name with its colons (UIKit/UIAction.h); an empty action
    // sends nothing. Code without a target raises NSInvalidArgumentException.
    static std::shared_ptr<UIBarButtonItem> initWithTitle(const std::shared_ptr<NSString>& title,
                                                          UIBarButtonItemStyle style, const id& target,
                                                          const std::string& action, UIActionFunction code = {});
    static std::shared_ptr<UIBarButtonItem> initWithTitle(std::string_view title, UIBarButtonItemStyle style,
                                                          const id& target, const std::string& action,
                                                          UIActionFunction code = {});
    static std::shared_ptr<UIBarButtonItem> initWithImage(const std::shared_ptr<UIImage>& image,
                                                          UIBarButtonItemStyle style, const id& target,
                                                          const std::string& action, UIActionFunction code = {});
    // A system item: Done (done style, title "Done"), Cancel and Save (their
    // titles, bordered style), or a space (no view; a fixed space is `width`
    // wide, a flexible space takes nothing in a navigation bar).
    static std::shared_ptr<UIBarButtonItem> initWithBarButtonSystemItem(UIBarButtonSystemItem systemItem,
                                                                        const id& target, const std::string& action,
                                                                        UIActionFunction code = {});
    // An item shown by the view itself, at the size of its frame. The view
    // gets no action from the item.
    static std::shared_ptr<UIBarButtonItem> initWithCustomView(const std::shared_ptr<UIView>& view);

    UIBarButtonItem() = default;
    std::string className() const override { return "UIBarButtonItem"; }

    std::shared_ptr<NSString> title() const { return title_; }
    void setTitle(const std::shared_ptr<NSString>& title);
    void setTitle(std::string_view title);
    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(const std::shared_ptr<UIImage>& image);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    // The system item the item was made as, none for the others.
    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isSpace() const;
    // Above 0, the width of the item's view (or of a fixed space).
    CGFloat width() const { return width_; }
    void setWidth(CGFloat width);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }

    std::shared_ptr<UIView> customView() const { return customView_; }
    void setCustomView(const std::shared_ptr<UIView>& view);

    // The target while it lives (held weakly), nil without one.
    id target() const { return action_ ? action_->target() : nullptr; }
    // The selector sent, empty for none.
    std::string action() const { return action_ ? action_->selector() : std::string(); }
    // Replaces the target and action (an empty action removes them).
    void setTargetAction(const id& target, const std::string& action, UIActionFunction code = {});
    // Sends the action as a tap does; false when there is none or nobody
    // handled it.
    bool sendAction();

    // The view a bar shows for the item: the custom view, else the button
    // the item makes on first use; nil for a space.
    std::shared_ptr<UIView> view();
    // The width the item takes in a bar: its view's, or a fixed space's.
    CGFloat barWidth();

    // The back button's background image when this item is a navigation
    // item's back item: its own for the state and metrics, else the
    // appearance proxy's.
    void setBackButtonBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state,
                                      UIBarMetrics metrics);
    std::shared_ptr<UIImage> backButtonBackgroundImageForState(UIControlState state, UIBarMetrics metrics) const;

    // The appearance proxy of every item: values that items without their
    // own take. Setting nil removes one.
    class Appearance {
    public:
        void setBackButtonBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state,
                                          UIBarMetrics metrics);
        std::shared_ptr<UIImage> backButtonBackgroundImageForState(UIControlState state, UIBarMetrics metrics) const;

    private:
        std::map<std::pair<UIControlState, UIBarMetrics>, std::shared_ptr<UIImage>> backButtonBackgroundImages_;
    };
    static Appearance& appearance();

private:
    // Brings the item's own button up to date and asks its bar for layout.
    void update();

    std::shared_ptr<NSString> title_;
    std::shared_ptr<UIImage> image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
    std::optional<UIBarButtonSystemItem> systemItem_;
    CGFloat width_ = 0;
    bool enabled_ = true;
    long tag_ = 0;
    std::shared_ptr<UIView> customView_;
    std::optional<UIAction> action_;
    std::shared_ptr<UIButton> button_;
    std::map<std::pair<UIControlState, UIBarMetrics>, std::shared_ptr<UIImage>> backButtonBackgroundImages_;
};

/*
 * Holds what a bar shows for one item (a title, an image, a custom view or mere space) and turns a
 * tap on it into the item's action. The setters record values in the item, and update() copies
 * them into a button that view() builds on first request, so an item no bar has asked for yet has
 * no button. Taps come back from that button through sendAction(), which hands the action to the
 * application. Background images for back buttons are kept apart, by state and metrics, with a
 * shared appearance proxy as the fallback.
 */
#include "UIKit/UIBarButtonItem.h"

#include <cmath>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIToolbar.h"
#include "UIKitMainThread.h"

namespace {

// Used for the regular and the bold font alike, so the Done style differs in weight and not in
// size.
constexpr CGFloat kBarButtonItemFontSize = 17;

// The common start of the factories. The style goes through its setter, whose update() returns at
// once because a new item has no button. For the same reason the callers may fill title_, image_
// and the other fields directly afterwards.
std::shared_ptr<UIBarButtonItem> makeBarButtonItem(UIBarButtonItemStyle style, const id& target,
                                                   const std::string& action, UIActionFunction code) {
    UIKitCheckMainThread("UIBarButtonItem init");
    auto item = std::make_shared<UIBarButtonItem>();
    item->setStyle(style);
    item->setTargetAction(target, action, std::move(code));
    return item;
}

}  // namespace

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithTitle(const std::shared_ptr<NSString>& title,
                                                                UIBarButtonItemStyle style, const id& target,
                                                                const std::string& action, UIActionFunction code) {
    auto item = makeBarButtonItem(style, target, action, std::move(code));
    item->title_ = title;
    return item;
}

// The title is copied into a string of its own, so the viewed characters need not outlive the
// call.
std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithTitle(std::string_view title, UIBarButtonItemStyle style,
                                                                const id& target, const std::string& action,
                                                                UIActionFunction code) {
    return initWithTitle(NSString::stringWithText(std::string(title)), style, target, action, std::move(code));
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithImage(const std::shared_ptr<UIImage>& image,
                                                                UIBarButtonItemStyle style, const id& target,
                                                                const std::string& action, UIActionFunction code) {
    auto item = makeBarButtonItem(style, target, action, std::move(code));
    item->image_ = image;
    return item;
}

// Done, Cancel and Save become items with a fixed English title. Any other value but the two
// spaces raises NSInvalidArgumentException before an item is made.
std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem systemItem,
                                                                              const id& target,
                                                                              const std::string& action,
                                                                              UIActionFunction code) {
    const char* title = nullptr;
    UIBarButtonItemStyle style = UIBarButtonItemStyleBordered;
    switch (systemItem) {
        case UIBarButtonSystemItemDone:
            title = "Done";
            style = UIBarButtonItemStyleDone;
            break;
        case UIBarButtonSystemItemCancel:
            title = "Cancel";
            break;
        case UIBarButtonSystemItemSave:
            title = "Save";
            break;
        case UIBarButtonSystemItemFlexibleSpace:
        case UIBarButtonSystemItemFixedSpace:
            style = UIBarButtonItemStylePlain;
            break;
        default:
            NSException::raise(NSInvalidArgumentException,
                               "UIBarButtonItem: system item " + std::to_string(static_cast<long>(systemItem)) +
                                   " is not one of Done, Cancel, Save, FlexibleSpace, FixedSpace");
    }
    auto item = makeBarButtonItem(style, target, action, std::move(code));
    item->systemItem_ = systemItem;
    // Null for the two spaces, which get no title.
    if (title) item->title_ = NSString::stringWithText(title);
    return item;
}

// The empty action name leaves the item without an action, so sendAction() answers false until one
// is set.
std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithCustomView(const std::shared_ptr<UIView>& view) {
    auto item = makeBarButtonItem(UIBarButtonItemStylePlain, nullptr, "", {});
    item->customView_ = view;
    return item;
}

// The text reaches the button through update(), which also measures it again; before view() has
// built one, the value waits in title_.
void UIBarButtonItem::setTitle(const std::shared_ptr<NSString>& title) {
    UIKitCheckMainThread("UIBarButtonItem setTitle");
    title_ = title;
    update();
}

void UIBarButtonItem::setTitle(std::string_view title) { setTitle(NSString::stringWithText(std::string(title))); }

void UIBarButtonItem::setImage(const std::shared_ptr<UIImage>& image) {
    UIKitCheckMainThread("UIBarButtonItem setImage");
    image_ = image;
    update();
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    UIKitCheckMainThread("UIBarButtonItem setStyle");
    style_ = style;
    update();
}

// Decided by the system item alone: a space given a title later is still a space and gets no
// button.
bool UIBarButtonItem::isSpace() const {
    return systemItem_ == UIBarButtonSystemItemFlexibleSpace || systemItem_ == UIBarButtonSystemItemFixedSpace;
}

// Zero or less means as wide as the content needs. For a fixed space the value is the gap itself;
// a custom view keeps the width of its own frame.
void UIBarButtonItem::setWidth(CGFloat width) {
    UIKitCheckMainThread("UIBarButtonItem setWidth");
    width_ = width;
    update();
}

// The flag is kept here as well as in the button, because sendAction() tests it and can be called
// without a tap.
void UIBarButtonItem::setEnabled(bool enabled) {
    UIKitCheckMainThread("UIBarButtonItem setEnabled");
    enabled_ = enabled;
    update();
}

// Null goes back to the item's button, or to no view for a space. The bar is found through the
// superview of the view shown so far, so nothing is refreshed when that view is not directly
// inside a navigation bar or a toolbar.
void UIBarButtonItem::setCustomView(const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UIBarButtonItem setCustomView");
    // Taken before customView_ is overwritten, since afterwards the way to the bar would be lost.
    auto old = customView_ ? customView_ : std::static_pointer_cast<UIView>(button_);
    customView_ = view;
    // The bar showing the item shows its new view.
    if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(old ? old->superview() : nullptr)) {
        bar->updateContent(false);
    } else if (auto toolbar = std::dynamic_pointer_cast<UIToolbar>(old ? old->superview() : nullptr)) {
        toolbar->setItems(toolbar->items());
    }
}

// An empty action name clears the action, and the target and code passed with it are dropped.
// Otherwise emplace() replaces the previous action as a whole.
void UIBarButtonItem::setTargetAction(const id& target, const std::string& action, UIActionFunction code) {
    if (action.empty()) {
        action_.reset();
        return;
    }
    action_.emplace(target, action, std::move(code));
}

// Answers false without sending anything when the item has no action or is disabled.
bool UIBarButtonItem::sendAction() {
    UIKitCheckMainThread("UIBarButtonItem sendAction");
    if (!action_ || !enabled_) return false;
    auto application = UIApplication::sharedApplication();
    if (!application) {
        // Without an application only an action with a target can go anywhere.
        return action_->hasTarget() && action_->performOn(action_->target(), self(), nullptr);
    }
    return application->sendAction(*action_, self(), nullptr);
}

// A custom view wins even over a space. The button is built once and kept, so later calls answer
// the same one.
std::shared_ptr<UIView> UIBarButtonItem::view() {
    UIKitCheckMainThread("UIBarButtonItem view");
    if (customView_) return customView_;
    if (isSpace()) return nullptr;
    if (!button_) {
        button_ = UIButton::buttonWithType(UIButtonTypeSystem);
        // The item owns the button and the button holds this function, so a strong pointer
        // captured here would keep both alive for good. Once the item is gone, lock() answers null
        // and a tap does nothing.
        std::weak_ptr<UIBarButtonItem> weakItem = std::static_pointer_cast<UIBarButtonItem>(self());
        button_->addTarget(self(), "barButtonItemTapped", UIControlEventTouchUpInside,
                           [weakItem](const id&, const id&, const id&) {
                               if (auto item = weakItem.lock()) item->sendAction();
                           });
        // Setters called earlier found no button; this brings their values in and gives the button
        // its first size.
        update();
    }
    return button_;
}

// A flexible space claims no width of its own. Asking for the width of an item that is not a space
// may build its button, as it goes through view().
CGFloat UIBarButtonItem::barWidth() {
    if (systemItem_ == UIBarButtonSystemItemFlexibleSpace) return 0;
    if (systemItem_ == UIBarButtonSystemItemFixedSpace) return width_;
    auto shown = view();
    return shown ? shown->frame().size.width : 0;
}

void UIBarButtonItem::update() {
    if (!button_) return;
    button_->setTitle(title_, UIControlStateNormal);
    button_->setImage(image_, UIControlStateNormal);
    button_->setEnabled(enabled_);
    button_->titleLabel()->setFont(style_ == UIBarButtonItemStyleDone
                                       ? UIFont::boldSystemFontOfSize(kBarButtonItemFontSize)
                                       : UIFont::systemFontOfSize(kBarButtonItemFontSize));
    // Measured after the title, image and font are set, because the size depends on them. A
    // fitting width of 41.3 becomes 42, so that rounding never cuts the content; with width_ at 60
    // the button is 60 wide whatever it shows.
    const CGSize fitting = button_->sizeThatFits(CGSizeZero);
    const CGFloat width = width_ > 0 ? width_ : std::ceil(fitting.width);
    const CGFloat height = std::max(kUIBarButtonItemHeight, std::ceil(fitting.height));
    // The origin is kept, as placing the button is left to the bar. A new size can affect the
    // neighbours, so the superview is asked to lay out again.
    const CGRect frame = button_->frame();
    button_->setFrame(CGRectMake(frame.origin.x, frame.origin.y, width, height));
    if (auto bar = button_->superview()) bar->setNeedsLayout();
}

// A null image removes the entry, so that lookups for this pair fall back to the appearance proxy.
void UIBarButtonItem::setBackButtonBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state,
                                                   UIBarMetrics metrics) {
    UIKitCheckMainThread("UIBarButtonItem setBackButtonBackgroundImage");
    if (image)
        backButtonBackgroundImages_[{state, metrics}] = image;
    else
        backButtonBackgroundImages_.erase({state, metrics});
}

// The pair must match exactly: an image set for one state does not stand in for another. Null when
// neither the item nor the proxy has one.
std::shared_ptr<UIImage> UIBarButtonItem::backButtonBackgroundImageForState(UIControlState state,
                                                                            UIBarMetrics metrics) const {
    if (auto it = backButtonBackgroundImages_.find({state, metrics}); it != backButtonBackgroundImages_.end())
        return it->second;
    return appearance().backButtonBackgroundImageForState(state, metrics);
}

// One proxy serves the whole program, built on the first call.
UIBarButtonItem::Appearance& UIBarButtonItem::appearance() {
    UIKitCheckMainThread("UIBarButtonItem appearance");
    static Appearance proxy;
    return proxy;
}

// Items consult the proxy at lookup and copy nothing from it, so a change here also reaches items
// made earlier that have no image of their own for the pair.
void UIBarButtonItem::Appearance::setBackButtonBackgroundImage(const std::shared_ptr<UIImage>& image,
                                                               UIControlState state, UIBarMetrics metrics) {
    UIKitCheckMainThread("UIBarButtonItem appearance setBackButtonBackgroundImage");
    if (image)
        backButtonBackgroundImages_[{state, metrics}] = image;
    else
        backButtonBackgroundImages_.erase({state, metrics});
}

std::shared_ptr<UIImage> UIBarButtonItem::Appearance::backButtonBackgroundImageForState(UIControlState state,
                                                                                        UIBarMetrics metrics) const {
    auto it = backButtonBackgroundImages_.find({state, metrics});
    return it != backButtonBackgroundImages_.end() ? it->second : nullptr;
}

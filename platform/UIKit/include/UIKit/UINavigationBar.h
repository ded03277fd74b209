// Navigation bars: a 44-point bar that shows a stack of navigation items
// (UIKit/UINavigationItem.h). The top item gives what the bar shows; pushing
// and popping items changes it, at once or cross-fading in
// kUINavigationBarTransitionDuration.
//
// Layout (layoutSubviews), in the bar's bounds:
// - at the left, kUINavigationBarEdgeMargin in, the top item's left bar
//   button item, else the back button when there is an item under the top
//   one and the top item does not hide it; at the right, the same margin in,
//   the right bar button item. A custom view keeps the size of its frame;
//   the other items are buttons of their title's or image's width and
//   kUIBarButtonItemHeight high; a fixed space is an empty gap of its width.
//   Every item is centred vertically.
// - the title view, else a label with the top item's title (the bold system
//   font of 17 points, black, or white on a black-style bar), centred in the
//   bar and kept kUINavigationBarTitleGap away from the items: it moves
//   aside when it would overlap one and is made narrower when it does not
//   fit between them.
// - the back button shows the title of the item under the top one
//   (UINavigationItem::backButtonTitle), kUINavigationBarBackTitleInsetLeft
//   and ...Right points from its sides, on that item's back-button
//   background image (its back bar button item's, else the appearance
//   proxy's; UIKit/UIBarButtonItem.h) at the image's height; without an
//   image it is a plain title in the tint colour, kUIBarButtonItemHeight high.
//   Tapping it asks the delegate, which may pop the item itself; without a
//   delegate the bar pops its top item, animated.
//
// Drawing: the background image for the default metrics (the bar's own,
// else the appearance proxy's), stretched over the bounds; else the bar tint
// colour; else the style's colour (a light grey, or black). The bar is
// drawn opaque whatever `translucent` says: screens are laid out below it.
// An app may replace the drawing of every bar at once with
// setClassDrawRect (a category's drawRect on the phone).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIBarCommon.h"
#include "UIKit/UINavigationBarDelegate.h"
#include "UIKit/UIView.h"

class UIImage;
class UINavigationItem;

inline constexpr CGFloat kUINavigationBarHeight = 44;
inline constexpr CGFloat kUINavigationBarEdgeMargin = 8;
inline constexpr CGFloat kUINavigationBarTitleGap = 8;
inline constexpr CGFloat kUINavigationBarBackTitleInsetLeft = 14;
inline constexpr CGFloat kUINavigationBarBackTitleInsetRight = 8;
// Pushes and pops of a navigation controller take the same time.
inline constexpr double kUINavigationBarTransitionDuration = 0.35;

class UINavigationBar;

// Draws a bar in place of its own drawing (see setClassDrawRect).
using UINavigationBarDrawRect = std::function<void(UINavigationBar& bar, CGRect rect)>;

class UINavigationBar : public UIView {
public:
    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UINavigationBar"; }

    // Interface files (UIKit/UINibCoding.h).
    // The bar keys of an interface file: barStyle, tintColor, barTintColor,
    // translucent (after UIView's, with initWithFrame's defaults for the
    // keys not held).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    // The items, bottom first. Pushing nil or an item that is on a bar
    // already raises NSInvalidArgumentException, as does setItems with one.
    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    std::shared_ptr<UINavigationItem> topItem() const;
    // The item under the top one, nil when none.
    std::shared_ptr<UINavigationItem> backItem() const;
    void pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool animated);
    // The item popped, nil when the bar has none.
    std::shared_ptr<UINavigationItem> popNavigationItemAnimated(bool animated);
    void setItems(const std::vector<std::shared_ptr<UINavigationItem>>& items, bool animated);

    std::shared_ptr<UINavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UINavigationBarDelegate>& delegate) { delegate_ = delegate; }

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    // The colour of the bar button items' titles and images; nil (the
    // default) for the system blue.
    std::shared_ptr<UIColor> tintColor() const { return tintColor_; }
    void setTintColor(const std::shared_ptr<UIColor>& color);
    // The bar's background colour when it has no background image; nil by default.
    std::shared_ptr<UIColor> barTintColor() const { return barTintColor_; }
    void setBarTintColor(const std::shared_ptr<UIColor>& color);
    // True by default; kept and reported only (see the top of this file).
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }

    // The bar's own background image for the metrics, else the appearance
    // proxy's; nil when neither has one.
    void setBackgroundImage(const std::shared_ptr<UIImage>& image, UIBarMetrics metrics);
    std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;

    // The appearance proxy of every bar: values that bars without their own
    // take. Setting nil removes one.
    class Appearance {
    public:
        void setBackgroundImage(const std::shared_ptr<UIImage>& image, UIBarMetrics metrics);
        std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;

    private:
        std::shared_ptr<UIImage> backgroundImages_[2];
    };
    static Appearance& appearance();

    // Replaces drawRect for every bar (nil goes back to the bars' own drawing).
    // Bars already drawn keep their picture until they redraw.
    static void setClassDrawRect(UINavigationBarDrawRect drawRect);

    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

private:
    friend class UIBarButtonItem;
    friend class UINavigationItem;

    // What the bar shows for its top item.
    struct Content {
        std::shared_ptr<UIView> left;
        std::shared_ptr<UIView> right;
        std::shared_ptr<UIView> title;
        // Widths of the items at each side without a view (fixed spaces).
        CGFloat leftGap = 0;
        CGFloat rightGap = 0;
    };

    // Tells the bar that one of its items changed.
    void itemChanged(UINavigationItem& item, bool animated);
    // Shows what the top item and the one under it give now.
    void updateContent(bool animated);
    std::shared_ptr<UIView> makeBackButton(const UINavigationItem& backItem);
    std::shared_ptr<UIView> makeTitleLabel(const UINavigationItem& item) const;
    void applyTint(const std::shared_ptr<UIView>& view) const;
    void backButtonTapped();
    void adopt(const std::shared_ptr<UINavigationItem>& item);
    void release(UINavigationItem& item);

    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::weak_ptr<UINavigationBarDelegate> delegate_;
    Content content_;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> tintColor_;
    std::shared_ptr<UIColor> barTintColor_;
    bool translucent_ = true;
    std::shared_ptr<UIImage> backgroundImages_[2];
};

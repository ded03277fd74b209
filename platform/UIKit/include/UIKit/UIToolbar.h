// Toolbars: a 44-point bar that shows a row of bar button items
// (UIKit/UIBarButtonItem.h), typically at the bottom of a screen or riding on
// top of the keyboard.
//
// Layout (layoutSubviews), in the bar's bounds: the items stand in a row,
// kUIToolbarEdgeMargin in from either side and kUIToolbarItemGap apart,
// each centred vertically. A custom view keeps the size of its frame; a
// titled or image item is a button of its title's or image's width (plus
// kUIToolbarBorderPadding on each side in the bordered and done styles,
// which draw a rounded border) and kUIBarButtonItemHeight high; a fixed space
// is an empty gap of its width. The room left over is shared equally by the
// flexible spaces; without one, the row is centred. Every position is
// rounded to the screen's pixels.
//
// Drawing: the tint colour, else the style's colour (a light grey, or black),
// as a vertical gradient; the black translucent style (and `translucent`)
// draws it at kUIToolbarTranslucentAlpha, so what lies under the bar shows
// through. Bordered and done items draw their border in the bar's tint (a
// darker shade of it) or the style's colour; their titles are white on a
// black or tinted bar and dark grey on a default one. A layout that leaves
// the bar's size and its bordered items' frames as they were (one forced by
// an animation, or the bar only moved) does not draw the bar again.
//
// setItems(items, true) fades the new items' views in over
// kUIToolbarItemsFadeDuration. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIBarCommon.h"
#include "UIKit/UIView.h"

class UIBarButtonItem;
class UIColor;

inline constexpr CGFloat kUIToolbarHeight = 44;
inline constexpr CGFloat kUIToolbarEdgeMargin = 6;
inline constexpr CGFloat kUIToolbarItemGap = 10;
inline constexpr CGFloat kUIToolbarBorderPadding = 8;
inline constexpr CGFloat kUIToolbarTranslucentAlpha = 0.7;
inline constexpr double kUIToolbarItemsFadeDuration = 0.2;

class UIToolbar : public UIView {
public:
    std::string className() const override { return "UIToolbar"; }

    // A transparent view that draws its own background.
    void initWithFrame(CGRect frame) override;

    // Interface files (UIKit/UINibCoding.h).
    // The keys: barStyle (0 to 2), translucent, tintColor (after UIView's).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    // True for the black translucent style, or when set.
    bool isTranslucent() const { return translucent_ || barStyle_ == UIBarStyleBlackTranslucent; }
    void setTranslucent(bool translucent);
    // Nil: the style's colour.
    std::shared_ptr<UIColor> tintColor() const { return tintColor_; }
    void setTintColor(const std::shared_ptr<UIColor>& color);

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    void setItems(const std::vector<std::shared_ptr<UIBarButtonItem>>& items, bool animated = false);

    // The item whose view was tapped or holds the point, for tests and
    // scripts: nil on a space or on the bar itself.
    std::shared_ptr<UIBarButtonItem> itemAtPoint(CGPoint point);

    // As wide as offered, kUIToolbarHeight high.
    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

    // The colour bordered items and their titles are drawn in on this bar.
    std::shared_ptr<UIColor> itemTitleColor() const;

private:
    void styleItemViews();
    // What the bar's picture depends on besides its style: its size and where
    // its bordered items stand.
    struct DrawnShape {
        CGSize size{};
        std::vector<CGRect> borders;
        bool operator==(const DrawnShape&) const = default;
    };
    DrawnShape drawnShape() const;

    UIBarStyle barStyle_ = UIBarStyleDefault;
    bool translucent_ = false;
    std::shared_ptr<UIColor> tintColor_;
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
    std::vector<std::shared_ptr<UIView>> itemViews_;
    // The shape the last drawing was made for: a layout that leaves it as it
    // was (one forced by an animation, a move of the bar) draws nothing anew.
    std::optional<DrawnShape> drawn_;
};

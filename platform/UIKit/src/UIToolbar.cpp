/*
 * Lays out the views of bar button items in a row and paints the bar behind them. setItems swaps
 * the views, layoutSubviews measures the items and shares out the spare width, and drawRect paints
 * the background, the top line and the borders of bordered items. Since those borders are painted
 * from the views' frames, drawn_ remembers the frames and bar size last painted, and layout asks
 * for a new drawing when they differ. Changes of style or tint recolour the titles and redraw
 * without a new layout.
 */
#include "UIKit/UIToolbar.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSCoder.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIScreen.h"
#include "UIKitMainThread.h"
#include "UIPixelRounding.h"

namespace {

constexpr CGFloat kToolbarDefaultWhite = 200.0 / 255;
constexpr CGFloat kBorderCornerRadius = 5;
// How much darker than the bar a bordered item's border is.
constexpr CGFloat kBorderShade = 0.55;

// Custom views and spaces have no border whatever their style. Layout, drawnShape and drawRect all
// ask here, so padding and painted borders agree.
bool isBordered(const UIBarButtonItem& item) {
    return !item.customView() && !item.isSpace() &&
           (item.style() == UIBarButtonItemStyleBordered || item.style() == UIBarButtonItemStyleDone);
}

// Scales the colour parts and keeps alpha: the default bar's white of about 0.78 becomes about
// 0.43 at 0.55. A colour that cannot give red, green and blue turns into opaque black.
std::shared_ptr<UIColor> shaded(const UIColor& colour, CGFloat factor) {
    CGFloat red = 0, green = 0, blue = 0, alpha = 1;
    if (!colour.getRed(&red, &green, &blue, &alpha)) return UIColor::colorWithWhite(0, 1);
    return UIColor::colorWithRed(red * factor, green * factor, blue * factor, alpha);
}

}  // namespace

void UIToolbar::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // The bar may be filled with an alpha below 1, so what lies behind it has to be drawn too.
    setOpaque(false);
}

void UIToolbar::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    setOpaque(false);
    if (auto style = UINibDecodeIntegerInRange(coder, "barStyle", UIBarStyleDefault, UIBarStyleBlackTranslucent)) {
        setBarStyle(static_cast<UIBarStyle>(*style));
    }
    if (auto translucent = UINibDecodeBool(coder, "translucent")) setTranslucent(*translucent);
    if (auto colour = UINibDecodeColor(coder, "tintColor")) setTintColor(colour);
}

void UIToolbar::setBarStyle(UIBarStyle style) {
    UIKitCheckMainThread("UIToolbar setBarStyle");
    barStyle_ = style;
    styleItemViews();
    setNeedsDisplay();
}

void UIToolbar::setTranslucent(bool translucent) {
    UIKitCheckMainThread("UIToolbar setTranslucent");
    // Only the fill's alpha depends on this, so the titles need no new colour.
    translucent_ = translucent;
    setNeedsDisplay();
}

void UIToolbar::setTintColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UIToolbar setTintColor");
    tintColor_ = color;
    styleItemViews();
    setNeedsDisplay();
}

void UIToolbar::setItems(const std::vector<std::shared_ptr<UIBarButtonItem>>& items, bool animated) {
    UIKitCheckMainThread("UIToolbar setItems");
    std::vector<std::shared_ptr<UIView>> views;
    for (const auto& item : items) {
        // A null item adds no view but stays in items_, where layout gives it no width.
        if (auto view = item ? item->view() : nullptr) views.push_back(std::move(view));
    }
    for (const auto& old : itemViews_) {
        // A view that has since moved to another parent is left there; only views still in this
        // bar are taken out.
        if (std::find(views.begin(), views.end(), old) == views.end() && old->superview().get() == this) {
            old->removeFromSuperview();
        }
    }
    items_ = items;
    itemViews_ = views;
    for (const auto& view : itemViews_) {
        // Has to be read before addSubview, which makes this bar the parent. Only views new to the
        // bar fade in; those that were already here stay fully visible.
        const bool fresh = view->superview().get() != this;
        addSubview(view);
        if (fresh && animated) {
            view->setAlpha(0);
            UIView::animateWithDuration(kUIToolbarItemsFadeDuration, [view] { view->setAlpha(1); });
        }
    }
    styleItemViews();
    setNeedsLayout();
    // Asked for outright because the shape that layout compares holds no styles: changing an item
    // from bordered to done at the same frame would otherwise not be repainted.
    setNeedsDisplay();
}

std::shared_ptr<UIBarButtonItem> UIToolbar::itemAtPoint(CGPoint point) {
    for (const auto& item : items_) {
        if (!item) continue;
        auto view = item->view();
        if (view && view->superview().get() == this && CGRectContainsPoint(view->frame(), point)) return item;
    }
    return nullptr;
}

std::shared_ptr<UIColor> UIToolbar::itemTitleColor() const {
    // Any tint, even on the default style, gets white titles; dark grey is for the untinted
    // default bar.
    if (tintColor_ || barStyle_ != UIBarStyleDefault) return UIColor::whiteColor();
    return UIColor::darkGrayColor();
}

void UIToolbar::styleItemViews() {
    const auto colour = itemTitleColor();
    for (const auto& item : items_) {
        // Custom views keep the colours their owner gave them.
        if (!item || item->customView() || item->isSpace()) continue;
        if (auto button = std::dynamic_pointer_cast<UIButton>(item->view())) {
            button->setTitleColor(colour, UIControlStateNormal);
        }
    }
}

CGSize UIToolbar::sizeThatFits(CGSize size) { return CGSizeMake(size.width, kUIToolbarHeight); }

void UIToolbar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect area = bounds();
    // The width each item takes (0 for a flexible space) and how many
    // flexible spaces share the rest.
    std::vector<CGFloat> widths;
    long flexible = 0;
    CGFloat used = 0;
    for (const auto& item : items_) {
        CGFloat width = 0;
        if (!item) {
        } else if (item->systemItem() == UIBarButtonSystemItemFlexibleSpace) {
            ++flexible;
        } else if (item->isSpace()) {
            width = item->width();
        } else if (item->customView()) {
            width = item->customView()->frame().size.width;
        } else if (auto view = item->view()) {
            // An explicit width is taken as it is; a measured one is rounded up and, for a
            // bordered item, padded on both sides.
            width = item->width() > 0 ? item->width() : std::ceil(view->sizeThatFits(CGSizeZero).width);
            if (isBordered(*item) && item->width() <= 0) width += 2 * kUIToolbarBorderPadding;
        }
        widths.push_back(width);
        used += width;
    }
    // Three items have two gaps. The size is made signed before the subtraction, so an empty bar
    // gives 0 and does not wrap round.
    const long gaps = std::max(0l, static_cast<long>(items_.size()) - 1);
    const CGFloat room = area.size.width - 2 * kUIToolbarEdgeMargin - static_cast<CGFloat>(gaps) * kUIToolbarItemGap;
    // With room for 300 and 180 used, 120 is left: two flexible spaces get 60 each, while without
    // any the row starts 60 further in and so is centred. An overfull row has nothing left and
    // runs on past the right margin.
    const CGFloat leftover = std::max<CGFloat>(0, room - used);
    const CGFloat share = flexible > 0 ? leftover / static_cast<CGFloat>(flexible) : 0;
    CGFloat x = area.origin.x + kUIToolbarEdgeMargin + (flexible > 0 ? 0 : leftover / 2);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        const bool isFlexible = item && item->systemItem() == UIBarButtonSystemItemFlexibleSpace;
        const CGFloat width = isFlexible ? share : widths[i];
        if (auto view = item && !item->isSpace() ? item->view() : nullptr) {
            const CGFloat height = item->customView() ? view->frame().size.height : kUIBarButtonItemHeight;
            const CGFloat y = area.origin.y + (area.size.height - height) / 2;
            // Only the frame's origin is rounded to pixels; x itself keeps its fraction, so
            // rounding errors do not add up along the row.
            view->setFrame(CGRectMake(UIPixelRound(x), UIPixelRound(y), width, height));
        }
        x += width + kUIToolbarItemGap;
    }
    // The bordered items' frames are drawn into the bar: only a change of
    // them or of the bar's size needs the bar drawn again.
    if (drawn_ != drawnShape()) setNeedsDisplay();
}

UIToolbar::DrawnShape UIToolbar::drawnShape() const {
    DrawnShape shape;
    shape.size = bounds().size;
    for (const auto& item : items_) {
        if (!item || !isBordered(*item)) continue;
        auto view = item->view();
        if (view && view->superview().get() == this) shape.borders.push_back(view->frame());
    }
    return shape;
}

void UIToolbar::drawRect(CGRect) {
    // Recorded with each drawing, so the next layout compares against what is really on the bar.
    drawn_ = drawnShape();
    const CGRect area = bounds();
    // A tint takes precedence over the bar style for the background.
    const auto base = tintColor_                       ? tintColor_
                      : barStyle_ == UIBarStyleDefault ? UIColor::colorWithWhite(kToolbarDefaultWhite, 1)
                                                       : UIColor::blackColor();
    const CGFloat alpha = isTranslucent() ? kUIToolbarTranslucentAlpha : 1;
    base->colorWithAlphaComponent(alpha)->setFill();
    UIRectFill(area);
    // A hairline along the top edge sets the bar off from what lies above.
    shaded(*base, kBorderShade)->colorWithAlphaComponent(alpha)->setFill();
    // One pixel high at any scale: at scale 2 this is half a point.
    UIRectFill(CGRectMake(area.origin.x, area.origin.y, area.size.width, 1 / UIScreen::mainScreen()->scale()));
    const auto border = shaded(*base, kBorderShade);
    for (const auto& item : items_) {
        if (!item || !isBordered(*item)) continue;
        auto view = item->view();
        // The same tests as in drawnShape, so each border painted is also one that layout watches.
        if (!view || view->superview().get() != this) continue;
        // A stroke is centred on its path, so half a point of inset keeps a line one point wide
        // inside the item's frame.
        auto path = UIBezierPath::bezierPathWithRoundedRect(CGRectInset(view->frame(), 0.5, 0.5), kBorderCornerRadius);
        if (item->style() == UIBarButtonItemStyleDone) {
            UIColor::colorWithRed(0.2, 0.4, 0.85, 1)->setFill();
        } else {
            border->colorWithAlphaComponent(0.6)->setFill();
        }
        path->fill();
        border->setStroke();
        path->stroke();
    }
}

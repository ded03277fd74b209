/*
 * Keeps a stack of navigation items and turns its top two into at most three subviews: left, right
 * and title. Changes to the items, the style or the tint end in updateContent, which builds a new
 * Content, compares it with the old one, swaps the views with or without a fade, and has
 * layoutSubviews place them. Each item points back weakly to its bar, and the bar sets and clears
 * that link as items come and go. A tap on the back button asks the delegate before the bar pops.
 * The background is drawn apart from the subviews, from a class-wide replacement, an image or a
 * colour.
 */
#include "UIKit/UINavigationBar.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSCoder.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKitMainThread.h"

namespace {

constexpr CGFloat kNavigationBarTitleFontSize = 17;
constexpr CGFloat kNavigationBarItemFontSize = 17;
// The default style's background: the light grey of this system version.
constexpr CGFloat kNavigationBarDefaultWhite = 247.0 / 255;

// A function-local static is made on first use, so setClassDrawRect may run during static
// initialisation. The reference lets the setter and drawRect share one object.
UINavigationBarDrawRect& classDrawRect() {
    static UINavigationBarDrawRect drawRect;
    return drawRect;
}

// The enumerator's value is itself the index into backgroundImages_, both in the bar and in
// Appearance. Another metric would need a place in this check and a slot in both arrays.
std::size_t metricsIndex(UIBarMetrics metrics) {
    if (metrics != UIBarMetricsDefault && metrics != UIBarMetricsLandscapePhone) {
        NSException::raise(NSInvalidArgumentException,
                           "UINavigationBar: unknown bar metrics " + std::to_string(static_cast<long>(metrics)));
    }
    return static_cast<std::size_t>(metrics);
}

}  // namespace

// A delegate that does not override this lets the bar pop its top item on a back tap.
bool UINavigationBarDelegate::navigationBarShouldPopItem(UINavigationBar&, UINavigationItem&) { return true; }

void UINavigationBar::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

// Each look changes only if the file gives a value for it, so absent keys leave the defaults. The
// setters may rebuild the content at once, which is cheap here because the bar has no items yet.
void UINavigationBar::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    // initWithFrame's default, for a file that does not say.
    if (!coder.containsValueForKey("autoresizing")) setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    if (auto style = UINibDecodeIntegerInRange(coder, "barStyle", UIBarStyleDefault, UIBarStyleBlack)) {
        setBarStyle(static_cast<UIBarStyle>(*style));
    }
    if (auto color = UINibDecodeColor(coder, "tintColor")) setTintColor(color);
    if (auto color = UINibDecodeColor(coder, "barTintColor")) setBarTintColor(color);
    if (auto translucent = UINibDecodeBool(coder, "translucent")) setTranslucent(*translucent);
}

// Items.

std::shared_ptr<UINavigationItem> UINavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

// With items A, B, C this is B, whose title goes on the back button. The size check also keeps the
// unsigned size() - 2 from wrapping round on a stack of none or one.
std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

// Links an item to this bar, raising before anything is changed if it is nil or already on a bar,
// this one included. The link is weak, so an item whose bar is gone counts as free.
void UINavigationBar::adopt(const std::shared_ptr<UINavigationItem>& item) {
    if (!item) NSException::raise(NSInvalidArgumentException, "UINavigationBar: a nil navigation item");
    if (item->navigationBar_.lock()) {
        NSException::raise(NSInvalidArgumentException,
                           "UINavigationBar: the navigation item is on a navigation bar already");
    }
    item->navigationBar_ = std::static_pointer_cast<UINavigationBar>(selfView());
}

// Drops the link without looking at which bar it names, so pass just items taken from this bar's
// own items_.
void UINavigationBar::release(UINavigationItem& item) { item.navigationBar_.reset(); }

void UINavigationBar::pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool animated) {
    UIKitCheckMainThread("UINavigationBar pushNavigationItem");
    // First, because it may raise: the stack then stays as it was.
    adopt(item);
    items_.push_back(item);
    updateContent(animated);
}

// The bar itself lets its last item go and then shows nothing; an empty bar gives nullptr. The
// local pointer keeps the item alive between leaving the stack and being returned.
std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItemAnimated(bool animated) {
    UIKitCheckMainThread("UINavigationBar popNavigationItem");
    if (items_.empty()) return nullptr;
    auto item = items_.back();
    items_.pop_back();
    release(*item);
    updateContent(animated);
    return item;
}

// Checks the whole list before touching the old one, so a raise leaves the bar unchanged. Unlike
// adopt, it takes items that are on this bar already, which lets a caller hand over its full stack
// again and again.
void UINavigationBar::setItems(const std::vector<std::shared_ptr<UINavigationItem>>& items, bool animated) {
    UIKitCheckMainThread("UINavigationBar setItems");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) NSException::raise(NSInvalidArgumentException, "UINavigationBar: a nil navigation item");
        // Looks for the item among those before it: for A, B, A the third finds the first and
        // raises.
        if (std::find(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i), items[i]) !=
            items.begin() + static_cast<std::ptrdiff_t>(i)) {
            NSException::raise(NSInvalidArgumentException, "UINavigationBar: a navigation item given twice");
        }
        auto bar = items[i]->navigationBar_.lock();
        if (bar && bar.get() != this) {
            NSException::raise(NSInvalidArgumentException,
                               "UINavigationBar: the navigation item is on another navigation bar");
        }
    }
    // Old links go before new ones are set. Going from A, B to A, C clears A and B, then links A
    // and C; in the other order A would end up without its bar.
    for (const auto& item : items_) release(*item);
    items_ = items;
    for (const auto& item : items_) item->navigationBar_ = std::static_pointer_cast<UINavigationBar>(selfView());
    updateContent(animated);
}

void UINavigationBar::itemChanged(UINavigationItem& item, bool animated) {
    // Items further down show nothing: with A, B, C on the bar, a change to A needs no work, while
    // B gives the back title and C the rest.
    if (&item == topItem().get() || &item == backItem().get()) updateContent(animated);
}

// What the bar shows.

std::shared_ptr<UIView> UINavigationBar::makeBackButton(const UINavigationItem& backItem) {
    // The images come from the back item's own bar button item if it has one, otherwise from the
    // UIBarButtonItem appearance; the two sources are not mixed.
    const auto backBarItem = backItem.backBarButtonItem();
    const auto background =
        backBarItem ? backBarItem->backButtonBackgroundImageForState(UIControlStateNormal, UIBarMetricsDefault)
                    : UIBarButtonItem::appearance().backButtonBackgroundImageForState(UIControlStateNormal,
                                                                                      UIBarMetricsDefault);
    const auto highlighted =
        backBarItem ? backBarItem->backButtonBackgroundImageForState(UIControlStateHighlighted, UIBarMetricsDefault)
                    : UIBarButtonItem::appearance().backButtonBackgroundImageForState(UIControlStateHighlighted,
                                                                                      UIBarMetricsDefault);
    // The type decides who colours the title. applyTint tints system buttons and passes custom
    // ones by, so a button with a background image gets its title colour below, when it is made.
    auto button = UIButton::buttonWithType(background ? UIButtonTypeCustom : UIButtonTypeSystem);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(kNavigationBarItemFontSize));
    button->setTitle(backItem.backButtonTitle(), UIControlStateNormal);
    if (background) {
        button->setBackgroundImage(background, UIControlStateNormal);
        if (highlighted) button->setBackgroundImage(highlighted, UIControlStateHighlighted);
        button->setTitleColor(tintColor_ ? tintColor_ : button->tintColor(), UIControlStateNormal);
    }
    button->setContentEdgeInsets(
        UIEdgeInsetsMake(0, kUINavigationBarBackTitleInsetLeft, 0, kUINavigationBarBackTitleInsetRight));
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    // The title's width is rounded up so that a fraction of a point does not cut it: a title 41.3
    // wide counts as 42, plus both insets. The height follows the image, or the standard item
    // height without one.
    const CGSize title = button->titleLabel()->sizeThatFits(CGSizeZero);
    const CGFloat width =
        std::ceil(title.width) + kUINavigationBarBackTitleInsetLeft + kUINavigationBarBackTitleInsetRight;
    const CGFloat height = background ? background->size().height : kUIBarButtonItemHeight;
    // The origin does not matter here: layoutSubviews keeps a view's size and sets its place.
    button->setFrame(CGRectMake(0, 0, width, height));
    // The bar holds the button and the button holds this handler, so a strong capture would keep
    // both alive for good.
    std::weak_ptr<UINavigationBar> weakBar = std::static_pointer_cast<UINavigationBar>(selfView());
    button->addTarget(selfView(), "backButtonTapped", UIControlEventTouchUpInside,
                      [weakBar](const id&, const id&, const id&) {
                          if (auto bar = weakBar.lock()) bar->backButtonTapped();
                      });
    return button;
}

// Gives nullptr for a missing or empty title, and then the bar has no title view at all. The label
// gets its natural size here; layoutSubviews narrows it if the room is short.
std::shared_ptr<UIView> UINavigationBar::makeTitleLabel(const UINavigationItem& item) const {
    const auto title = item.title();
    if (!title || title->length() == 0) return nullptr;
    auto label = UIView::make<UILabel>(CGRectZero);
    label->setFont(UIFont::boldSystemFontOfSize(kNavigationBarTitleFontSize));
    label->setTextColor(barStyle_ != UIBarStyleDefault ? UIColor::whiteColor() : UIColor::blackColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setText(title);
    const CGSize size = label->sizeThatFits(CGSizeZero);
    label->setFrame(CGRectMake(0, 0, std::ceil(size.width), std::ceil(size.height)));
    return label;
}

// Reaches the back button and any bar item view that is a system button; custom views keep their
// own colours. A nil tint is passed on too, so clearing the bar's tint also clears the button's.
void UINavigationBar::applyTint(const std::shared_ptr<UIView>& view) const {
    auto button = std::dynamic_pointer_cast<UIButton>(view);
    if (button && button->buttonType() == UIButtonTypeSystem) button->setTintColor(tintColor_);
}

// The back button and the title label are made anew on each call, so they are swapped even when
// their text is the same. A view that the items hand out again is recognised by its pointer and
// stays in place.
void UINavigationBar::updateContent(bool animated) {
    Content next;
    const auto top = topItem();
    const auto back = backItem();
    if (top) {
        // A left item takes the back button's place even if it has no view. It then counts as a
        // gap, whose width layoutSubviews keeps free.
        if (const auto left = top->leftBarButtonItem()) {
            next.left = left->view();
            if (!next.left) next.leftGap = left->barWidth();
        } else if (back && !top->hidesBackButton()) {
            next.left = makeBackButton(*back);
        }
        if (const auto right = top->rightBarButtonItem()) {
            next.right = right->view();
            if (!next.right) next.rightGap = right->barWidth();
        }
        next.title = top->titleView() ? top->titleView() : makeTitleLabel(*top);
    }

    // content_ must hold the new views before the layout below, since layoutSubviews reads it.
    const Content previous = std::move(content_);
    content_ = std::move(next);
    const std::shared_ptr<UIView> incoming[] = {content_.left, content_.right, content_.title};
    const std::shared_ptr<UIView> outgoing[] = {previous.left, previous.right, previous.title};
    auto isIncoming = [&](const std::shared_ptr<UIView>& view) {
        return std::find(std::begin(incoming), std::end(incoming), view) != std::end(incoming);
    };
    auto isOutgoing = [&](const std::shared_ptr<UIView>& view) {
        return std::find(std::begin(outgoing), std::end(outgoing), view) != std::end(outgoing);
    };

    std::vector<std::shared_ptr<UIView>> leaving;
    for (const auto& view : outgoing) {
        // A view that has meanwhile moved to another parent is no longer the bar's to remove.
        if (view && !isIncoming(view) && view->superview().get() == this) leaving.push_back(view);
    }
    std::vector<std::shared_ptr<UIView>> arriving;
    for (const auto& view : incoming) {
        if (!view) continue;
        applyTint(view);
        // A view that goes from left to right is in both lists and is merely laid out anew. One
        // still fading out from an earlier change is not in the previous content, so it arrives
        // again.
        if (!isOutgoing(view) || view->superview().get() != this) arriving.push_back(view);
    }
    for (const auto& view : arriving) {
        addSubview(view);
        view->setAlpha(animated ? 0 : 1);
    }
    // Place the new views before they fade in, so that only their alpha moves.
    setNeedsLayout();
    // The layout is forced now because a pending one could run later, with the new views still at
    // their old frames when the fade starts.
    layoutIfNeeded();

    if (!animated || !UIView::areAnimationsEnabled()) {
        // Also undoes the zero alpha set above when an animated change was asked for while
        // animations are switched off.
        for (const auto& view : arriving) view->setAlpha(1);
        for (const auto& view : leaving) view->removeFromSuperview();
        return;
    }
    // The completion may outlive the bar, so it holds the bar weakly but the leaving views
    // strongly. The animations block may capture locals by reference because it runs before
    // animateWithDuration returns.
    std::weak_ptr<UINavigationBar> weakBar = std::static_pointer_cast<UINavigationBar>(selfView());
    UIView::animateWithDuration(
        kUINavigationBarTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] {
            for (const auto& view : arriving) view->setAlpha(1);
            for (const auto& view : leaving) view->setAlpha(0);
        },
        [weakBar, leaving](bool) {
            auto bar = weakBar.lock();
            for (const auto& view : leaving) {
                // A view the bar shows again meanwhile stays.
                const bool shownAgain =
                    bar && (view == bar->content_.left || view == bar->content_.right || view == bar->content_.title);
                if (shownAgain) continue;
                // With the bar gone the view is taken out of whatever holds it; otherwise it is
                // taken out if it is still in this bar.
                if (!bar || view->superview() == bar) view->removeFromSuperview();
                // The fade left it at zero, and a title view or bar item view may be used again
                // later.
                view->setAlpha(1);
            }
        });
}

// The delegate may do the pop itself and answer no. UINavigationController does so: it pops its
// own stack, which resets the items here, and a second pop by the bar would take one item too
// many.
void UINavigationBar::backButtonTapped() {
    auto top = topItem();
    if (!top) return;
    if (auto delegate = delegate_.lock(); delegate && !delegate->navigationBarShouldPopItem(*this, *top)) return;
    (void)popNavigationItemAnimated(true);  // the popped item is the caller's no more
}

// Layout.

CGSize UINavigationBar::sizeThatFits(CGSize size) {
    // A width of zero or less means the caller has no preference, and the screen's width stands in
    // for it.
    const CGFloat width = size.width > 0 ? size.width : UIScreen::mainScreen()->bounds().size.width;
    return CGSizeMake(width, kUINavigationBarHeight);
}

// Places the side views first, then fits the title between what they leave. It changes frames
// alone, so it can run at each change of size.
void UINavigationBar::layoutSubviews() {
    const CGRect area = bounds();
    const CGFloat width = area.size.width;
    const CGFloat height = area.size.height;
    auto centreVertically = [&](const std::shared_ptr<UIView>& view, CGFloat x) {
        // In a bar 44 high, a view 30 high gets y = 7.
        const CGSize size = view->frame().size;
        view->setFrame(CGRectMake(x, (height - size.height) / 2, size.width, size.height));
    };

    // leftEdge and rightEdge bound the room for the title. With a margin of 8 and a gap of 6, for
    // example, a left view 50 wide moves leftEdge from 8 to 64. A gap item takes room in the same
    // way without a view.
    CGFloat leftEdge = kUINavigationBarEdgeMargin;
    if (content_.left) {
        centreVertically(content_.left, kUINavigationBarEdgeMargin);
        leftEdge += content_.left->frame().size.width + kUINavigationBarTitleGap;
    } else if (content_.leftGap > 0) {
        leftEdge += content_.leftGap + kUINavigationBarTitleGap;
    }
    CGFloat rightEdge = width - kUINavigationBarEdgeMargin;
    if (content_.right) {
        const CGFloat rightWidth = content_.right->frame().size.width;
        centreVertically(content_.right, width - kUINavigationBarEdgeMargin - rightWidth);
        rightEdge -= rightWidth + kUINavigationBarTitleGap;
    } else if (content_.rightGap > 0) {
        rightEdge -= content_.rightGap + kUINavigationBarTitleGap;
    }

    if (content_.title) {
        CGSize size = content_.title->frame().size;
        // The title is centred on the whole bar, then pushed aside if it would touch a side view.
        // In a bar 320 wide with edges at 100 and 300, a title 180 wide starts at 70 and is moved
        // to 100; one 220 wide is first cut to 200. After that cut, moving it to the left edge
        // cannot push it past the right one.
        if (size.width > rightEdge - leftEdge) size.width = std::max<CGFloat>(0, rightEdge - leftEdge);
        CGFloat x = (width - size.width) / 2;
        if (x < leftEdge) x = leftEdge;
        if (x + size.width > rightEdge) x = rightEdge - size.width;
        content_.title->setFrame(CGRectMake(x, (height - size.height) / 2, size.width, size.height));
    }
}

// Looks.

void UINavigationBar::setBarStyle(UIBarStyle style) {
    UIKitCheckMainThread("UINavigationBar setBarStyle");
    barStyle_ = style;
    updateContent(false);  // the title's colour
    // The background colour depends on the style as well, unless a bar tint, an image or a
    // replaced drawing decides it.
    setNeedsDisplay();
}

void UINavigationBar::setTintColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UINavigationBar setTintColor");
    tintColor_ = color;
    updateContent(false);  // the items' and the back button's colour
}

void UINavigationBar::setBarTintColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UINavigationBar setBarTintColor");
    barTintColor_ = color;
    setNeedsDisplay();
}

// A nil image removes the bar's own, so that the appearance's image for the same metrics shows
// through.
void UINavigationBar::setBackgroundImage(const std::shared_ptr<UIImage>& image, UIBarMetrics metrics) {
    UIKitCheckMainThread("UINavigationBar setBackgroundImage");
    backgroundImages_[metricsIndex(metrics)] = image;
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    if (const auto& own = backgroundImages_[metricsIndex(metrics)]) return own;
    return appearance().backgroundImageForBarMetrics(metrics);
}

UINavigationBar::Appearance& UINavigationBar::appearance() {
    UIKitCheckMainThread("UINavigationBar appearance");
    static Appearance proxy;
    return proxy;
}

// Does not tell existing bars: they ask the proxy for the image when they next draw.
void UINavigationBar::Appearance::setBackgroundImage(const std::shared_ptr<UIImage>& image, UIBarMetrics metrics) {
    UIKitCheckMainThread("UINavigationBar appearance setBackgroundImage");
    backgroundImages_[metricsIndex(metrics)] = image;
}

std::shared_ptr<UIImage> UINavigationBar::Appearance::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    return backgroundImages_[metricsIndex(metrics)];
}

// Replaces the drawing of all bars, not of one. An empty function brings the built-in drawing
// back.
void UINavigationBar::setClassDrawRect(UINavigationBarDrawRect drawRect) {
    UIKitCheckMainThread("UINavigationBar setClassDrawRect");
    classDrawRect() = std::move(drawRect);
}

// The first source that exists wins: the class-wide replacement, which then draws everything, then
// the image, then a plain colour.
void UINavigationBar::drawRect(CGRect rect) {
    if (const auto& replaced = classDrawRect()) {
        replaced(*this, rect);
        return;
    }
    const CGRect area = bounds();
    if (const auto image = backgroundImageForBarMetrics(UIBarMetricsDefault)) {
        image->drawInRect(area);
        return;
    }
    // A bar tint outranks the style, which outranks the default grey.
    const auto colour = barTintColor_                    ? barTintColor_
                        : barStyle_ != UIBarStyleDefault ? UIColor::blackColor()
                                                         : UIColor::colorWithWhite(kNavigationBarDefaultWhite, 1);
    colour->setFill();
    UIRectFill(area);
}

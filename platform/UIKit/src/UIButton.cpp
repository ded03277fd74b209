/*
 * Keeps titles, colours and images per control state and shows those of the current state in a
 * label and two image views. The setters for these values store them and end in applyState, which
 * reads them back with the normal state as fallback and pushes them into the subviews. The
 * subviews are made when first needed and kept in a fixed order. Layout is a separate step:
 * layoutSubviews derives the frames from the bounds, the edge insets and the alignments, with
 * placeContent doing the arithmetic. Decoding an interface file goes through the same setters once
 * the type is known.
 */
#include "UIKit/UIButton.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIScreen.h"
#include "UIKitMainThread.h"

namespace {

constexpr CGFloat kButtonTitleFontSize = 15;
// The system button's faded title while highlighted, and its grey while disabled.
constexpr CGFloat kSystemButtonHighlightedTitleAlpha = 0.2;
constexpr CGFloat kSystemButtonDisabledTitleWhite = 0.6;

// Where the subviews the button makes go among its subviews: the background
// at the bottom, then the image, then the title; views added by others stay above.
enum ButtonSubviewOrder : std::size_t { kButtonBackgroundOrder, kButtonImageOrder, kButtonTitleOrder };

// The glow of showsTouchWhenHighlighted at the screen's scale: white, its
// alpha falling from the middle to the edge along a smooth curve; one image
// for every button.
std::shared_ptr<UIImage> buttonTouchGlowImage() {
    // The lambda runs on the first call only, so the screen's scale is read once and later calls
    // share the same pixels.
    static const std::shared_ptr<UIImage> glow = [] {
        const CGFloat scale = UIScreen::mainScreen()->scale();
        const auto side = static_cast<std::size_t>(std::lround(kUIButtonTouchGlowDiameter * scale));
        // Dividing by 2.0 keeps the half of an odd side: 5 pixels give a middle at 2.5, not at 2.
        const double radius = side / 2.0;
        std::vector<uint32_t> pixels(side * side);
        for (std::size_t y = 0; y < side; ++y) {
            for (std::size_t x = 0; x < side; ++x) {
                // Adding 0.5 measures from the pixel's centre, which keeps the glow symmetrical:
                // with a side of 4 the columns lie at -1.5, -0.5, 0.5 and 1.5 from the middle. The
                // distance is then 0 in the middle and 1 on the circle's edge.
                const double distance = std::hypot(x + 0.5 - radius, y + 0.5 - radius) / radius;
                // The corners of the square lie beyond the circle, at distances above 1. Without
                // the clamp their negative fall would turn positive again when squared, and the
                // corners would light up.
                const double fall = std::max(0.0, 1.0 - distance);
                // Halfway out the fall is 0.5, and its square leaves a quarter of the peak alpha.
                const auto alpha = static_cast<uint32_t>(std::lround(255 * kUIButtonTouchGlowAlpha * fall * fall));
                // White premultiplied by alpha: every channel equals alpha.
                pixels[y * side + x] = alpha << 24 | alpha << 16 | alpha << 8 | alpha;
            }
        }
        return std::make_shared<UIImage>(side, side, std::move(pixels), scale);
    }();
    return glow;
}

CGFloat buttonPixelRound(CGFloat value) {
    const CGFloat scale = UIScreen::mainScreen()->scale();
    return std::round(value * scale) / scale;
}

}  // namespace

// The type is stored before initWithFrame runs, so anything that asks for a title colour during
// set-up already gets the right default. The frame starts empty and the caller gives the button
// its size.
std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    auto button = std::make_shared<UIButton>();
    button->type_ = type;
    button->initWithFrame(CGRectZero);
    return button;
}

void UIButton::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    // Parts of the bounds may stay unpainted, so what lies behind the button still has to be
    // drawn.
    setOpaque(false);
}

// Values per state.

template <class T>
std::shared_ptr<T> UIButton::valueForState(std::shared_ptr<T> UIButtonStateValues::*field, UIControlState state) const {
    // The lookup wants the exact combination of state bits: a button both highlighted and selected
    // does not use the highlighted entry but goes straight to the normal one. An entry whose field
    // is null counts as missing, because it may exist only for the sake of another field.
    if (auto it = values_.find(state); it != values_.end() && it->second.*field) return it->second.*field;
    if (auto it = values_.find(UIControlStateNormal); it != values_.end()) return it->second.*field;
    return nullptr;
}

// The common end of the setters for each state. Writing creates the entry if needed, and a null
// value makes later lookups fall back to the normal state. The refresh runs whichever state was
// written, since the normal entry may be standing in for the current one.
template <class T>
void UIButton::setValueForState(std::shared_ptr<T> UIButtonStateValues::*field, const std::shared_ptr<T>& value,
                                UIControlState state) {
    UIKitCheckMainThread("UIButton set a value for a state");
    values_[state].*field = value;
    applyState();
}

void UIButton::setTitle(const std::shared_ptr<NSString>& title, UIControlState state) {
    // A null title adds no label to a button that has none. For a real title the label exists by
    // the time setValueForState calls applyState, which fills it.
    if (title && !titleLabel_) titleLabel();
    setValueForState(&UIButtonStateValues::title, title, state);
}

void UIButton::setTitle(std::string_view title, UIControlState state) {
    setTitle(NSString::stringWithText(std::string(title)), state);
}

std::shared_ptr<NSString> UIButton::titleForState(UIControlState state) const {
    return valueForState(&UIButtonStateValues::title, state);
}

void UIButton::setTitleColor(const std::shared_ptr<UIColor>& color, UIControlState state) {
    setValueForState(&UIButtonStateValues::titleColor, color, state);
}

// A colour set by the user wins, and so does a normal colour standing in for another state:
// setting only the normal one also turns off the faded and grey variants below. Without any, a
// custom button is white and the other types follow the tint.
std::shared_ptr<UIColor> UIButton::titleColorForState(UIControlState state) const {
    if (auto color = valueForState(&UIButtonStateValues::titleColor, state)) return color;
    if (type_ == UIButtonTypeCustom) return UIColor::whiteColor();
    // Tested before highlighted, so a state with both bits gives the grey.
    if (state & UIControlStateDisabled) return UIColor::colorWithWhite(kSystemButtonDisabledTitleWhite, 1);
    if (state & UIControlStateHighlighted)
        return tintColor()->colorWithAlphaComponent(kSystemButtonHighlightedTitleAlpha);
    return tintColor();
}

void UIButton::setTitleShadowColor(const std::shared_ptr<UIColor>& color, UIControlState state) {
    setValueForState(&UIButtonStateValues::titleShadowColor, color, state);
}

std::shared_ptr<UIColor> UIButton::titleShadowColorForState(UIControlState state) const {
    return valueForState(&UIButtonStateValues::titleShadowColor, state);
}

void UIButton::setImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    // The image view is made on demand like the label. setBackgroundImage has no such step,
    // because applyState makes the background view itself.
    if (image && !imageView_) imageView();
    setValueForState(&UIButtonStateValues::image, image, state);
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const {
    return valueForState(&UIButtonStateValues::image, state);
}

void UIButton::setBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    setValueForState(&UIButtonStateValues::backgroundImage, image, state);
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(UIControlState state) const {
    return valueForState(&UIButtonStateValues::backgroundImage, state);
}

// Subviews.

void UIButton::addOwnSubview(const std::shared_ptr<UIView>& view, std::size_t order) {
    // The index is the number of the button's own views that belong below the new one, which
    // relies on these staying at the bottom of the subviews. With a background but no image view
    // the title goes in at 1; an image view made later also gets 1 and pushes the title up to 2.
    std::size_t index = 0;
    if (order > kButtonBackgroundOrder && backgroundView_) ++index;
    if (order > kButtonImageOrder && imageView_) ++index;
    insertSubviewAtIndex(view, index);
    setNeedsLayout();
}

std::shared_ptr<UILabel> UIButton::titleLabel() {
    UIKitCheckMainThread("UIButton titleLabel");
    if (!titleLabel_) {
        auto label = UIView::make<UILabel>(CGRectZero);
        label->setFont(UIFont::systemFontOfSize(kButtonTitleFontSize));
        label->setLineBreakMode(NSLineBreakByTruncatingMiddle);
        label->setShadowOffset(CGSizeZero);
        addOwnSubview(label, kButtonTitleOrder);
        // The field has to be set before applyState, which skips a label it does not find there.
        // This way a label made late starts with the current title, colours and shadow.
        titleLabel_ = label;
        applyState();
    }
    return titleLabel_;
}

// Asking for the view also creates it, so code that only wants to know whether there is one has to
// look at the field, as layoutSubviews does.
std::shared_ptr<UIImageView> UIButton::imageView() {
    UIKitCheckMainThread("UIButton imageView");
    if (!imageView_) {
        auto view = UIView::make<UIImageView>(CGRectZero);
        addOwnSubview(view, kButtonImageOrder);
        imageView_ = view;
        applyState();
    }
    return imageView_;
}

// The blue default is not stored, so setting a null tint brings it back.
std::shared_ptr<UIColor> UIButton::tintColor() const {
    return tintColor_ ? tintColor_ : UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
}

void UIButton::setTintColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UIButton setTintColor");
    tintColor_ = color;
    applyState();
}

// The state.

void UIButton::setEnabled(bool enabled) {
    // The base class has to store the flag first, because applyState reads it back through
    // state(). The same order holds in setSelected and setHighlighted.
    UIControl::setEnabled(enabled);
    applyState();
}

void UIButton::setSelected(bool selected) {
    UIControl::setSelected(selected);
    applyState();
}

void UIButton::setHighlighted(bool highlighted) {
    UIControl::setHighlighted(highlighted);
    applyState();
}

// Picks the image to show for the current state from the given field, so that one method serves
// both the image and the background. The result is the image found, or a darkened or faded copy
// that is cached for the next change of state. If the copy cannot be drawn, the plain image is
// used.
std::shared_ptr<UIImage> UIButton::adjustedImage(std::shared_ptr<UIImage> UIButtonStateValues::*field) {
    const UIControlState state = this->state();
    auto image = valueForState(field, state);
    if (!image) return nullptr;
    // valueForState does not say whether it fell back to the normal entry, so the state's own
    // entry is looked up again. An image set for exactly this state is shown as it is, without an
    // effect.
    auto own = values_.find(state);
    if (state == UIControlStateNormal || (own != values_.end() && own->second.*field)) return image;
    // The normal state's image stands in: darkened or faded when asked.
    const bool darken = (state & UIControlStateHighlighted) && adjustsImageWhenHighlighted_;
    const bool fade = (state & UIControlStateDisabled) && adjustsImageWhenDisabled_;
    // A button that is only selected ends here and shows the normal image unchanged.
    if (!darken && !fade) return image;
    // Disabled wins: a disabled button is not highlighted by touches.
    const bool faded = fade;
    auto key = std::make_pair(image.get(), faded);
    // The key holds a bare address, which a new image may get after the old one is freed. A hit
    // therefore counts only if the weak reference still leads to this very image.
    if (auto it = adjusted_.find(key); it != adjusted_.end() && it->second.first.lock() == image) {
        return it->second.second;
    }
    // Copies whose source image has gone can never be hit again; they are dropped here, just
    // before the cache may grow.
    std::erase_if(adjusted_, [](const auto& entry) { return entry.second.first.expired(); });

    // The copy has the source's size in points and its scale, so it can replace the source without
    // a new layout. The context is not opaque, which keeps the clear parts clear.
    UIGraphicsBeginImageContextWithOptions(image->size(), false, image->scale());
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return image;
    const CGRect rect{CGPointZero, image->size()};
    if (faded) {
        image->drawAtPoint(CGPointZero, kCGBlendModeNormal, kUIButtonDisabledImageAlpha);
    } else {
        image->drawAtPoint(CGPointZero);
        // Black over the image's own pixels only.
        CGContextSetRGBFillColor(context, 0, 0, 0, kUIButtonHighlightedImageDarkening);
        // Source atop keeps the alpha already there: a clear pixel stays clear, and a half covered
        // one stays half covered and only gets darker.
        UIRectFillUsingBlendMode(rect, kCGBlendModeSourceAtop);
    }
    auto result = UIGraphicsGetImageFromCurrentImageContext();
    // The context ends before the result is checked, so a failed copy does not leave it current
    // for later drawing.
    UIGraphicsEndImageContext();
    if (!result) return image;
    // The drawn copy is a plain bitmap. Without its cap insets a stretchable background would have
    // its corners distorted in this state only.
    if (image->capInsets() != UIEdgeInsetsZero) {
        result = result->resizableImageWithCapInsets(image->capInsets(), image->resizingMode());
    }
    adjusted_[key] = {image, result};
    return result;
}

// Shows the current state's title, colours and images. The button asks to be
// laid out again only when what layoutSubviews places changed: the title's
// text, the image's size or the touch glow; a new subview asks by itself (the
// colours and the shadow are only drawn, and a state's stand-in image has the
// size of the normal one).
void UIButton::applyState() {
    const UIControlState state = this->state();
    bool placedAnew = false;
    if (titleLabel_) {
        // This is compared by pointer below. Holding the old string keeps it alive, so a new
        // string cannot turn up at the same address and pass for it.
        const auto shownTitle = titleLabel_->text();
        titleLabel_->setText(titleForState(state));
        // setText keeps the string it has for an equal text.
        placedAnew = titleLabel_->text() != shownTitle;
        titleLabel_->setTextColor(titleColorForState(state));
        titleLabel_->setShadowColor(titleShadowColorForState(state));
        const bool reversed = reversesTitleShadowWhenHighlighted_ && (state & UIControlStateHighlighted);
        // The offset is negated in place, so the flag has to remember whether it is turned at the
        // moment; otherwise each refresh during a highlight would flip it again. An offset of (0,
        // -1) becomes (0, 1) on the highlight and (0, -1) again after it.
        if (reversed != titleShadowReversed_) {
            CGSize offset = titleLabel_->shadowOffset();
            titleLabel_->setShadowOffset({-offset.width, -offset.height});
            titleShadowReversed_ = reversed;
        }
    }
    if (imageView_) {
        const auto shownImage = imageView_->image();
        auto image = adjustedImage(&UIButtonStateValues::image);
        // The first test is true when just one of the two images is there. Past it, a non-null
        // image means the shown one is non-null too, so its size can be read.
        if (!image != !shownImage || (image && !CGSizeEqualToSize(image->size(), shownImage->size())))
            placedAnew = true;
        imageView_->setImage(std::move(image));
    }
    auto background = adjustedImage(&UIButtonStateValues::backgroundImage);
    // The view is made for the first background that is to be shown and then stays, with a null
    // image in states that have none. Its frame does not depend on the image's size, so a change
    // of background needs no new layout.
    if (background && !backgroundView_) {
        auto view = UIView::make<UIImageView>(CGRectZero);
        addOwnSubview(view, kButtonBackgroundOrder);
        backgroundView_ = view;
    }
    if (backgroundView_) backgroundView_->setImage(background);
    const bool glows = showsTouchWhenHighlighted_ && (state & UIControlStateHighlighted);
    if (glows && !touchGlowView_) touchGlowView_ = UIImageView::initWithImage(buttonTouchGlowImage());
    // Comparing the superview keeps a refresh during the highlight from adding the view again. It
    // goes in front of the other subviews and so does not disturb the order that addOwnSubview
    // counts on.
    if (glows && touchGlowView_->superview().get() != this) {
        addSubview(touchGlowView_);
        placedAnew = true;
    }
    // The view leaves the button but stays in the field, ready for the next highlight.
    if (!glows && touchGlowView_ && touchGlowView_->superview()) {
        touchGlowView_->removeFromSuperview();
        placedAnew = true;
    }
    if (placedAnew) setNeedsLayout();
}

// Placement.

void UIButton::setContentEdgeInsets(UIEdgeInsets insets) {
    UIKitCheckMainThread("UIButton setContentEdgeInsets");
    contentEdgeInsets_ = insets;
    // Insets change places but not what is shown, so a layout is enough and applyState is not
    // called.
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets) {
    UIKitCheckMainThread("UIButton setTitleEdgeInsets");
    titleEdgeInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets) {
    UIKitCheckMainThread("UIButton setImageEdgeInsets");
    imageEdgeInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setAdjustsImageWhenHighlighted(bool adjusts) {
    UIKitCheckMainThread("UIButton setAdjustsImageWhenHighlighted");
    adjustsImageWhenHighlighted_ = adjusts;
    // The cached copies can stay: adjustedImage checks this flag before it looks in the cache.
    applyState();
}

void UIButton::setAdjustsImageWhenDisabled(bool adjusts) {
    UIKitCheckMainThread("UIButton setAdjustsImageWhenDisabled");
    adjustsImageWhenDisabled_ = adjusts;
    applyState();
}

void UIButton::setShowsTouchWhenHighlighted(bool shows) {
    UIKitCheckMainThread("UIButton setShowsTouchWhenHighlighted");
    showsTouchWhenHighlighted_ = shows;
    applyState();
}

void UIButton::setReversesTitleShadowWhenHighlighted(bool reverses) {
    UIKitCheckMainThread("UIButton setReversesTitleShadowWhenHighlighted");
    reversesTitleShadowWhenHighlighted_ = reverses;
    applyState();
}

// The label measures the text it holds, so applyState must already have shown the current title.
// The size is zero for a missing or empty title, and the zero width tells placeContent that there
// is only an image to place.
CGSize UIButton::currentTitleSize() {
    auto title = currentTitle();
    if (!title || title->length() == 0 || !titleLabel_) return CGSizeZero;
    return titleLabel_->sizeThatFits(CGSizeZero);
}

// Works out both frames together, because the place of each depends on the width of the other; a
// null pointer means that frame is not wanted. With a content 100 wide, no insets, an image of 20
// and a title of 50, the centred pair is 70 wide: the image starts at 50 - 35 = 15 and the title
// at 35.
void UIButton::placeContent(CGRect content, CGRect* imageRect, CGRect* titleRect) {
    auto image = currentImage();
    CGSize imageSize = image ? image->size() : CGSizeZero;
    CGSize titleSize = currentTitleSize();
    const CGRect imageArea = UIEdgeInsetsInsetRect(content, imageEdgeInsets_);
    const CGRect titleArea = UIEdgeInsetsInsetRect(content, titleEdgeInsets_);
    // The image keeps its size as far as its area allows; the title gets what the image leaves.
    imageSize.width = std::max<CGFloat>(0, std::min(imageSize.width, imageArea.size.width));
    // Insets larger than the content give an area of negative size, and the outer max keeps the
    // image from following it below zero.
    imageSize.height = std::max<CGFloat>(0, std::min(imageSize.height, imageArea.size.height));
    // In an area 100 wide with an image of 30, a title that wants 90 gets 70, and the label
    // shortens it in the middle.
    titleSize.width = std::max<CGFloat>(0, std::min(titleSize.width, titleArea.size.width - imageSize.width));
    titleSize.height = std::max<CGFloat>(0, std::min(titleSize.height, titleArea.size.height));

    CGFloat imageX = 0, titleX = 0;
    switch (contentHorizontalAlignment()) {
        case UIControlContentHorizontalAlignmentCenter: {
            const CGFloat both = imageSize.width + titleSize.width;
            // The pair is centred in each part's own area, so the title's insets move only the
            // title. A left title inset of 10 shifts the area's middle, and with it the title, by
            // 5.
            imageX = CGRectGetMidX(imageArea) - both / 2;
            titleX = CGRectGetMidX(titleArea) - both / 2 + imageSize.width;
            break;
        }
        case UIControlContentHorizontalAlignmentLeft:
            imageX = CGRectGetMinX(imageArea);
            titleX = CGRectGetMinX(titleArea) + imageSize.width;
            break;
        case UIControlContentHorizontalAlignmentRight:
            // The image stays to the left of the title here too. In an area 100 wide, a title of
            // 50 starts at 50 and an image of 20 at 30.
            titleX = CGRectGetMaxX(titleArea) - titleSize.width;
            imageX = CGRectGetMaxX(imageArea) - titleSize.width - imageSize.width;
            break;
        case UIControlContentHorizontalAlignmentFill:
            // The title takes the width the image leaves; an image alone takes it all.
            imageX = CGRectGetMinX(imageArea);
            titleX = CGRectGetMinX(titleArea) + imageSize.width;
            // A width of zero means no title, or one that the image left no room for.
            if (titleSize.width > 0) {
                titleSize.width = std::max<CGFloat>(0, titleArea.size.width - imageSize.width);
            } else if (imageSize.width > 0) {
                imageSize.width = imageArea.size.width;
            }
            break;
    }
    // The size is taken by reference because filling stretches the height. Both calls therefore
    // have to come before the frames are put together from the sizes.
    auto placeY = [&](const CGRect& area, CGSize& size) {
        switch (contentVerticalAlignment()) {
            case UIControlContentVerticalAlignmentCenter:
                return CGRectGetMidY(area) - size.height / 2;
            case UIControlContentVerticalAlignmentTop:
                return CGRectGetMinY(area);
            case UIControlContentVerticalAlignmentBottom:
                return CGRectGetMaxY(area) - size.height;
            case UIControlContentVerticalAlignmentFill:
                // A part without width has nothing to show and is not stretched.
                if (size.width > 0) size.height = area.size.height;
                return CGRectGetMinY(area);
        }
        // Reached only with a value outside the enum, which is treated as top.
        return CGRectGetMinY(area);
    };
    const CGFloat imageY = placeY(imageArea, imageSize);
    const CGFloat titleY = placeY(titleArea, titleSize);
    // On whole pixels, so that the title and the image are drawn crisp.
    if (imageRect) *imageRect = {{buttonPixelRound(imageX), buttonPixelRound(imageY)}, imageSize};
    // Only the origins are rounded. A title width rounded down could be too narrow for the text
    // and make the label shorten it.
    if (titleRect) *titleRect = {{buttonPixelRound(titleX), buttonPixelRound(titleY)}, titleSize};
}

CGRect UIButton::backgroundRectForBounds(CGRect bounds) { return bounds; }

CGRect UIButton::contentRectForBounds(CGRect bounds) { return UIEdgeInsetsInsetRect(bounds, contentEdgeInsets_); }

CGRect UIButton::titleRectForContentRect(CGRect contentRect) {
    CGRect rect;
    // Runs the whole placement and keeps one half; imageRectForContentRect does the same for the
    // other, so one layout may compute it twice.
    placeContent(contentRect, nullptr, &rect);
    return rect;
}

CGRect UIButton::imageRectForContentRect(CGRect contentRect) {
    CGRect rect;
    placeContent(contentRect, &rect, nullptr);
    return rect;
}

// The proposed size is ignored. Widths add up and the larger height counts; the insets of the
// title and the image are left out. An image of 20 by 20, a title of 50 by 18 and content insets
// of 10 at the sides and 5 above and below give 90 by 30, and a background 100 wide raises the
// width to 100.
CGSize UIButton::sizeThatFits(CGSize) {
    auto image = currentImage();
    CGSize imageSize = image ? image->size() : CGSizeZero;
    CGSize titleSize = currentTitleSize();
    CGSize size{imageSize.width + titleSize.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
                std::max(imageSize.height, titleSize.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
    if (auto background = currentBackgroundImage()) {
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    return size;
}

void UIButton::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect bounds = this->bounds();
    if (backgroundView_) backgroundView_->setFrame(backgroundRectForBounds(bounds));
    const CGRect content = contentRectForBounds(bounds);
    // Uses the fields, not imageView() and titleLabel(), which would create the missing views
    // during layout.
    if (imageView_) imageView_->setFrame(imageRectForContentRect(content));
    if (titleLabel_) titleLabel_->setFrame(titleRectForContentRect(content));
    if (touchGlowView_) {
        // The glow has a fixed size around the middle of the bounds, whatever the content insets,
        // so it may reach past the edges of a small button.
        const CGFloat half = kUIButtonTouchGlowDiameter / 2;
        touchGlowView_->setFrame(CGRectMake(CGRectGetMidX(bounds) - half, CGRectGetMidY(bounds) - half,
                                            kUIButtonTouchGlowDiameter, kUIButtonTouchGlowDiameter));
    }
}

// Interface files.

void UIButton::initWithCoder(NSCoder& coder) {
    // The type decides the look before anything else is set.
    if (auto type = UINibDecodeIntegerInRange(coder, "buttonType", UIButtonTypeCustom, UIButtonTypeSystem)) {
        type_ = static_cast<UIButtonType>(*type);
    }
    // The base class reads the enabled, selected and highlighted flags, so the setters below
    // already refresh for the decoded state.
    UIControl::initWithCoder(coder);
    // initWithFrame's default, when the file does not hold the key.
    if (!coder.containsValueForKey("opaque")) setOpaque(false);

    // Going through the public setters creates the label and the image view only if the file has
    // values for them.
    for (const auto& [state, title] : UINibDecodeStateStrings(coder, "title")) setTitle(title, state);
    for (const auto& [state, color] : UINibDecodeStateColors(coder, "titleColor")) setTitleColor(color, state);
    for (const auto& [state, color] : UINibDecodeStateColors(coder, "titleShadowColor")) {
        setTitleShadowColor(color, state);
    }
    for (const auto& [state, image] : UINibDecodeStateImages(coder, "image")) setImage(image, state);
    for (const auto& [state, image] : UINibDecodeStateImages(coder, "backgroundImage")) {
        setBackgroundImage(image, state);
    }
    // A font in the file creates the label even without a title. Otherwise a label made later
    // starts with the system font at 15 points.
    if (auto font = UINibDecodeFont(coder, "font")) titleLabel()->setFont(font);
    if (auto insets = UINibDecodeInsets(coder, "contentEdgeInsets")) setContentEdgeInsets(*insets);
    if (auto insets = UINibDecodeInsets(coder, "titleEdgeInsets")) setTitleEdgeInsets(*insets);
    if (auto insets = UINibDecodeInsets(coder, "imageEdgeInsets")) setImageEdgeInsets(*insets);
    if (auto adjusts = UINibDecodeBool(coder, "adjustsImageWhenHighlighted")) setAdjustsImageWhenHighlighted(*adjusts);
    if (auto adjusts = UINibDecodeBool(coder, "adjustsImageWhenDisabled")) setAdjustsImageWhenDisabled(*adjusts);
    if (auto shows = UINibDecodeBool(coder, "showsTouchWhenHighlighted")) setShowsTouchWhenHighlighted(*shows);
    if (auto reverses = UINibDecodeBool(coder, "reversesTitleShadowWhenHighlighted")) {
        setReversesTitleShadowWhenHighlighted(*reverses);
    }
}

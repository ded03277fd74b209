// Buttons: a control showing a title, an image and a background image, each
// chosen by the control's state.
//
// Each of title, title colour, title shadow colour, image and background
// image is set per state (normal, highlighted, disabled, selected, or a
// combination such as selected | highlighted); the state without a value of
// its own shows the normal state's. The current values follow the state at
// once when it changes.
//
// Placement: the content rectangle is the bounds inset by
// contentEdgeInsets. The image and the title sit side by side, image first,
// the pair aligned in the content rectangle by the content alignments; the
// image rectangle is worked out in the content rectangle inset by
// imageEdgeInsets, the title's in the one inset by titleEdgeInsets, so an
// inset moves its part without resizing the button. The background image
// fills the bounds (a resizable one drawn by its caps).
//
// Types: a custom button shows only what it is given (white titles by
// default); a system (rounded rect) button has this system version's flat
// look, no border or background, its title in the tint colour, faded while
// highlighted and grey while disabled, unless title colours are set.
//
// The title is drawn by titleLabel (the system font of 15 points, its middle
// truncated when too long) and the image by imageView; both are made on first
// use and ignore touches, so touches on them reach the button. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string_view>

#include "UIKit/UIControl.h"
#include "UIKit/UIGeometry.h"

class NSString;
class UIColor;
class UIImage;
class UIImageView;
class UILabel;

enum UIButtonType : long {
    UIButtonTypeCustom = 0,
    UIButtonTypeSystem = 1,
    UIButtonTypeRoundedRect = UIButtonTypeSystem,
};

// How the image looks when the button shows the normal state's image while
// highlighted (adjustsImageWhenHighlighted): darkened, its colours times
// 1 - kUIButtonHighlightedImageDarkening; while disabled
// (adjustsImageWhenDisabled): at kUIButtonDisabledImageAlpha.
inline constexpr CGFloat kUIButtonHighlightedImageDarkening = 1.0 / 3;
inline constexpr CGFloat kUIButtonDisabledImageAlpha = 0.5;
// The glow of showsTouchWhenHighlighted: its diameter in points, and its
// alpha in the middle (falling to 0 at its edge).
inline constexpr CGFloat kUIButtonTouchGlowDiameter = 40;
inline constexpr CGFloat kUIButtonTouchGlowAlpha = 0.8;

class UIButton : public UIControl {
public:
    // A button of that type with a zero frame.
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);

    // UIView::make<UIButton>(frame) makes a custom button.
    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UIButton"; }

    // Interface files (UIKit/UINibCoding.h).
    // The button keys of an interface file: buttonType, and per state title,
    // titleColor, titleShadowColor, image, backgroundImage; font (the title
    // label's), contentEdgeInsets, titleEdgeInsets, imageEdgeInsets,
    // adjustsImageWhenHighlighted, adjustsImageWhenDisabled,
    // showsTouchWhenHighlighted, reversesTitleShadowWhenHighlighted (after
    // UIControl's, with the defaults of the button type for the keys not held).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    UIButtonType buttonType() const { return type_; }

    // Values per state (nil: none of the state's own). The getters answer the
    // value shown in that state: its own, else the normal state's, else the
    // type's default (for the title colours; none for the others).
    void setTitle(const std::shared_ptr<NSString>& title, UIControlState state);
    void setTitle(std::string_view title, UIControlState state);
    void setTitle(std::nullptr_t, UIControlState state) { setTitle(std::shared_ptr<NSString>(), state); }
    std::shared_ptr<NSString> titleForState(UIControlState state) const;
    void setTitleColor(const std::shared_ptr<UIColor>& color, UIControlState state);
    std::shared_ptr<UIColor> titleColorForState(UIControlState state) const;
    void setTitleShadowColor(const std::shared_ptr<UIColor>& color, UIControlState state);
    std::shared_ptr<UIColor> titleShadowColorForState(UIControlState state) const;
    void setImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> imageForState(UIControlState state) const;
    void setBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> backgroundImageForState(UIControlState state) const;

    // The values of the current state.
    std::shared_ptr<NSString> currentTitle() const { return titleForState(state()); }
    std::shared_ptr<UIColor> currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<UIColor> currentTitleShadowColor() const { return titleShadowColorForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The views that show the title and the image; the button sets their
    // text, colours and image for the state and places them when it lays out.
    // The title's font, line break mode and shadow offset are the caller's
    // to change (the shadow offset is (0, 0), no shadow, by default).
    std::shared_ptr<UILabel> titleLabel();
    std::shared_ptr<UIImageView> imageView();

    // The system button's colour: (0, 122, 255) / 255 by default; nil sets
    // that again. A custom button does not use it.
    std::shared_ptr<UIColor> tintColor() const;
    void setTintColor(const std::shared_ptr<UIColor>& color);

    UIEdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(UIEdgeInsets insets);

    // Both on by default: the normal state's image (and background image)
    // is shown darkened while highlighted, or faded while disabled, when that
    // state has no image of its own.
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts);
    // Off by default: while highlighted, the title's shadow goes the other way
    // (the label's shadow offset negated).
    bool reversesTitleShadowWhenHighlighted() const { return reversesTitleShadowWhenHighlighted_; }
    void setReversesTitleShadowWhenHighlighted(bool reverses);
    // Off by default: while highlighted, a soft white glow of
    // kUIButtonTouchGlowDiameter points lies over the middle of the button.
    bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
    void setShowsTouchWhenHighlighted(bool shows);

    // Placement, overridable: the background's rectangle (the bounds), the
    // content rectangle, and the image's and title's in it (see above).
    virtual CGRect backgroundRectForBounds(CGRect bounds);
    virtual CGRect contentRectForBounds(CGRect bounds);
    virtual CGRect titleRectForContentRect(CGRect contentRect);
    virtual CGRect imageRectForContentRect(CGRect contentRect);

    // The current image's and title's (one line) widths side by side and the
    // larger of their heights, plus contentEdgeInsets; at least the current
    // background image's size.
    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

private:
    struct UIButtonStateValues {
        std::shared_ptr<NSString> title;
        std::shared_ptr<UIColor> titleColor;
        std::shared_ptr<UIColor> titleShadowColor;
        std::shared_ptr<UIImage> image;
        std::shared_ptr<UIImage> backgroundImage;
    };
    // A value of the state, else of the normal state; nil without either.
    template <class T>
    std::shared_ptr<T> valueForState(std::shared_ptr<T> UIButtonStateValues::*field, UIControlState state) const;
    template <class T>
    void setValueForState(std::shared_ptr<T> UIButtonStateValues::*field, const std::shared_ptr<T>& value,
                          UIControlState state);
    // Gives the subviews the current state's values; asks for layout when the
    // title's text, the image's size or the glow changed.
    void applyState();
    // The image to show for an image of the state (the normal one darkened or
    // faded when the state has none of its own).
    std::shared_ptr<UIImage> adjustedImage(std::shared_ptr<UIImage> UIButtonStateValues::*field);
    // Where the image and the title go in the content rectangle.
    void placeContent(CGRect contentRect, CGRect* imageRect, CGRect* titleRect);
    CGSize currentTitleSize();
    void addOwnSubview(const std::shared_ptr<UIView>& view, std::size_t order);

    UIButtonType type_ = UIButtonTypeCustom;
    std::map<UIControlState, UIButtonStateValues> values_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIImageView> backgroundView_;
    // The glow of showsTouchWhenHighlighted, made on first use, above the others while shown.
    std::shared_ptr<UIImageView> touchGlowView_;
    std::shared_ptr<UIColor> tintColor_;
    UIEdgeInsets contentEdgeInsets_{};
    UIEdgeInsets titleEdgeInsets_{};
    UIEdgeInsets imageEdgeInsets_{};
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
    bool reversesTitleShadowWhenHighlighted_ = false;
    bool showsTouchWhenHighlighted_ = false;
    // Whether the label's shadow offset is the reversed one now.
    bool titleShadowReversed_ = false;
    // The adjusted images made last, by the image they were made from.
    std::map<std::pair<const UIImage*, bool>, std::pair<std::weak_ptr<UIImage>, std::shared_ptr<UIImage>>> adjusted_;
};

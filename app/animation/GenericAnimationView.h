// The animated view of the flip kit: it owns the deck of frames
// (imageStackArray, bottom to top, the last one on screen) and the text
// settings, and renders a line or two of text over an optional background
// picture into one template image at the screen's scale. Subclasses build
// frames from that picture (FlipView) and re-stack the deck when the engine
// (AnimationDelegate) asks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIView.h"

class AnimationFrame;
class CALayer;
class NSString;
class UIColor;
class UIImage;

// The animation types: which halves a frame has and how they turn.
inline constexpr int FlipTypeTopBottom = 0;
inline constexpr int FlipTypeLeftRight = 1;

// The two lines a text is printed on; nil when it stays on one line.
struct GenericAnimationViewLines {
    std::shared_ptr<NSString> first;
    std::shared_ptr<NSString> second;
};

class GenericAnimationView : public UIView {
public:
    // Use initWithAnimationType (or UIView::make<T>(frame, type)).
    explicit GenericAnimationView(int animationType) : animationType_(animationType) {}
    std::string className() const override { return "GenericAnimationView"; }

    // A plain view of the type whose pictures are of the rectangle's size.
    static std::shared_ptr<GenericAnimationView> initWithAnimationType(int type, CGRect frame);
    // The init step: the template size is the rectangle's size, then the frame is set.
    void initWithFrame(CGRect frame) override;
    ~GenericAnimationView() override;

    int animationType() const { return animationType_; }
    void setAnimationType(int type) { animationType_ = type; }
    // The deck, bottom to top.
    std::vector<std::shared_ptr<AnimationFrame>>& imageStackArray() { return imageStackArray_; }
    const std::vector<std::shared_ptr<AnimationFrame>>& imageStackArray() const { return imageStackArray_; }
    void setImageStackArray(std::vector<std::shared_ptr<AnimationFrame>> frames) {
        imageStackArray_ = std::move(frames);
    }
    // The picture of the last print; meaningful only until the frame built from it.
    const std::shared_ptr<UIImage>& templateImage() const { return templateImage_; }
    CGFloat templateWidth() const { return templateWidth_; }
    CGFloat templateHeight() const { return templateHeight_; }
    int imageUnitQuantity() const { return imageUnitQuantity_; }
    void setImageUnitQuantity(int quantity) { imageUnitQuantity_ = quantity; }
    CGFloat fontSize() const { return fontSize_; }
    void setFontSize(CGFloat size) { fontSize_ = size; }
    // Text settings; nil leaves the text layer's own default.
    const std::optional<std::string>& font() const { return font_; }
    void setFont(std::optional<std::string> font) { font_ = std::move(font); }
    const std::optional<std::string>& fontAlignment() const { return fontAlignment_; }
    void setFontAlignment(std::optional<std::string> alignment) { fontAlignment_ = std::move(alignment); }
    const std::optional<std::string>& textTruncationMode() const { return textTruncationMode_; }
    void setTextTruncationMode(std::optional<std::string> mode) { textTruncationMode_ = std::move(mode); }
    CGPoint textOffset() const { return textOffset_; }
    void setTextOffset(CGPoint offset) { textOffset_ = offset; }
    CGPoint textInset() const { return textInset_; }
    void setTextInset(CGPoint inset) { textInset_ = inset; }

    // Renders templateImage: the text on one or two lines (see
    // splitStringToTwoLines) over the image and the background colour, each
    // line a 15-point box that starts at textOffset (the second half the
    // picture's height lower) and is int(320 - textOffset.x - 30) wide, always
    // left-aligned. Without text the image itself becomes the template. Any
    // argument may be nil. Answers whether there is a template image.
    virtual bool printText(const std::shared_ptr<NSString>& text, const std::shared_ptr<UIImage>& image,
                           const std::shared_ptr<UIColor>& backgroundColor, const std::shared_ptr<UIColor>& textColor);
    // Renders templateImage with two given boxes: the picture's bounds inset by
    // textInset, moved by textOffset (the bottom one half the height lower),
    // aligned by fontAlignment. Builds no frame.
    bool printTopText(const std::shared_ptr<NSString>& topText, const std::shared_ptr<NSString>& bottomText,
                      const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIColor>& backgroundColor,
                      const std::shared_ptr<UIColor>& textColor);
    // Splits a text of 25 or more UTF-16 units into two lines at the last
    // single space that keeps the first line within 24 units, or, when the
    // first word alone is longer, in the middle; nullopt for a shorter text.
    static std::optional<GenericAnimationViewLines> splitStringToTwoLines(const std::shared_ptr<NSString>& string);
    // A plain layer with the frame and corner radius, masking to its bounds,
    // single-sided, its contents resized to keep their aspect. The gravity
    // and double-sided arguments change nothing.
    static std::shared_ptr<CALayer> layerWithFrame(CGRect frame, const std::optional<std::string>& contentGravity,
                                                   CGFloat cornerRadius, bool doubleSided);
    // Re-stacks the deck for the engine; nothing here.
    virtual void rearrangeLayers(int direction, int stepCode);

protected:
    // The template image from the base layer drawn at the screen's scale.
    void renderTemplate(CALayer& baseLayer);
    // The base layer of a print: the picture's size, the image and the colour.
    std::shared_ptr<CALayer> makeBaseLayer(const std::shared_ptr<UIImage>& image,
                                           const std::shared_ptr<UIColor>& backgroundColor) const;
    // A text layer with the view's font, size and truncation.
    std::shared_ptr<CALayer> makeTextLayer(const std::shared_ptr<NSString>& text, const std::string& alignment,
                                           const std::shared_ptr<UIColor>& textColor) const;

private:
    int animationType_;
    std::vector<std::shared_ptr<AnimationFrame>> imageStackArray_;
    std::shared_ptr<UIImage> templateImage_;
    CGFloat templateWidth_ = 0;
    CGFloat templateHeight_ = 0;
    int imageUnitQuantity_ = 0;
    CGFloat fontSize_ = 0;
    std::optional<std::string> font_;
    std::optional<std::string> fontAlignment_;
    std::optional<std::string> textTruncationMode_;
    CGPoint textOffset_ = CGPointZero;
    CGPoint textInset_ = CGPointZero;
};

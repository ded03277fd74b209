// Colours of the UI kit: a CGColor in the device RGB or grey space, or a
// pattern of an image, whose CGColor is a pattern colour (CGColor.h) tiling
// the image at its size in points from the drawing context's origin.
//
// set, setFill and setStroke make the colour the fill and stroke, the fill, or
// the stroke colour of the current UIKit context (UIGraphicsGetCurrentContext);
// they do nothing when there is none.
#pragma once

#include <memory>

#include "CoreGraphics/CGColor.h"
#include "Foundation/NSObject.h"

class UIImage;

class UIColor : public NSObject {
public:
    // Components outside 0...1 are clamped.
    static std::shared_ptr<UIColor> colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static std::shared_ptr<UIColor> colorWithWhite(CGFloat white, CGFloat alpha);
    // Hue, saturation and brightness, each 0...1 (a hue of 1 is a full turn, red again).
    static std::shared_ptr<UIColor> colorWithHue(CGFloat hue, CGFloat saturation, CGFloat brightness, CGFloat alpha);
    // nil for nil. A pattern colour gives a pattern UIColor whose image is
    // the pattern's at the scale that fits it to the pattern's cells.
    [[nodiscard]] static std::shared_ptr<UIColor> colorWithCGColor(const CGColorRef& color);
    // A colour that paints the image tiled, at alpha 1; nil for nil. Two are
    // equal when their images share one CGImage at one scale and their alphas
    // are the same.
    [[nodiscard]] static std::shared_ptr<UIColor> colorWithPatternImage(const std::shared_ptr<UIImage>& image);

    // The named colours, each one shared object: clear (white 0 at alpha 0),
    // black (white 0), white (white 1), red (1, 0, 0), blue (0, 0, 1), dark
    // grey (white 1/3), grey (white 1/2) and light grey (white 2/3).
    static std::shared_ptr<UIColor> clearColor();
    static std::shared_ptr<UIColor> blackColor();
    static std::shared_ptr<UIColor> whiteColor();
    static std::shared_ptr<UIColor> redColor();
    static std::shared_ptr<UIColor> blueColor();
    static std::shared_ptr<UIColor> darkGrayColor();
    static std::shared_ptr<UIColor> grayColor();
    static std::shared_ptr<UIColor> lightGrayColor();

    // The same colour at another alpha (for a pattern: the pattern drawn at that alpha).
    std::shared_ptr<UIColor> colorWithAlphaComponent(CGFloat alpha) const;

    // The colour's components in RGB, grey or HSB. Each answers false for a
    // pattern colour, getWhite also for a colour not in the grey space; the
    // values are left untouched then.
    bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    bool getWhite(CGFloat* white, CGFloat* alpha) const;
    bool getHue(CGFloat* hue, CGFloat* saturation, CGFloat* brightness, CGFloat* alpha) const;

    // The colour; for a pattern colour a CGColor in the pattern space, whose
    // only component is its alpha.
    CGColorRef CGColor() const { return color_; }
    // The image of a pattern colour, else nil.
    std::shared_ptr<UIImage> patternImage() const { return patternImage_; }
    // The alpha of the colour (of the pattern colour: the alpha it is drawn at).
    CGFloat alpha() const { return color_->alpha(); }

    void set() const;
    void setFill() const;
    void setStroke() const;

    // "UIDeviceRGBColorSpace" or "UIDeviceWhiteColorSpace" and the components
    // then alpha, "UIPatternColor alpha" and the alpha for a pattern colour.
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;
    std::string className() const override { return "UIColor"; }

    // Made by the functions above.
    explicit UIColor(CGColorRef color, std::shared_ptr<UIImage> patternImage = nullptr);

protected:
    bool equals(const NSObject& other) const override;

private:
    CGColorRef color_;
    std::shared_ptr<UIImage> patternImage_;
};

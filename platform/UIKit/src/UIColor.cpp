/*
 * Wraps a Core Graphics colour and, for a pattern, keeps the image it came from. The factories
 * that take numbers limit them to the range 0 to 1 and build the colour in the device's RGB or
 * grey space; that choice later decides what getWhite and description answer. The component
 * getters return false when the colour cannot be put in their terms. Drawing goes through setFill
 * and setStroke to the current graphics context, and comparing is left to the wrapped colour.
 */
#include "UIKit/UIColor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPattern.h"
#include "Foundation/NSString.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

namespace {

// NaN is caught first because comparisons with it are false, so the clamp would let it through. An
// infinite value ends at 0 or 1.
CGFloat unit(CGFloat value) { return std::isnan(value) ? 0 : std::clamp(value, CGFloat{0}, CGFloat{1}); }

std::shared_ptr<UIColor> rgb(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    const CGFloat components[] = {red, green, blue, alpha};
    return std::make_shared<UIColor>(CGColorCreate(CGColorSpaceCreateDeviceRGB(), components));
}

std::shared_ptr<UIColor> grey(CGFloat white, CGFloat alpha) {
    const CGFloat components[] = {white, alpha};
    return std::make_shared<UIColor>(CGColorCreate(CGColorSpaceCreateDeviceGray(), components));
}

}  // namespace

UIColor::UIColor(CGColorRef color, std::shared_ptr<UIImage> patternImage)
    : color_(std::move(color)), patternImage_(std::move(patternImage)) {}

std::shared_ptr<UIColor> UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return rgb(unit(red), unit(green), unit(blue), unit(alpha));
}

std::shared_ptr<UIColor> UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
    return grey(unit(white), unit(alpha));
}

std::shared_ptr<UIColor> UIColor::colorWithHue(CGFloat hue, CGFloat saturation, CGFloat brightness, CGFloat alpha) {
    const CGFloat s = unit(saturation), v = unit(brightness);
    // The hue's sixth of the circle and the place within it; a hue of 1 is 0 again.
    CGFloat h = std::isfinite(hue) ? std::fmod(unit(hue), 1.0) * 6 : 0;
    // The value of h stays below 6, so the sector runs from 0 to 5.
    const int sector = static_cast<int>(h);
    const CGFloat f = h - sector;
    // Across a sector one channel stays at v, one at the lowest value p, and the third falls along
    // q or rises along t. A hue of 0.25 at full saturation and brightness gives h = 1.5, so sector
    // 1 with f = 0.5 and q = 0.5: the colour (0.5, 1, 0).
    const CGFloat p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0:
            return rgb(v, t, p, unit(alpha));
        case 1:
            return rgb(q, v, p, unit(alpha));
        case 2:
            return rgb(p, v, t, unit(alpha));
        case 3:
            return rgb(p, q, v, unit(alpha));
        case 4:
            return rgb(t, p, v, unit(alpha));
        // Sector 5, between magenta and red.
        default:
            return rgb(v, p, q, unit(alpha));
    }
}

std::shared_ptr<UIColor> UIColor::colorWithCGColor(const CGColorRef& color) {
    if (!color) return nullptr;
    std::shared_ptr<UIImage> patternImage;
    // The image's scale is its pixels per point of the cell: 64 pixels across a cell 32 points
    // wide give a scale of 2, so the image measures one cell in points.
    if (const CGPatternRef& pattern = color->pattern()) {
        patternImage = UIImage::imageWithCGImage(
            pattern->image(), static_cast<CGFloat>(pattern->image()->width()) / pattern->cellSize().width);
    }
    return std::make_shared<UIColor>(color, std::move(patternImage));
}

std::shared_ptr<UIColor> UIColor::colorWithPatternImage(const std::shared_ptr<UIImage>& image) {
    if (!image) return nullptr;
    // The image's pixels make one cell of its size in points.
    auto pattern = CGPattern::patternWithImage(image->CGImage(), image->size());
    if (!pattern) return nullptr;
    // The pattern brings its own colours, so the only component is the alpha.
    const CGFloat opaque[] = {1};
    return std::make_shared<UIColor>(CGColorCreateWithPattern(CGColorSpaceCreatePattern(), pattern, opaque), image);
}

std::shared_ptr<UIColor> UIColor::clearColor() {
    // Each fixed colour is made on its first use and then shared by all callers. The language runs
    // such an initialiser once, even when several threads arrive together.
    static const auto color = grey(0, 0);
    return color;
}
std::shared_ptr<UIColor> UIColor::blackColor() {
    static const auto color = grey(0, 1);
    return color;
}
std::shared_ptr<UIColor> UIColor::whiteColor() {
    static const auto color = grey(1, 1);
    return color;
}
std::shared_ptr<UIColor> UIColor::redColor() {
    static const auto color = rgb(1, 0, 0, 1);
    return color;
}
std::shared_ptr<UIColor> UIColor::blueColor() {
    static const auto color = rgb(0, 0, 1, 1);
    return color;
}
std::shared_ptr<UIColor> UIColor::darkGrayColor() {
    static const auto color = grey(1.0 / 3, 1);
    return color;
}
std::shared_ptr<UIColor> UIColor::grayColor() {
    static const auto color = grey(0.5, 1);
    return color;
}
std::shared_ptr<UIColor> UIColor::lightGrayColor() {
    static const auto color = grey(2.0 / 3, 1);
    return color;
}

// The alpha is replaced, not multiplied: a colour at 0.5 asked for 0.5 stays at 0.5. This colour
// is left as it is, and the copy keeps the pattern's image.
std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) const {
    return std::make_shared<UIColor>(CGColorCreateCopyWithAlpha(color_, unit(alpha)), patternImage_);
}

bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
    // A pattern has no single colour to report, so the outputs stay untouched. Otherwise each
    // pointer may be null if its value is not wanted.
    if (color_->pattern()) return false;
    CGFloat rgba[4];
    color_->getRGBA(rgba);
    if (red) *red = rgba[0];
    if (green) *green = rgba[1];
    if (blue) *blue = rgba[2];
    if (alpha) *alpha = rgba[3];
    return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const {
    // The colour space is tested, not the values: an RGB colour with three equal channels still
    // gives false.
    if (color_->colorSpace()->model() != kCGColorSpaceModelMonochrome) return false;
    if (white) *white = color_->components()[0];
    if (alpha) *alpha = color_->alpha();
    return true;
}

// The reverse of colorWithHue: the largest channel tells which third of the circle the hue is in,
// and the difference of the other two tells where within it.
bool UIColor::getHue(CGFloat* hue, CGFloat* saturation, CGFloat* brightness, CGFloat* alpha) const {
    if (color_->pattern()) return false;
    CGFloat rgba[4];
    color_->getRGBA(rgba);
    const CGFloat r = rgba[0], g = rgba[1], b = rgba[2];
    const CGFloat max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
    CGFloat h = 0;
    // A grey has no difference between its channels; it keeps a hue of 0 and avoids the division
    // by zero.
    if (delta > 0) {
        if (max == r)
            h = (g - b) / delta;
        else if (max == g)
            h = 2 + (b - r) / delta;
        else
            h = 4 + (r - g) / delta;
        h /= 6;
        // Hues between magenta and red come out negative. For (1, 0, 0.5) the value is -0.5 / 6,
        // about -0.083, which wraps to 0.917.
        if (h < 0) h += 1;
    }
    if (hue) *hue = h;
    // Black has a largest channel of 0 and gets a saturation of 0 instead of a division by zero.
    if (saturation) *saturation = max > 0 ? delta / max : 0;
    if (brightness) *brightness = max;
    if (alpha) *alpha = rgba[3];
    return true;
}

void UIColor::set() const {
    setFill();
    setStroke();
}

void UIColor::setFill() const {
    // Outside of drawing there is no current context, and the call does nothing.
    if (auto context = UIGraphicsGetCurrentContext()) CGContextSetFillColorWithColor(context, color_);
}

void UIColor::setStroke() const {
    if (auto context = UIGraphicsGetCurrentContext()) CGContextSetStrokeColorWithColor(context, color_);
}

std::shared_ptr<NSString> UIColor::description() const {
    std::ostringstream text;
    if (color_->pattern()) {
        text << "UIPatternColor alpha " << color_->alpha();
    } else {
        text << (color_->colorSpace()->model() == kCGColorSpaceModelMonochrome ? "UIDeviceWhiteColorSpace"
                                                                               : "UIDeviceRGBColorSpace");
        // The alpha is the last component, so opaque white reads "UIDeviceWhiteColorSpace 1 1".
        for (CGFloat c : color_->components()) text << ' ' << c;
    }
    return NSString::stringWithText(text.str());
}

// Uses the wrapped colour alone, as equals does, so that equal colours have equal hashes. The
// pattern's image takes no part in either.
std::size_t UIColor::hash() const { return color_->hash(); }

bool UIColor::equals(const NSObject& other) const {
    auto* color = dynamic_cast<const UIColor*>(&other);
    return color && color_->isEqual(color->color_);
}

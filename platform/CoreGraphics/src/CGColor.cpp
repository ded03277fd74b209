/*
 * Represents a colour as a colour space and its components with the alpha last, or as a pattern
 * whose single component is the alpha. The constructors raise on input that does not fit, while
 * the create functions check first and return null for missing arguments or the wrong kind of
 * space. getRGBA reduces each kind to four numbers, the form in which the drawing context keeps
 * its paints and shadow colour.
 */
#include "CoreGraphics/CGColor.h"

#include <algorithm>
#include <functional>

#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGPattern.h"
#include "Foundation/NSException.h"

CGColor::CGColor(CGColorSpaceRef space, std::vector<CGFloat> components)
    : space_(std::move(space)), components_(std::move(components)) {
    // One value more than the space's own count is needed for the alpha: four for RGB, two for
    // grey. The checks read the members because the parameters have been moved from.
    if (!space_ || space_->model() == kCGColorSpaceModelPattern ||
        components_.size() != space_->numberOfComponents() + 1) {
        NSException::raise(NSInvalidArgumentException, "CGColor: the components do not fit the colour space");
    }
    for (CGFloat& c : components_) {
        // Out-of-range values are clamped, not refused: 1.5 becomes 1 and -0.2 becomes 0.
        c = std::clamp(c, CGFloat{0}, CGFloat{1});
    }
}

CGColor::CGColor(CGPatternRef pattern, CGFloat alpha)
    : space_(CGColorSpaceCreatePattern()),
      components_{std::clamp(alpha, CGFloat{0}, CGFloat{1})},
      pattern_(std::move(pattern)) {
    if (!pattern_) {
        NSException::raise(NSInvalidArgumentException, "CGColor: a pattern colour needs a pattern");
    }
}

void CGColor::getRGBA(CGFloat rgba[4]) const {
    switch (space_->model()) {
        case kCGColorSpaceModelMonochrome:
            rgba[0] = rgba[1] = rgba[2] = components_[0];
            rgba[3] = components_[1];
            break;
        case kCGColorSpaceModelRGB:
            std::copy(components_.begin(), components_.begin() + 4, rgba);
            break;
        case kCGColorSpaceModelPattern:
            // A pattern has no single colour, so black stands in for it; whoever paints must look
            // at the pattern itself and take just the alpha from here.
            rgba[0] = rgba[1] = rgba[2] = 0;
            rgba[3] = components_[0];
            break;
    }
}

std::size_t CGColor::hash() const {
    // Mixes the same parts that equals compares, because equal objects must have equal hashes. A
    // change to one needs the matching change to the other.
    std::size_t h = static_cast<std::size_t>(space_->model());
    for (CGFloat c : components_) {
        h = h * 31 + std::hash<CGFloat>{}(c);
    }
    return pattern_ ? h * 31 + pattern_->hash() : h;
}

bool CGColor::equals(const NSObject& other) const {
    auto* color = dynamic_cast<const CGColor*>(&other);
    // Spaces are compared by model, not by pointer, so colours made with separate RGB space
    // objects can be equal. Without a pattern here, the other colour must have none either.
    return color && color->space_->model() == space_->model() && color->components_ == components_ &&
           (pattern_ ? pattern_->isEqual(color->pattern_) : !color->pattern_);
}

CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat components[]) {
    if (!space || !components || space->model() == kCGColorSpaceModelPattern) {
        return nullptr;
    }
    // Reads the space's component count plus one from the array, so an RGB caller must supply four
    // values; the length cannot be checked here.
    return std::make_shared<CGColor>(space,
                                     std::vector<CGFloat>(components, components + space->numberOfComponents() + 1));
}

CGColorRef CGColorCreateWithPattern(const CGColorSpaceRef& space, const CGPatternRef& pattern,
                                    const CGFloat components[]) {
    if (!space || space->model() != kCGColorSpaceModelPattern || !pattern || !components) {
        return nullptr;
    }
    // The first component is taken as the alpha.
    return std::make_shared<CGColor>(pattern, components[0]);
}

CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha) {
    if (!color) {
        return nullptr;
    }
    if (color->pattern()) {
        return std::make_shared<CGColor>(color->pattern(), alpha);
    }
    std::vector<CGFloat> components = color->components();
    // The alpha is the last component in grey and RGB alike; the constructor clamps the new value.
    components.back() = alpha;
    return std::make_shared<CGColor>(color->colorSpace(), std::move(components));
}

bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b) {
    if (!a || !b) {
        // Two null colours are equal, a null and a real one are not.
        return a == b;
    }
    return a->isEqual(b);
}

CGColorSpaceRef CGColorGetColorSpace(const CGColorRef& color) { return color ? color->colorSpace() : nullptr; }

std::size_t CGColorGetNumberOfComponents(const CGColorRef& color) { return color ? color->components().size() : 0; }

const CGFloat* CGColorGetComponents(const CGColorRef& color) { return color ? color->components().data() : nullptr; }

CGFloat CGColorGetAlpha(const CGColorRef& color) { return color ? color->alpha() : 0; }

CGPatternRef CGColorGetPattern(const CGColorRef& color) { return color ? color->pattern() : nullptr; }

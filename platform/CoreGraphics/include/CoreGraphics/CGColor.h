// Immutable colours: components in a colour space followed by alpha, each
// 0 to 1. Two colours are equal when their spaces and components are.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGGeometry.h"

class CGColor : public NSObject {
public:
    // Raises NSInvalidArgumentException unless there is one value per
    // component of the space and alpha. Pattern spaces are refused.
    CGColor(CGColorSpaceRef space, std::vector<CGFloat> components);

    const CGColorSpaceRef& colorSpace() const { return space_; }
    // The colour components then alpha.
    const std::vector<CGFloat>& components() const { return components_; }
    CGFloat alpha() const { return components_.back(); }
    // The colour as straight (not premultiplied) red, green, blue and alpha.
    void getRGBA(CGFloat rgba[4]) const;

    std::size_t hash() const override;
    std::string className() const override { return "CGColor"; }

protected:
    bool equals(const NSObject& other) const override;

private:
    CGColorSpaceRef space_;
    std::vector<CGFloat> components_;
};

using CGColorRef = std::shared_ptr<CGColor>;

// A colour of the space from its components and alpha (numberOfComponents + 1
// values, clamped to 0...1). nil for a nil or pattern space or a null array.
[[nodiscard]] CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat components[]);
// The same colour with another alpha; nil for nil.
[[nodiscard]] CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha);
bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b);
CGColorSpaceRef CGColorGetColorSpace(const CGColorRef& color);
std::size_t CGColorGetNumberOfComponents(const CGColorRef& color);
// The components then alpha; null for nil.
const CGFloat* CGColorGetComponents(const CGColorRef& color);
CGFloat CGColorGetAlpha(const CGColorRef& color);

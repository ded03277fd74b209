// Immutable colours: components in a colour space followed by alpha, each
// 0 to 1. Two colours are equal when their spaces and components are.
//
// A pattern colour (CGColorCreateWithPattern) paints its pattern's cells at
// its alpha. It is in the pattern space, which has no colour components: its
// components are its alpha alone, and two pattern colours are equal when
// their alphas and patterns are (the same image in cells of the same size).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class CGColor : public NSObject {
public:
    // Raises NSInvalidArgumentException unless there is one value per
    // component of the space and alpha. Pattern spaces are refused.
    CGColor(CGColorSpaceRef space, std::vector<CGFloat> components);
    // A pattern colour; raises NSInvalidArgumentException for a nil pattern.
    CGColor(CGPatternRef pattern, CGFloat alpha);

    const CGColorSpaceRef& colorSpace() const { return space_; }
    // The colour components then alpha.
    const std::vector<CGFloat>& components() const { return components_; }
    CGFloat alpha() const { return components_.back(); }
    // The pattern of a pattern colour, else nil.
    const CGPatternRef& pattern() const { return pattern_; }
    // The colour as straight (not premultiplied) red, green, blue and alpha;
    // black at its alpha for a pattern colour, which has no colour of its own.
    void getRGBA(CGFloat rgba[4]) const;

    std::size_t hash() const override;
    std::string className() const override { return "CGColor"; }

protected:
    bool equals(const NSObject& other) const override;

private:
    CGColorSpaceRef space_;
    std::vector<CGFloat> components_;
    CGPatternRef pattern_;
};

// A colour of the space from its components and alpha (numberOfComponents + 1
// values, clamped to 0...1). nil for a nil or pattern space or a null array.
[[nodiscard]] CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat components[]);
// A pattern colour of a pattern space (CGColorSpaceCreatePattern): the
// components are its alpha alone (clamped to 0...1). nil when the space is not
// a pattern space, or for a nil pattern or a null array.
[[nodiscard]] CGColorRef CGColorCreateWithPattern(const CGColorSpaceRef& space, const CGPatternRef& pattern,
                                                  const CGFloat components[]);
// The same colour (or pattern) with another alpha; nil for nil.
[[nodiscard]] CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha);
bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b);
CGColorSpaceRef CGColorGetColorSpace(const CGColorRef& color);
// The components with alpha: 1 for a pattern colour.
std::size_t CGColorGetNumberOfComponents(const CGColorRef& color);
// The components then alpha (a pattern colour's alpha alone); null for nil.
const CGFloat* CGColorGetComponents(const CGColorRef& color);
CGFloat CGColorGetAlpha(const CGColorRef& color);
// The pattern of a pattern colour; nil for any other colour and for nil.
CGPatternRef CGColorGetPattern(const CGColorRef& color);

// Colour gradients: colours at locations from 0 (the start) to 1 (the end),
// drawn by CGContextDrawLinearGradient and CGContextDrawRadialGradient.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

enum : uint32_t {
    kCGGradientDrawsBeforeStartLocation = 1 << 0,
    kCGGradientDrawsAfterEndLocation = 1 << 1,
};

class CGGradient : public NSObject {
public:
    struct Stop {
        CGFloat location;
        CGFloat rgba[4];  // straight, not premultiplied
    };
    explicit CGGradient(std::vector<Stop> stops) : stops_(std::move(stops)) {}

    // In increasing location.
    const std::vector<Stop>& stops() const { return stops_; }

    std::string className() const override { return "CGGradient"; }

private:
    std::vector<Stop> stops_;
};

// count colours of the space, each numberOfComponents + 1 values, at the
// given locations; with null locations the colours are spread evenly from 0
// to 1. nil for a nil or pattern space, no components or a count below 1.
[[nodiscard]] CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space,
                                                                const CGFloat components[], const CGFloat locations[],
                                                                std::size_t count);
// The same with colours (converted to RGB); nil when a colour is nil or a
// pattern, or when there is none.
[[nodiscard]] CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef& space,
                                                       const std::vector<CGColorRef>& colors,
                                                       const CGFloat locations[]);

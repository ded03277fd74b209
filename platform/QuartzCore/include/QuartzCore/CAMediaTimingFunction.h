// Timing functions: a cubic Bézier from (0, 0) to (1, 1) through two control
// points, mapping an animation's elapsed fraction (x) to its progress (y). x is
// solved for numerically; y may leave 0 to 1 when a control point does (an
// overshoot).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

inline constexpr NSStringConstant kCAMediaTimingFunctionLinear{"linear"};
inline constexpr NSStringConstant kCAMediaTimingFunctionEaseIn{"easeIn"};
inline constexpr NSStringConstant kCAMediaTimingFunctionEaseOut{"easeOut"};
inline constexpr NSStringConstant kCAMediaTimingFunctionEaseInEaseOut{"easeInEaseOut"};
inline constexpr NSStringConstant kCAMediaTimingFunctionDefault{"default"};

class CAMediaTimingFunction : public NSObject {
    struct Private {};

public:
    // One of the named functions: linear (0, 0, 1, 1), ease in (0.42, 0, 1, 1),
    // ease out (0, 0, 0.58, 1), ease in-out (0.42, 0, 0.58, 1) and default
    // (0.25, 0.1, 0.25, 1). Another name raises NSInvalidArgumentException.
    static std::shared_ptr<CAMediaTimingFunction> functionWithName(const std::string& name);
    // The curve through (c1x, c1y) and (c2x, c2y). The x values must lie in 0 to 1
    // (else x would not be a function of time): others raise NSInvalidArgumentException.
    static std::shared_ptr<CAMediaTimingFunction> functionWithControlPoints(float c1x, float c1y, float c2x, float c2y);

    // Point 0 is (0, 0), 1 and 2 the control points, 3 is (1, 1); another index
    // raises NSRangeException.
    CGPoint controlPointAtIndex(std::size_t index) const;
    // The progress at elapsed fraction x (clamped to 0 to 1).
    double evaluate(double x) const;

    std::string className() const override { return "CAMediaTimingFunction"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

    CAMediaTimingFunction(double c1x, double c1y, double c2x, double c2y, Private);

protected:
    bool equals(const NSObject& other) const override;

private:
    double c1x_, c1y_, c2x_, c2y_;
};

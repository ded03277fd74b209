/*
 * Maps a fraction of elapsed time to a fraction of progress along a cubic curve from (0, 0) to (1,
 * 1). The factories check the two inner control points, and evaluate relies on that check: it
 * solves the x curve for its parameter, then reads the y curve there. Equality and hash use the
 * same four coordinates.
 */
#include "QuartzCore/CAMediaTimingFunction.h"

#include <cmath>
#include <functional>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

namespace {

// One coordinate of the curve from 0 through a and b to 1, at parameter t.
double bezier(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// The derivative of bezier by t. With a = 0 and b = 1 it is 0 at both ends, where a Newton step
// would divide by zero.
double bezierSlope(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

}  // namespace

CAMediaTimingFunction::CAMediaTimingFunction(double c1x, double c1y, double c2x, double c2y, Private)
    : c1x_(c1x), c1y_(c1y), c2x_(c2x), c2y_(c2y) {}

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(const std::string& name) {
    if (kCAMediaTimingFunctionLinear == name) return functionWithControlPoints(0, 0, 1, 1);
    if (kCAMediaTimingFunctionEaseIn == name) return functionWithControlPoints(0.42f, 0, 1, 1);
    if (kCAMediaTimingFunctionEaseOut == name) return functionWithControlPoints(0, 0, 0.58f, 1);
    if (kCAMediaTimingFunctionEaseInEaseOut == name) return functionWithControlPoints(0.42f, 0, 0.58f, 1);
    if (kCAMediaTimingFunctionDefault == name) return functionWithControlPoints(0.25f, 0.1f, 0.25f, 1);
    NSException::raise(NSInvalidArgumentException, "no timing function is named \"" + name + "\"");
}

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y, float c2x,
                                                                                        float c2y) {
    // NaN fails both comparisons and is refused. Only x is bound to the unit range; y may go
    // beyond it, so the curve can overshoot.
    const auto inUnit = [](float x) { return x >= 0 && x <= 1; };
    if (!inUnit(c1x) || !inUnit(c2x) || !std::isfinite(c1y) || !std::isfinite(c2y)) {
        NSException::raise(NSInvalidArgumentException,
                           "a timing function's control points need x in 0 to 1 and a finite y");
    }
    return std::make_shared<CAMediaTimingFunction>(c1x, c1y, c2x, c2y, Private{});
}

CGPoint CAMediaTimingFunction::controlPointAtIndex(std::size_t index) const {
    switch (index) {
        case 0:
            return {0, 0};
        case 1:
            return {c1x_, c1y_};
        case 2:
            return {c2x_, c2y_};
        case 3:
            return {1, 1};
        default:
            NSException::raise(NSRangeException, "a timing function has control points 0 to 3");
    }
}

double CAMediaTimingFunction::evaluate(double x) const {
    // Written as a negation so that NaN also gives 0 and never enters the search.
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    // x(t) rises from 0 to 1 (the control points' x lie in 0 to 1), so t is
    // found by Newton's method, falling back to bisection where the slope is
    // flat or a step leaves the bracket.
    double low = 0, high = 1, t = x;
    for (int i = 0; i < 64; ++i) {
        const double error = bezier(c1x_, c2x_, t) - x;
        if (std::fabs(error) < 1e-12) break;
        if (error < 0) {
            low = t;
        } else {
            high = t;
        }
        // For the linear points and x = 0.25, the first t of 0.25 gives 0.15625, an error of
        // -0.09375; the slope of 1.125 moves t to about 0.333.
        const double slope = bezierSlope(c1x_, c2x_, t);
        // The -1 lies below any bracket, so a flat slope always ends in the bisection on the next
        // line.
        double next = slope > 1e-9 ? t - error / slope : -1;
        if (!(next > low && next < high)) next = (low + high) / 2;
        t = next;
    }
    return bezier(c1y_, c2y_, t);
}

std::shared_ptr<NSString> CAMediaTimingFunction::description() const {
    return NSStr("<CAMediaTimingFunction (" + std::to_string(c1x_) + ", " + std::to_string(c1y_) + ", " +
                 std::to_string(c2x_) + ", " + std::to_string(c2y_) + ")>");
}

// Mixes exactly the fields equals compares, so equal functions hash alike; a coordinate added to
// one must be added to the other.
std::size_t CAMediaTimingFunction::hash() const {
    const std::hash<double> h;
    return ((h(c1x_) * 31 + h(c1y_)) * 31 + h(c2x_)) * 31 + h(c2y_);
}

bool CAMediaTimingFunction::equals(const NSObject& other) const {
    const auto* function = dynamic_cast<const CAMediaTimingFunction*>(&other);
    return function && function->c1x_ == c1x_ && function->c1y_ == c1y_ && function->c2x_ == c2x_ &&
           function->c2y_ == c2y_;
}

/*
 * Does arithmetic on boxed property values by unpacking them into doubles, working entry by entry
 * and boxing the result again. sharedKind finds the kind common to the operands and settles
 * whether colours go through RGB; components and makeValue then switch on that kind, and their
 * unchecked casts depend on it. Transforms leave this path for the decomposing functions or, for
 * distances, for their raw matrix entries. Without a shared kind, interpolation picks one operand,
 * sums and differences give nil, and a distance is 0.
 */
#include "CAValueInterpolation.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "CATransform3DInterpolation.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSValue.h"
#include "QuartzCore/NSValue+CATransform3D.h"

namespace {

// Transforms are not lists of numbers: they go through CATransform3DInterpolation.h.
enum class Kind { Number, Point, Size, Rect, Color, Transform, Other };

// A value as a list of numbers, with what it takes to make the value back.
struct Components {
    Kind kind = Kind::Other;
    // Entries of c in use, such as 2 for a point; the arithmetic loops stop here.
    std::size_t count = 0;
    std::array<double, 4> c{};
    CGColorSpaceRef space;  // colours: the space the components are in
};

// The null test must come first, as the later tests dereference the value.
Kind kindOf(const id& value) {
    if (!value) return Kind::Other;
    if (value->valueKind() == NSValueKind::Number) return Kind::Number;
    if (const auto* boxed = dynamic_cast<const NSValue*>(value.get())) {
        if (boxed->holds(kCGPointObjCType)) return Kind::Point;
        if (boxed->holds(kCGSizeObjCType)) return Kind::Size;
        if (boxed->holds(kCGRectObjCType)) return Kind::Rect;
        if (boxed->holds(kCATransform3DObjCType)) return Kind::Transform;
        return Kind::Other;
    }
    if (const auto* color = dynamic_cast<const CGColor*>(value.get())) {
        // A pattern colour counts as Other, so interpolation switches it at the halfway point
        // instead of blending it.
        return color->pattern() ? Kind::Other : Kind::Color;
    }
    return Kind::Other;
}

// Colours keep their space when every colour shares it, else go through RGB.
bool sameColorSpace(const id& a, const id& b) {
    // Both values must already be known to be colours, since the casts are unchecked.
    return static_cast<const CGColor&>(*a).colorSpace()->model() ==
           static_cast<const CGColor&>(*b).colorSpace()->model();
}

// kind must be the one kindOf gave for this value. rgb matters only for colours, and a transform
// yields a count of 0.
Components components(const id& value, Kind kind, bool rgb) {
    Components result;
    result.kind = kind;
    switch (kind) {
        case Kind::Number:
            result.count = 1;
            result.c[0] = static_cast<const NSNumber&>(*value).doubleValue();
            break;
        case Kind::Point: {
            const CGPoint p = CGPointValue(static_cast<const NSValue&>(*value));
            result.count = 2;
            result.c = {p.x, p.y};
            break;
        }
        case Kind::Size: {
            const CGSize s = CGSizeValue(static_cast<const NSValue&>(*value));
            result.count = 2;
            result.c = {s.width, s.height};
            break;
        }
        case Kind::Rect: {
            const CGRect r = CGRectValue(static_cast<const NSValue&>(*value));
            result.count = 4;
            result.c = {r.origin.x, r.origin.y, r.size.width, r.size.height};
            break;
        }
        case Kind::Color: {
            const auto& color = static_cast<const CGColor&>(*value);
            if (rgb) {
                // The space is recorded along with the converted numbers, so that makeValue reads
                // them back in the space they were converted to.
                result.space = CGColorSpaceCreateDeviceRGB();
                result.count = 4;
                color.getRGBA(result.c.data());
            } else {
                result.space = color.colorSpace();
                result.count = color.components().size();
                for (std::size_t i = 0; i < result.count; ++i) result.c[i] = color.components()[i];
            }
            break;
        }
        case Kind::Transform:
        case Kind::Other:
            break;
    }
    return result;
}

id makeValue(const Components& v) {
    switch (v.kind) {
        case Kind::Number:
            // Whatever numeric type went in, the result is boxed as a double.
            return NSNumber::numberWithDouble(v.c[0]);
        case Kind::Point:
            return valueWithCGPoint({v.c[0], v.c[1]});
        case Kind::Size:
            return valueWithCGSize({v.c[0], v.c[1]});
        case Kind::Rect:
            return valueWithCGRect({{v.c[0], v.c[1]}, {v.c[2], v.c[3]}});
        case Kind::Color:
            // Only the entries in use are passed on, not the unused zeros after them.
            return std::make_shared<CGColor>(v.space, std::vector<CGFloat>(v.c.begin(), v.c.begin() + v.count));
        case Kind::Transform:
        case Kind::Other:
            break;
    }
    return nullptr;
}

// The kind two (or more) values share, Other when they differ; colours are
// combined in RGB unless they share their space.
CATransform3D transformOf(const id& value) { return CATransform3DValue(static_cast<const NSValue&>(*value)); }

// Each further value is compared with the first. rgb is written only when a kind is shared, so
// callers set it to false beforehand.
template <class... Values>
Kind sharedKind(bool& rgb, const id& first, const Values&... rest) {
    const Kind kind = kindOf(first);
    if (kind == Kind::Other || ((kindOf(rest) != kind) || ...)) return Kind::Other;
    // The kind test short-circuits, which keeps sameColorSpace from casting values that are not
    // colours.
    rgb = kind == Kind::Color && !(sameColorSpace(first, rest) && ...);
    return kind;
}

}  // namespace

id CAInterpolateValues(const id& from, const id& to, double t) {
    // At either end the operand itself is returned, exact and not reboxed, even when the kinds
    // differ.
    if (t == 0) return from;
    if (t == 1) return to;
    bool rgb = false;
    const Kind kind = sharedKind(rgb, from, to);
    if (kind == Kind::Other) return t < 0.5 ? from : to;
    if (kind == Kind::Transform) {
        return valueWithCATransform3D(CATransform3DInterpolate(transformOf(from), transformOf(to), t));
    }
    Components a = components(from, kind, rgb);
    const Components b = components(to, kind, rgb);
    // t is not clamped: from 10 to 20, 0.25 gives 12.5 and an overshoot of 1.2 gives 22.
    for (std::size_t i = 0; i < a.count; ++i) a.c[i] += (b.c[i] - a.c[i]) * t;
    return makeValue(a);
}

namespace {

// Computes a + sign * b, so one loop serves both sums and differences.
id combine(const id& a, const id& b, double sign) {
    bool rgb = false;
    const Kind kind = sharedKind(rgb, a, b);
    // Transforms do not add up entry by entry.
    if (kind == Kind::Other || kind == Kind::Transform) return nullptr;
    Components sum = components(a, kind, rgb);
    const Components other = components(b, kind, rgb);
    for (std::size_t i = 0; i < sum.count; ++i) sum.c[i] += sign * other.c[i];
    return makeValue(sum);
}

}  // namespace

id CAAddValues(const id& a, const id& b) { return combine(a, b, 1); }

id CASubtractValues(const id& a, const id& b) { return combine(a, b, -1); }

double CAValueDistance(const id& a, const id& b) {
    bool rgb = false;
    const Kind kind = sharedKind(rgb, a, b);
    // Equal values also give 0, so a caller cannot tell them from values that do not compare.
    if (kind == Kind::Other) return 0;
    if (kind == Kind::Transform) {
        // The length of the difference of the matrices, entry by entry.
        std::array<double, 16> p, q;
        // The copies below need the matrix to be exactly sixteen doubles.
        static_assert(sizeof(CATransform3D) == sizeof(p));
        const CATransform3D x = transformOf(a), y = transformOf(b);
        std::memcpy(p.data(), &x, sizeof(p));
        std::memcpy(q.data(), &y, sizeof(q));
        double sum = 0;
        for (std::size_t i = 0; i < p.size(); ++i) sum += (q[i] - p[i]) * (q[i] - p[i]);
        return std::sqrt(sum);
    }
    const Components x = components(a, kind, rgb);
    const Components y = components(b, kind, rgb);
    double sum = 0;
    // Points (0, 0) and (3, 4) sum to 9 + 16 = 25, a distance of 5.
    for (std::size_t i = 0; i < x.count; ++i) sum += (y.c[i] - x.c[i]) * (y.c[i] - x.c[i]);
    return std::sqrt(sum);
}

id CACatmullRomValue(const id& p0, const id& p1, const id& p2, const id& p3, double t) {
    bool rgb = false;
    const Kind kind = sharedKind(rgb, p0, p1, p2, p3);
    // p1 and p2 may still share a kind when a neighbour differs, and then they blend in a straight
    // line.
    if (kind == Kind::Other) return CAInterpolateValues(p1, p2, t);
    if (t == 0) return p1;
    if (t == 1) return p2;
    if (kind == Kind::Transform) {
        return valueWithCATransform3D(
            CATransform3DCatmullRom(transformOf(p0), transformOf(p1), transformOf(p2), transformOf(p3), t));
    }
    const Components a = components(p0, kind, rgb);
    Components b = components(p1, kind, rgb);
    const Components c = components(p2, kind, rgb);
    const Components d = components(p3, kind, rgb);
    const double t2 = t * t, t3 = t2 * t;
    for (std::size_t i = 0; i < b.count; ++i) {
        const double v0 = a.c[i], v1 = b.c[i], v2 = c.c[i], v3 = d.c[i];
        // Passes through v1 at t = 0 and v2 at t = 1, with slope (v2 - v0) / 2 at the start. For
        // 0, 0, 10, 0 at t = 0.5 it gives 0.5 * (5 + 10 - 3.75) = 5.625. Writing over b is fine
        // because v1 was read first.
        b.c[i] =
            0.5 * (2 * v1 + (v2 - v0) * t + (2 * v0 - 5 * v1 + 4 * v2 - v3) * t2 + (3 * v1 - v0 - 3 * v2 + v3) * t3);
    }
    return makeValue(b);
}

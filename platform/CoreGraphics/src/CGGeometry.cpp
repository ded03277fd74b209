/*
 * Works on rectangles of origin and size, where a negative size is allowed and an infinite origin
 * marks the null rectangle. Most operations deal with null first, then pass the input through
 * CGRectStandardize so that later arithmetic can rely on the origin being the minimum corner.
 * Union and intersection are built from the edge getters, and the intersection test is built on
 * the intersection. The functions take rectangles by value and share no state beyond the two
 * constants.
 */
#include "CoreGraphics/CGGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

const CGRect CGRectNull{{std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};
// The far edges are -DBL_MAX / 2 + DBL_MAX = DBL_MAX / 2, so edges and origin stay finite and this
// rectangle is not mistaken for null.
const CGRect CGRectInfinite{{-DBL_MAX / 2, -DBL_MAX / 2}, {DBL_MAX, DBL_MAX}};

// One infinite coordinate of either sign is enough; the size is not looked at.
bool CGRectIsNull(CGRect rect) { return std::isinf(rect.origin.x) || std::isinf(rect.origin.y); }

// Turns negative sizes into positive ones covering the same area: x 10 with width -4 becomes x 6
// with width 4. A null input comes back as CGRectNull itself, whatever its size was.
CGRect CGRectStandardize(CGRect rect) {
    if (CGRectIsNull(rect)) {
        return CGRectNull;
    }
    if (rect.size.width < 0) {
        // The origin has to move while the width is still negative; after the sign change it would
        // move the wrong way.
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

// Compares the area covered, so x 10 with width -4 equals x 6 with width 4. Two nulls are equal
// even if their stored values differ.
bool CGRectEqualToRect(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) {
        return CGRectIsNull(a) && CGRectIsNull(b);
    }
    return CGRectStandardize(a) == CGRectStandardize(b);
}

CGFloat CGRectGetMinX(CGRect rect) { return CGRectStandardize(rect).origin.x; }
CGFloat CGRectGetMinY(CGRect rect) { return CGRectStandardize(rect).origin.y; }
CGFloat CGRectGetMaxX(CGRect rect) {
    CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width;
}
CGFloat CGRectGetMaxY(CGRect rect) {
    CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidX(CGRect rect) {
    CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect rect) {
    CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height / 2;
}
// Taking the absolute value gives the standardized width without moving the origin.
CGFloat CGRectGetWidth(CGRect rect) { return std::fabs(rect.size.width); }
CGFloat CGRectGetHeight(CGRect rect) { return std::fabs(rect.size.height); }

// A negative size is not empty, since it still covers an area once standardized.
bool CGRectIsEmpty(CGRect rect) { return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0; }

bool CGRectIsInfinite(CGRect rect) { return rect == CGRectInfinite; }

// Rounds the edges outwards, not the size: x 1.2 with width 2.5 spans 1.2 to 3.7, which becomes 1
// to 4, width 3.
CGRect CGRectIntegral(CGRect rect) {
    if (CGRectIsNull(rect)) {
        return CGRectNull;
    }
    CGRect r = CGRectStandardize(rect);
    CGFloat minX = std::floor(r.origin.x);
    CGFloat minY = std::floor(r.origin.y);
    CGFloat maxX = std::ceil(r.origin.x + r.size.width);
    CGFloat maxY = std::ceil(r.origin.y + r.size.height);
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

// Moves each edge inwards, or outwards for negative amounts. A width of 10 with dx 4 leaves 2, and
// dx 5 leaves a zero-width rectangle that is still not null.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(rect)) {
        return CGRectNull;
    }
    CGRect r = CGRectStandardize(rect);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // An over-inset must end here as null: a negative size passed on would be standardized into a
    // positive area by the next call.
    if (r.size.width < 0 || r.size.height < 0) {
        return CGRectNull;
    }
    return r;
}

CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(rect)) {
        return CGRectNull;
    }
    CGRect r = CGRectStandardize(rect);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

// Null is the neutral element, so a union can be accumulated starting from CGRectNull. Otherwise
// the result also covers the gap between the two: 0 to 2 and 5 to 6 give 0 to 6.
CGRect CGRectUnion(CGRect a, CGRect b) {
    if (CGRectIsNull(a)) {
        return CGRectStandardize(b);
    }
    if (CGRectIsNull(b)) {
        return CGRectStandardize(a);
    }
    CGFloat minX = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat minY = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat maxX = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat maxY = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) {
        return CGRectNull;
    }
    CGFloat minX = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat minY = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat maxX = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat maxY = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that merely share an edge or corner have no common area and give null, not a
    // zero-size rectangle.
    if (maxX <= minX || maxY <= minY) {
        return CGRectNull;
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

bool CGRectIntersectsRect(CGRect a, CGRect b) { return !CGRectIsNull(CGRectIntersection(a, b)); }

// The minimum edges belong to the rectangle and the maximum edges do not, so a point on the border
// between two adjacent rectangles lies in one of them.
bool CGRectContainsPoint(CGRect rect, CGPoint point) {
    if (CGRectIsNull(rect)) {
        return false;
    }
    return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) && point.y >= CGRectGetMinY(rect) &&
           point.y < CGRectGetMaxY(rect);
}

// Edges may coincide, unlike in the point test, so a non-null rectangle contains itself.
bool CGRectContainsRect(CGRect rect, CGRect inner) {
    if (CGRectIsNull(rect) || CGRectIsNull(inner)) {
        return false;
    }
    return CGRectGetMinX(inner) >= CGRectGetMinX(rect) && CGRectGetMaxX(inner) <= CGRectGetMaxX(rect) &&
           CGRectGetMinY(inner) >= CGRectGetMinY(rect) && CGRectGetMaxY(inner) <= CGRectGetMaxY(rect);
}

// Cuts a strip off the given edge. With x 0, width 10 and amount 3, the maximum-x edge gives a
// slice at x 7 of width 3 and a remainder at x 0 of width 7. Either output pointer may be null.
void CGRectDivide(CGRect rect, CGRect* slice, CGRect* remainder, CGFloat amount, CGRectEdge edge) {
    CGRect r = CGRectStandardize(rect);
    CGRect s = r;
    CGRect rest = r;
    if (CGRectIsNull(r)) {
        s = rest = CGRectNull;
    } else if (edge == CGRectMinXEdge || edge == CGRectMaxXEdge) {
        // std::clamp needs its lower bound not above its upper one, which holds because r is
        // standardized. An amount beyond the width gives the whole rectangle as the slice and a
        // zero-width remainder.
        CGFloat cut = std::clamp(amount, CGFloat{0}, r.size.width);
        s.size.width = cut;
        rest.size.width = r.size.width - cut;
        if (edge == CGRectMinXEdge) {
            rest.origin.x += cut;
        } else {
            s.origin.x = r.origin.x + r.size.width - cut;
        }
    } else {
        CGFloat cut = std::clamp(amount, CGFloat{0}, r.size.height);
        s.size.height = cut;
        rest.size.height = r.size.height - cut;
        if (edge == CGRectMinYEdge) {
            rest.origin.y += cut;
        } else {
            s.origin.y = r.origin.y + r.size.height - cut;
        }
    }
    if (slice) {
        *slice = s;
    }
    if (remainder) {
        *remainder = rest;
    }
}

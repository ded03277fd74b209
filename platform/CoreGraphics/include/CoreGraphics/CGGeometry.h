// Points, sizes and rectangles in points (a point is 1/scale of a screen's
// pixels). Plain values that compare member by member.
//
// A rectangle may have a negative width or height; the functions below work on
// its standardised form (positive size, origin at the smallest corner), as the
// phone does. The null rectangle (CGRectNull, origin at infinity) stands for
// "no rectangle": the intersection of rectangles that do not meet. Areas are
// half-open: a rectangle holds its minimum edges and not its maximum ones, so
// rectangles that only touch do not intersect.
#pragma once

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

// The edges CGRectDivide cuts from.
enum CGRectEdge { CGRectMinXEdge, CGRectMinYEdge, CGRectMaxXEdge, CGRectMaxYEdge };

inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) { return {width, height}; }
inline constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return {{x, y}, {width, height}};
}

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
// Origin (+inf, +inf), size zero.
extern const CGRect CGRectNull;
// The rectangle that holds every point: origin (-DBL_MAX / 2, -DBL_MAX / 2),
// size (DBL_MAX, DBL_MAX).
extern const CGRect CGRectInfinite;

inline constexpr bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a == b; }
inline constexpr bool CGSizeEqualToSize(CGSize a, CGSize b) { return a == b; }
// Equal when both are null, or when their standardised forms are equal.
bool CGRectEqualToRect(CGRect a, CGRect b);

CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMidX(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMidY(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
// The absolute width and height.
CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);

// True for the null rectangle.
bool CGRectIsNull(CGRect rect);
// True for the null rectangle and for rectangles of zero width or height.
bool CGRectIsEmpty(CGRect rect);
bool CGRectIsInfinite(CGRect rect);

// The same area with a positive width and height.
CGRect CGRectStandardize(CGRect rect);
// The smallest rectangle of whole numbers holding the rectangle: the origin
// rounded down, the far edges rounded up. Null stays null.
CGRect CGRectIntegral(CGRect rect);
// Moves each side inwards by dx (left and right) and dy (top and bottom);
// negative values grow it. Null when the result has a negative size.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy);
CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy);
// The smallest rectangle holding both; a null argument gives the other.
CGRect CGRectUnion(CGRect a, CGRect b);
// The common area; null when the rectangles do not intersect.
CGRect CGRectIntersection(CGRect a, CGRect b);
bool CGRectIntersectsRect(CGRect a, CGRect b);
// Whether the point lies in the half-open area of the rectangle.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
// Whether inner lies wholly within rect (edges included). False for null rectangles.
bool CGRectContainsRect(CGRect rect, CGRect inner);
// Cuts a slice of the given amount (clamped to the rectangle's extent) from
// the edge; the rest is the remainder. Both are standardised.
void CGRectDivide(CGRect rect, CGRect* slice, CGRect* remainder, CGFloat amount, CGRectEdge edge);

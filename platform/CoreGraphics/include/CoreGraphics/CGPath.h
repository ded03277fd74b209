// Paths: sequences of subpaths made of lines and quadratic and cubic Bézier
// curves. Arcs, ellipses and rounded rectangles are stored as the cubic curves
// that approximate them. Every function that takes a transform (may be null)
// applies it to the points before they are stored.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

enum CGPathElementType {
    kCGPathElementMoveToPoint,
    kCGPathElementAddLineToPoint,
    kCGPathElementAddQuadCurveToPoint,
    kCGPathElementAddCurveToPoint,
    kCGPathElementCloseSubpath,
};

// One element: its type and its points (1 for a move or line, 2 for a
// quadratic curve, 3 for a cubic curve, none for a close).
struct CGPathElement {
    CGPathElementType type;
    const CGPoint* points;
};

// The fill rules: a point is inside where the path winds around it a non-zero
// number of times, or an odd number of times.
enum CGPathFillRule { kCGPathFillRuleWinding, kCGPathFillRuleEvenOdd };

class CGPath : public NSObject {
public:
    struct Element {
        CGPathElementType type;
        CGPoint points[3];
        bool operator==(const Element& other) const;
    };

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // The end point of the last element; the subpath's start after a close.
    // CGPointZero for an empty path.
    CGPoint currentPoint() const;
    // Whether the point lies in the area the path encloses under the rule
    // (each subpath closed implicitly).
    bool containsPoint(CGPoint point, CGPathFillRule rule) const;

    std::string className() const override { return "CGPath"; }

protected:
    bool equals(const NSObject& other) const override;

    std::vector<Element> elements_;
    // Where the open subpath started.
    CGPoint subpathStart_;
    friend class CGMutablePath;
};

class CGMutablePath : public CGPath {
public:
    void moveTo(CGPoint p);
    // A line from the current point; a move when the path is empty.
    void lineTo(CGPoint p);
    void quadCurveTo(CGPoint control, CGPoint end);
    void curveTo(CGPoint control1, CGPoint control2, CGPoint end);
    void closeSubpath();
    // Appends the elements of another path, each point transformed.
    void append(const CGPath& path, const CGAffineTransform* transform);

    std::string className() const override { return "CGMutablePath"; }
};

[[nodiscard]] CGMutablePathRef CGPathCreateMutable();
// Copies; nil for nil.
[[nodiscard]] CGPathRef CGPathCreateCopy(const CGPathRef& path);
[[nodiscard]] CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef& path);
[[nodiscard]] CGPathRef CGPathCreateCopyByTransformingPath(const CGPathRef& path, const CGAffineTransform* transform);
[[nodiscard]] CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform);
[[nodiscard]] CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform);

void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
void CGPathCloseSubpath(const CGMutablePathRef& path);
// A closed subpath of the rectangle's four corners, counter-clockwise from its
// minimum corner in a y-up space.
void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect);
void CGPathAddRects(const CGMutablePathRef& path, const CGAffineTransform* m, const CGRect rects[], std::size_t count);
void CGPathAddLines(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPoint points[],
                    std::size_t count);
// A closed ellipse that fits the rectangle.
void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect);
// A rectangle whose corners are quarter ellipses of the given width and height.
// Raises NSInvalidArgumentException when a corner is negative or larger than
// half the rectangle's side.
void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect, CGFloat cornerWidth,
                          CGFloat cornerHeight);
// An arc of the circle around (x, y) from startAngle to endAngle (radians from
// the x axis towards the y axis), with decreasing angles when clockwise is
// true. A line joins the current point to the arc's start; an empty path
// moves there.
void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
// An arc of the given radius tangent to the line from the current point to
// (x1, y1) and to the line from (x1, y1) to (x2, y2), joined to the current
// point by a line. A line to (x1, y1) when the points are in a line or the
// radius is zero. Raises NSInternalInconsistencyException on an empty path.
void CGPathAddArcToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius);
void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other);

bool CGPathIsEmpty(const CGPathRef& path);
bool CGPathEqualToPath(const CGPathRef& a, const CGPathRef& b);
CGPoint CGPathGetCurrentPoint(const CGPathRef& path);
// The smallest rectangle holding every point of the path, control points
// included; null for an empty path.
CGRect CGPathGetBoundingBox(const CGPathRef& path);
// The smallest rectangle holding the path's curves themselves; null for an
// empty path.
CGRect CGPathGetPathBoundingBox(const CGPathRef& path);
// Whether the point (transformed first) lies in the area filled under the
// even-odd rule when eoFill is true, else the winding rule.
bool CGPathContainsPoint(const CGPathRef& path, const CGAffineTransform* m, CGPoint point, bool eoFill);
// Calls the function with each element in order.
void CGPathApply(const CGPathRef& path, const std::function<void(const CGPathElement&)>& function);

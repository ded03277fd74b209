/*
 * Stores a path as a list of move, line, curve and close elements, builds shapes from them and
 * answers geometric queries. The CGPathAdd functions transform their points up front and append
 * through CGMutablePath, so stored points are already in the path's final space. Arcs, ellipses
 * and rounded corners all become cubic curves in addArcCurves. Hit testing and the tight bounding
 * box walk the path through forEachSegment, which supplies start points and closing lines.
 * CGMutablePath also keeps the start of the latest subpath, since that is the current point after
 * a close.
 */
#include "CoreGraphics/CGPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Foundation/NSException.h"

namespace {

// A null transform means identity throughout the path functions.
CGPoint apply(const CGAffineTransform* m, CGPoint p) { return m ? CGPointApplyAffineTransform(p, *m) : p; }

// Tells how many entries of an element's points are meaningful; loops over points stop here. The
// end point is the last of them, at index count - 1, except for a close, which has none.
int pointCount(CGPathElementType type) {
    switch (type) {
        case kCGPathElementMoveToPoint:
        case kCGPathElementAddLineToPoint:
            return 1;
        case kCGPathElementAddQuadCurveToPoint:
            return 2;
        case kCGPathElementAddCurveToPoint:
            return 3;
        case kCGPathElementCloseSubpath:
            return 0;
    }
    return 0;
}

// The cubic curves of an arc of the circle around center, sweeping by sweep
// radians from start (at most a quarter turn per curve), each point
// transformed by m.
void addArcCurves(CGMutablePath& path, const CGAffineTransform* m, CGPoint center, CGFloat radius, CGFloat start,
                  CGFloat sweep) {
    // The small tolerance keeps rounding from adding a curve when the sweep is a whole number of
    // quarter turns: a full turn gives 4 curves, not 5. The minimum of 1 covers very small sweeps
    // and avoids dividing by zero below.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    CGFloat step = sweep / segments;
    // The standard handle length for approximating an arc by a cubic, as a fraction of the radius;
    // for a quarter turn it is about 0.5523. It takes the sign of step, so a negative sweep turns
    // the handles the other way.
    CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
    CGFloat angle = start;
    for (int i = 0; i < segments; ++i) {
        CGFloat next = angle + step;
        CGPoint p0{center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
        CGPoint p3{center.x + radius * std::cos(next), center.y + radius * std::sin(next)};
        // The control points lie on the tangents at both ends, which makes neighbouring curves
        // join smoothly. Transforming just the control and end points is enough, because an affine
        // map of a Bézier curve is the curve of the mapped points.
        CGPoint p1{p0.x - k * radius * std::sin(angle), p0.y + k * radius * std::cos(angle)};
        CGPoint p2{p3.x + k * radius * std::sin(next), p3.y - k * radius * std::cos(next)};
        // The arc's starting point is not added, so the caller must already have moved or drawn to
        // it.
        path.curveTo(apply(m, p1), apply(m, p2), apply(m, p3));
        angle = next;
    }
}

// The start point, the curve's points and its kind (degree 1 to 3) of each
// drawing element, in order, with a closing line at each subpath's end.
struct Segment {
    int degree;
    // p[0] is the start and p[degree] the end; entries beyond that are unused.
    CGPoint p[4];
};

// Walks the elements while tracking the current point, because an element stores its own points
// but not where it begins. Open subpaths are closed too, as filling requires, so the callback sees
// closed outlines.
template <typename F>
void forEachSegment(const CGPath& path, F&& f) {
    CGPoint current{}, start{};
    bool open = false;
    auto close = [&] {
        // No closing line is produced when the subpath already ends at its start, which would be a
        // segment of zero length. That also makes the last close() harmless after an explicit
        // close element.
        if (open && current != start) {
            f(Segment{1, {current, start}});
        }
        current = start;  // a segment after a close starts a new subpath there
    };
    for (const auto& e : path.elements()) {
        switch (e.type) {
            case kCGPathElementMoveToPoint:
                // The previous subpath has to be closed before start is overwritten with the new
                // one.
                close();
                current = start = e.points[0];
                open = true;
                break;
            case kCGPathElementAddLineToPoint:
                f(Segment{1, {current, e.points[0]}});
                current = e.points[0];
                break;
            case kCGPathElementAddQuadCurveToPoint:
                f(Segment{2, {current, e.points[0], e.points[1]}});
                current = e.points[1];
                break;
            case kCGPathElementAddCurveToPoint:
                f(Segment{3, {current, e.points[0], e.points[1], e.points[2]}});
                current = e.points[2];
                break;
            case kCGPathElementCloseSubpath:
                close();
                break;
        }
    }
    close();
}

// Evaluates the curve in Bernstein form; t = 0 gives p[0] and t = 1 gives p[degree].
CGPoint pointOn(const Segment& s, CGFloat t) {
    CGFloat u = 1 - t;
    switch (s.degree) {
        case 1:
            return {u * s.p[0].x + t * s.p[1].x, u * s.p[0].y + t * s.p[1].y};
        case 2:
            return {u * u * s.p[0].x + 2 * u * t * s.p[1].x + t * t * s.p[2].x,
                    u * u * s.p[0].y + 2 * u * t * s.p[1].y + t * t * s.p[2].y};
        default:
            return {u * u * u * s.p[0].x + 3 * u * u * t * s.p[1].x + 3 * u * t * t * s.p[2].x + t * t * t * s.p[3].x,
                    u * u * u * s.p[0].y + 3 * u * u * t * s.p[1].y + 3 * u * t * t * s.p[2].y + t * t * t * s.p[3].y};
    }
}

// The parameters in (0, 1) where one coordinate of the curve has a zero
// derivative.
std::vector<CGFloat> extremaOf(const Segment& s, CGFloat CGPoint::*axis) {
    std::vector<CGFloat> roots;
    if (s.degree == 2) {
        // The derivative of a quadratic is linear and vanishes at (p0 - p1) / d. For values 0, 10,
        // 0, d is -20 and t is 0.5. If d is 0 the coordinate changes at a constant rate and has no
        // turning point.
        CGFloat d = s.p[0].*axis - 2 * s.p[1].*axis + s.p[2].*axis;
        if (d != 0) {
            roots.push_back((s.p[0].*axis - s.p[1].*axis) / d);
        }
    } else if (s.degree == 3) {
        // The derivative over 3: a·t² + b·t + c.
        CGFloat p0 = s.p[0].*axis, p1 = s.p[1].*axis, p2 = s.p[2].*axis, p3 = s.p[3].*axis;
        CGFloat a = -p0 + 3 * p1 - 3 * p2 + p3;
        CGFloat b = 2 * (p0 - 2 * p1 + p2);
        CGFloat c = p1 - p0;
        // With a practically zero the derivative is linear, and the quadratic formula would divide
        // by almost nothing.
        if (std::fabs(a) < 1e-12) {
            if (b != 0) {
                roots.push_back(-c / b);
            }
        } else {
            CGFloat disc = b * b - 4 * a * c;
            // A negative discriminant means this coordinate never turns back. A zero one yields
            // the same root twice, which does no harm when the points feed a bounding box.
            if (disc >= 0) {
                CGFloat root = std::sqrt(disc);
                roots.push_back((-b + root) / (2 * a));
                roots.push_back((-b - root) / (2 * a));
            }
        }
    }
    // The negated form of the test also drops NaN, which fails both comparisons. The ends 0 and 1
    // are left out because the bounding box adds them itself.
    std::erase_if(roots, [](CGFloat t) { return !(t > 0 && t < 1); });
    return roots;
}

// Starts inside out, with minima at plus infinity and maxima at minus infinity, so the first point
// sets all four sides.
struct Bounds {
    CGFloat minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    void add(CGPoint p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // With no point added minX still exceeds maxX and the result is null; a single point gives a
    // zero-size rectangle that is not null.
    CGRect rect() const { return minX > maxX ? CGRectNull : CGRect{{minX, minY}, {maxX - minX, maxY - minY}}; }
};

}  // namespace

bool CGPath::Element::operator==(const Element& other) const {
    if (type != other.type) {
        return false;
    }
    // Entries past the element's point count carry no meaning and must not affect equality.
    for (int i = 0; i < pointCount(type); ++i) {
        if (points[i] != other.points[i]) {
            return false;
        }
    }
    return true;
}

CGPoint CGPath::currentPoint() const {
    if (elements_.empty()) {
        return CGPointZero;
    }
    const Element& last = elements_.back();
    // A close has no points, so the index below would be -1; the pen is back at the subpath's
    // start instead.
    if (last.type == kCGPathElementCloseSubpath) {
        return subpathStart_;
    }
    return last.points[pointCount(last.type) - 1];
}

// Casts a ray towards +x and counts the edges it meets. In a square from (0,0) to (10,10), the
// point (5,5) meets just the side at x 10, giving one crossing and a winding of 1 or -1 depending
// on direction.
bool CGPath::containsPoint(CGPoint point, CGPathFillRule rule) const {
    int winding = 0;
    int crossings = 0;
    auto edge = [&](CGPoint a, CGPoint b) {
        // A ray towards +x; edges count half-open in y so that shared vertices count once.
        if ((a.y <= point.y) == (b.y <= point.y)) {
            return;
        }
        // Horizontal edges never reach this division, since both their ends fall on the same side
        // in the test above.
        CGFloat x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x > point.x) {
            ++crossings;
            winding += b.y > a.y ? 1 : -1;
        }
    };
    // Curves are tested as 32 straight chords, so a point very close to a curve is judged by the
    // chord and not by the exact curve.
    constexpr int kSteps = 32;
    forEachSegment(*this, [&](const Segment& s) {
        if (s.degree == 1) {
            edge(s.p[0], s.p[1]);
            return;
        }
        CGPoint previous = s.p[0];
        for (int i = 1; i <= kSteps; ++i) {
            CGPoint next = pointOn(s, static_cast<CGFloat>(i) / kSteps);
            edge(previous, next);
            previous = next;
        }
    });
    // The rules differ where outlines overlap: inside two nested circles drawn in the same
    // direction the winding is 2, which is inside, while 2 crossings are even and count as
    // outside.
    return rule == kCGPathFillRuleEvenOdd ? (crossings % 2) == 1 : winding != 0;
}

// Compares the element lists in order, so the same outline drawn from another corner or in the
// other direction is not equal.
bool CGPath::equals(const NSObject& other) const {
    auto* path = dynamic_cast<const CGPath*>(&other);
    return path && path->elements_ == elements_;
}

// The remembered start is what currentPoint returns once this subpath is closed.
void CGMutablePath::moveTo(CGPoint p) {
    elements_.push_back({kCGPathElementMoveToPoint, {p}});
    subpathStart_ = p;
}

// On an empty path the line becomes a move, so a path never begins with a segment lacking a start
// point. The curve methods below keep the same rule by moving to their first control point.
void CGMutablePath::lineTo(CGPoint p) {
    if (elements_.empty()) {
        moveTo(p);
        return;
    }
    elements_.push_back({kCGPathElementAddLineToPoint, {p}});
}

void CGMutablePath::quadCurveTo(CGPoint control, CGPoint end) {
    if (elements_.empty()) {
        moveTo(control);
    }
    elements_.push_back({kCGPathElementAddQuadCurveToPoint, {control, end}});
}

void CGMutablePath::curveTo(CGPoint control1, CGPoint control2, CGPoint end) {
    if (elements_.empty()) {
        moveTo(control1);
    }
    elements_.push_back({kCGPathElementAddCurveToPoint, {control1, control2, end}});
}

// Closing an empty path or closing twice in a row adds nothing.
void CGMutablePath::closeSubpath() {
    if (!elements_.empty() && elements_.back().type != kCGPathElementCloseSubpath) {
        elements_.push_back({kCGPathElementCloseSubpath, {}});
    }
}

void CGMutablePath::append(const CGPath& path, const CGAffineTransform* transform) {
    const std::vector<Element> source = path.elements_;  // the path may be this one
    for (const auto& e : source) {
        Element copy = e;
        for (int i = 0; i < pointCount(e.type); ++i) {
            copy.points[i] = apply(transform, e.points[i]);
        }
        // Elements are pushed directly instead of through moveTo, so the subpath start must be
        // updated here, in transformed coordinates; otherwise currentPoint would be wrong after an
        // appended close.
        if (copy.type == kCGPathElementMoveToPoint) {
            subpathStart_ = copy.points[0];
        }
        elements_.push_back(copy);
    }
}

CGMutablePathRef CGPathCreateMutable() { return std::make_shared<CGMutablePath>(); }

// The copy has its own element list, so later changes to a mutable source do not show in it.
CGPathRef CGPathCreateCopy(const CGPathRef& path) { return CGPathCreateMutableCopy(path); }

CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef& path) {
    if (!path) {
        return nullptr;
    }
    auto copy = std::make_shared<CGMutablePath>();
    copy->append(*path, nullptr);
    return copy;
}

CGPathRef CGPathCreateCopyByTransformingPath(const CGPathRef& path, const CGAffineTransform* transform) {
    if (!path) {
        return nullptr;
    }
    auto copy = std::make_shared<CGMutablePath>();
    copy->append(*path, transform);
    return copy;
}

CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform) {
    auto path = CGPathCreateMutable();
    CGPathAddRect(path, transform, rect);
    return path;
}

CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform) {
    auto path = CGPathCreateMutable();
    CGPathAddEllipseInRect(path, transform, rect);
    return path;
}

// This and the following add functions dereference path directly, so it must not be null.
void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    path->moveTo(apply(m, {x, y}));
}

void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    path->lineTo(apply(m, {x, y}));
}

void CGPathAddQuadCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y) {
    path->quadCurveTo(apply(m, {cpx, cpy}), apply(m, {x, y}));
}

void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
    path->curveTo(apply(m, {cp1x, cp1y}), apply(m, {cp2x, cp2y}), apply(m, {x, y}));
}

void CGPathCloseSubpath(const CGMutablePathRef& path) { path->closeSubpath(); }

// Draws three sides and leaves the fourth to the close. Corners are transformed one by one, so a
// rotation or skew gives the right parallelogram.
void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect) {
    CGRect r = CGRectStandardize(rect);
    CGFloat maxX = r.origin.x + r.size.width, maxY = r.origin.y + r.size.height;
    path->moveTo(apply(m, r.origin));
    path->lineTo(apply(m, {maxX, r.origin.y}));
    path->lineTo(apply(m, {maxX, maxY}));
    path->lineTo(apply(m, {r.origin.x, maxY}));
    path->closeSubpath();
}

void CGPathAddRects(const CGMutablePathRef& path, const CGAffineTransform* m, const CGRect rects[], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        CGPathAddRect(path, m, rects[i]);
    }
}

void CGPathAddLines(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPoint points[],
                    std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The first point starts a new subpath, even when the path already has a current point;
        // the lines are not closed at the end.
        if (i == 0) {
            path->moveTo(apply(m, points[i]));
        } else {
            path->lineTo(apply(m, points[i]));
        }
    }
}

void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect) {
    CGRect r = CGRectStandardize(rect);
    // Maps the unit circle onto the rectangle. For a 10 by 4 rectangle at the origin the scales
    // are 5 and 2 and the centre is (5, 2), so the drawing starts at (10, 2).
    CGAffineTransform unit = CGAffineTransformMake(r.size.width / 2, 0, 0, r.size.height / 2,
                                                   r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    // The order matters: the circle is first fitted to the rectangle and then the caller's
    // transform is applied.
    CGAffineTransform full = m ? CGAffineTransformConcat(unit, *m) : unit;
    path->moveTo(apply(&full, {1, 0}));
    addArcCurves(*path, &full, {0, 0}, 1, 0, 2 * std::numbers::pi);
    path->closeSubpath();
}

void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect, CGFloat cornerWidth,
                          CGFloat cornerHeight) {
    CGRect r = CGRectStandardize(rect);
    // Two corners share each side, so a corner may take at most half of it. At exactly half the
    // straight parts shrink to zero length.
    if (cornerWidth < 0 || cornerHeight < 0 || 2 * cornerWidth > r.size.width || 2 * cornerHeight > r.size.height) {
        NSException::raise(NSInvalidArgumentException, "CGPathAddRoundedRect: corner size does not fit the rectangle");
    }
    if (cornerWidth == 0 || cornerHeight == 0) {
        CGPathAddRect(path, m, r);
        return;
    }
    CGFloat minX = r.origin.x, minY = r.origin.y;
    CGFloat maxX = minX + r.size.width, maxY = minY + r.size.height;
    // Each corner is a quarter of the unit circle scaled to the corner's size.
    auto corner = [&](CGFloat cx, CGFloat cy, CGFloat start) {
        CGAffineTransform local = CGAffineTransformMake(cornerWidth, 0, 0, cornerHeight, cx, cy);
        CGAffineTransform full = m ? CGAffineTransformConcat(local, *m) : local;
        addArcCurves(*path, &full, {0, 0}, 1, start, std::numbers::pi / 2);
    };
    // Goes round from the minimum-y side in order of growing angle. Each move or line must end
    // exactly where the next corner's arc begins, because addArcCurves does not add its own start.
    // The close draws the last side, along minY.
    path->moveTo(apply(m, {maxX - cornerWidth, minY}));
    corner(maxX - cornerWidth, minY + cornerHeight, -std::numbers::pi / 2);
    path->lineTo(apply(m, {maxX, maxY - cornerHeight}));
    corner(maxX - cornerWidth, maxY - cornerHeight, 0);
    path->lineTo(apply(m, {minX + cornerWidth, maxY}));
    corner(minX + cornerWidth, maxY - cornerHeight, std::numbers::pi / 2);
    path->lineTo(apply(m, {minX, minY + cornerHeight}));
    corner(minX + cornerWidth, minY + cornerHeight, std::numbers::pi);
    path->closeSubpath();
}

void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    constexpr CGFloat kTurn = 2 * std::numbers::pi;
    CGFloat sweep = endAngle - startAngle;
    // A difference of a full turn or more draws exactly one circle in the direction of the flag.
    // Smaller ones are shifted by a turn if their sign disagrees with it: from 0 to -π/2 with
    // clockwise false gives a sweep of 3π/2.
    if (std::fabs(sweep) >= kTurn) {
        sweep = clockwise ? -kTurn : kTurn;
    } else if (!clockwise && sweep < 0) {
        sweep += kTurn;
    } else if (clockwise && sweep > 0) {
        sweep -= kTurn;
    }
    CGPoint start = apply(m, {x + radius * std::cos(startAngle), y + radius * std::sin(startAngle)});
    // On a path that already has elements the arc is joined by a line from the current point.
    // Equal angles add this point and no curve.
    if (path->isEmpty()) {
        path->moveTo(start);
    } else {
        path->lineTo(start);
    }
    if (sweep != 0) {
        addArcCurves(*path, m, {x, y}, radius, startAngle, sweep);
    }
}

// Rounds the corner at p1 between the directions to p0 and p2. With p0 (0,0), p1 (10,0), p2
// (10,10) and radius 2, the tangent points are (8,0) and (10,2), the centre is (8,2) and the sweep
// is π/2. The path ends at the second tangent point, not at p2.
void CGPathAddArcToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius) {
    if (path->isEmpty()) {
        NSException::raise(NSInternalInconsistencyException, "CGPathAddArcToPoint: no current point");
    }
    // Work in the untransformed space, where the current point is the inverse image.
    CGPoint p0 = path->currentPoint();
    if (m) {
        // Stored points are already transformed, while p1, p2 and the radius are not, so the
        // current point is brought back before they are combined.
        p0 = CGPointApplyAffineTransform(p0, CGAffineTransformInvert(*m));
    }
    CGPoint p1{x1, y1}, p2{x2, y2};
    CGFloat u1x = p0.x - p1.x, u1y = p0.y - p1.y, u2x = p2.x - p1.x, u2y = p2.y - p1.y;
    CGFloat l1 = std::hypot(u1x, u1y), l2 = std::hypot(u2x, u2y);
    CGFloat cross = u1x * u2y - u1y * u2x;
    // Without a usable corner the result is a plain line to p1. The cross product is compared
    // relative to l1 * l2, which makes the collinearity test independent of scale and keeps the
    // tangent and bisector divisions below away from zero.
    if (radius <= 0 || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
        path->lineTo(apply(m, p1));
        return;
    }
    u1x /= l1, u1y /= l1, u2x /= l2, u2y /= l2;
    // Rounding can push the dot product slightly past 1 or -1, where acos would return NaN.
    CGFloat angle = std::acos(std::clamp(u1x * u2x + u1y * u2y, CGFloat{-1}, CGFloat{1}));
    CGFloat distance = radius / std::tan(angle / 2);
    CGPoint t1{p1.x + u1x * distance, p1.y + u1y * distance};
    CGPoint t2{p1.x + u2x * distance, p1.y + u2y * distance};
    // The sum of the two unit vectors points along the bisector of the corner, where the centre
    // lies at radius / sin(angle / 2) from p1.
    CGFloat bx = u1x + u2x, by = u1y + u2y, bl = std::hypot(bx, by);
    CGFloat centerDistance = radius / std::sin(angle / 2);
    CGPoint center{p1.x + bx / bl * centerDistance, p1.y + by / bl * centerDistance};
    path->lineTo(apply(m, t1));
    CGFloat a1 = std::atan2(t1.y - center.y, t1.x - center.x);
    CGFloat a2 = std::atan2(t2.y - center.y, t2.x - center.x);
    // The remainder lies between -π and π, so the arc takes the short way even where atan2 wraps:
    // from 3 to -3 the difference -6 becomes about 0.28.
    CGFloat sweep = std::remainder(a2 - a1, 2 * std::numbers::pi);
    addArcCurves(*path, m, center, radius, a1, sweep);
}

// Appending a path to itself works, as append copies the source elements first.
void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other) {
    if (other) {
        path->append(*other, m);
    }
}

bool CGPathIsEmpty(const CGPathRef& path) { return !path || path->isEmpty(); }

bool CGPathEqualToPath(const CGPathRef& a, const CGPathRef& b) {
    // Two null paths are equal; a null path does not equal an existing one, even an empty one.
    if (!a || !b) {
        return a == b;
    }
    return a->isEqual(b.get());
}

CGPoint CGPathGetCurrentPoint(const CGPathRef& path) { return path ? path->currentPoint() : CGPointZero; }

// Includes control points, so the box may be larger than the drawn curve: a quadratic with y
// values 0, 10, 0 gives a height of 10 although the curve rises only to 5. A null or empty path
// gives CGRectNull.
CGRect CGPathGetBoundingBox(const CGPathRef& path) {
    Bounds bounds;
    if (path) {
        for (const auto& e : path->elements()) {
            for (int i = 0; i < pointCount(e.type); ++i) {
                bounds.add(e.points[i]);
            }
        }
    }
    return bounds.rect();
}

// Bounds the curve itself by adding each segment's ends and the points where x or y turns back.
// For quadratic y values 0, 10, 0 the turning point at t = 0.5 gives a height of 5.
CGRect CGPathGetPathBoundingBox(const CGPathRef& path) {
    Bounds bounds;
    if (!path) {
        return CGRectNull;
    }
    for (const auto& e : path->elements()) {
        // Lone move points count, as the control-point box counts them.
        if (e.type == kCGPathElementMoveToPoint) {
            bounds.add(e.points[0]);
        }
    }
    forEachSegment(*path, [&](const Segment& s) {
        bounds.add(s.p[0]);
        bounds.add(s.p[s.degree]);
        for (CGFloat t : extremaOf(s, &CGPoint::x)) {
            bounds.add(pointOn(s, t));
        }
        for (CGFloat t : extremaOf(s, &CGPoint::y)) {
            bounds.add(pointOn(s, t));
        }
    });
    return bounds.rect();
}

// The transform is applied to the point, not to the path, so it must map the caller's coordinates
// into the path's own.
bool CGPathContainsPoint(const CGPathRef& path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
    if (!path) {
        return false;
    }
    return path->containsPoint(apply(m, point), eoFill ? kCGPathFillRuleEvenOdd : kCGPathFillRuleWinding);
}

// Passes the elements in stored order; how many points the callback may use depends on the element
// type, with none for a close.
void CGPathApply(const CGPathRef& path, const std::function<void(const CGPathElement&)>& function) {
    if (!path) {
        return;
    }
    for (const auto& e : path->elements()) {
        function(CGPathElement{e.type, e.points});
    }
}

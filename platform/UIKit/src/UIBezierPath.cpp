/*
 * Builds vector paths and paints them, or clips with them, in the current graphics context. The
 * factories start from an empty path and add shapes to it, and the instance methods extend or
 * replace the same mutable path. Fill rule and line settings live beside the geometry and are
 * applied when the path is used, so changing them does not touch the points. Painting and clipping
 * do nothing when there is no current context.
 */
#include "UIKit/UIBezierPath.h"

#include <algorithm>
#include <cmath>

#include "UIKit/UIGraphics.h"

namespace {

// How far along a quarter ellipse's tangents its cubic curve's control points lie.
constexpr CGFloat kQuarterEllipse = 0.5522847498307936;

// Keeps a radius between zero and half the side, so that two corners on one side cannot overlap:
// 30 on a side of 40 gives 20, and -5 gives 0. A radius that is not finite counts as 0. The side
// must not be negative, or the clamp's bounds would be reversed.
CGFloat radiusWithin(CGFloat radius, CGFloat side) {
    return std::isfinite(radius) ? std::clamp(radius, CGFloat{0}, side / 2) : 0;
}

}  // namespace

// The path is created here and replaced but not reset to null afterwards, which is why the methods
// use path_ without a check.
UIBezierPath::UIBezierPath() : path_(CGPathCreateMutable()) {}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPath() { return std::make_shared<UIBezierPath>(); }

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRect(CGRect rect) {
    auto path = bezierPath();
    CGPathAddRect(path->path_, nullptr, rect);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(CGRect rect) {
    auto path = bezierPath();
    CGPathAddEllipseInRect(path->path_, nullptr, rect);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(CGRect rect, CGFloat cornerRadius) {
    return bezierPathWithRoundedRect(rect, UIRectCornerAllCorners, CGSizeMake(cornerRadius, cornerRadius));
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(CGRect rect, unsigned corners,
                                                                      CGSize cornerRadii) {
    auto path = bezierPath();
    // Turns negative sizes into positive ones, as radiusWithin() needs. A null rectangle or one
    // without a finite size yields an empty path.
    const CGRect r = CGRectStandardize(rect);
    if (CGRectIsNull(r) || !std::isfinite(r.size.width) || !std::isfinite(r.size.height)) return path;
    const CGFloat rx = radiusWithin(cornerRadii.width, r.size.width);
    const CGFloat ry = radiusWithin(cornerRadii.height, r.size.height);
    const CGFloat minX = CGRectGetMinX(r), maxX = CGRectGetMaxX(r), minY = CGRectGetMinY(r), maxY = CGRectGetMaxY(r);
    // Each corner's radii: zero for a square corner.
    const auto radii = [&](unsigned corner) { return (corners & corner) ? CGSizeMake(rx, ry) : CGSizeMake(0, 0); };
    const CGSize topLeft = radii(UIRectCornerTopLeft), topRight = radii(UIRectCornerTopRight),
                 bottomRight = radii(UIRectCornerBottomRight), bottomLeft = radii(UIRectCornerBottomLeft);
    // Control points lie (1 - k) of the radius away from the corner. With radius 10 at the top
    // right of a 100 by 100 rectangle at the origin, the curve runs from (90, 0) to (100, 10) with
    // control points near (95.52, 0) and (100, 4.48).
    const CGFloat k = kQuarterEllipse;
    CGMutablePath& p = *path->path_;
    // Clockwise on the screen from the top edge's start.
    p.moveTo({minX + topLeft.width, minY});
    p.lineTo({maxX - topRight.width, minY});
    // A corner that was not asked for has zero radii: the line before has already reached the
    // corner itself, and no curve is added.
    if (topRight.width > 0)
        p.curveTo({maxX - topRight.width * (1 - k), minY}, {maxX, minY + topRight.height * (1 - k)},
                  {maxX, minY + topRight.height});
    p.lineTo({maxX, maxY - bottomRight.height});
    if (bottomRight.width > 0)
        p.curveTo({maxX, maxY - bottomRight.height * (1 - k)}, {maxX - bottomRight.width * (1 - k), maxY},
                  {maxX - bottomRight.width, maxY});
    p.lineTo({minX + bottomLeft.width, maxY});
    if (bottomLeft.width > 0)
        p.curveTo({minX + bottomLeft.width * (1 - k), maxY}, {minX, maxY - bottomLeft.height * (1 - k)},
                  {minX, maxY - bottomLeft.height});
    p.lineTo({minX, minY + topLeft.height});
    if (topLeft.width > 0)
        p.curveTo({minX, minY + topLeft.height * (1 - k)}, {minX + topLeft.width * (1 - k), minY},
                  {minX + topLeft.width, minY});
    // The outline is back at its starting point here; closing makes a stroke join the ends there
    // instead of capping them.
    p.closeSubpath();
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithArcCenter(CGPoint center, CGFloat radius, CGFloat startAngle,
                                                                    CGFloat endAngle, bool clockwise) {
    auto path = bezierPath();
    path->addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithCGPath(const CGPathRef& cgPath) {
    auto path = bezierPath();
    path->setCGPath(cgPath);
    return path;
}

void UIBezierPath::moveToPoint(CGPoint point) { path_->moveTo(point); }
void UIBezierPath::addLineToPoint(CGPoint point) { path_->lineTo(point); }
// The end point comes first in this interface and last in the drawing layer, so the arguments
// change places, here and in the cubic version.
void UIBezierPath::addQuadCurveToPoint(CGPoint endPoint, CGPoint controlPoint) {
    path_->quadCurveTo(controlPoint, endPoint);
}
void UIBezierPath::addCurveToPoint(CGPoint endPoint, CGPoint controlPoint1, CGPoint controlPoint2) {
    path_->curveTo(controlPoint1, controlPoint2, endPoint);
}

// On a screen with y going down, increasing angles look clockwise. Around (50, 50) with radius 10,
// going clockwise from 0 to pi/2 leads from (60, 50) to (50, 60), a quarter turn from the right to
// the bottom.
void UIBezierPath::addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                                    bool clockwise) {
    // The drawing layer's clockwise is that of a space with y going up: decreasing angles.
    CGPathAddArc(path_, nullptr, center.x, center.y, radius, startAngle, endAngle, !clockwise);
}

void UIBezierPath::closePath() { path_->closeSubpath(); }
// Drops the geometry only; the fill rule and line settings stay.
void UIBezierPath::removeAllPoints() { path_ = CGPathCreateMutable(); }

void UIBezierPath::appendPath(const std::shared_ptr<UIBezierPath>& path) {
    if (path) path_->append(*path->path_, nullptr);
}

// The result is built in a second path and then swapped in, so the source is not altered while it
// is read. The line width is not scaled.
void UIBezierPath::applyTransform(CGAffineTransform transform) {
    auto transformed = CGPathCreateMutable();
    transformed->append(*path_, &transform);
    path_ = transformed;
}

// Answers a copy, so later additions to this path do not show in what the caller holds.
CGPathRef UIBezierPath::CGPath() const { return CGPathCreateCopy(path_); }

void UIBezierPath::setCGPath(const CGPathRef& path) {
    path_ = path ? CGPathCreateMutableCopy(path) : CGPathCreateMutable();
}

// An empty path has no box to compute and answers the zero rectangle.
CGRect UIBezierPath::bounds() const { return path_->isEmpty() ? CGRectZero : CGPathGetBoundingBox(path_); }

// Uses the same fill rule as painting. Inside two nested circles drawn in the same direction, the
// centre counts as inside by the winding rule and as outside by the even-odd rule.
bool UIBezierPath::containsPoint(CGPoint point) const {
    return path_->containsPoint(point, evenOdd_ ? kCGPathFillRuleEvenOdd : kCGPathFillRuleWinding);
}

// Shared by the fill and stroke methods. A null blendMode keeps the context's own blend mode and
// alpha, and the alpha argument is then ignored. The state is saved and restored around the work
// so that these settings and the line settings do not leak into later drawing.
void UIBezierPath::paint(bool fill, const CGBlendMode* blendMode, CGFloat alpha) const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGContextSaveGState(context);
    if (blendMode) {
        CGContextSetBlendMode(context, *blendMode);
        CGContextSetAlpha(context, alpha);
    }
    // Discards any path left in the context, which would otherwise be painted along with this one.
    CGContextBeginPath(context);
    CGContextAddPath(context, path_);
    if (fill) {
        CGContextDrawPath(context, evenOdd_ ? kCGPathEOFill : kCGPathFill);
    } else {
        CGContextSetLineWidth(context, lineWidth_);
        CGContextSetLineCap(context, lineCap_);
        CGContextSetLineJoin(context, lineJoin_);
        CGContextSetMiterLimit(context, miterLimit_);
        CGContextStrokePath(context);
    }
    CGContextRestoreGState(context);
}

void UIBezierPath::fill() const { paint(true, nullptr, 1); }
void UIBezierPath::fillWithBlendMode(CGBlendMode blendMode, CGFloat alpha) const { paint(true, &blendMode, alpha); }
void UIBezierPath::stroke() const { paint(false, nullptr, 1); }
void UIBezierPath::strokeWithBlendMode(CGBlendMode blendMode, CGFloat alpha) const { paint(false, &blendMode, alpha); }

// Unlike paint(), this does not save and restore the state: the clip is meant to outlast the call,
// and a caller who wants it undone saves the state before and restores it after.
void UIBezierPath::addClip() const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGContextBeginPath(context);
    CGContextAddPath(context, path_);
    if (evenOdd_)
        CGContextEOClip(context);
    else
        CGContextClip(context);
}

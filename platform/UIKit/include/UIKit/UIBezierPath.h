// Paths of the UI kit: a CGPath with the line attributes it is stroked with,
// filled, stroked and clipped to in the current UIKit context
// (UIGraphicsGetCurrentContext; nothing happens without one).
//
// Coordinates are the UI kit's, y going down: "top" corners are those at the
// rectangle's minimum y, and clockwise arcs turn clockwise on the screen (from
// the x axis towards the y axis as the angle grows).
#pragma once

#include <memory>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSObject.h"

enum UIRectCorner : unsigned {
    UIRectCornerTopLeft = 1u << 0,
    UIRectCornerTopRight = 1u << 1,
    UIRectCornerBottomLeft = 1u << 2,
    UIRectCornerBottomRight = 1u << 3,
    UIRectCornerAllCorners = ~0u,
};

class UIBezierPath : public NSObject {
public:
    // An empty path.
    static std::shared_ptr<UIBezierPath> bezierPath();
    static std::shared_ptr<UIBezierPath> bezierPathWithRect(CGRect rect);
    // The ellipse inscribed in the rectangle.
    static std::shared_ptr<UIBezierPath> bezierPathWithOvalInRect(CGRect rect);
    // The rectangle with all its corners rounded by the radius, at most half the shorter side.
    static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRect(CGRect rect, CGFloat cornerRadius);
    // The rectangle with the chosen corners (a mask of UIRectCorner) rounded by
    // quarter ellipses of the radii, each at most half the rectangle's side.
    static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRect(CGRect rect, unsigned corners, CGSize cornerRadii);
    static std::shared_ptr<UIBezierPath> bezierPathWithArcCenter(CGPoint center, CGFloat radius, CGFloat startAngle,
                                                                 CGFloat endAngle, bool clockwise);
    // A path of a copy of the CGPath (an empty one for nil).
    static std::shared_ptr<UIBezierPath> bezierPathWithCGPath(const CGPathRef& path);

    void moveToPoint(CGPoint point);
    // A line from the current point (a move on an empty path).
    void addLineToPoint(CGPoint point);
    void addQuadCurveToPoint(CGPoint endPoint, CGPoint controlPoint);
    void addCurveToPoint(CGPoint endPoint, CGPoint controlPoint1, CGPoint controlPoint2);
    // An arc joined to the current point by a line.
    void addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void closePath();
    void removeAllPoints();
    void appendPath(const std::shared_ptr<UIBezierPath>& path);
    // Transforms every point of the path.
    void applyTransform(CGAffineTransform transform);

    // A copy of the path as it is now.
    CGPathRef CGPath() const;
    void setCGPath(const CGPathRef& path);
    bool isEmpty() const { return path_->isEmpty(); }
    CGPoint currentPoint() const { return path_->currentPoint(); }
    // The smallest rectangle holding every point, control points included.
    CGRect bounds() const;
    // Whether the point is inside under the path's fill rule.
    bool containsPoint(CGPoint point) const;

    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat width) { lineWidth_ = width; }
    CGLineCap lineCapStyle() const { return lineCap_; }
    void setLineCapStyle(CGLineCap cap) { lineCap_ = cap; }
    CGLineJoin lineJoinStyle() const { return lineJoin_; }
    void setLineJoinStyle(CGLineJoin join) { lineJoin_ = join; }
    CGFloat miterLimit() const { return miterLimit_; }
    void setMiterLimit(CGFloat limit) { miterLimit_ = limit; }
    bool usesEvenOddFillRule() const { return evenOdd_; }
    void setUsesEvenOddFillRule(bool evenOdd) { evenOdd_ = evenOdd; }

    // Fills the path with the context's fill colour under the path's fill rule.
    void fill() const;
    void fillWithBlendMode(CGBlendMode blendMode, CGFloat alpha) const;
    // Strokes the path with the context's stroke colour and the path's line attributes.
    void stroke() const;
    void strokeWithBlendMode(CGBlendMode blendMode, CGFloat alpha) const;
    // Narrows the context's clip to the area of the path under its fill rule.
    void addClip() const;

    std::string className() const override { return "UIBezierPath"; }

    UIBezierPath();

private:
    void paint(bool fill, const CGBlendMode* blendMode, CGFloat alpha) const;

    CGMutablePathRef path_;
    CGFloat lineWidth_ = 1;
    CGLineCap lineCap_ = kCGLineCapButt;
    CGLineJoin lineJoin_ = kCGLineJoinMiter;
    CGFloat miterLimit_ = 10;
    bool evenOdd_ = false;
};

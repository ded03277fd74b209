/*
 * Keeps a vector shape with its fill and stroke settings and paints it straight into the Cairo
 * context when the renderer asks for the layer's own content. The setters call changed() rather
 * than setNeedsDisplay(), because the drawing is made afresh from the stored values at render
 * time.
 */
#include "QuartzCore/CAShapeLayer.h"

#include <cairo.h>

#include "CARenderer.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "Foundation/NSException.h"

CAShapeLayer::CAShapeLayer(Private p) : CALayer(p) {
    const CGFloat black[] = {0, 0, 0, 1};
    fillColor_ = CGColorCreate(CGColorSpaceCreateDeviceRGB(), black);
}

void CAShapeLayer::copyPropertiesFrom(const CALayer& other) {
    CALayer::copyPropertiesFrom(other);
    // The cast is unchecked, so other must be a CAShapeLayer too.
    const auto& o = static_cast<const CAShapeLayer&>(other);
    path_ = o.path_;
    fillColor_ = o.fillColor_;
    fillRule_ = o.fillRule_;
    strokeColor_ = o.strokeColor_;
    lineWidth_ = o.lineWidth_;
}

void CAShapeLayer::setPath(const CGPathRef& path) {
    checkThread("path");
    path_ = path;
    changed();
}

void CAShapeLayer::setFillColor(const CGColorRef& color) {
    checkThread("fillColor");
    fillColor_ = color;
    changed();
}

void CAShapeLayer::setFillRule(const std::string& rule) {
    checkThread("fillRule");
    if (rule != kCAFillRuleNonZero && rule != kCAFillRuleEvenOdd) {
        NSException::raise(NSInvalidArgumentException, "CAShapeLayer: unknown fill rule \"" + rule + "\"");
    }
    fillRule_ = rule;
    changed();
}

void CAShapeLayer::setStrokeColor(const CGColorRef& color) {
    checkThread("strokeColor");
    strokeColor_ = color;
    changed();
}

void CAShapeLayer::setLineWidth(CGFloat width) {
    checkThread("lineWidth");
    lineWidth_ = width;
    changed();
}

void CAShapeLayer::renderOwnContent(cairo_t* cr) const {
    if (!path_ || path_->isEmpty()) return;
    CARendererAppendPath(cr, *path_);
    CGFloat rgba[4];
    if (fillColor_) {
        fillColor_->getRGBA(rgba);
        cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
        cairo_set_fill_rule(cr, fillRule_ == kCAFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // The path is kept for the stroke, which comes second so that the inner half of the line
        // covers the fill: a width of 4 puts 2 units on each side of the path.
        cairo_fill_preserve(cr);
    }
    // A zero, negative or NaN width is accepted by the setter and simply draws no stroke here.
    if (strokeColor_ && lineWidth_ > 0) {
        strokeColor_->getRGBA(rgba);
        cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
        cairo_set_line_width(cr, lineWidth_);
        cairo_stroke_preserve(cr);
    }
    // The preserving calls above leave the path in the context; uncleared, it would be joined to
    // whatever is drawn there next.
    cairo_new_path(cr);
}

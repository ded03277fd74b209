/*
 * Draws a layer's bounds filled with a linear colour gradient. The setters check the thread, store
 * the value and call changed(), which marks the layer's picture as out of date; renderOwnContent()
 * reads the stored values when the layer is drawn. Points are kept in unit coordinates, so the
 * gradient follows the bounds without being set again.
 */
#include "QuartzCore/CAGradientLayer.h"

#include <cairo.h>

#include "CoreGraphics/CGColor.h"
#include "Foundation/NSException.h"

void CAGradientLayer::copyPropertiesFrom(const CALayer& other) {
    CALayer::copyPropertiesFrom(other);
    // The cast relies on both layers being gradient layers, as they are when makeEmptyLayer() of
    // the same class made the copy.
    const auto& o = static_cast<const CAGradientLayer&>(other);
    colors_ = o.colors_;
    locations_ = o.locations_;
    startPoint_ = o.startPoint_;
    endPoint_ = o.endPoint_;
}

void CAGradientLayer::setColors(std::vector<CGColorRef> colors) {
    checkThread("colors");
    for (const auto& color : colors) {
        // Checked before the list is stored, because the drawing reads the components of each
        // colour without a test.
        if (!color) NSException::raise(NSInvalidArgumentException, "CAGradientLayer: a nil colour");
    }
    colors_ = std::move(colors);
    changed();
}

// A count that differs from that of the colours is accepted here; the drawing then spaces the
// colours evenly.
void CAGradientLayer::setLocations(std::vector<CGFloat> locations) {
    checkThread("locations");
    locations_ = std::move(locations);
    changed();
}

void CAGradientLayer::setStartPoint(CGPoint point) {
    checkThread("startPoint");
    startPoint_ = point;
    changed();
}

void CAGradientLayer::setEndPoint(CGPoint point) {
    checkThread("endPoint");
    endPoint_ = point;
    changed();
}

void CAGradientLayer::renderOwnContent(cairo_t* cr) const {
    if (colors_.empty()) return;
    CGRect b = bounds();
    auto unitToLayer = [&](CGPoint p) {
        return CGPoint{b.origin.x + p.x * b.size.width, b.origin.y + p.y * b.size.height};
    };
    // Unit points are stretched over the bounds: (0.5, 1) in bounds of 200 x 100 at the origin
    // becomes (100, 100).
    CGPoint start = unitToLayer(startPoint_), end = unitToLayer(endPoint_);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    bool located = locations_.size() == colors_.size();
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        // Without matching locations three colours sit at 0, 0.5 and 1. A single colour takes 0,
        // which avoids dividing by zero.
        double offset =
            located ? locations_[i] : (colors_.size() == 1 ? 0.0 : static_cast<double>(i) / (colors_.size() - 1));
        CGFloat rgba[4];
        colors_[i]->getRGBA(rgba);
        cairo_pattern_add_color_stop_rgba(pattern, offset, rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // Beyond the start and end points the outer colours go on to the edges of the bounds.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    // The context holds its own reference to its source, so this one can go.
    cairo_pattern_destroy(pattern);
}

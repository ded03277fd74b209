/*
 * Turns a paint callback into one drawing on the context; the single-position call passes a
 * one-element list to the other, which sets up a fresh transform for each position.
 */
#include "CTDrawing.h"

#include <cairo.h>

#include "CTFontSetup.h"
#include "CoreGraphics/CGAffineTransform.h"

void CTDrawAtTextPosition(const CGContextRef& context, const std::function<void(cairo_t*)>& paint) {
    CTDrawAtTextPositions(context, {CGContextGetTextPosition(context)},
                          [&paint](cairo_t* cr, std::size_t) { paint(cr); });
}

void CTDrawAtTextPositions(const CGContextRef& context, const std::vector<CGPoint>& positions,
                           const std::function<void(cairo_t*, std::size_t)>& paint) {
    const CGAffineTransform m = CGContextGetTextMatrix(context);
    cairo_matrix_t textMatrix;
    cairo_matrix_init(&textMatrix, m.a, m.b, m.c, m.d, m.tx, m.ty);
    auto lock = CTFontSetupLock();
    context->drawWithCairo([&](cairo_t* cr, CGFloat alpha) {
        // Below full alpha the glyphs go into a group painted once at that alpha, so overlapping
        // ones do not add up where they cross.
        if (alpha < 1) cairo_push_group(cr);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            cairo_save(cr);
            // Cairo applies the latest transform first: a point is flipped, then mapped by the
            // text matrix, then moved.
            cairo_translate(cr, positions[i].x, positions[i].y);
            cairo_transform(cr, &textMatrix);
            cairo_scale(cr, 1, -1);
            paint(cr, i);
            cairo_restore(cr);
        }
        if (alpha < 1) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        }
    });
}

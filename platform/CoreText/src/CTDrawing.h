// Drawing Core Text's lines: the text engine paints with y going down from
// the baseline, Core Text's user space goes up, so glyphs are painted at the
// context's text position through its text matrix, flipped.
#pragma once

#include <functional>
#include <vector>

#include "CoreGraphics/CGContext.h"

// Calls paint with a Cairo context whose origin is the text position and
// whose y axis goes down in glyph space, inside one drawing of the context
// (its shadow, alpha and blend mode apply once), holding the font lock.
void CTDrawAtTextPosition(const CGContextRef& context, const std::function<void(cairo_t*)>& paint);
// The same at several text positions, one drawing for them all.
void CTDrawAtTextPositions(const CGContextRef& context, const std::vector<CGPoint>& positions,
                           const std::function<void(cairo_t*, std::size_t)>& paint);

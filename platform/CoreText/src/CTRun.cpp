/*
 * Wraps one shaped Pango glyph item as a text run, measures it and draws it with its attributes. A
 * run owns its glyph item and shares the layout it came from, because painting reads that layout's
 * text. The CTRunGet functions answer zeros or null for a null run. CTRunDraw hands paint() to
 * CTDrawAtTextPosition, and paint() works relative to the baseline.
 */
#include "CoreText/CTRun.h"

#include <cairo.h>
#include <algorithm>

#include "CTDrawing.h"
#include "CTFontSetup.h"
#include "CoreGraphics/CGColor.h"
#include "CoreText/CTStringAttributes.h"
#include "CoreText/CTTextLayout.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"

// Takes ownership of the glyph item, which the destructor frees. Null attributes become an empty
// dictionary, so paint() can look up keys without a null check.
CTRun::CTRun(std::shared_ptr<const CTTextLayout> layout, PangoGlyphItem* glyphs, CFRange range,
             std::shared_ptr<NSDictionary> attributes, const Metrics& metrics)
    : layout_(std::move(layout)),
      glyphs_(glyphs),
      range_(range),
      attributes_(attributes ? std::move(attributes) : NSDictionary::dictionary()),
      metrics_(metrics) {}

CTRun::~CTRun() {
    // The lock ends with this body, before the layout_ member is released; the layout's own
    // destructor takes the lock for itself.
    auto lock = CTFontSetupLock();
    pango_glyph_item_free(glyphs_);
}

std::size_t CTRun::glyphCount() const { return static_cast<std::size_t>(std::max(0, glyphs_->glyphs->num_glyphs)); }

// Sums the integer Pango widths and divides once, so rounding does not build up: widths 10240 and
// 5120 give 15 at Pango's scale of 1024. Glyphs past the end add nothing.
CGFloat CTRun::advances(std::size_t from, std::size_t to) const {
    int width = 0;
    for (std::size_t i = from; i < to && i < glyphCount(); ++i) width += glyphs_->glyphs->glyphs[i].geometry.width;
    return static_cast<CGFloat>(width) / PANGO_SCALE;
}

void CTRun::paint(cairo_t* cr, const CGContextRef& context) const {
    // The paint: the run's colour, the context's fill colour when asked, black otherwise.
    CGColorRef color = as<CGColor>(attributes_->objectForKey(kCTForegroundColorAttributeName));
    auto fromContext = as<NSNumber>(attributes_->objectForKey(kCTForegroundColorFromContextAttributeName));
    if (color) {
        CGFloat rgba[4];
        color->getRGBA(rgba);
        cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
    } else if (fromContext && fromContext->boolValue() && context) {
        context->setFillSource(cr);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
    }
    // Glyph space goes down from the baseline.
    const CGFloat x = metrics_.x + static_cast<CGFloat>(glyphs_->start_x_offset) / PANGO_SCALE;
    cairo_move_to(cr, x, -metrics_.baselineShift);
    pango_cairo_show_glyph_item(cr, layout_->utf8(), glyphs_);

    auto underline = as<NSNumber>(attributes_->objectForKey(kCTUnderlineStyleAttributeName));
    // Only the low byte selects the line style, so 0x0101 counts as 0x01.
    long style = underline ? underline->integerValue() & 0xFF : 0;
    if (style == kCTUnderlineStyleNone) return;
    // The glyph call above draws glyphs alone, so the underline is filled here from the font's
    // metrics.
    PangoFontMetrics* fontMetrics = pango_font_get_metrics(glyphs_->item->analysis.font, nullptr);
    // Pango gives the underline's top above the baseline.
    CGFloat top = -static_cast<CGFloat>(pango_font_metrics_get_underline_position(fontMetrics)) / PANGO_SCALE;
    CGFloat thickness = static_cast<CGFloat>(pango_font_metrics_get_underline_thickness(fontMetrics)) / PANGO_SCALE;
    pango_font_metrics_unref(fontMetrics);
    if (style == kCTUnderlineStyleThick) thickness *= 2;
    const CGFloat y = top - metrics_.baselineShift;
    cairo_rectangle(cr, metrics_.x, y, metrics_.width, thickness);
    // The second line starts two thicknesses below the first, leaving a gap of one thickness.
    if (style == kCTUnderlineStyleDouble) cairo_rectangle(cr, metrics_.x, y + 2 * thickness, metrics_.width, thickness);
    cairo_fill(cr);
}

std::shared_ptr<NSDictionary> CTRunGetAttributes(const CTRunRef& run) { return run ? run->attributes() : nullptr; }

CFRange CTRunGetStringRange(const CTRunRef& run) { return run ? run->stringRange() : CFRange{}; }

CFIndex CTRunGetGlyphCount(const CTRunRef& run) { return run ? static_cast<CFIndex>(run->glyphCount()) : 0; }

double CTRunGetTypographicBounds(const CTRunRef& run, CFRange range, CGFloat* ascent, CGFloat* descent,
                                 CGFloat* leading) {
    if (!run) {
        if (ascent) *ascent = 0;
        if (descent) *descent = 0;
        if (leading) *leading = 0;
        return 0;
    }
    const CTRun::Metrics& metrics = run->metrics();
    if (ascent) *ascent = metrics.ascent;
    if (descent) *descent = metrics.descent;
    if (leading) *leading = metrics.leading;
    auto count = static_cast<CFIndex>(run->glyphCount());
    // The font metrics are already stored by now, so a range outside the run still reports them,
    // with a width of 0.
    if (range.location < 0 || range.length < 0 || range.location >= count) return 0;
    if (range.location == 0 && (range.length == 0 || range.length >= count)) return metrics.width;
    // Length 0 means up to the last glyph. With 10 glyphs and location 3, length 0 sums glyphs 3
    // to 9, length 4 sums 3 to 6, and length 20 is cut back to 3 to 9.
    CFIndex end = range.length == 0 ? count : std::min(count, range.location + range.length);
    return run->advances(static_cast<std::size_t>(range.location), static_cast<std::size_t>(end));
}

void CTRunDraw(const CTRunRef& run, const CGContextRef& context, CFRange) {
    if (!run || !context) return;
    CTDrawAtTextPosition(context, [&](cairo_t* cr) { run->paint(cr, context); });
}

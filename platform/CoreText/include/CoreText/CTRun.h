// Glyph runs: the pieces of a line whose glyphs share one font and one set
// of attributes. A run is a view onto a stretch of the text engine's shaped
// glyphs; it keeps the layout it was cut from alive.
#pragma once

#include <memory>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreText/CFRange.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class CTTextLayout;
typedef struct _PangoGlyphItem PangoGlyphItem;

class CTRun : public NSObject {
public:
    struct Metrics {
        // From the line's origin to the run's first glyph.
        CGFloat x = 0;
        CGFloat width = 0;
        // Above and below the line's baseline, a raised or lowered run's
        // shift included; the leading of its font.
        CGFloat ascent = 0, descent = 0, leading = 0;
        // How far the run's baseline sits above the line's.
        CGFloat baselineShift = 0;
    };

    // Takes the glyph item (a copy of the engine's) over.
    CTRun(std::shared_ptr<const CTTextLayout> layout, PangoGlyphItem* glyphs, CFRange range,
          std::shared_ptr<NSDictionary> attributes, const Metrics& metrics);
    ~CTRun() override;
    CTRun(const CTRun&) = delete;
    CTRun& operator=(const CTRun&) = delete;

    // The characters of the line's string the run stands for (for the
    // ellipsis of a truncated paragraph: the characters it replaces).
    CFRange stringRange() const { return range_; }
    const std::shared_ptr<NSDictionary>& attributes() const { return attributes_; }
    std::size_t glyphCount() const;
    const Metrics& metrics() const { return metrics_; }
    // The advance of the glyphs from one index to another.
    CGFloat advances(std::size_t from, std::size_t to) const;

    // Paints the run's glyphs and underline with the line's origin at the
    // Cairo context's origin, glyphs going up (the caller flips y).
    void paint(cairo_t* cr, const CGContextRef& context) const;

    std::string className() const override { return "CTRun"; }

private:
    std::shared_ptr<const CTTextLayout> layout_;
    PangoGlyphItem* glyphs_;
    CFRange range_;
    std::shared_ptr<NSDictionary> attributes_;
    Metrics metrics_;
};

using CTRunRef = std::shared_ptr<CTRun>;

// The run's attributes as the attributed string has them; nil for a nil run.
std::shared_ptr<NSDictionary> CTRunGetAttributes(const CTRunRef& run);
CFRange CTRunGetStringRange(const CTRunRef& run);
CFIndex CTRunGetGlyphCount(const CTRunRef& run);
// The width of the glyphs in range (a length of 0: to the run's end; a
// range past the run gives 0), with the run's ascent, descent and leading
// when asked.
double CTRunGetTypographicBounds(const CTRunRef& run, CFRange range, CGFloat* ascent, CGFloat* descent,
                                 CGFloat* leading);
// Draws the run's glyphs (the range is ignored: the whole run) where they
// stand on their line, the line's origin at the context's text position.
void CTRunDraw(const CTRunRef& run, const CGContextRef& context, CFRange range);

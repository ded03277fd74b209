/*
 * Presents one line of a shared text layout as a line of its own: its metrics, glyph runs, caret
 * positions, ink bounds and drawing, and the making of truncated lines. String indexes at the
 * interface are UTF-16 units of the full text, while Pango counts bytes of the laid out part;
 * methods subtract base_ and convert through the layout on the way in, and do the reverse on the
 * way out. Methods that call Pango take the font lock first. Glyph runs are built on the first
 * request and kept, and painting and glyph counting go through them.
 */
#include "CoreText/CTLine.h"

#include <algorithm>
#include <cmath>

#include "CTCoreTextReader.h"
#include "CTDrawing.h"
#include "CTFontSetup.h"
#include "CoreText/CTStringAttributes.h"
#include "CoreText/CTTextLayout.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSMutableAttributedString.h"

namespace {

// Call with the font lock held, as it loads font metrics. x is the run's left edge in Pango units,
// converted to points here.
CTRun::Metrics metricsOf(const PangoGlyphItem* glyphs, int x) {
    CTRun::Metrics metrics;
    PangoFontMetrics* font = pango_font_get_metrics(glyphs->item->analysis.font, nullptr);
    CGFloat ascent = CTFontSetupPoints(pango_font_metrics_get_ascent(font));
    CGFloat descent = CTFontSetupPoints(pango_font_metrics_get_descent(font));
    // Leading is what the font's line height has beyond ascent and descent: 14 with 10 and 3
    // leaves 1. The clamp covers fonts whose reported height is smaller than that sum, or 0.
    metrics.leading = std::max(CGFloat{0}, CTFontSetupPoints(pango_font_metrics_get_height(font)) - ascent - descent);
    pango_font_metrics_unref(font);
    metrics.baselineShift = CTFontSetupPoints(glyphs->y_offset);
    // Raising a run by 4 turns ascent 10 and descent 3 into 14 and -1, both measured from the
    // line's baseline.
    metrics.ascent = ascent + metrics.baselineShift;
    metrics.descent = descent - metrics.baselineShift;
    metrics.x = CTFontSetupPoints(x);
    metrics.width = CTFontSetupPoints(pango_glyph_string_get_width(glyphs->glyphs));
    return metrics;
}

}  // namespace

const CTTextAttributeReader& CTCoreTextAttributeReader() {
    // The names are matched to the reader's fields by position, so their order matters.
    static const CTTextAttributeReader reader{kCTFontAttributeName,           kCTForegroundColorAttributeName,
                                              kCTUnderlineStyleAttributeName, nullptr,
                                              kCTSuperscriptAttributeName,    kCTKernAttributeName};
    return reader;
}

CTLine::CTLine(std::shared_ptr<const CTTextLayout> layout, std::size_t index,
               std::shared_ptr<const NSAttributedString> text, std::size_t base, CFRange range)
    : layout_(std::move(layout)), index_(index), text_(std::move(text)), base_(base), range_(range) {}

CGFloat CTLine::ascent() const { return layout_->lines()[index_].ascent; }
CGFloat CTLine::descent() const { return layout_->lines()[index_].descent; }
CGFloat CTLine::leading() const { return layout_->lines()[index_].leading; }
CGFloat CTLine::width() const { return layout_->lines()[index_].width; }

const std::vector<CTRunRef>& CTLine::glyphRuns() const {
    if (hasRuns_) return runs_;
    hasRuns_ = true;
    auto lock = CTFontSetupLock();
    PangoLayoutLine* line = layout_->engineLine(index_);
    const char* utf8 = layout_->utf8();
    const std::size_t length = text_->length();
    // Maps the bytes of a Pango item to a range of the full text: bytes to units of the layout,
    // then base_ added.
    auto rangeOf = [&](const PangoItem* item) {
        auto start = static_cast<std::size_t>(item->offset);
        std::size_t from = layout_->unitOfByte(start);
        std::size_t to = layout_->unitOfByte(start + static_cast<std::size_t>(item->length));
        return CFRangeMake(static_cast<CFIndex>(base_ + from), static_cast<CFIndex>(to - from));
    };
    auto attributesAt = [&](std::size_t unit, NSRange* effective) {
        // Past the end of the text there are no attributes to look up, so the run gets null.
        return unit < length ? text_->attributesAtIndex(unit, effective) : nullptr;
    };
    // Sums run widths in Pango units, so rounding to points does not build up along the line.
    // Pango lists the runs in visual order, left to right.
    int x = 0;
    for (GSList* r = line->runs; r; r = r->next) {
        auto* engineRun = static_cast<PangoGlyphItem*>(r->data);
        if (engineRun->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) {
            // The ellipsis stands for the characters it replaces and shows
            // the attributes of the first of them.
            CFRange range = rangeOf(engineRun->item);
            // Runs are given copies because the layout owns the engine's glyph items.
            PangoGlyphItem* copy = pango_glyph_item_copy(engineRun);
            CTRun::Metrics metrics = metricsOf(copy, x);
            x += pango_glyph_string_get_width(copy->glyphs);
            runs_.push_back(std::make_shared<CTRun>(
                layout_, copy, range, attributesAt(static_cast<std::size_t>(range.location), nullptr), metrics));
            continue;
        }
        // The engine's run cut where the attributed string's attributes change.
        PangoGlyphItem* rest = pango_glyph_item_copy(engineRun);
        // Each pass hands out the front piece and leaves the remainder in rest. A run over units 0
        // to 10 whose attributes change at 4 gives 0 to 4, then 4 to 10. The split alters rest,
        // which is why it works on a copy.
        while (rest) {
            CFRange restRange = rangeOf(rest->item);
            NSRange effective{};
            auto attributes = attributesAt(static_cast<std::size_t>(restRange.location), &effective);
            PangoGlyphItem* piece = nullptr;
            if (attributes && NSMaxRange(effective) < static_cast<std::size_t>(restRange.location + restRange.length)) {
                // The effective range is in units of the full text, so base_ comes off before the
                // conversion to bytes.
                std::size_t cut = layout_->byteOfUnit(NSMaxRange(effective) - base_);
                auto offset = static_cast<std::size_t>(rest->item->offset);
                // Pango wants the split point in bytes from the start of the item, and greater
                // than zero.
                if (cut > offset) piece = pango_glyph_item_split(rest, utf8, static_cast<int>(cut - offset));
            }
            // With nothing to cut, the whole remainder becomes the piece and rest becomes null,
            // which ends the loop.
            if (!piece) std::swap(piece, rest);
            CTRun::Metrics metrics = metricsOf(piece, x);
            x += pango_glyph_string_get_width(piece->glyphs);
            runs_.push_back(std::make_shared<CTRun>(layout_, piece, rangeOf(piece->item), attributes, metrics));
        }
    }
    return runs_;
}

CGFloat CTLine::offsetForStringIndex(std::size_t index) const {
    auto lock = CTFontSetupLock();
    PangoLayoutLine* line = layout_->engineLine(index_);
    // Indexes outside the line give the offset of its nearer end. This also keeps index - base_
    // from going below zero.
    index = std::clamp(index, static_cast<std::size_t>(range_.location),
                       static_cast<std::size_t>(range_.location + range_.length));
    auto byte = static_cast<int>(layout_->byteOfUnit(index - base_));
    // The line's range may include a line break that Pango's line does not. For "hello" and a
    // newline, index 6 is byte 6 and is pulled back to 5, the end of the visible text.
    byte = std::clamp(byte, line->start_index, line->start_index + line->length);
    int x = 0;
    pango_layout_line_index_to_x(line, byte, FALSE, &x);
    return CTFontSetupPoints(x);
}

std::size_t CTLine::stringIndexForPosition(CGFloat x) const {
    auto lock = CTFontSetupLock();
    PangoLayoutLine* line = layout_->engineLine(index_);
    int index = 0, trailing = 0;
    // Pango gives the start of the character cluster hit, and in trailing the number of characters
    // to step over when x lies in its further half. The result is thus the caret position nearest
    // to x. A position beyond either end gives that end.
    pango_layout_line_x_to_index(line, static_cast<int>(std::lround(x * PANGO_SCALE)), &index, &trailing);
    const char* text = layout_->utf8();
    const char* at = text + index;
    // Steps by whole UTF-8 characters and stops at the end of the text.
    for (int t = 0; t < trailing && at < text + layout_->byteLength(); ++t) at = g_utf8_next_char(at);
    std::size_t unit = base_ + layout_->unitOfByte(static_cast<std::size_t>(at - text));
    return std::clamp(unit, static_cast<std::size_t>(range_.location),
                      static_cast<std::size_t>(range_.location + range_.length));
}

CGRect CTLine::imageBounds() const {
    auto lock = CTFontSetupLock();
    PangoRectangle ink;
    pango_layout_line_get_extents(layout_->engineLine(index_), &ink, nullptr);
    // A line without ink, such as one of spaces, has no bounds to convert.
    if (ink.width <= 0 || ink.height <= 0) return CGRectZero;
    // Pango's y grows downwards from the baseline and the result's grows upwards: ink from -10
    // with height 12 reaches 2 below the baseline, so the rectangle starts at y = -2.
    return CGRectMake(CTFontSetupPoints(ink.x), -CTFontSetupPoints(ink.y + ink.height), CTFontSetupPoints(ink.width),
                      CTFontSetupPoints(ink.height));
}

void CTLine::paint(cairo_t* cr, const CGContextRef& context) const {
    for (const CTRunRef& run : glyphRuns()) run->paint(cr, context);
}

CTLineRef CTLineCreateWithAttributedString(const std::shared_ptr<const NSAttributedString>& text) {
    if (!text) return nullptr;
    std::shared_ptr<const NSAttributedString> copy = text->copy();
    CTTextLayoutOptions options;
    options.singleParagraph = true;
    auto layout = std::make_shared<CTTextLayout>(*copy, options, CTCoreTextAttributeReader());
    return std::make_shared<CTLine>(std::move(layout), 0, copy, 0,
                                    CFRangeMake(0, static_cast<CFIndex>(copy->length())));
}

CTLineRef CTLineCreateTruncatedLine(const CTLineRef& line, double width, CTLineTruncationType truncationType,
                                    const CTLineRef& truncationToken) {
    // Written as a negated comparison so that NaN is refused along with negative widths.
    if (!line || !(width >= 0)) return nullptr;
    // A line that already fits is returned as the same object, without the token.
    if (line->width() <= width) return line;
    const CGFloat tokenWidth = truncationToken ? truncationToken->width() : 0;
    if (tokenWidth > width) return nullptr;
    // A width of 60 and a token of 10 leave 50 for the text that is kept.
    const CGFloat room = width - tokenWidth;
    const CFRange range = line->stringRange();
    const auto start = static_cast<std::size_t>(range.location);
    const auto end = static_cast<std::size_t>(range.location + range.length);
    const CGFloat lineWidth = line->width();
    // The last character boundary whose offset is within room from the
    // start, and the first whose offset is within room from the end.
    auto headEnd = [&](CGFloat headRoom) {
        // The nearest caret may lie just past the room, so the loop steps back until the kept head
        // fits.
        std::size_t index = line->stringIndexForPosition(headRoom);
        while (index > start && line->offsetForStringIndex(index) > headRoom + 1e-9) --index;
        return index;
    };
    auto tailStart = [&](CGFloat tailRoom) {
        // The mirror case: the nearest caret may lie too far left, so the loop steps forward until
        // the kept tail fits.
        std::size_t index = line->stringIndexForPosition(lineWidth - tailRoom);
        while (index < end && line->offsetForStringIndex(index) < lineWidth - tailRoom - 1e-9) ++index;
        return index;
    };
    // The characters from keepHead up to keepTail are dropped. Each case moves one or both bounds;
    // at the start values nothing is dropped.
    std::size_t keepHead = start, keepTail = end;
    switch (truncationType) {
        case kCTLineTruncationStart:
            keepTail = tailStart(room);
            break;
        case kCTLineTruncationEnd:
            keepHead = headEnd(room);
            break;
        case kCTLineTruncationMiddle:
            keepHead = headEnd(room / 2);
            // The tail gets what the head left over: with room 50 and a head of 24 it may take 26.
            // The maximum keeps the two parts from overlapping, which would repeat characters.
            keepTail = std::max(keepHead, tailStart(room - line->offsetForStringIndex(keepHead)));
            break;
    }
    const NSAttributedString& text = *line->attributedString();
    auto truncated = std::make_shared<NSMutableAttributedString>();
    // A UTF-16 index inside a surrogate pair does not occur: the indexes
    // above are caret positions of the engine.
    truncated->appendAttributedString(*text.attributedSubstringFromRange(NSMakeRange(start, keepHead - start)));
    // The token goes between head and tail with its own attributes. For truncation at the start
    // the head is empty, so the token comes first.
    if (truncationToken) truncated->appendAttributedString(*truncationToken->attributedString());
    truncated->appendAttributedString(*text.attributedSubstringFromRange(NSMakeRange(keepTail, end - keepTail)));
    // The joined text is laid out afresh, so indexes of the new line count in the truncated text,
    // not in the original one.
    return CTLineCreateWithAttributedString(truncated);
}

CFRange CTLineGetStringRange(const CTLineRef& line) { return line ? line->stringRange() : CFRange{}; }

CFIndex CTLineGetGlyphCount(const CTLineRef& line) {
    if (!line) return 0;
    CFIndex count = 0;
    for (const CTRunRef& run : line->glyphRuns()) count += static_cast<CFIndex>(run->glyphCount());
    return count;
}

std::vector<CTRunRef> CTLineGetGlyphRuns(const CTLineRef& line) {
    return line ? line->glyphRuns() : std::vector<CTRunRef>{};
}

double CTLineGetTypographicBounds(const CTLineRef& line, CGFloat* ascent, CGFloat* descent, CGFloat* leading) {
    if (ascent) *ascent = line ? line->ascent() : 0;
    if (descent) *descent = line ? line->descent() : 0;
    if (leading) *leading = line ? line->leading() : 0;
    return line ? line->width() : 0;
}

CGRect CTLineGetImageBounds(const CTLineRef& line, const CGContextRef& context) {
    // A missing line gives the null rectangle, a line without ink a zero-sized one.
    if (!line) return CGRectNull;
    CGRect bounds = line->imageBounds();
    if (context) {
        CGPoint position = CGContextGetTextPosition(context);
        bounds.origin.x += position.x;
        bounds.origin.y += position.y;
    }
    return bounds;
}

CGFloat CTLineGetOffsetForStringIndex(const CTLineRef& line, CFIndex charIndex, CGFloat* secondaryOffset) {
    // A negative index is raised to 0 before the cast, which would otherwise make it huge and
    // select the line's end.
    CGFloat offset = line ? line->offsetForStringIndex(static_cast<std::size_t>(std::max<CFIndex>(0, charIndex))) : 0;
    // Both offsets are the same; no separate caret is computed where writing directions meet.
    if (secondaryOffset) *secondaryOffset = offset;
    return offset;
}

CFIndex CTLineGetStringIndexForPosition(const CTLineRef& line, CGPoint position) {
    // Only x is used below; y plays no part in the hit test.
    if (!line) return kCFNotFound;
    return static_cast<CFIndex>(line->stringIndexForPosition(position.x));
}

void CTLineDraw(const CTLineRef& line, const CGContextRef& context) {
    if (!line || !context) return;
    CTDrawAtTextPosition(context, [&](cairo_t* cr) { line->paint(cr, context); });
    CGPoint position = CGContextGetTextPosition(context);
    // Moves the text position past the line, so that a second line drawn next continues after it:
    // from (10, 20) a width of 50 leads to (60, 20).
    CGContextSetTextPosition(context, position.x + line->width(), position.y);
}

/*
 * Lays out an attributed string with Pango and keeps a table of the resulting lines for measuring,
 * hit testing and drawing. The constructor turns attribute runs into Pango attributes, then
 * build() applies the options, reads the lines back and decides how many to show. Callers count in
 * UTF-16 units while Pango counts in UTF-8 bytes, so indexes pass through unitOfByte() and
 * byteOfUnit() at the border. Line positions are in points from the layout's top left corner, with
 * y growing downwards. Pango work on the layout runs under the font setup lock, which build()
 * expects its caller to hold.
 */
#include "CoreText/CTTextLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "CTFontSetup.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// Points to Pango's integer units, rounded to the nearest: 12.5 becomes 12800 at a scale of 1024.
int pangoUnits(CGFloat value) { return static_cast<int>(std::lround(value * PANGO_SCALE)); }
// Zero, negative, infinite and NaN sizes all mean that there is no limit.
bool limited(CGFloat value) { return value > 0 && std::isfinite(value); }

const CTFontRef& helvetica12() {
    static const CTFontRef font = CTFontCreateWithName("Helvetica", 12);
    return font;
}

// Whether the text holds a paragraph break (Pango breaks paragraphs at these).
bool hasParagraphBreak(std::string_view text) {
    return text.find_first_of("\n\r") != std::string_view::npos ||
           text.find("\xE2\x80\xA8") != std::string_view::npos || text.find("\xE2\x80\xA9") != std::string_view::npos;
}

// The range is in bytes with the end excluded. The list takes ownership of the attribute, so
// callers must not free it.
void insert(PangoAttrList* list, PangoAttribute* attribute, std::size_t start, std::size_t end) {
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attribute);
}

// Clamps first, because a component outside 0 to 1 would wrap around in 16 bits. 0.5 gives 32768.
guint16 channel(CGFloat value) { return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535)); }

}  // namespace

CTTextLayout::CTTextLayout(const NSAttributedString& text, const CTTextLayoutOptions& options,
                           const CTTextAttributeReader& reader) {
    const std::string& utf8 = text.string()->text();
    byteLength_ = utf8.size();
    // UTF-16 indexes of the byte boundaries, unless every character is one byte.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        // One entry per byte plus one for the end, so the end of the text converts like any other
        // boundary. For a one-byte, a two-byte and a four-byte character the table is 0, 1, 1, 2,
        // 2, 2, 2, 4. The values never decrease, which the binary search in byteOfUnit() relies
        // on.
        unitsOfBytes_.resize(byteLength_ + 1);
        unsigned unit = 0;
        for (std::size_t i = 0; i < byteLength_;) {
            auto lead = static_cast<unsigned char>(utf8[i]);
            std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // The bound on i + j keeps a sequence cut off at the end of the text from writing past
            // the table.
            for (std::size_t j = 0; j < bytes && i + j < byteLength_; ++j) unitsOfBytes_[i + j] = unit;
            i += bytes;
            // A four-byte character takes a surrogate pair in UTF-16, hence two units.
            unit += bytes == 4 ? 2 : 1;
        }
        unitsOfBytes_[byteLength_] = unit;
    }

    const CTFontRef& defaultFont = options.defaultFont ? options.defaultFont : helvetica12();
    id fontKey = NSStr(reader.fontKey);
    id colorKey = NSStr(reader.colorKey);
    id underlineKey = NSStr(reader.underlineKey);
    // Superscript and kerning are optional in the reader: with no key name the key stays null and
    // the attribute is skipped below.
    id superscriptKey = reader.superscriptKey.empty() ? nullptr : NSStr(reader.superscriptKey);
    id kernKey = reader.kernKey.empty() ? nullptr : NSStr(reader.kernKey);
    PangoAttrList* attributes = pango_attr_list_new();
    // A word broken between characters gets no hyphen.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    // One font attribute over neighbouring runs of equal fonts (runs that
    // differ in colour only), so that Pango shapes them as one item.
    CTFontRef spanFont;
    std::size_t spanStart = 0, spanEnd = 0;
    // Writes out the collected font span, if there is one. Text in the default font gets no
    // attribute, since the layout's own font description covers it.
    auto endSpan = [&] {
        if (spanFont) insert(attributes, pango_attr_font_desc_new(spanFont->pangoDescription()), spanStart, spanEnd);
        spanFont = nullptr;
    };
    std::size_t unit = 0;
    for (const auto& run : text.runs()) {
        std::size_t start = byteOfUnit(unit);
        // Run lengths are in UTF-16 units; the running total is converted to bytes at both ends of
        // each run.
        unit += run.length;
        std::size_t end = byteOfUnit(unit);
        const NSDictionary& values = *run.attributes;
        if (values.count() == 0) {
            // A run without attributes is in the default font, so a span must not continue across
            // it.
            endSpan();
            // fonts_ lists the start byte of each change of font, in ascending order. Repeats are
            // left out because build() takes a single entry to mean that one font covers the whole
            // text.
            if (fonts_.empty() || fonts_.back().second != defaultFont) fonts_.emplace_back(start, defaultFont);
            continue;
        }
        CTFontRef font = as<CTFont>(values.objectForKey(fontKey));
        if (font && !font->isEqual(defaultFont)) {
            // Extends the span only when this run begins exactly where the span ended and the
            // fonts are equal.
            if (spanFont && spanEnd == start && font->isEqual(spanFont)) {
                spanEnd = end;
            } else {
                endSpan();
                spanFont = font;
                spanStart = start;
                spanEnd = end;
            }
        } else {
            endSpan();
        }
        if (!font) font = defaultFont;
        if (fonts_.empty() || fonts_.back().second != font) fonts_.emplace_back(start, font);
        if (id value = values.objectForKey(colorKey)) {
            // The reader may supply its own conversion to a colour; otherwise the value has to be
            // a CGColor already. A value that gives no colour leaves the text to the source set at
            // drawing time.
            CGColorRef color = reader.color ? reader.color(value) : as<CGColor>(value);
            if (color) {
                CGFloat rgba[4];
                color->getRGBA(rgba);
                insert(attributes, pango_attr_foreground_new(channel(rgba[0]), channel(rgba[1]), channel(rgba[2])),
                       start, end);
                // Pango's alpha runs from 1 (transparent) to 65535.
                insert(attributes, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(rgba[3]))), start, end);
            }
        }
        if (auto underline = as<NSNumber>(values.objectForKey(underlineKey))) {
            long style = underline->integerValue() & 0xFF;
            if (style != 0) {
                // Any other non-zero style in the low byte becomes a single line.
                insert(attributes,
                       pango_attr_underline_new(style == 0x09 ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE), start,
                       end);
            }
        }
        if (auto superscript = superscriptKey ? as<NSNumber>(values.objectForKey(superscriptKey)) : nullptr) {
            long level = superscript->integerValue();
            if (level != 0) {
                // Only the sign of the level counts, so 2 looks the same as 1. The shift moves the
                // baseline and the font scale shrinks the glyphs; the two attributes belong
                // together.
                insert(attributes,
                       pango_attr_baseline_shift_new(level > 0 ? PANGO_BASELINE_SHIFT_SUPERSCRIPT
                                                               : PANGO_BASELINE_SHIFT_SUBSCRIPT),
                       start, end);
                insert(attributes,
                       pango_attr_font_scale_new(level > 0 ? PANGO_FONT_SCALE_SUPERSCRIPT : PANGO_FONT_SCALE_SUBSCRIPT),
                       start, end);
            }
        }
        if (auto kern = kernKey ? as<NSNumber>(values.objectForKey(kernKey)) : nullptr) {
            double points = kern->doubleValue();
            // Infinite or NaN kerning has no integer value in Pango units, so it is left out.
            if (points != 0 && std::isfinite(points)) {
                insert(attributes, pango_attr_letter_spacing_new(pangoUnits(points)), start, end);
            }
        }
    }
    // The last span has no following run to close it.
    endSpan();
    // Empty text has no runs, yet build() reads the first font for the leading of the line that
    // Pango still reports.
    if (fonts_.empty()) fonts_.emplace_back(0, defaultFont);

    // Held to the end of the constructor, so it covers the shared Pango context and the whole of
    // build().
    auto lock = CTFontSetupLock();
    layout_ = pango_layout_new(CTFontSetupSharedContext());
    pango_layout_set_text(layout_, utf8.data(), static_cast<int>(byteLength_));
    pango_layout_set_font_description(layout_, defaultFont->pangoDescription());
    pango_layout_set_attributes(layout_, attributes);
    if (options.singleParagraph) pango_layout_set_single_paragraph_mode(layout_, TRUE);
    if (options.indent != 0 && std::isfinite(options.indent))
        pango_layout_set_indent(layout_, pangoUnits(options.indent));
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attributes);
    build(options);
}

CTTextLayout::~CTTextLayout() {
    auto lock = CTFontSetupLock();
    g_object_unref(layout_);
}

// Clamps to the end of the text. An empty table means that bytes and units are the same.
std::size_t CTTextLayout::unitOfByte(std::size_t byte) const {
    byte = std::min(byte, byteLength_);
    return unitsOfBytes_.empty() ? byte : unitsOfBytes_[byte];
}

std::size_t CTTextLayout::byteOfUnit(std::size_t unit) const {
    if (unitsOfBytes_.empty()) return std::min(unit, byteLength_);
    // The first byte at or after the unit (a unit inside a surrogate pair
    // falls to the next character).
    if (unit >= unitsOfBytes_.back()) return byteLength_;
    // In the table 0, 1, 1, 2, 2, 2, 2, 4, unit 1 finds byte 1 and unit 2 finds byte 3. Unit 3,
    // inside the pair, finds byte 7, the end of the text.
    return static_cast<std::size_t>(std::lower_bound(unitsOfBytes_.begin(), unitsOfBytes_.end(), unit) -
                                    unitsOfBytes_.begin());
}

// Works in a fixed order: set width, wrapping and alignment, prepare truncation, read the lines,
// decide how many to show, truncate again if the height or line count cuts some off, then add up
// the size. The caller must hold the font setup lock.
void CTTextLayout::build(const CTTextLayoutOptions& options) {
    const bool limitedWidth = limited(options.size.width);
    const bool limitedHeight = limited(options.size.height);
    if (limitedWidth) {
        pango_layout_set_width(layout_, pangoUnits(options.size.width));
        // Provisional: it is cleared further down for modes that neither clip nor truncate.
        clipWidth_ = options.size.width;
    }
    // Word wrapping breaks a word longer than the line between characters;
    // clipping leaves it whole, to be cut at the edge.
    pango_layout_set_wrap(layout_, options.lineBreakMode == kCTLineBreakByCharWrapping ? PANGO_WRAP_CHAR
                                   : options.lineBreakMode == kCTLineBreakByClipping   ? PANGO_WRAP_WORD
                                                                                       : PANGO_WRAP_WORD_CHAR);
    switch (options.alignment) {
        case kCTTextAlignmentLeft:
            // With automatic direction on, Pango swaps left and right for right-to-left
            // paragraphs. An explicit left or right must mean that side, so it is turned off here;
            // natural alignment leaves it on.
            pango_layout_set_auto_dir(layout_, FALSE);
            pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
            break;
        case kCTTextAlignmentRight:
            pango_layout_set_auto_dir(layout_, FALSE);
            pango_layout_set_alignment(layout_, PANGO_ALIGN_RIGHT);
            break;
        case kCTTextAlignmentCenter:
            pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER);
            break;
        case kCTTextAlignmentJustified:
            pango_layout_set_justify(layout_, TRUE);
            break;
        case kCTTextAlignmentNatural:
            break;
    }

    // Relies on the order of the line break modes: the truncating ones start at truncating head.
    // Pango needs a width to ellipsize, so without a limit nothing is truncated this way.
    const bool truncating = limitedWidth && options.lineBreakMode >= kCTLineBreakByTruncatingHead;
    const std::string_view text(pango_layout_get_text(layout_), byteLength_);
    if (truncating) {
        pango_layout_set_ellipsize(layout_,
                                   options.lineBreakMode == kCTLineBreakByTruncatingHead     ? PANGO_ELLIPSIZE_START
                                   : options.lineBreakMode == kCTLineBreakByTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                             : PANGO_ELLIPSIZE_END);
        // Within one paragraph Pango counts the lines itself, so it is told
        // how many to show: the number of lines, or as many lines of the one
        // font as fit the height (a line made taller by a fallback font is
        // caught below). Otherwise no line is truncated until the lines to
        // show are known.
        std::size_t lines = options.numberOfLines;
        // Pango reads a negative height as a number of lines per paragraph, so -1 leaves each
        // paragraph one line.
        if (options.truncatesEachParagraph) {
            lines = 1;
        } else if (limitedHeight && fonts_.size() == 1) {
            const CTFont& font = *fonts_.front().second;
            CGFloat lineHeight = font.ascent() + font.descent() + (options.usesFontLeading ? font.leading() : 0);
            // A height of 30 with lines of 14 fits 2. The small addition keeps a quotient that
            // rounding left just under a whole number from losing a line, and at least one line is
            // kept.
            auto fitting = std::max<std::size_t>(1, static_cast<std::size_t>(options.size.height / lineHeight + 1e-9));
            // numberOfLines of 0 means no limit, so then the height alone decides.
            lines = lines > 0 ? std::min(lines, fitting) : fitting;
        }
        bool oneParagraph = !hasParagraphBreak(text);
        // A limit of three lines on one paragraph becomes -3. With several paragraphs that would
        // allow three lines in each, so INT_MAX lets them all wrap freely until the shown lines
        // are counted below. Leaving the height at Pango's default would cut every paragraph to
        // one line.
        pango_layout_set_height(layout_, lines > 0 && (oneParagraph || options.truncatesEachParagraph)
                                             ? -static_cast<int>(lines)
                                             : INT_MAX);
    }

    // Rebuilds lines_ from the current state of the Pango layout. It runs a second time if the
    // height changes, so it starts by clearing the old lines. Tops are added up here from the line
    // heights, not taken from Pango, because the leading may be part of a height.
    auto collect = [&] {
        lines_.clear();
        PangoLayoutIter* iter = pango_layout_get_iter(layout_);
        CGFloat top = 0;
        do {
            PangoLayoutLine* pangoLine = pango_layout_iter_get_line_readonly(iter);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            int baseline = pango_layout_iter_get_baseline(iter);
            CTTextLayoutLine line;
            // Pango's y grows downwards. A line with its top at 0, height 14 and baseline at 11
            // has ascent 11 and descent 3.
            line.ascent = CTFontSetupPoints(baseline - logical.y);
            line.descent = CTFontSetupPoints(logical.y + logical.height - baseline);
            line.width = CTFontSetupPoints(logical.width);
            std::size_t start = static_cast<std::size_t>(pangoLine->start_index);
            std::size_t end = start + static_cast<std::size_t>(pangoLine->length);
            line.range = NSMakeRange(unitOfByte(start), unitOfByte(end) - unitOfByte(start));
            auto fontAt = [&](std::size_t byte) {
                // Finds the first font that starts after the byte; the entry before it covers the
                // byte. With fonts starting at 0 and 5, byte 4 gets the first and byte 5 the
                // second.
                auto it = std::upper_bound(fonts_.begin(), fonts_.end(), byte,
                                           [](std::size_t b, const auto& entry) { return b < entry.first; });
                return it == fonts_.begin() ? fonts_.front().second : std::prev(it)->second;
            };
            line.leading = fontAt(start)->leading();
            int x = 0;
            for (GSList* r = pangoLine->runs; r; r = r->next) {
                auto* run = static_cast<PangoGlyphItem*>(r->data);
                auto offset = static_cast<std::size_t>(run->item->offset);
                // The ellipsis item's offset and length span the text it replaces, which gives the
                // hidden range. Its x is the width of the runs already passed, measured from the
                // line's left edge.
                if (run->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) {
                    std::size_t from = unitOfByte(offset);
                    line.truncatedRange =
                        NSMakeRange(from, unitOfByte(offset + static_cast<std::size_t>(run->item->length)) - from);
                    line.truncationOffset = CTFontSetupPoints(x);
                }
                // The tallest leading among the fonts on the line wins, so a mixed line keeps
                // enough room.
                line.leading = std::max(line.leading, fontAt(offset)->leading());
                x += pango_glyph_string_get_width(run->glyphs);
            }
            line.top = top;
            line.height = line.ascent + line.descent + (options.usesFontLeading ? line.leading : 0);
            // The x is the shift that alignment gave the line; the y is its baseline.
            line.origin = {CTFontSetupPoints(logical.x), top + line.ascent};
            top += line.height;
            lines_.push_back(line);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    };
    collect();
    // A line counts as truncated once an ellipsis run has given its range a location.
    truncated_ = std::any_of(lines_.begin(), lines_.end(),
                             [](const CTTextLayoutLine& line) { return line.truncatedRange.location != NSNotFound; });

    // The lines to show: by the number of lines and the lines that fit the
    // height, but always the first.
    std::size_t shown = lines_.size();
    if (options.numberOfLines > 0) shown = std::min(shown, options.numberOfLines);
    if (limitedHeight) {
        std::size_t fitting = 0;
        // Tolerates a tiny excess, so that rounding in the sums does not drop a line that fits
        // exactly.
        while (fitting < shown && lines_[fitting].top + lines_[fitting].height <= options.size.height + 1e-6) {
            ++fitting;
        }
        shown = std::max<std::size_t>(1, fitting);
    }
    if (shown < lines_.size()) {
        truncated_ = true;
        if (truncating) {
            // Pango truncates the last line that fits a height in its own
            // units: half a line into the first line not shown.
            PangoLayoutIter* iter = pango_layout_get_iter(layout_);
            // Steps to the first line that is not shown, which exists because shown is less than
            // the number of lines.
            for (std::size_t i = 0; i < shown; ++i) pango_layout_iter_next_line(iter);
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(iter, &y0, &y1);
            pango_layout_iter_free(iter);
            pango_layout_set_height(layout_, y0 + (y1 - y0) / 2);
            collect();
        }
        // The second layout may have fewer lines than were to be shown.
        lines_.resize(std::min(shown, lines_.size()));
    }
    // Wrapped text is drawn without a clip, so glyphs that reach past their advance are not cut
    // off.
    if (!truncating && options.lineBreakMode != kCTLineBreakByClipping) clipWidth_ = 0;

    size_ = {0, 0};
    for (const auto& line : lines_) {
        // The width is that of the widest line shown, not the width limit.
        size_.width = std::max(size_.width, line.width);
        size_.height += line.height;
    }
}

// Picks the line by its vertical extent, then asks Pango for the character at x. Points above the
// text fall to the first line and points below it to the last; build() leaves at least one line.
std::size_t CTTextLayout::characterIndexAtPoint(CGPoint point) const {
    auto lock = CTFontSetupLock();
    std::size_t i = 0;
    while (i + 1 < lines_.size() && point.y >= lines_[i].top + lines_[i].height) ++i;
    const CTTextLayoutLine& line = lines_[i];
    PangoLayoutLine* pangoLine = pango_layout_get_line_readonly(layout_, static_cast<int>(i));
    int index = 0, trailing = 0;
    pango_layout_line_x_to_index(pangoLine, pangoUnits(point.x - line.origin.x), &index, &trailing);
    const char* text = pango_layout_get_text(layout_);
    const char* at = text + index;
    // Pango reports the character under the point and how many characters to step past it when the
    // point is in its trailing half. Index 4 on a three-byte character with one step gives byte 7.
    for (int t = 0; t < trailing && at < text + byteLength_; ++t) at = g_utf8_next_char(at);
    return unitOfByte(static_cast<std::size_t>(at - text));
}

// Returns a point on the baseline at the character's leading edge. An index equal to the end of a
// line belongs to the next one, and the last line takes whatever remains.
CGPoint CTTextLayout::positionOfCharacterIndex(std::size_t index) const {
    auto lock = CTFontSetupLock();
    std::size_t byte = byteOfUnit(index);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const CTTextLayoutLine& line = lines_[i];
        if (index >= NSMaxRange(line.range) && i + 1 < lines_.size()) continue;
        PangoLayoutLine* pangoLine = pango_layout_get_line_readonly(layout_, static_cast<int>(i));
        // Text cut from the last line, or a line separator, can lie beyond the Pango line, so such
        // an index is placed at the line's end.
        byte = std::min(byte, static_cast<std::size_t>(pangoLine->start_index + pangoLine->length));
        int x = 0;
        pango_layout_line_index_to_x(pangoLine, static_cast<int>(byte), FALSE, &x);
        return {line.origin.x + CTFontSetupPoints(x), line.origin.y};
    }
    return {};
}

// The colour applies to text without a colour attribute of its own; black stands in for a null
// pointer.
void CTTextLayout::draw(const CGContextRef& context, CGPoint origin, const CGFloat* defaultColor) const {
    const CGFloat black[4] = {0, 0, 0, 1};
    const CGFloat* color = defaultColor ? defaultColor : black;
    drawLines(context, origin,
              [color](cairo_t* cr) { cairo_set_source_rgba(cr, color[0], color[1], color[2], color[3]); });
}

void CTTextLayout::drawWithFillColor(const CGContextRef& context, CGPoint origin) const {
    drawLines(context, origin, [&context](cairo_t* cr) { context->setFillSource(cr); });
}

void CTTextLayout::drawLines(const CGContextRef& context, CGPoint origin,
                             const std::function<void(cairo_t*)>& setSource) const {
    auto lock = CTFontSetupLock();
    context->drawWithCairo([&](cairo_t* cr, CGFloat alpha) {
        // Draws into a group and fades it as a whole. Applying alpha to each glyph would make
        // overlapping parts darker.
        if (alpha < 1) cairo_push_group(cr);
        setSource(cr);
        if (clipWidth_ > 0) {
            cairo_rectangle(cr, origin.x, origin.y, clipWidth_, size_.height);
            cairo_clip(cr);
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            // The origin passed in is the layout's top left corner, while Pango draws a line from
            // its baseline.
            cairo_move_to(cr, origin.x + lines_[i].origin.x, origin.y + lines_[i].origin.y);
            pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout_, static_cast<int>(i)));
        }
        if (alpha < 1) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        }
    });
}

// The line belongs to the layout, so the pointer must not be freed or outlive it.
PangoLayoutLine* CTTextLayout::engineLine(std::size_t index) const {
    return pango_layout_get_line_readonly(layout_, static_cast<int>(index));
}

// The layout's own copy of the text, which the byte offsets in its glyph items refer to.
const char* CTTextLayout::utf8() const { return pango_layout_get_text(layout_); }

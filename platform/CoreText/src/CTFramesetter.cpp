/*
 * Breaks an attributed string into lines for a given width and stacks them by their paragraph
 * styles. Both public entry points, the size suggestion and the frame creation, check the range,
 * then call place, which lays out the text and computes each line's vertical position, and lastly
 * ask the placement how many lines fit the height. The latest placement is cached under a lock, so
 * measuring and then framing the same range and width costs one layout. Placements count downwards
 * from the top of the box; frames count upwards from its bottom.
 */
#include "CoreText/CTFramesetter.h"

#include <algorithm>
#include <cmath>

#include "CTCoreTextReader.h"
#include "CoreText/CTParagraphStyle.h"
#include "CoreText/CTStringAttributes.h"
#include "CoreText/CTTextLayout.h"
#include "Foundation/NSAttributedString.h"

namespace {

// Widths past this are more than the engine can lay out (it counts in
// 1/1024 points in an int): they stand for no limit.
constexpr CGFloat kLargestWidth = 1e6;

// Zero, negative, infinite and NaN widths fail this test too, so place treats them like an
// oversized width.
bool limitedWidth(CGFloat value) { return value > 0 && value <= kLargestWidth; }

// The reference points into the style object held by the text, so it is good only while the text
// keeps that style. An index at or past the end, as in an empty text, gives the defaults.
const CTParagraphStyle::Values& styleAt(const NSAttributedString& text, std::size_t index) {
    static const CTParagraphStyle::Values defaults;
    if (index >= text.length()) return defaults;
    auto style = as<CTParagraphStyle>(text.attributeAtIndex(kCTParagraphStyleAttributeName, index));
    return style ? style->values() : defaults;
}

// Whether a paragraph ends just before byte (a line break, carriage return
// or line or paragraph separator).
bool followsParagraphBreak(const char* utf8, std::size_t byte) {
    if (byte == 0) return false;
    char c = utf8[byte - 1];
    if (c == '\n' || c == '\r') return true;
    return byte >= 3 && utf8[byte - 3] == '\xE2' && utf8[byte - 2] == '\x80' &&
           (utf8[byte - 1] == '\xA8' || utf8[byte - 1] == '\xA9');
}

}  // namespace

struct CTFramesetter::Placement {
    struct Line {
        CFRange range;
        CGFloat x = 0;
        // The baseline and the line's ink bottom (baseline plus descent)
        // from the box's top; where the line's space ends, its paragraph
        // spacing included when it ends a paragraph; its width from the
        // box's leading edge.
        CGFloat baseline = 0, bottom = 0, end = 0, extent = 0;
    };
    CFRange range;
    CGFloat width = 0;
    std::shared_ptr<const CTTextLayout> layout;
    std::vector<Line> lines;
    std::vector<CTLineRef> ctLines;

    // How many lines, from the first, fit height.
    std::size_t fitting(CGFloat height) const {
        // A height that is zero, negative or NaN means no limit here; callers that mean "no room"
        // must handle that themselves.
        if (!(height > 0)) return lines.size();
        // Counting stops at the first line that does not fit: bottoms of 12, 26 and 40 in a height
        // of 30 give 2. The small tolerance keeps a line that misses only by rounding.
        std::size_t count = 0;
        while (count < lines.size() && lines[count].bottom <= height + 1e-6) ++count;
        return count;
    }
};

CTFramesetter::CTFramesetter(std::shared_ptr<const NSAttributedString> text) : text_(std::move(text)) {}

CTFramesetter::~CTFramesetter() = default;

std::shared_ptr<const CTFramesetter::Placement> CTFramesetter::place(CFRange range, CGFloat width) const {
    const auto length = static_cast<CFIndex>(text_->length());
    // The length is filled in before the cache is consulted, so {0, 0} and the full range share
    // one entry.
    if (range.length == 0) range.length = length - range.location;
    if (!limitedWidth(width)) width = 0;
    {
        std::lock_guard<std::mutex> guard(cacheLock_);
        if (cached_ && cached_->range == range && cached_->width == width) return cached_;
    }
    auto placement = std::make_shared<Placement>();
    placement->range = range;
    placement->width = width;
    const auto base = static_cast<std::size_t>(range.location);
    // Indexes into laidOut start at 0 while those into text_ start at base; the lines below add
    // base to get back to the full text.
    std::shared_ptr<const NSAttributedString> laidOut =
        range.location == 0 && range.length == length
            ? text_
            : text_->attributedSubstringFromRange(NSMakeRange(base, static_cast<std::size_t>(range.length)));

    // The range's first paragraph style sets what the layout has one of.
    const CTParagraphStyle::Values& first = styleAt(*text_, base);
    CTTextLayoutOptions options;
    options.alignment = first.alignment;
    options.lineBreakMode = first.lineBreakMode;
    // This comparison relies on the truncating modes being numbered after all the wrapping and
    // clipping ones.
    options.truncatesEachParagraph = first.lineBreakMode >= kCTLineBreakByTruncatingHead;
    if (width > 0) {
        // A positive tail indent is measured from the leading edge, zero or less from the trailing
        // one. With width 300, tail indent -20 and head indent 10, lines end at 280 and are 270
        // wide. The floor of 1 keeps large indents from producing a width that is zero or
        // negative.
        CGFloat lineEnd = first.tailIndent > 0 ? first.tailIndent : width + first.tailIndent;
        options.size.width = std::max<CGFloat>(1, lineEnd - first.headIndent);
    }
    // The engine's indent is relative to the other lines: a first line at 30 and a head indent of
    // 10 give 20. The head indent itself is added back in line.x.
    options.indent = first.firstLineHeadIndent - first.headIndent;
    auto layout = std::make_shared<CTTextLayout>(*laidOut, options, CTCoreTextAttributeReader());
    placement->layout = layout;

    const auto& engineLines = layout->lines();
    // An empty text places no lines, whatever the engine reports for it.
    std::size_t count = laidOut->length() == 0 ? 0 : engineLines.size();
    // A text ending in a line break has no empty line after it.
    if (count > 1 && engineLines[count - 1].range.length == 0) --count;
    const char* utf8 = layout->utf8();
    CGFloat y = 0;
    const CTParagraphStyle::Values* style = &first;
    for (std::size_t i = 0; i < count; ++i) {
        const CTTextLayoutLine& engine = engineLines[i];
        std::size_t startByte = layout->byteOfUnit(engine.range.location);
        bool startsParagraph = i == 0 || followsParagraphBreak(utf8, startByte);
        if (startsParagraph) {
            style = &styleAt(*text_, base + engine.range.location);
            y += style->paragraphSpacingBefore;
        }
        // The test for the last line comes first, so engineLines[i + 1] is read only when another
        // placed line follows. When each paragraph is truncated, each engine line ends its
        // paragraph.
        bool endsParagraph = i + 1 == count || options.truncatesEachParagraph ||
                             followsParagraphBreak(utf8, layout->byteOfUnit(engineLines[i + 1].range.location));
        Placement::Line line;
        // A range runs up to the start of the next line, so it includes the line break or other
        // characters the engine leaves out of its own line, and the ranges join without gaps.
        std::size_t end = i + 1 < count ? engineLines[i + 1].range.location : laidOut->length();
        line.range = CFRangeMake(static_cast<CFIndex>(base + engine.range.location),
                                 static_cast<CFIndex>(end - engine.range.location));
        line.x = first.headIndent + engine.origin.x;
        line.extent = (startsParagraph ? first.firstLineHeadIndent : first.headIndent) + engine.width;
        const CGFloat natural = engine.ascent + engine.descent + engine.leading;
        // The extra height of a multiple goes above the text: ascent 9, descent 3, no leading and
        // a multiple of 1.5 give height 18, a baseline 15 below y and a bottom at 18.
        const CGFloat height = style->lineHeightMultiple > 0 ? natural * style->lineHeightMultiple : natural;
        line.baseline = y + (height - natural) + engine.ascent;
        line.bottom = line.baseline + engine.descent;
        y += height;
        if (endsParagraph) {
            y += style->paragraphSpacing;
        }
        // Taken after the paragraph spacing but before the line spacing, so space that only
        // separates two lines does not count towards a suggested height.
        line.end = y;
        if (!endsParagraph) {
            // The font's own leading counts towards the minimum: a minimum of 4 with a leading of
            // 1 adds 3. The line spacing is then added in full.
            y += std::max<CGFloat>(0, style->minimumLineSpacing - engine.leading) + style->lineSpacing;
        }
        placement->lines.push_back(line);
        // The line shares the layout and holds its range in indexes of the full text, with base to
        // convert between the two.
        placement->ctLines.push_back(std::make_shared<CTLine>(layout, i, text_, base, line.range));
    }
    std::lock_guard<std::mutex> guard(cacheLock_);
    cached_ = placement;
    return placement;
}

CTFramesetterRef CTFramesetterCreateWithAttributedString(const std::shared_ptr<const NSAttributedString>& text) {
    if (!text) return nullptr;
    // Cached placements are matched by range and width only, so the framesetter works on its own
    // copy of the text.
    return std::make_shared<CTFramesetter>(text->copy());
}

namespace {

// Whether a range lies within a text of length characters.
bool withinText(CFRange range, std::size_t length) {
    // The signs are checked before the casts, as a negative value would turn into a huge unsigned
    // one. In a text of 10, {10, 0} passes and {8, 3} does not.
    return range.location >= 0 && range.length >= 0 &&
           static_cast<std::size_t>(range.location) + static_cast<std::size_t>(range.length) <= length;
}

// The rectangle a path is made of: a move and three or four lines along the
// axes, maybe closed; false for any other path.
bool rectangleOf(const CGPath& path, CGRect* rect) {
    std::vector<CGPoint> corners;
    for (const auto& element : path.elements()) {
        if (element.type == kCGPathElementCloseSubpath) continue;
        // The first element must be a move and each later one a line, so curves and second
        // subpaths are refused.
        if (element.type != (corners.empty() ? kCGPathElementMoveToPoint : kCGPathElementAddLineToPoint)) return false;
        corners.push_back(element.points[0]);
    }
    // A path may return to its start with a fourth line instead of closing; that repeated corner
    // is dropped.
    if (corners.size() == 5 && corners[4] == corners[0]) corners.pop_back();
    if (corners.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        // The modulo also checks the side from the last corner back to the first. A side is along
        // an axis when its ends share x or y.
        CGPoint a = corners[i], b = corners[(i + 1) % 4];
        if (a.x != b.x && a.y != b.y) return false;
    }
    if (corners[0].x == corners[1].x && corners[1].x == corners[2].x) return false;
    if (corners[0].y == corners[1].y && corners[1].y == corners[2].y) return false;
    CGFloat minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (CGPoint p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *rect = CGRectMake(minX, minY, maxX - minX, maxY - minY);
    return true;
}

}  // namespace

CGSize CTFramesetterSuggestFrameSizeWithConstraints(const CTFramesetterRef& framesetter, CFRange stringRange, const id&,
                                                    CGSize constraints, CFRange* fitRange) {
    // Set before any check, so a rejected call still leaves an empty range for the caller.
    if (fitRange) *fitRange = CFRangeMake(stringRange.location, 0);
    if (!framesetter || !withinText(stringRange, framesetter->attributedString()->length())) return CGSizeZero;
    auto placement = framesetter->place(stringRange, constraints.width);
    CGFloat height = constraints.height > 0 && std::isfinite(constraints.height) ? constraints.height : 0;
    std::size_t fitting = placement->fitting(height);
    CGSize size{0, 0};
    for (std::size_t i = 0; i < fitting; ++i) size.width = std::max(size.width, placement->lines[i].extent);
    // Fitting is judged by a line's bottom, but the height reported runs to its end, with leading
    // and paragraph spacing.
    if (fitting > 0) size.height = placement->lines[fitting - 1].end;
    if (fitRange) {
        CFIndex end = fitting > 0
                          ? placement->lines[fitting - 1].range.location + placement->lines[fitting - 1].range.length
                          : placement->range.location;
        *fitRange = CFRangeMake(placement->range.location, end - placement->range.location);
    }
    return size;
}

CTFrameRef CTFramesetterCreateFrame(const CTFramesetterRef& framesetter, CFRange stringRange, const CGPathRef& path,
                                    const id&) {
    CGRect box;
    if (!framesetter || !path || !rectangleOf(*path, &box)) return nullptr;
    if (!withinText(stringRange, framesetter->attributedString()->length())) return nullptr;
    auto placement = framesetter->place(stringRange, box.size.width);
    std::size_t fitting = placement->fitting(box.size.height > 0 ? box.size.height : -1);
    // A count made with -1 covers all lines, so it is reset for a box without height.
    if (!(box.size.height > 0)) fitting = 0;
    std::vector<CTLineRef> lines(placement->ctLines.begin(), placement->ctLines.begin() + fitting);
    std::vector<CGPoint> origins;
    origins.reserve(fitting);
    for (std::size_t i = 0; i < fitting; ++i) {
        // Turns the downward distance into an upward one: in a box 100 high, a baseline 15 from
        // the top has its origin at 85.
        origins.push_back({placement->lines[i].x, box.size.height - placement->lines[i].baseline});
    }
    // Read from lines before they are moved into the frame below. If nothing fits, the visible
    // range is empty and sits at the start of the requested one.
    CFIndex end = fitting > 0 ? lines.back()->stringRange().location + lines.back()->stringRange().length
                              : placement->range.location;
    return std::make_shared<CTFrame>(path, box, std::move(lines), std::move(origins),
                                     CFRangeMake(placement->range.location, end - placement->range.location));
}

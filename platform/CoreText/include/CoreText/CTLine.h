// Lines: one line of the text engine's layout, its glyph runs, measures, hit
// testing and drawing. A line of a frame is a view onto the frame's layout;
// a line made from an attributed string has a one-line layout of its own.
// String indexes are UTF-16, of the attributed string the line was made of.
#pragma once

#include <memory>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreText/CFRange.h"
#include "CoreText/CTRun.h"
#include "Foundation/NSObject.h"

class CTTextLayout;
class NSAttributedString;

class CTLine : public NSObject {
public:
    // The line at index of layout, which lays out the characters of text
    // from base on; range is what the line stands for in text.
    CTLine(std::shared_ptr<const CTTextLayout> layout, std::size_t index,
           std::shared_ptr<const NSAttributedString> text, std::size_t base, CFRange range);

    CFRange stringRange() const { return range_; }
    // The attributed string the line's indexes count in.
    const std::shared_ptr<const NSAttributedString>& attributedString() const { return text_; }
    CGFloat ascent() const;
    CGFloat descent() const;
    CGFloat leading() const;
    CGFloat width() const;
    // The runs, left to right; made on first use.
    const std::vector<CTRunRef>& glyphRuns() const;
    // The caret offset of a string index from the line's origin.
    CGFloat offsetForStringIndex(std::size_t index) const;
    // The caret index nearest to x (from the line's origin).
    std::size_t stringIndexForPosition(CGFloat x) const;
    // The ink of the glyphs from the line's origin, y up.
    CGRect imageBounds() const;
    // Paints the runs with the line's origin at the Cairo context's origin, y going up.
    void paint(cairo_t* cr, const CGContextRef& context) const;

    std::string className() const override { return "CTLine"; }

private:
    std::shared_ptr<const CTTextLayout> layout_;
    std::size_t index_;
    std::shared_ptr<const NSAttributedString> text_;
    std::size_t base_;
    CFRange range_;
    mutable std::vector<CTRunRef> runs_;
    mutable bool hasRuns_ = false;
};

using CTLineRef = std::shared_ptr<CTLine>;

enum CTLineTruncationType : uint32_t {
    kCTLineTruncationStart = 0,
    kCTLineTruncationEnd = 1,
    kCTLineTruncationMiddle = 2,
};

// One line of the whole string, its line breaks included as characters; nil for nil.
[[nodiscard]] CTLineRef CTLineCreateWithAttributedString(const std::shared_ptr<const NSAttributedString>& text);
// The line itself when it fits width; otherwise a line of its string with
// characters left out at the start, the middle or the end so that what is
// left and the token (may be nil: nothing in their place) fit width. Nil for
// a nil line or a token wider than width. The truncated line counts its
// indexes in the string it shows.
[[nodiscard]] CTLineRef CTLineCreateTruncatedLine(const CTLineRef& line, double width,
                                                  CTLineTruncationType truncationType,
                                                  const CTLineRef& truncationToken);

CFRange CTLineGetStringRange(const CTLineRef& line);
CFIndex CTLineGetGlyphCount(const CTLineRef& line);
std::vector<CTRunRef> CTLineGetGlyphRuns(const CTLineRef& line);
// The line's width, with its ascent, descent and leading when asked.
double CTLineGetTypographicBounds(const CTLineRef& line, CGFloat* ascent, CGFloat* descent, CGFloat* leading);
// The ink of the glyphs, from the context's text position (the origin
// without a context), y up.
CGRect CTLineGetImageBounds(const CTLineRef& line, const CGContextRef& context);
// The caret offset of a string index from the line's origin (indexes before
// or after the line give its start or end); secondaryOffset, when asked, gets
// the same.
CGFloat CTLineGetOffsetForStringIndex(const CTLineRef& line, CFIndex charIndex, CGFloat* secondaryOffset);
// The string index of the caret position nearest to position (from the
// line's origin): the line's start left of it, the caret after its last
// shown character (before a line break that ends it) right of it;
// kCFNotFound for a nil line.
CFIndex CTLineGetStringIndexForPosition(const CTLineRef& line, CGPoint position);
// Draws the line with its origin at the context's text position, through
// the context's text matrix, then moves the text position past it.
void CTLineDraw(const CTLineRef& line, const CGContextRef& context);

inline constexpr CFIndex kCFNotFound = -1;

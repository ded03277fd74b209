// The text engine's layout: attributed text broken into lines within a box,
// measured, hit-tested and drawn. Pango does the shaping and line breaking;
// this object speaks the UTF-16 indexes of NSString and NSAttributedString
// (Pango counts UTF-8 bytes) and follows the platform's rules for line break
// modes, alignments, a number of lines and the line height of fonts.
//
// Lines are stacked top down: each is as high as its ascent plus descent,
// plus the leading of its fonts when the layout uses font leading. Text in a
// truncating mode wraps like word wrapping, and the last line shown (by the
// number of lines or the box's height) is truncated with "…" when text is
// left over; in clipping mode lines break between words only, lines past
// the last are dropped and each line is clipped to the box's width when drawn.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreText/CTFont.h"
#include "Foundation/NSForward.h"

class NSAttributedString;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;

enum CTTextAlignment : unsigned char {
    kCTTextAlignmentLeft = 0,
    kCTTextAlignmentRight = 1,
    kCTTextAlignmentCenter = 2,
    kCTTextAlignmentJustified = 3,
    // Left for left-to-right paragraphs, right for right-to-left ones.
    kCTTextAlignmentNatural = 4,
};

enum CTLineBreakMode : unsigned char {
    kCTLineBreakByWordWrapping = 0,
    kCTLineBreakByCharWrapping = 1,
    kCTLineBreakByClipping = 2,
    kCTLineBreakByTruncatingHead = 3,
    kCTLineBreakByTruncatingTail = 4,
    kCTLineBreakByTruncatingMiddle = 5,
};

// How the layout reads its attributed text: the keys of the font (a CTFont or
// a subclass), the foreground colour and the underline style (an NSNumber,
// 0 none, 1 single, 9 double), and how a colour value becomes a CGColor;
// optionally the keys of a superscript (an NSNumber: above 0 raised, below 0
// lowered, each shrunk by the font's own superscript or subscript metrics)
// and of a kern (an NSNumber, points added between characters). Other keys
// are ignored. Pango's attributes carry plain colours only, so a
// pattern colour as the foreground draws its text black at the colour's alpha.
struct CTTextAttributeReader {
    std::string_view fontKey = "NSFont";
    std::string_view colorKey = "CTForegroundColor";
    std::string_view underlineKey = "NSUnderline";
    // The colour of an attribute value; nil for a value that is no colour.
    CGColorRef (*color)(const id& value) = nullptr;  // nil: the value must be a CGColor
    std::string_view superscriptKey{};               // empty: not read
    std::string_view kernKey{};                      // empty: not read
};

struct CTTextLayoutOptions {
    // The box; 0 or infinity: no limit. Without a width, lines break only at
    // line breaks of the text.
    CGSize size{};
    // At most this many lines; 0: no limit.
    std::size_t numberOfLines = 0;
    CTLineBreakMode lineBreakMode = kCTLineBreakByWordWrapping;
    CTTextAlignment alignment = kCTTextAlignmentNatural;
    // Whether a line's height includes its fonts' leading.
    bool usesFontLeading = true;
    // The font of text without a font attribute; nil: Helvetica 12.
    CTFontRef defaultFont = nullptr;
    // The first line of each paragraph starts this far right of the others
    // (negative: the others start right of the first).
    CGFloat indent = 0;
    // In a truncating mode, each paragraph is one line truncated at the width.
    bool truncatesEachParagraph = false;
    // The text is one paragraph: line breaks of the text are characters on the line.
    bool singleParagraph = false;
};

struct CTTextLayoutLine {
    // The characters the line stands for, including those the ellipsis replaces.
    NSRange range;
    // The characters replaced by the ellipsis; {NSNotFound, 0} when none.
    NSRange truncatedRange{NSNotFound, 0};
    // The ellipsis's left edge from the line's origin; 0 without one.
    CGFloat truncationOffset = 0;
    // The baseline's start, from the layout's top left, y going down.
    CGPoint origin;
    CGFloat ascent = 0, descent = 0, leading = 0;
    // The advance of the line's glyphs, ellipsis included.
    CGFloat width = 0;
    // Top of the line from the layout's top; its height.
    CGFloat top = 0, height = 0;
};

class CTTextLayout {
public:
    CTTextLayout(const NSAttributedString& text, const CTTextLayoutOptions& options,
                 const CTTextAttributeReader& reader = {});
    ~CTTextLayout();
    CTTextLayout(const CTTextLayout&) = delete;
    CTTextLayout& operator=(const CTTextLayout&) = delete;

    // The lines shown, top down; at least one (an empty text has one empty line).
    const std::vector<CTTextLayoutLine>& lines() const { return lines_; }
    // The widest line's width and the lines' total height.
    CGSize size() const { return size_; }
    // Whether text was left out: lines dropped or characters truncated.
    bool isTruncated() const { return truncated_; }

    // The UTF-16 index of the caret position nearest to point (layout
    // coordinates, y down): the line is the one at point's height (the first
    // or last beyond them), the index the character boundary nearest on it.
    std::size_t characterIndexAtPoint(CGPoint point) const;
    // The caret position of a UTF-16 index on the line that shows it, on the
    // baseline; an index the lines do not show gives the end of the last line.
    CGPoint positionOfCharacterIndex(std::size_t index) const;

    // Draws the lines with the layout's top left at origin into a context
    // whose user space goes down (a UIKit drawing context). Text without a
    // colour attribute takes defaultColor (red, green, blue, alpha; nil: black).
    void draw(const CGContextRef& context, CGPoint origin, const CGFloat* defaultColor = nullptr) const;
    // The same, text without a colour attribute painted with the context's
    // fill colour, a pattern colour included.
    void drawWithFillColor(const CGContextRef& context, CGPoint origin) const;

    // For the Core Text objects, which are views onto the layout's lines:
    // the engine's line at an index of lines(), the text in UTF-8, the
    // conversions between UTF-16 indexes and byte offsets, and the font of
    // the text at a byte offset. Callers hold CTFontSetupLock() while they
    // use the engine's line.
    PangoLayoutLine* engineLine(std::size_t index) const;
    const char* utf8() const;
    std::size_t byteLength() const { return byteLength_; }
    std::size_t unitOfByte(std::size_t byte) const;
    std::size_t byteOfUnit(std::size_t unit) const;

private:
    void build(const CTTextLayoutOptions& options);
    // Draws the lines, setSource making the paint of text without a colour attribute.
    void drawLines(const CGContextRef& context, CGPoint origin, const std::function<void(cairo_t*)>& setSource) const;

    PangoLayout* layout_ = nullptr;
    // UTF-16 index of every byte boundary (empty for ASCII text, where they are equal).
    std::vector<unsigned> unitsOfBytes_;
    std::size_t byteLength_ = 0;
    std::vector<CTTextLayoutLine> lines_;
    // Fonts by byte offset, for the leading of each line.
    std::vector<std::pair<std::size_t, CTFontRef>> fonts_;
    CGSize size_{};
    CGFloat clipWidth_ = 0;
    bool truncated_ = false;
};

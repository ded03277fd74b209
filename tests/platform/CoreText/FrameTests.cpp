// Core Text's frames, lines and runs, checked the way the attributed label
// uses them: its size suggestions, its line-by-line drawing with a
// truncation token on the last visible line, and its hit test. Expected
// values come from the engine's own measurements (the width of a word as a
// line of its own, the metrics of a font), not from copied pixel numbers.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreText/CoreText.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "platform/CoreText/FontFileMetrics.h"

namespace ctframes {

// The font is made on the first call and shared by the tests from then on.
const CTFontRef& helvetica15() {
    static const CTFontRef font = CTFontCreateWithName("HelveticaNeue", 15);
    return font;
}

// Sets the font, and the style if there is one, over the whole text. The result is mutable so that
// a test can add attributes to parts of it before laying it out; the style is left out when null,
// not stored as a null value.
std::shared_ptr<NSMutableAttributedString> styled(std::string_view text, const CTFontRef& font = helvetica15(),
                                                  const CTParagraphStyleRef& style = nullptr) {
    auto string = std::make_shared<NSMutableAttributedString>(*NSAttributedString::attributedStringWithString(text));
    NSRange all = NSMakeRange(0, string->length());
    string->addAttribute(kCTFontAttributeName, font, all);
    if (style) string->addAttribute(kCTParagraphStyleAttributeName, style, all);
    return string;
}

CTParagraphStyleRef lineBreakStyle(CTLineBreakMode mode) {
    // The setting points at the parameter, which is gone when this function returns, so the style
    // has to take the value during the create call.
    CTParagraphStyleSetting setting{kCTParagraphStyleSpecifierLineBreakMode, sizeof mode, &mode};
    return CTParagraphStyleCreate(&setting, 1);
}

// The width of a text laid out as one line of its own.
CGFloat widthOf(std::string_view text, const CTFontRef& font = helvetica15()) {
    return CTLineGetTypographicBounds(CTLineCreateWithAttributedString(styled(text, font)), nullptr, nullptr, nullptr);
}

// The distance between two baselines when no paragraph style changes it.
CGFloat lineHeightOf(const CTFontRef& font) {
    return CTFontGetAscent(font) + CTFontGetDescent(font) + CTFontGetLeading(font);
}

// Ranges count UTF-16 units while the result is UTF-8, so the cut is made in the NSString before
// the conversion.
std::string textOf(const NSAttributedString& string, CFRange range) {
    return string.string()
        ->substringWithRange(
            NSMakeRange(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)))
        ->text();
}

CTFrameRef frameIn(const std::shared_ptr<NSAttributedString>& text, CGRect rect) {
    // A range of length 0 stands for the text from that location to its end, so (0, 0) lays out
    // the whole text.
    return CTFramesetterCreateFrame(CTFramesetterCreateWithAttributedString(text), CFRangeMake(0, 0),
                                    CGPathCreateWithRect(rect, nullptr), nullptr);
}

// The label's sizeThatFits: one unlimited line for a number of lines of 1,
// otherwise the given width and the lines up to the number of lines.
CGSize labelSizeThatFits(const std::shared_ptr<NSAttributedString>& text, CGSize size, long numberOfLines) {
    auto framesetter = CTFramesetterCreateWithAttributedString(text);
    // With one line the width is unlimited, so nothing wraps and the full length of the text is
    // measured. For 0 lines the range stays the whole text at the given width.
    CGSize constraints{numberOfLines == 1 ? DBL_MAX : size.width, DBL_MAX};
    CFRange range = CFRangeMake(0, static_cast<CFIndex>(text->length()));
    if (numberOfLines > 1) {
        // How much text the first lines hold is known only after breaking them, so the text is
        // laid out once in a box without a bottom, and the end of the last wanted line limits the
        // range to be measured.
        auto frame =
            CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0),
                                     CGPathCreateWithRect(CGRectMake(0, 0, size.width, DBL_MAX), nullptr), nullptr);
        auto lines = CTFrameGetLines(frame);
        if (!lines.empty()) {
            // The smaller count guards against a text with fewer lines than asked for: with 100
            // wanted and 4 present, the index is 3.
            CFRange last = CTLineGetStringRange(lines[std::min<std::size_t>(numberOfLines, lines.size()) - 1]);
            range.length = last.location + last.length;
        }
    }
    CGSize suggested = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, range, nullptr, constraints, nullptr);
    return {std::ceil(suggested.width), std::ceil(suggested.height)};
}

// The lines the label draws in a rect: the frame's first lines, the last
// one, when it ends before the text does and the mode truncates, remade as
// a truncated line with "…" carrying the attributes at the token position.
std::vector<CTLineRef> labelDrawnLines(const std::shared_ptr<NSAttributedString>& text, CGRect rect, long numberOfLines,
                                       int lineBreakMode) {
    auto frame = frameIn(text, rect);
    auto lines = CTFrameGetLines(frame);
    // A limit of 0 or less means no limit; otherwise it is capped at the lines that exist.
    std::size_t n = numberOfLines > 0 ? std::min<std::size_t>(numberOfLines, lines.size()) : lines.size();
    bool truncates = lineBreakMode >= 3 && lineBreakMode <= 5;
    std::vector<CTLineRef> drawn;
    for (std::size_t i = 0; i < n; ++i) {
        CFRange range = CTLineGetStringRange(lines[i]);
        // A line is drawn as it stands unless it is the last visible one, the mode truncates, the
        // line is not empty and text remains after it.
        if (i + 1 != n || !truncates || (range.location == 0 && range.length == 0) ||
            range.location + range.length >= static_cast<CFIndex>(text->length())) {
            drawn.push_back(lines[i]);
            continue;
        }
        // With several lines the cut is at the end whatever the mode; the head and middle modes
        // count only for a single line.
        int mode = n == 1 ? lineBreakMode : 4;
        // The character whose attributes the token takes on. For a line at 26 of length 20 this is
        // 26 for mode 3, 36 for mode 5 and 45 otherwise.
        CFIndex position = mode == 3   ? range.location
                           : mode == 5 ? range.location + range.length / 2
                                       : range.location + range.length - 1;
        auto type = mode == 3 ? kCTLineTruncationStart : mode == 5 ? kCTLineTruncationMiddle : kCTLineTruncationEnd;
        auto token = std::make_shared<NSAttributedString>(NSStr("\u2026"),
                                                          text->attributesAtIndex(static_cast<std::size_t>(position)));
        auto shown = std::make_shared<NSMutableAttributedString>(*text->attributedSubstringFromRange(
            NSMakeRange(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length))));
        std::string plain = shown->string()->text();
        // A break at the end of the line would otherwise stand between the text and the token.
        if (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r')) {
            shown->deleteCharactersInRange(NSMakeRange(shown->length() - 1, 1));
        }
        // The token is added to the text before truncating, because a line that already fits comes
        // back unchanged and would show no sign that more text follows.
        shown->appendAttributedString(*token);
        auto truncated = CTLineCreateTruncatedLine(CTLineCreateWithAttributedString(shown), rect.size.width, type,
                                                   CTLineCreateWithAttributedString(token));
        // No truncated line exists when the token is wider than the rect; the token is then drawn
        // alone.
        drawn.push_back(truncated ? truncated : CTLineCreateWithAttributedString(token));
    }
    return drawn;
}

// What a line shows: its characters, the ones an ellipsis of the engine
// stands for replaced by "…".
std::string shownText(const CTLineRef& line) {
    std::string shown;
    for (const CTRunRef& run : CTLineGetGlyphRuns(line)) {
        CFRange range = CTRunGetStringRange(run);
        // A run with a single glyph for more than one character is taken as an ellipsis put in by
        // the engine. A token that is part of the text has one glyph for one character, so it is
        // copied as text and comes out the same.
        bool ellipsis = CTRunGetGlyphCount(run) == 1 && range.length > 1;
        shown += ellipsis ? "\u2026" : textOf(*line->attributedString(), range);
    }
    return shown;
}

// The label's hit test in a text rect at the origin (y down), over every
// line of the frame or the first numberOfLines.
std::size_t labelCharacterIndexAtPoint(const std::shared_ptr<NSAttributedString>& text, CGRect textRect,
                                       long numberOfLines, CGPoint p) {
    auto frame = frameIn(text, textRect);
    if (!frame) return NSNotFound;
    // Line origins count from the bottom of the rect and the point from its top: in a rect 40
    // high, a point 5 down becomes 35 up.
    CGFloat flippedY = textRect.size.height - (p.y - textRect.origin.y);
    CGFloat localX = p.x - textRect.origin.x;
    auto lines = CTFrameGetLines(frame);
    std::size_t n = numberOfLines > 0 ? std::min<std::size_t>(numberOfLines, lines.size()) : lines.size();
    // The range (0, 0) below asks for the origins of every line, so the array needs room for all
    // of them even when fewer are searched.
    std::vector<CGPoint> origins(lines.size());
    CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
    for (std::size_t i = 0; i < n; ++i) {
        CGFloat ascent = 0, descent = 0;
        double width = CTLineGetTypographicBounds(lines[i], &ascent, &descent, nullptr);
        CGPoint o = origins[i];
        // Lines come from top to bottom. A point above this line's top that no earlier line has
        // claimed lies above the text, in a gap, or beside an earlier line, and no later line can
        // hold it.
        if (flippedY > std::ceil(o.y + ascent)) return NSNotFound;
        // The edges are rounded outwards to whole points, up for the top and down for the bottom,
        // while the sides are taken exactly. Without the check on the sides, a point far to the
        // right would find the line's last character.
        if (flippedY >= std::floor(o.y - descent) && localX >= o.x && localX <= o.x + width) {
            // The line expects a position relative to its own origin.
            CFIndex index = CTLineGetStringIndexForPosition(lines[i], {localX - o.x, flippedY - o.y});
            // The two "not found" values are different constants of different types, so one is
            // translated into the other.
            return index == kCFNotFound ? NSNotFound : static_cast<std::size_t>(index);
        }
    }
    return NSNotFound;
}

// Several tests name the words at which this text breaks, such as "Stockholm ", so a change of
// wording changes what they expect.
const std::string kMessage = "Your flight to Stockholm Arlanda is now boarding at gate 7. Please have your pass ready.";

TEST(CTFrame, LinesBreakAndStandWhereTheEngineMeasures) {
    auto text = styled(kMessage);
    const CGFloat lineHeight = lineHeightOf(helvetica15());
    struct Case {
        CGFloat width;
        std::string firstLine;
    };
    // The widths are measured, with a little added so that rounding cannot push the last word
    // over. The space after that word still belongs to the line, although the width leaves no room
    // for it.
    const Case cases[] = {
        {1000, kMessage},
        {widthOf("Your flight to Stockholm") + 1, "Your flight to Stockholm "},
        {widthOf("Your flight") + 0.5, "Your flight "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const CGFloat height = 400;
        auto frame = frameIn(text, CGRectMake(10, 20, c.width, height));
        ASSERT_TRUE(frame);
        auto lines = CTFrameGetLines(frame);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(textOf(*text, CTLineGetStringRange(lines[0])), c.firstLine);
        std::vector<CGPoint> origins(lines.size());
        CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
        CFIndex next = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            CFRange range = CTLineGetStringRange(lines[i]);
            // Each line begins where the one before ended, and the check after the loop finds the
            // end of the text there, so no character is lost or shown twice.
            EXPECT_EQ(range.location, next);
            next = range.location + range.length;
            EXPECT_LE(CTLineGetTypographicBounds(lines[i], nullptr, nullptr, nullptr), c.width + 1e-3);
            // Origins from the box's bottom left, one line height apart.
            EXPECT_EQ(origins[i].x, 0);
            // The first baseline is one ascent below the top of the box. The box stands at (10,
            // 20), but origins are relative to it, so neither number appears here.
            EXPECT_NEAR(origins[i].y, height - CTFontGetAscent(helvetica15()) - i * lineHeight, 1e-9);
        }
        EXPECT_EQ(next, static_cast<CFIndex>(text->length()));
        EXPECT_EQ(CTFrameGetVisibleStringRange(frame), CFRangeMake(0, next));
        // A line's text, laid out alone, is as wide as the frame says.
        CFRange first = CTLineGetStringRange(lines[0]);
        // The line's range includes trailing spaces but its width does not, so they are taken off
        // before measuring the words alone.
        std::string firstText = textOf(*text, first);
        while (!firstText.empty() && firstText.back() == ' ') firstText.pop_back();
        EXPECT_NEAR(CTLineGetTypographicBounds(lines[0], nullptr, nullptr, nullptr), widthOf(firstText), 0.01);
    }
}

TEST(CTFrame, ABoxShowsTheLinesThatFitItAndOnlyRectangles) {
    auto text = styled(kMessage);
    const CGFloat width = widthOf("Your flight to Stockholm") + 1;
    const CGFloat lineHeight = lineHeightOf(helvetica15());
    // A box tall enough for the whole text gives the line ranges that the shorter boxes are
    // compared with.
    auto all = CTFrameGetLines(frameIn(text, CGRectMake(0, 0, width, 1000)));
    ASSERT_GE(all.size(), 3u);
    // Two lines and a bit: two lines, the visible range ending with the second.
    auto frame = frameIn(text, CGRectMake(0, 0, width, 2 * lineHeight + 3));
    // The 3 points left over are too few for a third line, and a line that does not fit is left
    // out whole.
    ASSERT_EQ(CTFrameGetLines(frame).size(), 2u);
    CFRange second = CTLineGetStringRange(all[1]);
    EXPECT_EQ(CTFrameGetVisibleStringRange(frame), CFRangeMake(0, second.location + second.length));
    // Less than a line: none.
    EXPECT_TRUE(CTFrameGetLines(frameIn(text, CGRectMake(0, 0, width, lineHeight / 2))).empty());

    auto framesetter = CTFramesetterCreateWithAttributedString(text);
    // An ellipse, a turned rectangle and a null path give no frame at all, and neither does the
    // range below, which runs past the end of the text.
    EXPECT_FALSE(CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0),
                                          CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 100, 100), nullptr), nullptr));
    CGAffineTransform rotation = CGAffineTransformMakeRotation(0.3);
    EXPECT_FALSE(CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0),
                                          CGPathCreateWithRect(CGRectMake(0, 0, 100, 100), &rotation), nullptr));
    EXPECT_FALSE(CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), nullptr, nullptr));
    EXPECT_FALSE(CTFramesetterCreateFrame(framesetter, CFRangeMake(5, 1000),
                                          CGPathCreateWithRect(CGRectMake(0, 0, 100, 100), nullptr), nullptr));
    // A rectangle added to a path by hand is a rectangle too; a range is laid out on its own.
    auto path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, CGRectMake(5, 5, 1000, 100));
    // Characters 5 to 10 are "flight". The line keeps its range in the whole text, not one counted
    // from 0.
    auto part = CTFramesetterCreateFrame(framesetter, CFRangeMake(5, 6), path, nullptr);
    ASSERT_TRUE(part);
    ASSERT_EQ(CTFrameGetLines(part).size(), 1u);
    EXPECT_EQ(CTLineGetStringRange(CTFrameGetLines(part)[0]), CFRangeMake(5, 6));
    EXPECT_NEAR(CTLineGetTypographicBounds(CTFrameGetLines(part)[0], nullptr, nullptr, nullptr), widthOf("flight"),
                0.01);
    EXPECT_EQ(CTFrameGetPath(part), path);
}

TEST(CTFramesetter, SuggestedSizesForTheLabelsConstraints) {
    auto text = styled(kMessage);
    const CGFloat lineHeight = lineHeightOf(helvetica15());
    const CGFloat width = widthOf("Your flight to Stockholm") + 1;
    const std::size_t lineCount = CTFrameGetLines(frameIn(text, CGRectMake(0, 0, width, 1000))).size();
    ASSERT_GE(lineCount, 4u);
    // One line: the whole text's width.
    EXPECT_EQ(labelSizeThatFits(text, {width, 10}, 1), CGSizeMake(std::ceil(widthOf(kMessage)), std::ceil(lineHeight)));
    struct Case {
        long numberOfLines;
        std::size_t lines;
    };
    // 0 stands for no limit, and 100 is more than there are; both must give the height of all
    // lines.
    const Case cases[] = {{2, 2}, {3, 3}, {0, lineCount}, {100, lineCount}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numberOfLines);
        CGSize size = labelSizeThatFits(text, {width, 10}, c.numberOfLines);
        // The height is rounded up once, after multiplying. Rounding each line first could add up
        // to nearly a point per line.
        EXPECT_EQ(size.height, std::ceil(c.lines * lineHeight));
        EXPECT_LE(size.width, std::ceil(width));
        // A loose lower bound: the first line alone measures width - 1, so the suggestion cannot
        // be narrower by a whole word.
        EXPECT_GT(size.width, width - widthOf("Stockholm") - 1);
    }
    // The fit range of a limited height ends with the last line that fits.
    CFRange fit{};
    auto framesetter = CTFramesetterCreateWithAttributedString(text);
    // One point to spare lets the second line fit despite rounding. The size returned is that of
    // the lines, not of the space offered.
    CGSize twoLines = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr,
                                                                   {width, 2 * lineHeight + 1}, &fit);
    EXPECT_NEAR(twoLines.height, 2 * lineHeight, 1e-9);
    auto lines = CTFrameGetLines(frameIn(text, CGRectMake(0, 0, width, 1000)));
    CFRange second = CTLineGetStringRange(lines[1]);
    EXPECT_EQ(fit, CFRangeMake(0, second.location + second.length));
    // Nothing: a zero size.
    EXPECT_EQ(CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterCreateWithAttributedString(styled("")),
                                                           CFRangeMake(0, 0), nullptr, {100, DBL_MAX}, nullptr),
              CGSizeZero);
}

// Walks over the caret positions of one line and asks for the offset of each, then for the index
// at that offset. The two answers must agree for characters of different scripts and lengths.
TEST(CTLine, IndexesOffsetsAndPositionsRoundTripOverMixedText) {
    // ASCII, Latin-1, Greek, a CJK character, and two characters outside
    // the basic plane (two UTF-16 units each).
    const std::string mixed = "Gate \u00e9t\u00e9 \u03a9 \u4e2d \U0001F600 \U0001D11E end";
    auto text = styled(mixed);
    auto line = CTLineCreateWithAttributedString(text);
    // The length counts UTF-16 units, so each of the two characters outside the basic plane adds
    // 2.
    const auto length = static_cast<CFIndex>(text->length());
    ASSERT_EQ(CTLineGetStringRange(line), CFRangeMake(0, length));
    // Needed to see the single units: U+1F600 is stored as D83D DE00, and DE00 masked with FC00
    // gives DC00, which marks the second half of a pair and is skipped below.
    auto units = NSStr(mixed);
    // Starts below zero so that the offset 0 of the first character passes the test for being
    // greater.
    CGFloat previous = -1;
    for (CFIndex i = 0; i <= length; ++i) {
        SCOPED_TRACE(i);
        // The second unit of a surrogate pair is no caret position.
        if (i > 0 && i < length && (units->characterAtIndex(static_cast<std::size_t>(i)) & 0xFC00) == 0xDC00) {
            continue;
        }
        CGFloat offset = CTLineGetOffsetForStringIndex(line, i, nullptr);
        EXPECT_GT(offset, previous);
        previous = offset;
        // Just right of a caret position is nearest to it.
        EXPECT_EQ(CTLineGetStringIndexForPosition(line, {offset + 0.25, 0}), i);
    }
    // The last index visited is the length itself, so its offset is the width of the line.
    EXPECT_NEAR(previous, CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr), 1e-6);
    // Left of the line: its start; right of it: its end.
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, {-20, 0}), 0);
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, {previous + 50, 0}), length);
}

// "Boarding at gate 7" has 18 characters and the line break is number 18, so "Seat" begins at 19.
// The rect is wide enough that the break is the only reason for a second line.
TEST(CTFrame, TheLabelsHitTestFindsCharactersAndNothingBesideThem) {
    auto text = styled("Boarding at gate 7\nSeat 14C");
    const CGFloat lineHeight = lineHeightOf(helvetica15());
    const CGRect textRect = CGRectMake(0, 0, 300, std::ceil(2 * lineHeight));
    const CGFloat ascent = CTFontGetAscent(helvetica15());
    // Rows in the label's coordinates (y down): on each line's baseline minus a bit.
    const CGFloat row0 = ascent - 2, row1 = lineHeight + ascent - 2;
    auto line = [&](std::string_view s) { return CTLineCreateWithAttributedString(styled(s)); };
    // Index 18 is the caret after the "7", which makes this the right edge of the first line's
    // text.
    const CGFloat eightEnd = CTLineGetOffsetForStringIndex(line("Boarding at gate 7"), 18, nullptr);
    struct Case {
        CGPoint point;
        std::size_t index;
    };
    // Points just inside a character find it, while those beyond a line's right edge or below the
    // rect find nothing. The points come from measured widths, so they hold for whatever font data
    // is installed.
    const Case cases[] = {
        {{1, row0}, 0},
        {{widthOf("Boarding at ") + 1, row0}, 12},
        {{eightEnd - 1, row0}, 18},  // the right half of "7": the caret after it
        {{eightEnd + 5, row0}, NSNotFound},
        {{widthOf("Seat ") + 1, row1}, 19 + 5},
        {{widthOf("Seat 14C") + 3, row1}, NSNotFound},
        {{1, textRect.size.height + 5}, NSNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(labelCharacterIndexAtPoint(text, textRect, 0, c.point), c.index);
    }
    // Limited to one line, the second line finds nothing.
    EXPECT_EQ(labelCharacterIndexAtPoint(text, textRect, 1, {widthOf("Seat ") + 1, row1}), NSNotFound);
}

TEST(CTLine, TheLabelsTruncationTokenStandsWhereItsModeSays) {
    const CGFloat width = widthOf("Your flight to Stockholm") + 1;
    const CGFloat lineHeight = lineHeightOf(helvetica15());
    // Ten lines of height leave the number of lines, not the rect, as the limit.
    const CGRect rect = CGRectMake(0, 0, width, 10 * lineHeight);
    const std::string ellipsis = "\u2026";
    // The ellipsis is one character but three bytes in UTF-8, hence the 3 here and below.
    auto endsWith = [&](const std::string& s) { return s.size() >= 3 && s.substr(s.size() - 3) == ellipsis; };
    // Two lines: the second ends in the token whatever the truncating mode.
    for (int mode : {3, 4, 5}) {
        SCOPED_TRACE(mode);
        auto text = styled(kMessage);
        auto drawn = labelDrawnLines(text, rect, 2, mode);
        ASSERT_EQ(drawn.size(), 2u);
        // Lines before the last visible one keep their text, with the space at the break.
        EXPECT_EQ(shownText(drawn[0]), "Your flight to Stockholm ");
        std::string last = shownText(drawn[1]);
        EXPECT_TRUE(endsWith(last)) << last;
        // The first ellipsis found is also the one at the end, so there is no second one in the
        // line.
        EXPECT_EQ(last.find(ellipsis), last.size() - 3) << last;
        EXPECT_LE(CTLineGetTypographicBounds(drawn[1], nullptr, nullptr, nullptr), width + 1e-3);
    }
    // One line: the paragraph style truncates the head, the middle or the tail.
    struct Case {
        int mode;
        const char* expectedStart;
        const char* expectedEnd;
    };
    // Modes 3 and 5 keep the end of the whole message, so "ready." must show although it lies far
    // beyond the width.
    const Case oneLine[] = {{3, "\u2026", "ready."}, {5, "Your", "ready."}, {4, "Your", "\u2026"}};
    for (const Case& c : oneLine) {
        SCOPED_TRACE(c.mode);
        // The mode goes into the paragraph style as well. The frame's single line then reaches to
        // the end of the text for the head and middle modes, so the label's own truncation leaves
        // it alone and the ellipsis seen is the engine's.
        auto text = styled(kMessage, helvetica15(), lineBreakStyle(static_cast<CTLineBreakMode>(c.mode)));
        auto drawn = labelDrawnLines(text, rect, 1, c.mode);
        ASSERT_EQ(drawn.size(), 1u);
        std::string shown = shownText(drawn[0]);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(shown.rfind(c.expectedStart, 0), 0u) << shown;
        EXPECT_TRUE(shown.size() >= std::string(c.expectedEnd).size() &&
                    shown.substr(shown.size() - std::string(c.expectedEnd).size()) == c.expectedEnd)
            << shown;
        EXPECT_NE(shown.find(ellipsis), std::string::npos) << shown;
        EXPECT_LE(CTLineGetTypographicBounds(drawn[0], nullptr, nullptr, nullptr), width + 1e-3);
    }
    // The last visible line ends the text: no token.
    auto twoLines = styled("Your flight to Stockholm Arlanda");
    // "Arlanda" falls on the second line and ends the text, so nothing is hidden and no token is
    // due, although the mode truncates.
    auto drawn = labelDrawnLines(twoLines, rect, 2, 4);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(shownText(drawn[1]), "Arlanda");
    // A line break ending the last visible line goes before the token.
    auto paragraphs = styled("Gate B12\nBoarding 07:45\nSeat 14C");
    // Three paragraphs, of which two are shown. The second would fit with room to spare, so the
    // token is there because text follows, not because the width ran out.
    drawn = labelDrawnLines(paragraphs, CGRectMake(0, 0, 300, 100), 2, 4);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(shownText(drawn[1]), "Boarding 07:45\u2026");
}

TEST(CTLine, TruncatedLinesKeepWhatFitsBesideTheToken) {
    auto line = CTLineCreateWithAttributedString(styled("Helsinki-Vantaa International Airport"));
    auto token = CTLineCreateWithAttributedString(styled("\u2026"));
    const CGFloat tokenWidth = CTLineGetTypographicBounds(token, nullptr, nullptr, nullptr);
    // Exactly the first word and the token, with half a point for rounding, so cutting at the end
    // has one right answer.
    const CGFloat width = widthOf("Helsinki-Vantaa") + tokenWidth + 0.5;
    struct Case {
        CTLineTruncationType type;
        std::string expected;
    };
    // Where expected is empty, the text kept depends on the widths of the glyphs, so the token's
    // place and the width are checked instead.
    const Case cases[] = {
        {kCTLineTruncationEnd, "Helsinki-Vantaa\u2026"},
        {kCTLineTruncationStart, ""},
        {kCTLineTruncationMiddle, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto truncated = CTLineCreateTruncatedLine(line, width, c.type, token);
        ASSERT_TRUE(truncated);
        // The truncated line carries its own string with the token in it, so the result can be
        // read without going through the runs.
        std::string shown = truncated->attributedString()->string()->text();
        if (!c.expected.empty()) {
            EXPECT_EQ(shown, c.expected);
        }
        EXPECT_LE(CTLineGetTypographicBounds(truncated, nullptr, nullptr, nullptr), width + 1e-3);
        // Not a character more would fit.
        EXPECT_GT(CTLineGetTypographicBounds(truncated, nullptr, nullptr, nullptr) + widthOf("e") * 1.5, width);
        std::size_t at = shown.find("\u2026");
        // Stops here if the token is missing, since the comparisons in the switch need a real
        // position.
        ASSERT_NE(at, std::string::npos);
        switch (c.type) {
            case kCTLineTruncationStart:
                EXPECT_EQ(at, 0u);
                break;
            case kCTLineTruncationEnd:
                EXPECT_EQ(at, shown.size() - 3);
                break;
            case kCTLineTruncationMiddle:
                EXPECT_TRUE(at > 0 && at < shown.size() - 3) << shown;
                break;
        }
    }
    // A line that fits is itself; a token wider than the width makes none.
    EXPECT_EQ(CTLineCreateTruncatedLine(line, 1000, kCTLineTruncationEnd, token), line);
    // Half the token's width cannot hold even the token, and the result is null, not an empty
    // line.
    EXPECT_FALSE(CTLineCreateTruncatedLine(line, tokenWidth / 2, kCTLineTruncationEnd, token));
}

// A run ends where the attributes change. The test covers an added key that the engine does not
// know and a second font, then checks that the runs add up to the line in characters, glyphs and
// width.
TEST(CTRun, RunsFollowTheAttributesAndCarryUnknownKeys) {
    auto text = styled("Call +45 32 31 32 31 or visit the desk");
    // The temporary array lives until the end of this statement, so the colour has to copy its
    // components.
    auto fill = CGColorCreate(CGColorSpaceCreateDeviceRGB(), std::array<CGFloat, 4>{1, 1, 0, 1}.data());
    // Characters 5 to 19 are the telephone number. The key has no meaning to the engine, but it
    // must still split the runs and be readable from them, because whoever draws the background
    // looks it up there.
    text->addAttribute("DKBackgroundFillColor", fill, NSMakeRange(5, 15));
    text->addAttribute(kCTFontAttributeName, CTFontCreateWithName("HelveticaNeue-Bold", 15), NSMakeRange(24, 5));
    auto line = CTLineCreateWithAttributedString(text);
    auto runs = CTLineGetGlyphRuns(line);
    ASSERT_EQ(runs.size(), 5u);
    // Two attributed stretches inside plain text make five runs: "Call ", the number, " or ", the
    // bold "visit" and " the desk", together 38 characters.
    const CFRange expected[] = {{0, 5}, {5, 15}, {20, 4}, {24, 5}, {29, 9}};
    CFIndex glyphs = 0;
    // The sum of the widths so far, which is also where the next run has to begin.
    double width = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        CFRange range = CTRunGetStringRange(runs[i]);
        EXPECT_EQ(range, expected[i]);
        // The offset of a run's first character is where its glyphs start.
        EXPECT_NEAR(CTLineGetOffsetForStringIndex(line, range.location, nullptr), width, 1e-6);
        double runWidth = CTRunGetTypographicBounds(runs[i], CFRangeMake(0, 0), nullptr, nullptr, nullptr);
        // Run 3 is measured in the bold font and the others in the regular one. The tolerance is
        // wider than for the sums because a run laid out alone may differ slightly from the same
        // run in its line.
        EXPECT_NEAR(
            runWidth,
            widthOf(textOf(*text, range), i == 3 ? CTFontCreateWithName("HelveticaNeue-Bold", 15) : helvetica15()),
            0.05);
        width += runWidth;
        glyphs += CTRunGetGlyphCount(runs[i]);
        // Compares the object itself, so the colour must come back as the one put in, and from run
        // 1 alone.
        EXPECT_EQ(CTRunGetAttributes(runs[i])->objectForKey("DKBackgroundFillColor") == fill, i == 1);
    }
    EXPECT_EQ(glyphs, CTLineGetGlyphCount(line));
    EXPECT_NEAR(width, CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr), 1e-6);
    // Part of a run: its first glyphs.
    EXPECT_NEAR(CTRunGetTypographicBounds(runs[0], CFRangeMake(0, 4), nullptr, nullptr, nullptr), widthOf("Call"),
                0.05);
}

TEST(CTRun, KernWidensTheCharactersItCovers) {
    auto plain = CTLineCreateWithAttributedString(styled("to Call us"));
    auto text = styled("to Call us");
    // Characters 3 to 6 are "Call". Two points after each of the four make 8, or 6 if the last one
    // is not widened, and the limits below admit both.
    text->addAttribute(kCTKernAttributeName, NSNumber::numberWithDouble(2), NSMakeRange(3, 4));
    auto line = CTLineCreateWithAttributedString(text);
    double widened = CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr) -
                     CTLineGetTypographicBounds(plain, nullptr, nullptr, nullptr);
    // Two points at least between each of the four characters.
    EXPECT_GE(widened, 6 - 1e-3);
    EXPECT_LE(widened, 8 + 1e-3);
    double runs = 0;
    for (const CTRunRef& run : CTLineGetGlyphRuns(line)) {
        // The extra space must count in the runs and the offsets alike, or a hit test would drift
        // away from the glyphs.
        EXPECT_NEAR(CTLineGetOffsetForStringIndex(line, CTRunGetStringRange(run).location, nullptr), runs, 1e-6);
        runs += CTRunGetTypographicBounds(run, CFRangeMake(0, 0), nullptr, nullptr, nullptr);
    }
    EXPECT_NEAR(runs, CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr), 1e-6);
}

TEST(CTRun, SuperscriptsRiseAndShrinkSubscriptsSink) {
    // The raised "2" is character 1 and the lowered one character 4, so the runs are "x", "2", "
    // y" and "2"; the indexes 1 and 3 below mean these.
    auto text = styled("x2 y2");
    text->addAttribute(kCTSuperscriptAttributeName, NSNumber::numberWithInt(1), NSMakeRange(1, 1));
    text->addAttribute(kCTSuperscriptAttributeName, NSNumber::numberWithInt(-1), NSMakeRange(4, 1));
    auto line = CTLineCreateWithAttributedString(text);
    auto runs = CTLineGetGlyphRuns(line);
    ASSERT_EQ(runs.size(), 4u);
    const CGFloat ascent = CTFontGetAscent(helvetica15()), descent = CTFontGetDescent(helvetica15());
    CGFloat a = 0, d = 0;
    CGFloat plainWidth = widthOf("2");
    // Raised: smaller, its baseline above the line's.
    double superWidth = CTRunGetTypographicBounds(runs[1], CFRangeMake(0, 0), &a, &d, nullptr);
    EXPECT_LT(superWidth, plainWidth * 0.9);
    // A positive shift moves the baseline up and a negative one down.
    EXPECT_GT(runs[1]->metrics().baselineShift, 1);
    EXPECT_LT(d + runs[1]->metrics().baselineShift, descent);  // a smaller font's descent
    // Lowered: smaller, below.
    double subWidth = CTRunGetTypographicBounds(runs[3], CFRangeMake(0, 0), &a, &d, nullptr);
    EXPECT_LT(subWidth, plainWidth * 0.9);
    EXPECT_LT(runs[3]->metrics().baselineShift, -1);
    // The plain runs stay on the baseline.
    CTRunGetTypographicBounds(runs[0], CFRangeMake(0, 0), &a, &d, nullptr);
    EXPECT_EQ(runs[0]->metrics().baselineShift, 0);
    // The plain run keeps its font's ascent, although its neighbour is raised.
    EXPECT_NEAR(a, ascent, 1e-6);
    // The line is as tall as its tallest run.
    CGFloat lineAscent = 0, lineDescent = 0;
    CTLineGetTypographicBounds(line, &lineAscent, &lineDescent, nullptr);
    EXPECT_GE(lineAscent + 1e-3, ascent);
    // The line must reach down at least as far as the lowered baseline, and at least as far as the
    // plain font.
    EXPECT_GE(lineDescent + 1e-3, std::max<CGFloat>(descent, -runs[3]->metrics().baselineShift));
    // The ink of a raised "2" starts higher than that of a plain one.
    CGRect raised = CTLineGetImageBounds(
        CTLineCreateWithAttributedString(text->attributedSubstringFromRange(NSMakeRange(1, 1))), nullptr);
    CGRect plain = CTLineGetImageBounds(CTLineCreateWithAttributedString(styled("2")), nullptr);
    // The bottom edges are compared, because a smaller raised digit could have its top near that
    // of a plain one while its foot clearly leaves the baseline.
    EXPECT_GT(CGRectGetMinY(raised), CGRectGetMinY(plain) + 1);
}

TEST(CTFont, CopiesWithAttributesKeepTheFaceAndGiveItsUnderline) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {{"HelveticaNeue", font_file::kRegular},
                          {"HelveticaNeue-Bold", font_file::kBold},
                          {".HelveticaNeueInterface-M3", font_file::kRegular},
                          {".HelveticaNeueInterface-MediumP4", font_file::kBold}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = CTFontCreateWithName(c.name, 14);
        // A size of 0 keeps the size of the original, unlike in creating a font by name, where it
        // gives null.
        auto same = CTFontCreateCopyWithAttributes(font, 0, nullptr, nullptr);
        ASSERT_TRUE(same);
        EXPECT_TRUE(same->isEqual(font));
        auto larger = CTFontCreateCopyWithAttributes(font, 28, nullptr, nullptr);
        ASSERT_TRUE(larger);
        EXPECT_EQ(CTFontCopyPostScriptName(larger), CTFontCopyPostScriptName(font));
        // The thickness comes from the font file at the new size, so a copy that slipped to the
        // other weight would show.
        EXPECT_NEAR(CTFontGetUnderlineThickness(larger), font_file::metrics(c.file, 28).underlineThickness, 0.01);
    }
    // A null font and a negative size both give null.
    EXPECT_FALSE(CTFontCreateCopyWithAttributes(nullptr, 12, nullptr, nullptr));
    EXPECT_FALSE(CTFontCreateCopyWithAttributes(CTFontCreateWithName("HelveticaNeue", 14), -1, nullptr, nullptr));
}

TEST(CTParagraphStyle, SettingsMoveTheLines) {
    // Two paragraphs, the first of two lines.
    const std::string twoParagraphs = "Your flight to Stockholm Arlanda\nGate 7";
    const CGFloat width = widthOf("Your flight to Stockholm") + 1;
    const CGFloat height = 500;
    const CGFloat lineHeight = lineHeightOf(helvetica15());
    const CGFloat leading = CTFontGetLeading(helvetica15());
    // Lays out the same two paragraphs with the given settings and returns the line origins. The
    // settings hold pointers, so the values behind them must live until the style is made; the
    // constants below do.
    auto originsWith = [&](std::vector<CTParagraphStyleSetting> settings) {
        auto text = styled(twoParagraphs, helvetica15(), CTParagraphStyleCreate(settings.data(), settings.size()));
        auto frame = frameIn(text, CGRectMake(0, 0, width, height));
        std::vector<CGPoint> origins(CTFrameGetLines(frame).size());
        CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
        return origins;
    };
    // The origins without any setting, against which each case is measured. An empty list passes a
    // count of 0.
    const auto plain = originsWith({});
    ASSERT_EQ(plain.size(), 3u);
    // The minimum spacing is set 6 above the font's own leading, so each gap it governs should
    // grow by exactly 6.
    const CGFloat ten = 10, four = 4, two = 2, big = leading + 6;
    struct Case {
        const char* name;
        CTParagraphStyleSetting setting;
        // The shift of each line's origin from the plain one (x, then y down).
        CGFloat dx[3], dy[3];
    };
    const Case cases[] = {
        {"first line head indent",
         {kCTParagraphStyleSpecifierFirstLineHeadIndent, sizeof(CGFloat), &ten},
         {10, 0, 10},
         {0, 0, 0}},
        {"paragraph spacing before",
         {kCTParagraphStyleSpecifierParagraphSpacingBefore, sizeof(CGFloat), &ten},
         {0, 0, 0},
         {10, 10, 20}},
        {"paragraph spacing after",
         {kCTParagraphStyleSpecifierParagraphSpacing, sizeof(CGFloat), &ten},
         {0, 0, 0},
         {0, 0, 10}},
        {"line spacing", {kCTParagraphStyleSpecifierLineSpacing, sizeof(CGFloat), &four}, {0, 0, 0}, {0, 4, 4}},
        {"minimum line spacing",
         {kCTParagraphStyleSpecifierMinimumLineSpacing, sizeof(CGFloat), &big},
         {0, 0, 0},
         {0, 6, 6}},
        {"line height multiple",
         {kCTParagraphStyleSpecifierLineHeightMultiple, sizeof(CGFloat), &two},
         {0, 0, 0},
         {lineHeight, 2 * lineHeight, 3 * lineHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto origins = originsWith({c.setting});
        ASSERT_EQ(origins.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(origins[i].x - plain[i].x, c.dx[i], 1e-6);
            // The subtraction is turned round because y grows upwards: a line that moved down has
            // a smaller y than the plain one.
            EXPECT_NEAR(plain[i].y - origins[i].y, c.dy[i], 1e-6);
        }
    }
    // Head and tail indents narrow the lines: the first line loses two
    // words. A tail indent above 0 counts from the leading edge, one of 0 or
    // less from the trailing edge.
    const CGFloat indent = widthOf("to Stockholm");
    // Two ways to name the same right edge, 4 points inside the box, so both must break the text
    // alike. What remains holds "Your flight" but not the next word.
    const CGFloat fromTrailing = -4, fromLeading = width - 4;
    for (CGFloat tail : {fromTrailing, fromLeading}) {
        SCOPED_TRACE(tail);
        // The first line has an indent of its own, so both are set to the same value to make every
        // line start at one place.
        const std::array<CTParagraphStyleSetting, 3> indents{{
            {kCTParagraphStyleSpecifierHeadIndent, sizeof(CGFloat), &indent},
            {kCTParagraphStyleSpecifierFirstLineHeadIndent, sizeof(CGFloat), &indent},
            {kCTParagraphStyleSpecifierTailIndent, sizeof(CGFloat), &tail},
        }};
        auto narrowed = styled(twoParagraphs, helvetica15(), CTParagraphStyleCreate(indents.data(), indents.size()));
        auto frame = frameIn(narrowed, CGRectMake(0, 0, width, height));
        auto lines = CTFrameGetLines(frame);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(textOf(*narrowed, CTLineGetStringRange(lines[0])), "Your flight ");
        std::vector<CGPoint> origins(lines.size());
        CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NEAR(origins[i].x, indent, 1e-6);
            // The room left is the box less the indent at the front and the 4 points at the end.
            EXPECT_LE(CTLineGetTypographicBounds(lines[i], nullptr, nullptr, nullptr), width - indent - 4 + 1e-3);
        }
    }

    // Values read back; a wrong size is ignored.
    CTTextAlignment centre = kCTTextAlignmentCenter;
    double wrongSize = 3;
    // The second setting gives the size of a float for a value that should be a CGFloat, so it has
    // to be dropped, not read in part.
    const CTParagraphStyleSetting settings[] = {
        {kCTParagraphStyleSpecifierAlignment, sizeof centre, &centre},
        {kCTParagraphStyleSpecifierLineSpacing, sizeof(float), &wrongSize},
    };
    auto style = CTParagraphStyleCreate(settings, 2);
    CTTextAlignment alignment = kCTTextAlignmentLeft;
    ASSERT_TRUE(
        CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierAlignment, sizeof alignment, &alignment));
    EXPECT_EQ(alignment, kCTTextAlignmentCenter);
    // The -1 must be overwritten: the call succeeds for a value that was never set and hands back
    // the default of 0.
    CGFloat spacing = -1;
    ASSERT_TRUE(
        CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierLineSpacing, sizeof spacing, &spacing));
    EXPECT_EQ(spacing, 0);
    // Equal settings make equal styles, so equal attributed strings.
    EXPECT_TRUE(style->isEqual(CTParagraphStyleCreate(settings, 2)));
    // The dropped setting leaves no trace, so a style made from the first setting alone is equal.
    EXPECT_TRUE(style->isEqual(CTParagraphStyleCreate(settings, 1)));
    EXPECT_FALSE(style->isEqual(CTParagraphStyleCreate(nullptr, 0)));
}

// The colour of the pixel at (x, y) of user space (y up).
struct Pixel {
    // Kept as int so that the bytes can be compared and printed as numbers.
    int r, g, b, a;
};
// Reads one pixel from the context's memory. It takes for granted four bytes a pixel in the layout
// that the drawing tests here ask for, and x and y inside the bitmap, as it checks neither.
Pixel pixelAt(const CGContextRef& context, std::size_t x, std::size_t y) {
    auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    // Memory starts with the top row, so y = 0 is the last one: in a bitmap 60 high, that is row
    // 59.
    std::size_t row = CGBitmapContextGetHeight(context) - 1 - y;
    // Rows may be longer than their pixels need, so the step from one to the next is asked of the
    // context.
    const uint8_t* p = data + row * CGBitmapContextGetBytesPerRow(context) + x * 4;
    // Alpha first in a 32-bit little-endian word puts the bytes in the order blue, green, red,
    // alpha.
    return {p[2], p[1], p[0], p[3]};
}

// Draws one line in two colours and looks for its ink in the pixels. The place of the ink shows
// whether the origins are right and the glyphs upright, and the colours show where each one was
// taken from.
TEST(CTFrame, DrawingPutsUprightGlyphsOnTheOriginsInTheirColours) {
    const std::size_t w = 200, h = 60;
    constexpr CGBitmapInfo kPremultipliedFirst = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    auto context = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(), kPremultipliedFirst);
    ASSERT_TRUE(context);
    auto text = styled("Hg Hg");
    auto red = CGColorCreate(CGColorSpaceCreateDeviceRGB(), std::array<CGFloat, 4>{1, 0, 0, 1}.data());
    text->addAttribute(kCTForegroundColorAttributeName, red, NSMakeRange(0, 2));
    // The second "Hg" names no colour of its own but asks for the context's fill colour, the blue
    // set below before drawing.
    text->addAttribute(kCTForegroundColorFromContextAttributeName, NSNumber::numberWithBool(true), NSMakeRange(3, 2));
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextSetTextMatrix(context, CGAffineTransformIdentity);
    const CGRect box = CGRectMake(10, 5, 180, 50);
    auto frame = frameIn(text, box);
    ASSERT_EQ(CTFrameGetLines(frame).size(), 1u);
    CTFrameDraw(frame, context);
    CGPoint origin;
    CTFrameGetLineOrigins(frame, CFRangeMake(0, 1), &origin);
    // The ink, found in the pixels, and where the line's image bounds say.
    CGRect ink = CTLineGetImageBounds(CTFrameGetLines(frame)[0], nullptr);
    // The line's origin is relative to the box, so the box's own position is added to get the
    // baseline in user space.
    const CGFloat baseline = box.origin.y + origin.y;
    // Each edge starts at the opposite end, so the first pixel with ink replaces it.
    std::size_t top = 0, bottom = h, reds = 0, blues = 0;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            Pixel p = pixelAt(context, x, y);
            // Leaves out the faint pixels at the edges of glyphs, which would widen the box and
            // blur the colours.
            if (p.a < 128) continue;
            top = std::max(top, y);
            bottom = std::min(bottom, y);
            // The limits allow for some blending but keep the two colours apart, so no pixel
            // counts as both.
            if (p.r > 200 && p.b < 50) ++reds;
            if (p.b > 200 && p.r < 50) ++blues;
        }
    }
    // A pixel in row y covers y to y + 1, so the upper edge of the ink is one more than the
    // highest row.
    EXPECT_NEAR(static_cast<CGFloat>(top) + 1, baseline + CGRectGetMaxY(ink), 1.5);
    EXPECT_NEAR(static_cast<CGFloat>(bottom), baseline + CGRectGetMinY(ink), 1.5);
    // "g" hangs below the baseline: the glyphs stand upright.
    EXPECT_LT(static_cast<CGFloat>(bottom), baseline - 1);
    EXPECT_GT(reds, 20u);
    EXPECT_GT(blues, 20u);
}

// The box around the pixels with ink, in user space (y up); null without ink.
CGRect inkOf(const CGContextRef& context) {
    const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
    // The null rectangle adds nothing to a union, so the first pixel becomes the box by itself. An
    // empty one at the origin could pull the box towards (0, 0).
    CGRect ink = CGRectNull;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            if (pixelAt(context, x, y).a >= 128) {
                ink = CGRectUnion(ink, CGRectMake(static_cast<CGFloat>(x), static_cast<CGFloat>(y), 1, 1));
            }
        }
    }
    return ink;
}

// Draws the same line at two positions and once at double size, and compares the box of the ink
// with the one worked out from the line's image bounds.
TEST(CTLine, ALineIsDrawnAtTheTextPositionThroughTheTextMatrix) {
    constexpr CGBitmapInfo kPremultipliedFirst = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    auto line = CTLineCreateWithAttributedString(styled("Hg 7"));
    struct Case {
        CGPoint position;
        CGAffineTransform textMatrix;
    };
    const Case cases[] = {
        {{20, 30}, CGAffineTransformIdentity},
        {{50, 12}, CGAffineTransformIdentity},
        {{20, 30}, CGAffineTransformMakeScale(2, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y << " x" << c.textMatrix.a);
        // A new bitmap for each case, so that ink from the one before is not counted.
        auto context =
            CGBitmapContextCreate(nullptr, 200, 80, 8, 0, CGColorSpaceCreateDeviceRGB(), kPremultipliedFirst);
        // The matrix goes first because the text position is kept in its translation; set
        // afterwards, it would overwrite the position.
        CGContextSetTextMatrix(context, c.textMatrix);
        CGContextSetTextPosition(context, c.position.x, c.position.y);
        // Asked for before drawing, while the text position is still the one set above.
        CGRect expected = CTLineGetImageBounds(line, context);
        // Through the text matrix about the text position.
        expected.origin.x = c.position.x + (expected.origin.x - c.position.x) * c.textMatrix.a;
        // Scaling about the position leaves the position in place: with a factor of 2 at x = 20,
        // an edge at 21 moves to 22. Only the scale factors are used, which is enough for the
        // matrices in this table.
        expected.origin.y = c.position.y + (expected.origin.y - c.position.y) * c.textMatrix.d;
        expected.size.width *= c.textMatrix.a;
        expected.size.height *= c.textMatrix.d;
        CTLineDraw(line, context);
        CGRect ink = inkOf(context);
        // Without ink the edges of the null rectangle would be meaningless, so the case stops
        // here.
        ASSERT_FALSE(CGRectIsNull(ink));
        EXPECT_NEAR(CGRectGetMinX(ink), CGRectGetMinX(expected), 1.5);
        EXPECT_NEAR(CGRectGetMaxX(ink), CGRectGetMaxX(expected), 1.5);
        EXPECT_NEAR(CGRectGetMinY(ink), CGRectGetMinY(expected), 1.5);
        EXPECT_NEAR(CGRectGetMaxY(ink), CGRectGetMaxY(expected), 1.5);
    }
}

}  // namespace ctframes

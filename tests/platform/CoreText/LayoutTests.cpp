// The layout object: line breaking, truncation, alignment and hit testing,
// checked against the engine's own measurements of the pieces (the width of
// a word, the height of a line) rather than against copied pixel numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreText/CTTextLayout.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "TestSupportImages/ImageComparison.h"

namespace {

CTFontRef font(const char* name = "HelveticaNeue", CGFloat size = 17) { return CTFontCreateWithName(name, size); }

std::unique_ptr<CTTextLayout> layoutOf(std::string_view text, CTTextLayoutOptions options,
                                       const CTFontRef& f = font()) {
    options.defaultFont = f;
    return std::make_unique<CTTextLayout>(*NSAttributedString::attributedStringWithString(text), options);
}

// The width of text on one unlimited line.
CGFloat widthOf(std::string_view text, const CTFontRef& f = font()) { return layoutOf(text, {}, f)->size().width; }

// Pango measures in 1/1024 points.
constexpr CGFloat kPangoUnit = 1.0 / 1024;

CGFloat lineHeightOf(const CTFontRef& f) { return f->ascent() + f->descent() + f->leading(); }

std::string substring(std::string_view text, NSRange range) { return NSStr(text)->substringWithRange(range)->text(); }

TEST(CTTextLayout, WordWrapBreaksWhereTheEngineSaysTheWordsFit) {
    const std::string text = "Gate B12 closes twenty minutes before departure";
    // Wide enough for the first three words and not the fourth.
    CGFloat width = widthOf("Gate B12 closes") + 1;
    ASSERT_LT(width, widthOf("Gate B12 closes twenty"));
    auto layout = layoutOf(text, {.size = {width, 0}});
    const auto& lines = layout->lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(substring(text, lines[0].range), "Gate B12 closes ");
    // The lines cover the text in order, each within the width, stacked at
    // the font's line height.
    std::size_t next = 0;
    CGFloat widest = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].range.location, next);
        next = NSMaxRange(lines[i].range);
        EXPECT_LE(lines[i].width, width + kPangoUnit);
        EXPECT_NEAR(lines[i].height, lineHeightOf(font()), 1e-9);
        EXPECT_NEAR(lines[i].top, i * lineHeightOf(font()), 1e-9);
        EXPECT_NEAR(lines[i].origin.y, lines[i].top + font()->ascent(), 1e-9);
        EXPECT_EQ(lines[i].truncatedRange.location, NSNotFound);
        widest = std::max(widest, lines[i].width);
    }
    EXPECT_EQ(next, text.size());
    EXPECT_EQ(layout->size(), CGSizeMake(widest, lines.size() * lineHeightOf(font())));
    EXPECT_FALSE(layout->isTruncated());

    // A word longer than the line breaks between characters; character
    // wrapping breaks anywhere.
    auto longWord = layoutOf("Supercalifragilistic", {.size = {widthOf("Supercali") + 1, 0}});
    EXPECT_EQ(substring("Supercalifragilistic", longWord->lines()[0].range), "Supercali");
    auto chars =
        layoutOf(text, {.size = {widthOf("Gate B12 closes tw") + 0.5, 0}, .lineBreakMode = kCTLineBreakByCharWrapping});
    EXPECT_EQ(substring(text, chars->lines()[0].range), "Gate B12 closes tw");

    // Without a width lines break only at line breaks.
    auto unlimited = layoutOf("first\nsecond line", {});
    ASSERT_EQ(unlimited->lines().size(), 2u);
    EXPECT_NEAR(unlimited->size().width, widthOf("second line"), 1e-9);
}

TEST(CTTextLayout, TruncationModesPutTheTokenWhereTheyShould) {
    const std::string text = "Your flight to Copenhagen is now boarding at gate 7";
    CGFloat width = widthOf(text) / 2;
    // Kept text measured alone may differ from its place in the line by the
    // kerning with the character that followed it.
    const CGFloat kerning = 0.3;
    struct Case {
        CTLineBreakMode mode;
        const char* name;
    };
    const Case cases[] = {
        {kCTLineBreakByTruncatingHead, "head"},
        {kCTLineBreakByTruncatingMiddle, "middle"},
        {kCTLineBreakByTruncatingTail, "tail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = layoutOf(text, {.size = {width, 0}, .numberOfLines = 1, .lineBreakMode = c.mode});
        ASSERT_EQ(layout->lines().size(), 1u);
        const CTTextLayoutLine& line = layout->lines()[0];
        EXPECT_TRUE(layout->isTruncated());
        EXPECT_EQ(line.range, NSMakeRange(0, text.size()));
        EXPECT_LE(line.width, width + kPangoUnit);
        EXPECT_GT(line.width, width - widthOf("Copenhagen"));  // not cut more than needed
        ASSERT_NE(line.truncatedRange.location, NSNotFound);
        std::size_t kept = text.size() - line.truncatedRange.length;
        if (c.mode == kCTLineBreakByTruncatingHead) {
            EXPECT_EQ(line.truncatedRange.location, 0u);
            EXPECT_EQ(line.truncationOffset, 0);
        } else if (c.mode == kCTLineBreakByTruncatingTail) {
            EXPECT_EQ(NSMaxRange(line.truncatedRange), text.size());
            EXPECT_LT(line.truncationOffset, line.width);
            // What is kept is the start of the text.
            EXPECT_NEAR(line.truncationOffset, widthOf(text.substr(0, kept)), kerning);
        } else {
            EXPECT_GT(line.truncatedRange.location, 0u);
            EXPECT_LT(NSMaxRange(line.truncatedRange), text.size());
            EXPECT_NEAR(line.truncationOffset, widthOf(text.substr(0, line.truncatedRange.location)), kerning);
        }
    }
    // Text that fits is not truncated; clipping keeps the characters and clips when drawn.
    auto fits =
        layoutOf("Gate 7", {.size = {width, 0}, .numberOfLines = 1, .lineBreakMode = kCTLineBreakByTruncatingTail});
    EXPECT_FALSE(fits->isTruncated());
    EXPECT_NEAR(fits->size().width, widthOf("Gate 7"), 1e-9);
}

TEST(CTTextLayout, MultiLineTextIsTruncatedOnItsLastLine) {
    const std::string text =
        "Boarding starts forty minutes before departure and the gate closes twenty minutes before it";
    CGFloat width = widthOf(text) / 3.5;  // four lines or so when wrapped freely
    CGFloat lineHeight = lineHeightOf(font());
    auto free = layoutOf(text, {.size = {width, 0}});
    ASSERT_GE(free->lines().size(), 4u);

    struct Case {
        const char* what;
        CTTextLayoutOptions options;
        std::size_t lines;
        bool token;
    };
    const Case cases[] = {
        {"two lines, tail",
         {.size = {width, 0}, .numberOfLines = 2, .lineBreakMode = kCTLineBreakByTruncatingTail},
         2,
         true},
        {"height of 2.5 lines, tail",
         {.size = {width, 2.5 * lineHeight}, .lineBreakMode = kCTLineBreakByTruncatingTail},
         2,
         true},
        {"height of exactly 3 lines, middle",
         {.size = {width, 3 * lineHeight}, .lineBreakMode = kCTLineBreakByTruncatingMiddle},
         3,
         true},
        {"two lines, word wrap", {.size = {width, 0}, .numberOfLines = 2}, 2, false},
        {"two lines, clipping",
         {.size = {width, 0}, .numberOfLines = 2, .lineBreakMode = kCTLineBreakByClipping},
         2,
         false},
        {"a height below one line keeps one",
         {.size = {width, 5}, .lineBreakMode = kCTLineBreakByTruncatingTail},
         1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTTextLayoutOptions options = c.options;
        options.defaultFont = font();
        CTTextLayout layout(*NSAttributedString::attributedStringWithString(text), options);
        const auto& lines = layout.lines();
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_TRUE(layout.isTruncated());
        EXPECT_NEAR(layout.size().height, c.lines * lineHeight, 1e-9);
        // The lines before the last are the freely wrapped ones.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i].range, free->lines()[i].range);
            EXPECT_EQ(lines[i].truncatedRange.location, NSNotFound);
        }
        const CTTextLayoutLine& last = lines.back();
        EXPECT_EQ(last.truncatedRange.location != NSNotFound, c.token);
        if (c.token) {
            // The last line stands for the rest of the text.
            EXPECT_EQ(NSMaxRange(last.range), text.size());
            EXPECT_LE(last.width, width + kPangoUnit);
        } else {
            EXPECT_EQ(last.range, free->lines()[lines.size() - 1].range);
        }
    }

    // Several paragraphs: the number of lines counts them all.
    auto paragraphs = layoutOf("one\ntwo\nthree\nfour",
                               {.size = {width, 0}, .numberOfLines = 2, .lineBreakMode = kCTLineBreakByTruncatingTail});
    ASSERT_EQ(paragraphs->lines().size(), 2u);
    EXPECT_EQ(substring("one\ntwo\nthree\nfour", paragraphs->lines()[0].range), "one");
    EXPECT_TRUE(paragraphs->isTruncated());
}

TEST(CTTextLayout, AlignmentsWithinTheWidth) {
    const std::string text = "Check in now and pick your seat on the plane";
    CGFloat width = widthOf(text) * 0.6;
    struct Case {
        CTTextAlignment alignment;
        const char* name;
    };
    for (const auto& c : {Case{kCTTextAlignmentLeft, "left"}, Case{kCTTextAlignmentNatural, "natural"},
                          Case{kCTTextAlignmentCenter, "centre"}, Case{kCTTextAlignmentRight, "right"},
                          Case{kCTTextAlignmentJustified, "justified"}}) {
        SCOPED_TRACE(c.name);
        auto layout = layoutOf(text, {.size = {width, 0}, .alignment = c.alignment});
        const auto& lines = layout->lines();
        ASSERT_EQ(lines.size(), 2u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const CTTextLayoutLine& line = lines[i];
            // A wrapped line's trailing space hangs past the right edge.
            bool last = i + 1 == lines.size();
            CGFloat ink = last ? line.width : widthOf(substring(text, line.range).substr(0, line.range.length - 1));
            switch (c.alignment) {
                case kCTTextAlignmentLeft:
                case kCTTextAlignmentNatural:
                    EXPECT_EQ(line.origin.x, 0);
                    break;
                case kCTTextAlignmentCenter:
                    EXPECT_NEAR(line.origin.x, (width - ink) / 2, 0.01);
                    break;
                case kCTTextAlignmentRight:
                    EXPECT_NEAR(line.origin.x + ink, width, 0.01);
                    break;
                case kCTTextAlignmentJustified:
                    EXPECT_EQ(line.origin.x, 0);
                    if (!last) {
                        EXPECT_GT(line.width, ink);  // the spaces grew to fill the line
                    }
                    break;
            }
        }
    }
}

TEST(CTTextLayout, UTF16IndexesAroundCharactersOutsideTheBasicPlane) {
    // Each emoji is a surrogate pair: two UTF-16 units, four UTF-8 bytes.
    const std::string text = "a\U0001F600b\u00E9\U0001F680 c\U0001F600d";
    auto string = NSStr(text);
    ASSERT_EQ(string->length(), 12u);
    auto layout = layoutOf(text, {});
    ASSERT_EQ(layout->lines().size(), 1u);
    EXPECT_EQ(layout->lines()[0].range, NSMakeRange(0, 12));

    // Every caret position reads back from its own point; a point beside a
    // pair never gives an index inside it.
    const std::size_t boundaries[] = {0, 1, 3, 4, 5, 7, 8, 9, 11, 12};
    for (std::size_t index : boundaries) {
        SCOPED_TRACE(index);
        CGPoint caret = layout->positionOfCharacterIndex(index);
        EXPECT_EQ(layout->characterIndexAtPoint({caret.x + 0.2, 5}), index);
    }
    EXPECT_NEAR(layout->positionOfCharacterIndex(3).x, widthOf("a\U0001F600"), 0.01);
    EXPECT_EQ(layout->characterIndexAtPoint({-10, 5}), 0u);
    EXPECT_EQ(layout->characterIndexAtPoint({1000, 5}), 12u);

    // Wrapped, the line ranges count UTF-16 units too.
    CGFloat width = widthOf("a\U0001F600b\u00E9\U0001F680 ") + 1;
    auto wrapped = layoutOf(text, {.size = {width, 0}});
    ASSERT_EQ(wrapped->lines().size(), 2u);
    EXPECT_EQ(wrapped->lines()[0].range, NSMakeRange(0, 8));
    EXPECT_EQ(wrapped->lines()[1].range, NSMakeRange(8, 4));
    // A point below the lines hits the last one.
    EXPECT_EQ(wrapped->characterIndexAtPoint({0.1, 100}), 8u);

    // Truncating in the middle of pairs counts them whole.
    auto truncated = layoutOf("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
                              {.size = {widthOf("\U0001F600\U0001F600\U0001F600"), 0},
                               .numberOfLines = 1,
                               .lineBreakMode = kCTLineBreakByTruncatingTail});
    NSRange cut = truncated->lines()[0].truncatedRange;
    ASSERT_NE(cut.location, NSNotFound);
    EXPECT_EQ(cut.location % 2, 0u);
    EXPECT_EQ(NSMaxRange(cut), 12u);
}

TEST(CTTextLayout, RunsOfFontsColoursAndUnderlines) {
    auto text = NSMutableAttributedString::attributedStringWithString("Gate 7 now");
    auto big = font("HelveticaNeue-Bold", 30);
    text->addAttribute("NSFont", big, NSMakeRange(5, 1));
    text->addAttribute("NSUnderline", NSNum(1), NSMakeRange(0, 4));
    text->addAttribute("DKBackgroundFillColor", NSNum(3), NSMakeRange(0, 10));  // rides along
    CTTextLayout layout(*text, {.defaultFont = font()});
    ASSERT_EQ(layout.lines().size(), 1u);
    const CTTextLayoutLine& line = layout.lines()[0];
    // The line is as high as its largest font.
    EXPECT_NEAR(line.ascent, big->ascent(), 1e-9);
    EXPECT_NEAR(line.descent, big->descent(), 1e-9);
    EXPECT_NEAR(line.height, lineHeightOf(big), 1e-9);
    EXPECT_NEAR(line.width, widthOf("Gate ") + widthOf("7", big) + widthOf(" now"), 0.01);

    // Without font leading the lines are ascent plus descent high.
    CTTextLayout tight(*text, {.usesFontLeading = false, .defaultFont = font()});
    EXPECT_NEAR(tight.size().height, big->ascent() + big->descent(), 1e-9);

    // An empty text has one empty line of the default font.
    auto empty = layoutOf("", {});
    ASSERT_EQ(empty->lines().size(), 1u);
    EXPECT_EQ(empty->lines()[0].range, NSMakeRange(0, 0));
    EXPECT_EQ(empty->size(), CGSizeMake(0, lineHeightOf(font())));
}

// Each truncation mode and clipping, drawn on one line in red over white
// with a colour run, and a two-line tail truncation.
TEST(CTTextLayoutGolden, TruncationModes) {
    const int width = 120, height = 132;
    auto c = CGBitmapContextCreate(nullptr, width, height, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    ASSERT_TRUE(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, width, height));
    // Top-down, as the UI kit draws.
    CGContextTranslateCTM(c, 0, height);
    CGContextScaleCTM(c, 1, -1);
    const CGFloat red[4] = {0.8, 0, 0, 1};
    const CGFloat blue[] = {0, 0, 0.9, 1};
    auto text = NSMutableAttributedString::attributedStringWithString("Flight SK 1415 to Copenhagen");
    text->addAttribute("CTForegroundColor", CGColorCreate(CGColorSpaceCreateDeviceRGB(), blue), NSMakeRange(7, 7));
    CGFloat y = 2;
    for (CTLineBreakMode mode : {kCTLineBreakByTruncatingHead, kCTLineBreakByTruncatingMiddle,
                                 kCTLineBreakByTruncatingTail, kCTLineBreakByClipping}) {
        CTTextLayout layout(
            *text,
            {.size = {110, 0}, .numberOfLines = 1, .lineBreakMode = mode, .defaultFont = font("HelveticaNeue", 14)});
        layout.draw(c, {5, y}, red);
        y += 22;
    }
    CTTextLayout twoLines(*text, {.size = {80, 0},
                                  .numberOfLines = 2,
                                  .lineBreakMode = kCTLineBreakByTruncatingTail,
                                  .defaultFont = font("HelveticaNeue-Bold", 14)});
    twoLines.draw(c, {5, y}, red);
    EXPECT_TRUE(wayminder::testing::matchesGolden(CGBitmapContextCreateImage(c),
                                                  wayminder::testing::goldenPath("truncation-modes")));
}

}  // namespace

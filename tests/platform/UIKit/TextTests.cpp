// Fonts, paragraph styles and the string measuring and drawing additions.
// Sizes are checked against the text engine's own layout of the same text,
// metrics against the font files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "CoreText/CTTextLayout.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "UIKit/NSAttributedString+NSStringDrawing.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/NSString+NSStringDrawing.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "platform/CoreText/FontFileMetrics.h"

namespace {

using font_file::kBold;
using font_file::kRegular;

// The engine's size of text in one font.
CGSize engineSize(std::string_view text, const UIFontRef& font, CTTextLayoutOptions options) {
    // The options are taken by value, so setting the font here doesn't touch the caller's. The
    // string has no attributes of its own, so the default font applies to all of it.
    options.defaultFont = font;
    return CTTextLayout(*NSAttributedString::attributedStringWithString(text), options).size();
}

TEST(UIFont, EveryFontOfTheAppHasTheFileMetrics) {
    struct Case {
        const char* name;  // nullptr: the system font; "bold": the bold system font
        CGFloat size;
        const char* file;
        const char* fontName;
        const char* familyName;
    };
    // Nine ways of asking for a font lead to just two files. The name reported can differ from the
    // one asked for: "Helvetica Neue Bold" answers "HelveticaNeue-Bold".
    const Case cases[] = {
        {"HelveticaNeue", 14, kRegular, "HelveticaNeue", "Helvetica Neue"},
        {"HelveticaNeue-Bold", 14, kBold, "HelveticaNeue-Bold", "Helvetica Neue"},
        {"Helvetica-Bold", 16, kBold, "Helvetica-Bold", "Helvetica"},
        {"Helvetica Neue Bold", 15, kBold, "HelveticaNeue-Bold", "Helvetica Neue"},
        {"Helvetica Neue", 13, kRegular, "HelveticaNeue", "Helvetica Neue"},
        {"HelveticaNeueLTStd-Roman", 12, kRegular, "HelveticaNeueLTStd-Roman", "Helvetica Neue LT Std"},
        {"HelveticaNeueLTStd-Bd", 18, kBold, "HelveticaNeueLTStd-Bd", "Helvetica Neue LT Std"},
        {nullptr, 15, kRegular, ".HelveticaNeueInterface-M3", ".Helvetica Neue Interface"},
        {"bold", 17, kBold, ".HelveticaNeueInterface-MediumP4", ".Helvetica Neue Interface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fontName);
        // The null check has to come first, because a string_view must not be made from a null
        // pointer.
        UIFontRef font = !c.name                              ? UIFont::systemFontOfSize(c.size)
                         : std::string_view(c.name) == "bold" ? UIFont::boldSystemFontOfSize(c.size)
                                                              : UIFont::fontWithName(c.name, c.size);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), c.fontName);
        EXPECT_EQ(font->familyName(), c.familyName);
        EXPECT_EQ(font->pointSize(), c.size);
        font_file::Metrics file = font_file::metrics(c.file, c.size);
        EXPECT_NEAR(font->ascender(), file.ascent, 0.01);
        // The font reports its descender as a negative number, while the file's descent is used as
        // a positive one, hence the sign.
        EXPECT_NEAR(font->descender(), -file.descent, 0.01);
        EXPECT_NEAR(font->leading(), file.lineGap, 0.01);
        // The line gap is part of the line height, so lines set below each other need no further
        // spacing.
        EXPECT_NEAR(font->lineHeight(), file.ascent + file.descent + file.lineGap, 0.01);
        // One line of text is one line height high.
        EXPECT_NEAR(engineSize("Gate", font, {}).height, font->lineHeight(), 1e-9);
    }
}

TEST(UIFont, UnknownNamesSizesAndSharing) {
    // A font that can't be made is answered with null: for an unknown name, a size of zero or a
    // negative size.
    EXPECT_FALSE(UIFont::fontWithName("Arial", 12));
    EXPECT_FALSE(UIFont::fontWithName("HelveticaNeue", 0));
    EXPECT_FALSE(UIFont::systemFontOfSize(-1));
    auto font = UIFont::fontWithName("HelveticaNeue-Bold", 14);
    // Asking twice for the same name and size has to give the same font.
    EXPECT_EQ(font, UIFont::fontWithName("HelveticaNeue-Bold", 14));
    auto larger = font->fontWithSize(28);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->fontName(), "HelveticaNeue-Bold");
    // 28 is twice 14, and the metrics grow in proportion to the size.
    EXPECT_NEAR(larger->lineHeight(), 2 * font->lineHeight(), 1e-9);
    // NaN compares false with every number, so a check for sizes of zero or less would let it
    // through; it needs to be refused as well.
    EXPECT_FALSE(font->fontWithSize(NAN));
    // A UIFont is a CTFont: equal to a CTFont of the same face and size.
    EXPECT_TRUE(font->isEqual(CTFontCreateWithName("HelveticaNeue-Bold", 14)));
    EXPECT_FALSE(font->isEqual(larger));
}

TEST(StringMeasuring, OlderAdditionsRoundUpTheEngineSizes) {
    auto font = UIFont::fontWithName("HelveticaNeue", 15);
    const std::string text = "Your boarding pass is ready. Show it at the gate together with your passport.";
    auto string = NSStr(text);
    // Pairs the result of one of the older calls with the engine options that describe the same
    // layout.
    struct Case {
        const char* what;
        CGSize measured;
        CTTextLayoutOptions engine;
    };
    // A height of 0 sets no limit. The call that takes a bare width lays out a single line, so its
    // engine options need numberOfLines = 1 while the ones with a size wrap.
    const Case cases[] = {
        {"one line", sizeWithFont(*string, font), {.numberOfLines = 1}},
        {"width 280", sizeWithFont(*string, font, CGSizeMake(280, 0), NSLineBreakByWordWrapping), {.size = {280, 0}}},
        {"280 x 40 tail",
         sizeWithFont(*string, font, CGSizeMake(280, 40), NSLineBreakByTruncatingTail),
         {.size = {280, 40}, .lineBreakMode = kCTLineBreakByTruncatingTail}},
        {"120 wide middle",
         sizeWithFont(*string, font, 120, NSLineBreakByTruncatingMiddle),
         {.size = {120, 0}, .numberOfLines = 1, .lineBreakMode = kCTLineBreakByTruncatingMiddle}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGSize exact = engineSize(text, font, c.engine);
        // Exact comparison works here because both sides are rounded up to whole points from the
        // same layout.
        EXPECT_EQ(c.measured, CGSizeMake(std::ceil(exact.width), std::ceil(exact.height)));
    }
    // The heights in whole lines: two at 280, two within 40 points (a line
    // is 17 points high or so), one for a single line.
    EXPECT_EQ(cases[1].measured.height, std::ceil(2 * font->lineHeight()));
    // The total is rounded once, not line by line: two lines of 17.3 points would give 35, not 36.
    // A height of 40 has room for two such lines but not for a third.
    EXPECT_EQ(cases[2].measured.height, std::ceil(2 * font->lineHeight()));
    EXPECT_EQ(cases[3].measured.height, std::ceil(font->lineHeight()));
    EXPECT_LE(cases[3].measured.width, 120);
    // Without a font the answer is a zero size, not a failure.
    EXPECT_EQ(sizeWithFont(*string, nullptr), CGSizeMake(0, 0));
}

TEST(StringMeasuring, BoundingRectsAreFractionalWithTheirOptions) {
    auto font = UIFont::fontWithName("HelveticaNeue-Bold", 14);
    auto attributes = NSDictionary::dictionaryWithPairs({{NSStr(NSFontAttributeName), font}});
    auto string = NSStr("Fast track security and lounge access are included in your ticket");
    // The height of 1e4 is far more than the text needs, so only the width of 200 shapes the
    // layout.
    CGRect withLeading =
        boundingRectWithSize(*string, CGSizeMake(200, 1e4),
                             NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading, attributes);
    CGRect withoutLeading =
        boundingRectWithSize(*string, CGSizeMake(200, 1e4), NSStringDrawingUsesLineFragmentOrigin, attributes);
    CGSize exact = engineSize(string->text(), font, {.size = {200, 1e4}});
    // These sizes are not rounded up, unlike those of sizeWithFont.
    EXPECT_EQ(withLeading, CGRectMake(0, 0, exact.width, exact.height));
    // The number of lines is worked out from the height; rounding takes up small floating-point
    // differences. At least two are required, so that the next check really covers wrapped text.
    auto lines = std::lround(exact.height / font->lineHeight());
    EXPECT_GE(lines, 2);
    // Without the font leading each line counts only from ascender to descender. The descender is
    // negative, so subtracting it adds its depth.
    EXPECT_NEAR(withoutLeading.size.height, lines * (font->ascender() - font->descender()), 1e-9);
    // Without the line-fragment origin: one line, from its baseline.
    CGRect baseline = boundingRectWithSize(*string, CGSizeMake(200, 1e4), 0, attributes);
    // The rectangle is placed relative to the baseline with y growing downwards, so its top lies
    // one ascender above zero. The width of 200 does not wrap the text in this mode.
    EXPECT_NEAR(baseline.origin.y, -font->ascender(), 1e-9);
    EXPECT_NEAR(baseline.size.height, font->ascender() - font->descender(), 1e-9);
    // sizeWithAttributes: lines only at line breaks; no font means Helvetica 12.
    EXPECT_EQ(sizeWithAttributes(*string, attributes), engineSize(string->text(), font, {}));
    // Two short lines, to show that a line break in the text counts even where no width is given.
    EXPECT_EQ(sizeWithAttributes(*NSStr("a\nb"), nullptr),
              engineSize("a\nb", UIFont::fontWithName("Helvetica", 12), {}));

    // An underline changes no size; a paragraph style's line break mode applies.
    auto text = NSMutableAttributedString::attributedStringWithString("Buy fast track", attributes);
    // Measured before any further attribute is added, as the reference for the underline and the
    // truncation below.
    CGSize plain = attributedStringSize(*text);
    text->addAttribute(NSUnderlineStyleAttributeName, NSNum(NSUnderlineStyleSingle), NSMakeRange(0, text->length()));
    EXPECT_EQ(attributedStringSize(*text), plain);
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setLineBreakMode(NSLineBreakByTruncatingTail);
    text->addAttribute(NSParagraphStyleAttributeName, style, NSMakeRange(0, text->length()));
    // Half the plain width is too narrow for the text, so the paragraph style's tail truncation
    // has to act. The lower bound below makes sure that something is left.
    CGRect cut = boundingRectWithSize(*text, CGSizeMake(plain.width / 2, 0), NSStringDrawingUsesLineFragmentOrigin);
    EXPECT_LE(cut.size.width, plain.width / 2);
    EXPECT_GT(cut.size.width, 0);
}

// --- Drawing -----------------------------------------------------------------------------------------

struct Pixels {
    CGContextRef context;
    // x and y must lie inside the bitmap, as nothing is checked. Rows are found through
    // bytesPerRow because they may be longer than width times 4. A pixel reads as alpha, red,
    // green, blue from the top byte down, so opaque red is 0xFFFF0000.
    uint32_t at(int x, int y) const {  // device pixels from the top left
        auto* row =
            reinterpret_cast<const uint32_t*>(context->data() + static_cast<std::size_t>(y) * context->bytesPerRow());
        return row[x];
    }
    // The columns holding a pixel other than the background within the rows.
    std::pair<int, int> inkColumns(int top, int bottom, uint32_t background) const {
        // The row bottom is not included, but both answered columns are. With nothing but
        // background the answer is {-1, -1}.
        int first = -1, last = -1;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < static_cast<int>(context->width()); ++x) {
                if (at(x, y) != background) {
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
            }
        }
        return {first, last};
    }
    // Counts exact matches only, so the blended pixels at the edges of letters are left out.
    int count(uint32_t pixel) const {
        int n = 0;
        for (int y = 0; y < static_cast<int>(context->height()); ++y) {
            for (int x = 0; x < static_cast<int>(context->width()); ++x) n += at(x, y) == pixel;
        }
        return n;
    }
};

TEST(StringDrawing, OlderAdditionsDrawInTheFillColourWithinTheRect) {
    // At scale 1 a point is a pixel, so the expected columns can be read straight off the
    // rectangles.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 40), true, 1);
    Pixels pixels{UIGraphicsGetCurrentContext()};
    ASSERT_TRUE(pixels.context);
    UIColor::whiteColor()->setFill();
    // The whole image is painted white first, as inkColumns() takes anything that isn't the given
    // background for ink.
    UIRectFill(CGRectMake(0, 0, 100, 40));
    UIColor::redColor()->setFill();
    auto font = UIFont::fontWithName("HelveticaNeue-Bold", 20);
    CGSize drawn =
        drawInRect(*NSStr("MMMMMMMMMMMM"), CGRectMake(10, 5, 60, 30), font, NSLineBreakByClipping, NSTextAlignmentLeft);
    EXPECT_EQ(drawn.height, std::ceil(font->lineHeight()));
    // Solid red inside the letters; nothing outside the rectangle (clipped at its right edge).
    EXPECT_GT(pixels.count(0xFFFF0000u), 50);
    auto [first, last] = pixels.inkColumns(0, 40, 0xFFFFFFFFu);
    // The rectangle starts at 10 and is 60 wide, so its columns are 10 to 69. Ink from column 60
    // on shows that the letters run up to the clipped edge and don't end early.
    EXPECT_GE(first, 10);
    EXPECT_LE(last, 69);
    EXPECT_GE(last, 60);
    UIGraphicsEndImageContext();

    // Right alignment puts the ink against the right edge.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 30), true, 1);
    Pixels right{UIGraphicsGetCurrentContext()};
    // The fill colour belongs to the context, so the new one needs its own.
    UIColor::whiteColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 100, 30));
    UIColor::blackColor()->setFill();
    (void)drawInRect(*NSStr("Gate 7"), CGRectMake(0, 0, 90, 30), font, NSLineBreakByWordWrapping, NSTextAlignmentRight);
    auto [rightFirst, rightLast] = right.inkColumns(0, 30, 0xFFFFFFFFu);
    // The rectangle ends at 90, so 89 is the last possible column. Ink may stop up to three
    // columns earlier, because a glyph has some space at its side.
    EXPECT_GE(rightLast, 86);
    EXPECT_LE(rightLast, 89);
    CGFloat textWidth = sizeWithFont(*NSStr("Gate 7"), font).width;
    // The measured width is rounded up and the first letter has space on its left, so the start of
    // the ink is checked within a few columns.
    EXPECT_GE(rightFirst, 90 - textWidth - 1);
    EXPECT_LE(rightFirst, 90 - textWidth + 4);
    UIGraphicsEndImageContext();
}

TEST(StringDrawing, AttributedTextTakesItsColoursAndScale) {
    // Scale 2 turns 120 by 30 points into 240 by 60 pixels, which are the limits of the loops
    // below.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(120, 30), true, 2);
    Pixels pixels{UIGraphicsGetCurrentContext()};
    UIColor::whiteColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 120, 30));
    UIColor::redColor()->setFill();  // not used: attributed text is black by default
    auto font = UIFont::fontWithName("HelveticaNeue-Bold", 20);
    auto text = NSMutableAttributedString::attributedStringWithString(
        "MMM MMM", NSDictionary::dictionaryWithPairs({{NSStr(NSFontAttributeName), font}}));
    // Units 0 to 2 are the first "MMM" and 3 is the space, so the range of three from 4 colours
    // just the second group.
    text->addAttribute(NSForegroundColorAttributeName, UIColor::blueColor(), NSMakeRange(4, 3));
    drawInRect(*text, CGRectMake(0, 0, 120, 30));
    EXPECT_GT(pixels.count(0xFF000000u), 100);
    EXPECT_GT(pixels.count(0xFF0000FFu), 100);
    // No red at all: the fill colour set above must not reach attributed text.
    EXPECT_EQ(pixels.count(0xFFFF0000u), 0);
    // Blue only right of the space, black only left of it, in device pixels at scale 2.
    CGFloat split = 2 * (attributedStringSize(*text->attributedSubstringFromRange(NSMakeRange(0, 4))).width);
    // The split is the width of "MMM " with its space, doubled to pixels. Only pure black and pure
    // blue are checked; blended edge pixels match neither.
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 240; ++x) {
            if (pixels.at(x, y) == 0xFF0000FFu) {
                // One pixel of slack allows for a glyph edge that falls on the boundary.
                EXPECT_GT(x, split - 1) << x << "," << y;
            }
            if (pixels.at(x, y) == 0xFF000000u) {
                EXPECT_LT(x, split) << x << "," << y;
            }
        }
    }
    UIGraphicsEndImageContext();
    // Without a context nothing is drawn and nothing fails.
    drawInRect(*text, CGRectMake(0, 0, 120, 30));
    // The context was ended above, so this call has nowhere to draw, yet it still answers the
    // measured size.
    EXPECT_EQ(drawAtPoint(*NSStr("x"), CGPointMake(0, 0), font).height, std::ceil(font->lineHeight()));
}

TEST(StringDrawing, UnderAShadowAndOnSeveralThreads) {
    // Made once and shared by the drawing on all the threads below.
    auto font = UIFont::fontWithName("HelveticaNeue-Bold", 20);
    // Draws "I" in black at (10, 5) with a red shadow 10 points right, and
    // answers the columns of black ink and of red shadow on the middle row.
    auto draw = [&] {
        // Each call opens and closes an image context of its own, so no pixels are shared between
        // the threads.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(60, 30), true, 1);
        Pixels pixels{UIGraphicsGetCurrentContext()};
        UIColor::whiteColor()->setFill();
        UIRectFill(CGRectMake(0, 0, 60, 30));
        UIColor::blackColor()->setFill();
        // The blur of 0 keeps the shadow in pure red, which the exact comparison below depends on.
        CGContextSetShadowWithColor(pixels.context, CGSizeMake(10, 0), 0, UIColor::redColor()->CGColor());
        (void)drawAtPoint(*NSStr("I"), CGPointMake(10, 5), font);
        std::vector<int> ink, shadow;
        // Row 15 is the middle of the 30 rows and crosses the stem of the "I".
        for (int x = 0; x < 60; ++x) {
            if (pixels.at(x, 15) == 0xFF000000u) ink.push_back(x);
            if (pixels.at(x, 15) == 0xFFFF0000u) shadow.push_back(x);
        }
        // The pixels are read before the context is ended.
        UIGraphicsEndImageContext();
        return std::make_pair(ink, shadow);
    };
    auto [ink, shadow] = draw();
    ASSERT_FALSE(ink.empty());
    // Equal counts mean that the letter hides no part of its shadow: the offset of 10 is larger
    // than the width of the stem.
    ASSERT_EQ(shadow.size(), ink.size());
    EXPECT_EQ(shadow.front(), ink.front() + 10);

    // Text is measured and drawn on any thread, with the same result.
    std::vector<std::pair<std::vector<int>, std::vector<int>>> results(4);
    std::vector<std::thread> threads;
    // Every thread writes to its own element. The vector has its full size beforehand and must not
    // grow while the threads hold references into it.
    for (auto& result : results) {
        threads.emplace_back([&] { result = draw(); });
    }
    // All threads have to be finished before the results are read.
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) {
        // The first drawing, made on the test's own thread, is the reference for the other four.
        EXPECT_EQ(result.first, ink);
        EXPECT_EQ(result.second, shadow);
    }
}

}  // namespace

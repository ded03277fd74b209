// Labels: their sizes and text rectangles checked against the text engine's
// own measurements, then what they draw (colour, placement, shadow, dimming,
// highlighting) by pixel probes, and the truncation modes by a golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "CoreText/CTTextLayout.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UILabel.h"
#include "platform/UIKit/BasicViewPixels.h"

namespace label_tests {

using namespace basic_view_pixels;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

// Checks labels in two ways: sizes and text rectangles against what the text engine gives for the
// same text, font and limits, and drawing by counting and locating coloured pixels in a rendered
// image. Expected sizes are mostly worked out by engineSize at run time, so they follow the fonts
// in use. Rendered images have two pixels a point, which is why point distances are doubled before
// they meet pixel positions. The last test compares a whole sheet of labels with a stored image,
// so its layout and that image belong together.
const char* const kLong = "Boarding closes twenty minutes before departure at gate B12";

// Leaves all but frame and text at the defaults, and the tests count on them: system font of 17
// points, black, one line, left aligned, cut at the tail.
std::shared_ptr<UILabel> makeLabel(CGRect frame, const char* text) {
    auto label = UIView::make<UILabel>(frame);
    label->setText(text);
    return label;
}

// The engine's size of plain text in one font, rounded up as the label rounds.
CGSize engineSize(const char* text, const UIFontRef& font, CGSize box, std::size_t lines,
                  NSLineBreakMode mode = NSLineBreakByTruncatingTail) {
    CTTextLayoutOptions options;
    // A zero width or height sets no limit in that direction, and zero lines means any number.
    options.size = box;
    options.numberOfLines = lines;
    // The cast carries the number over, so both enumerations must give the same mode the same
    // value.
    options.lineBreakMode = static_cast<CTLineBreakMode>(mode);
    options.defaultFont = font;
    CTTextLayout layout(*NSAttributedString::attributedStringWithString(text), options);
    // Rounds each side up to a whole point, so that 37.2 by 19.1 becomes 38 by 20. The tests
    // compare exactly, which works because the label rounds the same way.
    return {std::ceil(layout.size().width), std::ceil(layout.size().height)};
}

// Counts a pixel as red when it is more than half opaque and close to pure red. Pixels at glyph
// edges that are half clear or less are left out.
bool isRed(uint32_t p) { return alphaOf(p) > 128 && redOf(p) > 200 && greenOf(p) < 60 && blueOf(p) < 60; }
// The alpha test matters most here: a clear pixel with all channels at zero would otherwise pass
// for black.
bool isBlack(uint32_t p) { return alphaOf(p) > 128 && redOf(p) < 60 && greenOf(p) < 60 && blueOf(p) < 60; }
bool isBlue(uint32_t p) { return alphaOf(p) > 128 && blueOf(p) > 200 && redOf(p) < 60 && greenOf(p) < 60; }

TEST(UILabel, Defaults) {
    auto label = UIView::make<UILabel>(CGRectMake(0, 0, 100, 20));
    EXPECT_FALSE(label->text());
    EXPECT_FALSE(label->attributedText());
    EXPECT_EQ(label->font(), UIFont::systemFontOfSize(17));
    EXPECT_TRUE(label->textColor()->isEqual(UIColor::blackColor()));
    EXPECT_FALSE(label->shadowColor());
    EXPECT_EQ(label->shadowOffset().width, 0);
    EXPECT_EQ(label->shadowOffset().height, -1);
    EXPECT_EQ(label->textAlignment(), NSTextAlignmentLeft);
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingTail);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_TRUE(label->isEnabled());
    EXPECT_FALSE(label->isHighlighted());
    EXPECT_FALSE(label->isUserInteractionEnabled());
    EXPECT_FALSE(label->backgroundColor());

    // nil puts the defaults back.
    label->setFont(UIFont::boldSystemFontOfSize(12));
    label->setFont(nullptr);
    EXPECT_EQ(label->font(), UIFont::systemFontOfSize(17));
    label->setTextColor(UIColor::redColor());
    label->setTextColor(nullptr);
    EXPECT_TRUE(label->textColor()->isEqual(UIColor::blackColor()));
}

TEST(UILabel, TextAndAttributedTextFollowEachOther) {
    auto label = makeLabel(CGRectMake(0, 0, 100, 20), "Gate");
    label->setFont(UIFont::fontWithName("HelveticaNeue-Bold", 14));
    label->setTextAlignment(NSTextAlignmentCenter);
    // Plain text reads back with the label's attributes throughout.
    auto attributed = label->attributedText();
    ASSERT_TRUE(attributed);
    EXPECT_EQ(attributed->string()->text(), "Gate");
    ASSERT_EQ(attributed->runs().size(), 1u);
    EXPECT_EQ(attributed->attributeAtIndex(NSFontAttributeName, 0), UIFont::fontWithName("HelveticaNeue-Bold", 14));
    auto style = as<NSParagraphStyle>(attributed->attributeAtIndex(NSParagraphStyleAttributeName, 0));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->alignment(), NSTextAlignmentCenter);
    EXPECT_EQ(style->lineBreakMode(), NSLineBreakByTruncatingTail);

    // Attributed text sets the text to its characters; nil clears both.
    auto underlined = NSMutableAttributedString::attributedStringWithString("Buy baggage");
    underlined->addAttribute(NSUnderlineStyleAttributeName, NSNumber::numberWithInt(1), NSMakeRange(0, 3));
    label->setAttributedText(underlined);
    EXPECT_EQ(label->text()->text(), "Buy baggage");
    EXPECT_TRUE(label->attributedText()->isEqual(underlined));
    EXPECT_NE(label->attributedText(), underlined) << "the label keeps a copy";
    label->setAttributedText(nullptr);
    EXPECT_FALSE(label->text());
    EXPECT_FALSE(label->attributedText());
}

TEST(UILabel, SizeThatFitsMeasuresAsTheTextEngine) {
    auto system17 = UIFont::systemFontOfSize(17);
    auto roman12 = UIFont::fontWithName("HelveticaNeueLTStd-Roman", 12);
    struct Case {
        const char* name;
        const char* text;
        UIFontRef font;
        long lines;
        CGSize fit;       // given to sizeThatFits
        CGSize expected;  // from the engine
    };
    // The checks after the loop read row 2, the two-line case, by its position, so a row added
    // before it would shift them to another case.
    const Case cases[] = {
        // One line takes its whole width, whatever the width given.
        {"one line", kLong, system17, 1, {80, 10}, engineSize(kLong, system17, {}, 1)},
        // More lines wrap in the given width, with no height limit.
        {"any lines", kLong, system17, 0, {120, 10}, engineSize(kLong, system17, {120, 0}, 0)},
        {"two lines", kLong, roman12, 2, {120, 10}, engineSize(kLong, roman12, {120, 0}, 2)},
        {"no width", kLong, roman12, 0, {0, 0}, engineSize(kLong, roman12, {}, 0)},
        {"empty", "", system17, 1, {100, 100}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame of 10 by 10 points matches none of the expected sizes, so an answer taken from
        // the frame would fail.
        auto label = makeLabel(CGRectMake(0, 0, 10, 10), c.text);
        label->setFont(c.font);
        label->setNumberOfLines(c.lines);
        CGSize size = label->sizeThatFits(c.fit);
        EXPECT_EQ(size.width, c.expected.width);
        EXPECT_EQ(size.height, c.expected.height);
    }
    // Two lines are fewer than any number; one line is fewer still.
    EXPECT_LT(cases[2].expected.height, engineSize(kLong, roman12, {120, 0}, 0).height);
    EXPECT_GT(cases[2].expected.height, engineSize(kLong, roman12, {120, 0}, 1).height);

    // sizeToFit takes that size, keeping the origin; nil text is empty.
    auto label = makeLabel(CGRectMake(5, 6, 10, 10), "Gate");
    // Changes width and height alone: the origin (5, 6) must stay, and the size must match that of
    // the string measured in the label's default font.
    label->sizeToFit();
    CGSize gate = sizeWithFont(*NSString::stringWithText("Gate"), system17);
    EXPECT_TRUE(CGRectEqualToRect(label->frame(), CGRectMake(5, 6, gate.width, gate.height)));
    label->setText(nullptr);
    EXPECT_TRUE(CGSizeEqualToSize(label->sizeThatFits({100, 100}), CGSizeZero));
}

TEST(UILabel, AttributedTextIsMeasuredWithItsOwnFonts) {
    auto label = UIView::make<UILabel>(CGRectMake(0, 0, 10, 10));
    auto text = NSMutableAttributedString::attributedStringWithString("Flight SK 1234");
    auto big = UIFont::fontWithName("HelveticaNeue-Bold", 30);
    // Flight and the space take characters 0 to 6, and SK 1234 the seven from 7 on, so the large
    // font covers the second half and leaves the first with none.
    text->addAttribute(NSFontAttributeName, big, NSMakeRange(7, 7));
    label->setAttributedText(text);
    // The run without a font takes the label's (17-point system font).
    auto expected = text->mutableCopy();
    // Fills the gap in a copy, because the engine is given no default font here and the label's
    // own string must stay without one.
    expected->addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(17), NSMakeRange(0, 7));
    CTTextLayout layout(*expected, {});
    CGSize size = label->sizeThatFits({100, 100});
    EXPECT_EQ(size.width, std::ceil(layout.size().width));
    EXPECT_EQ(size.height, std::ceil(layout.size().height));
}

TEST(UILabel, TextRectForBounds) {
    auto font = UIFont::systemFontOfSize(17);
    auto label = makeLabel(CGRectMake(0, 0, 10, 10), kLong);
    const CGFloat line = engineSize("Gate", font, {}, 1).height;
    auto lines = [&](std::size_t n) { return engineSize(kLong, font, {150, 0}, n); };
    struct Case {
        const char* name;
        CGRect bounds;
        long lines;
        CGSize expected;
    };
    // With 2.5 line heights two whole lines fit, and the half is not used. With room for ten lines
    // the limit of 3 decides. At 4 points not even one line fits, yet one is still given.
    const Case cases[] = {
        // A long line is truncated within the bounds' width.
        {"truncated", CGRectMake(7, 9, 150, 40), 1, lines(1)},
        // The height limits the lines when there is no number.
        {"by height", CGRectMake(0, 0, 150, 2.5 * line), 0, lines(2)},
        // The number limits them when it is smaller.
        {"by number", CGRectMake(0, 0, 150, 10 * line), 3, lines(3)},
        // One line is shown, however low the bounds.
        {"low", CGRectMake(0, 0, 150, 4), 0, lines(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGRect rect = label->textRectForBounds(c.bounds, c.lines);
        // The rectangle starts at the origin of the bounds, (7, 9) in the first row, even with
        // height to spare; centring is left to the drawing.
        const CGRect expected{c.bounds.origin, c.expected};
        EXPECT_TRUE(CGRectEqualToRect(rect, expected))
            << NSStringFromCGRect(rect)->text() << " != " << NSStringFromCGRect(expected)->text();
        EXPECT_LE(rect.size.width, c.bounds.size.width);
    }
    // Guards the cases above: if the text did not need three lines at 150 points, the limits would
    // give equal sizes and prove nothing.
    EXPECT_LT(lines(1).height, lines(2).height);
    EXPECT_LT(lines(2).height, lines(3).height);
}

TEST(UILabel, ShrinksTheFontToFitWhenAsked) {
    // kShort at 17 points is about 110 points wide; the label is 80 wide.
    const char* const kShort = "Terminal 2 gate";
    auto widthAt = [&](CGFloat size) { return engineSize(kShort, UIFont::systemFontOfSize(size), {}, 1).width; };
    // The largest size in half points at which the text fits 80 points.
    CGFloat fitting = 17;
    while (widthAt(fitting) > 80) fitting -= 0.5;
    // The cases need a fitting size between 10 and 16. Below 16, the limit case with 17 x 16/17 =
    // 16 points is still too wide and gets cut; above 10, minimums of 8.5 (half of 17) and 9
    // points both leave room to reach it.
    ASSERT_LT(fitting, 16) << "the text should need shrinking";
    ASSERT_GT(fitting, 10);
    const CGRect bounds = CGRectMake(0, 0, 80, 30);
    const CGFloat truncatedWidth = engineSize(kShort, UIFont::systemFontOfSize(17), {80, 0}, 1).width;

    struct Case {
        const char* name;
        bool adjusts;
        CGFloat scaleFactor, minimumSize;
        CGFloat expectedWidth;
    };
    // A scale factor above zero wins over the minimum size: in the fourth row 16.5 points alone
    // would stop the shrinking too early, while 0.5 allows it down to 8.5.
    const Case cases[] = {
        {"off", false, 0.5, 0, truncatedWidth},
        {"by scale factor", true, 0.5, 0, widthAt(fitting)},
        {"by minimum size", true, 0, 9, widthAt(fitting)},
        {"scale factor first", true, 0.5, 16.5, widthAt(fitting)},
        // No minimum: the font's own size is the smallest.
        {"no minimum", true, 0, 0, truncatedWidth},
        // Not small enough: the smallest size, truncated.
        {"limit", true, 16.0 / 17, 0, engineSize(kShort, UIFont::systemFontOfSize(16), {80, 0}, 1).width},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeLabel(bounds, kShort);
        label->setAdjustsFontSizeToFitWidth(c.adjusts);
        label->setMinimumScaleFactor(c.scaleFactor);
        label->setMinimumFontSize(c.minimumSize);
        EXPECT_EQ(label->textRectForBounds(bounds, 1).size.width, c.expectedWidth);
    }

    // Text that fits keeps its size.
    auto label = makeLabel(CGRectMake(0, 0, 300, 30), kShort);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    // Shrinking is allowed here, but 300 points hold the text, about 110 wide, so the font must
    // stay at 17.
    EXPECT_EQ(label->textRectForBounds(label->bounds(), 1).size.width, widthAt(17));
}

TEST(UILabel, DrawsItsTextInItsColourCentredVertically) {
    auto font = UIFont::systemFontOfSize(17);
    const CGFloat lineHeight = engineSize("HIH", font, {}, 1).height;
    struct Case {
        const char* name;
        NSTextAlignment alignment;
    };
    const Case cases[] = {
        {"left", NSTextAlignmentLeft}, {"centre", NSTextAlignmentCenter}, {"right", NSTextAlignmentRight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeLabel(CGRectMake(0, 0, 200, 60), "HIH");
        label->setTextColor(UIColor::redColor());
        label->setTextAlignment(c.alignment);
        auto image = renderView(label);
        Ink ink = findPaint(*image);
        ASSERT_GT(ink.count, 0u);
        auto solid = [](uint32_t p) { return alphaOf(p) == 255; };
        // Edge pixels are partly clear and their colour may be blended, so just the fully opaque
        // ones are held to red. Equal counts mean no solid pixel has another colour.
        EXPECT_EQ(findInk(*image, [&](uint32_t p) { return solid(p) && isRed(p); }).count, findInk(*image, solid).count)
            << "every solid pixel is red";
        // "HIH" has no descender: its ink sits on the baseline, one ascender
        // below the top of the line, which is centred in the 60 points.
        const double baseline = ((60 - lineHeight) / 2 + font->ascender()) * 2;
        EXPECT_NEAR(static_cast<double>(ink.maxY) + 1, baseline, 1.5);
        EXPECT_GE(static_cast<double>(ink.minY) + 1, (60 - lineHeight) / 2 * 2) << "within the line";
        const double width = sizeWithFont(*NSString::stringWithText("HIH"), font).width * 2;
        // In pixels the label is 400 wide: the middle of the ink is half the text's width from the
        // left or right edge, or at 200 when centred.
        const double expectedMid = c.alignment == NSTextAlignmentLeft     ? width / 2
                                   : c.alignment == NSTextAlignmentCenter ? 200
                                                                          : 400 - width / 2;
        // Leaves 4 pixels for the blank space beside the outer letters, which belongs to the
        // measured width but has no ink.
        EXPECT_NEAR(ink.midX(), expectedMid, 4);
    }
}

TEST(UILabel, ShadowIsOffsetDownwardsForPositiveHeights) {
    struct Case {
        CGSize offset;
    };
    const Case cases[] = {{{0, 3}}, {{0, -3}}, {{4, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.width << ", " << c.offset.height);
        auto label = makeLabel(CGRectMake(0, 0, 120, 40), "HIH");
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setShadowColor(UIColor::blueColor());
        label->setShadowOffset(c.offset);
        auto image = renderView(label);
        Ink text = findInk(*image, isBlack);
        Ink shadow = findInk(*image, isBlue);
        ASSERT_GT(text.count, 0u);
        ASSERT_GT(shadow.count, 0u);
        // The shadow shows where the text does not cover it: its box is the
        // text's moved by the offset, in pixels.
        const double dx = c.offset.width * 2, dy = c.offset.height * 2;
        EXPECT_NEAR(shadow.midX() - text.midX(), dx, 2);
        // The text covers part of the shadow, so the edge compared is the one that sticks out: the
        // bottom when the shadow lies below, the top when it lies above. With no vertical offset,
        // the middles checked above have to do.
        if (dy > 0) {
            EXPECT_NEAR(static_cast<double>(shadow.maxY) - static_cast<double>(text.maxY), dy, 2);
        } else if (dy < 0) {
            EXPECT_NEAR(static_cast<double>(shadow.minY) - static_cast<double>(text.minY), dy, 2);
        }
    }
}

TEST(UILabel, DisabledDimsAndHighlightedRecolours) {
    // Finds the highest alpha in the image. The inside of a stroke is fully opaque, so this reads
    // 255 for normal text and shows dimming whatever the colour.
    auto strongest = [](const UIImage& image) {
        int most = 0;
        for (std::size_t y = 0; y < image.pixelHeight(); ++y)
            for (std::size_t x = 0; x < image.pixelWidth(); ++x) most = std::max(most, alphaOf(image.pixelAt(x, y)));
        return most;
    };
    auto label = makeLabel(CGRectMake(0, 0, 120, 40), "HIH");
    EXPECT_EQ(strongest(*renderView(label)), 255);
    label->setEnabled(false);
    EXPECT_NEAR(strongest(*renderView(label)), 255 * kUILabelDisabledTextAlpha, 2);
    label->setEnabled(true);

    // Highlighted: the highlighted colour when there is one, over the
    // attributed text's own colours.
    auto text = NSMutableAttributedString::attributedStringWithString("HIH");
    // Colours the first H alone; the other letters have no colour of their own and take the
    // label's red.
    text->addAttribute(NSForegroundColorAttributeName, UIColor::blueColor(), NSMakeRange(0, 1));
    label->setAttributedText(text);
    label->setTextColor(UIColor::redColor());
    auto plain = renderView(label);
    EXPECT_GT(findInk(*plain, isBlue).count, 0u);
    EXPECT_GT(findInk(*plain, isRed).count, 0u);
    label->setHighlighted(true);
    auto noColour = renderView(label);
    EXPECT_GT(findInk(*noColour, isBlue).count, 0u) << "no highlighted colour: drawn as before";
    label->setHighlightedTextColor(UIColor::blackColor());
    auto highlighted = renderView(label);
    EXPECT_EQ(findInk(*highlighted, isBlue).count, 0u);
    EXPECT_EQ(findInk(*highlighted, isRed).count, 0u);
    EXPECT_GT(findInk(*highlighted, isBlack).count, 0u);
}

TEST(UILabel, RedrawsOnlyWhenTheTextChanges) {
    auto label = makeLabel(CGRectMake(0, 0, 120, 40), "Gate B12");
    // Drawing clears the needs-display flag, so a flag found set after a later step comes from
    // that step and not from making the label.
    renderView(label);
    ASSERT_FALSE(label->layer()->needsDisplay());
    // An equal text in another string object.
    label->setText(NSString::stringWithText("Gate B12"));
    EXPECT_FALSE(label->layer()->needsDisplay());
    label->setText("Gate B14");
    EXPECT_TRUE(label->layer()->needsDisplay());
    renderView(label);
    // The same characters as attributed text, then as plain text again, draw differently.
    label->setAttributedText(NSAttributedString::attributedStringWithString("Gate B14"));
    EXPECT_TRUE(label->layer()->needsDisplay());
    renderView(label);
    label->setText("Gate B14");
    EXPECT_TRUE(label->layer()->needsDisplay());
    renderView(label);
    // Nil after nil asks nothing either.
    label->setText(nullptr);
    renderView(label);
    // The first nil did change the text; that was drawn, so the flag now tells about the second
    // nil alone.
    label->setText(nullptr);
    EXPECT_FALSE(label->layer()->needsDisplay());
    // Resizing redraws.
    label->setText("Gate");
    renderView(label);
    label->setFrame(CGRectMake(0, 0, 200, 40));
    EXPECT_TRUE(label->layer()->needsDisplay());
}

// A label measured and drawn, then changed, measures and draws as a label
// made with the change that was never measured: no layout of the text made
// before the change is used after it.
TEST(UILabel, AChangeAfterMeasuringLaysTheTextOutAgain) {
    struct Case {
        const char* name;
        // Applied to both labels, so they end with the same properties and differ in their history
        // alone.
        std::function<void(UILabel&)> change;
    };
    const Case cases[] = {
        {"text", [](UILabel& l) { l.setText("Gate B14 closes"); }},
        {"font", [](UILabel& l) { l.setFont(UIFont::boldSystemFontOfSize(22)); }},
        {"alignment", [](UILabel& l) { l.setTextAlignment(NSTextAlignmentRight); }},
        {"line break mode", [](UILabel& l) { l.setLineBreakMode(NSLineBreakByTruncatingHead); }},
        {"lines", [](UILabel& l) { l.setNumberOfLines(0); }},
        {"shrinking",
         [](UILabel& l) {
             l.setMinimumScaleFactor(0.5);
             l.setAdjustsFontSizeToFitWidth(true);
         }},
        {"attributed text",
         [](UILabel& l) {
             auto text = NSMutableAttributedString::attributedStringWithString(kLong);
             // Characters 0 to 7 are the word Boarding; the rest has no font and takes the
             // label's.
             text->addAttribute(NSFontAttributeName, UIFont::boldSystemFontOfSize(11), NSMakeRange(0, 8));
             l.setAttributedText(text);
         }},
        {"narrower", [](UILabel& l) { l.setFrame(CGRectMake(0, 0, 90, 60)); }},
        {"taller, several lines",
         [](UILabel& l) {
             l.setNumberOfLines(0);
             l.setFrame(CGRectMake(0, 0, 150, 20));
         }},
        // Drawn only: what was measured stays right.
        {"colour", [](UILabel& l) { l.setTextColor(UIColor::redColor()); }},
        {"shadow",
         [](UILabel& l) {
             l.setShadowColor(UIColor::blueColor());
             l.setShadowOffset(CGSizeMake(2, 2));
         }},
        {"disabled", [](UILabel& l) { l.setEnabled(false); }},
        {"highlighted",
         [](UILabel& l) {
             l.setHighlightedTextColor(UIColor::blueColor());
             l.setHighlighted(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Measured in both ways and drawn before the change, then measured once more, so that any
        // layout the label keeps is there when the change comes.
        auto measured = makeLabel(CGRectMake(0, 0, 150, 60), kLong);
        (void)measured->sizeThatFits(CGSizeMake(150, 0));
        (void)measured->textRectForBounds(measured->bounds(), 1);
        renderView(measured);
        (void)measured->sizeThatFits(CGSizeMake(150, 0));
        c.change(*measured);
        auto fresh = makeLabel(CGRectMake(0, 0, 150, 60), kLong);
        c.change(*fresh);
        // Compares the images pixel for pixel before fresh is measured, so its drawing cannot lean
        // on an earlier measurement.
        EXPECT_TRUE(renderView(measured)->pixels() == renderView(fresh)->pixels());
        // 150 was asked before the change and could be answered from an old layout; 60 is new.
        for (CGFloat width : {150.0, 60.0}) {
            EXPECT_TRUE(CGSizeEqualToSize(measured->sizeThatFits(CGSizeMake(width, 0)),
                                          fresh->sizeThatFits(CGSizeMake(width, 0))))
                << width;
        }
        // One line was asked before the change as well; 0 and 2 were not.
        for (long lines : {1L, 0L, 2L}) {
            const CGRect a = measured->textRectForBounds(measured->bounds(), lines);
            const CGRect b = fresh->textRectForBounds(fresh->bounds(), lines);
            EXPECT_TRUE(CGRectEqualToRect(a, b)) << lines << " lines";
        }
    }
    // A mutable string changed under the label is measured as it reads now.
    auto text = NSMutableString::stringWithString("Gate");
    auto label = UIView::make<UILabel>(CGRectMake(0, 0, 150, 60));
    label->setText(text);
    const CGFloat before = label->textRectForBounds(label->bounds(), 1).size.width;
    const CGFloat measuredBefore = label->sizeThatFits(CGSizeZero).width;
    // No setter runs here: the label has to notice by itself that Gate has become Gate B12,
    // boarding, so a layout must not be reused merely because the string object is the same.
    text->appendString(" B12, boarding");
    EXPECT_GT(label->textRectForBounds(label->bounds(), 1).size.width, before);
    EXPECT_GT(label->sizeThatFits(CGSizeZero).width, measuredBefore);
}

// Draws its text 30 points in from the left, as subclasses that inset their text do.
class InsetLabel : public UILabel {
public:
    void drawTextInRect(CGRect rect) override {
        rect.origin.x += 30;
        // Takes the 30 points off the width too, so the right edge stays where it was: 0 to 150
        // becomes 30 to 150.
        rect.size.width -= 30;
        UILabel::drawTextInRect(rect);
    }
};

TEST(UILabel, DrawRectGoesThroughAnOverriddenDrawTextInRect) {
    auto plain = makeLabel(CGRectMake(0, 0, 150, 30), "HIH");
    auto inset = UIView::make<InsetLabel>(CGRectMake(0, 0, 150, 30));
    inset->setText("HIH");
    Ink plainInk = findPaint(*renderView(plain));
    Ink insetInk = findPaint(*renderView(inset));
    ASSERT_GT(insetInk.count, 0u);
    // 30 points are 60 pixels. If drawing went past the override, both labels would have their ink
    // at the same place.
    EXPECT_NEAR(static_cast<double>(insetInk.minX) - static_cast<double>(plainInk.minX), 60, 1);
    EXPECT_EQ(insetInk.minY, plainInk.minY);
}

TEST(UILabel, TruncationModesGolden) {
    const NSLineBreakMode modes[] = {NSLineBreakByWordWrapping,   NSLineBreakByCharWrapping,
                                     NSLineBreakByClipping,       NSLineBreakByTruncatingHead,
                                     NSLineBreakByTruncatingTail, NSLineBreakByTruncatingMiddle};
    // Six rows of 22 points and two of 36 give 132 + 72 = 204 points.
    auto sheet = UIView::make<UIView>(CGRectMake(0, 0, 160, 6 * 22 + 2 * 36));
    sheet->setBackgroundColor(UIColor::whiteColor());
    CGFloat y = 0;
    for (NSLineBreakMode mode : modes) {
        // Inset by 4 points on both sides of the 160, which leaves 152; the rows touch but do not
        // overlap, as y moves on by the height of each.
        auto line = makeLabel(CGRectMake(4, y, 152, 22), kLong);
        line->setFont(UIFont::fontWithName("HelveticaNeue", 14));
        line->setLineBreakMode(mode);
        sheet->addSubview(line);
        y += 22;
    }
    // Two lines, the last one truncated, and a label too narrow for a word.
    auto twoLines = makeLabel(CGRectMake(4, y, 152, 36), kLong);
    twoLines->setFont(UIFont::fontWithName("HelveticaNeue", 14));
    twoLines->setNumberOfLines(2);
    sheet->addSubview(twoLines);
    y += 36;
    auto middle = makeLabel(CGRectMake(4, y, 152, 36), kLong);
    middle->setFont(UIFont::fontWithName("HelveticaNeue", 14));
    middle->setNumberOfLines(2);
    middle->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    middle->setTextAlignment(NSTextAlignmentCenter);
    sheet->addSubview(middle);
    // The stored image fixes everything above: the order of the modes, the text, fonts and sizes.
    // A change to how any of them looks needs a new image.
    EXPECT_TRUE(matchesGolden(renderView(sheet)->CGImage(), goldenPath("label-truncation")));
}

}  // namespace label_tests

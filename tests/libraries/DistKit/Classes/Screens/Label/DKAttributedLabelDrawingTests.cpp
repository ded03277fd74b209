// What the attributed label draws: the truncation token's place, background
// boxes and strike lines by pixel probes, one golden, shrinking to fit (its
// links survive it and it asks for no second drawing), and awkward texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CoreText/CTFont.h"
#include "CoreText/CTStringAttributes.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSNumber.h"
#include "LabelTestSupport.h"
#include "QuartzCore/CALayer.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "platform/UIKit/BasicViewPixels.h"

namespace label_drawing_tests {

using namespace basic_view_pixels;
using namespace label_support;

// Counts a pixel as ink by its alpha alone, whatever its colour, so faint edge pixels with an
// alpha of 100 or less neither join two lines into one band nor widen a line's ink.
bool isPainted(uint32_t p) { return alphaOf(p) > 100; }
// The three colour tests want nearly opaque pixels, so a half-covered edge is not taken for a
// colour. Green's own limit is lower than those of blue and red because the tests draw with a
// green of 0.7, about 179 of 255, which would miss a limit of 180.
bool isGreen(uint32_t p) { return alphaOf(p) > 200 && greenOf(p) > 100 && redOf(p) < 60 && blueOf(p) < 60; }
bool isBlue(uint32_t p) { return alphaOf(p) > 200 && blueOf(p) > 180 && redOf(p) < 60 && greenOf(p) < 60; }
bool isRed(uint32_t p) { return alphaOf(p) > 200 && redOf(p) > 180 && greenOf(p) < 60 && blueOf(p) < 60; }

// The rows of each drawn line: runs of rows with paint.
std::vector<std::pair<std::size_t, std::size_t>> inkBands(const UIImage& image) {
    // Both rows of a pair are inclusive and the bands run from top to bottom: paint in rows 3 to 5
    // and 9 to 10 gives {3, 5} and {9, 10}. An image without paint gives an empty vector, so
    // callers check the size before they index it.
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    bool inBand = false;
    for (std::size_t y = 0; y < image.pixelHeight(); ++y) {
        bool any = false;
        for (std::size_t x = 0; x < image.pixelWidth() && !any; ++x) any = isPainted(image.pixelAt(x, y));
        // A band must be opened before the next line extends it, since back() needs an element. A
        // band of a single row keeps {y, y}.
        if (any && !inBand) bands.push_back({y, y});
        if (any) bands.back().second = y;
        inBand = any;
    }
    return bands;
}

// Where the "…" of a line of capital H's stands, as a fraction of the line's
// ink width: its columns are the only ones painted near the baseline alone.
// -1 when there is none.
double tokenPlace(const UIImage& image, std::pair<std::size_t, std::size_t> band) {
    const std::size_t top = band.first, height = band.second - band.first + 1;
    // minX starts past the last column and maxX at zero, so the first painted column sets both.
    std::size_t minX = image.pixelWidth(), maxX = 0, dotSum = 0, dots = 0;
    for (std::size_t x = 0; x < image.pixelWidth(); ++x) {
        // The image's height stands for a column without paint, as no real row can reach it. Rows
        // count downwards, so the highest paint has the smallest y.
        std::size_t highest = image.pixelHeight();
        for (std::size_t y = band.first; y <= band.second; ++y) {
            if (isPainted(image.pixelAt(x, y))) {
                highest = y;
                break;
            }
        }
        if (highest == image.pixelHeight()) continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        // Only columns whose topmost paint lies in the lowest part of the band count as dots. With
        // top 10 and height 20 the limit is 10 + 14 = 24, so paint that starts at row 25 counts;
        // an H starts higher, by its stems or its crossbar. Other letters could break this, which
        // is why the texts are all H's.
        if (highest > top + height * 7 / 10) {
            dotSum += x;
            ++dots;
        }
    }
    // Ink that is one column wide also gives -1, which keeps the division below from dividing by
    // zero.
    if (dots == 0 || maxX <= minX) return -1;
    // The mean dot column, measured from the ink's left edge: ink from 10 to 110 with dots around
    // 100 gives 90 / 100 = 0.9. The casts keep the fraction that integer division would drop.
    return (static_cast<double>(dotSum) / static_cast<double>(dots) - static_cast<double>(minX)) /
           static_cast<double>(maxX - minX);
}

TEST(DKAttributedLabelDrawing, TruncationTokenPlace) {
    struct Case {
        NSLineBreakMode mode;
        long lines;
        double from, to;
        const char* where;
    };
    // The bounds are fractions of the last line's ink, not of the label's width. The mode moves
    // the token only on a single line; on two lines all three modes expect it at the end.
    const Case cases[] = {
        {NSLineBreakByTruncatingHead, 1, 0.0, 0.2, "start"},    {NSLineBreakByTruncatingTail, 1, 0.8, 1.0, "end"},
        {NSLineBreakByTruncatingMiddle, 1, 0.3, 0.7, "middle"}, {NSLineBreakByTruncatingHead, 2, 0.8, 1.0, "end"},
        {NSLineBreakByTruncatingTail, 2, 0.8, 1.0, "end"},      {NSLineBreakByTruncatingMiddle, 2, 0.8, 1.0, "end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " on " + std::to_string(c.lines) +
                     " line(s): " + c.where);
        auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 150, c.lines * 22));
        label->setNumberOfLines(c.lines);
        label->setLineBreakMode(c.mode);
        // The single line has no spaces, so the cut has to fall within a word; the text for two
        // lines has spaces, so that it can wrap between words.
        label->setText(c.lines == 1 ? "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"
                                    : "HHH HHH HHH HHH HHH HHH HHH HHH HHH HHH HHH HHH HHH HHH");
        auto image = renderView(label);
        auto bands = inkBands(*image);
        // Must stop the case on failure, because bands[0] and bands.back() are read below.
        ASSERT_EQ(bands.size(), static_cast<std::size_t>(c.lines));
        if (c.lines == 2) {
            EXPECT_EQ(tokenPlace(*image, bands[0]), -1) << "the first line is whole";
        }
        double place = tokenPlace(*image, bands.back());
        EXPECT_GE(place, c.from);
        EXPECT_LE(place, c.to);
    }
}

TEST(DKAttributedLabelDrawing, TwoLinesThatEndTheTextOrABreak) {
    struct Case {
        const char* text;
        NSLineBreakMode mode;
        bool token;
        const char* why;
    };
    // The first two texts fit on two lines, so a truncating mode alone must not bring a token. The
    // third has a line too many, and its second line ends in a break that would push the token off
    // that line if it were kept.
    const Case cases[] = {
        {"HHH HHH HHH HHH HHH HHH", NSLineBreakByTruncatingTail, false, "the last line ends the text"},
        {"HHH HHH HHH HHH HHH HHH", NSLineBreakByTruncatingMiddle, false, "the last line ends the text"},
        {"HHH\nHHH\nHHH", NSLineBreakByTruncatingTail, true, "the line break is dropped before the token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 200, 44));
        label->setNumberOfLines(2);
        label->setLineBreakMode(c.mode);
        label->setText(c.text);
        auto image = renderView(label);
        auto bands = inkBands(*image);
        // Exactly two bands also shows that no token landed on a line of its own.
        ASSERT_EQ(bands.size(), 2u);
        double place = tokenPlace(*image, bands[1]);
        if (c.token) {
            EXPECT_GT(place, 0.5) << "the token follows the line's text on the same line";
        } else {
            EXPECT_EQ(place, -1);
        }
    }
}

// Callers take a mutable copy of the attributed text that the label made from this plain string,
// so the attributes they add join those the label has set already.
std::shared_ptr<DKAttributedLabel> styledLabel(const char* text, CGRect frame) {
    auto label = UIView::make<DKAttributedLabel>(frame);
    label->setVerticalAlignment(DKAttributedLabelVerticalAlignmentTop);
    label->setText(text);
    return label;
}

TEST(DKAttributedLabelDrawing, BackgroundBoxesBehindTheirRuns) {
    // Each vertical alignment puts the text at another height in the 60 point frame, so a box
    // placed without regard to the alignment would come away from its text.
    for (int32_t alignment : {0, 1, 2}) {
        SCOPED_TRACE(alignment);
        auto label = styledLabel("Gate B12 closes", CGRectMake(0, 0, 200, 60));
        label->setVerticalAlignment(alignment);
        label->setNeedsDisplay();
        auto plain = renderView(label);
        // The plain drawing is the control: it shows that no green comes from the text itself, and
        // its ink gives the bounds the box is compared with.
        EXPECT_EQ(findInk(*plain, isGreen).count, 0u);
        auto textInk = findPaint(*plain);

        auto styled = label->attributedText()->mutableCopy();
        // "Gate " takes characters 0 to 4, so the range of 3 from 5 is exactly "B12".
        styled->addAttribute(kDKBackgroundFillColorAttributeName, UIColor::colorWithRed(0, 0.7, 0, 1)->CGColor(),
                             NSMakeRange(5, 3));
        styled->addAttribute(kDKBackgroundCornerRadiusAttributeName, NSNumber::numberWithDouble(3), NSMakeRange(5, 3));
        // The plain text is unchanged: setting it asks for no drawing of its own.
        label->setText(id(styled));
        label->setNeedsDisplay();
        auto boxed = renderView(label);
        auto green = findInk(*boxed, isGreen);
        ASSERT_GT(green.count, 100u);
        // The box stands behind "B12" alone, taller than the text's ink.
        EXPECT_GT(green.minX, textInk.minX + 40);
        EXPECT_LT(green.maxX, textInk.maxX - 40);
        EXPECT_LE(green.minY, textInk.minY);
        // Allows the box to end one row above the text's lowest ink: with text down to row 40, a
        // box down to row 39 passes and one down to 38 fails.
        EXPECT_GT(green.maxY + 2, textInk.maxY);
        EXPECT_LT(green.maxY, textInk.maxY + 20) << "the box stays with its text";

        // A stroke colour and a line width: a blue ring inset by the width, green inside.
        styled->addAttribute(kDKBackgroundStrokeColorAttributeName, UIColor::blueColor()->CGColor(), NSMakeRange(5, 3));
        // The fill and the corner radius from the first step are still in the string, so this
        // drawing has both the ring and the fill.
        styled->addAttribute(kDKBackgroundLineWidthAttributeName, NSNumber::numberWithDouble(2), NSMakeRange(5, 3));
        label->setText(id(styled));
        label->setNeedsDisplay();
        auto ringed = renderView(label);
        auto blue = findInk(*ringed, isBlue);
        auto inner = findInk(*ringed, isGreen);
        ASSERT_GT(blue.count, 20u);
        ASSERT_GT(inner.count, 20u);
        // Comes down to blue.minX >= green.minX - 2: with the earlier box starting at 60, the ring
        // may start at 58 but not at 57.
        EXPECT_GE(blue.minX + 6, green.minX + 4) << "inset by the line width";
        EXPECT_LE(blue.minX, inner.minX);
        EXPECT_GE(blue.maxX, inner.maxX);
    }
}

// Whether a row holds an unbroken line of matching pixels over most of the ink's width.
bool hasStrikeRow(const UIImage& image, const Ink& ink, const std::function<bool(uint32_t)>& matches) {
    // Looks for one unbroken run per row, because the gaps between letters end a run in plain text
    // while a strike line crosses them.
    for (std::size_t y = ink.minY; y <= ink.maxY; ++y) {
        std::size_t run = 0, longest = 0;
        for (std::size_t x = ink.minX; x <= ink.maxX; ++x) {
            run = matches(image.pixelAt(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        // Nine tenths in whole numbers: ink from column 10 to 49 is 40 wide, so a run of 36 passes
        // (360 >= 360) and one of 35 does not. The slack leaves room for blended pixels at the
        // ends.
        if (longest * 10 >= (ink.maxX - ink.minX + 1) * 9) return true;
    }
    return false;
}

TEST(DKAttributedLabelDrawing, StrikeLinesOverTheirRuns) {
    auto label = styledLabel("Gate B12 closed", CGRectMake(0, 0, 200, 40));
    auto styled = label->attributedText()->mutableCopy();
    styled->addAttribute(kCTForegroundColorAttributeName, UIColor::redColor()->CGColor(), NSMakeRange(0, 4));
    label->setText(id(styled));
    auto plain = renderView(label);
    auto red = findInk(*plain, isRed);
    ASSERT_GT(red.count, 50u);
    // Without this control, red letters that already formed such a row would make the struck case
    // pass for nothing.
    EXPECT_FALSE(hasStrikeRow(*plain, red, isRed));

    styled->addAttribute(kDKStrikeOutAttributeName, NSBool(true), NSMakeRange(0, 4));
    label->setText(id(styled));
    // Only an attribute changed, not the characters, so the drawing has to be asked for by hand.
    label->setNeedsDisplay();
    auto struck = renderView(label);
    auto struckRed = findInk(*struck, isRed);
    EXPECT_TRUE(hasStrikeRow(*struck, struckRed, isRed)) << "a red line across \"Gate\"";
    // The line is at mid-height of the run, not under it; the black text stays unstruck.
    EXPECT_LE(struckRed.maxY, red.maxY + 1);
    // Red text fails the limit on red, so the ink measured here is the black "B12 closed" alone,
    // and the strike over "Gate" cannot stretch its bounds.
    EXPECT_FALSE(hasStrikeRow(*struck, findInk(*struck, [](uint32_t p) { return alphaOf(p) > 200 && redOf(p) < 60; }),
                              [](uint32_t p) { return alphaOf(p) > 200 && redOf(p) < 60; }));
}

TEST(DKAttributedLabelDrawing, ColourFromContextShadowAndHighlightedColour) {
    auto label = styledLabel("Gate B12", CGRectMake(0, 0, 120, 30));
    auto styled = label->attributedText()->mutableCopy();
    // The range covers all 8 characters of "Gate B12", so no run keeps a colour of its own.
    styled->addAttribute(kCTForegroundColorFromContextAttributeName, NSBool(true), NSMakeRange(0, 8));
    label->setText(id(styled));
    label->setTextColor(UIColor::blueColor());  // the context's colour is the text colour at drawing
    EXPECT_GT(findInk(*renderView(label), isBlue).count, 30u);

    // A shadow in the shadow colour, offset and blurred by the label's settings; none while highlighted.
    label->setShadowColor(UIColor::colorWithRed(0, 0.7, 0, 1));
    label->setShadowOffset(CGSizeMake(6, 0));
    // No blur, so the shadow stays solid enough for isGreen, which rejects pixels with an alpha of
    // 200 or less.
    label->setShadowRadius(0);
    auto shadowed = renderView(label);
    auto shadow = findInk(*shadowed, isGreen);
    ASSERT_GT(shadow.count, 30u);
    EXPECT_GT(shadow.maxX, findInk(*shadowed, isBlue).maxX + 6) << "offset to the right";

    label->setHighlightedTextColor(UIColor::redColor());
    label->setHighlighted(true);
    auto highlighted = renderView(label);
    // Red must replace the blue and the shadow must go; the last check, after the highlight ends,
    // shows that the red does not stay behind.
    EXPECT_GT(findInk(*highlighted, isRed).count, 30u);
    EXPECT_EQ(findInk(*highlighted, isBlue).count, 0u);
    EXPECT_EQ(findInk(*highlighted, isGreen).count, 0u);
    label->setHighlighted(false);
    EXPECT_EQ(findInk(*renderView(label), isRed).count, 0u);
}

TEST(DKAttributedLabelDrawing, GoldenWithBoxStrikeAndTruncatedLastLine) {
    auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 220, 48));
    // An opaque background gives the golden image fixed colours behind the text's soft edges.
    label->setBackgroundColor(UIColor::whiteColor());
    label->setNumberOfLines(2);
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    label->setVerticalAlignment(DKAttributedLabelVerticalAlignmentTop);
    label->setText("Flight QF 12 to Lisbon departs from gate B12, boarding closes twenty minutes before departure");
    auto styled = label->attributedText()->mutableCopy();
    // The range of 5 from 7 is "QF 12", and the strike's range of 6 from 16 is "Lisbon".
    styled->addAttribute(kDKBackgroundFillColorAttributeName, UIColor::colorWithRed(1, 0.9, 0.3, 1)->CGColor(),
                         NSMakeRange(7, 5));
    styled->addAttribute(kDKBackgroundStrokeColorAttributeName, UIColor::colorWithRed(0.9, 0.5, 0, 1)->CGColor(),
                         NSMakeRange(7, 5));
    styled->addAttribute(kDKBackgroundCornerRadiusAttributeName, NSNumber::numberWithDouble(4), NSMakeRange(7, 5));
    styled->addAttribute(kDKStrikeOutAttributeName, NSBool(true), NSMakeRange(16, 6));
    label->setText(id(styled));
    auto image = renderView(label);
    ASSERT_TRUE(image);
    EXPECT_TRUE(
        wayminder::testing::matchesGolden(image->CGImage(), wayminder::testing::goldenPath("attributed-label")));
}

TEST(DKAttributedLabelDrawing, ShrinkingToFitKeepsLinksAndAsksForNoRedraw) {
    const char* text = "Check in at www.example.com before your flight to Lisbon";
    auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 160, 24));
    label->setLineBreakMode(NSLineBreakByClipping);
    label->setDataDetectorTypes(DKDataDetectorTypeLink);
    label->setText(text);
    // Taken before shrinking is switched on, as the height that the smaller drawing is compared
    // with.
    auto unshrunk = findPaint(*renderView(label));  // not shrinking yet

    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(6);
    // The link is put on "Check", which no detector would take for a phone number, so it can be
    // there after the drawing only if the links were kept and not detected anew.
    label->addLinkToPhoneNumber(NSStr("5550100"), NSMakeRange(0, 5));
    auto links = label->links();
    ASSERT_EQ(links->count(), 2u);
    auto before = label->attributedText();
    label->setNeedsDisplay();
    auto shrunk = findPaint(*renderView(label));
    EXPECT_LT(shrunk.maxY - shrunk.minY, unshrunk.maxY - unshrunk.minY) << "drawn in smaller fonts";
    // 320 is twice the label's width of 160: the bound is in pixels, the frame in points.
    EXPECT_LE(shrunk.maxX, 320u);

    // Fails if the drawing swaps in the shrunken text, or puts the old one back, in a way that
    // marks the layer for display again.
    EXPECT_FALSE(label->layer()->needsDisplay()) << "the drawing asks for no second drawing";
    EXPECT_TRUE(isEqualObjects(label->attributedText(), before)) << "the text comes back as it was";
    // Compares the array itself, where the text above is compared by its content, so a rebuilt
    // list of equal links would not pass.
    EXPECT_EQ(label->links(), links) << "the link added by hand survives";
    auto link = label->linkAtCharacterIndex(2);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->resultType(), NSTextCheckingTypePhoneNumber);
}

TEST(DKAttributedLabelDrawing, AwkwardTextsAreLaidOutMeasuredDrawnAndHitTested) {
    std::string longWord(20000, 'x');
    // The "\x01nil" entry is a marker, since a std::string cannot hold null; the loop turns it
    // into setText(nullptr). The literal before "ample.com" is split because the "a" would
    // otherwise be read as one more digit of the \x80 escape.
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"empty", ""},
        {"no text", "\x01nil"},
        {"20,000 characters without a space", longWord},
        {"only line breaks", "\n\n\n\n"},
        {"outside the basic plane",
         "\xF0\x9F\x9B\xAB www.example.com\xF0\x9F\x9B\xAB and www.ex\xF0\x9F\x98\x80"
         "ample.com"},
        {"right to left", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D www.example.com \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"},
        {"a www link", "see www.example.com"},
        {"a phone number", "call +1 555 010 0199"},
        {"a date", "on 14 March 2026 at 9:00"},
        {"an address", "1 Infinite Loop, Cupertino, CA 95014"},
    };
    struct Shape {
        CGRect frame;
        long lines;
        UIEdgeInsets insets;
        const char* name;
    };
    // In the last shape the insets take 100 of a width of 60 and 80 of a height of 30, so the
    // space left for text would be negative.
    const Shape shapes[] = {
        {CGRectMake(0, 0, 0, 0), 0, {}, "zero size"},
        {CGRectMake(0, 0, 0, 40), 1, {}, "zero width"},
        {CGRectMake(0, 0, 120, 60), 0, {}, "all lines"},
        {CGRectMake(0, 0, 120, 20), 1, {}, "one line"},
        {CGRectMake(0, 0, 60, 30), 0, {40, 50, 40, 50}, "insets larger than the bounds"},
    };
    for (const auto& [name, text] : texts) {
        for (const auto& shape : shapes) {
            // The long word is laid out a line per few characters in narrow
            // labels: one wide label of each line count shows it is handled.
            if (text.size() > 1000 && shape.frame.size.width < 100) continue;
            SCOPED_TRACE(std::string(name) + ", " + shape.name);
            auto made = labelInParent(shape.frame, nullptr);
            auto& label = *made.label;
            label.setNumberOfLines(shape.lines);
            label.setTextInsets(shape.insets);
            // Only the shapes with one line go through shrinking as well, the one of zero width
            // among them.
            label.setAdjustsFontSizeToFitWidth(shape.lines == 1);
            label.setDataDetectorTypes(DKDataDetectorTypeLink | DKDataDetectorTypePhoneNumber |
                                       DKDataDetectorTypeAddress | DKDataDetectorTypeCalendarEvent);
            auto delegate = std::make_shared<RecordingDelegate>(std::set<std::string>{"url"});
            label.setDelegate(delegate);
            if (text == "\x01nil") {
                label.setText(nullptr);
            } else {
                label.setText(text);
            }
            CGSize size = label.sizeThatFits(CGSizeMake(shape.frame.size.width, 0));
            // Must hold even where the insets exceed the width that was offered.
            EXPECT_GE(size.width, 0);
            // The result is not checked; the call only has to return for each text and shape.
            label.textRectForBounds(label.bounds(), shape.lines);
            // Shapes without an area are not rendered, but they are still measured and touched.
            if (shape.frame.size.width > 0 && shape.frame.size.height > 0) renderView(made.label);
            // Near corner, centre and far corner. For the zero size the last point is (-1, -1), so
            // points outside the bounds are tried too.
            for (CGPoint p : {CGPointMake(1, 1), CGPointMake(shape.frame.size.width / 2, shape.frame.size.height / 2),
                              CGPointMake(shape.frame.size.width - 1, shape.frame.size.height - 1)}) {
                int64_t index = label.characterIndexAtPoint(p);
                // An index equal to the length, just past the last character, is accepted; any
                // other value outside the text must be NSNotFound.
                EXPECT_TRUE(index == static_cast<int64_t>(NSNotFound) ||
                            (index >= 0 && index <= static_cast<int64_t>(label.attributedText()->length())));
                // A touch that begins and ends at the same point is a tap, which may open a link
                // if one lies there.
                label.touchesBegan(touchAt(p), nullptr);
                label.touchesEnded(touchAt(p), nullptr);
            }
            // Tapping nothing records no call and passes; what is ruled out is a call of another
            // kind, although the phone, address and date detectors are on.
            for (const auto& call : delegate->calls) EXPECT_EQ(call, "url");
        }
    }
}

}  // namespace label_drawing_tests

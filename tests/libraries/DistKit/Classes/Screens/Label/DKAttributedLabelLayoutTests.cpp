// The attributed label's layout: text rects per vertical alignment, sizes for
// one and several lines, hit testing, the framesetter cache and the text
// styled from the label's settings.
#include <gtest/gtest.h>

#include <cmath>

#include "CoreText/CTFont.h"
#include "CoreText/CTFramesetter.h"
#include "CoreText/CTParagraphStyle.h"
#include "CoreText/CTStringAttributes.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSNumber.h"
#include "LabelTestSupport.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

namespace label_layout_tests {

using namespace label_support;

// The label's index calls use signed indexes, so NSNotFound is cast once here and can sit in the
// same tables as 0 or -1.
constexpr int64_t kNotFound = static_cast<int64_t>(NSNotFound);

// Measures the label's current text with the label's own framesetter, so the expected rects follow
// the real font metrics instead of fixed numbers. The text must be set before the call, because
// its length is read without a null check.
CGFloat suggestedHeight(DKAttributedLabel& label, CGSize box) {
    CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(
        label.framesetter(), CFRangeMake(0, static_cast<CFIndex>(label.attributedText()->length())), nullptr, box,
        nullptr);
    // Rounded up to whole points: a measured 20.3 gives 21. The tests compare rects built from
    // this value with EXPECT_EQ, so a fraction left here would make them fail.
    return std::ceil(size.height);
}

TEST(DKAttributedLabelLayout, TextRectPerVerticalAlignment) {
    struct Case {
        int32_t alignment;
        const char* shows;
    };
    // The value 7 has no case of its own in the switch below and takes the default branch: the
    // rect starts at the top as for 1, but is only as tall as the text.
    const Case cases[] = {{0, "centre"}, {1, "top"}, {2, "bottom"}, {7, "top, as tall as the text"}};
    // The origin is not zero, so a rect that leaves out the bounds' origin is noticed. The odd
    // height makes the halving below uneven for an even text height.
    const CGRect bounds = CGRectMake(10, 20, 200, 101);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        auto label = UIView::make<DKAttributedLabel>(bounds);
        label->setText("Gate B12");
        label->setVerticalAlignment(c.alignment);
        CGFloat textHeight = suggestedHeight(*label, bounds.size);
        // Both limits must hold before the rects mean anything: the text came out as a single
        // line, and it leaves free space in the 101 points. The tallest height let through is 39,
        // which still gives a half of 31.
        ASSERT_GT(textHeight, 10);
        ASSERT_LT(textHeight, 40);
        // Rounded down so the centred origin stays on a whole point: a text height of 20 leaves
        // 81, and 40.5 becomes 40.
        CGFloat half = std::floor((bounds.size.height - textHeight) / 2);
        CGRect rect = label->textRectForBounds(bounds, 1);
        EXPECT_EQ(rect.origin.x, 10);
        EXPECT_EQ(rect.size.width, 200);
        switch (c.alignment) {
            case 0:
                // With a text height of 21, half is 40: the rect starts at 60 and is 61 tall, so
                // it ends at 121, the bottom of the bounds. The space above the text is taken off
                // the height and the space below it is kept.
                EXPECT_EQ(rect.origin.y, 20 + half);
                EXPECT_EQ(rect.size.height, textHeight + half);
                break;
            case 1:
                EXPECT_EQ(rect.origin.y, 20);
                EXPECT_EQ(rect.size.height, 101);
                break;
            case 2:
                // Only the origin moves. With a text height of 21 the rect starts at 100 and keeps
                // the height 101, so it reaches past the bounds, while text laid out from its top
                // ends at 121, exactly at their bottom.
                EXPECT_EQ(rect.origin.y, 20 + 101 - textHeight);
                EXPECT_EQ(rect.size.height, 101);
                break;
            default:
                EXPECT_EQ(rect.origin.y, 20);
                EXPECT_EQ(rect.size.height, textHeight);
        }
        // Text taller than the bounds keeps the bounds whatever the alignment.
        CGRect low = CGRectMake(0, 0, 200, textHeight - 1);
        EXPECT_TRUE(CGRectEqualToRect(label->textRectForBounds(low, 1), low));
    }
}

TEST(DKAttributedLabelLayout, SizesForOneAndSeveralLines) {
    // Long enough to be wider than 300 points on one line and to need more than three lines at
    // 120. The comparisons below depend on both.
    const char* text = "Boarding closes twenty minutes before departure at gate B12, please be on time";
    auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 120, 40));
    label->setText(text);
    label->setNumberOfLines(1);
    CGSize one = label->sizeThatFits(CGSizeMake(120, 10));
    EXPECT_GT(one.width, 300) << "one line ignores the given width";
    // The paragraph style is taken when the text is set: several lines wrap.
    label->setNumberOfLines(0);
    label->setText(text);
    CGSize all = label->sizeThatFits(CGSizeMake(120, 10));
    EXPECT_LE(all.width, 120);
    // Heights are compared as multiples of the one-line height, so the checks hold without knowing
    // the font's exact metrics.
    EXPECT_GT(all.height, 3 * one.height) << "all lines, the given height ignored";
    label->setNumberOfLines(2);
    label->setText(text);
    CGSize two = label->sizeThatFits(CGSizeMake(120, 10));
    EXPECT_LE(two.width, 120);
    // The limits 1.5 and 2.5 enclose two lines and leave room for line spacing and for rounding
    // up.
    EXPECT_GT(two.height, 1.5 * one.height);
    EXPECT_LT(two.height, 2.5 * one.height);
    // The text is not set again here: 2 and 50 both mean several lines, so the wrapping paragraph
    // style taken for 2 still fits.
    label->setNumberOfLines(50);
    EXPECT_EQ(label->sizeThatFits(CGSizeMake(120, 10)).height, all.height) << "more lines asked than there are";
    // Each size is already a whole number of points, so rounding it up again changes nothing.
    for (CGFloat value : {one.width, one.height, all.height, two.height}) EXPECT_EQ(value, std::ceil(value));

    // Without text the plain label answers.
    label->setText(nullptr);
    EXPECT_FALSE(label->attributedText());
    EXPECT_FALSE(label->text());
    // The links are read without a null check: a label without text still answers with an array,
    // an empty one.
    EXPECT_EQ(label->links()->count(), 0u);
    EXPECT_EQ(label->sizeThatFits(CGSizeMake(120, 10)).height, 0);
}

TEST(DKAttributedLabelLayout, HitTestingAtLineEndsAndBelowTheLastLine) {
    auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 300, 120));
    label->setNumberOfLines(0);
    // Top alignment puts the first line at y 0, so half a line height lies in the first line and
    // one and a half in the second. Centred text would shift both.
    label->setVerticalAlignment(DKAttributedLabelVerticalAlignmentTop);
    // The line break counts as a character: "Gate B12" takes 0 to 7, the break is 8, and "closed"
    // starts at 9.
    label->setText("Gate B12\nclosed");
    // The test sets no font, so 17 has to match the label's default size for the points below to
    // fall in the intended lines.
    CGFloat lineHeight = UIFont::systemFontOfSize(17)->lineHeight();
    CGFloat textHeight = suggestedHeight(*label, CGSizeMake(300, 120));
    struct Case {
        CGPoint point;
        int64_t index;
        const char* where;
    };
    // Some points lie inside the bounds but off the text (x 250, y 119), others outside the bounds
    // (x -1, y 130). Both kinds give kNotFound, not the nearest character.
    const Case cases[] = {
        {{2, lineHeight / 2}, 0, "first character"},
        {{2, lineHeight * 1.5}, 9, "start of the second line"},
        {{250, lineHeight / 2}, kNotFound, "right of the first line's end"},
        {{250, lineHeight * 1.5}, kNotFound, "right of the last line's end"},
        {{2, textHeight + 10}, kNotFound, "below the last line"},
        {{2, 119}, kNotFound, "near the bottom of the bounds"},
        {{-1, 5}, kNotFound, "left of the bounds"},
        {{2, 130}, kNotFound, "below the bounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(label->characterIndexAtPoint(c.point), c.index);
    }
    // The first line's last character is found at its right edge, not past it.
    int64_t end = label->characterIndexAtPoint(CGPointMake(40, lineHeight / 2));
    // The exact index depends on glyph widths, so only a range is checked: past the first
    // character and no further than the line break at 8.
    EXPECT_GT(end, 0);
    EXPECT_LE(end, 8);
}

TEST(DKAttributedLabelLayout, LinksAtCharacterIndexes) {
    auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 300, 40));
    // The offsets used below: "555 0100" takes 5 to 12, "web" takes 21 to 23, and the text is 24
    // characters long.
    label->setText("call 555 0100 or see web");
    // Taken before the first link is added, as the reference for how "web" looks without link
    // styling.
    auto linkBefore = label->attributedText();
    label->addLinkToPhoneNumber(NSStr("5550100"), NSMakeRange(5, 8));
    label->addLinkWithTextCheckingResult(NSTextCheckingResult::linkCheckingResultWithRange(
                                             NSMakeRange(21, 3), NSURL::URLWithString("https://a.example")),
                                         nullptr);
    // An empty range still counts as a link, but no index lies inside it. That is why index 2
    // finds nothing in the table below.
    label->addLinkToURL(NSURL::URLWithString("https://b.example"), NSMakeRange(2, 0));
    ASSERT_EQ(label->links()->count(), 3u);
    // A link with nil attributes leaves the look alone; the other gets the link style.
    auto attributes = label->attributedText()->attributesAtIndex(22);
    EXPECT_TRUE(isEqualObjects(attributes, linkBefore->attributesAtIndex(22)));
    EXPECT_TRUE(isEqualObjects(label->attributedText()->attributeAtIndex(kCTForegroundColorAttributeName, 6),
                               UIColor::blueColor()->CGColor()));

    struct Case {
        int64_t index;
        const char* link;
    };
    // A link's range excludes its end: 5 + 8 = 13, so 12 still finds the phone link and 13 does
    // not. kNotFound and -1 give no link, so the result of a missed hit test can be passed on
    // unchecked.
    const Case cases[] = {{4, nullptr}, {5, "phone"}, {12, "phone"},        {13, nullptr}, {2, nullptr},
                          {21, "url"},  {23, "url"},  {kNotFound, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto link = label->linkAtCharacterIndex(c.index);
        if (!c.link) {
            EXPECT_FALSE(link);
        } else {
            ASSERT_TRUE(link);
            EXPECT_EQ(link->resultType(),
                      std::string(c.link) == "phone" ? NSTextCheckingTypePhoneNumber : NSTextCheckingTypeLink);
        }
    }
    // A link past the end of the text is kept but styles nothing.
    label->addLinkToURL(NSURL::URLWithString("https://c.example"), NSMakeRange(100, 5));
    EXPECT_EQ(label->links()->count(), 4u);
}

TEST(DKAttributedLabelLayout, FramesetterKeptForAnEqualTextAndRebuiltOnChange) {
    auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 200, 40));
    label->setText("Gate B12");
    auto first = label->framesetter();
    ASSERT_TRUE(first);
    label->setText("Gate B12");
    EXPECT_EQ(label->framesetter(), first) << "an equal text";
    // The mutable copy is another object with the same content, so keeping the framesetter here
    // needs a comparison by content, not by address.
    label->setText(id(label->attributedText()->mutableCopy()));
    EXPECT_EQ(label->framesetter(), first) << "an equal attributed text";
    label->setText("Gate B14");
    auto second = label->framesetter();
    EXPECT_NE(second, first);
    // No text is set after this: the new colour alone must lead to another framesetter, or the
    // label would go on drawing the old colour.
    label->setTextColor(UIColor::redColor());
    auto third = label->framesetter();
    EXPECT_NE(third, second) << "a new text colour";
    label->setTextColor(UIColor::redColor());
    EXPECT_EQ(label->framesetter(), third) << "the same colour again";
}

TEST(DKAttributedLabelLayout, TextStyledFromTheLabelOrKeptAsGiven) {
    auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 200, 40));
    // The settings come before setText because the string's attributes are taken from the label at
    // that moment.
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(UIColor::redColor());
    label->setTextAlignment(NSTextAlignmentJustified);
    label->setNumberOfLines(1);
    label->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    label->setLeading(3);
    label->setFirstLineIndent(4);
    // The order is top, left, bottom, right. The four values differ, so a mixed-up side shows in
    // the paragraph style.
    label->setTextInsets(UIEdgeInsets{1, 2, 5, 6});
    label->setText("Seat 14C");
    EXPECT_TRUE(isEqualObjects(label->text(), NSStr("Seat 14C")));
    auto text = label->attributedText();
    auto font = as<CTFont>(text->attributeAtIndex(kCTFontAttributeName, 0));
    ASSERT_TRUE(font);
    EXPECT_EQ(CTFontGetSize(font), 13);
    EXPECT_TRUE(
        isEqualObjects(text->attributeAtIndex(kCTForegroundColorAttributeName, 0), UIColor::redColor()->CGColor()));
    auto style = as<CTParagraphStyle>(text->attributeAtIndex(kCTParagraphStyleAttributeName, 0));
    ASSERT_TRUE(style);
    const auto& v = style->values();
    // A justified label yields a natural paragraph alignment, so this value is not simply the
    // label's setting carried over.
    EXPECT_EQ(v.alignment, kCTTextAlignmentNatural);
    EXPECT_EQ(v.lineBreakMode, kCTLineBreakByTruncatingMiddle);
    EXPECT_EQ(v.lineSpacing, 3);
    // The first line's indent and the left inset add up: 4 + 2 = 6. Later lines get the left inset
    // alone, and the top and bottom insets become the spacing before and after the paragraph.
    EXPECT_EQ(v.firstLineHeadIndent, 6);
    EXPECT_EQ(v.headIndent, 2);
    EXPECT_EQ(v.tailIndent, 6);
    EXPECT_EQ(v.paragraphSpacingBefore, 1);
    EXPECT_EQ(v.paragraphSpacing, 5);
    auto labelFont = UIFont::systemFontOfSize(13);
    // The descender is negative in UIKit, so adding it subtracts: a line height of 16, an ascender
    // of 12 and a descender of -3 would give 1.
    EXPECT_DOUBLE_EQ(v.minimumLineSpacing, labelFont->lineHeight() - labelFont->ascender() + labelFont->descender());

    // Several lines wrap words whatever the mode.
    label->setNumberOfLines(2);
    label->setText("Seat 14D");
    style = as<CTParagraphStyle>(label->attributedText()->attributeAtIndex(kCTParagraphStyleAttributeName, 0));
    EXPECT_EQ(style->values().lineBreakMode, kCTLineBreakByWordWrapping);

    // An attributed string keeps its own attributes through setText; inheriting
    // the label's attributes replaces them, and the block has the last word.
    auto own = NSMutableAttributedString::attributedStringWithString("Row 9");
    own->addAttribute(kCTForegroundColorAttributeName, UIColor::blueColor()->CGColor(), NSMakeRange(0, 5));
    label->setText(id(own));
    EXPECT_TRUE(isEqualObjects(label->attributedText(), own));
    // A null block is allowed and leaves the string as the label styled it. The label's red
    // replaces the string's own blue.
    label->setTextAfterInheritingLabelAttributes(id(own), nullptr);
    EXPECT_TRUE(isEqualObjects(label->attributedText()->attributeAtIndex(kCTForegroundColorAttributeName, 0),
                               UIColor::redColor()->CGColor()));
    // A plain string is accepted as well as an attributed one. The block receives the styled
    // mutable string and returns the one the label shows.
    label->setTextAfterInheritingLabelAttributes(
        id(NSStr("Row 10")), [](const std::shared_ptr<NSMutableAttributedString>& string) {
            string->addAttribute(kDKStrikeOutAttributeName, NSBool(true), NSMakeRange(0, 3));
            return string;
        });
    EXPECT_TRUE(isEqualObjects(label->text(), NSStr("Row 10")));
    EXPECT_TRUE(label->attributedText()->attributeAtIndex(kDKStrikeOutAttributeName, 0));
}

TEST(DKAttributedLabelLayout, DetectedLinksGetTheLinkStyle) {
    auto label = UIView::make<DKAttributedLabel>(CGRectMake(0, 0, 300, 40));
    // The types are set before the text because detection happens when text is set.
    label->setDataDetectorTypes(DKDataDetectorTypeLink | DKDataDetectorTypePhoneNumber);
    label->setText("see www.example.com or call +1 555 010 0199");
    ASSERT_EQ(label->links()->count(), 2u);
    auto web = label->linkAtCharacterIndex(6);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->resultType(), NSTextCheckingTypeLink);
    EXPECT_TRUE(
        isEqualObjects(label->attributedText()->attributeAtIndex(kCTUnderlineStyleAttributeName, 6), NSBool(true)));
    EXPECT_FALSE(label->attributedText()->attributeAtIndex(kCTUnderlineStyleAttributeName, 0));
    // Types 0 stop detection; links set by the next text are gone.
    label->setDataDetectorTypes(0);
    label->setText("see www.example.com");
    EXPECT_EQ(label->links()->count(), 0u);
}

}  // namespace label_layout_tests

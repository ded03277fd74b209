/*
 * Checks the conversion of points, sizes, rectangles, insets and offsets to strings, the parsing
 * of most of them back, and the insetting of rectangles. Formatting must keep enough digits for a
 * double to survive the round trip. Parsing never reports an error: malformed or null input gives
 * the zero value.
 */
#include <gtest/gtest.h>

#include "Foundation/NSString.h"
#include "UIKit/UIGeometry.h"

namespace {

std::shared_ptr<NSString> text(const char* utf8) { return NSString::stringWithText(utf8); }

}  // namespace

TEST(UIGeometry, StringFormsRoundTrip) {
    EXPECT_STREQ(NSStringFromCGPoint(CGPointMake(1.5, -2))->UTF8String(), "{1.5, -2}");
    EXPECT_STREQ(NSStringFromCGSize(CGSizeMake(320, 568))->UTF8String(), "{320, 568}");
    EXPECT_STREQ(NSStringFromCGRect(CGRectMake(0, 20, 320, 548))->UTF8String(), "{{0, 20}, {320, 548}}");
    EXPECT_STREQ(NSStringFromUIEdgeInsets(UIEdgeInsetsMake(6, 6, 0, 0))->UTF8String(), "{6, 6, 0, 0}");
    EXPECT_STREQ(NSStringFromUIOffset(UIOffsetMake(0, -1))->UTF8String(), "{0, -1}");
    // Every digit a double needs to come back unchanged.
    CGRect third = CGRectMake(1.0 / 3, 0.1, 1e-7, 12345.678);
    // Exact equality on purpose: 1/3 and 0.1 have no finite binary form, so a rounded string would
    // come back as a different double.
    EXPECT_EQ(CGRectFromString(NSStringFromCGRect(third)), third);
    EXPECT_EQ(CGPointFromString(NSStringFromCGPoint(CGPointMake(2.0 / 3, -7))), CGPointMake(2.0 / 3, -7));
}

TEST(UIGeometry, ParsingTakesTheBracedFormsOnly) {
    struct Case {
        const char* text;
        UIEdgeInsets insets;
    };
    const Case insetCases[] = {
        {"{15, 10, 5, 0}", {15, 10, 5, 0}},
        {" { 1.5 ,2,3 , -4 } ", {1.5, 2, 3, -4}},
        // Anything else gives zero insets, a lone number too.
        {"15", UIEdgeInsetsZero},
        {"{1, 2, 3}", UIEdgeInsetsZero},
        {"{1, 2, 3, 4, 5}", UIEdgeInsetsZero},
        {"{1, 2, 3, 4}x", UIEdgeInsetsZero},
        {"{a, 2, 3, 4}", UIEdgeInsetsZero},
        {"", UIEdgeInsetsZero},
    };
    for (const auto& c : insetCases) {
        EXPECT_EQ(UIEdgeInsetsFromString(text(c.text)), c.insets) << '"' << c.text << '"';
    }
    EXPECT_EQ(UIEdgeInsetsFromString(nullptr), UIEdgeInsetsZero);
    EXPECT_EQ(CGRectFromString(text("{{1, 2}, {3, 4}}")), CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(CGRectFromString(text("{1, 2, 3, 4}")), CGRectZero);
    // The outer closing brace is missing, and the whole rectangle is dropped, not just its second
    // half.
    EXPECT_EQ(CGRectFromString(text("{{1, 2}, {3, 4}")), CGRectZero);
    EXPECT_EQ(CGSizeFromString(text("{3,4}")), CGSizeMake(3, 4));
    EXPECT_EQ(CGPointFromString(text("{3}")), CGPointZero);
}

TEST(UIGeometry, InsettingARectangle) {
    // Insets run top, left, bottom, right: the width is 100 - 6 - 10 = 84 and the height 50 - 6 -
    // 0 = 44.
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(6, 6, 0, 10)),
              CGRectMake(6, 6, 84, 44));
    // Negative insets grow the rectangle: the origin moves to (10 - 3, 10 - 2), the width is 20 +
    // 3 + 5 = 28 and the height 20 + 2 + 4 = 26.
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(10, 10, 20, 20), UIEdgeInsetsMake(-2, -3, -4, -5)),
              CGRectMake(7, 8, 28, 26));
}

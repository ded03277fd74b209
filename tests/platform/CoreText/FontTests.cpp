/*
 * Checks that the font names in use resolve to Nimbus Sans faces and that names and sizes outside
 * the table give null. Expected metrics are read from the font files through FreeType at the same
 * size, so the tests compare two readers of one file and need the fonts installed at the paths in
 * the metrics header.
 */
#include <gtest/gtest.h>

#include "CoreText/CTFont.h"
#include "platform/CoreText/FontFileMetrics.h"

TEST(CTFont, EveryNameTheAppUsesHasNimbusSansMetrics) {
    const char* regular = font_file::kRegular;
    const char* bold = font_file::kBold;
    struct Case {
        const char* name;
        const char* file;
    };
    // The names do not follow one pattern: the M3 interface name is the regular face, while
    // MediumP4 is the bold one.
    const Case cases[] = {
        {"HelveticaNeue", regular},
        {"HelveticaNeue-Bold", bold},
        {"Helvetica-Bold", bold},
        {"HelveticaNeueLTStd-Roman", regular},
        {"HelveticaNeueLTStd-Bd", bold},
        {"Helvetica Neue Bold", bold},
        {"Helvetica Neue", regular},
        {".HelveticaNeueInterface-M3", regular},
        {".HelveticaNeueInterface-MediumP4", bold},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = CTFontCreateWithName(c.name, 17);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->drawingFamily(), "Nimbus Sans");
        font_file::Metrics expected = font_file::metrics(c.file, 17);
        EXPECT_NEAR(CTFontGetAscent(font), expected.ascent, 0.01);
        EXPECT_NEAR(CTFontGetDescent(font), expected.descent, 0.01);
        EXPECT_NEAR(CTFontGetLeading(font), expected.lineGap, 0.01);
        // The faces share their vertical metrics; the underline tells bold from regular.
        EXPECT_NEAR(CTFontGetUnderlineThickness(font), expected.underlineThickness, 0.01);
        // The position is measured upwards from the baseline, so an underline has a negative one.
        EXPECT_LT(CTFontGetUnderlinePosition(font), 0);
    }
}

TEST(CTFont, NamesOutsideTheTableAndSizes) {
    EXPECT_FALSE(CTFontCreateWithName("Times-Roman", 12));
    EXPECT_FALSE(CTFontCreateWithName("helveticaneue", 12));  // names are exact
    // A size must be above zero; 0 is not replaced by a default here.
    EXPECT_FALSE(CTFontCreateWithName("HelveticaNeue", 0));
    EXPECT_FALSE(CTFontCreateWithName("HelveticaNeue", -3));

    auto font = CTFontCreateWithName("Helvetica Neue Bold", 10);
    ASSERT_TRUE(font);
    // An alias with spaces reports the PostScript name of its face, not the name it was asked for
    // by, and a copy at another size keeps it.
    EXPECT_EQ(CTFontCopyPostScriptName(font), "HelveticaNeue-Bold");
    EXPECT_EQ(CTFontCopyFamilyName(font), "Helvetica Neue");
    auto larger = CTFontCreateCopyWithSize(font, 20);
    ASSERT_TRUE(larger);
    EXPECT_EQ(CTFontGetSize(larger), 20);
    EXPECT_EQ(CTFontCopyPostScriptName(larger), "HelveticaNeue-Bold");
    // Metrics scale with the size.
    EXPECT_NEAR(CTFontGetAscent(larger), 2 * CTFontGetAscent(font), 1e-3);
    EXPECT_NEAR(CTFontGetUnderlineThickness(larger), 2 * CTFontGetUnderlineThickness(font), 1e-3);
}

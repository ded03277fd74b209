// Device and locale facts, the sampling hash and client ids.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsKit/ATKHitUtil.h"
#include "Foundation/NSLocale.h"
#include "TestSupport/Environment.h"

namespace {

// Compares the hash with fixed numbers, so a change in the arithmetic shows at once. For "a" (code
// 97) the expected value equals 97 + 97 * 16384 = 1589345.
TEST(ATKHitUtil, GaHashVectors) {
    struct Case {
        const char* text;
        uint32_t hash;
    };
    // In the last three cases, "e" plus the combining accent U+0301 hashes like a bare "e", while
    // the precomposed U+00E9 is a single unit with its own code and so gives another number.
    for (const Case& c : {Case{"", 1}, Case{"a", 1589345}, Case{"abc", 37651568},
                          Case{"35009a79-1a05-49d7-b876-2b884d0f825b", 217089748},
                          // One composed sequence counts with its first unit only.
                          Case{"e\xCC\x81x", 127491673}, Case{"ex", 127491673}, Case{"\xC3\xA9x", 129654484}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ATKHitUtil::gaHash(NSStr(c.text)), c.hash);
    }
    // Null counts as the empty string and gives 1, not 0.
    EXPECT_EQ(ATKHitUtil::gaHash(nullptr), 1u);
}

TEST(ATKHitUtil, LanguageAndCountry) {
    // An empty list and a null list both fall back to "en".
    EXPECT_EQ(ATKHitUtil::systemLanguageFromLanguages(NSArray::array())->text(), "en");
    EXPECT_EQ(ATKHitUtil::systemLanguageFromLanguages(nullptr)->text(), "en");
    // The first entry decides; it is lowercased and keeps its region.
    EXPECT_EQ(ATKHitUtil::systemLanguageFromLanguages(NSArray::arrayWithObjects({NSStr("nb-NO"), NSStr("en")}))->text(),
              "nb-no");
    EXPECT_EQ(ATKHitUtil::systemCountryFromLocale(NSLocale::localeWithLocaleIdentifier("de_CH"))->text(), "ch");
    // A locale without a region gives null rather than an empty string, the same value the last
    // user agent check passes for the country.
    EXPECT_EQ(ATKHitUtil::systemCountryFromLocale(NSLocale::localeWithLocaleIdentifier("de")), nullptr);
}

TEST(ATKHitUtil, UserAgentFromTheEmulatedDevice) {
    {
        ScopedEnvironment locale("LC_ALL", "nb_NO.UTF-8");
        ScopedEnvironment language("LANGUAGE", "nb");
        EXPECT_EQ(ATKHitUtil::userAgentString()->text(),
                  "AnalyticsKit/3.07 (iPhone; U; CPU iOS 7.1 like Mac OS X; nb-no)");
    }
    // Without a country the language stands alone.
    EXPECT_EQ(ATKHitUtil::userAgentStringWithProduct(NSStr("P"), NSStr("1"), NSStr("iPhone"), NSStr("iOS"),
                                                     NSStr("7.1"), NSStr("en"), nullptr)
                  ->text(),
              "P/1 (iPhone; U; CPU iOS 7.1 like Mac OS X; en)");
}

TEST(ATKHitUtil, ScreenTimeAndIdentifiers) {
    EXPECT_EQ(ATKHitUtil::systemScreenResolution()->text(), "320x568");
    EXPECT_EQ(ATKHitUtil::systemScreenColorDepth()->text(), "24-bit");
    auto from = NSDate::dateWithTimeIntervalSinceReferenceDate(100.0);
    // The half millisecond is dropped toward zero on both sides: 1234.5 gives 1234 and -1000.5
    // gives -1000, where rounding down would give -1001.
    EXPECT_EQ(ATKHitUtil::millisecondsElapsedFrom(from, NSDate::dateWithTimeIntervalSinceReferenceDate(101.2345)),
              1234);
    EXPECT_EQ(ATKHitUtil::millisecondsElapsedFrom(from, NSDate::dateWithTimeIntervalSinceReferenceDate(98.9995)),
              -1000);
    auto id1 = ATKHitUtil::generateClientId()->text();
    auto id2 = ATKHitUtil::generateClientId()->text();
    // The fixed 4 and the [89ab] are the version and variant digits of a random UUID; uppercase
    // digits would fail.
    EXPECT_THAT(id1, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(id1, id2);
}

}  // namespace

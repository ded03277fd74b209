/*
 * Checks how NSLocale normalises identifiers and how it works out the current locale and the
 * preferred languages from environment variables. Most tests are tables: each row sets its inputs,
 * calls the static NSLocale accessors and compares plain text. Those accessors read process-wide
 * state, namely the environment and a locale installed by setCurrentLocale, so the inputs have to
 * be in place before the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "platform/Foundation/DateTestSupport.h"

namespace {

using LocaleTest = DateEnvironmentTest;

// Turns a null string into the marker used in the tables, so an absent country or currency is
// compared as text instead of being dereferenced.
std::string textOrNil(const std::shared_ptr<NSString>& s) { return s ? s->text() : "(nil)"; }

TEST_F(LocaleTest, IdentifiersGiveLanguageCountryAndCurrency) {
    struct Case {
        const char* given;
        const char* identifier;
        const char* language;
        const char* country;   // "(nil)" when none
        const char* currency;  // "(nil)" when none
    };
    // A hyphen or wrong letter case is normalised, so "nb-NO" and "NB_no" both read back as
    // "nb_NO". A currency keyword beats the region: NO alone gives NOK, but with "@currency=EUR"
    // the answer is EUR. Without a region there is neither country nor currency.
    const Case cases[] = {
        {"en_US", "en_US", "en", "US", "USD"},
        {"en_US_POSIX", "en_US_POSIX", "en", "US", "USD"},
        {"nb_NO", "nb_NO", "nb", "NO", "NOK"},
        {"nb-NO", "nb_NO", "nb", "NO", "NOK"},
        {"NB_no", "nb_NO", "nb", "NO", "NOK"},
        {"de_DE", "de_DE", "de", "DE", "EUR"},
        {"ja_JP", "ja_JP", "ja", "JP", "JPY"},
        {"en_GB", "en_GB", "en", "GB", "GBP"},
        {"nb_NO@currency=EUR", "nb_NO@currency=EUR", "nb", "NO", "EUR"},
        {"en", "en", "en", "(nil)", "(nil)"},
        {"", "", "", "(nil)", "(nil)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto locale = NSLocale::localeWithLocaleIdentifier(c.given);
        ASSERT_TRUE(locale);
        EXPECT_EQ(locale->localeIdentifier()->text(), c.identifier);
        EXPECT_EQ(locale->languageCode()->text(), c.language);
        EXPECT_EQ(textOrNil(locale->countryCode()), c.country);
        EXPECT_EQ(textOrNil(locale->currencyCode()), c.currency);
    }
    // Here locale(...) is the helper again, since the loop variable that hid it is out of scope.
    // Equality holds across spellings that normalise to the same identifier.
    EXPECT_TRUE(locale("nb-NO")->isEqual(locale("nb_NO")));
    EXPECT_FALSE(locale("nb_NO")->isEqual(locale("nn_NO")));
}

TEST_F(LocaleTest, CurrentLocaleComesFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    // A non-empty LC_ALL beats LANG. Encoding and "@" suffixes are cut off, and "C", "POSIX" or
    // nothing set all end as en_US_POSIX.
    const Case cases[] = {
        {nullptr, "nb_NO.UTF-8", "nb_NO"},       {nullptr, "en_US.ISO-8859-1", "en_US"},
        {"de_DE.UTF-8", "nb_NO.UTF-8", "de_DE"}, {"", "nb_NO.UTF-8", "nb_NO"},  // an empty LC_ALL does not count
        {nullptr, "sr_RS@latin", "sr_RS"},       {nullptr, "C", "en_US_POSIX"},
        {nullptr, "C.UTF-8", "en_US_POSIX"},     {nullptr, "POSIX", "en_US_POSIX"},
        {"C", "nb_NO.UTF-8", "en_US_POSIX"},     {nullptr, nullptr, "en_US_POSIX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " / " + (c.lang ? c.lang : "-"));
        // Both variables are set on each pass, null included, so no row inherits a value from the
        // row before.
        env.set("LC_ALL", c.lcAll);
        env.set("LANG", c.lang);
        EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier()->text(), c.expected);
    }
}

TEST_F(LocaleTest, TestHookOverridesTheEnvironment) {
    auto first = NSLocale::currentLocale();
    // Comparing the shared pointers tests identity: the second call must return the same object,
    // not an equal one.
    EXPECT_EQ(NSLocale::currentLocale(), first);  // kept while the environment stays
    NSLocale::setCurrentLocale(locale("en_GB"));
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier()->text(), "en_GB");
    env.set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier()->text(), "en_GB");
    // Null lifts the override. The result is then de_DE, from the LANG set meanwhile, and not the
    // locale held in first.
    NSLocale::setCurrentLocale(nullptr);
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier()->text(), "de_DE");
}

TEST_F(LocaleTest, PreferredLanguagesComeFromLanguageThenTheLocale) {
    struct Case {
        const char* language;
        const char* lang;
        std::vector<std::string> expected;
    };
    // LANGUAGE is split at colons. Empty entries and repeats drop out, so "en:en_US:en" gives en
    // and en-US, while "::" leaves nothing and falls back to the locale. Entries come back with
    // hyphens.
    const Case cases[] = {
        {"nb_NO:nn_NO:en", "nb_NO.UTF-8", {"nb-NO", "nn-NO", "en"}},
        {"en:en_US:en", "nb_NO.UTF-8", {"en", "en-US"}},
        {"sv_SE.UTF-8::da", "nb_NO.UTF-8", {"sv-SE", "da"}},
        {nullptr, "de_DE.UTF-8", {"de-DE"}},
        {nullptr, "zh_TW.UTF-8", {"zh-TW"}},
        {"", "fr_FR.UTF-8", {"fr-FR"}},
        {"nb", "C", {"en"}},  // LANGUAGE does not apply under the C locale
        {"::", "ja_JP.UTF-8", {"ja-JP"}},
        {nullptr, nullptr, {"en"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " / " + (c.lang ? c.lang : "-"));
        env.set("LANGUAGE", c.language);
        env.set("LANG", c.lang);
        auto languages = NSLocale::preferredLanguages();
        ASSERT_TRUE(languages);
        std::vector<std::string> got;
        for (const auto& item : *languages) got.push_back(as<NSString>(item)->text());
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace

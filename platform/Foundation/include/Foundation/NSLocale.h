// A locale: the language and region whose conventions formatters follow ("en_US", "nb_NO",
// "en_US_POSIX"). Locale data comes from ICU.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSArray;

class NSLocale : public NSObject {
public:
    // Use localeWithLocaleIdentifier.
    explicit NSLocale(std::string canonicalIdentifier);

    // Any identifier is accepted; "nb-NO" and "NB_no" are read as "nb_NO".
    static std::shared_ptr<NSLocale> localeWithLocaleIdentifier(std::string_view identifier);
    // The user's locale: the one set with setCurrentLocale, else the environment's LC_ALL, else
    // LANG, without the code set and modifier ("nb_NO.UTF-8" -> "nb_NO"); "C", "POSIX" or
    // nothing give "en_US_POSIX".
    static std::shared_ptr<NSLocale> currentLocale();
    // Overrides the environment (tests); nil returns to it.
    static void setCurrentLocale(std::shared_ptr<NSLocale> locale);
    // The user's languages, most preferred first, as language codes with an optional region
    // ("nb-NO", "en"): the entries of LANGUAGE (colon-separated), else the language of LC_ALL or
    // LANG; LANGUAGE is ignored under the "C" locale, as the C library does. Never empty: "en"
    // when nothing else is known.
    static std::shared_ptr<NSArray> preferredLanguages();

    std::shared_ptr<NSString> localeIdentifier() const;
    const std::string& identifierText() const { return identifier_; }
    // "nb"; the empty string for the root locale.
    std::shared_ptr<NSString> languageCode() const;
    // "NO"; nil when the locale names no region.
    std::shared_ptr<NSString> countryCode() const;
    // The ISO 4217 code of the region's currency ("NOK"), or of an "@currency=" keyword; nil
    // when the locale names no region.
    std::shared_ptr<NSString> currencyCode() const;

    std::string className() const override { return "NSLocale"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

private:
    bool equals(const NSObject& other) const override;
    std::string identifier_;
};

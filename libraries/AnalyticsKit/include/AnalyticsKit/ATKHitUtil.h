// Device and locale facts for hits and the User-Agent, time differences, the
// sampling hash and client ids.
#pragma once

#include <cstdint>
#include <memory>

#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"

class ATKHitUtil {
public:
    ATKHitUtil() = delete;

    // The first entry lower-cased; "en" for an empty or missing list.
    static std::shared_ptr<NSString> systemLanguageFromLanguages(const std::shared_ptr<NSArray>& languages);
    // The above for the user's preferred languages.
    static std::shared_ptr<NSString> systemLanguage();
    // The locale's country code lower-cased; nil when the locale names none.
    static std::shared_ptr<NSString> systemCountryFromLocale(const std::shared_ptr<NSLocale>& locale);
    static std::shared_ptr<NSString> systemCountry();

    // "<product>/<version> (<model>; U; CPU <system> <version> like Mac OS X; <language>-<country>)".
    // Without a country the language stands alone: "...; en)" rather than "en-(null)".
    static std::shared_ptr<NSString> userAgentStringWithProduct(const std::shared_ptr<NSString>& product,
                                                                const std::shared_ptr<NSString>& version,
                                                                const std::shared_ptr<NSString>& deviceModel,
                                                                const std::shared_ptr<NSString>& systemName,
                                                                const std::shared_ptr<NSString>& systemVersion,
                                                                const std::shared_ptr<NSString>& systemLanguage,
                                                                const std::shared_ptr<NSString>& systemCountry);
    // The above with "AnalyticsKit", "3.07" and the current device and locale.
    static std::shared_ptr<NSString> userAgentString();

    // "<width>x<height>" of the main screen's bounds in points, truncated.
    static std::shared_ptr<NSString> systemScreenResolution();
    static std::shared_ptr<NSString> systemScreenColorDepth();

    // (to - from) in milliseconds, truncated toward zero.
    static int64_t millisecondsElapsedFrom(const std::shared_ptr<NSDate>& from, const std::shared_ptr<NSDate>& to);

    // The sampling hash of a text: 1 for the empty text. Works on composed
    // character sequences from the last to the first, taking the first UTF-16
    // unit of each.
    static uint32_t gaHash(const std::shared_ptr<NSString>& text);

    // A new random UUID, lower-cased (36 characters).
    static std::shared_ptr<NSString> generateClientId();
};

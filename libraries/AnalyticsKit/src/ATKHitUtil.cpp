/*
 * Supplies device and locale facts as strings for hits and the User-Agent header, along with small
 * helpers for elapsed time, hashing and client ids. The system getters read the current platform
 * value and hand it to a variant that takes it as an argument, so the formatting rules can be used
 * with chosen input. No state is kept between calls.
 */
#include "AnalyticsKit/ATKHitUtil.h"

#include <cmath>

#include "AnalyticsKit/ATKFields.h"
#include "Foundation/NSUUID.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

// Just the first, most preferred language counts. A missing list, an empty one or a first element
// that isn't a string falls back to "en"; "en-GB" gives "en-gb".
std::shared_ptr<NSString> ATKHitUtil::systemLanguageFromLanguages(const std::shared_ptr<NSArray>& languages) {
    if (!languages || languages->count() == 0) {
        return NSStr("en");
    }
    auto first = as<NSString>(languages->objectAtIndex(0));
    if (!first) {
        return NSStr("en");
    }
    return first->lowercaseString();
}

std::shared_ptr<NSString> ATKHitUtil::systemLanguage() {
    return systemLanguageFromLanguages(NSLocale::preferredLanguages());
}

// Unlike the language there is no fallback: null means "no country", and
// userAgentStringWithProduct then leaves that part out.
std::shared_ptr<NSString> ATKHitUtil::systemCountryFromLocale(const std::shared_ptr<NSLocale>& locale) {
    if (!locale) {
        return nullptr;
    }
    auto country = locale->countryCode();
    if (!country || country->length() == 0) {
        return nullptr;
    }
    return country->lowercaseString();
}

std::shared_ptr<NSString> ATKHitUtil::systemCountry() { return systemCountryFromLocale(NSLocale::currentLocale()); }

std::shared_ptr<NSString> ATKHitUtil::userAgentStringWithProduct(const std::shared_ptr<NSString>& product,
                                                                 const std::shared_ptr<NSString>& version,
                                                                 const std::shared_ptr<NSString>& deviceModel,
                                                                 const std::shared_ptr<NSString>& systemName,
                                                                 const std::shared_ptr<NSString>& systemVersion,
                                                                 const std::shared_ptr<NSString>& systemLanguage,
                                                                 const std::shared_ptr<NSString>& systemCountry) {
    // A locale without a country gives the language alone, not "en-(null)".
    if (!systemCountry || systemCountry->length() == 0) {
        return NSString::stringWithFormat("%@/%@ (%@; U; CPU %@ %@ like Mac OS X; %@)", product, version, deviceModel,
                                          systemName, systemVersion, systemLanguage);
    }
    return NSString::stringWithFormat("%@/%@ (%@; U; CPU %@ %@ like Mac OS X; %@-%@)", product, version, deviceModel,
                                      systemName, systemVersion, systemLanguage, systemCountry);
}

std::shared_ptr<NSString> ATKHitUtil::userAgentString() {
    auto device = UIDevice::currentDevice();
    return userAgentStringWithProduct(NSStr(kATKProduct), NSStr(kATKVersion), device->model(), device->systemName(),
                                      device->systemVersion(), systemLanguage(), systemCountry());
}

std::shared_ptr<NSString> ATKHitUtil::systemScreenResolution() {
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    // The size is in points, not pixels, and fractions are dropped by the casts.
    return NSString::stringWithFormat("%dx%d", static_cast<int>(bounds.size.width),
                                      static_cast<int>(bounds.size.height));
}

std::shared_ptr<NSString> ATKHitUtil::systemScreenColorDepth() { return NSStr("24-bit"); }

// Truncates toward zero, so 1.2345 seconds gives 1234. The result is negative when "to" is earlier
// than "from", and 0 when either date is missing, so callers can't read 0 as proof that both were
// given.
int64_t ATKHitUtil::millisecondsElapsedFrom(const std::shared_ptr<NSDate>& from, const std::shared_ptr<NSDate>& to) {
    if (!from || !to) {
        return 0;
    }
    return static_cast<int64_t>(std::trunc(to->timeIntervalSinceDate(*from) * 1000.0));
}

// Walks the text from its end to its start. For "ab", b (98) gives 98 * 16385 = 1605730; shifting
// by 6 and adding 97 * 16385 gives 104356065, whose bits from 21 up are 49, and the XOR with 49
// yields 104356048. Empty or null text gives 1.
uint32_t ATKHitUtil::gaHash(const std::shared_ptr<NSString>& text) {
    if (!text || text->length() == 0) {
        return 1;
    }
    uint32_t h = 0;
    const std::u16string units = text->utf16();
    text->enumerateSubstringsInRange(NSMakeRange(0, text->length()),
                                     NSStringEnumerationByComposedCharacterSequences | NSStringEnumerationReverse |
                                         NSStringEnumerationSubstringNotRequired,
                                     [&](const std::shared_ptr<NSString>&, NSRange range, NSRange, bool&) {
                                         // Takes just the first UTF-16 unit of a composed
                                         // character sequence, so combining marks after a base
                                         // letter don't change the hash.
                                         const uint32_t c = units[range.location];
                                         h = ((h << 6) & 0x0FFFFFC0u) + c * 16385u;
                                         // Folds bits 21 to 27 back into the low bits, since the
                                         // mask above drops high bits on the next shift.
                                         const uint32_t g = h & 0x0FE00000u;
                                         if (g != 0) {
                                             h ^= g >> 21;
                                         }
                                     });
    return h;
}

// Gives a new id on each call, so a caller that needs a stable one must store it.
std::shared_ptr<NSString> ATKHitUtil::generateClientId() { return NSUUID::UUID()->UUIDString()->lowercaseString(); }

/*
 * Wraps an ICU locale identifier in an object and works out from the process environment which
 * locale and languages apply. An object keeps just its identifier string, and the language,
 * country and currency queries build a fresh icu::Locale from it. The current locale is the
 * override if one was set, otherwise an object cached against the environment name it was built
 * from; one mutex guards both. The preferred languages are read from the environment on each call
 * and do not consult the override.
 */
#include "Foundation/NSLocale.h"

#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include <unicode/locid.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"

namespace {

// A non-empty environment value, or nullptr.
const char* environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// "nb_NO.UTF-8" -> "nb_NO"; "sr_RS@latin" -> "sr_RS".
std::string withoutCodeSet(std::string_view value) {
    // With neither character present the search gives npos, and substr then keeps the whole value.
    auto cut = value.find_first_of(".@");
    return std::string(value.substr(0, cut));
}

// An empty name counts as well, so an unset environment is treated like the C locale.
bool isPOSIXLocaleName(const std::string& name) { return name.empty() || name == "C" || name == "POSIX"; }

// The locale name the environment gives for formats: LC_ALL, else LANG.
std::string environmentLocaleName() {
    // An LC_ALL that is set but empty still falls through to LANG, because environmentValue turns
    // it into nullptr.
    const char* value = environmentValue("LC_ALL");
    if (!value) value = environmentValue("LANG");
    return value ? withoutCodeSet(value) : std::string();
}

std::string canonicalIdentifier(std::string_view identifier) {
    // A string_view need not end in a NUL, which icu::Locale requires, hence the copy.
    std::string text(identifier);
    icu::Locale locale(text.c_str());
    if (locale.isBogus()) return text;
    return locale.getName();
}

// "nb_NO" -> "nb-NO", "zh_Hant_TW" -> "zh-Hant-TW"; empty when there is no language.
std::string languageTag(const std::string& identifier) {
    icu::Locale locale(identifier.c_str());
    if (locale.isBogus() || !*locale.getLanguage()) return {};
    // Put together from parts so that variants and keywords stay out of the tag.
    std::string tag = locale.getLanguage();
    if (*locale.getScript()) tag += std::string("-") + locale.getScript();
    if (*locale.getCountry()) tag += std::string("-") + locale.getCountry();
    return tag;
}

// The mutex guards the other three fields. environmentName holds the name as read, before ICU
// canonicalises it, so that it can be compared with the next reading.
struct LocaleState {
    std::mutex mutex;
    std::shared_ptr<NSLocale> override;
    std::shared_ptr<NSLocale> fromEnvironment;
    std::string environmentName;
};

LocaleState& localeState() {
    static LocaleState state;
    return state;
}

}  // namespace

NSLocale::NSLocale(std::string canonicalIdentifier) : identifier_(std::move(canonicalIdentifier)) {}

std::shared_ptr<NSLocale> NSLocale::localeWithLocaleIdentifier(std::string_view identifier) {
    return std::make_shared<NSLocale>(canonicalIdentifier(identifier));
}

std::shared_ptr<NSLocale> NSLocale::currentLocale() {
    auto& state = localeState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.override) return state.override;
    std::string name = environmentLocaleName();
    // Repeated calls share one object until the environment name changes, and a change is picked
    // up by the next call. The null test is needed for the first call, when an unset environment
    // gives an empty name equal to the initial environmentName.
    if (!state.fromEnvironment || name != state.environmentName) {
        state.environmentName = name;
        state.fromEnvironment = std::make_shared<NSLocale>(isPOSIXLocaleName(name) ? std::string("en_US_POSIX")
                                                                                   : canonicalIdentifier(name));
    }
    return state.fromEnvironment;
}

void NSLocale::setCurrentLocale(std::shared_ptr<NSLocale> locale) {
    auto& state = localeState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Passing nullptr drops the override, and currentLocale goes back to the environment.
    state.override = std::move(locale);
}

std::shared_ptr<NSArray> NSLocale::preferredLanguages() {
    std::vector<std::string> tags;
    // Adds a tag unless it is already listed, so the first mention decides its place:
    // "sv_SE:sv_SE.UTF-8:en" gives "sv-SE", "en".
    auto add = [&tags](const std::string& name) {
        if (isPOSIXLocaleName(name)) return;
        std::string tag = languageTag(canonicalIdentifier(name));
        if (tag.empty()) return;
        for (const auto& known : tags) {
            if (known == tag) return;
        }
        tags.push_back(tag);
    };
    std::string localeName = environmentLocaleName();
    const char* list = environmentValue("LANGUAGE");
    // LANGUAGE is ignored when the locale itself is the C locale, as gettext does.
    if (list && !isPOSIXLocaleName(localeName)) {
        std::string_view rest(list);
        while (!rest.empty()) {
            auto colon = rest.find(':');
            // Empty entries, as in "sv::en", reach add too, which drops them as POSIX names.
            add(withoutCodeSet(rest.substr(0, colon)));
            // The last entry has no colon. Without this break, npos + 1 would wrap to 0, nothing
            // would be removed and the loop would not end.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // The locale name is a fallback only: it is not appended when LANGUAGE gave at least one tag.
    if (tags.empty()) add(localeName);
    if (tags.empty()) tags.emplace_back("en");
    std::vector<id> objects;
    for (auto& tag : tags) objects.push_back(NSString::stringWithText(std::move(tag)));
    return NSArray::arrayWithObjects(std::move(objects));
}

std::shared_ptr<NSString> NSLocale::localeIdentifier() const { return NSString::stringWithText(identifier_); }

std::shared_ptr<NSString> NSLocale::languageCode() const {
    icu::Locale locale(identifier_.c_str());
    // A bogus locale gives an empty string here, whereas countryCode and currencyCode return
    // nullptr.
    return NSString::stringWithText(locale.isBogus() ? std::string() : locale.getLanguage());
}

std::shared_ptr<NSString> NSLocale::countryCode() const {
    icu::Locale locale(identifier_.c_str());
    if (locale.isBogus() || !*locale.getCountry()) return nullptr;
    return NSString::stringWithText(locale.getCountry());
}

std::shared_ptr<NSString> NSLocale::currencyCode() const {
    icu::Locale locale(identifier_.c_str());
    if (locale.isBogus()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    char keyword[16] = {};
    int32_t keywordLength = locale.getKeywordValue("currency", keyword, sizeof keyword, status);
    // A missing keyword already has length 0; a value that does not fit the buffer fails and is
    // treated as missing.
    if (U_FAILURE(status)) keywordLength = 0;
    // A currency needs a country or an explicit keyword: "de" gives nullptr, "de_DE" gives "EUR"
    // and "de@currency=USD" gives "USD".
    if (!*locale.getCountry() && keywordLength == 0) return nullptr;
    UChar code[4] = {};
    // ICU calls return at once when handed a failed status, so it is reset after the keyword
    // lookup.
    status = U_ZERO_ERROR;
    int32_t length = ucurr_forLocale(identifier_.c_str(), code, 4, &status);
    if (U_FAILURE(status) || length != 3) return nullptr;
    std::string text;
    icu::UnicodeString(code, length).toUTF8String(text);
    // XXX is the ISO 4217 code for "no currency".
    if (text == "XXX") return nullptr;
    return NSString::stringWithText(std::move(text));
}

std::shared_ptr<NSString> NSLocale::description() const {
    return NSString::stringWithText("<NSLocale: " + identifier_ + ">");
}

bool NSLocale::equals(const NSObject& other) const {
    auto* locale = dynamic_cast<const NSLocale*>(&other);
    return locale && locale->identifier_ == identifier_;
}

// Hashes the same string that equals compares, so equal locales hash alike.
std::size_t NSLocale::hash() const { return std::hash<std::string>()(identifier_); }

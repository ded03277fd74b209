/*
 * Converts between JSON values and dates through formatters that are built once and shared between
 * threads. A getter takes the lock to find or build its formatter and releases it; parseText and
 * format then take the same lock again for the actual use. ORBJSONConverterNamed is the way in for
 * callers that know a converter by its class name only.
 */
#include "DataObjects/Converters/ORBDateTimeConverter.h"

#include <map>
#include <mutex>

#include "DataObjects/Converters/ORBJSONConverter.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

namespace {

// Allocated and never deleted, like the formatter slots, so that a thread still converting while
// the process exits does not meet a destroyed object. The mutex is not recursive: no function may
// call a getter while holding it.
std::mutex& formatterMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<NSDateFormatter> makeFormatter(const char* pattern, std::shared_ptr<NSLocale> locale,
                                               std::shared_ptr<NSTimeZone> zone) {
    auto formatter = std::make_shared<NSDateFormatter>();
    formatter->setDateFormat(pattern);
    formatter->setLocale(std::move(locale));
    formatter->setTimeZone(std::move(zone));
    return formatter;
}

std::shared_ptr<NSTimeZone> gmt() { return NSTimeZone::timeZoneForSecondsFromGMT(0); }

// A kept formatter, made by make on first use.
template <class Make>
std::shared_ptr<NSDateFormatter> kept(std::shared_ptr<NSDateFormatter>& slot, Make make) {
    // The check and the creation share one lock, so two first calls at once still build a single
    // formatter. The make function runs under the lock and must not take it itself.
    std::lock_guard lock(formatterMutex());
    if (!slot) slot = make();
    return slot;
}

std::shared_ptr<NSDateFormatter>& serverSlot() {
    static auto* slot = new std::shared_ptr<NSDateFormatter>;
    return *slot;
}

// The formatter argument is evaluated before the body runs, so the getter's lock is already
// released when this one is taken. Anything but text gives null without touching the formatter.
id parseText(const std::shared_ptr<NSDateFormatter>& formatter, const id& object) {
    auto text = as<NSString>(object);
    if (!text) return nullptr;
    std::lock_guard lock(formatterMutex());
    return formatter->dateFromString(text);
}

std::shared_ptr<NSString> format(const std::shared_ptr<NSDateFormatter>& formatter,
                                 const std::shared_ptr<NSDate>& date) {
    if (!date) return nullptr;
    std::lock_guard lock(formatterMutex());
    return formatter->stringFromDate(date);
}

}  // namespace

std::shared_ptr<NSDateFormatter> ORBDateTimeConverter::getDateFormatter() {
    return kept(serverSlot(), [] {
        // The quoted parts are literal characters, so 2015-03-07T143000 reads as 14:30:00 GMT on 7
        // March 2015. The fixed locale keeps the server format independent of the device's
        // settings.
        return makeFormatter("yyyy'-'MM'-'dd'T'HHmmss", NSLocale::localeWithLocaleIdentifier("en_US"), gmt());
    });
}

std::shared_ptr<NSDateFormatter> ORBDateTimeConverter::getDateFormatterLocaleAware(
    const std::shared_ptr<NSLocale>& locale) {
    static auto* slot = new std::shared_ptr<NSDateFormatter>;
    std::lock_guard lock(formatterMutex());
    // Builds a new formatter on the first call, when the locale differs from the kept one, and
    // when either locale is null; a null locale therefore gets a new formatter at each call. The
    // kept one is replaced, not changed, so a caller that still holds it goes on with its old
    // locale.
    if (!*slot || !(*slot)->locale() || !locale || !(*slot)->locale()->isEqual(locale.get())) {
        auto formatter = std::make_shared<NSDateFormatter>();
        formatter->setLocale(locale);
        formatter->setDateStyle(NSDateFormatterStyle::NSDateFormatterShortStyle);
        formatter->setTimeStyle(NSDateFormatterStyle::NSDateFormatterShortStyle);
        formatter->setTimeZone(gmt());
        *slot = formatter;
    }
    return *slot;
}

std::shared_ptr<NSDateFormatter> ORBDateTimeConverter::getDateOnlyFormatter() {
    static auto* slot = new std::shared_ptr<NSDateFormatter>;
    return kept(*slot, [] { return makeFormatter("yyyy'-'MM'-'dd", NSLocale::currentLocale(), gmt()); });
}

id ORBDateTimeConverter::convertFromObject(const id& object) { return parseText(getDateFormatter(), object); }

std::shared_ptr<NSString> ORBDateTimeConverter::stringFromDate(const std::shared_ptr<NSDate>& date) {
    return format(getDateFormatter(), date);
}

std::shared_ptr<NSString> ORBDateTimeConverter::stringFromDate(const std::shared_ptr<NSDate>& date,
                                                               const std::shared_ptr<NSLocale>& locale) {
    return format(getDateFormatterLocaleAware(locale), date);
}

std::shared_ptr<NSString> ORBDateTimeConverter::stringWithDateOnly(const std::shared_ptr<NSDate>& date) {
    return format(getDateOnlyFormatter(), date);
}

// A compact date means midnight in the device's zone, not in GMT: on a device two hours ahead of
// GMT, 20150307 becomes 22:00 GMT on 6 March.
std::shared_ptr<NSDateFormatter> ORBDateCompactConverter::getFormatter() {
    static auto* slot = new std::shared_ptr<NSDateFormatter>;
    return kept(*slot, [] {
        return makeFormatter("yyyyMMdd", NSLocale::localeWithLocaleIdentifier("en_US"), NSTimeZone::localTimeZone());
    });
}

id ORBDateCompactConverter::convertFromObject(const id& object) {
    // Needed before parseText, which would turn a value that is not text into null instead of
    // handing it back.
    if (!as<NSString>(object)) return object;
    return parseText(getFormatter(), object);
}

std::shared_ptr<NSDateFormatter> ORBDateRFC822Converter::getRFC822FormatterAlt1() {
    static auto* slot = new std::shared_ptr<NSDateFormatter>;
    return kept(*slot, [] {
        return makeFormatter("EEE, dd MMM yyyy HH:mm:ss z", NSLocale::localeWithLocaleIdentifier("en_US"),
                             NSTimeZone::localTimeZone());
    });
}

// Differs from the reading pattern in its last letter: z stands for a zone name such as GMT, Z for
// a numeric offset such as +0200.
std::shared_ptr<NSDateFormatter> ORBDateRFC822Converter::getRFC822FormatterAlt2() {
    static auto* slot = new std::shared_ptr<NSDateFormatter>;
    return kept(*slot, [] {
        return makeFormatter("EEE, dd MMM yyyy HH:mm:ss Z", NSLocale::localeWithLocaleIdentifier("en_US"),
                             NSTimeZone::localTimeZone());
    });
}

id ORBDateRFC822Converter::convertFromObject(const id& object) {
    if (!as<NSString>(object)) return object;
    return parseText(getRFC822FormatterAlt1(), object);
}

std::shared_ptr<NSString> ORBDateRFC822Converter::convertToString(const std::shared_ptr<NSDate>& date) {
    return format(getRFC822FormatterAlt2(), date);
}

id ORBTimestampConverter::convertFromObject(const id& object) {
    // For example, the text 1425738600 becomes 14:30:00 GMT on 7 March 2015.
    if (auto text = as<NSString>(object)) return NSDate::dateWithTimeIntervalSince1970(text->doubleValue());
    if (auto number = as<NSNumber>(object); number && number->isFloatingPoint()) {
        return NSDate::dateWithTimeIntervalSince1970(number->doubleValue());
    }
    return object;
}

// The table is built on the first call, which the language makes safe between threads, and is only
// read afterwards. Names must match exactly, including case.
ORBJSONConverter ORBJSONConverterNamed(const std::string& className) {
    static const std::map<std::string, ORBJSONConverter> converters = {
        {"ORBDateTimeConverter", &ORBDateTimeConverter::convertFromObject},
        {"ORBDateCompactConverter", &ORBDateCompactConverter::convertFromObject},
        {"ORBDateRFC822Converter", &ORBDateRFC822Converter::convertFromObject},
        {"ORBTimestampConverter", &ORBTimestampConverter::convertFromObject},
    };
    auto it = converters.find(className);
    return it == converters.end() ? nullptr : it->second;
}

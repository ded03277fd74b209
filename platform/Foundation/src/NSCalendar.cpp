/*
 * Does calendar arithmetic on top of an ICU calendar: splitting dates into components, building
 * and shifting dates, and finding the unit of time that holds a date. The shared ICU calendar
 * lives in Impl with its zone and locale, and the mutex guards all three. Computations hold the
 * lock just long enough to clone that calendar, then work on the clone. Dates enter through
 * millisOf and leave through dateOfMillis, which convert between seconds and ICU's milliseconds
 * since 1970. Input that cannot be handled gives null or false rather than an exception.
 */
#include "Foundation/NSCalendar.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

namespace {

constexpr double kMillis = 1000.0;
constexpr double kLargestMillis = 1.8e17;

bool isKnownIdentifier(std::string_view identifier) {
    for (NSStringConstant known :
         {NSCalendarIdentifierGregorian, NSCalendarIdentifierISO8601, NSCalendarIdentifierBuddhist,
          NSCalendarIdentifierJapanese, NSCalendarIdentifierHebrew, NSCalendarIdentifierIslamicCivil,
          NSCalendarIdentifierPersian}) {
        if (known == identifier) return true;
    }
    return false;
}

// The result is owned by the caller; places that hand it to ICU call release() because ICU adopts
// the zone. ICU answers an unknown name with a zone that behaves as GMT, not with null.
std::unique_ptr<icu::TimeZone> icuZone(const NSTimeZone& zone) {
    const std::string& name = zone.nameText();
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
}

// The ICU milliseconds of a date, or nothing when no calendar can place it.
bool millisOf(const std::shared_ptr<NSDate>& date, UDate& out) {
    if (!date) return false;
    // The reference date is 2001 and ICU counts from 1970, so an interval of 0 becomes 978307200
    // seconds, or 978307200000 milliseconds.
    out = (date->timeIntervalSinceReferenceDate() + NSTimeIntervalSince1970) * kMillis;
    return std::isfinite(out) && std::fabs(out) <= kLargestMillis;
}

std::shared_ptr<NSDate> dateOfMillis(UDate millis) { return NSDate::dateWithTimeIntervalSince1970(millis / kMillis); }

// ICU's fields take int32_t, so a long must pass this check before it is cast, or a large value
// would wrap into a different date.
bool fitsInt32(long value) { return value >= INT32_MIN && value <= INT32_MAX; }

}  // namespace

// The identifier is set before the calendar is shared and not changed afterwards, which is why
// calendarIdentifier reads it without the lock.
struct NSCalendar::Impl {
    mutable std::mutex mutex;
    std::string identifier;
    std::shared_ptr<NSTimeZone> zone;
    std::shared_ptr<NSLocale> locale;
    std::unique_ptr<icu::Calendar> calendar;

    // Needs identifier, zone and locale to be set, and the caller to hold the mutex or be the sole
    // owner. The new calendar is stored only after the last check, so a failure leaves the old one
    // in place.
    bool rebuild() {
        icu::Locale icuLocale(locale->identifierText().c_str());
        UErrorCode status = U_ZERO_ERROR;
        // The keyword makes ICU use this calendar system in place of the locale's usual one, while
        // the locale still supplies its week rules.
        icuLocale.setKeywordValue("calendar", identifier.c_str(), status);
        if (U_FAILURE(status)) return false;
        std::unique_ptr<icu::Calendar> made(icu::Calendar::createInstance(icuZone(*zone).release(), icuLocale, status));
        if (U_FAILURE(status) || !made) return false;
        if (identifier == NSCalendarIdentifierISO8601) {
            // Older ICU builds it as a Gregorian calendar with ISO week rules.
            made->setFirstDayOfWeek(UCAL_MONDAY);
            made->setMinimalDaysInFirstWeek(4);
            if (identifier != made->getType() && std::string_view(made->getType()) != "gregorian") return false;
        } else if (identifier != made->getType()) {
            // ICU can return a calendar of another type without reporting an error, so the type
            // has to be compared.
            return false;
        }
        // When clocks go back, a local time such as 1:30 can occur twice; this picks the earlier
        // instant. Clones inherit the setting.
        made->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        calendar = std::move(made);
        return true;
    }

    // A copy to compute on, so a computation never leaves the shared calendar half set.
    std::unique_ptr<icu::Calendar> work() const { return std::unique_ptr<icu::Calendar>(calendar->clone()); }

    // Midnight (or the first instant after it) of the day, month or year that holds `when`.
    static bool truncate(icu::Calendar& c, NSCalendarUnit unit) {
        UErrorCode status = U_ZERO_ERROR;
        // Where clocks jump from 0:00 to 1:00 there is no midnight, and this setting makes the day
        // start at 1:00.
        c.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        if (unit == NSCalendarUnitYear) c.set(UCAL_DAY_OF_YEAR, 1);
        if (unit == NSCalendarUnitMonth) c.set(UCAL_DATE, 1);
        c.set(UCAL_HOUR_OF_DAY, 0);
        c.set(UCAL_MINUTE, 0);
        c.set(UCAL_SECOND, 0);
        c.set(UCAL_MILLISECOND, 0);
        // The set calls above only record fields; getTime computes the instant from them and
        // reports any failure.
        c.getTime(status);
        return U_SUCCESS(status);
    }
};

NSCalendar::NSCalendar(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NSCalendar::~NSCalendar() = default;

std::shared_ptr<NSCalendar> NSCalendar::calendarWithIdentifier(std::string_view identifier) {
    if (!isKnownIdentifier(identifier)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->identifier = std::string(identifier);
    impl->zone = NSTimeZone::defaultTimeZone();
    impl->locale = NSLocale::currentLocale();
    if (!impl->rebuild()) return nullptr;
    return std::make_shared<NSCalendar>(std::move(impl));
}

std::shared_ptr<NSCalendar> NSCalendar::currentCalendar() {
    return calendarWithIdentifier(NSCalendarIdentifierGregorian);
}

std::shared_ptr<NSString> NSCalendar::calendarIdentifier() const { return NSString::stringWithText(impl_->identifier); }

std::shared_ptr<NSTimeZone> NSCalendar::timeZone() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->zone;
}

void NSCalendar::setTimeZone(std::shared_ptr<NSTimeZone> zone) {
    if (!zone) zone = NSTimeZone::defaultTimeZone();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->zone = std::move(zone);
    // The zone does not affect the type of calendar, so it is replaced in place without a rebuild.
    impl_->calendar->adoptTimeZone(icuZone(*impl_->zone).release());
}

std::shared_ptr<NSLocale> NSCalendar::locale() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->locale;
}

void NSCalendar::setLocale(std::shared_ptr<NSLocale> locale) {
    if (!locale) locale = NSLocale::currentLocale();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto previous = impl_->locale;
    // rebuild reads the locale from Impl, so the new one has to be stored before the call and put
    // back if it fails.
    impl_->locale = std::move(locale);
    if (!impl_->rebuild()) impl_->locale = previous;  // keeps a working calendar
}

std::shared_ptr<NSDateComponents> NSCalendar::components(NSCalendarUnit units,
                                                         const std::shared_ptr<NSDate>& date) const {
    UDate when;
    if (!millisOf(date, when)) return nullptr;
    std::unique_ptr<icu::Calendar> c;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        c = impl_->work();
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing more once status holds an error, so one check after the last get covers
    // them all.
    c->setTime(when, status);
    auto result = std::make_shared<NSDateComponents>();
    if (units & NSCalendarUnitEra) result->setEra(c->get(UCAL_ERA, status));
    if (units & NSCalendarUnitYear) result->setYear(c->get(UCAL_YEAR, status));
    // ICU numbers months from 0, so January comes back as 0 and is stored as 1.
    if (units & NSCalendarUnitMonth) result->setMonth(c->get(UCAL_MONTH, status) + 1);
    if (units & NSCalendarUnitDay) result->setDay(c->get(UCAL_DATE, status));
    if (units & NSCalendarUnitHour) result->setHour(c->get(UCAL_HOUR_OF_DAY, status));
    if (units & NSCalendarUnitMinute) result->setMinute(c->get(UCAL_MINUTE, status));
    if (units & NSCalendarUnitSecond) result->setSecond(c->get(UCAL_SECOND, status));
    if (units & NSCalendarUnitWeekday) result->setWeekday(c->get(UCAL_DAY_OF_WEEK, status));
    if (U_FAILURE(status)) return nullptr;
    return result;
}

std::shared_ptr<NSDate> NSCalendar::dateFromComponents(const std::shared_ptr<NSDateComponents>& components) const {
    if (!components) return nullptr;
    // Undefined parts take the earliest value: a year of 2024 alone means 1 January 2024 at
    // 0:00:00.
    auto value = [](long v, long fallback) { return v == NSDateComponentUndefined ? fallback : v; };
    long era = components->era();
    long year = value(components->year(), 1);
    long month = value(components->month(), 1) - 1;
    long day = value(components->day(), 1);
    long hour = value(components->hour(), 0);
    long minute = value(components->minute(), 0);
    long second = value(components->second(), 0);
    for (long v : {year, month, day, hour, minute, second}) {
        if (!fitsInt32(v)) return nullptr;
    }
    // Era is checked apart from the rest because it has no fallback; when undefined it is left
    // unset for the calendar to choose.
    if (era != NSDateComponentUndefined && !fitsInt32(era)) return nullptr;
    std::unique_ptr<icu::Calendar> c;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        c = impl_->work();
    }
    // Drops the time the clone carries; otherwise fields not set below, such as milliseconds,
    // would leak into the result.
    c->clear();
    if (era != NSDateComponentUndefined) c->set(UCAL_ERA, static_cast<int32_t>(era));
    c->set(UCAL_YEAR, static_cast<int32_t>(year));
    // ICU calendars are lenient by default, so values out of range carry over: month 14 of 2023
    // gives February 2024.
    c->set(UCAL_MONTH, static_cast<int32_t>(month));
    c->set(UCAL_DATE, static_cast<int32_t>(day));
    c->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
    c->set(UCAL_MINUTE, static_cast<int32_t>(minute));
    c->set(UCAL_SECOND, static_cast<int32_t>(second));
    UErrorCode status = U_ZERO_ERROR;
    UDate when = c->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(when)) return nullptr;
    return dateOfMillis(when);
}

std::shared_ptr<NSDate> NSCalendar::dateByAddingComponents(const std::shared_ptr<NSDateComponents>& components,
                                                           const std::shared_ptr<NSDate>& date) const {
    UDate when;
    if (!components || !millisOf(date, when)) return nullptr;
    std::unique_ptr<icu::Calendar> c;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        c = impl_->work();
    }
    UErrorCode status = U_ZERO_ERROR;
    c->setTime(when, status);
    // Larger units go first, and the order matters because adding a month pins the day to the
    // month's length. In a common year, 30 January plus one month and one day gives 28 February,
    // then 1 March; day first would end on 28 February.
    const std::pair<long, UCalendarDateFields> steps[] = {
        {components->year(), UCAL_YEAR},     {components->month(), UCAL_MONTH},
        {components->day(), UCAL_DATE},      {components->hour(), UCAL_HOUR_OF_DAY},
        {components->minute(), UCAL_MINUTE}, {components->second(), UCAL_SECOND},
    };
    for (const auto& [amount, field] : steps) {
        if (amount == NSDateComponentUndefined || amount == 0) continue;
        if (!fitsInt32(amount)) return nullptr;
        // Negative amounts step back. Adding days keeps the local clock time across a clock
        // change, while adding hours adds elapsed time.
        c->add(field, static_cast<int32_t>(amount), status);
    }
    UDate result = c->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(result)) return nullptr;
    return dateOfMillis(result);
}

// Finds the start and the length in seconds of the unit that holds the date. Either output pointer
// may be null, and both are left untouched on failure.
bool NSCalendar::rangeOfUnit(NSCalendarUnit unit, std::shared_ptr<NSDate>* start, NSTimeInterval* interval,
                             const std::shared_ptr<NSDate>& date) const {
    UDate when;
    if (!millisOf(date, when)) return false;
    std::unique_ptr<icu::Calendar> c;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        c = impl_->work();
    }
    UErrorCode status = U_ZERO_ERROR;
    UDate begin = 0, end = 0;
    switch (unit) {
        case NSCalendarUnitYear:
        case NSCalendarUnitMonth:
        case NSCalendarUnitDay: {
            c->setTime(when, status);
            if (U_FAILURE(status) || !Impl::truncate(*c, unit)) return false;
            begin = c->getTime(status);
            UCalendarDateFields field = unit == NSCalendarUnitYear    ? UCAL_YEAR
                                        : unit == NSCalendarUnitMonth ? UCAL_MONTH
                                                                      : UCAL_DATE;
            // Step from noon so that a day which starts after midnight cannot pull the next
            // start back into this day.
            c->set(UCAL_HOUR_OF_DAY, 12);
            c->add(field, 1, status);
            if (U_FAILURE(status) || !Impl::truncate(*c, unit)) return false;
            // The end is the real start of the next unit, so a day on which clocks go forward an
            // hour lasts 82800 seconds, not 86400.
            end = c->getTime(status);
            break;
        }
        case NSCalendarUnitHour:
        case NSCalendarUnitMinute:
        case NSCalendarUnitSecond: {
            // Fixed lengths, counted on the local clock so that zones with half-hour offsets
            // start their hours at :30 past GMT hours.
            int32_t raw = 0, dst = 0;
            c->getTimeZone().getOffset(when, false, raw, dst, status);
            double length = unit == NSCalendarUnitHour ? 3600000.0 : unit == NSCalendarUnitMinute ? 60000.0 : 1000.0;
            double local = when + raw + dst;
            // At 10:10 GMT in a zone 5:30 ahead, the local time is 15:40, so into is 40 minutes
            // and the hour begins at 9:30 GMT.
            double into = std::fmod(local, length);
            // fmod keeps the sign of its argument, so local times before 1970 give a negative
            // remainder. For an hour, -1000 becomes 3599000, which puts the start before the date
            // rather than after it.
            if (into < 0) into += length;
            begin = when - into;
            end = begin + length;
            break;
        }
        // Era and weekday end here, and so does a combination of several unit flags.
        default:
            return false;
    }
    if (U_FAILURE(status)) return false;
    if (start) *start = dateOfMillis(begin);
    if (interval) *interval = (end - begin) / kMillis;
    return true;
}

std::shared_ptr<NSDate> NSCalendar::startOfDayForDate(const std::shared_ptr<NSDate>& date) const {
    std::shared_ptr<NSDate> start;
    if (!rangeOfUnit(NSCalendarUnitDay, &start, nullptr, date)) return nullptr;
    return start;
}

bool NSCalendar::isDateInSameDayAsDate(const std::shared_ptr<NSDate>& date,
                                       const std::shared_ptr<NSDate>& other) const {
    UDate a, b;
    if (!millisOf(date, a) || !millisOf(other, b)) return false;
    std::unique_ptr<icu::Calendar> c;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        c = impl_->work();
    }
    UErrorCode status = U_ZERO_ERROR;
    c->setTime(a, status);
    // ICU's Julian day changes at local midnight and runs on across months and years, so this one
    // number identifies the day in the calendar's own zone.
    int32_t dayA = c->get(UCAL_JULIAN_DAY, status);
    c->setTime(b, status);
    int32_t dayB = c->get(UCAL_JULIAN_DAY, status);
    return U_SUCCESS(status) && dayA == dayB;
}

bool NSCalendar::isDateInToday(const std::shared_ptr<NSDate>& date) const {
    return isDateInSameDayAsDate(
        date, NSDate::dateWithTimeIntervalSinceReferenceDate(NSDate::timeIntervalSinceReferenceDateNow()));
}

#include "Helpers/ORBFormatAndStringHelper.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

namespace {

// One formatter per fixed pattern, in GMT, in the current locale: building a
// formatter is what costs, so each is kept and given the locale again only
// when the current locale is another object (it changes in tests). The
// formatters lock themselves; the table has its own lock.
struct ORBHelperFormatter {
    std::shared_ptr<NSDateFormatter> formatter;
    std::shared_ptr<NSLocale> locale;
};

// More patterns than the app has: a caller's stream of new ones starts the table afresh.
constexpr std::size_t kHelperFormatterLimit = 32;

std::shared_ptr<NSDateFormatter> fixedFormatter(std::string_view pattern) {
    // Never destroyed: a thread may still format while the process exits.
    static auto& mutex = *new std::mutex;
    static auto& formatters = *new std::map<std::string, ORBHelperFormatter, std::less<>>;
    auto locale = NSLocale::currentLocale();
    std::lock_guard<std::mutex> lock(mutex);
    auto found = formatters.find(pattern);
    if (found == formatters.end()) {
        if (formatters.size() >= kHelperFormatterLimit) formatters.clear();
        auto made = std::make_shared<NSDateFormatter>();
        made->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
        made->setDateFormat(pattern);
        found = formatters.emplace(std::string(pattern), ORBHelperFormatter{std::move(made), nullptr}).first;
    }
    if (found->second.locale != locale) {
        found->second.formatter->setLocale(locale);
        found->second.locale = std::move(locale);
    }
    return found->second.formatter;
}

// The Gregorian calendar of the current locale in GMT, kept while the current
// locale is the same object. Its operations work on copies: any thread may use it.
std::shared_ptr<NSCalendar> gmtCalendar() {
    // Never destroyed: a thread may still use it while the process exits.
    static auto& mutex = *new std::mutex;
    static auto& calendar = *new std::shared_ptr<NSCalendar>;
    auto locale = NSLocale::currentLocale();
    std::lock_guard<std::mutex> lock(mutex);
    if (!calendar || calendar->locale() != locale) {
        calendar = NSCalendar::currentCalendar();
        calendar->setLocale(locale);
        calendar->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
    }
    return calendar;
}

// Day arithmetic in the device's time zone, set at each use.
NSDateFormatter& dayFormatter() {
    static const std::shared_ptr<NSDateFormatter> formatter = [] {
        auto made = std::make_shared<NSDateFormatter>();
        made->setDateFormat("yyyy-MM-dd");
        return made;
    }();
    formatter->setTimeZone(NSTimeZone::localTimeZone());
    return *formatter;
}

// Whole seconds from now to date, truncated toward zero.
std::int64_t secondsFromNow(const NSDate& date) { return static_cast<std::int64_t>(date.timeIntervalSinceNow()); }

std::shared_ptr<NSString> localizedCount(std::string_view key, std::int64_t count) {
    auto format = NSLocalizedString(key, "");
    return NSString::stringWithFormat(format->text(), static_cast<int>(count));
}

}  // namespace

std::shared_ptr<NSString> ORBFormatAndStringHelper::stringFromDate(const std::shared_ptr<NSDate>& date,
                                                                   std::string_view format) {
    if (!date) {
        return nullptr;
    }
    return fixedFormatter(format)->stringFromDate(date);
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::formatLongAndNice(const std::shared_ptr<NSDate>& date) {
    return stringFromDate(date, "dd MMMM  yyyy 'kl' HH:mm");
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::formatShortAndNice(const std::shared_ptr<NSDate>& date) {
    return stringFromDate(date, "dd MMMM  yyyy");
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::formatShorterAndNice(const std::shared_ptr<NSDate>& date) {
    return stringFromDate(date, "dd MMM yyyy");
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::formatShortDateOnly(const std::shared_ptr<NSDate>& date) {
    return stringFromDate(date, "dd MMM");
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::formatDateAndTimeOfDay(const std::shared_ptr<NSDate>& date) {
    return stringFromDate(date, "dd MMM HH':'mm");
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::formatToTimeOfDay(const std::shared_ptr<NSDate>& date) {
    return stringFromDate(date, "HH:mm");
}

std::shared_ptr<NSDate> ORBFormatAndStringHelper::normalizedDateWithDate(const std::shared_ptr<NSDate>& date) {
    if (!date) {
        return nullptr;
    }
    auto calendar = gmtCalendar();
    auto components = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, date);
    return calendar->dateFromComponents(components);
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::formattedTimeSince(const std::shared_ptr<NSDate>& date) {
    if (!date) {
        return nullptr;
    }
    NSDateFormatter& days = dayFormatter();
    auto midnight = days.dateFromString(days.stringFromDate(date));
    // A zone whose clocks skip midnight has no such time on that day: the
    // date then counts as today, and its hours and minutes decide.
    std::int64_t d = midnight ? secondsFromNow(*midnight) : 0;
    std::int64_t dayCount = d / 86400;
    if (d < -86399) {
        dayCount = -dayCount;
    }
    if (dayCount == 1) {
        return NSLocalizedString("COMMON_YESTERDAY", "");
    }
    if (dayCount != 0) {
        return localizedCount("COMMON_DAYS_AGO", dayCount);
    }
    std::int64_t h = secondsFromNow(*date);
    std::int64_t hours = h / 3600;
    if (h < -3599) {
        hours = -hours;
    }
    if (hours != 0) {
        return localizedCount(hours == 1 ? "COMMON_HOUR_AGO" : "COMMON_HOURS_AGO", hours);
    }
    std::int64_t minutes = h / 60;
    if (h <= -60) {
        minutes = -minutes;
    }
    return localizedCount(minutes == 1 ? "COMMON_MINUTE_AGO" : "COMMON_MINUTES_AGO", minutes);
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::formateColloquial(const std::shared_ptr<NSDate>& date) {
    auto day = normalizedDateWithDate(date);
    if (!day) {
        return nullptr;
    }
    auto today = normalizedDateWithDate(NSDate::date());
    if (day->isEqualToDate(today.get())) {
        return NSLocalizedString("COMMON_TODAY", "");
    }
    auto tomorrow = normalizedDateWithDate(NSDate::dateWithTimeIntervalSinceNow(86400));
    if (day->isEqualToDate(tomorrow.get())) {
        return NSLocalizedString("COMMON_TOMORROW", "");
    }
    return formatShortDateOnly(day);
}

std::shared_ptr<NSString> ORBFormatAndStringHelper::dontDisplayNullForString(const std::shared_ptr<NSString>& string) {
    if (!string || string->length() == 0) {
        return NSString::stringWithText("-");
    }
    return string;
}

#include "Helpers/ORBFormatAndStringHelper.h"

#include <cstdint>

#include "Foundation/NSBundle.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

namespace {

// The fixed patterns in GMT. The user's current locale is set at each use:
// it stays the same in the app, and tests change it.
NSDateFormatter& fixedFormatter() {
    static const std::shared_ptr<NSDateFormatter> formatter = [] {
        auto made = std::make_shared<NSDateFormatter>();
        made->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
        return made;
    }();
    formatter->setLocale(NSLocale::currentLocale());
    return *formatter;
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
    NSDateFormatter& formatter = fixedFormatter();
    formatter.setDateFormat(format);
    return formatter.stringFromDate(date);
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
    auto calendar = NSCalendar::currentCalendar();
    calendar->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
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

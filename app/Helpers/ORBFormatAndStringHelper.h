// The texts the screens show for dates (flight times, booking dates, message
// ages, "today" and "tomorrow"), and the dash for an empty text.
//
// Fixed patterns are applied in GMT with the user's current locale: dates
// reach the app as the airport's clock reading kept as a GMT instant, so GMT
// shows the local time of the airport. Every operation answers nil for a nil
// date.
//
// The formatters and the calendar are kept, one per pattern, and follow the
// current locale and time zone: any thread may call these.
#pragma once

#include <memory>
#include <string_view>

#include "Foundation/NSObject.h"

class NSDate;
class NSString;

class ORBFormatAndStringHelper : public NSObject {
public:
    ORBFormatAndStringHelper() = delete;

    // The date in the pattern (the platform formatter's date-format syntax).
    static std::shared_ptr<NSString> stringFromDate(const std::shared_ptr<NSDate>& date, std::string_view format);

    // "dd MMMM  yyyy 'kl' HH:mm" (two blanks before the year).
    static std::shared_ptr<NSString> formatLongAndNice(const std::shared_ptr<NSDate>& date);
    // "dd MMMM  yyyy" (two blanks before the year).
    static std::shared_ptr<NSString> formatShortAndNice(const std::shared_ptr<NSDate>& date);
    // "dd MMM yyyy".
    static std::shared_ptr<NSString> formatShorterAndNice(const std::shared_ptr<NSDate>& date);
    // "dd MMM".
    static std::shared_ptr<NSString> formatShortDateOnly(const std::shared_ptr<NSDate>& date);
    // "dd MMM HH':'mm".
    static std::shared_ptr<NSString> formatDateAndTimeOfDay(const std::shared_ptr<NSDate>& date);
    // "HH:mm".
    static std::shared_ptr<NSString> formatToTimeOfDay(const std::shared_ptr<NSDate>& date);

    // Midnight GMT of the date's calendar day in GMT.
    static std::shared_ptr<NSDate> normalizedDateWithDate(const std::shared_ptr<NSDate>& date);

    // The age of a past date as the app's texts: "COMMON_YESTERDAY" for any
    // time of the previous local day, "COMMON_DAYS_AGO" for older days, else
    // "COMMON_HOUR_AGO" / "COMMON_HOURS_AGO", else "COMMON_MINUTE_AGO" /
    // "COMMON_MINUTES_AGO" (less than a minute reads as 0 minutes). Days are
    // counted from the local midnight of the date's day.
    static std::shared_ptr<NSString> formattedTimeSince(const std::shared_ptr<NSDate>& date);

    // "COMMON_TODAY" or "COMMON_TOMORROW" for a date on the GMT day of now or
    // of 24 hours from now, else formatShortDateOnly of its day.
    static std::shared_ptr<NSString> formateColloquial(const std::shared_ptr<NSDate>& date);

    // "-" for nil or ""; any other text unchanged.
    static std::shared_ptr<NSString> dontDisplayNullForString(const std::shared_ptr<NSString>& string);

    std::string className() const override { return "ORBFormatAndStringHelper"; }
};

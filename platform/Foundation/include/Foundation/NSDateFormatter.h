// Turns dates into text and back, by a fixed pattern in the LDML syntax ("yyyy-MM-dd'T'HH:mm:ss")
// or by the locale's date and time styles, in a locale and a time zone. ICU does the work.
//
// A formatter may be shared between threads: every operation takes the formatter's own lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSDate.h"

class NSLocale;
class NSTimeZone;

enum class NSDateFormatterStyle : int {
    NSDateFormatterNoStyle = 0,
    NSDateFormatterShortStyle = 1,
    NSDateFormatterMediumStyle = 2,
    NSDateFormatterLongStyle = 3,
    NSDateFormatterFullStyle = 4,
};

class NSDateFormatter : public NSObject {
public:
    // The current locale, the default time zone, no pattern and no styles.
    NSDateFormatter();
    ~NSDateFormatter() override;

    // The pattern in use: the one set, or the locale's pattern for the styles when a style was
    // set last.
    std::shared_ptr<NSString> dateFormat() const;
    void setDateFormat(std::string_view pattern);
    void setDateFormat(const std::shared_ptr<NSString>& pattern);

    std::shared_ptr<NSLocale> locale() const;
    // nil means the current locale.
    void setLocale(std::shared_ptr<NSLocale> locale);
    std::shared_ptr<NSTimeZone> timeZone() const;
    // nil means the default time zone.
    void setTimeZone(std::shared_ptr<NSTimeZone> zone);

    // Setting a style replaces the pattern by the locale's pattern for the two styles.
    NSDateFormatterStyle dateStyle() const;
    void setDateStyle(NSDateFormatterStyle style);
    NSDateFormatterStyle timeStyle() const;
    void setTimeStyle(NSDateFormatterStyle style);

    // With a date style, days near today are written as the locale's words ("Today",
    // "Yesterday", "I går"), judged against NSDate's clock in the formatter's time zone.
    bool doesRelativeDateFormatting() const;
    void setDoesRelativeDateFormatting(bool relative);

    // nil for a nil date or one that cannot be placed on the calendar; the empty string when
    // there is no pattern (none set and no styles). Dates before 15 October 1582 are written in
    // the Julian calendar, as the platform does.
    std::shared_ptr<NSString> stringFromDate(const std::shared_ptr<NSDate>& date) const;
    // Strict: nil unless the whole text matches the pattern with valid field values (no month 13,
    // no February 30, no hour 24, no leading or trailing text, numeric fields that abut in the
    // pattern, such as "HHmmss", must have all their digits). Text without a zone is read in the
    // formatter's time zone.
    [[nodiscard]] std::shared_ptr<NSDate> dateFromString(const std::shared_ptr<NSString>& text) const;

    std::string className() const override { return "NSDateFormatter"; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

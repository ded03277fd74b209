// A calendar in a time zone: splits dates into components and builds dates from them. ICU does
// the arithmetic. A calendar may be shared between threads: every operation takes its own lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSDate.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSStringConstant.h"

class NSLocale;
class NSTimeZone;

inline constexpr NSStringConstant NSCalendarIdentifierGregorian{"gregorian"};
inline constexpr NSStringConstant NSCalendarIdentifierISO8601{"iso8601"};
inline constexpr NSStringConstant NSCalendarIdentifierBuddhist{"buddhist"};
inline constexpr NSStringConstant NSCalendarIdentifierJapanese{"japanese"};
inline constexpr NSStringConstant NSCalendarIdentifierHebrew{"hebrew"};
inline constexpr NSStringConstant NSCalendarIdentifierIslamicCivil{"islamic-civil"};
inline constexpr NSStringConstant NSCalendarIdentifierPersian{"persian"};

class NSCalendar : public NSObject {
public:
    ~NSCalendar() override;

    // A new Gregorian calendar in the current locale and the default time zone. Each call makes a
    // new calendar, so changing its zone affects no other caller.
    static std::shared_ptr<NSCalendar> currentCalendar();
    // One of the identifiers above; nil for any other.
    [[nodiscard]] static std::shared_ptr<NSCalendar> calendarWithIdentifier(std::string_view identifier);

    std::shared_ptr<NSString> calendarIdentifier() const;
    std::shared_ptr<NSTimeZone> timeZone() const;
    // nil means the default time zone.
    void setTimeZone(std::shared_ptr<NSTimeZone> zone);
    std::shared_ptr<NSLocale> locale() const;
    // nil means the current locale.
    void setLocale(std::shared_ptr<NSLocale> locale);

    // The requested components of the date in this calendar and zone; nil for a nil date or one
    // the calendar cannot place.
    std::shared_ptr<NSDateComponents> components(NSCalendarUnit units, const std::shared_ptr<NSDate>& date) const;
    // The date the components name, in this calendar's zone. Out-of-range values roll over (month
    // 13 is January of the next year); a missing year is year 1 of the current era, a missing
    // month or day is the first, missing time fields are 0. A wall-clock time skipped by a
    // daylight-saving change moves forward by the length of the gap; a repeated one means its
    // first occurrence. nil for nil components or values beyond the calendar's range.
    std::shared_ptr<NSDate> dateFromComponents(const std::shared_ptr<NSDateComponents>& components) const;
    // Adds the defined year, month, day, hour, minute and second components, largest first.
    std::shared_ptr<NSDate> dateByAddingComponents(const std::shared_ptr<NSDateComponents>& components,
                                                   const std::shared_ptr<NSDate>& date) const;
    // The first instant of the date's day in this calendar's zone.
    std::shared_ptr<NSDate> startOfDayForDate(const std::shared_ptr<NSDate>& date) const;
    // The start and length of the year, month, day, hour, minute or second that holds the date;
    // false (outputs untouched) for other units or a date the calendar cannot place.
    [[nodiscard]] bool rangeOfUnit(NSCalendarUnit unit, std::shared_ptr<NSDate>* start, NSTimeInterval* interval,
                                   const std::shared_ptr<NSDate>& date) const;
    // Whether the two dates fall on the same day in this calendar's zone.
    bool isDateInSameDayAsDate(const std::shared_ptr<NSDate>& date, const std::shared_ptr<NSDate>& other) const;
    // Whether the date falls on today, by NSDate's clock.
    bool isDateInToday(const std::shared_ptr<NSDate>& date) const;

    std::string className() const override { return "NSCalendar"; }

    struct Impl;
    explicit NSCalendar(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

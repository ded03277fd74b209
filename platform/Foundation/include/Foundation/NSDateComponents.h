// The parts of a calendar date (year, month, day, hour, ...), each possibly undefined.
#pragma once

#include <climits>

#include "Foundation/NSObject.h"

// A component that has not been set.
constexpr long NSDateComponentUndefined = LONG_MAX;

// Which components a calendar computes; combine with |.
using NSCalendarUnit = unsigned long;
constexpr NSCalendarUnit NSCalendarUnitEra = 1UL << 1;
constexpr NSCalendarUnit NSCalendarUnitYear = 1UL << 2;
constexpr NSCalendarUnit NSCalendarUnitMonth = 1UL << 3;
constexpr NSCalendarUnit NSCalendarUnitDay = 1UL << 4;
constexpr NSCalendarUnit NSCalendarUnitHour = 1UL << 5;
constexpr NSCalendarUnit NSCalendarUnitMinute = 1UL << 6;
constexpr NSCalendarUnit NSCalendarUnitSecond = 1UL << 7;
constexpr NSCalendarUnit NSCalendarUnitWeekday = 1UL << 9;

class NSDateComponents : public NSObject {
public:
    NSDateComponents() = default;

    // Gregorian eras: 0 before Christ, 1 after.
    long era() const { return era_; }
    void setEra(long value) { era_ = value; }
    long year() const { return year_; }
    void setYear(long value) { year_ = value; }
    // 1 = January.
    long month() const { return month_; }
    void setMonth(long value) { month_ = value; }
    long day() const { return day_; }
    void setDay(long value) { day_ = value; }
    long hour() const { return hour_; }
    void setHour(long value) { hour_ = value; }
    long minute() const { return minute_; }
    void setMinute(long value) { minute_ = value; }
    long second() const { return second_; }
    void setSecond(long value) { second_ = value; }
    // 1 = Sunday ... 7 = Saturday. Read only by components(); dates are built from the others.
    long weekday() const { return weekday_; }
    void setWeekday(long value) { weekday_ = value; }

    std::string className() const override { return "NSDateComponents"; }

private:
    long era_ = NSDateComponentUndefined;
    long year_ = NSDateComponentUndefined;
    long month_ = NSDateComponentUndefined;
    long day_ = NSDateComponentUndefined;
    long hour_ = NSDateComponentUndefined;
    long minute_ = NSDateComponentUndefined;
    long second_ = NSDateComponentUndefined;
    long weekday_ = NSDateComponentUndefined;
};

/*
 * Represents a moment as seconds from the reference date, with the current time taken from
 * NSRunLoopClock. Factories turn other starting points into that one number, and comparison,
 * equality and hashing work on it directly. Only description() needs a calendar, which it computes
 * in UTC with integer arithmetic.
 */
#include "Foundation/NSDate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"

// The system clock, or a test's manual clock when the test has given it a date.
NSTimeInterval NSDate::timeIntervalSinceReferenceDateNow() { return NSRunLoopClock::dateNow(); }

std::shared_ptr<NSDate> NSDate::date() { return std::make_shared<NSDate>(timeIntervalSinceReferenceDateNow()); }

std::shared_ptr<NSDate> NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
    return std::make_shared<NSDate>(timeIntervalSinceReferenceDateNow() + seconds);
}

std::shared_ptr<NSDate> NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
    return std::make_shared<NSDate>(seconds);
}

std::shared_ptr<NSDate> NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
    // Moves the origin from the Unix epoch to the reference date.
    return std::make_shared<NSDate>(seconds - NSTimeIntervalSince1970);
}

// The platform's far dates: year 4001 and year 1 (proleptic Gregorian).
std::shared_ptr<NSDate> NSDate::distantFuture() {
    // Created once; later calls return the same object.
    static const auto date = std::make_shared<NSDate>(63113904000.0);
    return date;
}

std::shared_ptr<NSDate> NSDate::distantPast() {
    static const auto date = std::make_shared<NSDate>(-63114076800.0);
    return date;
}

NSTimeInterval NSDate::timeIntervalSinceNow() const { return interval_ - timeIntervalSinceReferenceDateNow(); }

std::shared_ptr<NSDate> NSDate::dateByAddingTimeInterval(NSTimeInterval seconds) const {
    return std::make_shared<NSDate>(interval_ + seconds);
}

std::shared_ptr<NSDate> NSDate::earlierDate(const std::shared_ptr<NSDate>& other) const {
    // self() gives a shared pointer to this object, so the result can be returned without a copy.
    auto me = std::const_pointer_cast<NSDate>(std::static_pointer_cast<const NSDate>(self()));
    // On a tie, or with no other date, the receiver is returned; laterDate() does the same.
    return (!other || interval_ <= other->interval_) ? me : other;
}

std::shared_ptr<NSDate> NSDate::laterDate(const std::shared_ptr<NSDate>& other) const {
    auto me = std::const_pointer_cast<NSDate>(std::static_pointer_cast<const NSDate>(self()));
    return (!other || interval_ >= other->interval_) ? me : other;
}

std::shared_ptr<NSString> NSDate::description() const {
    // Days and seconds from the Unix epoch, in the proleptic Gregorian calendar.
    double unix = std::floor(timeIntervalSince1970());
    long long total = static_cast<long long>(unix);
    // Rounds days towards the past, since plain division rounds towards zero. One second before
    // the epoch gives day -1 and second 86399, which prints as 23:59:59.
    long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    long long secs = total - days * 86400;
    // Civil-from-days (Howard Hinnant's algorithm).
    long long z = days + 719468;
    // An era is 400 years, or 146097 days. Years start in March here, which puts the leap day at
    // the end of the year. For 1970-01-01, z is 719468, era 4, doe 135080, yoe 369 and doy 306.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. In the same example mp is 10, so d is 1 and m is 1.
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year but belong to the next calendar year, so
    // 1969 becomes 1970.
    if (m <= 2) ++y;
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld +0000", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
    return NSStr(buffer);
}

bool NSDate::equals(const NSObject& other) const {
    auto* d = dynamic_cast<const NSDate*>(&other);
    return d && d->interval_ == interval_;
}

std::size_t NSDate::hash() const { return std::hash<double>()(interval_); }

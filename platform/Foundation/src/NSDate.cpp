/*
 * Keeps a moment as one double, the seconds since the reference date, in interval_. Factories and
 * arithmetic make new objects from a shifted number, comparisons read it directly, and whatever
 * depends on the present asks the one clock function. Text comes from a single formatter shared by
 * all dates.
 */
#include "Foundation/NSDate.h"

#include <functional>

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

// The system clock, or a test's manual clock when the test has given it a date.
NSTimeInterval NSDate::timeIntervalSinceReferenceDateNow() { return NSRunLoopClock::dateNow(); }

std::shared_ptr<NSDate> NSDate::date() { return std::make_shared<NSDate>(timeIntervalSinceReferenceDateNow()); }

std::shared_ptr<NSDate> NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
    return std::make_shared<NSDate>(timeIntervalSinceReferenceDateNow() + seconds);
}

std::shared_ptr<NSDate> NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
    return std::make_shared<NSDate>(seconds);
}

// The argument counts from 1970, so the gap between the two epochs comes off: 0 gives
// -NSTimeIntervalSince1970.
std::shared_ptr<NSDate> NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
    return std::make_shared<NSDate>(seconds - NSTimeIntervalSince1970);
}

// The platform's far dates: year 4001 and year 1 (proleptic Gregorian).
std::shared_ptr<NSDate> NSDate::distantFuture() {
    // Counted from 2001: 2000 Gregorian years of 365.2425 days are 730485 days of 86400 seconds.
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

// Returns this same object, not a copy, when other is null or the dates tie. A NaN interval fails
// the comparison, so a non-null other is returned.
std::shared_ptr<NSDate> NSDate::earlierDate(const std::shared_ptr<NSDate>& other) const {
    auto me = std::const_pointer_cast<NSDate>(std::static_pointer_cast<const NSDate>(self()));
    return (!other || interval_ <= other->interval_) ? me : other;
}

std::shared_ptr<NSDate> NSDate::laterDate(const std::shared_ptr<NSDate>& other) const {
    auto me = std::const_pointer_cast<NSDate>(std::static_pointer_cast<const NSDate>(self()));
    return (!other || interval_ >= other->interval_) ? me : other;
}

std::shared_ptr<NSString> NSDate::description() const {
    // One shared formatter: GMT, fixed pattern, the POSIX locale so the digits never change.
    static const std::shared_ptr<NSDateFormatter> formatter = [] {
        auto f = std::make_shared<NSDateFormatter>();
        f->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
        f->setTimeZone(NSTimeZone::timeZoneWithName("GMT"));
        f->setDateFormat("yyyy-MM-dd HH:mm:ss Z");
        return f;
    }();
    auto me = std::const_pointer_cast<NSDate>(std::static_pointer_cast<const NSDate>(self()));
    if (auto text = formatter->stringFromDate(me)) return text;
    return NSStr("(invalid date)");  // not finite, or beyond the calendar's range
}

// Compares the doubles exactly, with no tolerance, so a NaN date does not equal even itself.
bool NSDate::equals(const NSObject& other) const {
    auto* d = dynamic_cast<const NSDate*>(&other);
    return d && d->interval_ == interval_;
}

// Agrees with equals: std::hash gives equal doubles one value, 0.0 and -0.0 included.
std::size_t NSDate::hash() const { return std::hash<double>()(interval_); }

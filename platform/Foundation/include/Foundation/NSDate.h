// A point in time: seconds since 2001-01-01 00:00:00 GMT.
#pragma once

#include "Foundation/NSObject.h"

// Seconds from 1970-01-01 to 2001-01-01.
constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

// No method declared here changes the interval after construction, so one instance can be shared
// by several holders, and the arithmetic hands back a date instead of altering this one.
class NSDate : public NSObject {
public:
    // Explicit, so a bare number never turns into a date silently; with no argument the date is
    // the reference date itself.
    explicit NSDate(NSTimeInterval sinceReferenceDate = 0) : interval_(sinceReferenceDate) {}

    // Now, by the process clock.
    static std::shared_ptr<NSDate> date();
    static std::shared_ptr<NSDate> dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
    static std::shared_ptr<NSDate> dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
    static std::shared_ptr<NSDate> dateWithTimeIntervalSince1970(NSTimeInterval seconds);
    static std::shared_ptr<NSDate> distantFuture();
    static std::shared_ptr<NSDate> distantPast();
    // Seconds since the reference date, now.
    static NSTimeInterval timeIntervalSinceReferenceDateNow();

    NSTimeInterval timeIntervalSinceReferenceDate() const { return interval_; }
    // Shifts the epoch by a constant: an interval of 0 gives 978307200, and -978307200 gives 0.
    NSTimeInterval timeIntervalSince1970() const { return interval_ + NSTimeIntervalSince1970; }
    NSTimeInterval timeIntervalSinceNow() const;
    // Positive when this date is the later one: intervals 10 and 4 give 6, swapped they give -6.
    NSTimeInterval timeIntervalSinceDate(const NSDate& other) const { return interval_ - other.interval_; }
    std::shared_ptr<NSDate> dateByAddingTimeInterval(NSTimeInterval seconds) const;
    // Compares the raw doubles without tolerance, so dates a fraction of a second apart are still
    // ordered.
    int compare(const NSDate& other) const {
        return interval_ < other.interval_ ? -1 : (interval_ > other.interval_ ? 1 : 0);
    }
    std::shared_ptr<NSDate> earlierDate(const std::shared_ptr<NSDate>& other) const;
    std::shared_ptr<NSDate> laterDate(const std::shared_ptr<NSDate>& other) const;
    bool isEqualToDate(const NSDate* other) const { return other && other->interval_ == interval_; }

    std::string className() const override { return "NSDate"; }
    NSValueKind valueKind() const noexcept final { return NSValueKind::Date; }
    // "2015-03-07 14:05:09 +0000"
    std::shared_ptr<NSString> description() const override;
    // Equal dates must hash alike, or NSDictionary could miss a date used as a key.
    std::size_t hash() const override;

private:
    bool equals(const NSObject& other) const override;
    NSTimeInterval interval_;
};

// A geopolitical time zone ("Europe/Oslo") or a fixed offset from GMT.
// Offsets and daylight-saving rules come from the ICU time zone database.
#pragma once

#include <memory>
#include <string_view>

#include "Foundation/NSDate.h"

class NSTimeZone : public NSObject {
public:
    ~NSTimeZone() override;

    // A zone by its database name ("Europe/Oslo", "GMT", "UTC", "GMT+0100"); nil for a name the
    // database does not know (names are case-sensitive) and for the empty name.
    [[nodiscard]] static std::shared_ptr<NSTimeZone> timeZoneWithName(std::string_view name);
    // A zone that is always the given number of seconds ahead of GMT, named "GMT" for 0 and
    // "GMT+hhmm" / "GMT-hhmm" ("GMT+hhmmss" when the seconds are not whole minutes) otherwise.
    // nil beyond +/-18 hours.
    static std::shared_ptr<NSTimeZone> timeZoneForSecondsFromGMT(long seconds);

    // The zone of the machine: the TZ environment variable (a zone name, optionally after ":", or
    // the path of a zone file), else the zone /etc/localtime points at (or /etc/timezone names),
    // else GMT. A TZ that is set but names no known zone gives GMT, as the C library reads it as
    // UTC. Kept until TZ changes or resetSystemTimeZone() is called.
    static std::shared_ptr<NSTimeZone> systemTimeZone();
    static void resetSystemTimeZone();
    // The zone the process uses for local times: the one set with setDefaultTimeZone, else the
    // system zone. localTimeZone() answers the same.
    static std::shared_ptr<NSTimeZone> defaultTimeZone();
    static std::shared_ptr<NSTimeZone> localTimeZone();
    // nil returns to the system zone.
    static void setDefaultTimeZone(std::shared_ptr<NSTimeZone> zone);

    std::shared_ptr<NSString> name() const;
    const std::string& nameText() const { return name_; }
    long secondsFromGMT() const;
    long secondsFromGMTForDate(const NSDate& date) const;
    bool isDaylightSavingTimeForDate(const NSDate& date) const;
    // The daylight-saving part of the offset at that date, in seconds (0 outside summer time).
    NSTimeInterval daylightSavingTimeOffsetForDate(const NSDate& date) const;
    // The short name in US English ("GMT", "UTC", "EST", "GMT+1"), now or at a date.
    std::shared_ptr<NSString> abbreviation() const;
    std::shared_ptr<NSString> abbreviationForDate(const NSDate& date) const;

    bool isEqualToTimeZone(const NSTimeZone* other) const { return other && other->name_ == name_; }

    std::string className() const override { return "NSTimeZone"; }
    // "Europe/Oslo (GMT+1) offset 3600"
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

    struct Impl;
    explicit NSTimeZone(std::unique_ptr<Impl> impl);

private:
    bool equals(const NSObject& other) const override;
    std::unique_ptr<Impl> impl_;
    std::string name_;
};

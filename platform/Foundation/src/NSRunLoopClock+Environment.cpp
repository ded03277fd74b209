/*
 * Lets an environment variable choose the date the run-loop clock reports, by parsing a strict UTC
 * instant and handing it to NSRunLoopClock::setDate.
 */
#include "Foundation/NSRunLoopClock+Environment.h"

#include <cstdlib>

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

std::shared_ptr<NSDate> NSRunLoopClockInstantNamed(const std::string& text) {
    NSDateFormatter formatter;
    formatter.setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter.setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
    // Quoted parts are literals, so the Z is plain text; the zero-offset time zone is what makes
    // the instant UTC.
    formatter.setDateFormat("yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'");
    auto date = formatter.dateFromString(NSStr(text));
    // The formatter forgives what the form does not allow: the text must be the one it writes back.
    if (!date || formatter.stringFromDate(date)->text() != text) return nullptr;
    return date;
}

// Unset and empty both count as success and leave the clock alone; error is written only when
// false is returned.
bool NSRunLoopClockSetDateFromEnvironment(std::string& error) {
    const char* value = std::getenv(NSRunLoopClockNowVariable);
    if (!value || !*value) return true;
    auto date = NSRunLoopClockInstantNamed(value);
    if (!date) {
        error = std::string(NSRunLoopClockNowVariable) +
                " takes an instant in UTC such as 2026-12-15T09:41:00Z, not \"" + value + "\"";
        return false;
    }
    NSRunLoopClock::setDate(date);
    return true;
}

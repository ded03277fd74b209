// A run held at a fixed instant, named by the environment: WAYMINDER_NOW
// ("2026-12-15T09:41:00Z", UTC to the second) is the instant at which NSDate's
// "now" starts, moving on with the run-loop clock from there. The demo runs
// (tools/run/run-app) and tests set it; every program of a run that reads the
// time (the app through UIApplicationMain, the helpers that act on its home)
// takes it once, at its start, so that they all share one clock.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSForward.h"

// The variable's name.
inline constexpr const char* NSRunLoopClockNowVariable = "WAYMINDER_NOW";

// "YYYY-MM-DDTHH:MM:SSZ" (UTC, to the second) as a date; nil for anything
// else, a day the month does not have included.
std::shared_ptr<NSDate> NSRunLoopClockInstantNamed(const std::string& text);

// Sets NSDate's "now" (NSRunLoopClock::setDate) to the instant WAYMINDER_NOW
// names and answers true; unset or empty, changes nothing and answers true. A
// value that names no instant changes nothing: false, with "WAYMINDER_NOW takes
// an instant in UTC such as 2026-12-15T09:41:00Z, not "<value>"" in error.
[[nodiscard]] bool NSRunLoopClockSetDateFromEnvironment(std::string& error);

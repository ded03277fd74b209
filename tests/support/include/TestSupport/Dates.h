// Instants for tests, built independently of the date classes under test.
#pragma once

#include <ctime>
#include <memory>

#include "Foundation/NSDate.h"

// The instant of a GMT calendar time, computed by the C library.
inline std::shared_ptr<NSDate> gmtDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(timegm(&tm)));
}

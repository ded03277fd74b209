/*
 * Checks calendar arithmetic in several time zones: splitting dates into components, building
 * dates from them, finding the range of a unit, adding components and comparing days. Most tests
 * walk a table whose rows name a zone; gregorianIn makes a calendar for it, and results are
 * compared with instants written in GMT, as seconds since 1970. Tests that rely on the defaults
 * expect the zone Europe/Oslo and the locale nb_NO. Many rows sit on a boundary such as a summer
 * time change, a month end or midnight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Foundation/NSCalendar.h"
#include "Foundation/NSString.h"
#include "platform/Foundation/DateTestSupport.h"

namespace {

class CalendarTest : public DateEnvironmentTest {
protected:
    // Changes the zone of a newly obtained calendar, which is harmless to others only because
    // currentCalendar hands out a separate object each time; EachCurrentCalendarIsItsOwn checks
    // that.
    std::shared_ptr<NSCalendar> gregorianIn(const char* zoneName) {
        auto calendar = NSCalendar::currentCalendar();
        calendar->setTimeZone(zone(zoneName));
        return calendar;
    }
    // Hour and minute stay undefined unless given, and era and second are not set here, so
    // ymd(2015, 3, 7) stands for midnight at the start of that day.
    static std::shared_ptr<NSDateComponents> ymd(long year, long month, long day, long hour = NSDateComponentUndefined,
                                                 long minute = NSDateComponentUndefined) {
        auto c = std::make_shared<NSDateComponents>();
        c->setYear(year);
        c->setMonth(month);
        c->setDay(day);
        c->setHour(hour);
        c->setMinute(minute);
        return c;
    }
    // A null date becomes NaN, which equals nothing, itself included. A comparison with a missing
    // date therefore fails instead of dereferencing null, and two missing dates do not pass as
    // equal.
    static double seconds(const std::shared_ptr<NSDate>& date) { return date ? date->timeIntervalSince1970() : NAN; }
};

constexpr NSCalendarUnit kAllUnits = NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                                     NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond |
                                     NSCalendarUnitWeekday;

TEST_F(CalendarTest, ComponentsDependOnTheCalendarsZone) {
    // The date is an instant; the numbers after it are what a clock and calendar on the wall in
    // that zone show. Weekdays count from 1 for Sunday to 7 for Saturday.
    struct Case {
        const char* zone;
        std::shared_ptr<NSDate> date;
        long era, year, month, day, hour, minute, second, weekday;
    };
    // The New York row goes back over a year's end: 02:00 GMT less 5 hours is 21:00 on 31 December
    // 2015, a Thursday, hence 5. In Kolkata 18:45 plus 5:30 is 00:15 on the next day.
    const Case cases[] = {
        {"GMT", gmtDate(2015, 3, 7, 23, 30, 15), 1, 2015, 3, 7, 23, 30, 15, 7},         // a Saturday
        {"Europe/Oslo", gmtDate(2015, 3, 7, 23, 30, 15), 1, 2015, 3, 8, 0, 30, 15, 1},  // Sunday already
        {"America/New_York", gmtDate(2016, 1, 1, 2, 0, 0), 1, 2015, 12, 31, 21, 0, 0, 5},
        {"Asia/Kolkata", gmtDate(2015, 3, 7, 18, 45, 0), 1, 2015, 3, 8, 0, 15, 0, 1},
        {"GMT", gmtDate(1970, 1, 1), 1, 1970, 1, 1, 0, 0, 0, 5},
        {"GMT", gmtDate(2016, 2, 29, 12), 1, 2016, 2, 29, 12, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date->descriptionText());
        auto parts = gregorianIn(c.zone)->components(kAllUnits, c.date);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->era(), c.era);
        EXPECT_EQ(parts->year(), c.year);
        EXPECT_EQ(parts->month(), c.month);
        EXPECT_EQ(parts->day(), c.day);
        EXPECT_EQ(parts->hour(), c.hour);
        EXPECT_EQ(parts->minute(), c.minute);
        EXPECT_EQ(parts->second(), c.second);
        EXPECT_EQ(parts->weekday(), c.weekday);
    }
    // Only the requested components are filled in.
    auto some = gregorianIn("GMT")->components(NSCalendarUnitYear | NSCalendarUnitDay, gmtDate(2015, 3, 7));
    ASSERT_TRUE(some);
    EXPECT_EQ(some->year(), 2015);
    EXPECT_EQ(some->day(), 7);
    EXPECT_EQ(some->month(), NSDateComponentUndefined);
    EXPECT_EQ(some->hour(), NSDateComponentUndefined);
    // Dates no calendar can place.
    EXPECT_EQ(gregorianIn("GMT")->components(kAllUnits, nullptr), nullptr);
    EXPECT_EQ(gregorianIn("GMT")->components(kAllUnits, std::make_shared<NSDate>(std::nan(""))), nullptr);
    // A finite number can also be out of reach: the answer must be null, not a date clamped to the
    // nearest one supported.
    EXPECT_EQ(gregorianIn("GMT")->components(kAllUnits, std::make_shared<NSDate>(1e300)), nullptr);
}

TEST_F(CalendarTest, DatesFromComponents) {
    struct Case {
        const char* zone;
        std::shared_ptr<NSDateComponents> parts;
        std::shared_ptr<NSDate> expected;  // nullptr: no date
    };
    // Era 0 counts years backwards from 1 BC, so its year 44 is 1 - 44 = -43 in the continuous
    // numbering used for the expected date.
    auto bc = ymd(44, 3, 15);
    bc->setEra(0);
    // The skipped 02:30 in Oslo is read with the winter offset of one hour, giving 01:30 GMT,
    // which clocks there show as 03:30. The repeated 02:30 takes the summer offset of two hours,
    // giving 00:30 GMT; the second one would be 01:30 GMT. The year and day in the last two rows
    // do not fit in 32 bits and must yield no date instead of wrapping round to a wrong one.
    const Case cases[] = {
        {"GMT", ymd(2015, 3, 7), gmtDate(2015, 3, 7)},
        {"Europe/Oslo", ymd(2015, 3, 7), gmtDate(2015, 3, 6, 23)},
        {"Europe/Oslo", ymd(2015, 7, 7, 14, 5), gmtDate(2015, 7, 7, 12, 5)},
        {"GMT", ymd(2015, 13, 1), gmtDate(2016, 1, 1)},  // month 13 rolls over
        {"GMT", ymd(2015, 2, 29), gmtDate(2015, 3, 1)},  // so does 29 February of a common year
        {"GMT", ymd(2015, 3, 0), gmtDate(2015, 2, 28)},
        {"GMT", ymd(2015, 3, 7, 24), gmtDate(2015, 3, 8)},
        // Skipped by the change to summer time: moved forward by the gap.
        {"Europe/Oslo", ymd(2015, 3, 29, 2, 30), gmtDate(2015, 3, 29, 1, 30)},
        // Repeated when summer time ends: the first of the two.
        {"Europe/Oslo", ymd(2015, 10, 25, 2, 30), gmtDate(2015, 10, 25, 0, 30)},
        {"GMT", bc, gmtDate(-43, 3, 13)},  // 44 BC in the Julian calendar, 13 March -43 proleptic Gregorian
        {"GMT", ymd(3000000000L, 1, 1), nullptr},
        {"GMT", ymd(2015, 1, -5000000000L), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.parts->year()) + "-" +
                     std::to_string(c.parts->month()) + "-" + std::to_string(c.parts->day()));
        auto date = gregorianIn(c.zone)->dateFromComponents(c.parts);
        // Rows without a date need a pointer comparison, since seconds() turns null into NaN and
        // could not match.
        if (!c.expected) {
            EXPECT_EQ(date, nullptr);
            continue;
        }
        ASSERT_TRUE(date);
        EXPECT_EQ(seconds(date), seconds(c.expected));
    }
    EXPECT_EQ(gregorianIn("GMT")->dateFromComponents(nullptr), nullptr);
    // Components left out: year 1, January the first, midnight.
    auto onlyHour = std::make_shared<NSDateComponents>();
    onlyHour->setHour(10);
    // Reading the date back through the same kind of calendar avoids stating the instant, which
    // would need a conversion: year 1 falls in the Julian part of this calendar.
    auto parts = gregorianIn("GMT")->components(kAllUnits, gregorianIn("GMT")->dateFromComponents(onlyHour));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->year(), 1);
    EXPECT_EQ(parts->month(), 1);
    EXPECT_EQ(parts->day(), 1);
    EXPECT_EQ(parts->hour(), 10);
}

// The screens' "normalized" day: the current calendar set to GMT gives midnight GMT of the GMT
// calendar day, whatever the device's zone.
TEST_F(CalendarTest, MidnightGMTOfADayWhateverTheDeviceZone) {
    for (const char* device : {"Europe/Oslo", "Pacific/Auckland", "America/Los_Angeles"}) {
        SCOPED_TRACE(device);
        // The zone has to be set before the calendar is obtained, as that is when the default is
        // expected to be picked up.
        env.set("TZ", device);
        auto calendar = NSCalendar::currentCalendar();
        EXPECT_EQ(calendar->timeZone()->name()->text(), device);
        calendar->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
        // At this instant it is already 8 March in Oslo (00:30) and Auckland (12:30), but still
        // the 7th in Los Angeles (15:30). None of the three has its midnight at 00:00 GMT, so a
        // calendar that kept the device's zone would fail.
        auto date = gmtDate(2015, 3, 7, 23, 30);
        // The time of day is not asked for, so it stays undefined and dateFromComponents falls
        // back to midnight.
        auto parts = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, date);
        EXPECT_EQ(seconds(calendar->dateFromComponents(parts)), seconds(gmtDate(2015, 3, 7)));
        EXPECT_EQ(seconds(calendar->startOfDayForDate(date)), seconds(gmtDate(2015, 3, 7)));
    }
}

TEST_F(CalendarTest, EachCurrentCalendarIsItsOwn) {
    auto first = NSCalendar::currentCalendar();
    auto second = NSCalendar::currentCalendar();
    // This compares pointers: the two must be distinct objects, not merely unequal in content.
    EXPECT_NE(first, second);
    first->setTimeZone(zone("GMT"));
    EXPECT_EQ(second->timeZone()->name()->text(), "Europe/Oslo");
    // A calendar obtained after the change must not inherit it either.
    EXPECT_EQ(NSCalendar::currentCalendar()->timeZone()->name()->text(), "Europe/Oslo");
    EXPECT_EQ(first->calendarIdentifier()->text(), NSCalendarIdentifierGregorian);
    first->setTimeZone(nullptr);  // back to the default zone
    EXPECT_EQ(first->timeZone()->name()->text(), "Europe/Oslo");
    EXPECT_EQ(first->locale()->localeIdentifier()->text(), "nb_NO");
}

TEST_F(CalendarTest, CalendarsByIdentifier) {
    auto date = gmtDate(2015, 3, 7, 12);
    struct Case {
        const std::string& identifier;
        long year;
    };
    // One noon, counted differently. The Buddhist year is 2015 + 543 = 2558. The Japanese year
    // counts within the era that began in 1989, so 2015 - 1988 = 27. The Persian year is still
    // 1393 because its new year falls around 21 March.
    const Case cases[] = {
        {NSCalendarIdentifierGregorian, 2015},    {NSCalendarIdentifierISO8601, 2015},
        {NSCalendarIdentifierBuddhist, 2558},     {NSCalendarIdentifierJapanese, 27},
        {NSCalendarIdentifierHebrew, 5775},       {NSCalendarIdentifierPersian, 1393},
        {NSCalendarIdentifierIslamicCivil, 1436},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto calendar = NSCalendar::calendarWithIdentifier(c.identifier);
        ASSERT_TRUE(calendar);
        EXPECT_EQ(calendar->calendarIdentifier()->text(), c.identifier);
        calendar->setTimeZone(zone("GMT"));
        auto parts = calendar->components(NSCalendarUnitYear, date);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->year(), c.year);
    }
    // Identifiers match exactly: a capital letter or a trailing space is enough to make one
    // unknown, and the result is null rather than some default calendar.
    for (const char* unknown : {"martian", "", "Gregorian", "islamic-civil "}) {
        EXPECT_EQ(NSCalendar::calendarWithIdentifier(unknown), nullptr) << unknown;
    }
}

TEST_F(CalendarTest, RangesOfUnits) {
    // The date may lie anywhere inside the unit; start is the unit's first instant and length its
    // duration in seconds, which varies with summer time and the calendar.
    struct Case {
        const char* zone;
        NSCalendarUnit unit;
        std::shared_ptr<NSDate> date;
        std::shared_ptr<NSDate> start;
        double length;
    };
    // Oslo's 29 March 2015 runs from 23:00 GMT on the 28th to 22:00 GMT on the 29th, so 23 hours;
    // 25 October gains an hour instead. In the Oslo month row, 22:30 GMT on 31 March is 00:30 on 1
    // April, so the month found is April with 30 days. In the last row -0.25 must round down to
    // -1; truncating towards zero would give a start after the date.
    const Case cases[] = {
        {"GMT", NSCalendarUnitDay, gmtDate(2015, 3, 7, 23, 30), gmtDate(2015, 3, 7), 86400},
        {"Europe/Oslo", NSCalendarUnitDay, gmtDate(2015, 3, 7, 23, 30), gmtDate(2015, 3, 7, 23), 86400},
        {"Europe/Oslo", NSCalendarUnitDay, gmtDate(2015, 3, 29, 12), gmtDate(2015, 3, 28, 23), 23 * 3600},
        {"Europe/Oslo", NSCalendarUnitDay, gmtDate(2015, 10, 25, 12), gmtDate(2015, 10, 24, 22), 25 * 3600},
        // São Paulo skipped midnight on 4 November 2018: that day began at 01:00 (-02:00).
        {"America/Sao_Paulo", NSCalendarUnitDay, gmtDate(2018, 11, 4, 15), gmtDate(2018, 11, 4, 3), 23 * 3600},
        {"America/Sao_Paulo", NSCalendarUnitDay, gmtDate(2018, 11, 3, 15), gmtDate(2018, 11, 3, 3), 24 * 3600},
        {"GMT", NSCalendarUnitMonth, gmtDate(2015, 3, 7, 23, 30), gmtDate(2015, 3, 1), 31 * 86400},
        {"GMT", NSCalendarUnitMonth, gmtDate(2016, 2, 10), gmtDate(2016, 2, 1), 29 * 86400},
        {"Europe/Oslo", NSCalendarUnitMonth, gmtDate(2015, 3, 31, 22, 30), gmtDate(2015, 3, 31, 22), 30 * 86400},
        {"GMT", NSCalendarUnitYear, gmtDate(2016, 7, 1), gmtDate(2016, 1, 1), 366 * 86400},
        {"GMT", NSCalendarUnitHour, gmtDate(2015, 3, 7, 14, 45, 10), gmtDate(2015, 3, 7, 14), 3600},
        // Half-hour zones start their hours at half past GMT hours.
        {"Asia/Kolkata", NSCalendarUnitHour, gmtDate(2015, 3, 7, 14, 45, 10), gmtDate(2015, 3, 7, 14, 30), 3600},
        {"GMT", NSCalendarUnitMinute, gmtDate(2015, 3, 7, 14, 45, 10), gmtDate(2015, 3, 7, 14, 45), 60},
        {"GMT", NSCalendarUnitSecond, NSDate::dateWithTimeIntervalSince1970(1425739510.75),
         gmtDate(2015, 3, 7, 14, 45, 10), 1},
        {"GMT", NSCalendarUnitSecond, NSDate::dateWithTimeIntervalSince1970(-0.25),
         NSDate::dateWithTimeIntervalSince1970(-1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " unit " + std::to_string(c.unit) + " " + c.date->descriptionText());
        std::shared_ptr<NSDate> start;
        NSTimeInterval length = 0;
        // Both outputs are read below and are only meaningful when the call succeeds, hence the
        // assertion.
        ASSERT_TRUE(gregorianIn(c.zone)->rangeOfUnit(c.unit, &start, &length, c.date));
        EXPECT_EQ(seconds(start), seconds(c.start));
        EXPECT_EQ(length, c.length);
        // The day rows also hold startOfDayForDate to the same answer, including the São Paulo day
        // that has no midnight.
        if (c.unit == NSCalendarUnitDay) {
            EXPECT_EQ(seconds(gregorianIn(c.zone)->startOfDayForDate(c.date)), seconds(c.start));
        }
    }
    // Units without a range here, and dates no calendar can place, leave the outputs alone.
    auto untouched = gmtDate(2000, 1, 1);
    // Both variables share one object, so the pointer comparison below would notice even an equal
    // date being written. The length of -1 is likewise a value no range has.
    auto start = untouched;
    NSTimeInterval length = -1;
    EXPECT_FALSE(gregorianIn("GMT")->rangeOfUnit(NSCalendarUnitWeekday, &start, &length, gmtDate(2015, 3, 7)));
    EXPECT_FALSE(
        gregorianIn("GMT")->rangeOfUnit(NSCalendarUnitDay, &start, &length, std::make_shared<NSDate>(std::nan(""))));
    EXPECT_FALSE(gregorianIn("GMT")->rangeOfUnit(NSCalendarUnitDay, &start, &length, nullptr));
    EXPECT_EQ(start, untouched);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(gregorianIn("GMT")->startOfDayForDate(nullptr), nullptr);
}

TEST_F(CalendarTest, AddingComponents) {
    struct Case {
        const char* zone;
        std::shared_ptr<NSDate> from;
        long years, months, days, hours;
        std::shared_ptr<NSDate> expected;
    };
    // Days are added to the wall clock: 11:00 GMT is noon in Oslo, and noon the next day, in
    // summer time, is 10:00 GMT, only 23 hours later. The last row applies all four: a year and
    // two months lead to 7 May 2016, three days to the 10th, four hours to 16:00.
    const Case cases[] = {
        {"GMT", gmtDate(2015, 1, 31), 0, 1, 0, 0, gmtDate(2015, 2, 28)},  // the month end is pinned
        {"GMT", gmtDate(2016, 2, 29), 1, 0, 0, 0, gmtDate(2017, 2, 28)},
        {"GMT", gmtDate(2015, 3, 7), 0, 0, -7, 0, gmtDate(2015, 2, 28)},
        // A day keeps the wall clock across the change to summer time; 24 hours do not.
        {"Europe/Oslo", gmtDate(2015, 3, 28, 11), 0, 0, 1, 0, gmtDate(2015, 3, 29, 10)},
        {"Europe/Oslo", gmtDate(2015, 3, 28, 11), 0, 0, 0, 24, gmtDate(2015, 3, 29, 11)},
        {"GMT", gmtDate(2015, 3, 7, 12), 1, 2, 3, 4, gmtDate(2016, 5, 10, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.from->descriptionText());
        auto delta = std::make_shared<NSDateComponents>();
        // A zero in the table leaves the component undefined, so the rows also show that undefined
        // components add nothing.
        if (c.years) delta->setYear(c.years);
        if (c.months) delta->setMonth(c.months);
        if (c.days) delta->setDay(c.days);
        if (c.hours) delta->setHour(c.hours);
        EXPECT_EQ(seconds(gregorianIn(c.zone)->dateByAddingComponents(delta, c.from)), seconds(c.expected));
    }
    auto huge = std::make_shared<NSDateComponents>();
    // Too large for 32 bits, so the sum must be refused rather than computed from a wrapped number
    // of days.
    huge->setDay(5000000000L);
    EXPECT_EQ(gregorianIn("GMT")->dateByAddingComponents(huge, gmtDate(2015, 3, 7)), nullptr);
    EXPECT_EQ(gregorianIn("GMT")->dateByAddingComponents(nullptr, gmtDate(2015, 3, 7)), nullptr);
    EXPECT_EQ(gregorianIn("GMT")->dateByAddingComponents(huge, nullptr), nullptr);
}

TEST_F(CalendarTest, TodayAndSameDay) {
    auto oslo = gregorianIn("Europe/Oslo");
    // 23:30 and 00:30 Oslo time on either side of midnight.
    EXPECT_FALSE(oslo->isDateInSameDayAsDate(gmtDate(2015, 3, 7, 22, 30), gmtDate(2015, 3, 7, 23, 30)));
    // The same two instants as above: the answer depends on the calendar's zone, not on the dates
    // alone.
    EXPECT_TRUE(gregorianIn("GMT")->isDateInSameDayAsDate(gmtDate(2015, 3, 7, 22, 30), gmtDate(2015, 3, 7, 23, 30)));
    // Oslo's 8 March lasts from 23:00 GMT on the 7th to 23:00 GMT on the 8th, so these are its
    // first and last seconds.
    EXPECT_TRUE(oslo->isDateInSameDayAsDate(gmtDate(2015, 3, 7, 23, 0), gmtDate(2015, 3, 8, 22, 59, 59)));
    EXPECT_FALSE(oslo->isDateInSameDayAsDate(gmtDate(2015, 3, 7, 12), nullptr));

    // Today follows the real clock, so the dates below are derived from now instead of being
    // fixed.
    auto now = NSDate::dateWithTimeIntervalSinceReferenceDate(NSDate::timeIntervalSinceReferenceDateNow());
    EXPECT_TRUE(oslo->isDateInToday(now));
    auto start = oslo->startOfDayForDate(now);
    ASSERT_TRUE(start);
    EXPECT_TRUE(oslo->isDateInToday(start));
    // The start of the day belongs to today, and the second before it to yesterday.
    EXPECT_FALSE(oslo->isDateInToday(start->dateByAddingTimeInterval(-1)));
    EXPECT_FALSE(oslo->isDateInToday(now->dateByAddingTimeInterval(-3 * 86400)));
    EXPECT_FALSE(oslo->isDateInToday(nullptr));
}

}  // namespace
